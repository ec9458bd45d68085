#include "embed/bundle_entries.hpp"

#include <algorithm>
#include <filesystem>

#include "convert/c_text.hpp"
#include "embed/digest.hpp"

namespace tolven::embed {

namespace {

// Whether `path` is names joined by '/', none empty, "." or "..".
bool arePlainNames(std::string_view path) {
  if (path.empty()) return false;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

// A bundle path is names joined by '/', after one '/' at its start where the prefix puts one
// (its root is then "/"): another empty part (a doubled or trailing '/'), "." or ".." would
// give a folder that lists itself or has no name.
bool isBundlePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return arePlainNames(path);
}

// Where a file's path under the base is worked out: `file` made absolute, lexically normal
// and relative to the base, as std::filesystem does it. A file named plainly under the base
// (no '.', '..', doubled or trailing separator after it), as a build lists thousands, is
// worked out by hand: std::filesystem takes a dozen allocations a file.
class RelativePaths {
 public:
  explicit RelativePaths(const std::filesystem::path& base) : base_(base) {
#ifndef _WIN32
    std::error_code failed;
    const std::string current = std::filesystem::current_path(failed).generic_string();
    if (!failed && !current.empty() && current.front() == '/') {
      current_ = current.back() == '/' ? current : current + '/';
    }
    const std::string folder = base.generic_string();
    if (!folder.empty() && folder.front() == '/') {
      under_ = folder.back() == '/' ? folder : folder + '/';
    }
#endif
  }

  // The path, or an empty one where it is outside the base (as lexically_relative gives).
  std::string of(const std::string& file) const {
#ifndef _WIN32
    if (!under_.empty() && !file.empty() && (file.front() == '/' || !current_.empty())) {
      std::string joined;
      std::string_view full = file;
      if (file.front() != '/') full = joined = current_ + file;
      if (full.starts_with(under_) && arePlainNames(full.substr(under_.size()))) {
        return std::string(full.substr(under_.size()));
      }
    }
#endif
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path relative =
        fs::absolute(file, ignored).lexically_normal().lexically_relative(base_);
    return relative.generic_string();
  }

 private:
  std::filesystem::path base_;
  std::string current_;  // the current folder and a '/', where it is known
  std::string under_;    // the base and a '/', "" where no file is worked out by hand
};

}  // namespace

std::vector<BundleEntry> bundleEntries(const std::vector<BundleEntry>& files,
                                       const std::string& baseFolder, const std::string& prefix,
                                       std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  const fs::path base =
      fs::absolute(baseFolder.empty() ? fs::path(".") : fs::path(baseFolder), ignored)
          .lexically_normal();
  const RelativePaths relativePaths(base);
  std::vector<BundleEntry> entries;
  entries.reserve(files.size());
  for (const BundleEntry& given : files) {
    const std::string& file = given.file;
    if (!given.path.empty()) {
      entries.push_back(given);
      continue;
    }
    const std::string text = relativePaths.of(file);
    if (text == ".") {
      error = file + ": is the base folder itself; give the files in it";
      return {};
    }
    if (text.empty() || text.starts_with("../") || text == "..") {
      error = file + ": is not inside the base folder " + base.generic_string();
      return {};
    }
    entries.push_back(given);
    entries.back().path = prefix + text;
  }
  for (const BundleEntry& entry : entries) {
    if (!isBundlePath(entry.path)) {
      error = entry.file + ": the path " + cStringLiteral(entry.path) +
              " has an empty, '.' or '..' part; a bundle path is names joined by '/'";
      return {};
    }
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const BundleEntry& a, const BundleEntry& b) { return a.path < b.path; });
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].path == entries[i - 1].path) {
      error = entries[i - 1].file + " and " + entries[i].file + " give the same path " +
              cStringLiteral(entries[i].path);
      return {};
    }
  }
  // A path is a file or a folder, never both: a listing would give the name twice, and
  // is_directory and find would disagree. What lies under "/www/" sorts after "/www", past
  // any look-alike ("/www-x"), so it is searched for.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string folder = entries[i].path + '/';
    const auto under = std::lower_bound(
        entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries.end(), folder,
        [](const BundleEntry& entry, const std::string& path) { return entry.path < path; });
    if (under != entries.end() && under->path.starts_with(folder)) {
      error = entries[i].file + " and " + under->file + " give the path " +
              cStringLiteral(entries[i].path) + " as a file and as the folder of " +
              cStringLiteral(under->path);
      return {};
    }
  }
  return entries;
}

std::string resourceName(const std::string& bundle, std::size_t index, std::uint64_t size,
                         std::string_view path, const DataForm& data) {
  // After the path's own bytes, which a zero never ends.
  std::string ofPath(path);
  ofPath += '\0';
  ofPath += data.form.stringMode ? "string" : "array";
  ofPath += " align " + std::to_string(data.align);
  return "tolven_bundle_" + bundle + "_" + std::to_string(index) + "_" + std::to_string(size) +
         "_" + hexDigestOf(ofPath).substr(0, 8);
}

std::string dataFileName(const std::string& bundle, std::size_t index) {
  return bundle + "." + std::to_string(index) + ".c";
}

}  // namespace tolven::embed
