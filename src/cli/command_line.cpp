#include "cli/options.hpp"

namespace tolven {

EarlyEnd readCommandLine(int argc, const char* const* argv, Options& options, Console& console) {
  if (EarlyEnd end = parseCommandLine(argc, argv, options, console)) return end;
  // Only a name from the command line is checked, before any default is applied.
  if (!options.variableName.empty()) {
    if (EarlyEnd end = checkVariableName(options, console)) return end;
  }
  if (EarlyEnd end = applyDefaults(options, console)) return end;
  // Settled: only read from here on.
  const Options& settled = options;
  return checkOptions(settled, console);
}

}  // namespace tolven
