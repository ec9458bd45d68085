/*
 * Turns the arguments of the command line into one checked request, a single embed or a bundle, or
 * into the text of the first error found. parseEmbedArguments() walks the arguments, looks options
 * up in the table kOptions and lets the row found check its values and store them in a
 * CommandLine. When the arguments are used up, requestOf() checks which options go together and
 * moves the CommandLine into the request. The error convention is the same throughout: an empty
 * string means accepted. The help text is built from the same table, so an option and its help
 * stand in one row.
 */
#include "embed/embed_options.hpp"

#include <charconv>

#include "c_names.hpp"
#include "embed/names.hpp"
#include "embed/owned_files.hpp"

namespace tolven::embed {
namespace {

// Section names go into a string literal, macro names into #if lines: only characters that
// cannot end or change either.
bool isSectionName(std::string_view text) {
  // The empty name is refused here because the loop below would accept it.
  if (text.empty() || text.size() > 200) return false;
  for (char c : text) {
    // The comma is let through for the Mach-O "segment,section" form, which whySectionIsRefused()
    // then takes apart.
    if (!isCNameCharacter(c) && c != '.' && c != '$' && c != ',') return false;
  }
  return true;
}

// "reason name" lines, made at configure time from the list tolven_embed() reads too.
constexpr std::string_view kRefusedSections[] = {
#include "embed/refused_sections.inc"
};

// Why data placed in `section` would not read back, or "" when it would: the loader fills the
// section with zeros, gives each thread its own copy, or calls what it holds. A listed name
// refuses its ".name" and "$name" forms too; of Mach-O's "segment,section" the section counts.
std::string_view whySectionIsRefused(std::string_view section) {
  // "__DATA,__bss,x" becomes "__bss,x" and then "__bss". With no second comma, find() gives npos
  // and the second substr() keeps the rest whole. A name without a comma is compared as it stands.
  const std::size_t comma = section.find(',');
  if (comma != std::string_view::npos) {
    section = section.substr(comma + 1);
    section = section.substr(0, section.find(','));
  }
  for (std::string_view line : kRefusedSections) {
    const std::size_t space = line.find(' ');
    const std::string_view reason = line.substr(0, space);
    const std::string_view name = line.substr(space + 1);
    // substr() cuts the count to what is there, so a section shorter than the listed name compares
    // unequal instead of reading past its end.
    if (section.substr(0, name.size()) != name) continue;
    // The size is compared first, so the index after it is in range. An entry for ".bss" would
    // refuse ".bss" and ".bss.cold", but not ".bssx", which is a different section.
    if (section.size() == name.size() || section[name.size()] == '.' ||
        section[name.size()] == '$') {
      // These texts go on with a sentence that the --section row starts with the quoted name, so
      // they begin with a verb. A reason other than "zeros" or "threads" gets the last text: a new
      // kind in the list needs its own line here.
      if (reason == "zeros") return "holds no initialized data (the loader fills it with zeros)";
      if (reason == "threads") return "holds thread-local data (each thread gets its own copy)";
      return "is run at start-up or exit (what it holds is called as code)";
    }
  }
  return "";
}

// A file name for --stem, as Make's pattern rules give it ("my-logo.png"): letters, digits
// and . _ + -, and neither "." nor "..".
bool isStem(std::string_view text) {
  // "." and ".." are made of allowed characters, so the loop cannot catch them; as file names they
  // would mean folders.
  if (text.empty() || text.size() > 200 || text == "." || text == "..") return false;
  for (char c : text) {
    if (!isCNameCharacter(c) && c != '.' && c != '-' && c != '+') return false;
  }
  return true;
}

// STEM.<digest>.bin: a name that runs of STEM take for a snapshot of theirs, which another
// run's source may read, or remove.
bool isDigestSnapshot(std::string_view name) {
  constexpr std::string_view kEnding = ".bin";
  // A name no longer than the ending is turned away first, which keeps the subtractions here and
  // below from wrapping around.
  if (name.size() <= kEnding.size() || name.substr(name.size() - kEnding.size()) != kEnding) {
    return false;
  }
  // The search starts at the character before ".bin", to find the dot in front of the digest. In
  // "logo.ab12.bin", 13 characters long, it starts at index 8 and finds the dot at 4, so the stem
  // tried is "logo". "logo.bin" has no such dot and is no digest snapshot. Whether the middle part
  // counts as a digest is left to isSnapshotOf().
  const std::size_t dot = name.rfind('.', name.size() - kEnding.size() - 1);
  return dot != std::string_view::npos && isSnapshotOf(name, name.substr(0, dot));
}

// Reads a whole decimal number below 2^64. On false, `value` may still have been changed ("12x"
// leaves 12 in it), so callers must look at the result before they use it.
bool parseOffset(std::string_view text, std::uint64_t& value) {
  if (text.empty() || !isAsciiDigit(text.front())) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: the error catches a number of 2^64 or more, and the end pointer catches
  // text left over, as in "0x10", where reading stops at the x after a valid 0.
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool parsePercent(std::string_view text, std::uint32_t& percent) {
  std::uint64_t value = 0;
  // The limit is tested on the 64-bit value, before it is narrowed: 4294967297 would otherwise
  // become 1 and pass. `percent` is left alone on failure, so a caller's default survives.
  if (!parseOffset(text, value) || value > 99) return false;
  percent = static_cast<std::uint32_t>(value);
  return true;
}

std::optional<Encoding> encodingNamed(std::string_view name) {
  if (name == "zstd") return Encoding::kZstd;
  if (name == "gzip") return Encoding::kGzip;
  // "none" is a real answer and not the same as nullopt, which callers report as a wrong name. The
  // comparison is exact, capitals included.
  if (name == "none") return Encoding::kIdentity;
  return std::nullopt;
}

namespace {

// Everything the command line gives, before it is known which command it asks for.
struct CommandLine {
  std::vector<std::string> inputs;
  // An empty string here stands for an option not given. --stem and --section refuse an empty
  // value and --bundle, --base and --files-from are Takes::kWord, so for these the two cannot be
  // confused; --prefix needs the flag below.
  std::string bundle, base, prefix, filesFrom, section, stem;
  std::optional<std::string> snapshot;
  std::vector<std::string> manifests;
  // Optional because an empty value may be given for these two, and that differs from leaving the
  // option out.
  std::optional<std::string> name, literalPrefix;
  // Tells --prefix "" from no --prefix at all, which the string alone cannot.
  bool prefixGiven = false;
  std::optional<ByteRange> range;
  // Set by --compress or --compress-min-saving, whichever comes first; requestOf() reads its
  // presence as "one of the two was given".
  std::optional<Compression> compression;
  std::optional<std::uint32_t> dataSources;
  DataForm data;
  OutputRules output;
};

// What an option takes after it: nothing, one value, one value that is never empty (an empty
// path would name the current folder; an empty bundle, none), or two values.
enum class Takes { kNothing, kValue, kWord, kTwo };

// One option: what it takes, and how it checks and keeps what it is given; the cause when it
// refuses it, else "".
struct OptionRow {
  std::string_view flag;
  Takes takes;
  std::string_view values;  // what --help calls its values
  std::string_view help;    // its lines in --help, without their indent
  // A plain function pointer, so the lambdas in the table capture nothing and whatever they keep
  // goes into `given`. `value` and `second` are empty when the option takes fewer values.
  std::string (*apply)(std::string_view value, std::string_view second, CommandLine& given);
};

std::string quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted.append(text);
  quoted += '\'';
  return quoted;
}

// The order of the rows is the order of the options in --help. A row sees its own values and what
// came before it, so checks between options belong in requestOf(), where their order no longer
// matters. When an option is repeated its last value stands, except for --manifest, which collects
// them.
constexpr OptionRow kOptions[] = {
    {"--string", Takes::kNothing, "", "a zero-terminated string literal instead of an array",
     [](std::string_view, std::string_view, CommandLine& g) {
       g.data.form.stringMode = true;
       return std::string();
     }},
    {"--hex", Takes::kNothing, "", "every byte of the array as a hex item",
     [](std::string_view, std::string_view, CommandLine& g) {
       g.data.form.hexAll = true;
       return std::string();
     }},
    {"--name", Takes::kValue, "NAME", "the variable; default: INPUT's file name made a C name",
     [](std::string_view v, std::string_view, CommandLine& g) {
       g.name = std::string(v);
       return std::string();
     }},
    {"--prefix", Takes::kValue, "PREFIX",
     "put before the variable's name (in a bundle: the folder\n"
     "the paths are in, /www giving /www/a.txt)",
     [](std::string_view v, std::string_view, CommandLine& g) {
       g.prefix = v;
       g.prefixGiven = true;
       return std::string();
     }},
    {"--literal-prefix", Takes::kValue, "TEXT",
     "in a bundle: put before each path as it is, with no '/'\n"
     "added (instead of --prefix)",
     [](std::string_view v, std::string_view, CommandLine& g) {
       g.literalPrefix = std::string(v);
       return std::string();
     }},
    {"--range", Takes::kTwo, "START END",
     "only the bytes from offset START to offset END, both included",
     [](std::string_view start, std::string_view end, CommandLine& g) {
       ByteRange range;
       // A range that fails leaves g.range unset, since the local one is stored after both checks
       // have passed.
       if (!parseOffset(start, range.start) || !parseOffset(end, range.end)) {
         return "--range takes two decimal offsets below 2^64, not " + quoted(start) + " and " +
                quoted(end);
       }
       // Equal offsets are fine: as both ends are included, "5 5" is one byte.
       if (range.start > range.end) return std::string("--range: START is past END");
       g.range = range;
       return std::string();
     }},
    {"--align", Takes::kValue, "N", "the data starts at a multiple of N, a power of two",
     [](std::string_view v, std::string_view, CommandLine& g) {
       std::uint64_t align = 0;
       // A power of two has a single bit set, and subtracting 1 clears it and sets those below: 32
       // & 31 is 0, while 24 & 23 is 16 and is refused. Zero would pass that test, so it is
       // refused by itself; in DataForm it means no alignment was asked for.
       if (!parseOffset(v, align) || align == 0 || (align & (align - 1)) != 0 ||
           align > kLargestAlignment) {
         return "--align takes a power of two up to 65536, not " + quoted(v);
       }
       g.data.align = static_cast<std::uint32_t>(align);
       return std::string();
     }},
    {"--section", Takes::kValue, "NAME", "the data is placed in the section NAME",
     [](std::string_view v, std::string_view, CommandLine& g) {
       if (!isSectionName(v))
         return "--section takes letters, digits and _ . $ , only, not " + quoted(v);
       // Runs after the character check, on a name already known to be well formed.
       if (std::string_view why = whySectionIsRefused(v); !why.empty()) {
         return "--section " + quoted(v) + " " + std::string(why) +
                "; place the data in a section of read-only data";
       }
       g.section = v;
       return std::string();
     }},
    {"--assembler", Takes::kNothing, "",
     "the bytes reach the object through the assembler's .incbin\n"
     "from a snapshot DIR/STEM.DIGEST.bin, which the compiler\n"
     "finds with -Wa,-IDIR (gcc and clang)",
     [](std::string_view, std::string_view, CommandLine& g) {
       g.data.assembler = true;
       return std::string();
     }},
    {"--shared", Takes::kValue, "MACRO",
     "the data is exported from a shared library, which is built\n"
     "with MACRO defined; its users import it",
     [](std::string_view v, std::string_view, CommandLine& g) {
       if (!isCIdentifier(v)) return "--shared takes a macro name, not " + quoted(v);
       // Being a well-formed identifier is not enough: the second check may still refuse the name,
       // and its text finishes the sentence begun here.
       if (std::string why = whyIdentifierIsRefused(v); !why.empty()) {
         return "--shared: the macro name " + quoted(v) + " " + why;
       }
       g.data.sharedMacro = v;
       return std::string();
     }},
    {"--bundle", Takes::kWord, "NAME", "every FILE in one bundle, found by its path at run time",
     [](std::string_view v, std::string_view, CommandLine& g) {
       // Takes::kWord matters here: requestOf() reads an empty bundle name as a single embed, so
       // an empty value let through would silently change the kind of request.
       g.bundle = v;
       return std::string();
     }},
    {"--base", Takes::kWord, "DIR", "the folder a bundle's paths are relative to",
     [](std::string_view v, std::string_view, CommandLine& g) {
       g.base = v;
       return std::string();
     }},
    {"--output-dir", Takes::kValue, "DIR", "the folder the files are written to",
     [](std::string_view v, std::string_view, CommandLine& g) {
       // An empty DIR is accepted at this point and then reported by requestOf() as no
       // --output-dir given.
       g.output.folder = v;
       return std::string();
     }},
    {"--stem", Takes::kValue, "STEM", "the files are DIR/STEM.c and DIR/STEM.h (default: NAME)",
     [](std::string_view v, std::string_view, CommandLine& g) {
       if (!isStem(v)) {
         return "--stem takes a file name of letters, digits and . _ + - only, not " + quoted(v);
       }
       // The outputs are named after the stem: "logo.0" would give logo.0.c, which is also the
       // first data source of a bundle named logo.
       if (const std::string_view ending = dataSourceEnding(v); !ending.empty()) {
         return "--stem " + quoted(v) + " ends in '." + std::string(ending) +
                "', as the data sources of a bundle do; give another";
       }
       g.stem = v;
       return std::string();
     }},
    {"--snapshot", Takes::kValue, "NAME",
     "with --assembler, the snapshot is DIR/NAME, a fixed name\n"
     "for build tools that declare every output",
     [](std::string_view v, std::string_view, CommandLine& g) {
       if (!isStem(v)) {
         return "--snapshot takes a file name of letters, digits and . _ + - only, not " +
                quoted(v);
       }
       // Renamed over another name's file, it would end that name's turns (a lock) or be
       // removed or compiled as its own.
       for (const std::string_view ending : {".c", ".h", ".lock"}) {
         // For "data.lock" the last 5 of 9 characters start at index 4 and equal ".lock", so it is
         // refused. The size test keeps the subtraction from wrapping on names shorter than the
         // ending.
         if (v.size() > ending.size() && v.substr(v.size() - ending.size()) == ending) {
           return "--snapshot " + quoted(v) + " ends in '" + std::string(ending) +
                  "', as the sources, headers and locks tolven-embed writes do; give another";
         }
       }
       if (isDigestSnapshot(v)) {
         return "--snapshot " + quoted(v) +
                " has the shape STEM.DIGEST.bin of the snapshots named by their digest; give "
                "another";
       }
       g.snapshot = v;
       return std::string();
     }},
    {"--stamp", Takes::kWord, "FILE",
     "made new by every successful run, for build tools that\n"
     "compare times (outputs are replaced only when they change)",
     [](std::string_view v, std::string_view, CommandLine& g) {
       g.output.stamp = v;
       return std::string();
     }},
    {"--depfile", Takes::kWord, "FILE",
     "every input, as a Make rule for the stamp (or STEM.c), which\n"
     "Make, Ninja and Meson read",
     [](std::string_view v, std::string_view, CommandLine& g) {
       g.output.depfile = v;
       return std::string();
     }},
    {"--depfile-for-ninja", Takes::kNothing, "",
     "the --depfile as Ninja reads it: without the empty rule\n"
     "for each input that lets Make build on when one is removed",
     [](std::string_view, std::string_view, CommandLine& g) {
       // Whether --depfile is there too is checked in requestOf(), as it may come later on the
       // command line.
       g.output.depfileForNinja = true;
       return std::string();
     }},
    {"--files-from", Takes::kWord, "LIST", "the bundle's files, one a line, after those named",
     [](std::string_view v, std::string_view, CommandLine& g) {
       g.filesFrom = v;
       return std::string();
     }},
    {"--manifest", Takes::kWord, "FILE",
     "a Qt .qrc or GTK .gresource.xml manifest: its files join\n"
     "the bundle at the paths it gives them (repeatable)",
     [](std::string_view v, std::string_view, CommandLine& g) {
       g.manifests.emplace_back(v);
       return std::string();
     }},
    {"--compress", Takes::kValue, "zstd|gzip|none",
     "a bundle's files stored compressed (default: none)",
     [](std::string_view v, std::string_view, CommandLine& g) {
       const std::optional<Encoding> encoding = encodingNamed(v);
       if (!encoding) return "--compress takes zstd, gzip or none, not " + quoted(v);
       // Creates the settings with their defaults unless --compress-min-saving has already done
       // so, in which case its percent is kept. The two options thus work in either order.
       if (!g.compression) g.compression = Compression{};
       g.compression->encoding = *encoding;
       return std::string();
     }},
    {"--compress-min-saving", Takes::kValue, "PERCENT",
     "a file stays compressed only when that saves PERCENT of\n"
     "its bytes, else it is stored as it is (default: 10)",
     [](std::string_view v, std::string_view, CommandLine& g) {
       std::uint32_t percent = 0;
       if (!parsePercent(v, percent)) {
         return "--compress-min-saving takes a percent from 0 to 99, not " + quoted(v);
       }
       // Given without --compress, this leaves the encoding at kIdentity, the default for files
       // whose own line in --files-from sets none.
       if (!g.compression) g.compression = Compression{};
       g.compression->minSaving = percent;
       return std::string();
     }},
    {"--data-sources", Takes::kValue, "N",
     "beyond N files, a bundle's files share N data sources,\n"
     "each file's chosen by its path (default: one a file)",
     [](std::string_view v, std::string_view, CommandLine& g) {
       std::uint64_t count = 0;
       // Zero is refused because in BundleRequest it means one data source a file, which is what
       // leaving the option out gives.
       if (!parseOffset(v, count) || count == 0 || count > kMostDataSources) {
         return "--data-sources takes a count from 1 to 65536, not " + quoted(v);
       }
       g.dataSources = static_cast<std::uint32_t>(count);
       return std::string();
     }},
};

// Matches the whole argument, so neither shortened options nor "--name=x" are known. The row found
// lives in the constant table and may be kept; null means an unknown option.
const OptionRow* optionRow(std::string_view argument) {
  for (const OptionRow& row : kOptions) {
    if (row.flag == argument) return &row;
  }
  return nullptr;
}

// The request `given` makes, or the cause when its options do not go together.
std::string requestOf(CommandLine& given, ParsedArguments& parsed) {
  // The bundle name decides which kind of request this is, and options of the other kind are
  // refused rather than ignored. The number of inputs is checked for a single embed alone, since a
  // bundle's files may also come from --files-from or --manifest.
  if (given.bundle.empty()) {
    if (!given.filesFrom.empty()) return "--files-from goes with --bundle";
    if (!given.manifests.empty()) return "--manifest goes with --bundle";
    if (given.inputs.empty()) return "no INPUT given";
    if (given.inputs.size() > 1) return "more than one INPUT: " + quoted(given.inputs[1]);
    if (!given.base.empty()) return "--base goes with --bundle";
    if (given.literalPrefix) return "--literal-prefix goes with --bundle";
    if (given.compression) return "--compress and --compress-min-saving go with --bundle";
    if (given.dataSources) return "--data-sources goes with --bundle";
  } else if (given.name || given.data.form.hexAll || given.range || !given.section.empty() ||
             !given.stem.empty() || given.snapshot) {
    return "a bundle takes no --name, --hex, --range, --section, --stem or --snapshot";
  }
  if (given.snapshot && !given.data.assembler) return "--snapshot goes with --assembler";
  // Tests prefixGiven and not the string, so that --prefix "" beside --literal-prefix is refused
  // as well.
  if (!given.bundle.empty() && given.literalPrefix && given.prefixGiven) {
    return "--prefix and --literal-prefix: give one (--prefix is a folder, --literal-prefix "
           "is put before each path as it is)";
  }
  if (given.output.folder.empty()) return "no --output-dir given";
  if (given.output.depfileForNinja && given.output.depfile.empty()) {
    return "--depfile-for-ninja goes with --depfile";
  }
  if (given.data.form.stringMode && given.data.form.hexAll) {
    return "--hex has no effect with --string";
  }
  if (given.data.assembler && given.data.form.hexAll) return "--hex has no effect with --assembler";
  // --compress none is let through with --assembler, as it asks for what the assembler form does
  // anyway; so is --compress-min-saving by itself.
  if (given.data.assembler && given.compression &&
      given.compression->encoding != Encoding::kIdentity) {
    return "--assembler stores the files as they are; it takes no --compress";
  }
  // An assembler source is one file's snapshot: its labels and macros are its own.
  if (given.data.assembler && given.dataSources) {
    return "--assembler writes a data source a file; it takes no --data-sources";
  }
  if (given.bundle.empty()) {
    // The values follow the order in which EmbedRequest declares its members. Several are plain
    // strings, so two swapped ones would still compile: change both places together. `given` is
    // emptied by the moves, so checks must come before this point. front() is valid because
    // exactly one input was required above.
    parsed.request = EmbedRequest{std::move(given.inputs.front()), std::move(given.name),
                                  std::move(given.prefix),         given.range,
                                  std::move(given.section),        std::move(given.stem),
                                  std::move(given.data),           std::move(given.output),
                                  given.snapshot.value_or("")};
  } else {
    // A prefix names a folder: "/www" and "/www/" alike put the files in /www.
    if (given.literalPrefix) {
      given.prefix = std::move(*given.literalPrefix);
    } else if (!given.prefix.empty() && given.prefix.back() != '/') {
      // "/www" becomes "/www/", "/www/" stays, and an empty prefix stays empty, so that paths do
      // not gain a leading '/'. This is for bundles; a single embed's prefix goes before a
      // variable's name and is passed on unchanged.
      given.prefix += '/';
    }
    // As above, the order is that of the members of BundleRequest.
    parsed.request = BundleRequest{std::move(given.bundle),
                                   std::move(given.base),
                                   std::move(given.prefix),
                                   std::move(given.inputs),
                                   std::move(given.filesFrom),
                                   std::move(given.manifests),
                                   given.compression.value_or(Compression{}),
                                   std::move(given.data),
                                   std::move(given.output),
                                   given.dataSources.value_or(0)};
  }
  return "";
}

}  // namespace

std::string embedUsageText() {
  // This summary is written by hand: a new row in kOptions shows up in the list below it, but not
  // here.
  std::string text =
      "usage: tolven-embed [--string] [--hex] [--name NAME] [--prefix PREFIX]\n"
      "                    [--range START END] [--align N] [--section NAME]\n"
      "                    [--shared MACRO] [--assembler [--snapshot NAME]]\n"
      "                    [--stem STEM] [--stamp FILE]\n"
      "                    [--depfile FILE [--depfile-for-ninja]]\n"
      "                    --output-dir DIR [--] INPUT\n"
      "       tolven-embed --bundle NAME [--base DIR] [--prefix DIR | --literal-prefix TEXT]\n"
      "                    [--string] [--assembler] [--align N] [--shared MACRO]\n"
      "                    [--stamp FILE] [--depfile FILE [--depfile-for-ninja]]\n"
      "                    [--files-from LIST] [--manifest FILE]\n"
      "                    [--compress zstd|gzip|none] [--compress-min-saving PERCENT]\n"
      "                    [--data-sources N] --output-dir DIR [--] FILE...\n"
      "\n"
      "Converts INPUT into DIR/NAME.c, the C source that defines the data, and DIR/NAME.h,\n"
      "which declares it with its size. With --bundle, converts every FILE into\n"
      "DIR/NAME.0.c, DIR/NAME.1.c, ... (one a file, in path order; beyond N files of\n"
      "--data-sources, N of them), and writes the index\n"
      "DIR/NAME.c and its header DIR/NAME.h, which finds each FILE by its path: its path\n"
      "relative to DIR of --base (default: the current folder) in the folder of --prefix\n"
      "(or after the TEXT of --literal-prefix). Silent on success.\n"
      "\n";
  // Each option's lines: the option and its values, then its help from the 22nd column on.
  constexpr std::size_t kHelpColumn = 21;
  for (const OptionRow& row : kOptions) {
    std::string line = "  ";
    line.append(row.flag);
    if (!row.values.empty()) line.append(" ").append(row.values);
    // An option too long for its column has its help on the next line.
    if (line.size() >= kHelpColumn) {
      text += line + '\n';
      line.clear();
    }
    // Pads the option up to the column, or makes a blank indent when the line was just cleared.
    line.resize(kHelpColumn, ' ');
    text += line;
    for (char c : row.help) {
      text += c;
      // Indents the lines of a longer help text. Help texts therefore end without a line end,
      // which is added after the loop.
      if (c == '\n') text.append(kHelpColumn, ' ');
    }
    text += '\n';
  }
  // Padded by hand to the same 21 columns. These two are handled in parseEmbedArguments() and have
  // no row in the table.
  return text + "  --help, --version  show this text, or the version\n";
}

std::string oneLine(std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  line.reserve(message.size());
  for (char c : message) {
    // Where char is signed, the bytes of a UTF-8 character are negative and would count as below
    // 0x20. As unsigned they are 0x80 or more and pass unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\t') {
      line += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      line += "\\x";
      // The escape character, 0x1B, becomes \x1b: its high half is 1 and its low half 11, the
      // digit b. A backslash already in the message is not doubled, so the result is for reading
      // and cannot be turned back.
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    } else {
      line += c;
    }
  }
  return line;
}

// The result holds copies of what it keeps, so the views need to last no longer than the call.
// Callers must look at `error` first: when it is set, `action` is still kRun and `request` holds
// defaults.
ParsedArguments parseEmbedArguments(const std::vector<std::string_view>& arguments) {
  ParsedArguments parsed;
  CommandLine given;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // A lone "-" and an empty argument count as inputs. After "--" so does everything else, a
    // second "--" included. Inputs and options may be mixed.
    const bool isOption = !optionsEnded && argument.size() > 1 && argument.front() == '-';
    if (!isOption) {
      given.inputs.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // Answers at once, without looking at later arguments or asking for required options. An error
    // earlier on the line still comes first, and after an option that takes a value, as in "--name
    // --help", the word is that value.
    if (argument == "--help" || argument == "-h" || argument == "--version") {
      parsed.action = argument == "--version" ? EmbedAction::kVersion : EmbedAction::kHelp;
      return parsed;
    }
    const OptionRow* row = optionRow(argument);
    if (!row) {
      parsed.error = "unknown option " + quoted(argument);
      return parsed;
    }
    // The values are the next arguments, whatever they look like.
    const std::size_t count = row->takes == Takes::kNothing ? 0 : row->takes == Takes::kTwo ? 2 : 1;
    // `i` is a valid index, so the subtraction gives the number of arguments left and cannot wrap.
    // The second test may read arguments[i + 1] because a kWord option takes one value and the
    // first test has shown it is there.
    const bool missing = arguments.size() - 1 - i < count ||
                         (row->takes == Takes::kWord && arguments[i + 1].empty());
    if (missing) {
      parsed.error = std::string(row->flag) +
                     (row->takes == Takes::kTwo ? " needs START and END" : " needs a value");
      return parsed;
    }
    const std::string_view value = count > 0 ? arguments[i + 1] : "";
    const std::string_view second = count > 1 ? arguments[i + 2] : "";
    // Skips the values; the loop's own step then passes the option. With --range at index 3 its
    // values are at 4 and 5, `i` becomes 5, and the next argument read is 6.
    i += count;
    parsed.error = row->apply(value, second, given);
    if (!parsed.error.empty()) return parsed;
  }
  // Runs once the whole line is read, because an option may stand before the one it depends on.
  parsed.error = requestOf(given, parsed);
  return parsed;
}

}  // namespace tolven::embed
