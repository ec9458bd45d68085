#pragma once

// Reads the generated C back into bytes, the way a compiler would, for tests and fuzzers.
// Each decoder takes the text after the declaration line and gives nothing back when the
// text is malformed or breaks the layout rules of its form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolven {

struct DecodedArray {
  std::string bytes;
  std::vector<std::size_t> itemsPerLine;
};

// "\t{\n\t" items "\n\t};", items six characters wide, separated by ", ", eight to a line.
inline std::optional<DecodedArray> decodeArrayInitializer(std::string_view text) {
  constexpr std::string_view kOpen = "\t{\n\t";
  constexpr std::string_view kClose = "\n\t};";
  if (!text.starts_with(kOpen) || !text.ends_with(kClose)) return std::nullopt;
  text = text.substr(kOpen.size(), text.size() - kOpen.size() - kClose.size());
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  DecodedArray decoded;
  std::size_t onLine = 0;
  for (std::size_t at = 0;;) {
    std::string_view item = text.substr(at, 6);
    if (item.size() != 6 || item[5] != '\'') return std::nullopt;
    if (item.starts_with("   '")) {
      char c = item[4];
      if (c == '\\' || c == '\'' || c == '"' || c == '?' ||
          (static_cast<unsigned char>(c) < 0x20) || c == 0x7F) {
        return std::nullopt;
      }
      decoded.bytes += c;
    } else if (item.starts_with("'\\x")) {
      int high = hexValue(item[3]), low = hexValue(item[4]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded.bytes += static_cast<char>(high * 16 + low);
    } else {
      return std::nullopt;
    }
    ++onLine;
    at += 6;
    if (at == text.size()) break;
    if (text.substr(at, 2) != ", ") return std::nullopt;
    at += 2;
    if (text.substr(at, 2) == "\n\t") {
      decoded.itemsPerLine.push_back(onLine);
      onLine = 0;
      at += 2;
    }
  }
  decoded.itemsPerLine.push_back(onLine);
  return decoded;
}

struct DecodedString {
  std::string bytes;
  std::vector<std::size_t> lineLengths;  // characters between the quotes of each line
};

// Adjacent literals, one or more segments a line, the last line ending in "\";".
// Each line must decode on its own: a split never falls inside a piece.
inline std::optional<DecodedString> decodeStringLiteral(std::string_view text) {
  if (!text.ends_with("\";")) return std::nullopt;
  text.remove_suffix(1);
  DecodedString decoded;
  auto isHex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  auto hexValue = [](char c) {
    return c <= '9' ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
  };
  std::size_t lineStart = 0;
  while (lineStart < text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') return std::nullopt;
    decoded.lineLengths.push_back(line.size() - 2);
    bool inside = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      char c = line[i];
      if (!inside) {
        if (c != '"') return std::nullopt;
        inside = true;
        continue;
      }
      if (c == '"') {
        inside = false;
        continue;
      }
      if (c != '\\') {
        if (c == '\n' || c == '\r') return std::nullopt;
        decoded.bytes += c;
        continue;
      }
      if (++i >= line.size()) return std::nullopt;
      switch (line[i]) {
        case 'a':
          decoded.bytes += '\a';
          break;
        case 'b':
          decoded.bytes += '\b';
          break;
        case 't':
          decoded.bytes += '\t';
          break;
        case 'n':
          decoded.bytes += '\n';
          break;
        case 'v':
          decoded.bytes += '\v';
          break;
        case 'f':
          decoded.bytes += '\f';
          break;
        case 'r':
          decoded.bytes += '\r';
          break;
        case '"':
          decoded.bytes += '"';
          break;
        case '\'':
          decoded.bytes += '\'';
          break;
        case '?':
          decoded.bytes += '?';
          break;
        case '\\':
          decoded.bytes += '\\';
          break;
        case 'x': {
          unsigned value = 0;
          std::size_t digits = 0;
          while (i + 1 < line.size() && isHex(line[i + 1])) {
            value = value * 16 + static_cast<unsigned>(hexValue(line[++i]));
            if (++digits > 2) return std::nullopt;
          }
          if (digits == 0) return std::nullopt;
          decoded.bytes += static_cast<char>(value);
          break;
        }
        default: {
          if (line[i] < '0' || line[i] > '7') return std::nullopt;
          unsigned value = 0;
          std::size_t digits = 0;
          for (--i; digits < 3 && i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '7';
               ++digits) {
            value = value * 8 + static_cast<unsigned>(line[++i] - '0');
          }
          if (value > 0xFF) return std::nullopt;
          decoded.bytes += static_cast<char>(value);
        }
      }
    }
    if (inside) return std::nullopt;
    lineStart = lineEnd + 1;
  }
  return decoded;
}

// One C string literal, as a compiler reads it: its bytes, or nothing when it is malformed.
inline std::optional<std::string> decodeQuoted(std::string_view literal) {
  auto decoded = decodeStringLiteral(std::string(literal) + ";");
  if (!decoded || decoded->lineLengths.size() != 1) return std::nullopt;
  return decoded->bytes;
}

// What a single embed's NAME.c defines and NAME.h declares, read back as a compiler reads
// them: the definition's bytes (an empty array's one zero item included) and the size.
struct DecodedEmbed {
  std::optional<std::string> data;  // none when the definition is malformed
  std::optional<std::string> size;  // the digits of NAME_size for C; none without one
};

inline DecodedEmbed decodeEmbed(std::string_view source, std::string_view header,
                                const std::string& name, bool stringForm) {
  DecodedEmbed decoded;
  const std::string declaration =
      std::string("const ") + (stringForm ? "char " : "unsigned char ") + name + "[]=\n";
  const std::size_t start = source.find(declaration);
  // The definition ends where the declaration that gives its length begins (the first after
  // it: a bundle's shared data source holds several).
  const std::size_t end = start == std::string_view::npos
                              ? start
                              : source.find("\nextern const ", start + declaration.size());
  if (start != std::string_view::npos && end != std::string_view::npos && end > start) {
    const std::string_view body =
        source.substr(start + declaration.size(), end - start - declaration.size());
    if (stringForm) {
      if (auto literal = decodeStringLiteral(body)) decoded.data = literal->bytes;
    } else if (auto array = decodeArrayInitializer(body)) {
      decoded.data = array->bytes;
    }
  }
  const std::string key = "#define " + name + "_size ((size_t)";
  std::size_t at = header.find(key);
  if (at != std::string_view::npos) {
    at += key.size();
    decoded.size = std::string(header.substr(at, header.find(')', at) - at));
  }
  return decoded;
}

}  // namespace tolven
