#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/form.hpp"

namespace tolven::embed {

// What tolven-embed is asked to do: one input converted into NAME.c and NAME.h in a folder.
struct EmbedOptions {
  std::string input;                // the one input of a single embed
  std::vector<std::string> inputs;  // every input named, in order
  std::string bundle;               // --bundle: the bundle's name; empty for a single embed
  std::string base;                 // --base: the folder bundle paths are relative to
  std::string outputDir;
  std::optional<std::string> name;  // by default the input's file name made a C name
  std::string prefix;      // put before the name, given or derived; in a bundle, before each path
  FormOptions form;        // --string sets stringMode, --hex hexAll
  bool assembler = false;  // --assembler: the bytes go through the assembler
  struct Range {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // inclusive
  };
  std::optional<Range> range;
  std::uint32_t align = 0;  // --align: a power of two, 0 for none
  std::string section;      // --section: empty for the compiler's own choice
  std::string sharedMacro;  // --shared: the macro defined while the shared library is built
  std::string stamp;        // --stamp: a file made new by every successful run; empty for none
  std::string stem;         // --stem: the outputs' file names without .c and .h; empty: NAME
  std::string depfile;      // --depfile: a Make-syntax list of every input; empty for none
  std::string filesFrom;    // --files-from: a bundle's files, one a line, after any named
  // For each of `inputs`, the path the bundle finds it by when the list gave one ("PATH<tab>
  // FILE"); empty: PREFIX and its path relative to --base.
  std::vector<std::string> bundlePaths;
};

// Largest --align: a page of 64 KiB is as far as linkers and loaders go everywhere.
inline constexpr std::uint32_t kLargestAlignment = 1u << 16;

// Exit statuses of tolven-embed; scripts and build systems rely on them.
enum class EmbedStatus : int {
  kSuccess = 0,
  kFailed = 1,       // the input could not be converted or an output not written
  kBadArguments = 2  // the command line, or the variable name it gives, is wrong
};

enum class EmbedAction { kRun, kHelp, kVersion };

struct ParsedArguments {
  EmbedAction action = EmbedAction::kRun;
  EmbedOptions options;
  std::string error;  // set when the command line is wrong
};

// Reads the arguments after the program's name.
ParsedArguments parseEmbedArguments(const std::vector<std::string_view>& arguments);

std::string embedUsageText();

// `message` as one line: the control characters that an argument or a file name may hold
// (line ends, escape sequences) written as \n, \t or \xHH.
std::string oneLine(std::string_view message);

}  // namespace tolven::embed
