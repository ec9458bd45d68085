#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/output_buffer.hpp"

namespace tolven {

// Writes `unsigned char name[]=` and one six-character item per byte, eight to a line:
// "   'A'" for a plain printable byte, "'\x0A'" (two upper-case hex digits) for the rest.
class ArrayInitializerWriter {
 public:
  static constexpr std::size_t kItemLength = 6;
  static constexpr std::size_t kItemsPerLine = 8;
  // Separator, line break and item.
  static constexpr std::size_t kMaxOutputPerByte = 2 + kLineEnd.size() + 1 + kItemLength;

  explicit ArrayInitializerWriter(bool hexAll);

  void prologue(OutputBuffer& out, std::string_view variableName);

  char* perByte(char* out, std::uint8_t byte) const {
    // A whole table row in one store; the two bytes past the item are overwritten next.
    std::memcpy(out, items_[byte].data(), sizeof(Item));
    return out + kItemLength;
  }
  // betweenBytes and perByte for each of `count` bytes.
  char* writeBytes(char* out, const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t itemsOnLine = itemsOnLine_;  // a local: no store through `out` can reach it
    for (std::size_t i = 0; i < count; ++i) {
      out = betweenBytes(itemsOnLine, out);
      out = perByte(out, bytes[i]);
    }
    itemsOnLine_ = itemsOnLine;
    return out;
  }

  void epilogue(OutputBuffer& out);

 private:
  using Item = std::array<char, 8>;

  static char* betweenBytes(std::uint16_t& itemsOnLine, char* out) {
    std::memcpy(out, ", ", 2);
    out += 2;
    if (++itemsOnLine == kItemsPerLine) {
      itemsOnLine = 0;
      std::memcpy(out, kLineBreak.data(), kLineBreak.size());
      out += kLineBreak.size();
    }
    return out;
  }

  static constexpr std::string_view kLineBreak = kLineEnd.size() == 1 ? "\n\t" : "\r\n\t";

  std::array<Item, 256> items_;
  std::uint16_t itemsOnLine_ = 0;
};

}  // namespace tolven
