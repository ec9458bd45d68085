#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "convert/file_system.hpp"

namespace tolven {

// Reads the source through one large buffer, handing the bytes out a block at a time.
class SourceReader {
 public:
  static constexpr std::size_t kCapacity = std::size_t{1} << 16;

  explicit SourceReader(SourceFile& source);
  // With `storage` of kCapacity bytes from allocate(), taken before any file was opened.
  SourceReader(SourceFile& source, std::unique_ptr<std::uint8_t[]> storage);
  // kCapacity bytes, or null when there is no memory for them.
  static std::unique_ptr<std::uint8_t[]> allocate();

  // Replaces the held bytes with up to `maxBytes` new ones (at most kCapacity).
  // False at the end of the file or on a read failure, which failed() tells apart.
  bool refill(std::size_t maxBytes);
  std::span<const std::uint8_t> held() const { return {data_.get() + next_, end_ - next_}; }
  void consume(std::size_t count) { next_ += count; }
  bool failed() const { return failed_; }

 private:
  SourceFile& source_;
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
};

}  // namespace tolven
