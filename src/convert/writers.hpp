#pragma once

// The two output forms and the contract they share with the byte cycle.
//
// A writer supplies these steps, all of which write only to the destination:
//   prologue    once, right after the header comment;
//   perByte     for the first byte of the range;
//   writeBytes  for each later block of bytes: for every byte, what comes between it and
//               the byte before (a separator, a line break, a split of the literal),
//               then the byte itself; so nothing follows the last byte;
//   epilogue    once, whatever ended the cycle.
// perByte and writeBytes take a cursor into the output buffer and return the advanced
// cursor; the cycle guarantees kMaxOutputPerByte characters of room per byte, so the
// per-byte path checks nothing and allocates nothing.

#include <cstdint>
#include <string_view>

#include "convert/byte_cycle.hpp"
#include "convert/form.hpp"
#include "convert/output_buffer.hpp"
#include "convert/plain_bytes.hpp"

namespace tolven {

// What the final report needs to know about a finished cycle.
struct CycleReport {
  bool readFailed = false;
  bool zeroSeen = false;            // the string form converted a zero byte
  std::uint64_t literalLength = 0;  // characters of the string literal
  std::uint32_t converted = 0;      // bytes handed to the writer
};

// Runs `writer` over the cycle between its prologue and its epilogue.
template <class Writer>
CycleReport writeWithPrologueAndEpilogue(Writer& writer, std::string_view variableName,
                                         ByteCycle& cycle) {
  writer.prologue(cycle.destination, variableName);
  const CycleEnd end = runByteCycle(writer, cycle);
  writer.epilogue(cycle.destination);
  CycleReport report;
  report.readFailed = end.readFailed;
  report.converted = end.converted;
  return report;
}

// The array initializer form: one `unsigned char` item per byte.
template <LineEnd kLineEndKind = kPlatformLineEnd>
CycleReport writeArrayInitializer(const FormOptions& form, std::string_view variableName,
                                  ByteCycle& cycle);

// The string literal form (/z): one zero-terminated `char` string literal.
template <LineEnd kLineEndKind = kPlatformLineEnd, BidiControls kBidi = BidiControls::kAsBytes>
CycleReport writeStringLiteral(const FormOptions& form, std::string_view variableName,
                               ByteCycle& cycle);

// The form `form` asks for, named `variableName`, over every byte of the cycle: prologue,
// the bytes, epilogue. Both line ends are built on every platform.
template <LineEnd kLineEndKind = kPlatformLineEnd, BidiControls kBidi = BidiControls::kAsBytes>
CycleReport writeForm(const FormOptions& form, std::string_view variableName, ByteCycle& cycle) {
  return form.stringMode ? writeStringLiteral<kLineEndKind, kBidi>(form, variableName, cycle)
                         : writeArrayInitializer<kLineEndKind>(form, variableName, cycle);
}

// The form for no bytes at all, which a cycle cannot convert: an empty literal, or an array
// of one zero item, since C has no empty arrays.
template <LineEnd kLineEndKind = kPlatformLineEnd>
void writeEmptyForm(const FormOptions& form, std::string_view variableName, OutputBuffer& out);

}  // namespace tolven
