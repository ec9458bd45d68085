#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "convert/file_system.hpp"

namespace tolven {

// The destination is a text file: each line feed is written as the platform's line end.
// The writers are built for either kind, so that both layouts are tested on any platform.
enum class LineEnd { kLf, kCrLf };
constexpr std::string_view lineEndText(LineEnd lineEnd) {
  return lineEnd == LineEnd::kCrLf ? "\r\n" : "\n";
}
#ifdef _WIN32
inline constexpr LineEnd kPlatformLineEnd = LineEnd::kCrLf;
#else
inline constexpr LineEnd kPlatformLineEnd = LineEnd::kLf;
#endif
inline constexpr std::string_view kLineEnd = lineEndText(kPlatformLineEnd);

// One large buffer in front of the destination. Writers put characters straight at
// cursor() after makeRoom(); nothing on that path checks capacity per character.
// Once a write to the destination fails, everything later is dropped.
class OutputBuffer {
 public:
  static constexpr std::size_t kCapacity = std::size_t{1} << 21;
  // Enough for the largest block the byte cycle asks room for; small conversions get no
  // more, which keeps the buffer on the heap instead of in a mapping of its own.
  static constexpr std::size_t kSmallCapacity = std::size_t{96} << 10;
  // Writers may store a few fixed-size bytes past the characters they keep.
  static constexpr std::size_t kSlack = 64;

  // The capacity a conversion of `bytes` bytes is given. Up to 2048 fit the small buffer (no
  // writer makes more than 24 characters of a byte), which spares them the mapping of a large
  // one: a short run is mostly start-up. A larger one only runs faster in the large buffer.
  static constexpr std::size_t capacityFor(std::uint64_t bytes) {
    return bytes <= 2048 ? kSmallCapacity : kCapacity;
  }

  // `capacity` between kSmallCapacity and kCapacity.
  explicit OutputBuffer(DestinationFile& destination, std::size_t capacity = kCapacity);
  // With `storage` from allocate(capacity), taken before any file was opened.
  OutputBuffer(DestinationFile& destination, std::unique_ptr<char[]> storage, std::size_t capacity);
  // Room for `capacity` characters and the slack, or null when there is no memory for it.
  static std::unique_ptr<char[]> allocate(std::size_t capacity);

  // Makes at least `size` characters of room, writing out what is held when needed.
  // False once the destination has failed. `size` must not exceed kSmallCapacity.
  bool makeRoom(std::size_t size) {
    if (room() < size) flush();
    return !failed_;
  }
  std::size_t room() const { return capacity_ - used_; }
  char* cursor() { return data_.get() + used_; }
  void advanceTo(char* end) { used_ = static_cast<std::size_t>(end - data_.get()); }

  void append(std::string_view text);
  // Writes out what is held. False once the destination has failed.
  bool flush();

 private:
  DestinationFile& destination_;
  std::size_t capacity_;
  std::unique_ptr<char[]> data_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace tolven
