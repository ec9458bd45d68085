#pragma once

// What makes a C name, for the tool's /v: check and tolven-embed's names alike: fixed ASCII
// classes, no locale, no byte above 0x7F.

#include <cstddef>
#include <string_view>

namespace tolven {

// Longest variable name; the tool keeps it in a field of 100 characters with its terminator.
inline constexpr std::size_t kMaxVariableNameLength = 99;

constexpr bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
// Only A to Z fold; bytes from 0x80 up stay as they are and match no letter.
constexpr char toAsciiLower(char c) {
  return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr bool isPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

// A letter, a digit or an underscore.
constexpr bool isCNameCharacter(char c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == '_'; }

// Non-empty, C name characters only, and no digit first.
constexpr bool isCIdentifier(std::string_view text) {
  if (text.empty() || isAsciiDigit(text.front())) return false;
  for (char c : text) {
    if (!isCNameCharacter(c)) return false;
  }
  return true;
}

}  // namespace tolven
