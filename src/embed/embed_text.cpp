#include "embed/embed_text.hpp"

#include <algorithm>

#include "convert/c_text.hpp"
#include "embed/names.hpp"
#include "embed/text_template.hpp"

namespace tolven::embed {
namespace {

constexpr std::string_view kHeader = R"c(@note@#ifndef @guard@
#define @guard@

@import_macros@#ifdef __cplusplus
#include <cstddef>
@cxx_standard@extern "C" @import@const @type@ @name@[@length@];
#if TOLVEN_CPLUSPLUS >= 201103L
constexpr std::size_t @name@_size = @size@;
#else
static const std::size_t @name@_size = @size@;
#endif
@accessors@#else
#include <stddef.h>
extern @import@const @type@ @name@[@length@];
#define @name@_size ((size_t)@size@)
#endif

#endif
)c";

// Data in a DLL is imported by its users, and the address of imported data is no constant;
// the DLL's own sources, the definition's among them, see it exported from the first
// declaration on.
constexpr std::string_view kImportMacros = R"c(#if defined(_WIN32) && !defined(@macro@)
#define @guard@_IMPORT __declspec(dllimport)
#define @guard@_CONSTEXPR const
#elif defined(_WIN32)
#define @guard@_IMPORT __declspec(dllexport)
#define @guard@_CONSTEXPR constexpr
#else
#define @guard@_IMPORT
#define @guard@_CONSTEXPR constexpr
#endif

)c";

constexpr std::string_view kArrayAccessors =
    R"c(#if TOLVEN_CPLUSPLUS >= 202002L && defined(__has_include)
#if __has_include(<span>)
#include <span>
inline @constant@ std::span<const unsigned char> @name@_span{@name@, @name@_size};
#endif
#endif
)c";

constexpr std::string_view kStringAccessors = R"c(#if TOLVEN_CPLUSPLUS >= 201703L
#include <string_view>
inline @constant@ std::string_view @name@_view{@name@, @name@_size};
#endif
#if TOLVEN_CPLUSPLUS >= 202002L && defined(__has_include)
#if __has_include(<span>)
#include <span>
inline const std::span<const unsigned char> @name@_span{
    reinterpret_cast<const unsigned char*>(@name@), @name@_size};
#endif
#endif
)c";

// @high_byte@ is the byte 0xE9 itself, which the check needs unescaped.
constexpr std::string_view kSourcePreamble = R"c(@note@#if defined(__clang__)
#ifdef __cplusplus
#pragma clang diagnostic ignored "-Wc++11-narrowing"
#endif
#pragma clang diagnostic ignored "-Winvalid-source-encoding"
#pragma clang diagnostic ignored "-Woverlength-strings"
#pragma clang diagnostic ignored "-Wconversion"
#pragma clang diagnostic ignored "-Wsign-conversion"
#elif defined(__GNUC__)
#ifdef __cplusplus
#pragma GCC diagnostic ignored "-Wnarrowing"
#endif
#pragma GCC diagnostic ignored "-Woverlength-strings"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wredundant-decls"
#if __GNUC__ >= 12
#pragma GCC diagnostic ignored "-Wbidi-chars"
#endif
#if __GNUC__ >= 13
#pragma GCC diagnostic ignored "-Winvalid-utf8"
#endif
#elif defined(_MSC_VER)
/* cl warns of the chars that stand for bytes from 0x80 up (C4309 truncation, C4838
   narrowing in C++), which /WX makes errors. */
#pragma warning(disable : 4309 4838)
#endif
@include_header@/* Bytes from 0x80 up stand for themselves below: a compiler told to read or write
   another character set (-finput-charset, -fexec-charset) would change them. */
extern char tolven_embed_needs_the_default_character_sets[
    'A' == 0x41 && '@high_byte@' == '\xE9' && sizeof("@high_byte@") == 2 ? 1 : -1];
#ifdef __cplusplus
extern "C" const @type@ @name@[];
#else
extern const @type@ @name@[];
#endif
@section_check@@placement@const )c";

constexpr std::string_view kSourceEnd = R"c(
extern const @type@ @name@[@length@];
@msvc_string_check@)c";

// cl takes string literals of at most 65,535 bytes; clang-cl takes any.
constexpr std::string_view kMsvcStringCheck = R"c(#if defined(_MSC_VER) && !defined(__clang__)
#error "tolven-embed: cl takes a string literal of at most 65,535 bytes, and @name@ is longer; embed it in the array form"
#endif
)c";

// @data@ is the label and the bytes; COFF's section is left for .text, and exports go
// through .drectve.
constexpr std::string_view kAssemblerSource =
    R"c(@note@#if !(defined(__GNUC__) || defined(__clang__)) || defined(__TINYC__)
#error "tolven-embed: the assembler form needs gcc or clang; embed with the array or STRING form"
#endif
@section_check@@include_header@#define TOLVEN_EMBED_TEXT_(x) #x
#define TOLVEN_EMBED_TEXT(x) TOLVEN_EMBED_TEXT_(x)
#define TOLVEN_EMBED_LABEL TOLVEN_EMBED_TEXT(__USER_LABEL_PREFIX__) "@name@"
#if defined(__ELF__)
__asm__(
@elf_section@    ".globl " TOLVEN_EMBED_LABEL "\n"
@elf_visibility@@data@    ".type " TOLVEN_EMBED_LABEL ", %object\n"
    ".size " TOLVEN_EMBED_LABEL ", . - " TOLVEN_EMBED_LABEL "\n"
@pop_section@);
#elif defined(_WIN32)
/* COFF: the section is left for .text, which the compiler expects after this file's
   only statement. */
__asm__(
@coff_section@    ".globl " TOLVEN_EMBED_LABEL "\n"
@data@@coff_export@@text_section@);
#elif defined(__APPLE__)
__asm__(
@macho_section@    ".globl " TOLVEN_EMBED_LABEL "\n"
@macho_visibility@@data@@pop_section@);
#else
#error "tolven-embed: the assembler form knows ELF, COFF and Mach-O only; embed with the array or STRING form"
#endif
extern const @type@ @name@[@length@];
)c";

constexpr std::string_view kCoffExport = R"c(    ".section .drectve\n"
    ".ascii \" -export:\\\"" TOLVEN_EMBED_LABEL "\\\",data\"\n"
)c";

constexpr std::string_view kDigestLine =
    "typedef char tolven_embed_digest[sizeof \"xxh3-128 @digest@\"];\n";

// Only Mach-O names a section "segment,section"; elsewhere the comma would end the name.
constexpr std::string_view kSectionCheck = R"c(#if !defined(__APPLE__)
#error "tolven-embed: the section @section@ is a Mach-O segment,section name; embed with a section name without a comma for ELF and COFF"
#endif
)c";

constexpr std::string_view kElfHidden = R"c(    ".hidden " TOLVEN_EMBED_LABEL "\n"
)c";
constexpr std::string_view kMachOHidden = R"c(    ".private_extern " TOLVEN_EMBED_LABEL "\n"
)c";

constexpr std::string_view kLabel = "    TOLVEN_EMBED_LABEL \":\\n\"\n";

std::string sectionCheck(const EmbedDescription& embed) {
  if (embed.section.find(',') == std::string_view::npos) return "";
  return fillTemplate(kSectionCheck, {{"section", embed.section}});
}

std::string includeHeader(const EmbedDescription& embed) {
  return embed.ownHeader ? "#include \"" + std::string(embed.fileStem) + ".h\"\n" : "";
}

std::string guardOf(const EmbedDescription& embed) {
  return "TOLVEN_EMBED_" + std::string(embed.name) + "_H";
}

}  // namespace

EmbedDescription describeEmbed(const DataForm& data, std::string_view input, std::string_view name,
                               std::string_view fileStem, std::string_view section) {
  EmbedDescription embed;
  embed.input = input;
  embed.name = name;
  embed.fileStem = fileStem;
  embed.stringForm = data.form.stringMode;
  embed.align = data.align;
  embed.section = section;
  embed.sharedMacro = data.sharedMacro;
  return embed;
}

EmbedDescription describeBundleData(const DataForm& data, std::string_view file,
                                    std::string_view name, std::string_view fileStem) {
  EmbedDescription embed;
  embed.input = file;
  embed.name = name;
  embed.fileStem = fileStem;
  embed.stringForm = data.form.stringMode;
  embed.align = data.align;
  embed.ownHeader = false;
  return embed;
}

std::string_view dataType(const EmbedDescription& embed) {
  return embed.stringForm ? "char" : "unsigned char";
}

std::string madeByNote(const EmbedDescription& embed) {
  return "/* Made by tolven-embed from " +
         commentSafe(fileNameOf(embed.input), CommentBytes::kAsciiOnly) + ". Do not edit. */\n";
}

std::string placementText(const EmbedDescription& embed) {
  const bool exported = !embed.sharedMacro.empty();
  if (embed.align == 0 && embed.section.empty() && !exported) return "";
  const std::string align = std::to_string(embed.align);
  const std::string section(embed.section);
  std::string attributes;
  if (embed.align != 0) attributes = "aligned(" + align + ")";
  if (!section.empty()) {
    attributes += (attributes.empty() ? "section(\"" : ", section(\"") + section + "\")";
  }
  std::string text = "#if defined(__GNUC__) || defined(__TINYC__)\n";
  if (!attributes.empty()) text += "__attribute__((" + attributes + "))\n";
  if (exported) {
    text +=
        "#ifdef "
        "_WIN32\n__declspec(dllexport)\n#else\n__attribute__((visibility(\"default\")))\n#endif\n";
    // g++ reads a definition's attributes before it joins the definition to the earlier
    // declaration, and a const object defined without `extern` is internal in C++ until
    // then: it drops the visibility (-Wattributes) and the library hides the data. clang++
    // needs no `extern`, and would warn of a SECTION on what it then takes for a
    // redeclaration.
    text += "#if defined(__cplusplus) && !defined(__clang__)\nextern\n#endif\n";
  }
  text += "#elif defined(_MSC_VER)\n";
  if (!section.empty()) text += "#pragma section(\"" + section + "\", read)\n";
  if (embed.align != 0) text += "__declspec(align(" + align + "))\n";
  if (!section.empty()) text += "__declspec(allocate(\"" + section + "\"))\n";
  if (exported) text += "__declspec(dllexport)\n";
  if (section.empty() && !exported) {
    text +=
        "#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L\n_Alignas(" + align + ")\n";
  }
  return text +
         "#else\n#error \"tolven-embed: this compiler has no known way to align, place or export "
         "the data; embed it without ALIGN, SECTION or a shared library\"\n#endif\n";
}

std::string headerText(const EmbedDescription& embed) {
  const std::string name(embed.name);
  const std::string guard = guardOf(embed);
  const bool exported = !embed.sharedMacro.empty();
  const std::string import = exported ? guard + "_IMPORT " : "";
  const std::string constant = exported ? guard + "_CONSTEXPR" : "constexpr";
  const std::string importMacros =
      exported ? fillTemplate(kImportMacros, {{"macro", embed.sharedMacro}, {"guard", guard}}) : "";
  const std::string accessors = fillTemplate(embed.stringForm ? kStringAccessors : kArrayAccessors,
                                             {{"constant", constant}, {"name", name}});
  return fillTemplate(kHeader, {{"note", madeByNote(embed)},
                                {"guard", guard},
                                {"import_macros", importMacros},
                                {"cxx_standard", kCxxStandardMacro},
                                {"import", import},
                                {"type", dataType(embed)},
                                {"name", name},
                                {"length", std::to_string(embed.length())},
                                {"size", std::to_string(embed.size)},
                                {"accessors", accessors}});
}

std::string sourcePreamble(const EmbedDescription& embed) {
  return fillTemplate(kSourcePreamble, {{"note", madeByNote(embed)},
                                        {"high_byte", "\xE9"},
                                        {"type", dataType(embed)},
                                        {"name", embed.name},
                                        {"section_check", sectionCheck(embed)},
                                        {"include_header", includeHeader(embed)},
                                        {"placement", placementText(embed)}});
}

std::string sourceEnd(const EmbedDescription& embed) {
  const bool tooLongForCl = embed.stringForm && embed.length() > 65535;
  return fillTemplate(
      kSourceEnd, {{"type", dataType(embed)},
                   {"name", embed.name},
                   {"length", std::to_string(embed.length())},
                   {"msvc_string_check",
                    tooLongForCl ? fillTemplate(kMsvcStringCheck, {{"name", embed.name}}) : ""}});
}

std::string digestLine(const EmbedDescription& embed) {
  return fillTemplate(kDigestLine, {{"digest", embed.digest}});
}

std::string snapshotFileName(const EmbedDescription& embed) {
  return std::string(embed.fileStem) + "." + embed.digest.substr(0, 16) + ".bin";
}

std::string assemblerSource(const EmbedDescription& embed, std::string_view snapshot) {
  const std::string align = std::to_string(std::max<std::uint32_t>(embed.align, 16));
  const bool exported = !embed.sharedMacro.empty();
  // The count caps the bytes at the header's size whatever the snapshot holds later.
  std::string data = asmStatement(".balign " + align) + std::string(kLabel);
  if (embed.size > 0) {
    data +=
        asmStatement(".incbin " + assemblerString(snapshot) + ", 0, " + std::to_string(embed.size));
  }
  if (embed.stringForm || embed.size == 0) data += asmStatement(".byte 0");
  const auto sectionOr = [&embed](std::string_view fallback) {
    return std::string(embed.section.empty() ? fallback : embed.section);
  };
  return fillTemplate(
      kAssemblerSource,
      {{"note", madeByNote(embed)},
       {"name", embed.name},
       {"section_check", sectionCheck(embed)},
       {"include_header", includeHeader(embed)},
       // Not exported, the symbol is seen in its own module only, as a C definition is under
       // -fvisibility=hidden: two libraries that embed one name each read their own bytes.
       {"elf_visibility", exported ? std::string_view() : kElfHidden},
       {"macho_visibility", exported ? std::string_view() : kMachOHidden},
       {"elf_section",
        asmStatement(".pushsection " + sectionOr(".rodata." + std::string(embed.name)) + ",\"a\"")},
       {"coff_section", asmStatement(".section " + sectionOr(".rdata") + ",\"dr\"")},
       {"macho_section", asmStatement(".pushsection " + sectionOr("__TEXT,__const"))},
       {"pop_section", asmStatement(".popsection")},
       {"text_section", asmStatement(".text")},
       {"coff_export", exported ? kCoffExport : std::string_view()},
       {"data", data},
       {"type", dataType(embed)},
       {"length", std::to_string(embed.length())}});
}

}  // namespace tolven::embed
