#pragma once

// The names tolven-embed gives the generated variables and files, and those it refuses.

#include <optional>
#include <string>
#include <string_view>

namespace tolven::embed {

// The name a file gets by default: its file name with every byte other than an ASCII
// letter, digit or underscore made "_", and "_" before a leading digit (as CMake's
// string(MAKE_C_IDENTIFIER) does, so that both sides derive the same name); derivedName()
// makes it a name that can be taken.
std::string defaultVariableName(std::string_view path);

// The last component of `path`, after the platform's separators.
std::string_view fileNameOf(std::string_view path);

// Empty when `name` can be a generated variable's or macro's name; otherwise why it
// cannot. It must be a C identifier of at most kMaxVariableNameLength characters that no
// includer of the header can meet elsewhere: not a keyword of C or C++, a name that begins
// with "_" (reserved at file scope), one of the generated code's own (tolven_...), a
// predefined or standard macro, or a name that the C or C++ library or POSIX declares.
std::string whyIdentifierIsRefused(std::string_view name);

// As whyIdentifierIsRefused(), and NAME.h must not hide a standard header either.
std::string whyNameIsRefused(std::string_view name);

// A name made from a file name alone: without the leading underscores that would
// make it reserved, and "data_" before what would begin with a digit or be empty.
std::string derivedName(std::string name);

// A single embed's variable: `name` (--name), or the file name of `input` made a C name,
// after `prefix`.
std::string variableNameFor(std::string_view input, const std::optional<std::string>& name,
                            const std::string& prefix);

}  // namespace tolven::embed
