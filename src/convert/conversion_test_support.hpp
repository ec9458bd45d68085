#pragma once

// Runs whole conversions on the in-memory disk, for the tests of the run and the writers.

#include <string>

#include "cli/options.hpp"
#include "console.hpp"
#include "convert/fake_file_system.hpp"
#include "convert/run_conversion.hpp"

namespace tolven {

struct Conversion {
  ExitStatus status;
  std::string console;
  std::string output;  // what the destination holds; empty when none was created
  bool outputCreated;
};

inline Options optionsFor(Options options) {
  if (options.sourceName.empty()) options.sourceName = "in.bin";
  if (!options.outputName) options.outputName = "out.c";
  if (options.variableName.empty())
    options.variableName = options.stringMode ? "szString" : "ucharArray";
  return options;
}

inline Conversion convert(FakeFileSystem& disk, const Options& given) {
  Options options = optionsFor(given);
  RecordingConsole console;
  ExitStatus status = runConversion(options, disk, console);
  auto output = disk.files.find(disk.resolve(*options.outputName));
  bool created = output != disk.files.end();
  return {status, console.text(), created ? output->second : "", created};
}

inline Conversion convert(const std::string& bytes, const Options& given = {}) {
  FakeFileSystem disk;
  disk.files["in.bin"] = bytes;
  return convert(disk, given);
}

// The destination without its five header lines.
inline std::string afterHeader(const std::string& output) {
  std::size_t at = 0;
  for (int line = 0; line < 5 && at != std::string::npos; ++line) {
    at = output.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? "" : output.substr(at);
}

}  // namespace tolven
