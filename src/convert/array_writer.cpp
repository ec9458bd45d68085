#include "convert/array_writer.hpp"

#include "convert/writers.hpp"

namespace tolven {
namespace {

// These four are written as a backslash escape by the string form; as items they get
// hex digits, so no character item ever holds one.
bool needsHexItem(std::uint8_t byte, bool hexAll) {
  return hexAll || !isPrintableByte(byte) || byte == '\\' || byte == '?' || byte == '\'' ||
         byte == '"';
}

}  // namespace

ArrayInitializerWriter::ArrayInitializerWriter(bool hexAll) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  for (int value = 0; value < 256; ++value) {
    auto byte = static_cast<std::uint8_t>(value);
    Item& item = items_[byte];
    if (needsHexItem(byte, hexAll)) {
      item = {'\'', '\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0xF], '\'', 0, 0};
    } else {
      item = {' ', ' ', ' ', '\'', static_cast<char>(byte), '\'', 0, 0};
    }
  }
}

void ArrayInitializerWriter::prologue(OutputBuffer& out, std::string_view variableName) {
  out.append("unsigned char ");
  out.append(variableName);
  out.append("[]=");
  out.append(kLineEnd);
  out.append("\t{");
  out.append(kLineEnd);
  out.append("\t");
}

void ArrayInitializerWriter::epilogue(OutputBuffer& out) {
  out.append(kLineEnd);
  out.append("\t};");
}

CycleReport writeArrayInitializer(const Options& options, ByteCycle& cycle) {
  ArrayInitializerWriter writer(options.hexAll);
  writer.prologue(cycle.destination, options.variableName);
  CycleReport report;
  report.readFailed = runByteCycle(writer, cycle);
  writer.epilogue(cycle.destination);
  return report;
}

}  // namespace tolven
