#pragma once

// The files of a bundle and the paths they are found by.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "embed/embed_options.hpp"

namespace tolven::embed {

// One file of a bundle: where it is read from, and the path it is found by.
struct BundleEntry {
  BundleEntry() = default;
  BundleEntry(std::string fileRead, std::string pathFound)
      : file(std::move(fileRead)), path(std::move(pathFound)) {}

  std::string file;
  std::string path;
  // What the line of --files-from sets for this file; the bundle's own for the rest.
  std::optional<Encoding> encoding;
  std::optional<std::uint32_t> minSaving;
  std::string place;  // "MANIFEST:LINE" of the manifest line that names it, or ""
};

// `files` with their paths (the path a list gave, else `prefix`, then the path relative to
// `base` (empty: the current folder) with '/' between folders), sorted bytewise by path.
// Empty, with `error` set, when a file lies outside the base or two files give one path.
std::vector<BundleEntry> bundleEntries(const std::vector<BundleEntry>& files,
                                       const std::string& base, const std::string& prefix,
                                       std::string& error);

// The generated names of the entry at `index`: its data variable (with the data's size and a
// hash of its bundle path and of how it is laid out (the string form's zero, the alignment),
// so that the index of another run, whose entry at that place is another file, another size
// or another layout, does not link with it) and its data source. No name a user
// can give is either: names that begin with tolven_ are refused, and a name with a dot is no
// C name. The numbers at the end decide the rest ("a" 11 and "a_1" 1 differ).
std::string resourceName(const std::string& bundle, std::size_t index, std::uint64_t size,
                         std::string_view path, const DataForm& data);
std::string dataFileName(const std::string& bundle, std::size_t index);

}  // namespace tolven::embed
