#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolven::embed {

// What the generated files say about one embed.
struct EmbedDescription {
  std::string_view input;  // as named on the command line; only its file name is written
  std::string_view name;   // the variable, already checked
  bool stringForm = false;
  std::uint64_t size = 0;        // data bytes, without a string's terminating zero
  std::uint32_t align = 0;       // 0: the type's own
  std::string_view section;      // empty: the compiler's choice
  std::string_view sharedMacro;  // empty: not exported from a shared library

  // The array's length, which sizeof gives: a string's zero, and an empty array's one item.
  std::uint64_t length() const { return stringForm || size == 0 ? size + 1 : size; }
};

// `text` in double quotes, each byte outside printable ASCII and each one of `escaped` as a
// three-digit octal escape, which no following character can extend: the same bytes for a
// C compiler and for an assembler.
std::string octalQuoted(std::string_view text, std::string_view escaped);

// `path`'s file name as comment text: every byte outside printable ASCII becomes '?', and
// "*/" and "/*" get a space between their characters, so that no name can end the comment,
// open another one, join the next line to it or draw an encoding warning. Only the file
// name is written: the generated text is the same wherever the build folder is.
std::string commentLabel(std::string_view path);

// What places a definition: alignment, section and export, for each family of compilers;
// a compiler that knows no way to align or place data stops with a message instead.
std::string placementText(const EmbedDescription& embed);

// NAME.h: the declarations, for C and C++.
std::string headerText(const EmbedDescription& embed);

// The start of NAME.c, up to the type of the definition that the converted text completes:
// a note of where it comes from, the warnings its form draws switched off for this file
// alone, a check that the compiler keeps raw bytes as they are, a declaration (for
// -Wmissing-variable-declarations), then the placement and "const ". The header is not
// included: a build then tracks one file fewer per embed.
std::string sourcePreamble(const EmbedDescription& embed);

// NAME.c of the assembler form: top-level assembly that places `snapshot`'s first
// embed.size bytes (and STRING's zero) under the variable's name, for gcc and clang, ELF,
// COFF and Mach-O. `snapshot` is named as the assembler opens it, from the build folder.
std::string assemblerSource(const EmbedDescription& embed, std::string_view snapshot);

// What NAME.c ends with, after the converted text: the declaration with the length, which
// the compiler holds against the definition (the size is known only once it is converted).
std::string sourceEnd(const EmbedDescription& embed);

}  // namespace tolven::embed
