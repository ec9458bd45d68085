/*
 * Writes the output for an empty input by calling a writer's steps directly, without a byte cycle.
 */
#include "convert/writers.hpp"

#include "convert/array_writer.hpp"
#include "convert/string_writer.hpp"

namespace tolven {

template <LineEnd kLineEndKind>
void writeEmptyForm(const FormOptions& form, std::string_view variableName, OutputBuffer& out) {
  if (form.stringMode) {
    StringLiteralWriter<kLineEndKind> writer(form);
    writer.prologue(out, variableName);
    writer.epilogue(out);
    return;
  }
  ArrayInitializerWriter<kLineEndKind> writer(form.hexAll);
  writer.prologue(out, variableName);
  // perByte doesn't check for space, and no cycle is here to reserve it.
  out.makeRoom(ArrayInitializerWriter<kLineEndKind>::kMaxOutputPerByte);
  out.advanceTo(writer.perByte(out.cursor(), 0));
  writer.epilogue(out);
}

// The template body is visible only in this file, so other files can link just these two line
// ends.
template void writeEmptyForm<LineEnd::kLf>(const FormOptions&, std::string_view, OutputBuffer&);
template void writeEmptyForm<LineEnd::kCrLf>(const FormOptions&, std::string_view, OutputBuffer&);

}  // namespace tolven
