#pragma once

// What a bundle's last run knew of each file, kept beside its outputs in BUNDLE.state, so that
// a run converts only the files whose bytes changed. It is a hint and nothing more: a file is
// kept only when its stamp (or, the stamp having changed, its digest) and its data source's
// stamp are what the record says, under a key that holds every setting of the run; anything
// else in or about the record (another version, another bundle, a cut or edited text) makes
// the run convert as if there were none.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "embed/bundle_entries.hpp"
#include "embed/bundle_text.hpp"
#include "embed/embed_disk.hpp"
#include "embed/embed_options.hpp"

namespace tolven::embed {

// One file as the last run left it.
struct KeptFile {
  std::string key;      // fileKey(): its place, its name, its path, how it is stored
  FileStamp input;      // the file's stamp when it was read; unknown when that was racy
  FileStamp source;     // its data source's, once published
  StoredFile stored;    // what the index says of it, its digest that of the file's bytes
  bool cached = false;  // its compressed bytes are kept, named by that digest
};

struct BundleState {
  std::string key;  // runKey()
  std::vector<KeptFile> files;
};

// The digest of all that makes a data source's text besides the file's bytes and its entry:
// this program's conversion (the text it writes for every byte value in the run's form), the
// record's format, the bundle, its output folder and every option of the data's form.
std::string runKey(const BundleRequest& request);

// The digest of what the entry at `index` is: its file's name, its path and its compression.
std::string fileKey(std::size_t index, const BundleEntry& entry, Encoding encoding,
                    std::uint32_t minSaving);

// The record's text: a line each, and a last line with the digest of all before it.
std::string stateText(const BundleState& state);

// The record `text` holds, or nothing when it is not one in every byte.
std::optional<BundleState> readState(std::string_view text);

}  // namespace tolven::embed
