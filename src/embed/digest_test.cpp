#include "embed/digest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tolven::embed {
namespace {

// Bytes that are not all alike, so that a digest of the wrong span differs.
std::string patternOf(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  return bytes;
}

// XXH3's 128 bits in its canonical order (high half first), as xxhsum -H2 prints them. The
// sizes cross each of XXH3's paths: up to 16 bytes, 17-128, 129-240, and the long one.
TEST(DigestTest, KnownXxh3Vectors) {
  struct Row {
    std::string bytes;
    const char* hex;
  };
  const Row rows[] = {
      {"", "99aa06d3014798d86001c324468d497f"},
      {"abc", "06b05ab6733a618578af5f94892f3950"},
      {patternOf(1), "495b62073ef70ca44c5cca45d0f4811f"},
      {patternOf(16), "7f9a218b0425449ae2ce54a7c19c730d"},
      {patternOf(17), "66fc23f6439dbd778d96ef110fcdebb4"},
      {patternOf(128), "aec730751478556cff361dec1385710a"},
      {patternOf(129), "98cd36ccbb5579264545b3a09738e31a"},
      {patternOf(240), "5293e17bf553903d3f2c53e72293711f"},
      {patternOf(241), "b53840fe3fedf161956cae592c67279e"},
      {patternOf(1024), "f69630613f24324d70bd377d9574f4bb"},
      {patternOf(100000), "e9e46da59b77e42314ce8d6fc2c4868b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes.size());
    Digest whole;
    whole.add(row.bytes.data(), row.bytes.size());
    EXPECT_EQ(whole.hex(), row.hex);
    EXPECT_EQ(hexDigestOf(row.bytes), row.hex);
    // Fed in pieces, as the output buffer feeds it: the same digest.
    for (std::size_t piece : {1, 7, 4096}) {
      Digest pieces;
      for (std::size_t at = 0; at < row.bytes.size(); at += piece) {
        pieces.add(row.bytes.data() + at, std::min(piece, row.bytes.size() - at));
      }
      EXPECT_EQ(pieces.hex(), row.hex) << "pieces of " << piece;
    }
  }
}

// A destination that refuses every write after `accepted` of them.
class RefusingDestination final : public DestinationFile {
 public:
  explicit RefusingDestination(int accepted) : accepted_(accepted) {}
  FileIdentity identity() const override { return {7, 9, true}; }
  bool truncate() override { return ++truncated, true; }
  bool write(const char* data, std::size_t size) override {
    if (accepted_-- <= 0) return false;
    text.append(data, size);
    return true;
  }
  bool close() override { return ++closed, true; }
  std::string text;
  int truncated = 0;
  int closed = 0;

 private:
  int accepted_;
};

TEST(DigestTest, DigestingDestinationCountsAndPassesOnWhatIsWritten) {
  const std::string bytes = patternOf(5000);
  RefusingDestination inner(1000);
  DigestingDestination digesting(inner);
  for (std::size_t at = 0; at < bytes.size(); at += 1234) {
    EXPECT_TRUE(digesting.write(bytes.data() + at, std::min<std::size_t>(1234, bytes.size() - at)));
  }
  EXPECT_EQ(inner.text, bytes);
  EXPECT_EQ(digesting.length(), 5000u);
  Digest expected;
  expected.add(bytes.data(), bytes.size());
  EXPECT_EQ(digesting.digest().hex(), expected.hex());
  // The rest of the interface reaches the destination itself.
  EXPECT_TRUE(digesting.truncate());
  EXPECT_TRUE(digesting.close());
  EXPECT_EQ(inner.truncated, 1);
  EXPECT_EQ(inner.closed, 1);
  EXPECT_TRUE(digesting.identity().sameFileAs(inner.identity()));
}

TEST(DigestTest, DigestingDestinationReportsARefusedWrite) {
  RefusingDestination inner(1);
  DigestingDestination digesting(inner);
  EXPECT_TRUE(digesting.write("ab", 2));
  EXPECT_FALSE(digesting.write("cd", 2));
  EXPECT_EQ(inner.text, "ab");
}

}  // namespace
}  // namespace tolven::embed
