#pragma once

// Runs the command-line stage on argument lists, for tests and fuzzers.

#include <string>
#include <vector>

#include "cli/options.hpp"

namespace tolven {

// The argument vector of "tolven" followed by `arguments`; valid while `arguments` lives.
inline std::vector<const char*> argumentVector(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"tolven"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return argv;
}

// Parsing, both checks and both defaults, in the entry point's order.
inline EarlyEnd runCommandLineStage(int argc, const char* const* argv, Options& options,
                                    Console& console) {
  EarlyEnd end = parseCommandLine(argc, argv, options, console);
  if (!end && !options.variableName.empty()) end = checkVariableName(options, console);
  if (!end) end = applyDefaults(options, console);
  if (!end) end = checkOptions(options, console);
  return end;
}

}  // namespace tolven
