#include "tool.hpp"

#include "cli/options.hpp"
#include "convert/run_conversion.hpp"

namespace tolven {
namespace {

// What the conversion reads of the checked options; the defaults have given the
// destination its name.
ConversionRequest conversionRequest(const Options& options) {
  ConversionRequest request;
  request.sourceName = options.sourceName;
  request.outputName = options.outputName.value();
  request.overwrite = options.overwrite;
  request.startOffset = options.startOffset;
  request.endOffset = options.endOffset;
  request.form = options.form;
  request.variableName = options.variableName;
  return request;
}

}  // namespace

ExitStatus runTool(int argc, const char* const* argv, Console& console, FileSystem& files) {
  Options options;
  if (EarlyEnd end = readCommandLine(argc, argv, options, console)) return *end;
  return runConversion(conversionRequest(options), files, console);
}

}  // namespace tolven
