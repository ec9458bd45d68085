#pragma once

#include <string>
#include <string_view>

namespace tolven::embed {

// Longest variable name, as for the tool's /v: switch.
inline constexpr std::size_t kMaxNameLength = 99;

// The name a file gets by default: its file name with every byte other than an ASCII
// letter, digit or underscore made "_", and "_" before a leading digit (as CMake's
// string(MAKE_C_IDENTIFIER) does, so that both sides derive the same name).
std::string defaultVariableName(std::string_view path);

// The last component of `path`, after the platform's separators.
std::string_view fileNameOf(std::string_view path);

// Empty when `name` can be the generated variable's name; otherwise why it cannot. A name
// must be a C identifier of at most kMaxNameLength characters that no includer of the
// header can meet elsewhere: not a keyword of C or C++, a reserved identifier, a predefined
// or standard macro, or a name of the C or C++ standard library or POSIX.
std::string whyNameIsRefused(std::string_view name);

}  // namespace tolven::embed
