// Every fast path held to its portable one: the vector search for bytes to escape, over every
// byte value at every place of a 16-byte window, and the paired row stores of the array form.

#include "convert/plain_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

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

// Exactly the characters gcc 12 warns of under -Wbidi-chars=any while preprocessing: all
// the three-byte sequences after the lead byte, against the list.
TEST(PlainBytesTest, BidiControlsAreTheElevenThatGccWarnsOf) {
  const std::vector<char32_t> controls = {0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D,
                                          0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
  for (int second = 0; second < 256; ++second) {
    for (int third = 0; third < 256; ++third) {
      // The character E2 SECOND THIRD stands for, when it is one.
      const bool continuations = (second & 0xC0) == 0x80 && (third & 0xC0) == 0x80;
      const char32_t character = 0x2000 | char32_t((second & 0x3F) << 6) | char32_t(third & 0x3F);
      const bool expected =
          continuations && std::count(controls.begin(), controls.end(), character) == 1;
      ASSERT_EQ(isBidiControl(static_cast<std::uint8_t>(second), static_cast<std::uint8_t>(third)),
                expected)
          << second << " " << third;
    }
    EXPECT_EQ(continuesBidiControl(static_cast<std::uint8_t>(second)),
              second == 0x80 || second == 0x81)
        << second;
  }
}

template <bool kBidiLead>
std::uint32_t portableMask(const std::uint8_t* bytes) {
  return kBidiLead ? bidiLeadMask16Portable(bytes) : otherByteMask16Portable(bytes);
}

template <bool kBidiLead>
void checkPortableSearch() {
  std::uint8_t window[16];
  for (int value = 0; value < 256; ++value) {
    for (int place = 0; place < 16; ++place) {
      std::fill(std::begin(window), std::end(window), 'a');
      window[place] = static_cast<std::uint8_t>(value);
      const bool marked = kBidiLead ? value == kBidiControlLead : !isPlainStringByte(window[place]);
      const std::uint32_t expected = marked ? 1u << place : 0;
      ASSERT_EQ(portableMask<kBidiLead>(window), expected) << value << " at " << place;
    }
  }
}

TEST(PlainBytesTest, PortableSearchMarksExactlyTheOtherBytes) {
  checkPortableSearch<false>();
  checkPortableSearch<true>();  // the lead byte of the controls, for tolven-embed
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
        ASSERT_EQ(bidiLeadMask16Sse2(window), bidiLeadMask16Portable(window))
            << value << " at " << place << " on background " << background << ", bidi lead";
      }
    }
  }
}

// The test for a lead byte anywhere in 64 bytes, against the sixteen-byte masks.
TEST(PlainBytesTest, AnyLeadInSixtyFourBytesAgreesWithTheMasks) {
  std::mt19937 random(11);
  std::uint8_t chunk[64];
  for (int value = 0; value < 256; ++value) {
    for (int place = 0; place < 64; ++place) {
      for (int background = 0; background < 2; ++background) {
        for (std::uint8_t& byte : chunk) {
          byte = background == 0 ? 'x' : static_cast<std::uint8_t>(random() % kBidiControlLead);
        }
        chunk[place] = static_cast<std::uint8_t>(value);
        bool expected = false;
        for (int part = 0; part < 4; ++part) {
          expected = expected || bidiLeadMask16Portable(chunk + part * 16) != 0;
        }
        ASSERT_EQ(anyBidiLead64Sse2(chunk), expected) << value << " at " << place;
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
