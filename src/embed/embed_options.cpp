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
  if (text.empty() || text.size() > 200) return false;
  for (char c : text) {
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
  const std::size_t comma = section.find(',');
  if (comma != std::string_view::npos) {
    section = section.substr(comma + 1);
    section = section.substr(0, section.find(','));
  }
  for (std::string_view line : kRefusedSections) {
    const std::size_t space = line.find(' ');
    const std::string_view reason = line.substr(0, space);
    const std::string_view name = line.substr(space + 1);
    if (section.substr(0, name.size()) != name) continue;
    if (section.size() == name.size() || section[name.size()] == '.' ||
        section[name.size()] == '$') {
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
  if (text.empty() || text.size() > 200 || text == "." || text == "..") return false;
  for (char c : text) {
    if (!isCNameCharacter(c) && c != '.' && c != '-' && c != '+') return false;
  }
  return true;
}

// Options that take one word, kept as given and never empty (an empty path would name the
// current folder; an empty bundle, none).
struct WordOption {
  std::string_view flag;
  std::string EmbedOptions::*field;
};
constexpr WordOption kWordOptions[] = {
    {"--bundle", &EmbedOptions::bundle},   {"--base", &EmbedOptions::base},
    {"--depfile", &EmbedOptions::depfile}, {"--files-from", &EmbedOptions::filesFrom},
    {"--stamp", &EmbedOptions::stamp},
};

const WordOption* wordOption(std::string_view argument) {
  for (const WordOption& option : kWordOptions) {
    if (option.flag == argument) return &option;
  }
  return nullptr;
}

bool parseOffset(std::string_view text, std::uint64_t& value) {
  if (text.empty() || !isAsciiDigit(text.front())) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string_view embedUsageText() {
  return "usage: tolven-embed [--string] [--hex] [--name NAME] [--prefix PREFIX]\n"
         "                    [--range START END] [--align N] [--section NAME]\n"
         "                    [--shared MACRO] [--assembler] [--stem STEM] [--stamp FILE]\n"
         "                    [--depfile FILE] --output-dir DIR [--] INPUT\n"
         "       tolven-embed --bundle NAME [--base DIR] [--prefix TEXT] [--string] [--assembler]\n"
         "                    [--align N] [--shared MACRO] [--stamp FILE] [--depfile FILE]\n"
         "                    [--files-from LIST] --output-dir DIR [--] FILE...\n"
         "\n"
         "Converts INPUT into DIR/NAME.c, the C source that defines the data, and DIR/NAME.h,\n"
         "which declares it with its size. With --bundle, converts every FILE into\n"
         "DIR/NAME.0.c, DIR/NAME.1.c, ... (one a file, in path order), and writes the index\n"
         "DIR/NAME.c and its header DIR/NAME.h, which finds each FILE by its path: PREFIX and\n"
         "its path relative to DIR of --base (default: the current folder). Silent on success.\n"
         "\n"
         "  --string           a zero-terminated string literal instead of an array\n"
         "  --hex              every byte of the array as a hex item\n"
         "  --name NAME        the variable; default: INPUT's file name made a C name\n"
         "  --prefix PREFIX    put before the variable's name (in a bundle: before each path)\n"
         "  --range START END  only the bytes from offset START to offset END, both included\n"
         "  --align N          the data starts at a multiple of N, a power of two\n"
         "  --section NAME     the data is placed in the section NAME\n"
         "  --assembler        the bytes reach the object through the assembler's .incbin\n"
         "                     from a snapshot DIR/NAME.bin (gcc and clang)\n"
         "  --shared MACRO     the data is exported from a shared library, which is built\n"
         "                     with MACRO defined; its users import it\n"
         "  --bundle NAME      every FILE in one bundle, found by its path at run time\n"
         "  --base DIR         the folder a bundle's paths are relative to\n"
         "  --output-dir DIR   the folder the files are written to\n"
         "  --stem STEM        the files are DIR/STEM.c and DIR/STEM.h (default: NAME)\n"
         "  --stamp FILE       made new by every successful run, for build tools that\n"
         "                     compare times (outputs are replaced only when they change)\n"
         "  --depfile FILE     every input, as a Make rule for the stamp (or STEM.c), which\n"
         "                     Make, Ninja and Meson read\n"
         "  --files-from LIST  the bundle's files, one a line, after those named\n"
         "  --help, --version  show this text, or the version\n";
}

std::string oneLine(std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  line.reserve(message.size());
  for (char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\t') {
      line += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    } else {
      line += c;
    }
  }
  return line;
}

ParsedArguments parseEmbedArguments(const std::vector<std::string_view>& arguments) {
  ParsedArguments parsed;
  EmbedOptions& options = parsed.options;
  auto fail = [&parsed](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  bool haveInput = false;
  bool haveOutputDir = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const bool isOption = !optionsEnded && argument.size() > 1 && argument.front() == '-';
    if (!isOption) {
      options.inputs.emplace_back(argument);
      haveInput = true;
      continue;
    }
    // Takes the next argument as the value of `argument`.
    auto value = [&](std::string_view& out) {
      if (i + 1 >= arguments.size()) return false;
      out = arguments[++i];
      return true;
    };
    std::string_view text;
    if (const WordOption* word = wordOption(argument)) {
      if (!value(text) || text.empty()) return fail(std::string(word->flag) + " needs a value");
      options.*(word->field) = std::string(text);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--help" || argument == "-h") {
      parsed.action = EmbedAction::kHelp;
      return parsed;
    } else if (argument == "--version") {
      parsed.action = EmbedAction::kVersion;
      return parsed;
    } else if (argument == "--string") {
      options.form.stringMode = true;
    } else if (argument == "--hex") {
      options.form.hexAll = true;
    } else if (argument == "--assembler") {
      options.assembler = true;
    } else if (argument == "--name") {
      if (!value(text)) return fail("--name needs a value");
      options.name = std::string(text);
    } else if (argument == "--prefix") {
      if (!value(text)) return fail("--prefix needs a value");
      options.prefix = std::string(text);
    } else if (argument == "--stem") {
      if (!value(text)) return fail("--stem needs a value");
      if (!isStem(text)) {
        return fail("--stem takes a file name of letters, digits and . _ + - only, not '" +
                    std::string(text) + "'");
      }
      if (const std::string_view ending = dataSourceEnding(text); !ending.empty()) {
        return fail("--stem '" + std::string(text) + "' ends in '." + std::string(ending) +
                    "', as the data sources of a bundle do; give another");
      }
      options.stem = std::string(text);
    } else if (argument == "--output-dir") {
      if (!value(text)) return fail("--output-dir needs a value");
      options.outputDir = std::string(text);
      haveOutputDir = true;
    } else if (argument == "--align") {
      std::uint64_t align = 0;
      if (!value(text)) return fail("--align needs a value");
      if (!parseOffset(text, align) || align == 0 || (align & (align - 1)) != 0 ||
          align > kLargestAlignment) {
        return fail("--align takes a power of two up to 65536, not '" + std::string(text) + "'");
      }
      options.align = static_cast<std::uint32_t>(align);
    } else if (argument == "--section") {
      if (!value(text)) return fail("--section needs a value");
      if (!isSectionName(text)) {
        return fail("--section takes letters, digits and _ . $ , only, not '" + std::string(text) +
                    "'");
      }
      if (std::string_view why = whySectionIsRefused(text); !why.empty()) {
        return fail("--section '" + std::string(text) + "' " + std::string(why) +
                    "; place the data in a section of read-only data");
      }
      options.section = std::string(text);
    } else if (argument == "--shared") {
      if (!value(text)) return fail("--shared needs a value");
      if (!isCIdentifier(text))
        return fail("--shared takes a macro name, not '" + std::string(text) + "'");
      if (std::string why = whyIdentifierIsRefused(text); !why.empty()) {
        return fail("--shared: the macro name '" + std::string(text) + "' " + why);
      }
      options.sharedMacro = std::string(text);
    } else if (argument == "--range") {
      std::string_view start, end;
      if (!value(start) || !value(end)) return fail("--range needs START and END");
      EmbedOptions::Range range;
      if (!parseOffset(start, range.start) || !parseOffset(end, range.end)) {
        return fail("--range takes two decimal offsets below 2^64, not '" + std::string(start) +
                    "' and '" + std::string(end) + "'");
      }
      if (range.start > range.end) return fail("--range: START is past END");
      options.range = range;
    } else {
      return fail("unknown option '" + std::string(argument) + "'");
    }
  }
  if (options.bundle.empty()) {
    if (!options.filesFrom.empty()) return fail("--files-from goes with --bundle");
    if (!haveInput) return fail("no INPUT given");
    if (options.inputs.size() > 1) return fail("more than one INPUT: '" + options.inputs[1] + "'");
    if (!options.base.empty()) return fail("--base goes with --bundle");
    options.input = options.inputs.front();
  } else if (options.name || options.form.hexAll || options.range || !options.section.empty() ||
             !options.stem.empty()) {
    return fail("a bundle takes no --name, --hex, --range, --section or --stem");
  }
  if (!haveOutputDir || options.outputDir.empty()) return fail("no --output-dir given");
  if (options.form.stringMode && options.form.hexAll)
    return fail("--hex has no effect with --string");
  if (options.assembler && options.form.hexAll) return fail("--hex has no effect with --assembler");
  return parsed;
}

}  // namespace tolven::embed
