#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "convert/form.hpp"

namespace tolven::embed {

// What tolven-embed is asked to do. The parser gives one of two requests: a single embed (one
// input converted into NAME.c and NAME.h) or a bundle (every file into BUNDLE.k.c, with an
// index). Both are made of the same small parts, which each step takes on its own.

// Where a run's files go, and the side files it keeps for build tools.
struct OutputRules {
  std::string folder;   // --output-dir
  std::string stamp;    // --stamp: a file made new by every successful run; empty for none
  std::string depfile;  // --depfile: a Make-syntax list of every input; empty for none
  // --depfile-for-ninja: the list alone, without the empty rule for each input that Make
  // needs and Ninja reads only to drop (twice the time of a Ninja build at 10,000 files).
  bool depfileForNinja = false;
};

// How the bytes are written.
struct DataForm {
  FormOptions form;         // --string sets stringMode, --hex hexAll
  bool assembler = false;   // --assembler: the bytes go through the assembler
  std::uint32_t align = 0;  // --align: a power of two, 0 for none
  std::string sharedMacro;  // --shared: the macro defined while the shared library is built
};

// The bytes of an input to take: from `start` to `end`, both included.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// A single embed.
struct EmbedRequest {
  std::string input;
  std::optional<std::string> name;  // by default the input's file name made a C name
  std::string prefix;               // put before the name, given or derived
  std::optional<ByteRange> range;
  std::string section;  // --section: empty for the compiler's own choice
  std::string stem;     // --stem: the outputs' file names without .c and .h; empty: NAME
  DataForm data;
  OutputRules output;
  // --snapshot: the assembler form's snapshot's file name; empty: STEM.DIGEST.bin
  std::string snapshot;
};

// How a bundle stores a file: as it is, or compressed (the runtime's encoding numbers).
enum class Encoding : std::uint8_t { kIdentity = 0, kZstd = 1, kGzip = 2 };

// How a bundle compresses its files; a line of --files-from may set either for its file.
struct Compression {
  Encoding encoding = Encoding::kIdentity;  // --compress
  // --compress-min-saving: kept compressed only when that saves at least this percent.
  std::uint32_t minSaving = 10;
};

// The encoding `name` names ("zstd", "gzip", "none"), or nothing.
std::optional<Encoding> encodingNamed(std::string_view name);

// Reads a percent of --compress-min-saving and min-saving=: 0 to 99. False for anything else.
bool parsePercent(std::string_view text, std::uint32_t& percent);

// A bundle: every file found by its path at run time.
struct BundleRequest {
  std::string bundle;                  // --bundle: the bundle's name
  std::string base;                    // --base: the folder bundle paths are relative to
  std::string prefix;                  // put before each path: --prefix with its '/', or
                                       // --literal-prefix as given
  std::vector<std::string> inputs;     // the files named on the command line, in order
  std::string filesFrom;               // --files-from: more files, one a line, after those named
  std::vector<std::string> manifests;  // --manifest: Qt or GTK manifests, whose files join them
  Compression compression;             // for every file its line does not set
  DataForm data;
  OutputRules output;
  // --data-sources: beyond this many files, the files share this many data sources; 0 for
  // one a file however many there are.
  std::uint32_t dataSources = 0;
};

// Largest --data-sources: more sources than that cost more compiles than they save.
inline constexpr std::uint32_t kMostDataSources = 65536;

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
  std::variant<EmbedRequest, BundleRequest> request;
  std::string error;  // set when the command line is wrong
};

// Reads the arguments after the program's name.
ParsedArguments parseEmbedArguments(const std::vector<std::string_view>& arguments);

std::string embedUsageText();

// `message` as one line: the control characters that an argument or a file name may hold
// (line ends, escape sequences) written as \n, \t or \xHH.
std::string oneLine(std::string_view message);

}  // namespace tolven::embed
