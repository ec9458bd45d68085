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

// What the index says of a file of the bundle, as it was stored.
struct StoredFile {
  std::uint64_t size = 0;              // the data's bytes (compressed when encoded)
  std::uint64_t uncompressedSize = 0;  // the file's bytes
  std::string digest;                  // of the file's bytes: 32 lowercase hex digits
  Encoding encoding = Encoding::kIdentity;
};

// BUNDLE.c for `entries`, stored as `stored` says, to be compiled with the header whose key
// is `headerKey`: with any other it does not compile.
std::string bundleIndexText(const std::string& bundle, const DataForm& form,
                            const std::vector<BundleEntry>& entries,
                            const std::vector<StoredFile>& stored, std::string_view headerKey);

// The index's perfect hash of the paths of `entries` (tolven::bundle_detail::perfect_table):
// the seed and sizes the header and index name, and the table's numbers. The same paths
// give the same table on every machine.
struct PerfectTable {
  std::uint32_t seed = 0, buckets = 1, shift = 31;  // 2^(32 - shift) slots
  std::uint32_t windows = 0;                        // the pieces of a path the hash reads
  std::vector<std::uint32_t> numbers;
};
PerfectTable perfectTable(const std::vector<BundleEntry>& entries);
// The same with the pieces of a path the hash reads given (0: every byte).
PerfectTable perfectTable(const std::vector<BundleEntry>& entries, std::uint32_t windows);

// The C++ types every bundle header holds: the text of <tolven/bundle.hpp>.
std::string_view bundleRuntimeText();

}  // namespace tolven::embed
