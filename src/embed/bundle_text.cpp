#include "embed/bundle_text.hpp"

#include "convert/c_text.hpp"
#include "embed/digest.hpp"
#include "embed/embed_text.hpp"
#include "embed/text_template.hpp"
#include "tolven/bundle.hpp"

namespace tolven::embed {
namespace {

constexpr std::string_view kHeader =
    R"c(/* Made by tolven-embed: the index of the bundle @b@. Do not edit. */
#ifndef @guard@
#define @guard@

/* Named after this header's text: the index uses it, so a header and an index of two runs
   do not compile together. */
enum { tolven_bundle_@b@_header_@key@ = 1 };

@import_macros@#include <stddef.h>
#include <stdint.h>

/* Shared by every bundle. */
#ifndef TOLVEN_RESOURCE_DEFINED
#define TOLVEN_RESOURCE_DEFINED
struct tolven_resource {
  const char *path;           /* as the bundle names it, zero-terminated */
  const unsigned char *data;  /* the file's bytes (with STRING, then a zero) */
  size_t size;                /* the number of data bytes */
};
#endif

#ifdef __cplusplus
extern "C" {
#endif
/* The resource of that path, or NULL: a probe of the hash table, mostly one. */
@import@const struct tolven_resource *@b@_find(const char *path);
/* The files under `folder` ("/img" or "/img/"; the root: "" or "/"), at any depth and never
   under a look-alike sibling ("/img2"): the first of them in the index, and their number in
   *count (when count is not NULL). */
@import@const struct tolven_resource *@b@_under(const char *folder, size_t *count);
/* 1 for a folder that holds a file ("/img", "/img/"; the root of a bundle with files), else 0. */
@import@int @b@_is_directory(const char *path);
#ifndef TOLVEN_ENTRY_DEFINED
#define TOLVEN_ENTRY_DEFINED
/* One direct entry of a folder: a file, or a folder below it. */
struct tolven_entry {
  const char *name;                   /* the last part of its path, not zero-terminated */
  size_t name_size;                   /* the name's number of bytes */
  int is_directory;                   /* 1 for a folder, 0 for a file */
  const struct tolven_resource *file; /* the file; NULL for a folder */
};
#endif
/* The direct entries of `folder` (named as for _under), files and folders in path order, one
   a call: set *cursor to 0, then each call fills *entry and gives 1, or gives 0 after the
   last. */
@import@int @b@_list(const char *folder, size_t *cursor, struct tolven_entry *entry);
/* Sorted by path, bytewise; a zeroed entry follows the last. */
extern @import@const struct tolven_resource @b@_resources[@entries@];
/* The index's hash table: the entry + 1 a slot, 0 for none (MurmurHash3 of the path, then
   the next slot). Named after this header's key: code compiled with a header of another run
   does not link with this index. */
extern @import@const uint32_t tolven_bundle_@b@_slots_@key@[@slots@];
#ifdef __cplusplus
}
#endif
#ifdef __cplusplus
#define @b@_count (static_cast<size_t>(@count@))
#else
#define @b@_count ((size_t)@count@)
#endif

#ifdef __cplusplus
@cxx_standard@#if TOLVEN_CPLUSPLUS < 201703L && !defined(TOLVEN_BUNDLE_C_ONLY)
#error "tolven-embed: the bundle @b@'s C++ interface needs C++17; define TOLVEN_BUNDLE_C_ONLY to use its C interface (@b@_find) alone"
#endif
#endif

#if defined(__cplusplus) && TOLVEN_CPLUSPLUS >= 201703L
@runtime@
namespace @b@ {
using resource = ::tolven::resource;
inline constexpr std::size_t count = @count@;
// Every path, sorted; an empty one follows the last.
inline constexpr std::string_view paths[] = {
@paths@    std::string_view()};
// The bundle as a value, for code that takes any bundle (tolven::bundle).
constexpr ::tolven::bundle bundle() noexcept {
  return {@b@_resources, paths, count, tolven_bundle_@b@_slots_@key@, @slots@ - 1};
}
// True when the bundle holds `path`: static_assert(@b@::contains("/index.html")).
constexpr bool contains(std::string_view path) noexcept {
  return ::tolven::bundle_detail::contains(paths, count, path);
}
// True for a folder that holds a file ("/img", "/img/"); false for a file.
constexpr bool is_directory(std::string_view path) noexcept {
  return ::tolven::bundle_detail::isDirectory(paths, count, path);
}
constexpr bool exists(std::string_view path) noexcept {
  return contains(path) || is_directory(path);
}
inline resource find(std::string_view path) noexcept { return bundle().find(path); }
#if defined(__cpp_exceptions)
inline resource open(std::string_view path) { return bundle().open(path); }
#endif
// Every file under `folder` ("/js" or "/js/"), in path order, never a look-alike sibling.
inline ::tolven::resource_list under(std::string_view folder) noexcept {
  return bundle().under(folder);
}
// The direct entries of `folder`, files and folders, in path order.
inline ::tolven::entry_list list(std::string_view folder) noexcept {
  return bundle().list(folder);
}
inline ::tolven::resource_list all() noexcept { return bundle().all(); }
}  // namespace @b@
#endif

#endif
)c";

constexpr std::string_view kImportMacros = R"c(#if defined(_WIN32) && !defined(@macro@)
#define @guard@_IMPORT __declspec(dllimport)
#elif defined(_WIN32)
#define @guard@_IMPORT __declspec(dllexport)
#else
#define @guard@_IMPORT
#endif

)c";

// The C++ types every bundle shares (include/tolven/bundle.hpp, read in at build time), held
// whole by every bundle header: whichever header an includer meets first defines them.
constexpr std::string_view kRuntime =
#include "embed/bundle_runtime.inc"
    ;

constexpr std::string_view kCxxBytesMacro =
    "#define TOLVEN_BYTES(p) reinterpret_cast<const unsigned char *>(p)\n";
constexpr std::string_view kCBytesMacro = "#define TOLVEN_BYTES(p) ((const unsigned char *)(p))\n";

constexpr std::string_view kIndex =
    R"c(/* Made by tolven-embed: the index of the bundle @b@. Do not edit. */
#include "@b@.h"

/* The index compiles as C, or as C++ in a project without C. */
#ifdef __cplusplus
#define TOLVEN_BYTE(c) static_cast<unsigned char>(c)
#if __cplusplus >= 201103L
#define TOLVEN_NULL nullptr
#else
#define TOLVEN_NULL NULL
#endif
@cxx_bytes@extern "C" {
#else
#define TOLVEN_BYTE(c) ((unsigned char)(c))
#define TOLVEN_NULL NULL
@c_bytes@#endif
@declarations@#ifdef __cplusplus
}
#endif
typedef char tolven_bundle_@b@_header_check[tolven_bundle_@b@_header_@key@];

/* strcmp's order, without the C library: the index builds freestanding too. */
static int tolven_compare(const char *a, const char *b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return TOLVEN_BYTE(*a) - TOLVEN_BYTE(*b);
}

@placement@const struct tolven_resource @b@_resources[@entries@] = {
@rows@    {TOLVEN_NULL, TOLVEN_NULL, 0}};

@placement@const uint32_t tolven_bundle_@b@_slots_@key@[@slots@] = {
@slot_rows@};

/* MurmurHash3 (x86, 32 bits, seed 0) of the path's bytes, as tolven-embed computed it for
   the table: four bytes a step, little-endian whatever the machine. */
static uint32_t tolven_rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
static uint32_t tolven_mix_block(uint32_t k) {
  return tolven_rotl(k * 0xCC9E2D51u, 15) * 0x1B873593u;
}
/* One walk finds the end and hashes the blocks before it; a byte of 0 ends the path, so the
   tail is zero exactly when the size is a multiple of four. */
static uint32_t tolven_hash(const char *path) {
  uint32_t size = 0, hash = 0, tail = 0, b0, b1, b2, b3;
  for (;;) {
    if ((b0 = TOLVEN_BYTE(path[size])) == 0) break;
    if ((b1 = TOLVEN_BYTE(path[size + 1])) == 0) {
      tail = b0;
      size += 1;
      break;
    }
    if ((b2 = TOLVEN_BYTE(path[size + 2])) == 0) {
      tail = b0 | b1 << 8;
      size += 2;
      break;
    }
    if ((b3 = TOLVEN_BYTE(path[size + 3])) == 0) {
      tail = b0 | b1 << 8 | b2 << 16;
      size += 3;
      break;
    }
    hash ^= tolven_mix_block(b0 | b1 << 8 | b2 << 16 | b3 << 24);
    hash = tolven_rotl(hash, 13) * 5 + 0xE6546B64u;
    size += 4;
  }
  if (tail != 0) hash ^= tolven_mix_block(tail);
  hash ^= size;
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  return hash ^ (hash >> 16);
}

/* Orders `path` against the folder of `size` bytes of `stem`, then a '/' when `slash`: below
   0, 0 when the path lies under it, above 0. */
static int tolven_to_folder(const char *path, const char *stem, size_t size, int slash) {
  size_t at;
  for (at = 0; at < size; ++at) {
    if (path[at] != stem[at]) return TOLVEN_BYTE(path[at]) < TOLVEN_BYTE(stem[at]) ? -1 : 1;
  }
  if (!slash) return 0;
  if (path[size] == '/') return 0;
  return TOLVEN_BYTE(path[size]) < '/' ? -1 : 1;
}

/* The length of `folder` without its last '/': "/img" and "/img/" name one folder. */
static size_t tolven_stem_size(const char *folder) {
  size_t size = 0;
  while (folder[size] != '\0') ++size;
  return size != 0 && folder[size - 1] == '/' ? size - 1 : size;
}

@placement@const struct tolven_resource *@b@_under(const char *folder, size_t *count) {
  size_t size = tolven_stem_size(folder), low = 0, high = @b@_count, first, middle;
  const int slash = folder[0] != '\0';
  while (low < high) {
    middle = low + (high - low) / 2;
    if (tolven_to_folder(@b@_resources[middle].path, folder, size, slash) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  first = low;
  high = @b@_count;
  while (low < high) {
    middle = low + (high - low) / 2;
    if (tolven_to_folder(@b@_resources[middle].path, folder, size, slash) <= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (count != TOLVEN_NULL) *count = low - first;
  return &@b@_resources[first];
}

@placement@int @b@_is_directory(const char *path) {
  size_t count;
  @b@_under(path, &count);
  return count != 0;
}

@placement@int @b@_list(const char *folder, size_t *cursor, struct tolven_entry *entry) {
  /* A name begins after the folder and its '/'; under "" at once. */
  const size_t name_at = tolven_stem_size(folder) + (folder[0] != '\0');
  size_t count, end;
  const struct tolven_resource *first = @b@_under(folder, &count);
  const char *path;
  if (*cursor >= count) return 0;
  path = first[*cursor].path;
  for (end = name_at; path[end] != '\0' && path[end] != '/'; ++end) {
  }
  entry->name = path + name_at;
  entry->name_size = end - name_at;
  entry->is_directory = path[end] == '/';
  entry->file = entry->is_directory ? TOLVEN_NULL : &first[*cursor];
  ++*cursor;
  /* A folder stands for every file under it: they follow each other in the sorted index. */
  while (entry->is_directory && *cursor < count &&
         tolven_to_folder(first[*cursor].path, path, end, 1) == 0) {
    ++*cursor;
  }
  return 1;
}

@placement@const struct tolven_resource *@b@_find(const char *path) {
  uint32_t slot = tolven_hash(path) & @slot_mask@u;
  uint32_t entry;
  while ((entry = tolven_bundle_@b@_slots_@key@[slot]) != 0) {
    if (tolven_compare(@b@_resources[entry - 1].path, path) == 0) return &@b@_resources[entry - 1];
    slot = (slot + 1) & @slot_mask@u;
  }
  return TOLVEN_NULL;
}
)c";

// The hash table's size: a power of two at least four times the count, so that a probe
// mostly ends at once, for a path that is there and one that is not.
std::size_t slotCount(std::size_t entries) {
  std::size_t size = 1;
  while (size < 4 * entries) size *= 2;
  return size;
}

// The table's rows: each entry (+1) at its hash, or the next free slot after it. The hash is
// the C++ lookup's own (bundle_detail::hashOf); the C lookup computes the same.
std::string slotRows(const std::vector<BundleEntry>& entries) {
  const std::size_t size = slotCount(entries.size());
  std::vector<std::uint32_t> slots(size, 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t slot = ::tolven::bundle_detail::hashOf(entries[i].path) & (size - 1);
    while (slots[slot] != 0) slot = (slot + 1) & (size - 1);
    slots[slot] = static_cast<std::uint32_t>(i + 1);
  }
  std::string rows;
  for (std::size_t i = 0; i < size; ++i) {
    rows += (i % 16 == 0 ? "    " : " ") + std::to_string(slots[i]) + ",";
    if (i % 16 == 15 || i + 1 == size) rows += '\n';
  }
  return rows;
}

}  // namespace

std::string_view bundleRuntimeText() { return kRuntime; }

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
         {"slots", std::to_string(slotCount(entries.size()))},
         {"count", std::to_string(entries.size())},
         {"runtime", kRuntime},
         {"cxx_standard", kCxxStandardMacro},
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
                            const std::vector<std::uint64_t>& sizes, std::string_view headerKey) {
  const std::string& b = bundle;
  const std::string type = form.form.stringMode ? "char" : "unsigned char";
  EmbedDescription exported;
  exported.sharedMacro = form.sharedMacro;
  std::string declarations, rows;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string data = resourceName(b, i, sizes[i], entries[i].path, form);
    declarations += "extern const " + type + " " + data + "[];\n";
    // The string form's chars are the resource's bytes.
    const std::string bytes = form.form.stringMode ? "TOLVEN_BYTES(" + data + ")" : data;
    rows += "    {" + cStringLiteral(entries[i].path) + ", " + bytes + ", " +
            std::to_string(sizes[i]) + "},\n";
  }
  const bool chars = form.form.stringMode;
  return fillTemplate(kIndex, {{"b", b},
                               {"key", headerKey},
                               {"cxx_bytes", chars ? kCxxBytesMacro : std::string_view()},
                               {"c_bytes", chars ? kCBytesMacro : std::string_view()},
                               {"declarations", declarations},
                               {"placement", placementText(exported)},
                               {"entries", std::to_string(entries.size() + 1)},
                               {"slots", std::to_string(slotCount(entries.size()))},
                               {"slot_mask", std::to_string(slotCount(entries.size()) - 1)},
                               {"slot_rows", slotRows(entries)},
                               {"rows", rows}});
}

}  // namespace tolven::embed
