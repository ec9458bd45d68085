// Every fast path held to its portable one: the vector search for bytes to escape, over every
// byte value at every place of a 16-byte window, and the paired row stores of the array form.

#include "convert/plain_bytes.hpp"

#include <gtest/gtest.h>

#include <random>

#include "convert/array_writer.hpp"

namespace tolven {
namespace {

TEST(PlainBytesTest, TheSetIsPrintableBytesLessTheFourThatTakeABackslash) {
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    const bool expected = (value >= 0x20 && value != 0x7F) && value != '"' && value != '\'' &&
                          value != '?' && value != '\\';
    EXPECT_EQ(isPlainStringByte(byte), expected) << value;
  }
}

TEST(PlainBytesTest, PortableSearchMarksExactlyTheOtherBytes) {
  std::uint8_t window[16];
  for (int value = 0; value < 256; ++value) {
    for (int place = 0; place < 16; ++place) {
      std::fill(std::begin(window), std::end(window), 'a');
      window[place] = static_cast<std::uint8_t>(value);
      const std::uint32_t expected = isPlainStringByte(window[place]) ? 0 : 1u << place;
      ASSERT_EQ(otherByteMask16Portable(window), expected) << value << " at " << place;
    }
  }
}

#ifdef TOLVEN_HAVE_SSE2
TEST(PlainBytesTest, VectorSearchAgreesWithThePortableOneEverywhere) {
  std::mt19937 random(7);
  // Each byte value at each place, among plain bytes, among bytes to escape, among random.
  for (int background = 0; background < 3; ++background) {
    std::uint8_t window[16];
    for (int value = 0; value < 256; ++value) {
      for (int place = 0; place < 16; ++place) {
        for (std::uint8_t& byte : window) {
          byte = background == 0   ? 'x'
                 : background == 1 ? 0x01
                                   : static_cast<std::uint8_t>(random());
        }
        window[place] = static_cast<std::uint8_t>(value);
        ASSERT_EQ(otherByteMask16Sse2(window), otherByteMask16Portable(window))
            << value << " at " << place << " on background " << background;
      }
    }
  }
}

TEST(PlainBytesTest, VectorRowPairsStoreWhatThePortableOnesStore) {
  std::vector<ArrayRow> rows(256);
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 8; ++k) rows[i][k] = static_cast<char>(i * 8 + k * 37);
  }
  char fast[16 + 8], portable[16 + 8];
  for (const ArrayRow& a : rows) {
    for (const ArrayRow& b : rows) {
      std::fill(std::begin(fast), std::end(fast), '#');
      std::fill(std::begin(portable), std::end(portable), '#');
      storeRowPairSse2(fast, a, b);
      storeRowPairPortable(portable, a, b);
      ASSERT_EQ(std::string(fast, sizeof fast), std::string(portable, sizeof portable));
    }
  }
}
#endif

}  // namespace
}  // namespace tolven
