#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "cli/options.hpp"
#include "convert/output_buffer.hpp"

namespace tolven {

// The column of the source text, as tab expansion reads it. Keeps `column % tabStop`
// alongside the column itself, so expanding a tab costs no division.
class SourceColumn {
 public:
  explicit SourceColumn(std::uint32_t tabStop) : tabStop_(tabStop) {}

  std::uint32_t column() const { return column_; }

  void advance() {
    if (++column_ == 0) {
      intoStop_ = 0;  // the 32-bit column wrapped: 0 is a multiple of every tab stop
    } else if (++intoStop_ == tabStop_) {
      intoStop_ = 0;
    }
  }
  void backspace() {
    if (column_ == 0) return;
    --column_;
    intoStop_ = intoStop_ == 0 ? tabStop_ - 1 : intoStop_ - 1;
  }
  void reset() { column_ = intoStop_ = 0; }
  // Moves to the next tab stop; returns the number of spaces that takes, 1 to tabStop.
  std::uint32_t tab() {
    std::uint32_t spaces = tabStop_ - intoStop_;
    column_ += spaces;
    // Only a column that wrapped past 2^32 lands off a tab stop; that rare case divides.
    intoStop_ = column_ < spaces ? column_ % tabStop_ : 0;
    return spaces;
  }
  // For tests: start at any column.
  void setColumn(std::uint32_t column) {
    column_ = column;
    intoStop_ = tabStop_ == 0 ? 0 : column % tabStop_;
  }

 private:
  std::uint32_t tabStop_;
  std::uint32_t column_ = 0;
  std::uint32_t intoStop_ = 0;
};

// Writes `char name[]=` and one string literal: each byte becomes a piece (itself, an
// escape, a run of spaces for a tab, or nothing), and a line is split once it holds 65
// or more piece characters and another byte follows.
class StringLiteralWriter {
 public:
  static constexpr std::int16_t kSplitAt = 65;
  static constexpr std::size_t kLongestPiece = 16;
  // Split (quote and line end), opening quote, piece.
  static constexpr std::size_t kMaxOutputPerByte = 1 + kLineEnd.size() + 1 + kLongestPiece;

  explicit StringLiteralWriter(const Options& options);

  void prologue(OutputBuffer& out, std::string_view variableName);

  char* perByte(char* out, std::uint8_t byte) {
    const Piece& piece = pieces_[byte];
    std::uint32_t length = piece.length;
    switch (piece.column) {
      case ColumnEffect::kNone:
        break;
      case ColumnEffect::kAdvance:
        column_.advance();
        break;
      case ColumnEffect::kBackspace:
        column_.backspace();
        break;
      case ColumnEffect::kReset:
        column_.reset();
        break;
      case ColumnEffect::kTab:
        length = column_.tab();
        break;
      case ColumnEffect::kZero:
        zeroSeen_ = true;
        break;
    }
    if (lineLength_ == 0 && !lastPieceEmpty_) {
      *out++ = '"';
      ++literalLength_;
    }
    // Fixed-size copies; only `length` characters are kept.
    if (piece.column == ColumnEffect::kTab) {
      std::memcpy(out, kSpaces, kLongestPiece);
    } else {
      std::memcpy(out, piece.text, sizeof(piece.text));
    }
    out += length;
    pieceLength_ = static_cast<std::uint16_t>(length);
    lastPieceEmpty_ = length == 0;
    literalLength_ += length;
    return out;
  }

  char* betweenBytes(char* out) {
    lineLength_ = static_cast<std::int16_t>(lineLength_ + pieceLength_);
    if (lineLength_ >= kSplitAt) {
      *out++ = '"';
      std::memcpy(out, kLineEnd.data(), kLineEnd.size());
      out += kLineEnd.size();
      lineLength_ = 0;
      ++literalLength_;
    }
    return out;
  }

  void epilogue(OutputBuffer& out);

  bool zeroSeen() const { return zeroSeen_; }
  std::uint64_t literalLength() const { return literalLength_; }

 private:
  enum class ColumnEffect : std::uint8_t { kNone, kAdvance, kBackspace, kReset, kTab, kZero };
  struct Piece {
    char text[8];
    std::uint8_t length;
    ColumnEffect column;
  };
  static constexpr char kSpaces[kLongestPiece + 1] = "                ";

  std::array<Piece, 256> pieces_;
  SourceColumn column_;
  std::int16_t lineLength_ = 0;
  std::uint16_t pieceLength_ = 0;
  bool lastPieceEmpty_ = false;
  bool zeroSeen_ = false;
  // Wider than the 32 bits it needs for any sane file, so a huge literal cannot wrap
  // around below the warning threshold.
  std::uint64_t literalLength_ = 0;
};

}  // namespace tolven
