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

// BUNDLE.h and BUNDLE.c for `entries`, whose data sizes are `sizes`.
std::string bundleHeaderText(const EmbedOptions& options, const std::vector<BundleEntry>& entries);
std::string bundleIndexText(const EmbedOptions& options, const std::vector<BundleEntry>& entries,
                            const std::vector<std::uint64_t>& sizes);

// The C++ types every bundle header holds: the text of <tolven/bundle.hpp>.
std::string_view bundleRuntimeText();

}  // namespace tolven::embed
