#pragma once

// Checks of generated C that need no compiler, for the tests of the templates.

#include <string>
#include <string_view>
#include <vector>

namespace tolven::testing {

inline bool holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The preprocessor's view of a generated text: every #if closed, no #elif or #else outside
// one or after its #else. The texts are put together from templates, some of which open a
// conditional that another closes (the placement), so a piece lost shows here.
inline bool conditionalsBalance(std::string_view text, std::string& why) {
  std::vector<bool> elsed;
  std::size_t line = 1;
  for (std::size_t at = 0; at < text.size(); ++line) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view row = text.substr(at, end - at);
    at = end + 1;
    const auto is = [&row](std::string_view directive) { return row.rfind(directive, 0) == 0; };
    if (is("#if")) {
      elsed.push_back(false);
    } else if (is("#elif") || is("#else") || is("#endif")) {
      if (elsed.empty() || (!is("#endif") && elsed.back())) {
        why = "line " + std::to_string(line) + ": " + std::string(row);
        return false;
      }
      if (is("#endif")) {
        elsed.pop_back();
      } else if (is("#else")) {
        elsed.back() = true;
      }
    }
  }
  why = std::to_string(elsed.size()) + " left open";
  return elsed.empty();
}

}  // namespace tolven::testing
