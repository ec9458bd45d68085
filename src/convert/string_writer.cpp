/*
 * Builds the table of 256 pieces that string literals are written from, and frames each literal
 * with its declaration and closing quote. The constructor first gives each byte a general entry
 * and then overwrites the special ones, so the later calls must stay after the loop.
 * writeStringLiteral runs the cycle and then copies the writer's zero flag and literal length into
 * the report.
 */
#include "convert/string_writer.hpp"

#include "convert/writers.hpp"

namespace tolven {

template <LineEnd kLineEndKind, BidiControls kBidi>
StringLiteralWriter<kLineEndKind, kBidi>::StringLiteralWriter(const FormOptions& options)
    : trackColumn_(options.tabStop != 0), state_{SourceColumn(options.tabStop)} {
  // The column is read only by tab expansion; without a tab stop nothing tracks it.
  const bool trackColumn = trackColumn_;
  // Without a tab stop each piece gets kNone, matching the walk that leaves the column alone.
  auto effect = [trackColumn](ColumnEffect e) { return trackColumn ? e : ColumnEffect::kNone; };
  auto set = [this](std::uint8_t byte, std::string_view text, ColumnEffect column) {
    Piece& piece = pieces_[byte];
    // The walk copies all eight characters of a piece and advances by its length, so the unused
    // ones need a defined value.
    std::memset(piece.text, 0, sizeof(piece.text));
    std::memcpy(piece.text, text.data(), text.size());
    piece.length = static_cast<std::uint8_t>(text.size());
    piece.column = column;
  };

  constexpr char kHexDigits[] = "0123456789abcdef";
  for (int value = 0; value < 256; ++value) {
    auto byte = static_cast<std::uint8_t>(value);
    if (isPrintableByte(byte)) {
      char text[1] = {static_cast<char>(byte)};
      set(byte, std::string_view(text, 1), effect(ColumnEffect::kAdvance));
    } else {
      // A segment of its own, so that a following hex digit stays a plain character.
      char text[8] = {'"', '"', '\\', 'x'};
      std::size_t length = 4;
      // The longest piece, such as ""\x1a"", fills the eight characters exactly; values below 0x10
      // use one digit.
      if (byte >= 0x10) text[length++] = kHexDigits[byte >> 4];
      text[length++] = kHexDigits[byte & 0xF];
      text[length++] = '"';
      text[length++] = '"';
      set(byte, std::string_view(text, length), ColumnEffect::kNone);
    }
  }
  set(0x00, "\"\"\\0\"\"", ColumnEffect::kNone);  // zeroSeen is found per block
  set(0x07, "\\a", ColumnEffect::kNone);
  set(0x08, "\\b", effect(ColumnEffect::kBackspace));
  // An expanded tab has no text of its own: the walk writes spaces and takes the length from the
  // column.
  if (trackColumn) {
    set(0x09, "", ColumnEffect::kTab);
  } else {
    set(0x09, "\\t", ColumnEffect::kNone);
  }
  set(0x0A, options.keepLF ? "\\n" : " ", effect(ColumnEffect::kReset));
  set(0x0B, "\\v", ColumnEffect::kNone);
  set(0x0C, "\\f", ColumnEffect::kNone);
  set(0x0D, options.keepCR ? "\\r" : "", effect(ColumnEffect::kReset));
  // When kept, the byte retains the hex escape from the loop.
  if (!options.keepCtrlZ) set(0x1A, "", ColumnEffect::kNone);
  for (std::uint8_t special : kBackslashBytes) {
    const char text[2] = {'\\', static_cast<char>(special)};
    set(special, std::string_view(text, 2), effect(ColumnEffect::kAdvance));
  }
}

template <LineEnd kLineEndKind, BidiControls kBidi>
void StringLiteralWriter<kLineEndKind, kBidi>::prologue(OutputBuffer& out,
                                                        std::string_view variableName) {
  out.append("char ");
  out.append(variableName);
  out.append("[]=");
  out.append(kEnd);
  out.append("\"");  // opens the first line
  // write() counts only what it produces, so the outer quotes and the semicolon are added by hand:
  // "abc"; counts 1 + 3 + 2 = 6.
  state_.literalLength += 1;
}

template <LineEnd kLineEndKind, BidiControls kBidi>
void StringLiteralWriter<kLineEndKind, kBidi>::epilogue(OutputBuffer& out) {
  if constexpr (kEscapeBidi) {
    if (state_.heldCount != 0) {  // no control after all: the data ended
      // A valid address to go with a count of zero. With no further bytes, the held ones are
      // written as ordinary pieces.
      const std::uint8_t none = 0;
      out.makeRoom(kMaxHeldOutput);
      out.advanceTo(trackColumn_ ? write<true>(out.cursor(), &none, 0)
                                 : write<false>(out.cursor(), &none, 0));
    }
  }
  out.append("\";");
  state_.literalLength += 2;
}

// The constructor, prologue and epilogue are defined here, not in the header, so each combination
// used elsewhere has to be instantiated here to link.
template class StringLiteralWriter<LineEnd::kLf>;
template class StringLiteralWriter<LineEnd::kCrLf>;
template class StringLiteralWriter<LineEnd::kLf, BidiControls::kEscaped>;
template class StringLiteralWriter<LineEnd::kCrLf, BidiControls::kEscaped>;

template <LineEnd kLineEndKind, BidiControls kBidi>
CycleReport writeStringLiteral(const FormOptions& form, std::string_view variableName,
                               ByteCycle& cycle) {
  StringLiteralWriter<kLineEndKind, kBidi> writer(form);
  CycleReport report = writeWithPrologueAndEpilogue(writer, variableName, cycle);
  // Read only after the epilogue, which still adds to the length.
  report.zeroSeen = writer.zeroSeen();
  report.literalLength = writer.literalLength();
  return report;
}

template CycleReport writeStringLiteral<LineEnd::kLf>(const FormOptions&, std::string_view,
                                                      ByteCycle&);
template CycleReport writeStringLiteral<LineEnd::kCrLf>(const FormOptions&, std::string_view,
                                                        ByteCycle&);
template CycleReport writeStringLiteral<LineEnd::kLf, BidiControls::kEscaped>(const FormOptions&,
                                                                              std::string_view,
                                                                              ByteCycle&);
template CycleReport writeStringLiteral<LineEnd::kCrLf, BidiControls::kEscaped>(const FormOptions&,
                                                                                std::string_view,
                                                                                ByteCycle&);

}  // namespace tolven
