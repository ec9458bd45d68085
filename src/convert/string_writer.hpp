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
//
// A line is opened only in two places: right after the declaration (the cycle always
// hands over a byte next) and by a split (which happens only when a byte follows). So
// the split writes the next line's opening quote itself, and a line that begins with
// empty pieces still gets exactly one quote.
class StringLiteralWriter {
 public:
  static constexpr std::int16_t kSplitAt = 65;
  static constexpr std::size_t kLongestPiece = 16;
  // Split (quote, line end, quote) and piece.
  static constexpr std::size_t kMaxOutputPerByte = 2 + kLineEnd.size() + kLongestPiece;

  explicit StringLiteralWriter(const Options& options);

  void prologue(OutputBuffer& out, std::string_view variableName);
  char* perByte(char* out, std::uint8_t byte) { return perByte(state_, out, byte); }
  // betweenBytes and perByte for each of `count` bytes.
  char* writeBytes(char* out, const std::uint8_t* bytes, std::size_t count) {
    State state = state_;  // a local copy: no store through `out` can reach it
    for (std::size_t i = 0; i < count; ++i) {
      out = betweenBytes(state, out);
      out = perByte(state, out, bytes[i]);
    }
    state_ = state;
    return out;
  }
  void epilogue(OutputBuffer& out);

  bool zeroSeen() const { return state_.zeroSeen; }
  std::uint64_t literalLength() const { return state_.literalLength; }

 private:
  enum class ColumnEffect : std::uint8_t { kNone, kAdvance, kBackspace, kReset, kTab, kZero };
  struct Piece {
    char text[8];
    std::uint8_t length;
    ColumnEffect column;
  };
  struct State {
    SourceColumn column;
    std::int16_t lineLength = 0;
    std::uint16_t pieceLength = 0;
    bool zeroSeen = false;
    // Wider than the 32 bits it needs for any sane file, so a huge literal cannot wrap
    // around below the warning threshold.
    std::uint64_t literalLength = 0;
  };
  static constexpr char kSpaces[kLongestPiece + 1] = "                ";
  static constexpr std::string_view kSplit = kLineEnd.size() == 1 ? "\"\n\"" : "\"\r\n\"";

  char* perByte(State& state, char* out, std::uint8_t byte) const {
    const Piece& piece = pieces_[byte];
    std::uint32_t length = piece.length;
    // Fixed-size copies; only `length` characters are kept.
    std::memcpy(out, piece.text, sizeof(piece.text));
    // Without a tab stop only the zero byte has an effect, so this is rarely taken.
    if (piece.column != ColumnEffect::kNone) [[unlikely]] {
      length = applyEffect(state, piece.column, out, length);
    }
    state.pieceLength = static_cast<std::uint16_t>(length);
    state.literalLength += length;
    return out + length;
  }

  static std::uint32_t applyEffect(State& state, ColumnEffect effect, char* out,
                                   std::uint32_t length) {
    switch (effect) {
      case ColumnEffect::kNone:
        break;
      case ColumnEffect::kAdvance:
        state.column.advance();
        break;
      case ColumnEffect::kBackspace:
        state.column.backspace();
        break;
      case ColumnEffect::kReset:
        state.column.reset();
        break;
      case ColumnEffect::kTab:
        std::memcpy(out, kSpaces, kLongestPiece);
        return state.column.tab();
      case ColumnEffect::kZero:
        state.zeroSeen = true;
        break;
    }
    return length;
  }

  static char* betweenBytes(State& state, char* out) {
    state.lineLength = static_cast<std::int16_t>(state.lineLength + state.pieceLength);
    if (state.lineLength >= kSplitAt) {
      std::memcpy(out, kSplit.data(), kSplit.size());
      out += kSplit.size();
      state.lineLength = 0;
      state.literalLength += 2;  // the closing and the opening quote; the line end is not counted
    }
    return out;
  }

  std::array<Piece, 256> pieces_;
  State state_;
};

}  // namespace tolven
