#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "convert/form.hpp"
#include "convert/output_buffer.hpp"
#include "convert/plain_bytes.hpp"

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
  // `count` times advance(), for a run of plain bytes: one division per run, not per byte.
  void advanceBy(std::uint32_t count) {
    std::uint32_t before = column_;
    column_ += count;
    if (column_ < before) {
      intoStop_ = column_ % tabStop_;  // wrapped past 2^32
    } else {
      intoStop_ += count;
      if (intoStop_ >= tabStop_) intoStop_ %= tabStop_;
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
//
// Most bytes of text, and most of random data, are plain: they stand for themselves.
// The writer walks 64 bytes at a time from one event to the next (a byte to escape, found
// sixteen at a time; or a split, whose place in a plain run is worked out, not tested byte
// by byte) and copies the plain runs between them whole. Chunks dense with bytes to
// escape, and the last bytes of a block, go through the piece table byte by byte.
//
// With BidiControls::kEscaped each byte of a bidirectional control is a piece of its own, a
// three-digit octal escape (which no following digit extends): the vector search finds the
// controls' first byte, which text holds in every dash and curly quote, and looks at the two
// after it; only a chunk with a control in it goes piece by piece. A block that ends in what
// may begin a control keeps those bytes back until the next block (or the epilogue) tells.
template <LineEnd kLineEndKind = kPlatformLineEnd, BidiControls kBidi = BidiControls::kAsBytes>
class StringLiteralWriter {
  static constexpr bool kEscapeBidi = kBidi == BidiControls::kEscaped;

 public:
  static constexpr std::uint32_t kSplitAt = 65;
  static constexpr std::size_t kLongestPiece = 16;
  static constexpr std::string_view kEnd = lineEndText(kLineEndKind);
  // Split (quote, line end, quote) and piece; runs are stored 16 bytes at a time.
  static constexpr std::size_t kMaxOutputPerByte = 2 + kEnd.size() + kLongestPiece;
  // Written at a block's start for the (at most two) bytes kept back from the block before:
  // a split and an octal escape each. The byte cycle makes room for it beside the block's.
  static constexpr std::size_t kMaxHeldOutput = kEscapeBidi ? 2 * (2 + kEnd.size() + 4) : 0;

  explicit StringLiteralWriter(const FormOptions& options);

  void prologue(OutputBuffer& out, std::string_view variableName);

  char* perByte(char* out, std::uint8_t byte) { return writeBlock(out, &byte, 1); }

  // betweenBytes and perByte for each of `count` bytes.
  char* writeBytes(char* out, const std::uint8_t* bytes, std::size_t count) {
    return writeBlock(out, bytes, count);
  }

  void epilogue(OutputBuffer& out);

  bool zeroSeen() const { return state_.zeroSeen; }
  std::uint64_t literalLength() const { return state_.literalLength; }

 private:
  enum class ColumnEffect : std::uint8_t { kNone, kAdvance, kBackspace, kReset, kTab };
  struct alignas(16) Piece {  // a power of two, so a row is found by a shift
    char text[8];
    std::uint8_t length;
    ColumnEffect column;  // kNone for every byte when no tab stop is set
  };
  struct State {
    SourceColumn column;
    std::uint32_t lineChars = 0;  // piece characters on the current literal line
    bool zeroSeen = false;
    // Wider than the 32 bits it needs for any sane file, so a huge literal cannot wrap
    // around below the warning threshold.
    std::uint64_t literalLength = 0;
    std::uint8_t held[2] = {};  // kept back at a block's end (BidiControls::kEscaped)
    std::uint8_t heldCount = 0;
  };
  static constexpr char kSpaces[kLongestPiece + 1] = "                ";
  static constexpr std::string_view kSplit = kEnd.size() == 1 ? "\"\n\"" : "\"\r\n\"";
  static_assert(kMaxHeldOutput == 0 || kMaxHeldOutput == 2 * (kSplit.size() + 4));

  static std::uint32_t applyEffect(SourceColumn& column, ColumnEffect effect, char* out,
                                   std::uint32_t length) {
    switch (effect) {
      case ColumnEffect::kNone:
        break;
      case ColumnEffect::kAdvance:
        column.advance();
        break;
      case ColumnEffect::kBackspace:
        column.backspace();
        break;
      case ColumnEffect::kReset:
        column.reset();
        break;
      case ColumnEffect::kTab:
        std::memcpy(out, kSpaces, kLongestPiece);
        return column.tab();
    }
    return length;
  }

  // Chunks with more bytes to escape than this go piece by piece: past it a walk pays
  // more for its events than the table costs per byte (chosen with cachegrind's branch
  // simulator on random, text and executable data; zeros go piece by piece either way).
  static constexpr std::uint32_t kDenseChunk = 16;

  // std::popcount without the instruction (not in the x86-64 baseline) is a library call.
  static std::uint32_t bitCount(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<std::uint32_t>((bits * 0x0101010101010101u) >> 56);
  }

  // isBidiControl without a branch, for the lead bytes of a chunk: bit (second - 0x80) * 256
  // + third is set for each control, with second 0x80 or 0x81.
  static constexpr std::array<std::uint64_t, 8> kBidiPairs = [] {
    std::array<std::uint64_t, 8> bits{};
    for (unsigned pair = 0; pair < 512; ++pair) {
      const bool control = isBidiControl(static_cast<std::uint8_t>(0x80 + (pair >> 8)),
                                         static_cast<std::uint8_t>(pair & 0xFF));
      bits[pair >> 6] |= std::uint64_t{control} << (pair & 63);
    }
    return bits;
  }();

  static std::uint64_t bidiLeadMask64(const std::uint8_t* at) {
    std::uint64_t leads = 0;
    for (int part = 0; part < 4; ++part) {
      leads |= std::uint64_t{bidiLeadMask16(at + part * 16)} << (part * 16);
    }
    return leads;
  }

  // Whether a control begins at one of the `leads` (bits of the lead bytes among the 64 from
  // `at`); reads the two bytes after the last lead.
  static bool controlAmong(const std::uint8_t* at, std::uint64_t leads) {
    std::uint64_t found = 0;
    for (; leads != 0; leads &= leads - 1) {
      const std::uint8_t* lead = at + std::countr_zero(leads);
      const unsigned pair = ((unsigned{lead[1]} << 8) | lead[2]) - 0x8000;
      found |= (kBidiPairs[(pair >> 6) & 7] >> (pair & 63)) & std::uint64_t{pair < 512};
    }
    return found != 0;
  }

  // The state of one writeBytes, in locals that no store through the cursor can reach.
  template <bool kTrackColumn>
  struct Run {
    const Piece* pieces;
    char* out;
    std::uint32_t line;  // piece characters on the current literal line
    std::size_t splits = 0;
    SourceColumn column;
    // Bytes of a control that the last walk wrote past its end, which the next one skips.
    std::uint32_t carry = 0;

    // The split that comes between two bytes once the line is full.
    void splitIfFull() {
      if (line >= kSplitAt) [[unlikely]] {
        std::memcpy(out, kSplit.data(), kSplit.size());
        out += kSplit.size();
        line = 0;
        ++splits;
      }
    }

    void piece(std::uint8_t byte) {
      const Piece& piece = pieces[byte];
      std::uint32_t length = piece.length;
      std::memcpy(out, piece.text, sizeof(piece.text));  // only `length` characters are kept
      if constexpr (kTrackColumn) {
        if (piece.column != ColumnEffect::kNone) {
          length = applyEffect(column, piece.column, out, length);
        }
      }
      out += length;
      line += length;
    }

    // A byte of a control: "\ooo".
    void octal(std::uint8_t byte) {
      out[0] = '\\';
      out[1] = static_cast<char>('0' + (byte >> 6));
      out[2] = static_cast<char>('0' + ((byte >> 3) & 7));
      out[3] = static_cast<char>('0' + (byte & 7));
      out += 4;
      line += 4;
      if constexpr (kTrackColumn) column.advance();
    }

    // The three bytes of a control, with the splits that fall due between them. The line is
    // not full before the first (a split was due there and has been written).
    void control(const std::uint8_t* bytes) {
      octal(bytes[0]);
      splitIfFull();
      octal(bytes[1]);
      splitIfFull();
      octal(bytes[2]);
    }

    void pieceByPiece(const std::uint8_t* bytes, std::size_t count) {
      for (std::size_t i = 0; i < count; ++i) {
        splitIfFull();
        piece(bytes[i]);
      }
    }

    // pieceByPiece with the controls escaped: up to `readable` bytes may be read, so that a
    // control beginning among the last two of the count is seen whole (it may then end past
    // the count: `carry`). A function of its own, so the tool's walk stays as it is.
    void pieceByPieceEscaping(const std::uint8_t* bytes, std::size_t count, std::size_t readable) {
      std::size_t i = carry;
      for (; i < count; ++i) {
        splitIfFull();
        if (bytes[i] == kBidiControlLead && i + 2 < readable &&
            isBidiControl(bytes[i + 1], bytes[i + 2])) [[unlikely]] {
          control(bytes + i);
          i += 2;
          continue;
        }
        piece(bytes[i]);
      }
      carry = static_cast<std::uint32_t>(i - count);
    }

    // Copies `count` plain bytes of a chunk: 32 at once, as most runs of text are no longer,
    // then 16 at a time, the last copy running past them (a chunk has room to read).
    void copyPlain(const std::uint8_t* from, std::uint32_t count) {
      std::memcpy(out, from, 32);
      for (std::uint32_t done = 32; done < count; done += 16) {
        std::memcpy(out + done, from + done, 16);
      }
      out += count;
    }

    // 64 bytes walked from one event to the next: a byte to escape, or the split that
    // falls due inside a run of plain bytes. Reads 96 bytes from `at`; at least one byte
    // follows the chunk, so a split due at its end may be written.
    void chunk(const std::uint8_t* at) {
      std::uint64_t others = 0;
      for (int part = 0; part < 4; ++part) {
        const std::uint8_t* window = at + part * 16;
        others |= std::uint64_t{otherByteMask16(window)} << (part * 16);
      }
      if constexpr (kEscapeBidi) {
        // A control, or the end of one from the chunk before: piece by piece, which writes
        // the controls. Text has plenty of lead bytes (dashes, quotes) and next to no
        // controls, so the walk below never sees either.
        if (carry != 0 || (anyBidiLead64(at) && controlAmong(at, bidiLeadMask64(at))))
            [[unlikely]] {
          for (int part = 0; part < 4; ++part) {
            pieceByPieceEscaping(at + part * 16, 16, static_cast<std::size_t>(96 - part * 16));
          }
          return;
        }
      }
      // Dense with bytes to escape (zeros, binary tables): piece by piece costs less.
      if (bitCount(others) > kDenseChunk) {
        // A loop, not four copies: sixteen split tests the predictor knows, not sixty-four
        // (unrolled, zeros ran 6 % slower).
        for (int part = 0; part < 4; ++part) pieceByPiece(at + part * 16, 16);
        return;
      }
      std::uint32_t next = 0;  // the first byte not yet written
      for (; others != 0; others &= others - 1) {
        const auto other = static_cast<std::uint32_t>(std::countr_zero(others));
        plainUpTo(at, next, other);
        piece(at[other]);  // any split due before it was written with the run
        next = other + 1;
      }
      plainUpTo(at, next, 64);
    }

    // The plain bytes from `next` to `stop` (a byte to escape, or the chunk's end), with
    // the splits that fall due among them.
    void plainUpTo(const std::uint8_t* at, std::uint32_t next, std::uint32_t stop) {
      if constexpr (kTrackColumn) column.advanceBy(stop - next);
      for (;;) {
        // Where the line fills, worked out without a branch (whether it is full already
        // cannot be predicted from the last time); only whether that falls in this run is
        // tested.
        const std::uint32_t due =
            next + static_cast<std::uint32_t>(std::max(static_cast<int>(kSplitAt - line), 0));
        if (due > stop) break;
        copyPlain(at + next, due - next);
        std::memcpy(out, kSplit.data(), kSplit.size());
        out += kSplit.size();
        ++splits;
        line = 0;
        next = due;
      }
      copyPlain(at + next, stop - next);
      line += stop - next;
    }
  };

  // Two walks: 64-byte chunks from one event to the next while a chunk and its reading
  // margin fit, and piece by piece for the rest of the block (and for dense chunks).
  template <bool kTrackColumn>
  char* write(char* out, const std::uint8_t* bytes, std::size_t count) {
    Run<kTrackColumn> run{pieces_.data(), out, state_.lineChars, 0, state_.column};
    std::size_t kept = 0;  // bytes at the end that may begin a control
    if constexpr (kEscapeBidi) {
      const std::size_t taken = releaseHeld(run, bytes, count);
      bytes += taken;
      count -= taken;
      if (count >= 1 && bytes[count - 1] == kBidiControlLead) {
        kept = 1;
      } else if (count >= 2 && bytes[count - 2] == kBidiControlLead &&
                 continuesBidiControl(bytes[count - 1])) {
        kept = 2;
      }
      std::memcpy(state_.held, bytes + count - kept, kept);
      state_.heldCount += static_cast<std::uint8_t>(kept);  // none are held when some are kept
    }
    const std::uint8_t* end = bytes + count;
    const std::uint8_t* at = bytes;
    for (; end - at >= 96; at += 64) run.chunk(at);
    if constexpr (kEscapeBidi) {
      const auto rest = static_cast<std::size_t>(end - at);
      run.pieceByPieceEscaping(at, rest - kept, rest);
    } else {
      run.pieceByPiece(at, static_cast<std::size_t>(end - at));
    }
    state_.lineChars = run.line;
    state_.column = run.column;
    // Every character written counts toward the literal's length but the splits' line ends.
    state_.literalLength += static_cast<std::size_t>(run.out - out) - run.splits * kEnd.size();
    return run.out;
  }

  // The bytes kept back at the end of the block before, now that the bytes after them are
  // known (none: the data has ended): a control with them, or each as its own piece. Returns
  // how many bytes of this block went into the control, or were kept back with them.
  template <class R>
  std::size_t releaseHeld(R& run, const std::uint8_t* bytes, std::size_t count) {
    const std::size_t held = state_.heldCount;
    if (held == 0) return 0;
    std::uint8_t joined[3] = {state_.held[0], state_.held[1], 0};
    const std::size_t taken = std::min(count, 3 - held);
    std::memcpy(joined + held, bytes, taken);
    if (held + taken == 3 && isBidiControl(joined[1], joined[2])) {
      run.splitIfFull();
      run.control(joined);
      state_.heldCount = 0;
      return taken;
    }
    if (held + taken == 2 && taken == 1 && continuesBidiControl(joined[1])) {
      state_.held[1] = joined[1];  // still the beginning of a control
      state_.heldCount = 2;
      return 1;
    }
    for (std::size_t i = 0; i < held; ++i) {
      run.splitIfFull();
      run.piece(state_.held[i]);
    }
    state_.heldCount = 0;
    return 0;
  }

  char* writeBlock(char* out, const std::uint8_t* bytes, std::size_t count) {
    // Zero bytes are no concern of the per-byte path: one search per block finds them.
    if (!state_.zeroSeen && std::memchr(bytes, 0, count) != nullptr) state_.zeroSeen = true;
    return trackColumn_ ? write<true>(out, bytes, count) : write<false>(out, bytes, count);
  }

  std::array<Piece, 256> pieces_;
  bool trackColumn_;
  State state_;
};

}  // namespace tolven
