#include "tool.hpp"

#include "cli/options.hpp"
#include "convert/run_conversion.hpp"

namespace tolven {

ExitStatus runTool(int argc, const char* const* argv, Console& console, FileSystem& files) {
  Options options;
  if (EarlyEnd end = readCommandLine(argc, argv, options, console)) return *end;
  return runConversion(options, files, console);
}

}  // namespace tolven
