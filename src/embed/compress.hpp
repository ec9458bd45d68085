#pragma once

// A bundle's files stored compressed: zstd (level 19) and gzip (level 9, with no time and a
// fixed system byte, so that a file gives the same bytes on every platform), each there when
// tolven-embed was built with its library.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "convert/file_system.hpp"
#include "embed/embed_options.hpp"

namespace tolven::embed {

// "zstd", "gzip" or "none".
std::string_view encodingName(Encoding encoding);

// The library that writes `encoding`: "zstd", "zlib" ("" for none).
std::string_view libraryOf(Encoding encoding);

// Whether this tolven-embed was built with the library that writes `encoding`.
bool canEncode(Encoding encoding);

// A file read to its end, compressed when that saves enough.
struct Packed {
  std::uint64_t size = 0;  // the file's bytes
  std::string digest;      // of the file's bytes (Digest::hex)
  bool encoded = false;    // `bytes` holds them compressed; else they are stored as they are
  std::string bytes;
};

// Reads `file` from where it stands to its end, a block at a time, and compresses it with
// `compression.encoding` while the result stays within (100 - minSaving)% of the length the
// file reports: past that, it gives up and the file is stored as it is (packed.encoded
// false), so that no more than the file's length is ever held. False when a read fails.
bool pack(SourceFile& file, const Compression& compression, Packed& packed);

// Whether `compressed`, as `encoding` writes it, decodes to exactly `size` bytes whose digest
// is `digest`: a stored compressed copy is used only once it is shown to hold the file.
bool decodesTo(Encoding encoding, std::string_view compressed, std::uint64_t size,
               std::string_view digest);

// Bytes in memory, read as a file.
class MemorySource final : public SourceFile {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t length() const override { return bytes_.size(); }
  bool seek(std::uint64_t offset) override {
    at_ = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
    return true;
  }
  ReadResult read(std::uint8_t* buffer, std::size_t size) override {
    const std::size_t count = std::min(size, bytes_.size() - at_);
    if (count != 0) std::memcpy(buffer, bytes_.data() + at_, count);
    at_ += count;
    return {count, false};
  }
  FileIdentity identity() const override { return {}; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace tolven::embed
