#include "embed/names.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "c_names.hpp"

namespace tolven::embed {
namespace {

// Made at configure time from the one list of reserved names that the CMake functions read too.
constexpr std::string_view kReservedNames[] = {
#include "embed/reserved_names.inc"
};
// Standard headers in lower case, without ".h": NAME.h must hide none of them.
constexpr std::string_view kStandardHeaders[] = {
#include "embed/standard_headers.inc"
};

}  // namespace

std::string_view fileNameOf(std::string_view path) {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "/\\:";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  std::size_t last = path.find_last_of(kSeparators);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string defaultVariableName(std::string_view path) {
  std::string name;
  for (char c : fileNameOf(path)) name += isCNameCharacter(c) ? c : '_';
  if (!name.empty() && isAsciiDigit(name.front())) name.insert(name.begin(), '_');
  return name;
}

std::string whyIdentifierIsRefused(std::string_view name) {
  if (!isCIdentifier(name) || name.size() > kMaxVariableNameLength) {
    return "is not a C name of at most 99 letters, digits and underscores that begins with no "
           "digit";
  }
  if (name.front() == '_') {
    return "is reserved for the compiler and its library (it begins with _)";
  }
  if (name == "tolven" || name.substr(0, 7) == "tolven_" || name.substr(0, 7) == "TOLVEN_") {
    return "belongs to the generated code (it begins with tolven_)";
  }
  if (std::find(std::begin(kReservedNames), std::end(kReservedNames), name) !=
      std::end(kReservedNames)) {
    return "is a keyword, a standard macro or a name of the C, C++ or POSIX library";
  }
  return {};
}

std::string whyNameIsRefused(std::string_view name) {
  if (std::string why = whyIdentifierIsRefused(name); !why.empty()) return why;
  std::string lower(name);
  for (char& c : lower) c = toAsciiLower(c);
  if (std::find(std::begin(kStandardHeaders), std::end(kStandardHeaders), lower) !=
      std::end(kStandardHeaders)) {
    return "would name a header that hides the standard <" + lower + ".h>";
  }
  return {};
}

std::string variableNameFor(std::string_view input, const std::optional<std::string>& name,
                            const std::string& prefix) {
  if (name) return prefix + *name;
  // A prefix is the caller's choice, and checked as it stands.
  const std::string derived = defaultVariableName(input);
  return prefix.empty() ? derivedName(derived) : prefix + derived;
}

std::string derivedName(std::string name) {
  // A name that begins with "_" is reserved at file scope: ".gitkeep" is "gitkeep", and
  // "1.bin" is "data_1_bin".
  name.erase(0, name.find_first_not_of('_'));
  if (name.empty() || isAsciiDigit(name.front())) name.insert(0, "data_");
  return name;
}

}  // namespace tolven::embed
