#pragma once

#include <cstdint>
#include <string>

#include "console.hpp"
#include "convert/file_system.hpp"
#include "convert/form.hpp"
#include "exit_status.hpp"

namespace tolven {

// All that one conversion reads: the two files, the range and the form. The tool fills it
// from its command line once the options are checked and the defaults applied.
struct ConversionRequest {
  std::string sourceName;
  std::string outputName;
  bool overwrite = false;         // an existing destination may be replaced
  std::uint32_t startOffset = 0;  // the first byte converted
  std::uint32_t endOffset = 0;    // the last byte converted; 0 = up to the end of the file
  FormOptions form;
  std::string variableName;
};

// Converts the range of the source into the destination and reports on the console.
// Owns both files from opening to closing; returns 0, 1 or 2.
ExitStatus runConversion(const ConversionRequest& request, FileSystem& files, Console& console);

}  // namespace tolven
