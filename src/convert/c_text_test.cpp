// The escapes of generated text, read back as a compiler reads them: the same bytes out as
// went in, and nothing that ends a comment, begins a trigraph or breaks a line.

#include "convert/c_text.hpp"

#include <gtest/gtest.h>

#include "testing/output_decoder.hpp"

namespace tolven {
namespace {

std::string everyByte() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

const std::string kHostile[] = {"",         "/js/app.js", "a\"b\\c?\?/d", "*/ /* %s \xC3\xA9 \x7F",
                                "x*/",      "a\\\nb*\r/", "?\?/\n*/?\?=", "1\n2",
                                everyByte()};

bool printableAsciiOnly(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

TEST(CTextTest, LiteralsHoldExactlyTheirBytesInPrintableAscii) {
  for (const std::string& text : kHostile) {
    SCOPED_TRACE(testing::PrintToString(text));
    for (const std::string& literal : {cStringLiteral(text), assemblerString(text)}) {
      EXPECT_EQ(decodeQuoted(literal), text);
      EXPECT_TRUE(printableAsciiOnly(literal)) << literal;
    }
    EXPECT_EQ(cStringLiteral(text).find("??"), std::string::npos);
  }
  // Three digits always: a following digit never joins the escape.
  EXPECT_EQ(cStringLiteral("1\n2"), "\"1\\0122\"");
  EXPECT_EQ(assemblerString("a?\"b"), "\"a?\\042b\"");
}

TEST(CTextTest, CommentTextCannotEndOrOpenAComment) {
  for (const std::string& text : kHostile) {
    SCOPED_TRACE(testing::PrintToString(text));
    const std::string tool = commentSafe(text, CommentBytes::kKept);
    const std::string ascii = commentSafe(text, CommentBytes::kAsciiOnly);
    EXPECT_EQ(tool.find("*/"), std::string::npos);
    EXPECT_EQ(tool.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(ascii.find("*/"), std::string::npos);
    EXPECT_EQ(ascii.find("/*"), std::string::npos);
    EXPECT_TRUE(printableAsciiOnly(ascii)) << ascii;
  }
  // The tool keeps every other byte of a name as it is.
  EXPECT_EQ(commentSafe("caf\xC3\xA9 */ /*\n", CommentBytes::kKept), "caf\xC3\xA9 * / /* ");
  EXPECT_EQ(commentSafe("caf\xC3\xA9 */ /*\n", CommentBytes::kAsciiOnly), "caf?? * / / *?");
}

TEST(CTextTest, AsmStatementsAreOneLineOfALiteral) {
  const std::string statement = asmStatement(".incbin \"a\\\\b?.bin\", 0, 3");
  EXPECT_EQ(statement, "    \".incbin \\\"a\\\\\\\\b\\?.bin\\\", 0, 3\\n\"\n");
  EXPECT_EQ(decodeQuoted(statement.substr(4, statement.size() - 5)),
            ".incbin \"a\\\\b?.bin\", 0, 3\n");
}

}  // namespace
}  // namespace tolven
