#pragma once

#include "cli/options.hpp"
#include "console.hpp"
#include "convert/file_system.hpp"
#include "exit_status.hpp"

namespace tolven {

// Converts the range of the source into the destination and reports on the console.
// Owns both files from opening to closing; returns 0, 1 or 2.
ExitStatus runConversion(const Options& options, FileSystem& files, Console& console);

}  // namespace tolven
