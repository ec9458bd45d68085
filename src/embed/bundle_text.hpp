#pragma once

// The text of a bundle's header and index, BUNDLE.h and BUNDLE.c: the C API, and for C++17
// the bundle's namespace over the runtime shared by every bundle.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "embed/bundle_entries.hpp"
#include "embed/embed_options.hpp"

namespace tolven::embed {

// BUNDLE.h for `entries`, and the key it declares, which changes with its text.
struct BundleHeader {
  std::string text;
  std::string key;
};
BundleHeader bundleHeaderText(const std::string& bundle, const DataForm& form,
                              const std::vector<BundleEntry>& entries);

// BUNDLE.c for `entries`, whose data sizes are `sizes`, to be compiled with the header whose
// key is `headerKey`: with any other it does not compile.
std::string bundleIndexText(const std::string& bundle, const DataForm& form,
                            const std::vector<BundleEntry>& entries,
                            const std::vector<std::uint64_t>& sizes, std::string_view headerKey);

// The C++ types every bundle header holds: the text of <tolven/bundle.hpp>.
std::string_view bundleRuntimeText();

}  // namespace tolven::embed
