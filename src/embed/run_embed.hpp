#pragma once

#include <string>

#include "embed/embed_disk.hpp"
#include "embed/embed_options.hpp"

namespace tolven::embed {

// Converts the input into OUTPUT_DIR/NAME.c and writes OUTPUT_DIR/NAME.h, whose size is the
// number of bytes converted, read from one open file. NAME.h is replaced only when its text
// changes. On failure `error` holds one line (without a line feed) naming the file and the
// cause, and no output has changed.
EmbedStatus runEmbed(const EmbedRequest& request, EmbedDisk& disk, std::string& error);

}  // namespace tolven::embed
