#pragma once

#include "console.hpp"
#include "convert/file_system.hpp"
#include "exit_status.hpp"

namespace tolven {

// One run of the tool, as the entry point makes it: the command-line stage
// (readCommandLine: parseCommandLine, checkVariableName, applyDefaults, checkOptions), then
// runConversion. Gives the status of the first early end, or of the conversion.
ExitStatus runTool(int argc, const char* const* argv, Console& console, FileSystem& files);

}  // namespace tolven
