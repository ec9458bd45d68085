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
  std::uint64_t size = 0;  // data bytes, without a string's terminating zero
};

// `path`'s file name as comment text: every byte outside printable ASCII becomes '?', and
// "*/" and "/*" get a space between their characters, so that no name can end the comment,
// open another one, join the next line to it or draw an encoding warning. Only the file
// name is written: the generated text is the same wherever the build folder is.
std::string commentLabel(std::string_view path);

// NAME.h: the declarations, for C and C++.
std::string headerText(const EmbedDescription& embed);

// The start of NAME.c, up to the type of the definition that the converted text completes:
// a note of where it comes from, the warnings its form draws switched off for this file
// alone, a declaration (for -Wmissing-variable-declarations), then "const ". The header is
// not included: a build then tracks one file fewer per embed.
std::string sourcePreamble(const EmbedDescription& embed);

}  // namespace tolven::embed
