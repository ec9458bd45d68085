#include "embed/bundle_text.hpp"

#include <algorithm>
#include <span>

#include "convert/c_text.hpp"
#include "embed/digest.hpp"
#include "embed/embed_text.hpp"
#include "embed/text_template.hpp"
#include "tolven/bundle.hpp"

namespace tolven::embed {
namespace {

// Each template, read in from src/embed/templates/, with the holes its caller fills.
constexpr std::string_view kHeader =
#include "embed/templates/bundle_header.inc"
    ;
static_assert(holesAre(kHeader, {"b", "key", "guard", "import_macros", "import", "entries",
                                 "numbers", "seed", "buckets", "shift", "windows", "count",
                                 "runtime", "cxx_standard", "paths"}));

constexpr std::string_view kImportMacros =
#include "embed/templates/bundle_import_macros.inc"
    ;
static_assert(holesAre(kImportMacros, {"macro", "guard"}));

// The C++ types every bundle shares (include/tolven/bundle.hpp, read in at build time), held
// by every bundle header: whichever header an includer meets first defines them.
constexpr std::string_view kRuntime =
#include "embed/bundle_runtime.inc"
    ;

// TOLVEN_CPLUSPLUS, as the single embed's header and the shared types define it.
constexpr std::string_view kCxxStandard =
#include "embed/templates/cxx_standard.inc"
    ;

// The shared types begin with what C also needs, struct tolven_resource, and then define
// TOLVEN_CPLUSPLUS; a bundle header's C part has both already, under the same guards, so it
// holds the types without them: once each in a header, and either header may still come
// first.
constexpr std::size_t kRuntimeCStart = kRuntime.find("#ifndef TOLVEN_RESOURCE_DEFINED\n");
constexpr std::size_t kRuntimeCEnd = kRuntime.find(kCxxStandard);
static_assert(kRuntimeCStart < kRuntimeCEnd && kRuntimeCEnd != std::string_view::npos &&
                  kRuntime.find("struct tolven_resource {", kRuntimeCEnd) == std::string_view::npos,
              "include/tolven/bundle.hpp: struct tolven_resource, then TOLVEN_CPLUSPLUS");
static_assert(kHeader.find("#ifndef TOLVEN_RESOURCE_DEFINED\n") < kHeader.find("@runtime@"));
constexpr std::string_view kRuntimeBefore = kRuntime.substr(0, kRuntimeCStart);
constexpr std::string_view kRuntimeAfter = kRuntime.substr(kRuntimeCEnd + kCxxStandard.size());

// The string form's chars as the resource's bytes, in each language.
constexpr std::string_view kCxxBytesMacro =
#include "embed/templates/bundle_bytes_cxx.inc"
    ;
static_assert(holesAre(kCxxBytesMacro, {}));
constexpr std::string_view kCBytesMacro =
#include "embed/templates/bundle_bytes_c.inc"
    ;
static_assert(holesAre(kCBytesMacro, {}));

constexpr std::string_view kIndex =
#include "embed/templates/bundle_index.inc"
    ;
static_assert(
    holesAre(kIndex, {"b",          "key",         "cxx_bytes",   "c_bytes",     "declarations",
                      "decompress", "placement",   "entries",     "numbers",     "seed",
                      "seed_b",     "buckets",     "bucket_mask", "shift",       "windows",
                      "hash",       "number_rows", "rows",        "folder_ends", "folder_end_rows",
                      "path_sizes"}));

// What every row's decompress points to, with the decoders of the encodings the bundle
// holds: an index includes <zstd.h> or <zlib.h> only when a file of it needs it.
constexpr std::string_view kDecompress =
#include "embed/templates/bundle_decompress.inc"
    ;
static_assert(holesAre(kDecompress, {"decoders"}));
constexpr std::string_view kDecodeZstd =
#include "embed/templates/bundle_decode_zstd.inc"
    ;
static_assert(holesAre(kDecodeZstd, {}));
constexpr std::string_view kDecodeGzip =
#include "embed/templates/bundle_decode_gzip.inc"
    ;
static_assert(holesAre(kDecodeGzip, {}));

// Numbers as the rows of a C array, sixteen a line.
std::string numberRows(const std::vector<std::uint32_t>& numbers) {
  std::string rows;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    rows += (i % 16 == 0 ? "    " : " ") + std::to_string(numbers[i]) + ",";
    if (i % 16 == 15 || i + 1 == numbers.size()) rows += '\n';
  }
  return rows;
}

// The slots of a seed's hashes, bucket by bucket, the largest buckets first (while the table
// is empty): for each, the first pilot that puts all its paths in free slots, or false when
// a bucket has none (two paths of one hash, or a table too full).
bool placeBuckets(const std::vector<::tolven::bundle_detail::path_hash>& hashes,
                  const ::tolven::bundle_detail::perfect_table& table,
                  std::vector<std::uint32_t>& numbers) {
  const std::size_t slots = std::size_t{1} << (32 - table.shift);
  // The paths of each bucket, bucket by bucket: those of bucket k from starts[k].
  std::vector<std::uint32_t> starts(table.buckets + 1, 0), members(hashes.size());
  for (const auto& hash : hashes) ++starts[(hash.a & (table.buckets - 1)) + 1];
  for (std::uint32_t k = 0; k < table.buckets; ++k) starts[k + 1] += starts[k];
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    members[next[hashes[i].a & (table.buckets - 1)]++] = static_cast<std::uint32_t>(i);
  }
  const auto sizeOf = [&](std::uint32_t k) { return starts[k + 1] - starts[k]; };
  std::vector<std::uint32_t> order(table.buckets);
  for (std::uint32_t i = 0; i < table.buckets; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return sizeOf(x) > sizeOf(y); });
  numbers.assign(table.buckets + 2 * slots, 0);
  std::vector<bool> taken(slots, false);
  std::vector<std::size_t> placed;
  for (const std::uint32_t bucket : order) {
    const std::span<const std::uint32_t> keys(members.data() + starts[bucket], sizeOf(bucket));
    if (keys.empty()) break;
    bool done = false;
    for (std::uint32_t pilot = 0; pilot < (1u << 16) && !done; ++pilot) {
      placed.clear();
      done = true;
      for (const std::uint32_t key : keys) {
        const std::size_t slot =
            static_cast<std::uint32_t>((hashes[key].b ^ pilot) * 0xC2B2AE35u) >> table.shift;
        if (taken[slot] || std::find(placed.begin(), placed.end(), slot) != placed.end()) {
          done = false;
          break;
        }
        placed.push_back(slot);
      }
      if (!done) continue;
      numbers[bucket] = pilot;
      for (std::size_t k = 0; k < keys.size(); ++k) {
        taken[placed[k]] = true;
        numbers[table.buckets + 2 * placed[k]] = hashes[keys[k]].b;
        numbers[table.buckets + 2 * placed[k] + 1] = keys[k] + 1;
      }
    }
    if (!done) return false;
  }
  return true;
}

// Where each folder's files end, for _list() to step past a folder in one read. The first
// `entries.size() + 1` numbers give, for each entry, the place in this table of the ends of
// the folders whose first file it is, the deepest first (one a '/' of its path after the
// first byte: a folder is its path up to a '/'), then where the last row ends: a row's length
// is what tells _list() a cursor from inside a sub-folder. The table is never empty.
std::vector<std::uint32_t> folderEnds(const std::vector<BundleEntry>& entries) {
  std::vector<std::uint32_t> starts(entries.size() + 1), ends;
  for (std::size_t i = 0; i <= entries.size(); ++i) {
    starts[i] = static_cast<std::uint32_t>(entries.size() + 1 + ends.size());
    if (i == entries.size()) break;
    const std::string_view path = entries[i].path;
    for (std::size_t slash = path.rfind('/'); slash != 0 && slash != std::string_view::npos;
         slash = path.rfind('/', slash - 1)) {
      const std::string_view folder = path.substr(0, slash + 1);
      // A folder that an earlier file is in began before this one, as do those above it.
      if (i != 0 && entries[i - 1].path.starts_with(folder)) break;
      const auto last = std::partition_point(
          entries.begin() + static_cast<std::ptrdiff_t>(i), entries.end(),
          [&](const BundleEntry& entry) { return entry.path.starts_with(folder); });
      ends.push_back(static_cast<std::uint32_t>(last - entries.begin()));
    }
  }
  starts.insert(starts.end(), ends.begin(), ends.end());
  return starts;
}

// The size of each path, and a 0 for the zeroed entry: _find() compares a path of another
// size not at all, and one of its own size by its bytes alone.
std::vector<std::uint32_t> pathSizes(const std::vector<BundleEntry>& entries) {
  std::vector<std::uint32_t> sizes;
  for (const BundleEntry& entry : entries)
    sizes.push_back(static_cast<std::uint32_t>(entry.path.size()));
  sizes.push_back(0);
  return sizes;
}

// What _find() hashes, written out for the pieces tolven-embed picked (hashBytes): each
// piece's first byte as an expression of `path` and `size`.
std::string hashText(std::uint32_t windows) {
  if (windows == 0) return "  tolven_whole(&a, &b, path, size);\n";
  std::string text = "  if (size >= 8) {\n";
  for (; windows != 0; windows >>= 8) {
    const std::uint32_t window = windows & 0xFFu;
    const std::string tile = std::to_string(8 * ((window & 0x3Fu) - 1));
    const std::string fits = std::to_string(8 * ((window & 0x3Fu) - 1) + 8);
    std::string at;
    if ((window & 0x40u) != 0) {
      at = tile == "0" ? "path" : "path + (size >= " + fits + "u ? " + tile + "u : size - 8)";
    } else {
      at = tile == "0" ? "path + size - 8"
                       : "path + (size >= " + fits + "u ? size - " + fits + " : 0)";
    }
    text += "    tolven_piece(&a, &b, " + at + ");\n";
  }
  return text + "  } else {\n    tolven_short(&a, &b, path, size);\n  }\n";
}

}  // namespace

std::string_view bundleRuntimeText() { return kRuntime; }

namespace {

// One step of a path's summary while the pieces are chosen: a 64-bit mix, so that summaries
// that differ say the pieces read tell the paths apart (equal ones are then told again).
std::uint64_t summaryStep(std::uint64_t summary, std::uint64_t piece) {
  summary = (summary ^ piece) * 0x9E3779B97F4A7C15u;
  return summary ^ (summary >> 29);
}

// The 8 bytes a piece of a path reads, as a number.
std::uint64_t pieceOf(std::string_view path, std::uint32_t window) {
  const std::size_t at = ::tolven::bundle_detail::windowAt(window, path.size());
  std::uint64_t piece = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    piece |= std::uint64_t{static_cast<unsigned char>(path[at + i])} << (8 * i);
  }
  return piece;
}

// How many of the numbers share their value with another (sorts them).
std::size_t sharedValues(std::vector<std::uint64_t>& values) {
  std::sort(values.begin(), values.end());
  std::size_t shared = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if ((i != 0 && values[i] == values[i - 1]) ||
        (i + 1 != values.size() && values[i] == values[i + 1])) {
      ++shared;
    }
  }
  return shared;
}

// The pieces the hash reads (bundle_detail::hashBytes): the last 8 bytes of a path, then, while
// paths of one size still read the same, the piece of the first sixteen places (the last 64
// and the first 64 bytes) that leaves the fewest of them alike, up to four pieces: what
// gperf does with its key positions, in words. Paths under 8 bytes are read whole, so only
// longer ones are counted. When four pieces do not tell them apart, every byte is read (0).
// The pieces are tried on the first groups of alike paths (at most about 4,096 paths), which
// keeps 200,000 paths to a few tens of milliseconds: a piece that splits those splits the
// rest alike, and what it leaves alike is tried again at the next piece.
std::uint32_t windowsOf(const std::vector<BundleEntry>& entries) {
  std::vector<std::uint64_t> summaries(entries.size());
  std::vector<std::uint32_t> alike;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view path = entries[i].path;
    if (path.size() < 8) continue;
    summaries[i] = summaryStep(path.size(), pieceOf(path, 1));
    alike.push_back(static_cast<std::uint32_t>(i));
  }
  std::uint32_t windows = 1;
  for (int chosen = 1;; ++chosen) {
    // The paths still alike, in groups of one summary.
    std::sort(alike.begin(), alike.end(), [&](std::uint32_t x, std::uint32_t y) {
      return summaries[x] != summaries[y] ? summaries[x] < summaries[y] : x < y;
    });
    std::vector<std::uint32_t> still;
    for (std::size_t k = 0; k < alike.size(); ++k) {
      const std::uint64_t summary = summaries[alike[k]];
      if ((k != 0 && summaries[alike[k - 1]] == summary) ||
          (k + 1 != alike.size() && summaries[alike[k + 1]] == summary)) {
        still.push_back(alike[k]);
      }
    }
    if (still.empty()) return windows;
    if (chosen == 4) return 0;
    std::size_t tried = 0;
    while (tried < still.size() &&
           (tried < 4096 || summaries[still[tried]] == summaries[still[tried - 1]])) {
      ++tried;
    }
    std::uint32_t best = 0;
    std::size_t fewest = tried + 1;
    std::vector<std::uint64_t> values(tried);
    for (std::uint32_t candidate :
         {2u, 3u, 4u, 5u, 6u, 7u, 8u, 0x41u, 0x42u, 0x43u, 0x44u, 0x45u, 0x46u, 0x47u, 0x48u}) {
      for (std::size_t k = 0; k < tried; ++k) {
        values[k] = summaryStep(summaries[still[k]], pieceOf(entries[still[k]].path, candidate));
      }
      const std::size_t shared = sharedValues(values);
      if (shared < fewest) {
        fewest = shared;
        best = candidate;
      }
    }
    windows |= best << (8 * chosen);
    for (const std::uint32_t i : still) {
      summaries[i] = summaryStep(summaries[i], pieceOf(entries[i].path, best));
    }
    alike = still;
  }
}

}  // namespace

// A bucket for about four paths, and slots for at least an eighth more than the paths: each
// bucket finds its pilot in a few tries, and the search for a seed ends at the first or the
// second mostly. Each eighth seed that fails doubles the slots; paths of one hash under
// every seed are distinct paths only in theory.
PerfectTable perfectTable(const std::vector<BundleEntry>& entries) {
  return perfectTable(entries, windowsOf(entries));
}

PerfectTable perfectTable(const std::vector<BundleEntry>& entries, std::uint32_t windows) {
  const std::size_t count = entries.size();
  PerfectTable perfect;
  std::uint32_t buckets = 1, shift = 31;
  while (buckets < count / 4) buckets *= 2;
  while ((std::size_t{1} << (32 - shift)) < count + count / 8 + 1) --shift;
  std::vector<::tolven::bundle_detail::path_hash> hashes(count);
  for (std::uint32_t seed = 0;; ++seed) {
    if (seed != 0 && seed % 8 == 0 && shift > 1) --shift;
    // Pieces that let two paths hash alike under every seed would never place: after 32
    // seeds the hash reads every byte.
    if (seed == 32 && windows != 0) return perfectTable(entries, 0);
    for (std::size_t i = 0; i < count; ++i) {
      hashes[i] = ::tolven::bundle_detail::hashOf(entries[i].path, seed, windows);
    }
    perfect.seed = seed;
    perfect.buckets = buckets;
    perfect.shift = shift;
    perfect.windows = windows;
    if (placeBuckets(hashes, {nullptr, seed, buckets, shift, windows}, perfect.numbers)) {
      return perfect;
    }
  }
}

BundleHeader bundleHeaderText(const std::string& bundle, const DataForm& form,
                              const std::vector<BundleEntry>& entries) {
  const std::string& b = bundle;
  const std::string guard = "TOLVEN_BUNDLE_" + b + "_H";
  const bool exported = !form.sharedMacro.empty();
  std::string paths;
  for (const BundleEntry& entry : entries) {
    paths += "    std::string_view(" + cStringLiteral(entry.path) + ", " +
             std::to_string(entry.path.size()) + "),\n";
  }
  const std::string runtime = std::string(kRuntimeBefore) + std::string(kRuntimeAfter);
  const PerfectTable perfect = perfectTable(entries);
  const auto text = [&](std::string_view key) {
    return fillTemplate(
        kHeader,
        {{"b", b},
         {"key", key},
         {"guard", guard},
         {"import_macros",
          exported ? fillTemplate(kImportMacros, {{"macro", form.sharedMacro}, {"guard", guard}})
                   : ""},
         {"import", exported ? guard + "_IMPORT " : ""},
         {"entries", std::to_string(entries.size() + 1)},
         {"numbers", std::to_string(perfect.numbers.size())},
         {"seed", std::to_string(perfect.seed)},
         {"buckets", std::to_string(perfect.buckets)},
         {"shift", std::to_string(perfect.shift)},
         {"windows", std::to_string(perfect.windows)},
         {"count", std::to_string(entries.size())},
         {"runtime", runtime},
         {"cxx_standard", kCxxStandard},
         {"paths", paths}});
  };
  // The key is the digest of the text without one.
  Digest keyless;
  const std::string draft = text("");
  keyless.add(draft.data(), draft.size());
  BundleHeader header;
  header.key = keyless.hex().substr(0, 16);
  header.text = text(header.key);
  return header;
}

std::string bundleIndexText(const std::string& bundle, const DataForm& form,
                            const std::vector<BundleEntry>& entries,
                            const std::vector<StoredFile>& stored, std::string_view headerKey) {
  const std::string& b = bundle;
  const std::string type = form.form.stringMode ? "char" : "unsigned char";
  EmbedDescription exported;
  exported.sharedMacro = form.sharedMacro;
  std::string declarations, rows;
  bool zstd = false, gzip = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const StoredFile& file = stored[i];
    const std::string data = resourceName(b, i, file.size, entries[i].path, form);
    declarations += "extern const " + type + " " + data + "[];\n";
    // The string form's chars are the resource's bytes.
    const std::string bytes = form.form.stringMode ? "TOLVEN_BYTES(" + data + ")" : data;
    rows += "    {" + cStringLiteral(entries[i].path) + ", " + bytes + ", " +
            std::to_string(file.size) + ", \"" + file.digest + "\", " +
            std::to_string(file.uncompressedSize) + ", " +
            std::to_string(static_cast<int>(file.encoding)) + ", tolven_decompress},\n";
    zstd = zstd || file.encoding == Encoding::kZstd;
    gzip = gzip || file.encoding == Encoding::kGzip;
  }
  std::string decoders;
  if (zstd) decoders += kDecodeZstd;
  if (gzip) decoders += kDecodeGzip;
  const bool chars = form.form.stringMode;
  const std::vector<std::uint32_t> ends = folderEnds(entries);
  const PerfectTable perfect = perfectTable(entries);
  return fillTemplate(
      kIndex,
      {{"b", b},
       {"key", headerKey},
       {"cxx_bytes", chars ? kCxxBytesMacro : std::string_view()},
       {"c_bytes", chars ? kCBytesMacro : std::string_view()},
       {"declarations", declarations},
       {"decompress",
        entries.empty() ? std::string() : fillTemplate(kDecompress, {{"decoders", decoders}})},
       {"placement", placementText(exported)},
       {"entries", std::to_string(entries.size() + 1)},
       {"numbers", std::to_string(perfect.numbers.size())},
       {"seed", std::to_string(perfect.seed)},
       {"seed_b", std::to_string(::tolven::bundle_detail::hashStart(perfect.seed).b)},
       {"buckets", std::to_string(perfect.buckets)},
       {"bucket_mask", std::to_string(perfect.buckets - 1)},
       {"shift", std::to_string(perfect.shift)},
       {"windows", std::to_string(perfect.windows)},
       {"hash", hashText(perfect.windows)},
       {"number_rows", numberRows(perfect.numbers)},
       {"rows", rows},
       {"folder_ends", std::to_string(ends.size())},
       {"folder_end_rows", numberRows(ends)},
       {"path_sizes", numberRows(pathSizes(entries))}});
}

}  // namespace tolven::embed
