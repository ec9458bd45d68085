/*
 * Packs a file for storage and checks that a packed copy still holds it. pack() reads the file
 * once, feeding each block to a digest and, while the result stays small enough, to the Compressor
 * that compressorFor() picks; the empty read at the end finishes the stream. decodesTo() goes the
 * other way, a block at a time, and compares the size and digest it finds with those given.
 * Without an encoding's library built in, pack() stores the file as it is and decodesTo() answers
 * false.
 */
#include "embed/compress.hpp"

#include <memory>

#include "embed/digest.hpp"

#if defined(TOLVEN_HAVE_ZSTD)
#include <zstd.h>
#endif
#if defined(TOLVEN_HAVE_ZLIB)
#include <zlib.h>
#endif

namespace tolven::embed {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

// A compressor fed a block at a time; it appends to `out` and fails (false) once `out` would
// pass `limit` bytes, or on an error of the library.
class Compressor {
 public:
  virtual ~Compressor() = default;
  // `last` is true on the final call only, where `size` may be 0. After a false the stream may
  // have stopped midway, so no further call may follow.
  virtual bool add(const std::uint8_t* data, std::size_t size, bool last, std::string& out,
                   std::size_t limit) = 0;
};

#if defined(TOLVEN_HAVE_ZSTD) || defined(TOLVEN_HAVE_ZLIB)
// Grows `out` by a block, within `limit`; the room it made, 0 when there is none.
std::size_t makeRoom(std::string& out, std::size_t used, std::size_t limit) {
  // The inner min keeps the unsigned subtraction from wrapping should `used` be past `limit`. With
  // a limit of 1,500,000 the first call makes 1,048,576 bytes of room and the next, once those are
  // filled, 451,424.
  const std::size_t room = std::min(kBlock, limit - std::min(limit, used));
  out.resize(used + room);
  return room;
}
#endif

#if defined(TOLVEN_HAVE_ZSTD)
class ZstdCompressor final : public Compressor {
 public:
  // zstd holds the caller to the pledged `length`: ending the frame after fewer bytes is an error,
  // so add() fails for a file that shrank.
  explicit ZstdCompressor(std::uint64_t length) : context_(ZSTD_createCCtx()) {
    if (!context_) return;
    // One thread and a fixed level: the same bytes from every build of the same library. The
    // length in the frame lets a reader check it against the resource's.
    ok_ = !ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, 19)) &&
          !ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 0)) &&
          !ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(context_, length));
  }
  ~ZstdCompressor() override { ZSTD_freeCCtx(context_); }
  ZstdCompressor(const ZstdCompressor&) = delete;
  ZstdCompressor& operator=(const ZstdCompressor&) = delete;

  bool add(const std::uint8_t* data, std::size_t size, bool last, std::string& out,
           std::size_t limit) override {
    if (!ok_) return false;
    ZSTD_inBuffer in{data, size, 0};
    const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
    for (;;) {
      const std::size_t used = out.size();
      const std::size_t room = makeRoom(out, used, limit);
      ZSTD_outBuffer buffer{out.data() + used, room, 0};
      const std::size_t left = ZSTD_compressStream2(context_, &buffer, &in, mode);
      out.resize(used + buffer.pos);
      if (ZSTD_isError(left)) return false;
      // Before the last call it is enough that zstd took all the input, as it may hold output
      // back; the last call goes on until nothing is left to flush. This comes before the test on
      // the limit, so output that ends exactly at `limit` still fits.
      const bool done = last ? left == 0 : in.pos == in.size;
      if (done) return true;
      if (buffer.pos == room && out.size() >= limit) return false;
    }
  }

 private:
  ZSTD_CCtx* context_;
  bool ok_ = false;
};
#endif

#if defined(TOLVEN_HAVE_ZLIB)
class GzipCompressor final : public Compressor {
 public:
  GzipCompressor() {
    // The gzip format (15 + 16), with no time or name and the system byte 255 ("unknown"),
    // which zlib would otherwise set to the platform's.
    ok_ = deflateInit2(&stream_, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (ok_) {
      header_.os = 255;
      ok_ = deflateSetHeader(&stream_, &header_) == Z_OK;
    }
  }
  ~GzipCompressor() override { deflateEnd(&stream_); }
  GzipCompressor(const GzipCompressor&) = delete;
  GzipCompressor& operator=(const GzipCompressor&) = delete;

  bool add(const std::uint8_t* data, std::size_t size, bool last, std::string& out,
           std::size_t limit) override {
    if (!ok_) return false;
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const std::size_t used = out.size();
      const std::size_t room = makeRoom(out, used, limit);
      stream_.next_out = reinterpret_cast<Bytef*>(out.data() + used);
      stream_.avail_out = static_cast<uInt>(room);
      const int result = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
      out.resize(used + room - stream_.avail_out);
      if (result == Z_STREAM_END) return true;
      // Z_BUF_ERROR only says that this call could make no progress, as when `room` is 0; the test
      // on the limit below then ends the loop.
      if (result != Z_OK && result != Z_BUF_ERROR) return false;
      if (!last && stream_.avail_in == 0) return true;
      if (stream_.avail_out == 0 && out.size() >= limit) return false;
    }
  }

 private:
  z_stream stream_{};
  // zlib keeps a pointer to this and reads it when deflate() writes the header, so it must live as
  // long as `stream_`.
  gz_header header_{};
  bool ok_ = false;
};
#endif

std::unique_ptr<Compressor> compressorFor(Encoding encoding, std::uint64_t length) {
  // Either may be unused: a build without the libraries (mingw's) compresses nothing.
  (void)encoding;
  (void)length;
#if defined(TOLVEN_HAVE_ZSTD)
  if (encoding == Encoding::kZstd) return std::make_unique<ZstdCompressor>(length);
#endif
#if defined(TOLVEN_HAVE_ZLIB)
  if (encoding == Encoding::kGzip) return std::make_unique<GzipCompressor>();
#endif
  return nullptr;
}

}  // namespace

std::string_view encodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kZstd:
      return "zstd";
    case Encoding::kGzip:
      return "gzip";
    case Encoding::kIdentity:
      break;
  }
  return "none";
}

std::string_view libraryOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::kZstd:
      return "zstd";
    case Encoding::kGzip:
      return "zlib";
    case Encoding::kIdentity:
      break;
  }
  return "";
}

bool canEncode(Encoding encoding) {
  switch (encoding) {
    case Encoding::kZstd:
#if defined(TOLVEN_HAVE_ZSTD)
      return true;
#else
      return false;
#endif
    case Encoding::kGzip:
#if defined(TOLVEN_HAVE_ZLIB)
      return true;
#else
      return false;
#endif
    case Encoding::kIdentity:
      break;
  }
  return true;
}

bool pack(SourceFile& file, const Compression& compression, Packed& packed) {
  const std::uint64_t length = file.length();
  // The length times (100 - minSaving) / 100, rounded down, in two parts so that a huge length
  // does not overflow the product: 250 bytes with a minSaving of 10 give 2 * 90 + 50 * 90 / 100 =
  // 225. An empty file gets 0, which no compressed stream fits, so it is stored as it is.
  const std::uint64_t limit = length / 100 * (100 - compression.minSaving) +
                              length % 100 * (100 - compression.minSaving) / 100;
  std::unique_ptr<Compressor> compressor = compressorFor(compression.encoding, length);
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock]);
  Digest digest;
  packed = Packed{};
  bool fits = compressor != nullptr;
  for (;;) {
    const ReadResult got = file.read(block.get(), kBlock);
    // `packed` is left half filled here, with a partial size and no digest.
    if (got.failed) return false;
    digest.add(block.get(), got.count);
    packed.size += got.count;
    const bool last = got.count == 0;
    if (fits) {
      // Reading goes on after `fits` turns false, since the size and digest must cover the whole
      // file. The size is tested first, so that a file past its reported length is compressed no
      // further.
      fits = packed.size <= length && compressor->add(block.get(), got.count, last, packed.bytes,
                                                      static_cast<std::size_t>(limit));
      // Swapping with a new string gives the memory back, which clear() need not do.
      if (!fits) std::string().swap(packed.bytes);
    }
    if (last) break;
  }
  packed.digest = digest.hex();
  // A file that grew or shrank since its length was taken is stored as it is.
  packed.encoded = fits && packed.size == length && packed.bytes.size() <= limit;
  if (!packed.encoded) std::string().swap(packed.bytes);
  return true;
}

bool decodesTo(Encoding encoding, std::string_view compressed, std::uint64_t size,
               std::string_view digest) {
  (void)compressed;  // read only where a decoder is built in
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock]);
  Digest taken;
  std::uint64_t count = 0;
  // Set only when the stream reaches its own end with no input left over. It stays false for
  // kIdentity and where no decoder is built in.
  bool ended = false;
  switch (encoding) {
    case Encoding::kZstd: {
#if defined(TOLVEN_HAVE_ZSTD)
      ZSTD_DCtx* context = ZSTD_createDCtx();
      if (!context) return false;
      ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
      for (;;) {
        ZSTD_outBuffer out{block.get(), kBlock, 0};
        const std::size_t left = ZSTD_decompressStream(context, &out, &in);
        if (ZSTD_isError(left)) break;
        taken.add(block.get(), out.pos);
        count += out.pos;
        // Bounds the work for input that unpacks to far more than `size`: decoding stops within a
        // block of passing it.
        if (count > size) break;
        if (left == 0) {
          ended = in.pos == in.size;
          break;
        }
        // A full block may mean that more output waits inside zstd though all input is read, so
        // only a block left partly empty shows that nothing more will come.
        if (in.pos == in.size && out.pos < kBlock) break;  // cut short
      }
      ZSTD_freeDCtx(context);
#endif
      break;
    }
    case Encoding::kGzip: {
#if defined(TOLVEN_HAVE_ZLIB)
      z_stream stream{};
      if (inflateInit2(&stream, 15 + 16) != Z_OK) return false;
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
      stream.avail_in = static_cast<uInt>(compressed.size());
      for (;;) {
        stream.next_out = block.get();
        stream.avail_out = static_cast<uInt>(kBlock);
        const int result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t got = kBlock - stream.avail_out;
        taken.add(block.get(), got);
        count += got;
        if (count > size) break;
        if (result == Z_STREAM_END) {
          ended = stream.avail_in == 0;
          break;
        }
        if (result != Z_OK) break;  // an error, or cut short (Z_BUF_ERROR)
      }
      inflateEnd(&stream);
#endif
      break;
    }
    case Encoding::kIdentity:
      break;
  }
  return ended && count == size && taken.hex() == digest;
}

}  // namespace tolven::embed
