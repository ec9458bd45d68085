/* tolven/bundle.hpp: the C++ types that every bundle made by tolven-embed shares:
   tolven::bundle, tolven::resource and the lists of files and folder entries. Code that
   is handed a bundle (web::bundle()) includes this header alone and needs no bundle's
   name; every bundle header holds this same text, so either may come first. */
#if !defined(TOLVEN_BUNDLE_RUNTIME)
/* Raised whenever this text changes, so that headers of two tolven-embed versions that
   meet in one program stop the build instead of mixing their types. */
#define TOLVEN_BUNDLE_RUNTIME 5
/* What these types need (C++17, layouts that are fixed: 'padded') warns under -Weverything
   of this header, not of the includer. */
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wc++98-compat-pedantic"
#pragma clang diagnostic ignored "-Wpadded"
#if __has_warning("-Wunsafe-buffer-usage")
#pragma clang diagnostic ignored "-Wunsafe-buffer-usage"
#endif
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpadded"
#endif

#include <stddef.h>
#include <stdint.h>

#ifndef TOLVEN_RESOURCE_DEFINED
#define TOLVEN_RESOURCE_DEFINED
struct tolven_resource {
  const char* path;          /* as the bundle names it, zero-terminated */
  const unsigned char* data; /* the bytes as stored: compressed when encoded (with STRING,
                                then a zero) */
  size_t size;               /* the number of data bytes */
  const char* digest;        /* XXH3-128 of the file's bytes: 32 lowercase hex digits */
  size_t uncompressed_size;  /* the number of the file's bytes */
  int encoding;              /* 0: as it is, 1: zstd, 2: gzip */
  /* Writes the file's bytes into `out`, which holds `capacity`: their number, or (size_t)-1
     when they do not fit or the data is corrupt. */
  size_t (*decompress)(const struct tolven_resource* resource, void* out, size_t capacity);
};
#endif

/* MSVC keeps __cplusplus at 199711L unless /Zc:__cplusplus is given. */
#ifndef TOLVEN_CPLUSPLUS
#if defined(_MSVC_LANG) && _MSVC_LANG > __cplusplus
#define TOLVEN_CPLUSPLUS _MSVC_LANG
#else
#define TOLVEN_CPLUSPLUS __cplusplus
#endif
#endif
#if !defined(__cplusplus) || TOLVEN_CPLUSPLUS < 201703L
#error "tolven/bundle.hpp needs C++17; from C, use a bundle's own header (NAME_find)"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#if defined(__cpp_exceptions)
#include <system_error>
#endif
#if TOLVEN_CPLUSPLUS >= 202002L && defined(__has_include)
#if __has_include(<span>)
#include <span>
#endif
#endif

/* A lookup's hash inlined into find(), where the bundle's pieces are constants: the loop
   over them unrolls, and no call is left. Undefined again at the end of these types. */
#if defined(__GNUC__)
#define TOLVEN_BUNDLE_INLINE __attribute__((__always_inline__)) inline
#elif defined(_MSC_VER)
#define TOLVEN_BUNDLE_INLINE __forceinline
#else
#define TOLVEN_BUNDLE_INLINE inline
#endif

namespace tolven {
// How the bytes of a resource are stored.
enum class encoding : int { identity = 0, zstd = 1, gzip = 2 };

// One resource of a bundle, or none (false): then every accessor is safe, and empty.
class resource {
 public:
  constexpr resource() noexcept = default;
  constexpr explicit resource(const tolven_resource* entry) noexcept : entry_(entry) {}
  constexpr explicit operator bool() const noexcept { return entry_ != nullptr; }
  std::string_view path() const noexcept { return entry_ ? entry_->path : std::string_view(); }
  const unsigned char* data() const noexcept { return entry_ ? entry_->data : nullptr; }
  std::size_t size() const noexcept { return entry_ ? entry_->size : 0; }
  std::string_view text() const noexcept {
    return entry_ ? std::string_view(reinterpret_cast<const char*>(entry_->data), entry_->size)
                  : std::string_view();
  }
  // The bytes as a range of char, as the files of cmrc give them: std::string(begin(), end()).
  const char* begin() const noexcept { return reinterpret_cast<const char*>(data()); }
  const char* end() const noexcept { return begin() + size(); }
  const char* cbegin() const noexcept { return begin(); }
  const char* cend() const noexcept { return end(); }
#if defined(__cpp_lib_span)
  std::span<const unsigned char> bytes() const noexcept { return {data(), size()}; }
#endif
  // XXH3-128 of the bytes of the file, as 32 lowercase hex digits: an ETag, a cache key.
  std::string_view digest() const noexcept {
    return entry_ ? std::string_view(entry_->digest, 32) : std::string_view();
  }
  ::tolven::encoding encoding() const noexcept {
    return entry_ ? static_cast<::tolven::encoding>(entry_->encoding)
                  : ::tolven::encoding::identity;
  }
  // The stored bytes when they are compressed (to send as they are, with their encoding);
  // empty when the data is the bytes of the file.
  std::string_view compressed_bytes() const noexcept {
    return entry_ && entry_->encoding != 0 ? text() : std::string_view();
  }
  std::size_t uncompressed_size() const noexcept { return entry_ ? entry_->uncompressed_size : 0; }
  // What decompress() gives when the bytes do not fit, are corrupt, or there are none.
  static constexpr std::size_t decompress_failed = static_cast<std::size_t>(-1);
  // Writes the bytes of the file into `out` (`capacity` bytes, at least uncompressed_size()):
  // their number, or decompress_failed. Allocates nothing of its own.
  std::size_t decompress(void* out, std::size_t capacity) const noexcept {
    if (!entry_ || !entry_->decompress) return decompress_failed;
    return entry_->decompress(entry_, out, capacity);
  }
  // Code written when find() gave a pointer (r->size()) still compiles.
  constexpr const resource* operator->() const noexcept { return this; }

 private:
  const tolven_resource* entry_ = nullptr;
};

// Resources in path order: all of a bundle, or those under a folder.
class resource_list {
 public:
  class iterator {
   public:
    constexpr explicit iterator(const tolven_resource* at) noexcept : at_(at) {}
    resource operator*() const noexcept { return resource(at_); }
    iterator& operator++() noexcept {
      ++at_;
      return *this;
    }
    bool operator==(const iterator& other) const noexcept { return at_ == other.at_; }
    bool operator!=(const iterator& other) const noexcept { return at_ != other.at_; }

   private:
    const tolven_resource* at_;
  };
  constexpr resource_list(const tolven_resource* first, const tolven_resource* last) noexcept
      : first_(first), last_(last) {}
  iterator begin() const noexcept { return iterator(first_); }
  iterator end() const noexcept { return iterator(last_); }
  std::size_t size() const noexcept { return static_cast<std::size_t>(last_ - first_); }
  bool empty() const noexcept { return first_ == last_; }

 private:
  const tolven_resource* first_;
  const tolven_resource* last_;
};

namespace bundle_detail {
// A folder as a prefix of paths, without building it: "/img" and "/img/" are "/img/", the
// root ("" or "/", as the prefix of the bundle has it) is "" or "/".
struct folder_key {
  std::string_view stem;  // without its last "/"
  bool slash;             // a "/" follows the stem
  constexpr std::size_t size() const noexcept { return stem.size() + (slash ? 1 : 0); }
};
constexpr folder_key keyOf(std::string_view folder) noexcept {
  if (folder.empty()) return {folder, false};
  if (folder.back() == '/') folder.remove_suffix(1);
  return {folder, true};
}
// Orders `path` against the text of the key: below 0, 0 (it begins with it) or above 0.
constexpr int compareToKey(std::string_view path, folder_key key) noexcept {
  const std::string_view head = path.substr(0, key.stem.size());
  if (head != key.stem) return head < key.stem ? -1 : 1;
  if (!key.slash) return 0;
  if (path.size() == key.stem.size()) return -1;
  const char next = path[key.stem.size()];
  return next == '/' ? 0 : (static_cast<unsigned char>(next) < '/' ? -1 : 1);
}
// The first of `count` sorted paths that does not come before `path`.
constexpr std::size_t lowerBound(const std::string_view* paths, std::size_t count,
                                 std::string_view path) noexcept {
  std::size_t low = 0, high = count;
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    if (paths[middle] < path) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}
// The paths under the folder: one run of the sorted paths, [first, last).
struct span_of_paths {
  std::size_t first, last;
};
constexpr span_of_paths under(const std::string_view* paths, std::size_t count,
                              folder_key key) noexcept {
  std::size_t low = 0, high = count;
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    if (compareToKey(paths[middle], key) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  std::size_t first = low;
  high = count;
  while (low < high) {
    std::size_t middle = low + (high - low) / 2;
    if (compareToKey(paths[middle], key) <= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return {first, low};
}
constexpr bool contains(const std::string_view* paths, std::size_t count,
                        std::string_view path) noexcept {
  std::size_t at = lowerBound(paths, count, path);
  return at < count && paths[at] == path;
}
// The perfect hash of the index, as tolven-embed computed it for the table: two 32-bit lanes
// over four bytes a step (little-endian whatever the machine), then the size of the path. The
// seed is the one tolven-embed found to make it perfect. `windows` names the 8-byte pieces
// of a path of 8 bytes or more that the hash reads, one a byte (its low byte first): the
// low six bits are the place of the piece counted in eights from the end of the path (1: its
// last 8 bytes), or from its start with 0x40; a place past the path reads its first or
// last 8 bytes. tolven-embed picks as few as tell the paths of this bundle of one size apart, so
// a lookup reads a few words, not the whole path; a path under 8 bytes is read whole. A
// `windows` of 0 reads every byte (paths that the pieces it tried do not tell apart).
constexpr std::uint32_t rotl(std::uint32_t x, int r) noexcept { return (x << r) | (x >> (32 - r)); }
struct path_hash {
  std::uint32_t a, b;  // a picks the bucket; b, moved by the pilot of the bucket, the slot
};
constexpr path_hash hashStart(std::uint32_t seed) noexcept { return {seed, seed ^ 0x6A09E667u}; }
constexpr void hashStep(path_hash& hash, std::uint32_t block) noexcept {
  hash.a = rotl(hash.a ^ block, 5) * 0x9E3779B1u;
  hash.b = rotl(hash.b ^ block, 11) * 0x85EBCA77u;
}
// The size, then a multiply: the high bits of a are folded into the low ones that pick its bucket;
// b is used by its high bits (the slot) and whole (the check), so it needs no fold.
constexpr path_hash hashEnd(path_hash hash, std::uint32_t size) noexcept {
  hash.a = (hash.a ^ size) * 0x2C1B3C6Du;
  hash.a ^= hash.a >> 16;
  hash.b = (hash.b ^ size) * 0x297A2D39u;
  return hash;
}
// Where the piece `window` (one byte of `windows`) of a path of `size` >= 8 bytes begins.
TOLVEN_BUNDLE_INLINE constexpr std::size_t windowAt(std::uint32_t window,
                                                    std::size_t size) noexcept {
  const std::size_t tile = 8 * ((window & 0x3Fu) - 1);
  if (tile + 8 > size) return (window & 0x40u) != 0 ? size - 8 : 0;
  return (window & 0x40u) != 0 ? tile : size - 8 - tile;
}
// The hash of `size` bytes given by `byte(i)` (a 32-bit number, i < size), and four of them
// from `i` on by `word(i)`, little-endian.
template <class Byte, class Word>
TOLVEN_BUNDLE_INLINE constexpr path_hash hashBytes(std::size_t size, std::uint32_t seed,
                                                   std::uint32_t windows, const Byte& byte,
                                                   const Word& word) noexcept {
  path_hash hash = hashStart(seed);
  if (windows == 0) {
    std::size_t at = 0;
    for (; at + 4 <= size; at += 4) hashStep(hash, word(at));
    std::uint32_t tail = 0;
    for (std::size_t shift = 0; at < size; ++at, shift += 8) tail |= byte(at) << shift;
    if (size % 4 != 0) hashStep(hash, tail);
  } else if (size >= 8) {
    for (; windows != 0; windows >>= 8) {
      const std::size_t at = windowAt(windows & 0xFFu, size);
      hashStep(hash, word(at));
      hashStep(hash, word(at + 4));
    }
  } else if (size >= 4) {
    hashStep(hash, word(0));
    hashStep(hash, word(size - 4));
  } else if (size != 0) {
    hashStep(hash, byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16);
  }
  return hashEnd(hash, static_cast<std::uint32_t>(size));
}
TOLVEN_BUNDLE_INLINE path_hash hashOf(std::string_view path, std::uint32_t seed,
                                      std::uint32_t windows) noexcept {
  const auto byte = [&path](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(path[at]));
  };
  // One load a word where the machine is little-endian (compilers do not merge the bytes
  // of the reads of a string_view into one).
  const auto word = [&path, &byte](std::size_t at) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
#else
    std::uint32_t bytes;
    std::memcpy(&bytes, path.data() + at, sizeof bytes);
    static_cast<void>(byte);
    return bytes;
#endif
  };
  return hashBytes(path.size(), seed, windows, byte, word);
}
// The table tolven-embed wrote: the pilots of `buckets` (a power of two) buckets, then two
// numbers a slot, the b lane of the hash of its path and its entry + 1 (0: none). The slot of
// a path is the high bits of its b lane moved by the pilot of its bucket: the one entry that
// path can be, or 0. Comparing the lane first keeps most absent paths off the text of paths.
struct perfect_table {
  const std::uint32_t* numbers;
  std::uint32_t seed, buckets, shift;  // 2^(32 - shift) slots, 1 <= shift <= 31
  std::uint32_t windows;               // the pieces of a path the hash reads (hashBytes)
  constexpr std::uint32_t entryOf(path_hash hash) const noexcept {
    const std::uint32_t pilot = numbers[hash.a & (buckets - 1)];
    const std::uint32_t* slot = numbers + buckets + 2 * (((hash.b ^ pilot) * 0xC2B2AE35u) >> shift);
    return slot[0] == hash.b ? slot[1] : 0;
  }
};
// A path as cmrc reads it: no '/' at either end and none doubled, then one '/' in front when
// `slash`. Kept as the trimmed text and walked, so that a lookup builds nothing.
struct loose_path {
  std::string_view trimmed;
  std::size_t slash;  // 1 or 0: a size, so that the struct has no padding
  std::size_t size;   // of the path as read, with its '/' in front
  constexpr bool doubled(std::size_t at) const noexcept {
    return trimmed[at] == '/' && trimmed[at - 1] == '/';  // at > 0: trimmed starts with no '/'
  }
};
constexpr loose_path loosen(std::string_view path, bool slash) noexcept {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t front = slash ? 1 : 0;
  loose_path loose{path, front, front};
  for (std::size_t at = 0; at < path.size(); ++at) loose.size += loose.doubled(at) ? 0 : 1;
  return loose;
}
// hashOf of the path as read. Its bytes are walked forward from the last one asked for, or
// again from the start for one before it: a few walks, each the length of the path.
constexpr path_hash hashOf(const loose_path& loose, std::uint32_t seed,
                           std::uint32_t windows) noexcept {
  std::size_t read = 0, from = 0;  // the byte `read` of the path as read is trimmed[from]
  const auto byte = [&](std::size_t at) {
    if (at < loose.slash) return static_cast<std::uint32_t>('/');
    if (at < read) read = from = 0;
    if (read < loose.slash) read = loose.slash;
    while (read < at) read += loose.doubled(++from) ? 0 : 1;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(loose.trimmed[from]));
  };
  const auto word = [&byte](std::size_t at) {
    return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
  };
  return hashBytes(loose.size, seed, windows, byte, word);
}
// path == other, eight bytes a step and the last 8 bytes over bytes already compared: no
// call, for the one comparison a lookup makes.
TOLVEN_BUNDLE_INLINE bool same(std::string_view path, std::string_view other) noexcept {
  const std::size_t size = path.size();
  if (size != other.size()) return false;
  if (size < 8) return path == other;
  std::uint64_t x, y;
  for (std::size_t at = 0; at + 8 < size; at += 8) {
    std::memcpy(&x, path.data() + at, sizeof x);
    std::memcpy(&y, other.data() + at, sizeof y);
    if (x != y) return false;
  }
  std::memcpy(&x, path.data() + size - 8, sizeof x);
  std::memcpy(&y, other.data() + size - 8, sizeof y);
  return x == y;
}
// Whether the path holds "//", eight bytes a step where the machine is little-endian: each
// byte that is '/' marked by its high bit at once, then each marked byte after a marked one;
// the last step reads the last 8 bytes, over bytes already read.
inline bool holdsDoubledSlash(std::string_view path) noexcept {
  const std::size_t size = path.size();
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (size >= 8) {
    constexpr std::uint64_t low = 0x7F7F7F7F7F7F7F7Fu;
    std::uint64_t before = 0;  // the mark of the byte before this word, as if before its first byte
    for (std::size_t at = 0;; at += 8) {
      if (at + 8 > size) {
        at = size - 8;
        before = 0;
      }
      std::uint64_t word;
      std::memcpy(&word, path.data() + at, sizeof word);
      word ^= 0x2F2F2F2F2F2F2F2Fu;
      const std::uint64_t slashes = ~(((word & low) + low) | word | low);
      if ((slashes & (slashes << 8 | before)) != 0) return true;
      if (at + 8 == size) return false;
      before = slashes >> 56;
    }
  }
#endif
  for (std::size_t at = 1; at < size; ++at) {
    if (path[at] == '/' && path[at - 1] == '/') return true;
  }
  return false;
}
constexpr bool equals(std::string_view path, const loose_path& loose) noexcept {
  if (path.size() != loose.size) return false;
  std::size_t at = 0;
  if (loose.slash != 0 && path[at++] != '/') return false;
  for (std::size_t from = 0; from < loose.trimmed.size(); ++from) {
    if (!loose.doubled(from) && path[at++] != loose.trimmed[from]) return false;
  }
  return true;
}
constexpr bool isDirectory(const std::string_view* paths, std::size_t count,
                           std::string_view folder) noexcept {
  const span_of_paths run = under(paths, count, keyOf(folder));
  return run.first < run.last;
}
}  // namespace bundle_detail

// One entry of a folder: a file, or a folder below it.
class entry {
 public:
  constexpr entry(std::string_view path, std::size_t name_at, bool directory,
                  const tolven_resource* file) noexcept
      : path_(path), name_at_(name_at), directory_(directory), file_(file) {}
  // The file path, or the folder without its last "/".
  constexpr std::string_view path() const noexcept { return path_; }
  // The last part of the path.
  constexpr std::string_view name() const noexcept { return path_.substr(name_at_); }
  // The same as a std::string, as filename() of cmrc gives it: dir + "/" + e.filename().
  std::string filename() const { return std::string(name()); }
  constexpr bool is_directory() const noexcept { return directory_; }
  constexpr bool is_file() const noexcept { return !directory_; }
  // The file resource; none for a folder.
  resource file() const noexcept { return directory_ ? resource() : resource(file_); }

 private:
  std::string_view path_;
  std::size_t name_at_;
  bool directory_;
  const tolven_resource* file_;
};

// The direct entries of a folder, files and folders, in path order.
class entry_list {
 public:
  class iterator {
   public:
    constexpr iterator(const tolven_resource* entries, const std::string_view* paths,
                       std::size_t at, std::size_t last, std::size_t key_size) noexcept
        : entries_(entries), paths_(paths), at_(at), last_(last), key_size_(key_size) {}
    entry operator*() const noexcept {
      const std::string_view path = paths_[at_];
      // Under the root "", a path that begins with '/' (prefix "/www/") names "www", not "".
      const std::size_t name_at = key_size_ + (key_size_ == 0 && path[0] == '/' ? 1 : 0);
      const std::size_t slash = path.find('/', name_at);
      if (slash == std::string_view::npos) return entry(path, name_at, false, entries_ + at_);
      return entry(path.substr(0, slash), name_at, true, nullptr);
    }
    // Past every path of a folder entry.
    iterator& operator++() noexcept {
      const entry here = **this;
      ++at_;
      if (here.is_directory()) {
        while (at_ < last_ && bundle_detail::compareToKey(paths_[at_], {here.path(), true}) == 0) {
          ++at_;
        }
      }
      return *this;
    }
    bool operator==(const iterator& other) const noexcept { return at_ == other.at_; }
    bool operator!=(const iterator& other) const noexcept { return at_ != other.at_; }

   private:
    const tolven_resource* entries_;
    const std::string_view* paths_;
    std::size_t at_, last_, key_size_;
  };
  constexpr entry_list(const tolven_resource* entries, const std::string_view* paths,
                       bundle_detail::span_of_paths run, std::size_t key_size) noexcept
      : entries_(entries), paths_(paths), run_(run), key_size_(key_size) {}
  iterator begin() const noexcept {
    return iterator(entries_, paths_, run_.first, run_.last, key_size_);
  }
  iterator end() const noexcept {
    return iterator(entries_, paths_, run_.last, run_.last, key_size_);
  }
  bool empty() const noexcept { return run_.first == run_.last; }

 private:
  const tolven_resource* entries_;
  const std::string_view* paths_;
  bundle_detail::span_of_paths run_;
  std::size_t key_size_;
};

// A bundle as a value: code that is given one needs no name of a bundle.
class bundle {
 public:
  // Not `slots`: Qt defines it as nothing, which once left the table null. No name here is a
  // macro of a common header (Qt, windows.h, X11, the unix and linux of gcc).
  constexpr bundle(const tolven_resource* entries, const std::string_view* paths, std::size_t count,
                   bundle_detail::perfect_table table) noexcept
      : entries_(entries), paths_(paths), count_(count), table_(table) {}
  constexpr std::size_t size() const noexcept { return count_; }
  constexpr bool contains(std::string_view path) const noexcept {
    return bundle_detail::contains(paths_, count_, path);
  }
  // A file or a folder of that path.
  constexpr bool exists(std::string_view path) const noexcept {
    return contains(path) || is_directory(path);
  }
  // True for a folder that holds a file, at any depth; the root ("" or "/") of a bundle
  // with files.
  constexpr bool is_directory(std::string_view path) const noexcept {
    return bundle_detail::isDirectory(paths_, count_, path);
  }
  // The path resource, or none (false, empty): one hash, one slot, one comparison. A path
  // that is none of the bundle is read as cmrc reads it ("www//a.html/" is "www/a.html") and
  // looked up with a '/' in front, then without.
  resource find(std::string_view path) const noexcept {
    const std::uint32_t entry =
        table_.entryOf(bundle_detail::hashOf(path, table_.seed, table_.windows));
    if (entry != 0 && bundle_detail::same(paths_[entry - 1], path)) {
      return resource(entries_ + entry - 1);
    }
    if (count_ == 0 || path.empty()) return resource();
    // A path with no '/' doubled or at its end has one other form, with a '/' in front or
    // without: tried only if the bundle can hold it (the first and the last path tell, as
    // the paths are sorted), and the scan for "//" only then.
    const bool front = path[0] == '/';
    const auto first = static_cast<unsigned char>(paths_[0][0]);
    const auto last = static_cast<unsigned char>(paths_[count_ - 1][0]);
    const bool with = first <= '/' && '/' <= last, without = first != '/' || last != '/';
    if (path.back() != '/' && !(front ? without : with) &&
        !bundle_detail::holdsDoubledSlash(path)) {
      return resource();
    }
    return findLoose(path);
  }
#if defined(__cpp_exceptions)
  // The path resource; a missing one throws std::system_error (ENOENT) naming it.
  resource open(std::string_view path) const {
    const resource found = find(path);
    if (!found) {
      throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                              std::string(path));
    }
    return found;
  }
#endif
  // Every file under `folder` ("/js" or "/js/"; the root: "" or "/"), at any depth, in path
  // order; never a sibling whose name begins the same ("/js2").
  resource_list under(std::string_view folder) const noexcept {
    const bundle_detail::span_of_paths run =
        bundle_detail::under(paths_, count_, bundle_detail::keyOf(folder));
    return {entries_ + run.first, entries_ + run.last};
  }
  // The direct entries of `folder`, files and folders, in path order.
  entry_list list(std::string_view folder) const noexcept {
    const bundle_detail::folder_key key = bundle_detail::keyOf(folder);
    return {entries_, paths_, bundle_detail::under(paths_, count_, key), key.size()};
  }
  resource_list all() const noexcept { return {entries_, entries_ + count_}; }

 private:
  // Only after a miss, so that the paths of the bundle cost one probe.
  resource findLoose(std::string_view path) const noexcept {
    // The paths are sorted, so those with a '/' in front are one run: the first and the last
    // path tell which of the two forms the bundle can hold, and the other is never tried.
    const auto front = [this](std::size_t at) { return static_cast<unsigned char>(paths_[at][0]); };
    const bool with = front(0) <= '/' && '/' <= front(count_ - 1);
    const bool without = front(0) != '/' || front(count_ - 1) != '/';
    for (const bool slash : {true, false}) {
      if (!(slash ? with : without)) continue;
      const bundle_detail::loose_path loose = bundle_detail::loosen(path, slash);
      // Nothing to find, or the path as given, which missed.
      if (loose.trimmed.empty()) continue;
      if (loose.size == path.size() && (path[0] == '/') == slash) continue;
      const std::uint32_t entry =
          table_.entryOf(bundle_detail::hashOf(loose, table_.seed, table_.windows));
      if (entry != 0 && bundle_detail::equals(paths_[entry - 1], loose)) {
        return resource(entries_ + entry - 1);
      }
    }
    return resource();
  }

  const tolven_resource* entries_;
  const std::string_view* paths_;
  std::size_t count_;
  bundle_detail::perfect_table table_;
};
}  // namespace tolven
#undef TOLVEN_BUNDLE_INLINE

#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#elif TOLVEN_BUNDLE_RUNTIME != 5
/* clang-format off */
#error "tolven-embed: bundle headers from two versions of tolven-embed meet here; make every bundle of the program with one tolven-embed"
/* clang-format on */
#endif
