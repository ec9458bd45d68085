#pragma once

// The resource manifests of Qt (.qrc) and GTK (.gresource.xml), read into a bundle's files.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolven::embed {

// One file a manifest names.
struct ManifestEntry {
  std::string path;      // what the bundle finds it by: "/prefix/alias" or "/prefix/file"
  std::string file;      // where it is read from: the manifest's folder joined with its name
  std::string settings;  // as a list line's third field ("compress=gzip,min-saving=70"), or ""
  std::size_t line = 0;  // the manifest's line it came from
};

struct ManifestError {
  std::size_t line = 0;
  std::string text;  // "NAME:LINE: cause"
};

// The files of a manifest and its errors. The files are those of every <file> that gives a
// path and settings, errors or not, so that a caller can check they open before it reports
// every problem in the order of the lines.
struct Manifest {
  std::vector<ManifestEntry> entries;
  std::vector<ManifestError> errors;
};

// A larger manifest is no manifest: this is what reading one may cost.
inline constexpr std::size_t kLargestManifest = std::size_t{16} << 20;

// Reads `text`, the manifest at `name`; its kind is told by its root element (<RCC> or
// <gresources>), never by its name. What either tool would read differently or not at all
// (an unknown element or attribute, a language, a preprocess step, a malformed tag) is an
// error; every error of the manifest is listed, but for a malformed tag, which ends the
// reading. `compressed` is the setting a GTK file marked compressed="true" gets.
Manifest readManifest(std::string_view name, std::string_view text,
                      std::string_view compressed = "gzip");

}  // namespace tolven::embed
