/*
 * Tests the parser without the name and option checks that follow it in a run. The parse helper
 * feeds it an argument list and returns the options, the early end and the console text together.
 * Number switches and early ends are driven by tables of cases; single tests cover the usage text,
 * initial values, switch spelling, positionals and the length of the name. One test also calls
 * applyDefaults, on a huge source name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.hpp"
#include "testing/argument_vector.hpp"
#include "testing/recording_console.hpp"

namespace tolven {
namespace {

struct Parsed {
  Options options;
  EarlyEnd end;
  std::string console;
};

// The options own copies of their strings, so the result stays valid after argv and the arguments
// are gone.
Parsed parse(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = argumentVector(arguments);
  Parsed parsed;
  RecordingConsole console;
  parsed.end =
      parseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed.options, console);
  parsed.console = console.text();
  return parsed;
}

TEST(ParseTest, NoArgumentsShowsOnlyTheUsageText) {
  const char* argv[] = {"tolven"};
  Options options;
  RecordingConsole console;
  EXPECT_EQ(parseCommandLine(1, argv, options, console), ExitStatus::kUsageShown);
  EXPECT_EQ(console.text(), usageText());
}

TEST(ParseTest, UsageTextHas21LinesAndNoFinalLineFeed) {
  std::string_view text = usageText();
  // 21 lines with no line feed after the last make 20 line feeds.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.substr(0, 11), "TOLVEN 1.2 ");
  EXPECT_NE(text.substr(0, text.find('\n')).find("*****"), std::string_view::npos);
  EXPECT_NE(text.find("\n/r - exclude CR characters ('\\r');\n"), std::string_view::npos);
  EXPECT_TRUE(
      text.ends_with(" printable characters other than '\\t', '\\n' and '\\r' in one line "
                     "with '\\t'!"));
}

TEST(ParseTest, InitialValuesWhenOnlyASourceIsGiven) {
  Parsed parsed = parse({"logo.bin"});
  ASSERT_FALSE(parsed.end);
  const Options& o = parsed.options;
  EXPECT_EQ(o.sourceName, "logo.bin");
  EXPECT_FALSE(o.outputName);
  EXPECT_EQ(o.variableName, "");
  EXPECT_FALSE(o.form.stringMode || o.form.hexAll || o.overwrite);
  EXPECT_TRUE(o.form.keepCR && o.form.keepLF && o.form.keepCtrlZ);
  EXPECT_EQ(o.startOffset, 0u);
  EXPECT_EQ(o.endOffset, 0u);
  EXPECT_EQ(o.form.tabStop, 0u);
  EXPECT_EQ(parsed.console, "");
}

// Mixes / with - and upper with lower case, since the letter is folded before the lookup. /r, /n
// and /f clear fields that start true, so those are expected false.
TEST(ParseTest, FlagSwitchesInBothPrefixesAndCases) {
  Parsed parsed = parse({"/x", "-Z", "/r", "-N", "/F", "-d", "src", "dst"});
  ASSERT_FALSE(parsed.end);
  const Options& o = parsed.options;
  EXPECT_TRUE(o.form.hexAll && o.form.stringMode && o.overwrite);
  EXPECT_FALSE(o.form.keepCR || o.form.keepLF || o.form.keepCtrlZ);
  EXPECT_EQ(o.sourceName, "src");
  EXPECT_EQ(o.outputName, "dst");
}

// An empty argument takes a position: the first "" is the source, the second an output name that
// is set but empty, unlike the unset one above.
TEST(ParseTest, PositionalsMayStandAmongSwitchesAndBeEmpty) {
  Parsed parsed = parse({"", "/x", ""});
  ASSERT_FALSE(parsed.end);
  EXPECT_EQ(parsed.options.sourceName, "");
  EXPECT_EQ(parsed.options.outputName, "");
}

struct ValueCase {
  std::vector<std::string> arguments;
  std::uint32_t start, end, tab;
};

class ParseNumberSwitchTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ParseNumberSwitchTest, StoresTheConvertedValue) {
  Parsed parsed = parse(GetParam().arguments);
  ASSERT_FALSE(parsed.end) << parsed.console;
  EXPECT_EQ(parsed.options.startOffset, GetParam().start);
  EXPECT_EQ(parsed.options.endOffset, GetParam().end);
  EXPECT_EQ(parsed.options.form.tabStop, GetParam().tab);
}

// Digits end at the first other character, so 12abc gives 12. After the one optional sign a digit
// must come at once: "- 4" and "+-4" give 0, and a line feed is not skipped as a blank is. -1
// wraps to 4294967295. 99999999999 less 23 times 2^32 (98784247808) leaves 1215752191.
INSTANTIATE_TEST_SUITE_P(
    Values, ParseNumberSwitchTest,
    testing::Values(ValueCase{{"a", "/s:100", "/e:200", "/t:4"}, 100, 200, 4},
                    ValueCase{{"a", "/S:5", "-E:6", "-T:7"}, 5, 6, 7},
                    ValueCase{{"a", "/s:"}, 0, 0, 0}, ValueCase{{"a", "/s:12abc"}, 12, 0, 0},
                    ValueCase{{"a", "/s:+7"}, 7, 0, 0}, ValueCase{{"a", "/s:-"}, 0, 0, 0},
                    ValueCase{{"a", "/s:-1"}, 4294967295u, 0, 0},
                    ValueCase{{"a", "/s: \t 42"}, 42, 0, 0}, ValueCase{{"a", "/s:- 4"}, 0, 0, 0},
                    ValueCase{{"a", "/s:+-4"}, 0, 0, 0}, ValueCase{{"a", "/s:\n4"}, 0, 0, 0},
                    ValueCase{{"a", "/t:4294967312"}, 0, 0, 16},  // 2^32 + 16 wraps
                    ValueCase{{"a", "/e:0", "/t:abc"}, 0, 0, 0},
                    ValueCase{{"a", "/s:9", "/s:"}, 0, 0, 0},  // a repeat replaces, even empty
                    ValueCase{{"a", "/e:99999999999"}, 0, 1215752191u, 0}));

// The parser tests only the length, so a hyphen, a blank or a leading digit comes through; a later
// empty /v: clears the earlier name.
TEST(ParseTest, VariableNameIsCopiedUnchanged) {
  EXPECT_EQ(parse({"a", "/V:My-Name 1"}).options.variableName, "My-Name 1");
  EXPECT_EQ(parse({"a", "/v:1abc"}).options.variableName, "1abc");
  EXPECT_EQ(parse({"a", "/v:abc", "/v:"}).options.variableName, "");
}

TEST(ParseTest, VariableNameOf99CharactersFitsAndOf100IsRefused) {
  EXPECT_EQ(parse({"a", "/v:" + std::string(99, 'n')}).options.variableName, std::string(99, 'n'));
  Parsed parsed = parse({"a", "/v:" + std::string(100, 'n')});
  EXPECT_EQ(parsed.end, ExitStatus::kError);
  EXPECT_EQ(parsed.console, "\nERROR: The variable's name is longer than 99 characters!");
}

TEST(ParseTest, ArgumentsOfOneMebibyte) {
  const std::string huge(1 << 20, 'h');
  EXPECT_EQ(parse({"a", "/v:" + huge}).end, ExitStatus::kError);
  // /s: followed by letters converts to 0, so the long value is no error.
  Parsed parsed = parse({huge, huge + "2", "/s:" + huge});
  ASSERT_FALSE(parsed.end);
  EXPECT_EQ(parsed.options.sourceName, huge);
  EXPECT_EQ(parsed.options.outputName, huge + "2");
  // 1048576 nines only wrap around; the tab stop's limit is left to checkOptions.
  EXPECT_EQ(parse({"a", "/t:" + std::string(1 << 20, '9')}).end, std::nullopt);
  Options options;
  // A source this long passes the parser but exceeds the 259 characters from which a destination
  // may be derived.
  options.sourceName = huge;
  RecordingConsole console;
  EXPECT_EQ(applyDefaults(options, console), ExitStatus::kError);
}

struct RefusalCase {
  std::vector<std::string> arguments;
  ExitStatus status;
  std::string console;  // "usage" stands for the usage text
};

class ParseEarlyEndTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(ParseEarlyEndTest, EndsWithItsMessageAndStatus) {
  Parsed parsed = parse(GetParam().arguments);
  EXPECT_EQ(parsed.end, GetParam().status);
  std::string expected =
      GetParam().console == "usage" ? std::string(usageText()) : GetParam().console;
  EXPECT_EQ(parsed.console, expected);
}

const std::string kBadSwitch = "\nERROR: Invalid switch!";
const std::string kBadArguments = "\nERROR: Invalid command-line arguments!";

// The first argument that ends parsing decides: -? wins over the later /bogus, a third positional
// over a later /?, and /q over the surplus name after it. Help must match exactly, so /?x and /?:
// are bad switches. A flag takes nothing after its letter (/x:, /xz, /d5), and a value switch
// needs its colon (/s, /s5, /s=5). The name and /t:99 before /? do not stop it, as the parser
// judges neither the name's characters nor the tab stop.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseEarlyEndTest,
    testing::Values(
        RefusalCase{{"/?"}, ExitStatus::kUsageShown, "usage"},
        RefusalCase{{"a", "-?", "/bogus", "c", "d"}, ExitStatus::kUsageShown, "usage"},
        RefusalCase{{"a", "/v:bad-name", "/t:99", "/?"}, ExitStatus::kUsageShown, "usage"},
        RefusalCase{{"a", "b", "c", "/?"}, ExitStatus::kError, kBadArguments},
        RefusalCase{{"a", "b", "c"}, ExitStatus::kError, kBadArguments},
        RefusalCase{{"a", "/?x"}, ExitStatus::kError, kBadSwitch},
        RefusalCase{{"a", "/??"}, ExitStatus::kError, kBadSwitch},
        RefusalCase{{"a", "/?:"}, ExitStatus::kError, kBadSwitch},
        RefusalCase{{"a", "/"}, ExitStatus::kError, kBadSwitch},
        RefusalCase{{"a", "-"}, ExitStatus::kError, kBadSwitch},
        RefusalCase{{"a", "/x:"}, ExitStatus::kError, kBadSwitch},
        RefusalCase{{"a", "/xz"}, ExitStatus::kError, kBadSwitch},
        RefusalCase{{"a", "/d5"}, ExitStatus::kError, kBadSwitch},
        RefusalCase{{"a", "/s"}, ExitStatus::kError, kBadSwitch},
        RefusalCase{{"a", "/s5"}, ExitStatus::kError, kBadSwitch},
        RefusalCase{{"a", "/s=5"}, ExitStatus::kError, kBadSwitch},
        RefusalCase{{"a", "/q"}, ExitStatus::kError, kBadSwitch},
        RefusalCase{{"a", "/\xD8"}, ExitStatus::kError, kBadSwitch},  // no folding above 0x7F
        RefusalCase{{"/data.bin"}, ExitStatus::kError, kBadSwitch},   // a name cannot start with /
        RefusalCase{{"a", "/q", "b", "c"}, ExitStatus::kError, kBadSwitch}));

}  // namespace
}  // namespace tolven
