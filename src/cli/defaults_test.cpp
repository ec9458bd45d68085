/*
 * Pins how a destination name is derived from a source name and how unset settings get their
 * defaults. makeOutputName is tested by itself for splitting and cutting, then applyDefaults for
 * what it fills, what it leaves alone and when it refuses. The refusals sit around the limit of
 * 259 characters.
 */
#include <gtest/gtest.h>

#include "cli/options.hpp"
#include "testing/recording_console.hpp"

namespace tolven {
namespace {

struct NameCase {
  std::string source;
  std::string derived;
};

class DefaultsOutputNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(DefaultsOutputNameTest, ReplacesTheExtensionWithDotC) {
  EXPECT_EQ(makeOutputName(GetParam().source), GetParam().derived);
}

// The dot is sought only after the last separator, so "lib.d/item" keeps its directory's dot, and
// both slash and backslash separate. ".profile" has its only dot first, which leaves an empty base
// and gives ".c". A drive needs the colon as second character: "c:" is one, ":a.b" has none.
INSTANTIATE_TEST_SUITE_P(
    Names, DefaultsOutputNameTest,
    testing::Values(NameCase{"data.bin", "data.c"}, NameCase{"DATA.BIN", "DATA.c"},
                    NameCase{"archive.tar.gz", "archive.tar.c"}, NameCase{"readme", "readme.c"},
                    NameCase{"name.", "name.c"}, NameCase{".profile", ".c"},
                    NameCase{"lib.d/item", "lib.d/item.c"}, NameCase{"c:dump.bin", "c:dump.c"},
                    NameCase{"c:", "c:.c"}, NameCase{"out/", "out/.c"},
                    NameCase{"a/b\\c.x", "a/b\\c.c"}, NameCase{"x:.d/f", "x:.d/f.c"},
                    NameCase{"", ".c"}, NameCase{":a.b", ":a.c"}));

TEST(DefaultsOutputNameTest, KeepsTheDirectoryWholeAndCutsTheBaseNameTo255Characters) {
  // A directory cut short would put the destination beside another file than the source.
  std::string longDirectory;
  while (longDirectory.size() < 300) longDirectory += "./";
  EXPECT_EQ(makeOutputName(longDirectory + "ab/s/a"), longDirectory + "ab/s/a.c");
  EXPECT_EQ(makeOutputName(std::string(300, 'b') + ".bin"), std::string(255, 'b') + ".c");
}

struct DefaultsCase {
  std::string source;
  // std::nullopt means that none was given; an empty string counts as given.
  std::optional<std::string> output;
  bool stringMode;
  std::string variableName;
  std::string expectedVariable;
  std::optional<std::string> expectedOutput;
};

class DefaultsTest : public testing::TestWithParam<DefaultsCase> {};

TEST_P(DefaultsTest, FillsWhatTheCommandLineLeftOpen) {
  Options options;
  options.sourceName = GetParam().source;
  options.outputName = GetParam().output;
  options.form.stringMode = GetParam().stringMode;
  options.variableName = GetParam().variableName;
  RecordingConsole console;
  // A refusal would leave an unset outputName unset, so the test stops here rather than compare
  // it.
  ASSERT_FALSE(applyDefaults(options, console));
  EXPECT_EQ(options.variableName, GetParam().expectedVariable);
  EXPECT_EQ(options.outputName, GetParam().expectedOutput);
  EXPECT_EQ(console.text(), "");
}

// An output of "" is kept, since only an unset one is derived. The source of 257 characters is
// within the limit and derives 255 + 2 = 257. With "given.c" the length of the 500-character
// source is not tested.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultsTest,
    testing::Values(DefaultsCase{"logo.bin", std::nullopt, false, "", "ucharArray", "logo.c"},
                    DefaultsCase{"logo.bin", std::nullopt, true, "", "szString", "logo.c"},
                    DefaultsCase{"logo.bin", "out", false, "img", "img", "out"},
                    DefaultsCase{"logo.bin", "", true, "", "szString", ""},
                    DefaultsCase{"", std::nullopt, false, "", "ucharArray", ".c"},
                    DefaultsCase{std::string(257, 's'), std::nullopt, false, "", "ucharArray",
                                 std::string(255, 's') + ".c"},  // the base name is cut
                    DefaultsCase{std::string(500, 's'), "given.c", false, "", "ucharArray",
                                 "given.c"}));

TEST(DefaultsTest, RefusesADerivedNameOver259Characters) {
  const std::string kRefusal =
      "\nERROR: Source file name is too long to derive the output file name!";
  // A directory keeps the base name short of its own cut, so ".c" takes it past 259; a
  // directory of more than 255 characters is taken whole, and so too long as well.
  std::string deep;
  while (deep.size() < 252) deep += "./";
  // The first and third sources have 258 characters, pass the test on the source and fail on the
  // derived 258 + 2 = 260. The second has 260 and is refused before derivation, though its cut
  // base would give 257.
  for (const std::string& source :
       {"dir/" + std::string(254, 's'), std::string(260, 's'), deep + "ab/s/a"}) {
    Options options;
    options.sourceName = source;
    RecordingConsole console;
    EXPECT_EQ(applyDefaults(options, console), ExitStatus::kError) << source.size();
    EXPECT_EQ(console.text(), kRefusal);
  }
  Options fits;
  fits.sourceName = std::string(255, 's') + ".bin";  // 259 characters, derives 257
  RecordingConsole console;
  EXPECT_FALSE(applyDefaults(fits, console));
}

}  // namespace
}  // namespace tolven
