/*
 * Builds the array form of a conversion: a table filled once with the finished text for each of
 * the 256 byte values, the declaration around the items, and the entry point that runs a writer
 * over a byte cycle. The hexAll choice matters only while the table is filled; after that a byte
 * is written by copying its row.
 */
#include "convert/array_writer.hpp"

#include "convert/writers.hpp"

namespace tolven {
namespace {

// The bytes the string form escapes get hex digits here, so no character item ever holds
// a backslash, a quote or the start of a trigraph.
bool needsHexItem(std::uint8_t byte, bool hexAll) { return hexAll || !isPlainStringByte(byte); }

}  // namespace

template <LineEnd kLineEndKind>
ArrayInitializerWriter<kLineEndKind>::ArrayInitializerWriter(bool hexAll) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  for (int value = 0; value < 256; ++value) {
    auto byte = static_cast<std::uint8_t>(value);
    Row& row = rows_[byte];
    // Both forms fill six characters plus ", ", so the cursor moves by a fixed amount. Byte 0x0A
    // splits into 0 and 10, hence '\x0A'; 'A' gets three leading spaces instead.
    if (needsHexItem(byte, hexAll)) {
      row = {'\'', '\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF], '\'', ',', ' '};
    } else {
      row = {' ', ' ', ' ', '\'', static_cast<char>(byte), '\'', ',', ' '};
    }
  }
}

template <LineEnd kLineEndKind>
void ArrayInitializerWriter<kLineEndKind>::prologue(OutputBuffer& out,
                                                    std::string_view variableName) {
  out.append("unsigned char ");
  out.append(variableName);
  out.append("[]=");
  out.append(kEnd);
  out.append("\t{");
  out.append(kEnd);
  out.append("\t");
}

template <LineEnd kLineEndKind>
void ArrayInitializerWriter<kLineEndKind>::epilogue(OutputBuffer& out) {
  // No separator has to be removed first: the cursor rests right after the last item.
  out.append(kEnd);
  out.append("\t};");
}

// The member definitions are in this source file, so both line ends are instantiated here for
// other files to link against.
template class ArrayInitializerWriter<LineEnd::kLf>;
template class ArrayInitializerWriter<LineEnd::kCrLf>;

template <LineEnd kLineEndKind>
CycleReport writeArrayInitializer(const FormOptions& form, std::string_view variableName,
                                  ByteCycle& cycle) {
  ArrayInitializerWriter<kLineEndKind> writer(form.hexAll);
  return writeWithPrologueAndEpilogue(writer, variableName, cycle);
}

template CycleReport writeArrayInitializer<LineEnd::kLf>(const FormOptions&, std::string_view,
                                                         ByteCycle&);
template CycleReport writeArrayInitializer<LineEnd::kCrLf>(const FormOptions&, std::string_view,
                                                           ByteCycle&);

}  // namespace tolven
