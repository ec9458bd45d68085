/*
 * Runs a conversion against a fake disk and gathers its status, console text and destination
 * content into one value. The overload taking bytes builds a fresh disk holding them as in.bin;
 * the one taking a disk lets a test set up links or faults first and inspect the disk afterwards.
 * stringReportFor bypasses runConversion and wires the reader, buffer and meter itself, because
 * Conversion carries no cycle report.
 */
#pragma once

// Runs whole conversions on the in-memory disk, for the tests of the run and the writers.

#include <string>

#include "console.hpp"
#include "convert/run_conversion.hpp"
#include "convert/writers.hpp"
#include "testing/fake_file_system.hpp"
#include "testing/recording_console.hpp"
#include "testing/test_bytes.hpp"

namespace tolven {

struct Conversion {
  ExitStatus status;
  std::string console;
  std::string output;  // what the destination holds; empty when none was created
  // Tells an empty destination from an absent one, as output is empty for both.
  bool outputCreated;
};

inline ConversionRequest requestFor(ConversionRequest options) {
  if (options.sourceName.empty()) options.sourceName = "in.bin";
  if (options.outputName.empty()) options.outputName = "out.c";
  if (options.variableName.empty())
    options.variableName = options.form.stringMode ? "szString" : "ucharArray";
  return options;
}

inline Conversion convert(FakeFileSystem& disk, const ConversionRequest& given) {
  ConversionRequest options = requestFor(given);
  RecordingConsole console;
  ExitStatus status = runConversion(options, disk, console);
  // Content is stored under the name a link reaches, so with out.c linked to real.c the lookup
  // must use real.c.
  auto output = disk.files.find(disk.resolve(options.outputName));
  bool created = output != disk.files.end();
  return {status, console.text(), created ? output->second : "", created};
}

inline Conversion convert(const std::string& bytes, const ConversionRequest& given = {}) {
  FakeFileSystem disk;
  disk.files["in.bin"] = bytes;
  return convert(disk, given);
}

// The destination without its five header lines.
inline std::string afterHeader(const std::string& output) {
  // Each pass moves just past one newline. With fewer than five the result is empty: "a\nb\n" goes
  // 0, 2, 4, then npos.
  std::size_t at = 0;
  for (int line = 0; line < 5 && at != std::string::npos; ++line) {
    at = output.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? "" : output.substr(at);
}

// Drives the string writer through the byte cycle directly, to read its report.
template <BidiControls kBidi = BidiControls::kAsBytes>
CycleReport stringReportFor(const std::string& bytes, ConversionRequest options,
                            std::string& output) {
  // Must precede requestFor, which picks the default variable name by this flag.
  options.form.stringMode = true;
  options = requestFor(options);
  FakeFileSystem disk;
  disk.files["in.bin"] = bytes;
  auto source = disk.openSource("in.bin");
  auto destination = disk.openDestination("out.c", false);
  SourceReader reader(*source);
  reader.refill(bytes.size());
  OutputBuffer out(*destination);
  RecordingConsole console;
  ProgressMeter meter(console, static_cast<std::uint32_t>(bytes.size()));
  ByteCycle cycle{reader, out, meter, static_cast<std::uint32_t>(bytes.size())};
  CycleReport report =
      writeStringLiteral<kPlatformLineEnd, kBidi>(options.form, options.variableName, cycle);
  // Bytes still buffered would be missing from the copy taken next.
  out.flush();
  output = disk.files["out.c"];
  return report;
}

}  // namespace tolven
