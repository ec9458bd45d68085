#pragma once

#include <string>

#include "embed/embed_disk.hpp"
#include "embed/embed_options.hpp"
#include "embed/output_steps.hpp"

namespace tolven::embed {

// Converts every input of a bundle into OUTPUT_DIR/BUNDLE.k.c (k in path order) and writes
// the index OUTPUT_DIR/BUNDLE.c and the header OUTPUT_DIR/BUNDLE.h. Each file is replaced
// only when its text changes: new bytes in one input rebuild that input's data, and the
// index only when a path or a size changes.
StepResult runBundle(const BundleRequest& request, EmbedDisk& disk);

}  // namespace tolven::embed
