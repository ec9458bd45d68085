#pragma once

// The text of a single embed's generated files, NAME.h and NAME.c, around the data that the
// writers convert.

#include <cstdint>
#include <string>
#include <string_view>

#include "embed/embed_options.hpp"

namespace tolven::embed {

// Defines TOLVEN_CPLUSPLUS, the C++ standard in use, for every generated header's C++ part:
// cl keeps __cplusplus at 199711L unless told /Zc:__cplusplus, and says the standard in
// _MSVC_LANG.
extern const std::string_view kCxxStandardMacro;

// What the generated files say about one embed.
struct EmbedDescription {
  std::string_view input;  // as named on the command line; only its file name is written
  std::string_view name;   // the variable, already checked
  bool stringForm = false;
  std::uint64_t size = 0;        // data bytes, without a string's terminating zero
  std::uint32_t align = 0;       // 0: the type's own
  std::string_view section;      // empty: the compiler's choice
  std::string_view sharedMacro;  // empty: not exported from a shared library
  bool ownHeader = true;         // false for a bundle's data, which NAME.h does not declare
  std::string_view fileStem;     // the outputs' names without .c and .h: --stem, or the name
  // Set once converted: the digest of the source's text before its last line (array and
  // STRING), or of the data (assembler).
  std::string digest;
  std::uint64_t textLength = 0;  // the array and STRING source's bytes, with the digest line

  // The array's length, which sizeof gives: a string's zero, and an empty array's one item.
  std::uint64_t length() const { return stringForm || size == 0 ? size + 1 : size; }
};

// What the generated files say of `input` written in `data`'s form as `name`, in `section`
// (empty: the compiler's choice), its files named `fileStem`; the size is set once the data
// is converted.
EmbedDescription describeEmbed(const DataForm& data, std::string_view input, std::string_view name,
                               std::string_view fileStem, std::string_view section);

// What a bundle's data source says of `file` written in `data`'s form as `name`, its files
// named `fileStem` (BUNDLE.k): no header of its own declares it, and only the index is
// exported.
EmbedDescription describeBundleData(const DataForm& data, std::string_view file,
                                    std::string_view name, std::string_view fileStem);

// The C type of the data: "char" for the string form, else "unsigned char".
std::string_view dataType(const EmbedDescription& embed);

// The first line of every generated file: where it comes from (the input's file name only,
// so that the text is the same wherever the build folder is).
std::string madeByNote(const EmbedDescription& embed);

// What places a definition: alignment, section and export, for each family of compilers;
// a compiler that knows no way to align or place data stops with a message instead.
std::string placementText(const EmbedDescription& embed);

// NAME.h: the declarations, for C and C++.
std::string headerText(const EmbedDescription& embed);

// The start of NAME.c, up to the type of the definition that the converted text completes:
// a note of where it comes from, the warnings its form draws switched off for this file
// alone, its header (whose declaration the compiler holds against the definition: a header
// and source of two runs do not compile together), a check that the compiler keeps raw
// bytes as they are, a declaration (for -Wmissing-variable-declarations), then the
// placement and "const ".
std::string sourcePreamble(const EmbedDescription& embed);

// What NAME.c ends with, after the converted text: the declaration with the length, which
// the compiler holds against the definition (the size is known only once it is converted).
std::string sourceEnd(const EmbedDescription& embed);

// The last line of every generated source: embed.digest where the preprocessor keeps it, so
// that a compiler cache sees a new text whenever the bytes change.
std::string digestLine(const EmbedDescription& embed);

// The file name of the assembler form's snapshot of the data: the name and the whole digest,
// so that a source only ever reads the snapshot it was written with, and no other bytes
// made by any run have that name (a cache that keys on the source's text is right to).
std::string snapshotFileName(const EmbedDescription& embed);

// NAME.c of the assembler form, without its digest line: top-level assembly that places
// `snapshot`'s embed.size bytes (and STRING's zero) under the variable's name, for gcc and
// clang, ELF, COFF and Mach-O; a snapshot of another size fails to assemble. `snapshot` is a
// bare file name, which the assembler finds in its include folders (-Wa,-I): no path of the
// build folder is in the text.
std::string assemblerSource(const EmbedDescription& embed, std::string_view snapshot);

}  // namespace tolven::embed
