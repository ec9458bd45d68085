#include "embed/text_template.hpp"

#include <gtest/gtest.h>

namespace tolven::embed {
namespace {

// A template and its holes are held against each other when compiled.
static_assert(holesAre("int @name@[@length@];", {"name", "length"}));
static_assert(holesAre("@a@@a@", {"a"}));
static_assert(holesAre("no holes", {}));
static_assert(!holesAre("int @name@;", {}), "an unknown hole");
static_assert(!holesAre("int x;", {"name"}), "an unused hole");
static_assert(!holesAre("int @name@;", {"nam"}), "a misspelt hole");
static_assert(!holesAre("a @ b", {}), "an '@' that opens no hole");
static_assert(!holesAre("a @@ b", {}), "a hole without a name");
static_assert(!holesAre("a @Name@ b", {"Name"}), "a name out of the holes' alphabet");

TEST(TextTemplateTest, FillsEveryHoleWithItsText) {
  EXPECT_EQ(fillTemplate("@a@, @b@ and @a@ again", {{"a", "one"}, {"b", "two"}}),
            "one, two and one again");
  EXPECT_EQ(fillTemplate("@a@@b@", {{"b", "2"}, {"a", "1"}}), "12");
  EXPECT_EQ(fillTemplate("", {}), "");
  EXPECT_EQ(fillTemplate("plain", {}), "plain");
}

// A text is not a template: a path or a section that holds "@x@" stays as it is.
TEST(TextTemplateTest, LeavesTheTextsItInsertsAlone) {
  EXPECT_EQ(fillTemplate("/* @note@ */", {{"note", "@note@ @x@ @"}}), "/* @note@ @x@ @ */");
}

// A hole that the code does not fill, or fills in vain, is a fault of the code: the text is
// empty rather than a file that looks right.
TEST(TextTemplateTest, RefusesAnUnknownOrUnusedHole) {
  struct Row {
    const char* what;
    std::string_view block;
    std::initializer_list<Hole> holes;
  };
  const Row rows[] = {
      {"unknown", "int @name@[@length@];", {{"name", "x"}}},
      {"unused", "int @name@;", {{"name", "x"}, {"length", "1"}}},
      {"given twice", "int @name@;", {{"name", "x"}, {"name", "y"}}},
      {"stray '@'", "a @ b", {}},
      {"unclosed", "int @name", {{"name", "x"}}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(fillTemplate(row.block, row.holes), "") << row.what;
  }
}

}  // namespace
}  // namespace tolven::embed
