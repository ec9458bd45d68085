/*
 * Escapes the text placed around the converted data, in one pass over each input. The two kinds of
 * quoted string share octalQuoted and differ only in the characters they add to the escaped set.
 */
#include "convert/c_text.hpp"

#include "c_names.hpp"

namespace tolven {

std::string commentSafe(std::string_view text, CommentBytes bytes) {
  const bool asciiOnly = bytes == CommentBytes::kAsciiOnly;
  std::string safe;
  safe.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    char shown = c;
    if (asciiOnly && !isPrintableAscii(c)) {
      shown = '?';
    } else if (c == '\r' || c == '\n') {
      shown = ' ';
    }
    const char previous = safe.empty() ? '\0' : safe.back();
    if ((previous == '*' && shown == '/') || (asciiOnly && previous == '/' && shown == '*')) {
      safe += ' ';
    }
    safe += shown;
  }
  return safe;
}

std::string octalQuoted(std::string_view text, std::string_view escaped) {
  std::string quoted = "\"";
  quoted.reserve(text.size() + 2);
  for (char c : text) {
    if (isPrintableAscii(c) && escaped.find(c) == std::string_view::npos) {
      quoted += c;
      continue;
    }
    // Unsigned, so that bytes from 0x80 up also give digits 0 to 7. A line feed, 10, becomes \012.
    const auto byte = static_cast<unsigned char>(c);
    const char digits[4] = {'\\', static_cast<char>('0' + (byte >> 6)),
                            static_cast<char>('0' + ((byte >> 3) & 7)),
                            static_cast<char>('0' + (byte & 7))};
    quoted.append(digits, sizeof digits);
  }
  return quoted + "\"";
}

std::string cStringLiteral(std::string_view bytes) { return octalQuoted(bytes, "\"\\?"); }

std::string assemblerString(std::string_view text) { return octalQuoted(text, "\"\\"); }

std::string asmText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\\' || c == '"' || c == '?') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The doubled backslash leaves \n as two characters inside the literal; the last \n ends the
// generated source line.
std::string asmStatement(std::string_view line) { return "    \"" + asmText(line) + "\\n\"\n"; }

}  // namespace tolven
