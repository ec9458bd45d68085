#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "c_names.hpp"
#include "console.hpp"
#include "convert/form.hpp"
#include "exit_status.hpp"

namespace tolven {

// The settings of one run. The command-line stage fills it; from the option
// checks on it is only read, which is why those steps take it as const.
struct Options {
  std::string sourceName;                 // empty when no positional argument was given
  std::optional<std::string> outputName;  // a second positional argument, or derived
  std::string variableName;               // empty until /v: or the default sets it
  // /z sets stringMode, /x hexAll, /r, /n and /f clear keepCR, keepLF and keepCtrlZ, and
  // /t: gives tabStop (0 = no tab stop).
  FormOptions form;
  bool overwrite = false;         // /d
  std::uint32_t startOffset = 0;  // /s:
  std::uint32_t endOffset = 0;    // /e:, 0 = up to the end of the file
};

// Longest derived destination name, and so longest source name when the destination is derived.
inline constexpr std::size_t kMaxDerivedNameLength = 259;

inline constexpr std::string_view kDefaultArrayName = "ucharArray";
inline constexpr std::string_view kDefaultStringName = "szString";

// Reads the arguments (argv[0] is the program's name and is skipped) into `options`.
// Ends early with the usage text (status 10) or a parse error (status 1).
EarlyEnd parseCommandLine(int argc, const char* const* argv, Options& options, Console& console);

// Converts a switch value the way the number switches read it: optional blanks and
// tabs, one optional sign, decimal digits in wrapping 32-bit arithmetic, rest ignored.
std::uint32_t parseNumber(std::string_view text);

// The usage text, 21 lines, the last without a line feed.
std::string_view usageText();

// Refuses a name from /v: holding anything but ASCII letters, digits and underscores.
EarlyEnd checkVariableName(const Options& options, Console& console);

// Gives the variable its default name and derives the destination name when none was given.
EarlyEnd applyDefaults(Options& options, Console& console);

// The destination name derived from a source name: its extension replaced by ".c".
std::string makeOutputName(std::string_view sourceName);

// Warns about switches without effect in the chosen form, then refuses a tab stop above 16.
EarlyEnd checkOptions(const Options& options, Console& console);

// The command-line stage in its order: parseCommandLine, checkVariableName (for a name the
// command line gave), applyDefaults, checkOptions. Ends at the first early end.
EarlyEnd readCommandLine(int argc, const char* const* argv, Options& options, Console& console);

}  // namespace tolven
