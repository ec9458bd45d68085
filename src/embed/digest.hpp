#pragma once

// The digest that generated sources carry: XXH3's 128 bits, as 32 lowercase hex digits. A
// compiler cache that keys on a source's preprocessed text sees a new text whenever the
// bytes it stands for change, and tolven-embed compares an existing output by its digest
// instead of by reading it all.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "convert/file_system.hpp"

namespace tolven::embed {

class Digest {
 public:
  Digest();
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void add(const void* data, std::size_t size);
  std::string hex() const;
  // Starts again, as a new digest.
  void reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of `bytes`, taken at once: a short text needs no Digest (and its allocation).
std::string hexDigestOf(std::string_view bytes);

// Passes what is written on to `destination`, taking the digest and the count of it: blocks
// of the output buffer, never single bytes.
class DigestingDestination final : public DestinationFile {
 public:
  explicit DigestingDestination(DestinationFile& destination) : destination_(destination) {}
  FileIdentity identity() const override { return destination_.identity(); }
  bool truncate() override { return destination_.truncate(); }
  bool write(const char* data, std::size_t size) override {
    digest_.add(data, size);
    length_ += size;
    return destination_.write(data, size);
  }
  bool close() override { return destination_.close(); }

  const Digest& digest() const { return digest_; }
  std::uint64_t length() const { return length_; }

 private:
  DestinationFile& destination_;
  Digest digest_;
  std::uint64_t length_ = 0;
};

// Reads `source`, taking the digest of what is read from its start: a file read again from
// its start (seek(0)) starts the digest again.
class DigestingSource final : public SourceFile {
 public:
  explicit DigestingSource(SourceFile& source) : source_(source) {}
  std::uint64_t length() const override { return source_.length(); }
  bool seek(std::uint64_t offset) override {
    if (offset == 0) digest_.reset();
    return source_.seek(offset);
  }
  ReadResult read(std::uint8_t* buffer, std::size_t size) override {
    const ReadResult got = source_.read(buffer, size);
    if (!got.failed) digest_.add(buffer, got.count);
    return got;
  }
  FileIdentity identity() const override { return source_.identity(); }

  const Digest& digest() const { return digest_; }

 private:
  SourceFile& source_;
  Digest digest_;
};

}  // namespace tolven::embed
