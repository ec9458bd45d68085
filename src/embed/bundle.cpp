#include "embed/bundle.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "embed/generated_text.hpp"
#include "embed/run_embed.hpp"
#include "embed/variable_name.hpp"

namespace tolven::embed {
namespace {

std::string resourceName(const std::string& bundle, std::size_t index) {
  return bundle + "_resource_" + std::to_string(index);
}

std::string dataFileName(const std::string& bundle, std::size_t index) {
  return bundle + "_" + std::to_string(index) + ".c";
}

}  // namespace

std::string cStringLiteral(std::string_view bytes) {
  // '?' too, so that no two of them begin a trigraph.
  return octalQuoted(bytes, "\"\\?");
}

std::vector<BundleEntry> bundleEntries(const EmbedOptions& options, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  const fs::path base =
      fs::absolute(options.base.empty() ? fs::path(".") : fs::path(options.base), ignored)
          .lexically_normal();
  std::vector<BundleEntry> entries;
  for (const std::string& file : options.inputs) {
    const fs::path relative =
        fs::absolute(file, ignored).lexically_normal().lexically_relative(base);
    const std::string text = relative.generic_string();
    if (relative.empty() || text == "." || text.starts_with("../") || text == "..") {
      error = file + ": is not inside the base folder " + base.generic_string();
      return {};
    }
    entries.push_back({file, options.prefix + text});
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
  return entries;
}

std::string bundleHeaderText(const EmbedOptions& options, const std::vector<BundleEntry>& entries) {
  const std::string& b = options.bundle;
  const std::string count = std::to_string(entries.size());
  const std::string guard = "TOLVEN_BUNDLE_" + b + "_H";
  std::string import;
  std::string text = "/* Made by tolven-embed: the index of the bundle " + b +
                     ". Do not edit. */\n#ifndef " + guard + "\n#define " + guard + "\n\n";
  if (!options.sharedMacro.empty()) {
    import = guard + "_IMPORT ";
    text += "#if defined(_WIN32) && !defined(" + options.sharedMacro + ")\n#define " + guard +
            "_IMPORT __declspec(dllimport)\n#else\n#define " + guard + "_IMPORT\n#endif\n\n";
  }
  text +=
      "#include <stddef.h>\n"
      "\n"
      "/* Shared by every bundle. */\n"
      "#ifndef TOLVEN_RESOURCE_DEFINED\n"
      "#define TOLVEN_RESOURCE_DEFINED\n"
      "struct tolven_resource {\n"
      "  const char *path;           /* as the bundle names it, zero-terminated */\n"
      "  const unsigned char *data;  /* the file's bytes (with STRING, then a zero) */\n"
      "  size_t size;                /* the number of data bytes */\n"
      "};\n"
      "#endif\n"
      "\n"
      "#ifdef __cplusplus\n"
      "extern \"C\" {\n"
      "#endif\n"
      "/* The resource of that path, or NULL: a binary search of the sorted index. */\n" +
      import + "const struct tolven_resource *" + b + "_find(const char *path);\n" +
      "/* Sorted by path, bytewise; a zeroed entry follows the last. */\n"
      "extern " +
      import + "const struct tolven_resource " + b + "_resources[" +
      std::to_string(entries.size() + 1) +
      "];\n"
      "#ifdef __cplusplus\n"
      "}\n"
      "#endif\n"
      "#define " +
      b + "_count ((size_t)" + count +
      ")\n"
      "\n"
      "#if defined(__cplusplus) && __cplusplus >= 201703L\n"
      "#include <string_view>\n"
      "#if __cplusplus >= 202002L && defined(__has_include)\n"
      "#if __has_include(<span>)\n"
      "#include <span>\n"
      "#endif\n"
      "#endif\n"
      "#ifndef TOLVEN_RESOURCE_CXX_DEFINED\n"
      "#define TOLVEN_RESOURCE_CXX_DEFINED\n"
      "namespace tolven {\n"
      "// One resource of a bundle, or none (false).\n"
      "class resource {\n"
      " public:\n"
      "  constexpr resource() noexcept = default;\n"
      "  constexpr explicit resource(const tolven_resource* entry) noexcept : entry_(entry) {}\n"
      "  constexpr explicit operator bool() const noexcept { return entry_ != nullptr; }\n"
      "  std::string_view path() const noexcept { return entry_->path; }\n"
      "  const unsigned char* data() const noexcept { return entry_->data; }\n"
      "  std::size_t size() const noexcept { return entry_->size; }\n"
      "  std::string_view text() const noexcept {\n"
      "    return {reinterpret_cast<const char*>(entry_->data), entry_->size};\n"
      "  }\n"
      "#if defined(__cpp_lib_span)\n"
      "  std::span<const unsigned char> bytes() const noexcept { return {entry_->data, "
      "entry_->size}; }\n"
      "#endif\n"
      "\n"
      " private:\n"
      "  const tolven_resource* entry_ = nullptr;\n"
      "};\n"
      "\n"
      "// Resources in path order: all of a bundle, or those under a folder.\n"
      "class resource_list {\n"
      " public:\n"
      "  class iterator {\n"
      "   public:\n"
      "    constexpr explicit iterator(const tolven_resource* at) noexcept : at_(at) {}\n"
      "    resource operator*() const noexcept { return resource(at_); }\n"
      "    iterator& operator++() noexcept {\n"
      "      ++at_;\n"
      "      return *this;\n"
      "    }\n"
      "    bool operator==(const iterator& other) const noexcept { return at_ == other.at_; }\n"
      "    bool operator!=(const iterator& other) const noexcept { return at_ != other.at_; }\n"
      "\n"
      "   private:\n"
      "    const tolven_resource* at_;\n"
      "  };\n"
      "  constexpr resource_list(const tolven_resource* first, const tolven_resource* last) "
      "noexcept\n"
      "      : first_(first), last_(last) {}\n"
      "  iterator begin() const noexcept { return iterator(first_); }\n"
      "  iterator end() const noexcept { return iterator(last_); }\n"
      "  std::size_t size() const noexcept { return static_cast<std::size_t>(last_ - first_); }\n"
      "  bool empty() const noexcept { return first_ == last_; }\n"
      "\n"
      " private:\n"
      "  const tolven_resource* first_;\n"
      "  const tolven_resource* last_;\n"
      "};\n"
      "\n"
      "namespace bundle_detail {\n"
      "// The first of `count` sorted paths that does not come before `path`.\n"
      "constexpr std::size_t lowerBound(const std::string_view* paths, std::size_t count,\n"
      "                                 std::string_view path) noexcept {\n"
      "  std::size_t low = 0, high = count;\n"
      "  while (low < high) {\n"
      "    std::size_t middle = low + (high - low) / 2;\n"
      "    if (paths[middle] < path) {\n"
      "      low = middle + 1;\n"
      "    } else {\n"
      "      high = middle;\n"
      "    }\n"
      "  }\n"
      "  return low;\n"
      "}\n"
      "constexpr bool contains(const std::string_view* paths, std::size_t count,\n"
      "                        std::string_view path) noexcept {\n"
      "  std::size_t at = lowerBound(paths, count, path);\n"
      "  return at < count && paths[at] == path;\n"
      "}\n"
      "// The index and `paths` list the same paths in the same order; the paths know their\n"
      "// lengths, so each step compares without measuring a C string first.\n"
      "inline resource find(const tolven_resource* entries, const std::string_view* paths,\n"
      "                     std::size_t count, std::string_view path) noexcept {\n"
      "  std::size_t at = lowerBound(paths, count, path);\n"
      "  return at < count && paths[at] == path ? resource(entries + at) : resource();\n"
      "}\n"
      "inline resource_list under(const tolven_resource* entries, const std::string_view* paths,\n"
      "                           std::size_t count, std::string_view folder) noexcept {\n"
      "  std::size_t first = lowerBound(paths, count, folder), last = first;\n"
      "  while (last < count && paths[last].substr(0, folder.size()) == folder) ++last;\n"
      "  return {entries + first, entries + last};\n"
      "}\n"
      "}  // namespace bundle_detail\n"
      "}  // namespace tolven\n"
      "#endif\n"
      "\n"
      "namespace " +
      b +
      " {\n"
      "using resource = ::tolven::resource;\n"
      "inline constexpr std::size_t count = " +
      count +
      ";\n"
      "// Every path, sorted; an empty one follows the last.\n"
      "inline constexpr std::string_view paths[] = {\n";
  for (const BundleEntry& entry : entries) {
    text += "    std::string_view(" + cStringLiteral(entry.path) + ", " +
            std::to_string(entry.path.size()) + "),\n";
  }
  text +=
      "    std::string_view()};\n"
      "// True when the bundle holds `path`: static_assert(" +
      b +
      "::contains(\"/index.html\")).\n"
      "constexpr bool contains(std::string_view path) noexcept {\n"
      "  return ::tolven::bundle_detail::contains(paths, count, path);\n"
      "}\n"
      "inline resource find(std::string_view path) noexcept {\n"
      "  return ::tolven::bundle_detail::find(" +
      b +
      "_resources, paths, count, path);\n"
      "}\n"
      "// The resources whose paths begin with `folder` (\"/js/\"), in path order.\n"
      "inline ::tolven::resource_list under(std::string_view folder) noexcept {\n"
      "  return ::tolven::bundle_detail::under(" +
      b +
      "_resources, paths, count, folder);\n"
      "}\n"
      "inline ::tolven::resource_list all() noexcept {\n"
      "  return {" +
      b + "_resources, " + b +
      "_resources + count};\n"
      "}\n"
      "}  // namespace " +
      b +
      "\n"
      "#endif\n"
      "\n"
      "#endif\n";
  return text;
}

std::string bundleIndexText(const EmbedOptions& options, const std::vector<BundleEntry>& entries,
                            const std::vector<std::uint64_t>& sizes) {
  const std::string& b = options.bundle;
  const std::string type = options.stringForm ? "char" : "unsigned char";
  EmbedDescription exported;
  exported.sharedMacro = options.sharedMacro;
  std::string text = "/* Made by tolven-embed: the index of the bundle " + b +
                     ". Do not edit. */\n#include <string.h>\n\n#include \"" + b + ".h\"\n\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    text += "extern const " + type + " " + resourceName(b, i) + "[];\n";
  }
  text += "\n";
  text += placementText(exported) + "const struct tolven_resource " + b + "_resources[" +
          std::to_string(entries.size() + 1) + "] = {\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    text += "    {" + cStringLiteral(entries[i].path) + ", (const unsigned char *)" +
            resourceName(b, i) + ", " + std::to_string(sizes[i]) + "},\n";
  }
  text += "    {NULL, NULL, 0}};\n\n" + placementText(exported) + "const struct tolven_resource *" +
          b +
          "_find(const char *path) {\n"
          "  size_t low = 0, high = " +
          b +
          "_count;\n"
          "  while (low < high) {\n"
          "    size_t middle = low + (high - low) / 2;\n"
          "    int order = strcmp(" +
          b +
          "_resources[middle].path, path);\n"
          "    if (order == 0) return &" +
          b +
          "_resources[middle];\n"
          "    if (order < 0) {\n"
          "      low = middle + 1;\n"
          "    } else {\n"
          "      high = middle;\n"
          "    }\n"
          "  }\n"
          "  return NULL;\n"
          "}\n";
  return text;
}

EmbedStatus runBundle(const EmbedOptions& options, EmbedDisk& disk, std::string& error) {
  if (std::string why = whyNameIsRefused(options.bundle); !why.empty()) {
    error = "the bundle name '" + options.bundle + "' " + why + "; give another with --bundle";
    return EmbedStatus::kBadArguments;
  }
  std::vector<BundleEntry> entries = bundleEntries(options, error);
  if (!error.empty()) return EmbedStatus::kBadArguments;

  auto fail = [&error](const Failure& failure) {
    error = failure.describe();
    return EmbedStatus::kFailed;
  };
  // One file at a time, each whole or not at all. A file small enough is converted in
  // memory and written only when its text changed, so that only its object is rebuilt;
  // a large one is written again each time rather than held.
  constexpr std::uint64_t kLargestCompared = std::uint64_t{16} << 20;
  std::vector<std::uint64_t> sizes;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& file = entries[i].file;
    const std::string path = joinPath(options.outputDir, dataFileName(options.bundle, i));
    std::string cause;
    std::unique_ptr<SourceFile> input = disk.openInput(file, cause);
    if (!input) return fail({file, cause});
    const std::string name = resourceName(options.bundle, i);
    EmbedDescription embed = describe(options, file, name);
    embed.sharedMacro = {};  // reached through the index only
    if (input->length() <= kLargestCompared) {
      StringDestination text;
      if (auto failure = convertData(options, file, *input, embed, text)) return fail(*failure);
      if (auto failure = replaceIfChanged(disk, path, text.text)) return fail(*failure);
    } else {
      std::unique_ptr<StagedFile> staged = disk.stage(path, cause);
      if (!staged) return fail({path, cause});
      if (auto failure = convertData(options, file, *input, embed, *staged)) {
        if (failure->file.empty()) failure->file = path;
        return fail(*failure);
      }
      if (!staged->commit()) return fail({path, "cannot be renamed into place"});
    }
    sizes.push_back(embed.size);
  }
  const std::string header = joinPath(options.outputDir, options.bundle + ".h");
  const std::string index = joinPath(options.outputDir, options.bundle + ".c");
  if (auto failure = replaceIfChanged(disk, header, bundleHeaderText(options, entries))) {
    return fail(*failure);
  }
  if (auto failure = replaceIfChanged(disk, index, bundleIndexText(options, entries, sizes))) {
    return fail(*failure);
  }
  return EmbedStatus::kSuccess;
}

}  // namespace tolven::embed
