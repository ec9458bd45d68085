#pragma once

// Which files in its output folder a name owns, told from the names the folder holds: what a
// run may remove once they are no longer its own. Nothing read out of a file ever becomes a
// path to remove.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tolven::embed {

// STEM.<32 hex digits>.bin: an assembler snapshot of the single embed STEM, or (with STEM
// "BUNDLE.k") of a bundle's data source k; also STEM.<16 hex digits>.bin, as earlier versions
// named them.
bool isSnapshotOf(std::string_view file, std::string_view stem);

// BUNDLE.<k>.c, a data source of the bundle: its k.
std::optional<std::size_t> dataSourceIndexOf(std::string_view file, std::string_view bundle);

// BUNDLE.<k>.<32 or 16 hex digits>.bin: a snapshot of one of the bundle's data sources.
bool isBundleSnapshotOf(std::string_view file, std::string_view bundle);

// BUNDLE.<32 hex digits>.zstd19 or .gzip9: a file's compressed bytes that a bundle keeps
// to use again, named by the file's digest and how they were compressed.
bool isBundleCacheOf(std::string_view file, std::string_view bundle);

// A stem of the shape BUNDLE.<k>, whose files a bundle in the same folder would take for its
// own: the digits after its last dot, or empty when it has no such ending.
std::string_view dataSourceEnding(std::string_view stem);

}  // namespace tolven::embed
