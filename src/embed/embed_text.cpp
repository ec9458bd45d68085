#include "embed/embed_text.hpp"

#include <algorithm>

#include "convert/c_text.hpp"
#include "embed/names.hpp"
#include "embed/text_template.hpp"

namespace tolven::embed {

constexpr std::string_view kCxxStandardMacro =
#include "embed/templates/cxx_standard.inc"
    ;
static_assert(holesAre(kCxxStandardMacro, {}));

namespace {

// Each template, read in from src/embed/templates/, with the holes its caller fills.
// The first line of every file: the input's file name alone, made safe for a comment.
constexpr std::string_view kNote =
#include "embed/templates/embed_note.inc"
    ;
static_assert(holesAre(kNote, {"input"}));

constexpr std::string_view kIncludeHeader =
#include "embed/templates/embed_include_header.inc"
    ;
static_assert(holesAre(kIncludeHeader, {"stem"}));

constexpr std::string_view kHeader =
#include "embed/templates/embed_header.inc"
    ;
static_assert(holesAre(kHeader, {"note", "guard", "import_macros", "cxx_standard", "import", "type",
                                 "name", "length", "size", "accessors"}));

// Data in a DLL is imported by its users, and the address of imported data is no constant;
// the DLL's own sources, the definition's among them, see it exported from the first
// declaration on.
constexpr std::string_view kImportMacros =
#include "embed/templates/embed_import_macros.inc"
    ;
static_assert(holesAre(kImportMacros, {"macro", "guard"}));

constexpr std::string_view kArrayAccessors =
#include "embed/templates/embed_array_accessors.inc"
    ;
static_assert(holesAre(kArrayAccessors, {"constant", "name"}));

constexpr std::string_view kStringAccessors =
#include "embed/templates/embed_string_accessors.inc"
    ;
static_assert(holesAre(kStringAccessors, {"constant", "name"}));

// @high_byte@ is the byte 0xE9 itself, which the check needs unescaped.
constexpr std::string_view kSourcePreamble =
#include "embed/templates/embed_source_preamble.inc"
    ;
static_assert(holesAre(kSourcePreamble, {"note", "high_byte", "type", "name", "section_check",
                                         "include_header", "placement"}));

constexpr std::string_view kSourceEnd =
#include "embed/templates/embed_source_end.inc"
    ;
static_assert(holesAre(kSourceEnd, {"type", "name", "length", "msvc_string_check"}));

// cl takes string literals of at most 65,535 bytes; clang-cl takes any.
constexpr std::string_view kMsvcStringCheck =
#include "embed/templates/embed_msvc_string_check.inc"
    ;
static_assert(holesAre(kMsvcStringCheck, {"name"}));

// The alignment, section and export of a definition, for each family of compilers.
constexpr std::string_view kPlacement =
#include "embed/templates/embed_placement.inc"
    ;
static_assert(holesAre(kPlacement,
                       {"gnu_attributes", "gnu_export", "msvc_placement", "c11_alignment"}));

// g++ reads a definition's attributes before it joins the definition to the earlier
// declaration, and a const object defined without `extern` is internal in C++ until then: it
// drops the visibility (-Wattributes) and the library hides the data. clang++ needs no
// `extern`, and would warn of a SECTION on what it then takes for a redeclaration.
constexpr std::string_view kPlacementExport =
#include "embed/templates/embed_placement_export.inc"
    ;
static_assert(holesAre(kPlacementExport, {}));

// Alignment alone, for any other C11 compiler.
constexpr std::string_view kPlacementC11 =
#include "embed/templates/embed_placement_c11.inc"
    ;
static_assert(holesAre(kPlacementC11, {"align"}));

// @data@ is the label and the bytes; COFF's section is left for .text, and exports go
// through .drectve.
constexpr std::string_view kAssemblerSource =
#include "embed/templates/embed_assembler_source.inc"
    ;
static_assert(holesAre(kAssemblerSource,
                       {"note", "name", "rest", "section_check", "include_header", "elf_visibility",
                        "macho_visibility", "elf_section", "coff_section", "macho_section",
                        "pop_section", "text_section", "coff_export", "data", "type", "length"}));

// The snapshot's bytes, with the assembler's check of their count.
constexpr std::string_view kAssemblerIncbin =
#include "embed/templates/embed_assembler_incbin.inc"
    ;
static_assert(holesAre(kAssemblerIncbin, {"snapshot", "size"}));

constexpr std::string_view kAssemblerRest =
#include "embed/templates/embed_assembler_rest.inc"
    ;
static_assert(holesAre(kAssemblerRest, {"snapshot", "size"}));

constexpr std::string_view kCoffExport =
#include "embed/templates/embed_coff_export.inc"
    ;
static_assert(holesAre(kCoffExport, {}));

constexpr std::string_view kDigestLine =
#include "embed/templates/embed_digest_line.inc"
    ;
static_assert(holesAre(kDigestLine, {"digest"}));

// Only Mach-O names a section "segment,section"; elsewhere the comma would end the name.
constexpr std::string_view kSectionCheck =
#include "embed/templates/embed_section_check.inc"
    ;
static_assert(holesAre(kSectionCheck, {"section"}));

constexpr std::string_view kElfHidden =
#include "embed/templates/embed_elf_hidden.inc"
    ;
static_assert(holesAre(kElfHidden, {}));

constexpr std::string_view kMachOHidden =
#include "embed/templates/embed_macho_hidden.inc"
    ;
static_assert(holesAre(kMachOHidden, {}));

constexpr std::string_view kLabel =
#include "embed/templates/embed_label.inc"
    ;
static_assert(holesAre(kLabel, {}));

std::string sectionCheck(const EmbedDescription& embed) {
  if (embed.section.find(',') == std::string_view::npos) return "";
  return fillTemplate(kSectionCheck, {{"section", embed.section}});
}

std::string includeHeader(const EmbedDescription& embed) {
  return embed.ownHeader ? fillTemplate(kIncludeHeader, {{"stem", embed.fileStem}}) : "";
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
  // No section of its own, no header of its own, and no export: the index is reached alone.
  EmbedDescription embed = describeEmbed(data, file, name, fileStem, "");
  embed.sharedMacro = {};
  embed.ownHeader = false;
  return embed;
}

std::string_view dataType(const EmbedDescription& embed) {
  return embed.stringForm ? "char" : "unsigned char";
}

std::string madeByNote(const EmbedDescription& embed) {
  return fillTemplate(kNote,
                      {{"input", commentSafe(fileNameOf(embed.input), CommentBytes::kAsciiOnly)}});
}

std::string placementText(const EmbedDescription& embed) {
  const bool exported = !embed.sharedMacro.empty();
  if (embed.align == 0 && embed.section.empty() && !exported) return "";
  const std::string align = std::to_string(embed.align);
  const std::string section(embed.section);
  // One line each, of what is asked for: gcc's attributes in one list, cl's declarations.
  std::string attributes;
  if (embed.align != 0) attributes = "aligned(" + align + ")";
  if (!section.empty()) {
    attributes += (attributes.empty() ? "section(\"" : ", section(\"") + section + "\")";
  }
  std::string msvc;
  if (!section.empty()) msvc += "#pragma section(\"" + section + "\", read)\n";
  if (embed.align != 0) msvc += "__declspec(align(" + align + "))\n";
  if (!section.empty()) msvc += "__declspec(allocate(\"" + section + "\"))\n";
  if (exported) msvc += "__declspec(dllexport)\n";
  const bool alignOnly = section.empty() && !exported;
  return fillTemplate(
      kPlacement,
      {{"gnu_attributes", attributes.empty() ? "" : "__attribute__((" + attributes + "))\n"},
       {"gnu_export", exported ? kPlacementExport : std::string_view()},
       {"msvc_placement", msvc},
       {"c11_alignment", alignOnly ? fillTemplate(kPlacementC11, {{"align", align}}) : ""}});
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
  return std::string(embed.fileStem) + "." + embed.digest + ".bin";
}

std::string assemblerSource(const EmbedDescription& embed, std::string_view snapshot) {
  const std::string align = std::to_string(std::max<std::uint32_t>(embed.align, 16));
  const bool exported = !embed.sharedMacro.empty();
  // A snapshot of another size than the header's stops the assembler, rather than giving
  // the program a part of it or padding.
  std::string data = asmStatement(".balign " + align) + std::string(kLabel);
  std::string rest;
  if (embed.size > 0) {
    const std::string name = asmText(assemblerString(snapshot));
    const std::string size = std::to_string(embed.size);
    data += fillTemplate(kAssemblerIncbin, {{"snapshot", name}, {"size", size}});
    rest = fillTemplate(kAssemblerRest, {{"snapshot", name}, {"size", size}});
  }
  if (embed.stringForm || embed.size == 0) data += asmStatement(".byte 0");
  const auto sectionOr = [&embed](std::string_view fallback) {
    return std::string(embed.section.empty() ? fallback : embed.section);
  };
  return fillTemplate(
      kAssemblerSource,
      {{"note", madeByNote(embed)},
       {"name", embed.name},
       {"rest", rest},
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
