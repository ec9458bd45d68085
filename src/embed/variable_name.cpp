/*
 * Derives a C variable name from a file path and judges whether a given name may be used in
 * generated code. The two sides are separate: defaultVariableName() only repairs the characters,
 * so its result can still be refused by whyNameIsRefused(). That check goes from the name's shape
 * to the two lists, and the first rule broken gives the reason.
 */
#include "embed/variable_name.hpp"

#include <algorithm>
#include <array>
#include <iterator>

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

// Plain ASCII ranges, so the answer does not depend on the locale and bytes above 127 are no
// letters.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view fileNameOf(std::string_view path) {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "/\\:";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  std::size_t last = path.find_last_of(kSeparators);
  // A path that ends in a separator gives an empty name: "dir/" leaves nothing after position 3.
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::string defaultVariableName(std::string_view path) {
  std::string name;
  // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores.
  for (char c : fileNameOf(path)) name += isLetter(c) || isDigit(c) || c == '_' ? c : '_';
  // "3d.bin" has become "3d_bin" by now and ends as "_3d_bin".
  if (!name.empty() && isDigit(name.front())) name.insert(name.begin(), '_');
  return name;
}

std::string whyNameIsRefused(std::string_view name) {
  const bool identifier = !name.empty() && !isDigit(name.front()) &&
                          std::all_of(name.begin(), name.end(),
                                      [](char c) { return isLetter(c) || isDigit(c) || c == '_'; });
  if (!identifier || name.size() > kMaxNameLength) {
    return "is not a C name of at most 99 letters, digits and underscores that begins with no "
           "digit";
  }
  if (name.size() >= 2 && name[0] == '_' &&
      (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'))) {
    return "is reserved for the compiler and its library (it begins with __ or _ and a capital)";
  }
  if (std::find(std::begin(kReservedNames), std::end(kReservedNames), name) !=
      std::end(kReservedNames)) {
    return "is a keyword, a standard macro or a name of the C, C++ or POSIX library";
  }
  // Compared in lower case because a file system that ignores case would take Math.h for math.h.
  std::string lower(name);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  if (std::find(std::begin(kStandardHeaders), std::end(kStandardHeaders), lower) !=
      std::end(kStandardHeaders)) {
    return "would name a header that hides the standard <" + lower + ".h>";
  }
  return {};
}

}  // namespace tolven::embed
