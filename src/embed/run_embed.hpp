#pragma once

#include <string>

#include "embed/embed_disk.hpp"
#include "embed/embed_options.hpp"
#include "embed/output_steps.hpp"

namespace tolven::embed {

// Converts the input into OUTPUT_DIR/NAME.c and writes OUTPUT_DIR/NAME.h, whose size is the
// number of bytes converted, read from one open file. NAME.h is replaced only when its text
// changes. The failure names the file and the cause (or the name refused, a failure of the
// arguments), and leaves every output as it was.
StepResult runEmbed(const EmbedRequest& request, EmbedDisk& disk);

}  // namespace tolven::embed
