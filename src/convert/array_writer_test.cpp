/*
 * Runs whole conversions in the array form and checks the text after the header. Short inputs are
 * compared character by character for line breaks and for the form of single bytes; longer ones
 * are checked by their length and by decoding the text back to the source bytes.
 */
#include "convert/array_writer.hpp"

#include <gtest/gtest.h>

#include "testing/conversion.hpp"
#include "testing/output_decoder.hpp"

namespace tolven {
namespace {

const std::string kOpen = "unsigned char ucharArray[]=\n\t{\n\t";
const std::string kClose = "\n\t};";

std::string arrayOf(const std::string& bytes, ConversionRequest options = {}) {
  Conversion run = convert(bytes, options);
  // A failed run reports the console text, but the helper still returns whatever output there was.
  EXPECT_EQ(run.status, ExitStatus::kSuccess) << run.console;
  return afterHeader(run.output);
}

// The array text for a range, item by item; the writer itself stops at the first byte of a
// range, so single items are checked through a two-byte range whose first byte is known.
std::string itemFor(std::uint8_t byte, bool hexAll) {
  ConversionRequest options;
  options.form.hexAll = hexAll;
  std::string text = arrayOf(std::string("A") + static_cast<char>(byte), options);
  // The first item, for 'A', and its ", " take 6 + 2 = 8 characters in either form, so the second
  // item starts 8 past the opening.
  return text.substr(kOpen.size() + 8, 6);
}

TEST(ArrayWriterTest, LineBreaksAfterEveryEighthItem) {
  EXPECT_EQ(arrayOf("ab"), kOpen + "   'a',    'b'" + kClose);
  EXPECT_EQ(arrayOf("abcdefgh"),
            kOpen + "   'a',    'b',    'c',    'd',    'e',    'f',    'g',    'h'" + kClose);
  // The ninth item brings the break, and the separator stays before it: the full line ends in ",
  // ", while an array of exactly eight items gets no break.
  EXPECT_EQ(arrayOf("abcdefghi"), kOpen +
                                      "   'a',    'b',    'c',    'd',    'e',    'f',    'g',    "
                                      "'h', \n\t   'i'" +
                                      kClose);
  const std::string line = "   'x',    'x',    'x',    'x',    'x',    'x',    'x',    'x'";
  EXPECT_EQ(arrayOf(std::string(16, 'x')), kOpen + line + ", \n\t" + line + kClose);
}

TEST(ArrayWriterTest, NamedVariable) {
  ConversionRequest options;
  options.variableName = "logo_png";
  EXPECT_TRUE(arrayOf("ab", options).starts_with("unsigned char logo_png[]=\n\t{\n\t"));
}

struct ItemCase {
  std::uint8_t byte;
  std::string item;     // hexAll false
  std::string hexItem;  // hexAll true
};

class ArrayWriterItemTest : public testing::TestWithParam<ItemCase> {};

TEST_P(ArrayWriterItemTest, EachByteGetsItsSixCharacterItem) {
  EXPECT_EQ(itemFor(GetParam().byte, false), GetParam().item);
  EXPECT_EQ(itemFor(GetParam().byte, true), GetParam().hexItem);
}

// The values sit on both sides of each change of form: 0x1F and 0x20, then 0x7E, 0x7F and 0x80.
// Quotes, '?' and the backslash are printable yet still take hex digits, and the bytes tested from
// 0x80 up stay raw unless hexAll is set.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ArrayWriterItemTest,
    testing::Values(ItemCase{0x00, "'\\x00'", "'\\x00'"}, ItemCase{0x09, "'\\x09'", "'\\x09'"},
                    ItemCase{0x0A, "'\\x0A'", "'\\x0A'"}, ItemCase{0x0D, "'\\x0D'", "'\\x0D'"},
                    ItemCase{0x1A, "'\\x1A'", "'\\x1A'"}, ItemCase{0x1F, "'\\x1F'", "'\\x1F'"},
                    ItemCase{0x20, "   ' '", "'\\x20'"}, ItemCase{0x22, "'\\x22'", "'\\x22'"},
                    ItemCase{0x27, "'\\x27'", "'\\x27'"}, ItemCase{0x3F, "'\\x3F'", "'\\x3F'"},
                    ItemCase{0x41, "   'A'", "'\\x41'"}, ItemCase{0x5C, "'\\x5C'", "'\\x5C'"},
                    ItemCase{0x7E, "   '~'", "'\\x7E'"}, ItemCase{0x7F, "'\\x7F'", "'\\x7F'"},
                    ItemCase{0x80, "   '\x80'", "'\\x80'"}, ItemCase{0xAB, "   '\xAB'", "'\\xAB'"},
                    ItemCase{0xFF, "   '\xFF'", "'\\xFF'"}));

TEST(ArrayWriterTest, StringSwitchesHaveNoEffect) {
  ConversionRequest options;
  options.form.keepCR = options.form.keepLF = options.form.keepCtrlZ = false;
  options.form.tabStop = 4;
  EXPECT_EQ(arrayOf("\r\n\x1A\t", options), kOpen + "'\\x0D', '\\x0A', '\\x1A', '\\x09'" + kClose);
}

TEST(ArrayWriterTest, LengthFollowsTheItemFormulaForEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256 * 3; ++i) all += static_cast<char>(i);
  for (bool hexAll : {false, true}) {
    ConversionRequest options;
    options.form.hexAll = hexAll;
    std::size_t n = all.size();
    // The opening is 22 characters plus the 10 of "ucharArray", and the close is 4. Each item
    // takes 8 with its separator, less the 2 that the last one lacks, and each break adds 2. For n
    // = 768 there are 95 breaks: 32 + 6142 + 190 + 4 = 6368.
    EXPECT_EQ(arrayOf(all, options).size(), 22 + 10 + (8 * n - 2 + 2 * ((n - 1) / 8)) + 4);
  }
}

TEST(ArrayWriterTest, DecodesBackToTheSourceBytesEightItemsALine) {
  const std::string bytes = pseudoRandomBytes(50001, 777);
  for (bool hexAll : {false, true}) {
    ConversionRequest options;
    options.form.hexAll = hexAll;
    std::string text = arrayOf(bytes, options);
    const std::string kDeclaration = "unsigned char ucharArray[]=\n";
    auto decoded = decodeArrayInitializer(std::string_view(text).substr(kDeclaration.size()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bytes, bytes);
    // 50001 = 6250 * 8 + 1, so 6250 full lines are followed by one with a single item.
    EXPECT_EQ(decoded->itemsPerLine.size(), 6251u);
    EXPECT_EQ(decoded->itemsPerLine.back(), 1u);
  }
}

}  // namespace
}  // namespace tolven
