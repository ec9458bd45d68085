#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "embed/embed_disk.hpp"
#include "embed/embed_options.hpp"

namespace tolven::embed {

// One file of a bundle: where it is read from, and the path it is found by.
struct BundleEntry {
  std::string file;
  std::string path;
};

// Converts every input of a bundle into OUTPUT_DIR/BUNDLE_k.c (k in path order) and writes
// the index OUTPUT_DIR/BUNDLE.c and the header OUTPUT_DIR/BUNDLE.h. Each file is replaced
// only when its text changes: new bytes in one input rebuild that input's data, and the
// index only when a path or a size changes.
EmbedStatus runBundle(const EmbedOptions& options, EmbedDisk& disk, std::string& error);

// The inputs with their paths (PREFIX, then the path relative to --base with '/' between
// folders), sorted bytewise by path. Empty, with `error` set, when a file lies outside the
// base or two files give one path.
std::vector<BundleEntry> bundleEntries(const EmbedOptions& options, std::string& error);

// `bytes` as the text of a C string literal that holds exactly them, in C and C++ alike:
// printable ASCII stands for itself, everything else (and '"', '\', '?') is a three-digit
// octal escape, which no following character can extend.
std::string cStringLiteral(std::string_view bytes);

// BUNDLE.h and BUNDLE.c for `entries`, whose data sizes are `sizes`.
std::string bundleHeaderText(const EmbedOptions& options, const std::vector<BundleEntry>& entries);
std::string bundleIndexText(const EmbedOptions& options, const std::vector<BundleEntry>& entries,
                            const std::vector<std::uint64_t>& sizes);

}  // namespace tolven::embed
