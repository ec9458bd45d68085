#pragma once

// The two output forms written the slow, obvious way: one byte at a time, each rule as it
// reads, nothing precomputed. Tests hold the fast writers to these, byte for byte.

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/run_conversion.hpp"
#include "convert/writers.hpp"

namespace tolven::reference {

inline std::string hex(std::uint8_t byte, const char* digits) {
  std::string text;
  if (byte >= 0x10) text += digits[byte >> 4];
  text += digits[byte & 0xF];
  return text;
}

// Everything the array writer puts after the header comment.
inline std::string arrayForm(std::string_view bytes, const ConversionRequest& options,
                             std::string_view lineEnd) {
  std::string out = "unsigned char " + options.variableName + "[]=" + std::string(lineEnd) + "\t{" +
                    std::string(lineEnd) + "\t";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (i > 0) {
      out += ", ";
      if (i % 8 == 0) {
        out += lineEnd;
        out += "\t";
      }
    }
    bool character = !options.form.hexAll && isPrintableByte(byte) && byte != '\\' && byte != '?' &&
                     byte != '\'' && byte != '"';
    if (character) {
      out += "   '";
      out += static_cast<char>(byte);
      out += "'";
    } else {
      const std::string digits = hex(byte, "0123456789ABCDEF");
      out += "'\\x";
      if (digits.size() == 1) out += '0';
      out += digits;
      out += "'";
    }
  }
  out += lineEnd;
  out += "\t};";
  return out;
}

struct StringResult {
  std::string text;  // everything after the header comment
  bool zeroSeen = false;
  std::uint64_t literalLength = 0;
};

// Whether bytes[i] is one of the three of a bidirectional control, looked for around it.
inline bool inBidiControl(std::string_view bytes, std::size_t i) {
  for (std::size_t lead = i >= 2 ? i - 2 : 0; lead <= i; ++lead) {
    if (lead + 2 < bytes.size() && static_cast<std::uint8_t>(bytes[lead]) == 0xE2 &&
        isBidiControl(static_cast<std::uint8_t>(bytes[lead + 1]),
                      static_cast<std::uint8_t>(bytes[lead + 2]))) {
      return true;
    }
  }
  return false;
}

// The string writer's rules, step by step: the opening quote written before a piece when
// no line is open, the line length brought up to date between bytes. With
// BidiControls::kEscaped, each byte of a bidirectional control is a three-digit octal escape.
inline StringResult stringForm(std::string_view bytes, const ConversionRequest& options,
                               std::string_view lineEnd,
                               BidiControls bidi = BidiControls::kAsBytes) {
  StringResult result;
  std::string& out = result.text;
  out = "char ";
  out += options.variableName;
  out += "[]=";
  out += lineEnd;
  std::uint32_t column = 0;
  int lineLength = 0;
  std::size_t pieceLength = 0;
  bool lastPieceEmpty = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<std::uint8_t>(bytes[i]);
    if (i > 0) {  // the between-bytes step
      lineLength += static_cast<int>(pieceLength);
      if (lineLength >= 65) {
        out += "\"";
        out += lineEnd;
        lineLength = 0;
        result.literalLength += 1;
      }
    }
    if (isPrintableByte(b)) ++column;
    std::string piece;
    switch (b) {
      case 0x00:
        piece = "\"\"\\0\"\"";
        result.zeroSeen = true;
        break;
      case 0x07:
        piece = "\\a";
        break;
      case 0x08:
        piece = "\\b";
        if (column > 0) --column;
        break;
      case 0x09:
        if (options.form.tabStop == 0) {
          piece = "\\t";
        } else {
          std::uint32_t spaces = options.form.tabStop - column % options.form.tabStop;
          piece = std::string(spaces, ' ');
          column += spaces;
        }
        break;
      case 0x0A:
        piece = options.form.keepLF ? "\\n" : " ";
        column = 0;
        break;
      case 0x0B:
        piece = "\\v";
        break;
      case 0x0C:
        piece = "\\f";
        break;
      case 0x0D:
        piece = options.form.keepCR ? "\\r" : "";
        column = 0;
        break;
      case '"':
        piece = "\\\"";
        break;
      case '\'':
        piece = "\\'";
        break;
      case '?':
        piece = "\\?";
        break;
      case '\\':
        piece = "\\\\";
        break;
      default:
        if (b == 0x1A && !options.form.keepCtrlZ) {
          piece = "";
        } else if (isPrintableByte(b)) {
          piece = std::string(1, static_cast<char>(b));
        } else {
          piece = "\"\"\\x";
          piece += hex(b, "0123456789abcdef");
          piece += "\"\"";
        }
    }
    if (bidi == BidiControls::kEscaped && inBidiControl(bytes, i)) {
      piece = "\\";
      for (int shift : {6, 3, 0}) piece += static_cast<char>('0' + ((b >> shift) & 7));
    }
    if (lineLength == 0 && !lastPieceEmpty) {
      out += "\"";
      result.literalLength += 1;
    }
    out += piece;
    pieceLength = piece.size();
    lastPieceEmpty = piece.empty();
    result.literalLength += piece.size();
  }
  out += "\";";
  result.literalLength += 2;
  return result;
}

}  // namespace tolven::reference
