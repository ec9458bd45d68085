#pragma once

// tolven::resource_stream: a std::istream over the bytes of a resource, for code that reads
// with getline, >> or read(), as it reads a file. The stream reads a resource stored as it
// is in place: nothing is copied, and nothing is allocated beyond the stream object. A
// resource stored compressed is decompressed once, into memory the stream owns. Where
// C++23's <spanstream> is there, std::ispanstream over std::span<const char>(r.begin(),
// r.size()) reads the bytes of an uncompressed resource the same way; this header works from
// C++17 on.

#include <cstddef>
#include <ios>
#include <istream>
#include <memory>
#include <new>
#include <streambuf>

#include "bundle.hpp"

namespace tolven {

// The get area is the resource's bytes; there is no put area, so no byte is ever written.
class resource_streambuf : public std::streambuf {
 public:
  resource_streambuf(const char* data, std::size_t size) noexcept {
    // setg takes char*; the bytes are only read (no overflow(), and pbackfail() only moves
    // back over a byte equal to the one given).
    char* first = const_cast<char*>(data);
    setg(first, first, first + size);
  }
  explicit resource_streambuf(const resource& file) noexcept
      : resource_streambuf(file.begin(), file.size()) {}

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir way,
                   std::ios_base::openmode which = std::ios_base::in) override {
    // The default names both sequences, as code that sizes a stream with
    // pubseekoff(0, end) calls it: the one there is moves, and only a move from the current
    // place of both, which could differ, fails (as std::spanbuf's).
    if (!(which & std::ios_base::in)) return fail();
    if ((which & std::ios_base::out) && way == std::ios_base::cur) return fail();
    const off_type size = egptr() - eback();
    off_type from = 0;
    if (way == std::ios_base::cur) {
      from = gptr() - eback();
    } else if (way == std::ios_base::end) {
      from = size;
    } else if (way != std::ios_base::beg) {
      return fail();
    }
    // Compared without the sum, which could overflow.
    if (offset < -from || offset > size - from) return fail();
    setg(eback(), eback() + (from + offset), egptr());
    return pos_type(from + offset);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which = std::ios_base::in) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }
  // Past the get area there is nothing more: the end of the resource.
  std::streamsize showmanyc() override { return gptr() < egptr() ? egptr() - gptr() : -1; }

 private:
  static pos_type fail() noexcept { return pos_type(off_type(-1)); }
};

// A std::istream that reads a resource from its first byte: a missing resource reads as
// empty. It holds the bytes of a resource stored as it is by pointer, so the bundle outlives
// it (a bundle is static data, so any resource does). The bytes of a compressed resource are
// its own copy; when they cannot be had (no memory, corrupt data) the stream starts bad
// (badbit) and reads nothing, as a file that could not be read.
class resource_stream : public std::istream {
 public:
  explicit resource_stream(const resource& file)
      : std::istream(nullptr),
        copy_(decompressed(file)),
        buffer_(stored(file) ? file.begin() : copy_.get(), sizeHeld(file, copy_.get())) {
    init(&buffer_);
    if (!stored(file) && !copy_) setstate(std::ios_base::badbit);
  }
  resource_stream(const char* data, std::size_t size) : std::istream(nullptr), buffer_(data, size) {
    init(&buffer_);
  }
  resource_stream(const resource_stream&) = delete;
  resource_stream& operator=(const resource_stream&) = delete;
  resource_streambuf* rdbuf() const noexcept { return const_cast<resource_streambuf*>(&buffer_); }

 private:
  static bool stored(const resource& file) noexcept {
    return file.encoding() == ::tolven::encoding::identity;
  }
  // The number of bytes the stream reads: none of a compressed resource it could not decompress.
  static std::size_t sizeHeld(const resource& file, const char* copy) noexcept {
    if (stored(file)) return file.size();
    return copy ? file.uncompressed_size() : 0;
  }
  // The file's bytes of a compressed resource, or null (for one stored as it is too).
  static std::unique_ptr<char[]> decompressed(const resource& file) noexcept {
    if (stored(file)) return nullptr;
    const std::size_t size = file.uncompressed_size();
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size != 0 ? size : 1]);
    if (bytes && file.decompress(bytes.get(), size) != size) bytes.reset();
    return bytes;
  }

  std::unique_ptr<char[]> copy_;  // before buffer_, which reads from it
  resource_streambuf buffer_;
};

}  // namespace tolven
