/*
 * Turns the argument vector into Options, left to right, and stops at the first argument that is
 * wrong or asks for help. parseCommandLine sends what starts with / or - to parseSwitch, which
 * finds the row in the switch table and lets apply store the value; the rest fill source and
 * destination in turn. Values are stored without judging their range, bar the length of the name.
 * On an early end, options keeps what was stored so far.
 */
#include <array>

#include "cli/options.hpp"

namespace tolven {
namespace {

constexpr std::string_view kInvalidArguments = "\nERROR: Invalid command-line arguments!";
constexpr std::string_view kInvalidSwitch = "\nERROR: Invalid switch!";
constexpr std::string_view kNameTooLong =
    "\nERROR: The variable's name is longer than 99 characters!";

enum class SwitchForm { kFlag, kValue };
enum class SwitchField {
  kHexAll,
  kStringMode,
  kDropCR,
  kDropLF,
  kDropCtrlZ,
  kOverwrite,
  kStartOffset,
  kEndOffset,
  kTabStop,
  kVariableName,
};

struct SwitchRow {
  char letter;
  SwitchForm form;
  SwitchField field;
};

// Each letter stands once and in lower case, as matches folds only the argument's letter.
constexpr std::array<SwitchRow, 10> kSwitches{{
    {'x', SwitchForm::kFlag, SwitchField::kHexAll},
    {'z', SwitchForm::kFlag, SwitchField::kStringMode},
    {'r', SwitchForm::kFlag, SwitchField::kDropCR},
    {'n', SwitchForm::kFlag, SwitchField::kDropLF},
    {'f', SwitchForm::kFlag, SwitchField::kDropCtrlZ},
    {'d', SwitchForm::kFlag, SwitchField::kOverwrite},
    {'s', SwitchForm::kValue, SwitchField::kStartOffset},
    {'e', SwitchForm::kValue, SwitchField::kEndOffset},
    {'t', SwitchForm::kValue, SwitchField::kTabStop},
    {'v', SwitchForm::kValue, SwitchField::kVariableName},
}};

// The caller has already tested the prefix, so only what follows is looked at. A flag must be
// exactly two characters ("/xz" fails); a value switch needs its colon, but the value may be
// empty.
bool matches(const SwitchRow& row, std::string_view argument) {
  if (argument.size() < 2 || toAsciiLower(argument[1]) != row.letter) return false;
  if (row.form == SwitchForm::kFlag) return argument.size() == 2;
  return argument.size() >= 3 && argument[2] == ':';
}

EarlyEnd apply(const SwitchRow& row, std::string_view value, Options& options, Console& console) {
  switch (row.field) {
    case SwitchField::kHexAll:
      options.form.hexAll = true;
      break;
    case SwitchField::kStringMode:
      options.form.stringMode = true;
      break;
    case SwitchField::kDropCR:
      options.form.keepCR = false;
      break;
    case SwitchField::kDropLF:
      options.form.keepLF = false;
      break;
    case SwitchField::kDropCtrlZ:
      options.form.keepCtrlZ = false;
      break;
    case SwitchField::kOverwrite:
      options.overwrite = true;
      break;
    case SwitchField::kStartOffset:
      options.startOffset = parseNumber(value);
      break;
    case SwitchField::kEndOffset:
      options.endOffset = parseNumber(value);
      break;
    case SwitchField::kTabStop:
      options.form.tabStop = parseNumber(value);
      break;
    case SwitchField::kVariableName:
      if (value.size() > kMaxVariableNameLength) {
        console.write(kNameTooLong);
        return ExitStatus::kError;
      }
      // Replaces the name of an earlier /v:, even by an empty one, which applyDefaults later
      // fills. The characters are left to checkVariableName.
      options.variableName.assign(value);
      break;
  }
  return std::nullopt;
}

EarlyEnd parseSwitch(std::string_view argument, Options& options, Console& console) {
  for (const SwitchRow& row : kSwitches) {
    if (matches(row, argument)) {
      // matches has ensured three characters, so substr(3) cannot throw; "/s:" gives an empty
      // value.
      std::string_view value = row.form == SwitchForm::kValue ? argument.substr(3) : "";
      return apply(row, value, options, console);
    }
  }
  if (argument == "/?" || argument == "-?") {
    console.write(usageText());
    return ExitStatus::kUsageShown;
  }
  console.write(kInvalidSwitch);
  return ExitStatus::kError;
}

}  // namespace

// Text without digits gives 0, as does a sign followed by a blank. "-1" gives 0 - 1, which wraps
// to 4294967295.
std::uint32_t parseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t value = 0;  // unsigned, so overflow wraps modulo 2^32 as intended
  for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  return negative ? 0u - value : value;
}

EarlyEnd parseCommandLine(int argc, const char* const* argv, Options& options, Console& console) {
  if (argc < 2) {
    console.write(usageText());
    return ExitStatus::kUsageShown;
  }
  int positionals = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // An empty argument is a positional, not a switch; testing for it first also keeps argument[0]
    // within bounds.
    if (!argument.empty() && (argument[0] == '/' || argument[0] == '-')) {
      if (EarlyEnd end = parseSwitch(argument, options, console)) return end;
      continue;
    }
    // Counts only positionals, so switches may stand between them; a third one ends the parsing.
    switch (positionals++) {
      case 0:
        options.sourceName.assign(argument);
        break;
      case 1:
        options.outputName.emplace(argument);
        break;
      default:
        console.write(kInvalidArguments);
        return ExitStatus::kError;
    }
  }
  return std::nullopt;
}

}  // namespace tolven
