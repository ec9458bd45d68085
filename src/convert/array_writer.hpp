#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/output_buffer.hpp"
#include "convert/plain_bytes.hpp"

namespace tolven {

// A table row of the array form: an item and the ", " after it.
using ArrayRow = std::array<char, 8>;

// Stores rows `a` and `b` one after the other at `out`, sixteen characters.
inline void storeRowPairPortable(char* out, const ArrayRow& a, const ArrayRow& b) {
  std::memcpy(out, a.data(), a.size());
  std::memcpy(out + a.size(), b.data(), b.size());
}

#ifdef TOLVEN_HAVE_SSE2
// The same in one 16-byte store: the row loop is bound by its stores, not its loads. The
// loads and stores take any address; through void*, -Wcast-align=strict does not take them
// for casts that need alignment.
inline void storeRowPairSse2(char* out, const ArrayRow& a, const ArrayRow& b) {
  const __m128i pair = _mm_unpacklo_epi64(
      _mm_loadl_epi64(static_cast<const __m128i*>(static_cast<const void*>(a.data()))),
      _mm_loadl_epi64(static_cast<const __m128i*>(static_cast<const void*>(b.data()))));
  _mm_storeu_si128(static_cast<__m128i*>(static_cast<void*>(out)), pair);
}
#endif

inline void storeRowPair(char* out, const ArrayRow& a, const ArrayRow& b) {
#ifdef TOLVEN_HAVE_SSE2
  storeRowPairSse2(out, a, b);
#else
  storeRowPairPortable(out, a, b);
#endif
}

// Writes `unsigned char name[]=` and one six-character item per byte, eight to a line:
// "   'A'" for a plain printable byte, "'\x0A'" (two upper-case hex digits) for the rest.
template <LineEnd kLineEndKind = kPlatformLineEnd>
class ArrayInitializerWriter {
 public:
  static constexpr std::size_t kItemLength = 6;
  static constexpr std::size_t kItemsPerLine = 8;
  static constexpr std::string_view kEnd = lineEndText(kLineEndKind);
  // Separator, line break and item (each item is stored with the two bytes after it).
  static constexpr std::size_t kMaxOutputPerByte = 2 + kEnd.size() + 1 + sizeof(std::uint64_t);

  explicit ArrayInitializerWriter(bool hexAll);

  void prologue(OutputBuffer& out, std::string_view variableName);

  char* perByte(char* out, std::uint8_t byte) const { return item(out, byte); }

  // betweenBytes and perByte for each of `count` bytes. Whole lines go at once: the
  // separator and line break that open them, then eight table rows, each the item and the
  // ", " that follows it.
  char* writeBytes(char* out, const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t separators = separatorsOnLine_;  // a local: no store through `out` reaches it
    std::size_t i = 0;
    for (; i < count && separators != kItemsPerLine - 1; ++i) {
      out = item(betweenBytes(separators, out), bytes[i]);
    }
    // The line is full here: the next separator breaks it, and the eight items after it
    // fill the next one, which leaves it full again.
    for (; count - i >= kItemsPerLine; i += kItemsPerLine) {
      std::memcpy(out, kFullLineBreak.data(), kFullLineBreak.size());
      out += kFullLineBreak.size();
      for (std::size_t k = 0; k < kItemsPerLine; k += 2) {
        storeRowPair(out + k * sizeof(Row), rows_[bytes[i + k]], rows_[bytes[i + k + 1]]);
      }
      // The last row's ", " stays past the cursor, for the separator that follows.
      out += kItemsPerLine * sizeof(Row) - 2;
    }
    for (; i < count; ++i) out = item(betweenBytes(separators, out), bytes[i]);
    separatorsOnLine_ = separators;
    return out;
  }

  void epilogue(OutputBuffer& out);

 private:
  using Row = ArrayRow;

  char* item(char* out, std::uint8_t byte) const {
    std::memcpy(out, rows_[byte].data(), sizeof(Row));
    return out + kItemLength;
  }

  static char* betweenBytes(std::uint32_t& separators, char* out) {
    std::memcpy(out, ", ", 2);
    out += 2;
    if (++separators == kItemsPerLine) {
      separators = 0;
      std::memcpy(out, kLineBreak.data(), kLineBreak.size());
      out += kLineBreak.size();
    }
    return out;
  }

  static constexpr std::string_view kLineBreak = kEnd.size() == 1 ? "\n\t" : "\r\n\t";
  static constexpr std::string_view kFullLineBreak = kEnd.size() == 1 ? ", \n\t" : ", \r\n\t";

  std::array<Row, 256> rows_;
  std::uint32_t separatorsOnLine_ = 0;  // separators written since the last line break
};

}  // namespace tolven
