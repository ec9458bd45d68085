#include "cli/options.hpp"
#include "console.hpp"
#include "convert/file_system.hpp"
#include "convert/run_conversion.hpp"
#include "startup.hpp"

namespace {

int exitWith(tolven::ExitStatus status) { return static_cast<int>(status); }

}  // namespace

int main(int argc, char** argv) {
  using namespace tolven;
  if (!prepareProcess()) return exitWith(ExitStatus::kError);
  StandardOutputConsole console;
  Options options;
  if (EarlyEnd end = parseCommandLine(argc, argv, options, console)) return exitWith(*end);
  if (!options.variableName.empty()) {
    if (EarlyEnd end = checkVariableName(options, console)) return exitWith(*end);
  }
  if (EarlyEnd end = applyDefaults(options, console)) return exitWith(*end);
  // Settled: only read from here on.
  const Options& settled = options;
  if (EarlyEnd end = checkOptions(settled, console)) return exitWith(*end);
  DiskFileSystem disk;
  return exitWith(runConversion(settled, disk, console));
}
