/*
 * Runs argument lists through readCommandLine and compares the early end and the whole console
 * text with what each case expects. A table of cases drives one parameterized test, so a new case
 * needs only a row. Since parsing, name check, defaults and option checks run together, the cases
 * also pin the order in which they speak.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.hpp"
#include "testing/argument_vector.hpp"
#include "testing/recording_console.hpp"

namespace tolven {
namespace {

// The whole command-line stage, in the entry point's order, on a recording console.
struct Stage {
  EarlyEnd end;
  std::string console;
};

// Options and console are fresh on each call, so no case sees another's settings. argc counts the
// program's name in front, which the parser skips.
Stage runStage(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = argumentVector(arguments);
  Options options;
  RecordingConsole console;
  EarlyEnd end = readCommandLine(static_cast<int>(argv.size()), argv.data(), options, console);
  return {end, console.text()};
}

// Numbered in the order the checks print them and spelled out in full, so a changed word or line
// feed in a message fails the cases.
const std::string kW1 = "\nWARNING: /x option has no effect with /z !\n";
const std::string kW2 = "\nWARNING: /r option has no effect without /z !\n";
const std::string kW3 = "\nWARNING: /n option has no effect without /z !\n";
const std::string kW4 = "\nWARNING: /f option has no effect without /z !\n";
const std::string kW5 = "\nWARNING: /t:nn option has no effect without /z !\n";
const std::string kW6 = "\nWARNING: using /t:nn option with /n may produce undesirable result!\n";
const std::string kTabRefused = "\nERROR: The largest nn in /t:nn is 16 \n";

std::string nameRefused(const std::string& name) {
  return "\nERROR: The variable's name '" + name + "' is NOT a valid C-name!";
}

struct StageCase {
  const char* label;
  std::vector<std::string> arguments;
  // std::nullopt when the stage runs to its end, else the status it stops with.
  EarlyEnd end;
  std::string console;
};

class ChecksTest : public testing::TestWithParam<StageCase> {};

TEST_P(ChecksTest, PrintsExactlyItsMessagesInOrder) {
  Stage stage = runStage(GetParam().arguments);
  EXPECT_EQ(stage.end, GetParam().end);
  // Equality of the whole text: an extra, missing or misplaced message fails, and an empty string
  // demands silence.
  EXPECT_EQ(stage.console, GetParam().console);
}

const EarlyEnd kGoesOn = std::nullopt;
const EarlyEnd kRefused = ExitStatus::kError;

// /t:4294967312 is 2^32 + 16, wraps to 16 and passes, while /t:-1 wraps to 4294967295, which is
// not 0 and so draws warning 5 before the refusal. /t:0 and /t:abc both give 0, which counts as no
// tab stop. AllArrayWarningsInOrder passes its switches in another order than the warnings come
// out. In NameRefusalComesAlone the bad name ends the stage before /t:99 is judged; in
// HelpWinsOverLaterChecks /? ends it during parsing, before the name is.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ChecksTest,
    testing::Values(
        StageCase{"NamesOfLettersDigitsUnderscore", {"a", "/v:_x9"}, kGoesOn, ""},
        StageCase{"MixedCaseName", {"a", "/v:Data_01"}, kGoesOn, ""},
        StageCase{"NameStartingWithDigit", {"a", "/v:9lives"}, kGoesOn, ""},
        StageCase{"DigitsOnly", {"a", "/v:123"}, kGoesOn, ""},
        StageCase{"Hyphen", {"a", "/v:my-name"}, kRefused, nameRefused("my-name")},
        StageCase{"Blank", {"a", "/v:my name"}, kRefused, nameRefused("my name")},
        StageCase{"Dot", {"a", "/v:a.b"}, kRefused, nameRefused("a.b")},
        StageCase{"HighByte", {"a", "/v:caf\xC3\xA9"}, kRefused, nameRefused("caf\xC3\xA9")},
        StageCase{"NameRefusalComesAlone",
                  {"a", "/v:bad!", "/t:99", "/r"},
                  kRefused,
                  nameRefused("bad!")},
        StageCase{"EmptyNameGetsTheDefault", {"a", "/v:"}, kGoesOn, ""},
        StageCase{"XWithZ", {"a", "/z", "/x"}, kGoesOn, kW1},
        StageCase{"XAlone", {"a", "/x"}, kGoesOn, ""},
        StageCase{"AllArrayWarningsInOrder",
                  {"a", "/t:4", "/f", "/n", "/r"},
                  kGoesOn,
                  kW2 + kW3 + kW4 + kW5 + kW6},
        StageCase{"ROnly", {"a", "/r"}, kGoesOn, kW2},
        StageCase{"NOnly", {"a", "/n"}, kGoesOn, kW3},
        StageCase{"FOnly", {"a", "/f"}, kGoesOn, kW4},
        StageCase{"TOnly", {"a", "/t:8"}, kGoesOn, kW5},
        StageCase{"StringWithNAndTab", {"a", "/z", "/n", "/t:4"}, kGoesOn, kW6},
        StageCase{"StringWithTab", {"a", "/z", "/t:4"}, kGoesOn, ""},
        StageCase{"StringSwitchesWithZ", {"a", "/z", "/r", "/n", "/f"}, kGoesOn, ""},
        StageCase{"TabZeroIsNoTabStop", {"a", "/n", "/t:0"}, kGoesOn, kW3},
        StageCase{"TabTextIsNoTabStop", {"a", "/z", "/n", "/t:abc"}, kGoesOn, ""},
        StageCase{"Tab16Passes", {"a", "/z", "/t:16"}, kGoesOn, ""},
        StageCase{"Tab17IsRefused", {"a", "/z", "/t:17"}, kRefused, kTabRefused},
        StageCase{"NegativeTabAfterWarning5", {"a", "/t:-1"}, kRefused, kW5 + kTabRefused},
        StageCase{"WrappedTabPasses", {"a", "/z", "/t:4294967312"}, kGoesOn, ""},
        StageCase{"WideTabWithNWarnsThenRefuses",
                  {"a", "/z", "/n", "/t:99"},
                  kRefused,
                  kW6 + kTabRefused},
        StageCase{"HelpWinsOverLaterChecks",
                  {"a", "/v:bad-name", "/t:99", "/?"},
                  ExitStatus::kUsageShown,
                  std::string(usageText())}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace tolven
