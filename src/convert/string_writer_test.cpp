/*
 * Checks the exact text of the string literal form and the console warnings that go with it. Most
 * tests go through literalOf, which runs a whole conversion in string mode and strips the header
 * and declaration, so expected text begins at the opening quote. The bidirectional control cases
 * drive a writer directly instead, because they need to choose where one block of bytes ends and
 * the next begins. The last tests exercise SourceColumn alone, the counter that decides how many
 * spaces a tab becomes.
 */
#include "convert/string_writer.hpp"

#include <gtest/gtest.h>

#include "testing/conversion.hpp"
#include "testing/output_decoder.hpp"

namespace tolven {
namespace {

// Matches the default variable name only, so a request that sets variableName can't go through
// literalOf.
const std::string kDeclaration = "char szString[]=\n";

struct Literal {
  std::string text;  // the destination after the declaration line
  std::string console;
};

// Forces string mode on its own copy of the options, so callers set only what their case is about.
// The checks are EXPECTs, and each prints the console or the body when it fails.
Literal literalOf(const std::string& bytes, ConversionRequest options = {}) {
  options.form.stringMode = true;
  Conversion run = convert(bytes, options);
  EXPECT_EQ(run.status, ExitStatus::kSuccess) << run.console;
  std::string body = afterHeader(run.output);
  EXPECT_TRUE(body.starts_with(kDeclaration)) << body;
  return {body.substr(kDeclaration.size()), run.console};
}

ConversionRequest withTabStop(std::uint32_t tabStop) {
  ConversionRequest options;
  options.form.tabStop = tabStop;
  return options;
}

TEST(StringWriterTest, DeclarationUsesTheVariableName) {
  ConversionRequest options;
  options.form.stringMode = true;
  options.variableName = "banner";
  EXPECT_TRUE(afterHeader(convert("AB", options).output).starts_with("char banner[]=\n\"AB\";"));
  EXPECT_EQ(literalOf("AB").text, "\"AB\";");
}

struct PieceCase {
  const char* label;
  std::string bytes;
  ConversionRequest options;
  // The whole text after the declaration, with the outer quotes and the semicolon.
  std::string literal;
};

class StringWriterPieceTest : public testing::TestWithParam<PieceCase> {};

TEST_P(StringWriterPieceTest, WritesTheExpectedLiteral) {
  EXPECT_EQ(literalOf(GetParam().bytes, GetParam().options).text, GetParam().literal);
}

// True means drop, the reverse of the keep fields. A line feed that isn't kept still leaves one
// space in the literal, while CR and Ctrl-Z leave nothing.
ConversionRequest dropping(bool cr, bool lf, bool ctrlZ) {
  ConversionRequest options;
  options.form.keepCR = !cr;
  options.form.keepLF = !lf;
  options.form.keepCtrlZ = !ctrlZ;
  return options;
}

// Hex escapes and \0 sit in a literal of their own, closed and reopened around them, because a
// following digit would otherwise join the escape: zero then '1' gives \0""1. Inputs with a zero
// byte pass their length, 6 for "Hi\r\n\0001", since a plain C string would end at the zero. With
// a tab stop, a tab becomes tabStop - column % tabStop spaces: "abcd" then a tab at stop 4 gives
// 4, never 0.
INSTANTIATE_TEST_SUITE_P(
    Pieces, StringWriterPieceTest,
    testing::Values(
        PieceCase{"TwoEscapes", {"\x07\x08"}, {}, "\"\\a\\b\";"},
        PieceCase{"TabLFVTFFCR", {"\t\n\v\f\r"}, {}, "\"\\t\\n\\v\\f\\r\";"},
        PieceCase{"BackslashedPrintables", {"\"'?\\"}, {}, "\"\\\"\\'\\?\\\\\";"},
        PieceCase{"HexEscapesOneAndTwoDigits",
                  {"\x01\x0e\x0f\x10\x1b\x1f\x7f"},
                  {},
                  "\"\"\"\\x1\"\"\"\"\\xe\"\"\"\"\\xf\"\"\"\"\\x10\"\"\"\"\\x1b\"\"\"\"\\x1f\"\"\""
                  "\"\\x7f\"\"\";"},
        PieceCase{"CtrlZKept", {"a\x1a"}, {}, "\"a\"\"\\x1a\"\"\";"},
        PieceCase{"CtrlZDropped",
                  {"a\x1a"
                   "b"},
                  dropping(false, false, true),
                  "\"ab\";"},
        PieceCase{"Defaults", {"Hi\r\n\0001", 6}, {}, "\"Hi\\r\\n\"\"\\0\"\"1\";"},
        PieceCase{"CRDroppedLFReplaced",
                  {"Hi\r\n\0001", 6},
                  dropping(true, true, false),
                  "\"Hi \"\"\\0\"\"1\";"},
        PieceCase{"HighBytesUnchanged", {"\x80\xAB\xFF"}, {}, "\"\x80\xAB\xFF\";"},
        PieceCase{"BidiControlsAsBytes",
                  {"\xE2\x80\xAB"
                   "a\xE2\x81\xA9"},
                  {},
                  "\"\xE2\x80\xAB"
                  "a\xE2\x81\xA9\";"},
        PieceCase{"OnlyCRsDropped", {"\r\r\r\r"}, dropping(true, false, false), "\"\";"},
        PieceCase{"TabWithoutTabStop", {"ab\tc\t"}, {}, "\"ab\\tc\\t\";"},
        PieceCase{"TabAfterOneChar", {"a\t"}, withTabStop(4), "\"a   \";"},
        PieceCase{"TabAfterFourChars", {"abcd\t"}, withTabStop(4), "\"abcd    \";"},
        PieceCase{"TabAtLineStart", {"\tx"}, withTabStop(4), "\"    x\";"},
        PieceCase{"TabStopOne", {"a\t\t"}, withTabStop(1), "\"a  \";"},
        PieceCase{"BackspaceMovesColumnBack", {"ab\b\t"}, withTabStop(8), "\"ab\\b       \";"},
        PieceCase{"BackspaceAtColumnZero", {"\b\t"}, withTabStop(8), "\"\\b        \";"},
        PieceCase{"BellLeavesColumn", {"a\a\t"}, withTabStop(4), "\"a\\a   \";"},
        PieceCase{"ReplacedLFResetsColumn",
                  {"ab\n\t"},
                  [] {
                    // Five spaces are expected: one replaces the line feed, then the tab starts
                    // from column 0 and adds 4. Without the reset the tab would add fewer.
                    ConversionRequest o = withTabStop(4);
                    o.form.keepLF = false;
                    return o;
                  }(),
                  "\"ab     \";"},
        PieceCase{"DroppedCRResetsColumn",
                  {"ab\r\t"},
                  [] {
                    // The dropped CR writes nothing but still returns the column to 0, so the tab
                    // gives 4 spaces; from column 2 it would give 2.
                    ConversionRequest o = withTabStop(4);
                    o.form.keepCR = false;
                    return o;
                  }(),
                  "\"ab    \";"},
        PieceCase{"EscapedPrintablesAdvanceColumn", {"\"\t"}, withTabStop(4), "\"\\\"   \";"},
        PieceCase{"HighBytesAdvanceColumn", {"\x80\x81\t"}, withTabStop(4), "\"\x80\x81  \";"},
        PieceCase{"TabStop16",
                  {"\t"
                   "a"},
                  withTabStop(16),
                  "\"                a\";"}),
    [](const auto& info) { return info.param.label; });

// Each byte becomes exactly one output character, so n is also the number of characters the
// literal holds.
std::string plain(std::size_t n) { return std::string(n, 'p'); }

// tolven-embed's writer: the bytes of each bidirectional control as octal escapes, whatever
// the blocks the bytes come in.
struct BidiCase {
  const char* label;
  std::string bytes;
  // Without the outer quotes and the semicolon, which the test adds.
  std::string literal;
};

class StringWriterBidiTest : public testing::TestWithParam<BidiCase> {};

// `bytes` as the byte cycle hands them (the first byte alone), the second block starting
// at `cut` (none when 0), written by the writer that escapes the controls.
std::string escapedLiteral(const std::string& bytes, std::size_t cut) {
  using Writer = StringLiteralWriter<LineEnd::kLf, BidiControls::kEscaped>;
  Writer writer(FormOptions{});
  StringDestination destination;
  OutputBuffer out(destination);
  writer.prologue(out, "szString");
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // Room is requested once for the entire input, because perByte and writeBytes then write through
  // a bare cursor without checking.
  out.makeRoom(bytes.size() * Writer::kMaxOutputPerByte + 2 * Writer::kMaxHeldOutput);
  char* cursor = writer.perByte(out.cursor(), data[0]);
  // With 4 bytes and cut 2, perByte takes byte 0, the first block is byte 1 and the second is
  // bytes 2 and 3. Cut 1 leaves the first block empty, so it is skipped.
  const std::size_t first = cut == 0 ? bytes.size() : cut;
  if (first > 1) cursor = writer.writeBytes(cursor, data + 1, first - 1);
  if (first < bytes.size()) cursor = writer.writeBytes(cursor, data + first, bytes.size() - first);
  // The buffer must learn where the cursor ended before the epilogue appends to it, and the flush
  // must come before destination.text is read.
  out.advanceTo(cursor);
  writer.epilogue(out);
  out.flush();
  return destination.text.substr(kDeclaration.size());
}

// Every cut must give the same text, so a control is recognised even when its three bytes arrive
// in different calls.
TEST_P(StringWriterBidiTest, WritesTheExpectedLiteralInAnyBlocks) {
  const std::string& bytes = GetParam().bytes;
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_EQ(escapedLiteral(bytes, cut), "\"" + GetParam().literal + "\";") << "cut at " << cut;
  }
}

// Octal escapes need no literal of their own: they end after three digits, so \253 followed by '7'
// stays two characters. In the last case 64 characters plus \342 make 68, which passes 65, so the
// line splits inside the control and the other two escapes open the next one.
INSTANTIATE_TEST_SUITE_P(
    Controls, StringWriterBidiTest,
    testing::Values(
        BidiCase{"LRM", "a\xE2\x80\x8E", "a\\342\\200\\216"},
        BidiCase{"RLM", "a\xE2\x80\x8F", "a\\342\\200\\217"},
        BidiCase{"LRE", "a\xE2\x80\xAA", "a\\342\\200\\252"},
        BidiCase{"RLE", "a\xE2\x80\xAB", "a\\342\\200\\253"},
        BidiCase{"PDF", "a\xE2\x80\xAC", "a\\342\\200\\254"},
        BidiCase{"LRO", "a\xE2\x80\xAD", "a\\342\\200\\255"},
        BidiCase{"RLO", "a\xE2\x80\xAE", "a\\342\\200\\256"},
        BidiCase{"LRI", "a\xE2\x81\xA6", "a\\342\\201\\246"},
        BidiCase{"RLI", "a\xE2\x81\xA7", "a\\342\\201\\247"},
        BidiCase{"FSI", "a\xE2\x81\xA8", "a\\342\\201\\250"},
        BidiCase{"PDI", "a\xE2\x81\xA9", "a\\342\\201\\251"},
        BidiCase{"FirstByte", "\xE2\x80\xABz", "\\342\\200\\253z"},
        BidiCase{"DigitAfter",
                 "\xE2\x80\xAB"
                 "7",
                 "\\342\\200\\2537"},
        BidiCase{"LeadTwice", "\xE2\xE2\x80\xAB", "\xE2\\342\\200\\253"},
        BidiCase{"BackToBack", "\xE2\x80\xAE\xE2\x80\xAC", "\\342\\200\\256\\342\\200\\254"},
        // What gcc does not warn of stays as it is: other characters of the same blocks,
        // the arabic letter mark, the beginnings of controls at the end of the data.
        BidiCase{"ParagraphSeparator", "a\xE2\x80\xA9", "a\xE2\x80\xA9"},
        BidiCase{"PastPDI", "a\xE2\x81\xAA", "a\xE2\x81\xAA"},
        BidiCase{"Euro", "a\xE2\x82\xAC", "a\xE2\x82\xAC"},
        BidiCase{"ArabicLetterMark", "a\xD8\x9C", "a\xD8\x9C"},
        BidiCase{"LeadAtTheEnd", "ab\xE2", "ab\xE2"},
        BidiCase{"TwoBytesAtTheEnd", "ab\xE2\x80", "ab\xE2\x80"},
        BidiCase{"LeadAlone", "\xE2", "\xE2"}, BidiCase{"TwoBytesAlone", "\xE2\x81", "\xE2\x81"},
        BidiCase{"ContinuationBytesAlone", "a\x80\xAB", "a\x80\xAB"},
        BidiCase{"SplitBetweenItsBytes", plain(64) + "\xE2\x80\xAB",
                 plain(64) + "\\342\"\n\"\\200\\253"}),
    [](const auto& info) { return std::string(info.param.label); });

// The tab is the first byte converted, so it gives 8 spaces; counting the three skipped bytes
// would give 5.
TEST(StringWriterTest, RangeStartingMidLineStartsAtColumnZero) {
  ConversionRequest options = withTabStop(8);
  options.startOffset = 3;
  EXPECT_EQ(literalOf("abc\tx", options).text, "\"        x\";");
}

// The split is made before the next byte, not after the one that fills the line. Hence 65 bytes
// stay on one line, and 131 make lines of 65, 65 and 1.
TEST(StringWriterTest, SplitsOnceALineHolds65Characters) {
  EXPECT_EQ(literalOf(plain(64)).text, "\"" + plain(64) + "\";");
  EXPECT_EQ(literalOf(plain(65)).text, "\"" + plain(65) + "\";");  // no split after the last byte
  EXPECT_EQ(literalOf(plain(66)).text, "\"" + plain(65) + "\"\n\"p\";");
  EXPECT_EQ(literalOf(plain(70)).text, "\"" + plain(65) + "\"\n\"ppppp\";");
  EXPECT_EQ(literalOf(plain(131)).text, "\"" + plain(65) + "\"\n\"" + plain(65) + "\"\n\"p\";");
}

// The piece ""\x1b"" is 8 characters and is never broken, so this line grows from 64 to 72 before
// the split.
TEST(StringWriterTest, LongEscapeEndsALineWhole) {
  EXPECT_EQ(literalOf(plain(64) + "\x1b" + "B").text, "\"" + plain(64) + "\"\"\\x1b\"\"\"\n\"B\";");
}

TEST(StringWriterTest, EmptyPiecesAfterASplitOpenTheLineOnce) {
  ConversionRequest options = dropping(true, false, false);
  EXPECT_EQ(literalOf(plain(65) + "\r\rx", options).text, "\"" + plain(65) + "\"\n\"x\";");
  // The dropped CR is still a later byte, so it opens a new line although it writes nothing,
  // leaving an empty literal there.
  EXPECT_EQ(literalOf(plain(65) + "\r", options).text, "\"" + plain(65) + "\"\n\"\";");
}

// Column 64 is a multiple of 16, so the tab adds a full 16 spaces to the 64 characters already on
// the line.
TEST(StringWriterTest, WideTabsMakeLinesOfUpTo80Characters) {
  ConversionRequest options = withTabStop(16);
  std::string spaces(16, ' ');
  EXPECT_EQ(literalOf(plain(64) + "\t" + "z", options).text,
            "\"" + plain(64) + spaces + "\"\n\"z\";");
}

// literalLength for N one-character bytes is N + 2 * lines + 1; lines of 65.
TEST(StringWriterTest, TooLongWarningStartsAbove2048Characters) {
  const std::string kTooLong =
      "\nWARNING: the output string literal too long for most C++ compilers!\n";
  // 1985 bytes: 31 lines, 1985 + 62 + 1 = 2048.
  EXPECT_EQ(literalOf(plain(1985)).console.find(kTooLong), std::string::npos);
  // One more byte still fits in 31 lines: 1986 + 62 + 1 = 2049, just over the limit.
  EXPECT_NE(literalOf(plain(1986)).console.find(kTooLong), std::string::npos);
}

TEST(StringWriterTest, LiteralLengthCountsEveryCharacterButSplitLineEnds) {
  std::string bytes;
  // 37 is odd, so any 256 consecutive values of i give all 256 byte values, zero included.
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 37);
  for (const ConversionRequest& options :
       {ConversionRequest{}, withTabStop(5), dropping(true, true, true)}) {
    std::string output;
    CycleReport report = stringReportFor(bytes, options, output);
    std::string literal = output.substr(kDeclaration.size());
    // Line feeds from the data appear as a backslash and 'n', so real newlines here are only the
    // splits between lines.
    std::size_t lineEnds = std::count(literal.begin(), literal.end(), '\n');
    EXPECT_EQ(report.literalLength, literal.size() - lineEnds);
    EXPECT_TRUE(report.zeroSeen);
    EXPECT_FALSE(report.readFailed);
  }
  std::string output;
  // Two quotes, two letters and the semicolon.
  EXPECT_EQ(stringReportFor("AB", {}, output).literalLength, 5u);
  EXPECT_FALSE(stringReportFor("AB", {}, output).zeroSeen);
}

TEST(StringWriterTest, WarningsComeZeroFirstThenLengthThenDone) {
  Literal literal = literalOf(std::string(1, '\0') + plain(3000));
  EXPECT_TRUE(literal.console.ends_with(
      std::string(50, '=') + "\n" +
      "\nWARNING: the output string contains one or more zero character(s)!\n"
      "\nWARNING: the output string literal too long for most C++ compilers!\n"
      "\nDone OK!\n"))
      << literal.console;
}

// The same bytes raise both warnings in string form, as the previous test shows.
TEST(StringWriterTest, ArrayFormNeverWarnsAboutZerosOrLength) {
  Conversion run = convert(std::string(1, '\0') + plain(3000));
  EXPECT_EQ(run.console.find("WARNING"), std::string::npos);
}

// A split comes once a line holds 65, so a line has at most 64 before its last piece, and the
// longest piece without tab expansion is 8: 64 + 8 = 72. The last line may be shorter and is not
// measured.
TEST(StringWriterTest, EveryLineButTheLastHolds65To72Characters) {
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += static_cast<char>((i * 7919) >> 2);
  std::string text = literalOf(bytes).text;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    ASSERT_EQ(line.front(), '"');
    ASSERT_EQ(line.back(), '"');
    EXPECT_GE(line.size() - 2, 65u);
    EXPECT_LE(line.size() - 2, 72u);
  }
  EXPECT_TRUE(text.ends_with("\";"));
}

// The round trip works because the default options drop no byte and leave tabs as escapes.
TEST(StringWriterTest, DecodesBackToTheSourceBytes) {
  const std::string bytes = pseudoRandomBytes(50000, 12345);
  auto decoded = decodeStringLiteral(literalOf(bytes).text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->bytes, bytes);
}

// tab() returns the spaces to the next stop and also moves there: from column 2 it returns 6 and
// leaves 8. Backspace at column 0 stays at 0.
TEST(StringWriterSourceColumnTest, TracksTheTabStopWithoutLosingTheFullColumn) {
  SourceColumn column(8);
  column.advance();
  column.advance();
  EXPECT_EQ(column.tab(), 6u);
  EXPECT_EQ(column.column(), 8u);
  column.backspace();
  EXPECT_EQ(column.column(), 7u);
  EXPECT_EQ(column.tab(), 1u);
  column.reset();
  column.backspace();
  EXPECT_EQ(column.column(), 0u);
  EXPECT_EQ(column.tab(), 8u);
}

TEST(StringWriterSourceColumnTest, WrapsLikeAnUnsigned32BitColumn) {
  SourceColumn column(7);
  column.setColumn(4294967295u);  // 2^32 - 1 = 7 * 613566756 + 3
  EXPECT_EQ(column.tab(), 4u);    // 7 - 3; the column wraps to 3
  EXPECT_EQ(column.column(), 3u);
  EXPECT_EQ(column.tab(), 4u);  // 3 % 7 = 3
  column.setColumn(4294967295u);
  // 2^32 is not a multiple of 7, so the position within the tab stop must restart at the wrap;
  // simply stepping it from 3 to 4 would make the next tab 3 instead of 7.
  column.advance();  // wraps to 0
  EXPECT_EQ(column.tab(), 7u);
}

TEST(StringWriterSourceColumnTest, AdvancingByARunEqualsAdvancingOneByOne) {
  for (std::uint32_t tabStop : {1u, 3u, 8u, 16u}) {
    // 4294967280 is 2^32 - 16, so a run of 15 stops just short of the wrap, 16 lands on 0 and 17
    // passes it.
    for (std::uint32_t start : {0u, 5u, 4294967280u, 4294967295u}) {
      for (std::uint32_t run : {1u, 2u, 15u, 16u, 17u, 64u}) {
        SourceColumn byRun(tabStop), oneByOne(tabStop);
        byRun.setColumn(start);
        oneByOne.setColumn(start);
        byRun.advanceBy(run);
        for (std::uint32_t i = 0; i < run; ++i) oneByOne.advance();
        // The column is compared first because tab() changes it.
        EXPECT_EQ(byRun.column(), oneByOne.column()) << tabStop << " " << start << " " << run;
        EXPECT_EQ(byRun.tab(), oneByOne.tab()) << tabStop << " " << start << " " << run;
      }
    }
  }
}

}  // namespace
}  // namespace tolven
