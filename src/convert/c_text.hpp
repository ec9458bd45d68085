#pragma once

// Every escape of text that TOLVEN writes into generated C and assembler around the data:
// names in comments, paths in string literals, lines of top-level assembly. The data itself
// goes through the writers and their one set of plain bytes (plain_bytes.hpp).

#include <string>
#include <string_view>

namespace tolven {

// What a comment keeps of the bytes it is given.
enum class CommentBytes {
  kKept,       // every byte but CR and LF, which become spaces: the tool's source name
  kAsciiOnly,  // printable ASCII; every other byte becomes '?', and "/*" is broken too
};

// `text` as the inside of a /* */ comment that it cannot end: "*/" is written "* /", and CR
// and LF become spaces, since a compiler joins lines (after "\" or "??/") before it looks
// for comments, and "*", a line end and "/" would end it as well. With kAsciiOnly nothing can open
// another comment or draw an encoding warning either.
std::string commentSafe(std::string_view text, CommentBytes bytes);

// `text` in double quotes, each byte outside printable ASCII and each one of `escaped` as a
// three-digit octal escape, which no following character can extend: the same bytes for a
// C compiler and for an assembler.
std::string octalQuoted(std::string_view text, std::string_view escaped);

// `bytes` as a C string literal that holds exactly them, in C and C++ alike: '"', '\' and
// '?' (so that no two of them begin a trigraph) are escaped too.
std::string cStringLiteral(std::string_view bytes);

// `text` as a string of the assembler, whose escapes are C's octal ones.
std::string assemblerString(std::string_view text);

// `text` as a part of the C string literal that __asm__ takes: its '\', '"' and '?' escaped.
// `text` is printable ASCII.
std::string asmText(std::string_view text);

// `line` as one line of the C string literal that __asm__ takes, indented, with its line
// end: its '\', '"' and '?' escaped. `line` is printable ASCII.
std::string asmStatement(std::string_view line);

}  // namespace tolven
