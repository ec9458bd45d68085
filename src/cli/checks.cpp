/*
 * Judges the settings after parsing and changes none of them. One check tests the variable's name
 * character by character and ends at the first bad one; the other prints each warning whose
 * predicate holds, then refuses too large a tab stop. An empty result, std::nullopt, lets the run
 * go on.
 */
#include "cli/options.hpp"

namespace tolven {
namespace {

constexpr std::uint32_t kLargestTabStop = 16;

struct Warning {
  bool (*applies)(const Options&);
  std::string_view text;
};

// Tested and printed in this order.
constexpr Warning kWarnings[] = {
    {[](const Options& o) { return o.form.stringMode && o.form.hexAll; },
     "\nWARNING: /x option has no effect with /z !\n"},
    {[](const Options& o) { return !o.form.stringMode && !o.form.keepCR; },
     "\nWARNING: /r option has no effect without /z !\n"},
    {[](const Options& o) { return !o.form.stringMode && !o.form.keepLF; },
     "\nWARNING: /n option has no effect without /z !\n"},
    {[](const Options& o) { return !o.form.stringMode && !o.form.keepCtrlZ; },
     "\nWARNING: /f option has no effect without /z !\n"},
    {[](const Options& o) { return !o.form.stringMode && o.form.tabStop != 0; },
     "\nWARNING: /t:nn option has no effect without /z !\n"},
    {[](const Options& o) { return !o.form.keepLF && o.form.tabStop != 0; },
     "\nWARNING: using /t:nn option with /n may produce undesirable result!\n"},
};

}  // namespace

EarlyEnd checkVariableName(const Options& options, Console& console) {
  // Characters are judged singly, not by position, so "9lives" passes, and an empty name does too.
  for (char c : options.variableName) {
    if (!isCNameCharacter(c)) {
      console.write("\nERROR: The variable's name '");
      console.write(options.variableName);
      console.write("' is NOT a valid C-name!");
      return ExitStatus::kError;
    }
  }
  return std::nullopt;
}

EarlyEnd checkOptions(const Options& options, Console& console) {
  for (const Warning& warning : kWarnings) {
    if (warning.applies(options)) console.write(warning.text);
  }
  // The value is unsigned, so /t:-1 arrives as 4294967295 and is refused here, after its warnings
  // were printed.
  if (options.form.tabStop > kLargestTabStop) {
    console.write("\nERROR: The largest nn in /t:nn is 16 \n");
    return ExitStatus::kError;
  }
  return std::nullopt;
}

}  // namespace tolven
