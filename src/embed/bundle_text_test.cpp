#include "embed/bundle_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "embed/digest.hpp"
#include "testing/generated_c.hpp"
#include "tolven/bundle.hpp"

namespace tolven::embed {
namespace {

// Headers of two tolven-embed versions meet in one program only by the version guard of the
// shared types: a change of their text must raise it.
TEST(BundleTextTest, SharedTypesChangeOnlyWithTheirVersion) {
  const std::string_view runtime = bundleRuntimeText();
  Digest digest;
  digest.add(runtime.data(), runtime.size());
  EXPECT_NE(runtime.find("#define TOLVEN_BUNDLE_RUNTIME 5\n"), std::string_view::npos);
  EXPECT_NE(runtime.find("#elif TOLVEN_BUNDLE_RUNTIME != 5\n"), std::string_view::npos);
  EXPECT_EQ(digest.hex(), "955e420b6592b5efdd5630f2a8e3bb1c")
      << "include/tolven/bundle.hpp changed: raise TOLVEN_BUNDLE_RUNTIME in it (both places) "
         "and record its new digest here";
}

std::size_t countOf(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// The header's C part already defines struct tolven_resource and TOLVEN_CPLUSPLUS, guarded as
// the shared types guard them: the header holds the rest of those types whole, and each of
// the two once.
TEST(BundleTextTest, EveryBundleHeaderHoldsTheSharedTypesOnce) {
  const std::string header = bundleHeaderText("web", DataForm{}, {BundleEntry{"/a", "a"}}).text;
  const std::string_view runtime = bundleRuntimeText();
  for (const std::string_view once :
       {"struct tolven_resource {", "#ifndef TOLVEN_RESOURCE_DEFINED", "#ifndef TOLVEN_CPLUSPLUS",
        "#define TOLVEN_CPLUSPLUS __cplusplus"}) {
    EXPECT_EQ(countOf(runtime, once), 1u) << once;
    EXPECT_EQ(countOf(header, once), 1u) << once;
  }
  // Everything after them, from the types' own check of the standard to the end.
  const std::string_view types =
      runtime.substr(runtime.find("#if !defined(__cplusplus) || TOLVEN_CPLUSPLUS < 201703L"));
  EXPECT_GT(types.size(), 10000u);
  EXPECT_NE(header.find(types), std::string::npos);
  // And what comes before them: the comment and the version guard.
  const std::string_view guard = runtime.substr(0, runtime.find("#ifndef TOLVEN_RESOURCE_DEFINED"));
  EXPECT_NE(guard.find("#define TOLVEN_BUNDLE_RUNTIME 5\n"), std::string_view::npos);
  EXPECT_NE(header.find(guard), std::string::npos);
}

// The header and the index under every option set that changes them: whole (no hole left,
// no conditional left open), each option where a user looks for it, and the index naming
// the header's key.
TEST(BundleTextTest, EveryTemplateUnderEveryOptionSet) {
  using tolven::testing::conditionalsBalance;
  using tolven::testing::holds;
  const std::vector<BundleEntry> files = {{"www/css/site.css", "/css/site.css"},
                                          {"www/img/logo.png", "/img/logo.png"},
                                          {"www/index.html", "/index.html"}};
  for (const bool stringForm : {false, true}) {
    for (const std::string_view sharedMacro : {"", "WEB_EXPORTS"}) {
      for (std::size_t count = 0; count <= files.size(); ++count) {
        for (const Encoding encoding : {Encoding::kIdentity, Encoding::kZstd, Encoding::kGzip}) {
          SCOPED_TRACE(std::string(stringForm ? "string" : "array") + " shared '" +
                       std::string(sharedMacro) + "' files " + std::to_string(count) +
                       " encoding " + std::to_string(static_cast<int>(encoding)));
          DataForm form;
          form.form.stringMode = stringForm;
          form.sharedMacro = sharedMacro;
          const std::vector<BundleEntry> entries(files.begin(), files.begin() + count);
          const BundleHeader header = bundleHeaderText("web", form, entries);
          const StoredFile stored{5, 9, std::string(32, 'a'), encoding};
          const std::string index = bundleIndexText(
              "web", form, entries, std::vector<StoredFile>(count, stored), header.key);
          const bool exported = !sharedMacro.empty();
          for (const std::string_view text :
               {std::string_view(header.text), std::string_view(index)}) {
            EXPECT_FALSE(holds(text, "@")) << text;
            std::string why;
            EXPECT_TRUE(conditionalsBalance(text, why)) << why;
          }
          EXPECT_EQ(header.key.size(), 16u);
          EXPECT_TRUE(
              holds(header.text, "enum { tolven_bundle_web_header_" + header.key + " = 1 };"));
          EXPECT_TRUE(holds(index, "[tolven_bundle_web_header_" + header.key + "];"));
          EXPECT_TRUE(
              holds(header.text, "#define web_count ((size_t)" + std::to_string(count) + ")"));
          EXPECT_TRUE(holds(header.text,
                            "extern " + std::string(exported ? "TOLVEN_BUNDLE_web_H_IMPORT " : "") +
                                "const struct tolven_resource web_resources[" +
                                std::to_string(count + 1) + "];"));
          EXPECT_EQ(holds(header.text, "#if defined(_WIN32) && !defined(WEB_EXPORTS)"), exported);
          EXPECT_EQ(holds(index, "__declspec(dllexport)"), exported);
          EXPECT_EQ(holds(index, "TOLVEN_BYTES("), stringForm);
          EXPECT_EQ(holds(index, "    {\"/index.html\", "), count == files.size());
          // A decoder, and its library's header, only where a file needs it.
          EXPECT_EQ(holds(index, "static size_t tolven_decompress("), count != 0);
          EXPECT_EQ(holds(index, "#include <zstd.h>"), count != 0 && encoding == Encoding::kZstd);
          EXPECT_EQ(holds(index, "#include <zlib.h>"), count != 0 && encoding == Encoding::kGzip);
          EXPECT_EQ(holds(index, ", 5, \"" + std::string(32, 'a') + "\", 9, " +
                                     std::to_string(static_cast<int>(encoding)) +
                                     ", tolven_decompress},"),
                    count != 0);
          // Where each entry's folders end: /css/ at 1 and /img/ at 2; /index.html is in none.
          // The rows' starts, one more than the entries, then the ends.
          const char* const ends[] = {"[1] = {\n    1,\n};", "[3] = {\n    2, 3, 1,\n};",
                                      "[5] = {\n    3, 4, 5, 1, 2,\n};",
                                      "[6] = {\n    4, 5, 6, 6, 1, 2,\n};"};
          EXPECT_TRUE(
              holds(index, std::string("static const uint32_t tolven_folder_ends") + ends[count]))
              << index;
        }
      }
    }
  }
}

// Paths sorted as a bundle holds them, as a tolven::bundle over the perfect table written for
// them: the C++ find() the header's bundle() gives, without a compiler run.
struct TableBundle {
  explicit TableBundle(std::vector<std::string> sorted) : paths(std::move(sorted)) {
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
      views.push_back(path);
      BundleEntry entry;
      entry.path = path;
      entries.push_back(entry);
    }
    views.emplace_back();
    resources.resize(paths.size() + 1);
    for (std::size_t i = 0; i < paths.size(); ++i) resources[i].path = paths[i].c_str();
    perfect = perfectTable(entries);
  }
  ::tolven::bundle bundle() const {
    return {
        resources.data(),
        views.data(),
        paths.size(),
        {perfect.numbers.data(), perfect.seed, perfect.buckets, perfect.shift, perfect.windows}};
  }
  // The entry find() gives `path`, or -1 for none.
  std::ptrdiff_t find(std::string_view path) const {
    const ::tolven::resource found = bundle().find(path);
    if (!found) return -1;
    return std::lower_bound(views.begin(), views.end() - 1, found.path()) - views.begin();
  }
  std::vector<std::string> paths;
  std::vector<std::string_view> views;
  std::vector<BundleEntry> entries;
  std::vector<tolven_resource> resources;
  PerfectTable perfect;
};

// Every path is found as itself, and every near miss of one is not: each byte changed (to
// each of three values), each prefix, each path with a byte more, the empty path. The sets:
// none, one path, paths that differ in one byte only, in their length only, every length
// around the four-byte steps, bytes from 0x80 up, and 200,000 paths of a bundle's shape.
TEST(BundleTextTest, TheTableFindsEveryPathAndNoNearMiss) {
  std::vector<std::string> sameButOne, lengths, tree;
  for (int c = 1; c < 256; ++c) {
    if (c != '/')
      sameButOne.push_back("/static/js/" + std::string(1, static_cast<char>(c)) + "/index.js");
  }
  for (std::size_t size = 1; size <= 40; ++size) lengths.push_back("/" + std::string(size, 'a'));
  for (int i = 0; i < 200000; ++i) {
    tree.push_back("/d" + std::to_string(i % 50) + "/f" + std::to_string(i) + ".bin");
  }
  // Paths of one size that differ only in their middle, where the last 8 bytes do not look
  // (the hash reads more pieces), and only further in than any piece (it reads every byte).
  std::vector<std::string> middle, deep;
  for (const char c : std::string("abcdefghij")) {
    middle.push_back("/" + std::string(30, 'x') + c + std::string(30, 'y') + ".js");
    middle.push_back("/" + std::string(30, 'x') + c + c + std::string(29, 'y') + ".js");
    deep.push_back("/" + std::string(80, 'x') + c + std::string(80, 'y') + ".js");
  }
  const std::vector<std::vector<std::string>> sets = {
      {},
      {"/index.html"},
      {"x"},
      sameButOne,
      lengths,
      {"\xc3\xa9", "\xff\xfe\xfd", "x\x80yz", "\x7f\x80\x81\x82\x83", "/a/b", "/a/c", "/b/a"},
      tree,
      middle,
      deep};
  for (const std::vector<std::string>& set : sets) {
    SCOPED_TRACE(std::to_string(set.size()) + " paths");
    const TableBundle table(set);
    // The sets of the middle and the deep paths read what they were made for.
    if (&set == &sets[sets.size() - 2]) {
      EXPECT_GT(table.perfect.windows, 0xFFu);
    } else if (&set == &sets.back()) {
      EXPECT_EQ(table.perfect.windows, 0u);
    }
    const std::set<std::string> held(set.begin(), set.end());
    EXPECT_EQ(table.find(""), -1);
    // Near misses of a few hundred paths: all of a small set, a spread of the large one.
    const std::size_t step = std::max<std::size_t>(1, set.size() / 300);
    for (std::size_t i = 0; i < table.paths.size(); ++i) {
      const std::string& path = table.paths[i];
      ASSERT_EQ(table.find(path), static_cast<std::ptrdiff_t>(i)) << path;
      if (i % step != 0) continue;
      std::vector<std::string> misses;
      for (std::size_t at = 0; at < path.size(); ++at) {
        for (const unsigned char change : {0x01, 0x20, 0x80}) {
          std::string changed = path;
          changed[at] = static_cast<char>(static_cast<unsigned char>(changed[at]) ^ change);
          misses.push_back(changed);
        }
        misses.push_back(path.substr(0, at));
      }
      for (const char more : {'\0', 'a', '/', '\x80'}) misses.push_back(path + more);
      for (const std::string& miss : misses) {
        // A near miss that is itself a path of the set, or one cmrc's reading of it finds
        // ("/x" for "x"), is found as that path.
        const std::ptrdiff_t found = table.find(miss);
        if (held.count(miss) != 0) {
          EXPECT_GE(found, 0) << miss;
          if (found >= 0) {
            EXPECT_EQ(table.paths[static_cast<std::size_t>(found)], miss);
          }
        } else if (found >= 0) {
          const std::string& other = table.paths[static_cast<std::size_t>(found)];
          const auto read = [](std::string_view path) {
            std::string as;
            for (const char c : path) {
              if (c != '/' || (!as.empty() && as.back() != '/')) as += c;
            }
            while (!as.empty() && as.back() == '/') as.pop_back();
            return as;
          };
          const std::string trimmed = read(miss), kept = read(other);
          EXPECT_EQ(trimmed, kept) << "'" << miss << "' found as '" << other << "'";
        }
      }
    }
  }
}

// A path with one '/' doubled is found as the bundle's path (as cmrc reads it), wherever the
// '/' stands against the 8-byte steps of the search for "//"; the same path with a
// byte between the two is not.
TEST(BundleTextTest, APathWithASlashDoubledIsFoundAtEveryPlace) {
  std::vector<std::string> paths;
  for (std::size_t size = 3; size <= 40; ++size) {
    std::string path(size, 'a');
    for (std::size_t at = 0; at + 1 < size; at += 3) path[at] = '/';
    paths.push_back(path);
  }
  const TableBundle table(paths);
  for (std::size_t i = 0; i < table.paths.size(); ++i) {
    const std::string& path = table.paths[i];
    for (std::size_t at = 1; at < path.size(); ++at) {
      if (path[at] != '/') continue;
      std::string doubled(path, 0, at), apart(path, 0, at);
      doubled.append(1, '/').append(path, at);
      apart.append("/b").append(path, at);
      EXPECT_EQ(table.find(doubled), static_cast<std::ptrdiff_t>(i)) << doubled;
      EXPECT_EQ(table.find(apart), -1) << apart;
    }
  }
}

// A path as cmrc reads it: no '/' at either end, none doubled.
std::string readAsCmrc(std::string_view path) {
  std::string as;
  for (const char c : path) {
    if (c != '/' || (!as.empty() && as.back() != '/')) as += c;
  }
  while (!as.empty() && as.back() == '/') as.pop_back();
  return as;
}

// Every path is found under every spelling cmrc reads as it: '/'s added or dropped in front,
// added at the end, each '/' doubled or tripled; and the same spellings with one byte
// changed are not, unless cmrc's reading of them is a path of the bundle. Paths of every
// length from 1 byte (shorter and longer than the 8 bytes a miss first reads from the end),
// with '/'s among their last 8 bytes, with a '/' in front and without.
TEST(BundleTextTest, EveryLooseSpellingIsFoundAndNoNearMiss) {
  std::vector<std::string> bare, slashed, tree;
  for (std::size_t size = 1; size <= 14; ++size) {
    std::string path(size, 'a');
    for (std::size_t at = 0; at < size; ++at) path[at] = static_cast<char>('a' + at);
    bare.push_back(path);
    for (std::size_t at = 1; at + 1 < size; at += 3) path[at] = '/';
    if (size > 2) bare.push_back(path);
    slashed.push_back("/" + path);
  }
  for (int i = 0; i < 2000; ++i) {
    tree.push_back("/d" + std::to_string(i % 50) + "/f" + std::to_string(i) + ".bin");
  }
  for (const std::vector<std::string>& set : {bare, slashed, tree}) {
    SCOPED_TRACE(set.back());
    const TableBundle table(set);
    std::map<std::string, std::ptrdiff_t> read;
    for (std::size_t i = 0; i < table.paths.size(); ++i) {
      read[readAsCmrc(table.paths[i])] = static_cast<std::ptrdiff_t>(i);
    }
    const std::size_t step = std::max<std::size_t>(1, set.size() / 200);
    for (std::size_t i = 0; i < table.paths.size(); i += step) {
      const std::string trimmed = readAsCmrc(table.paths[i]);
      std::vector<std::string> bodies = {trimmed};
      for (std::size_t at = 0; at < trimmed.size(); ++at) {
        if (trimmed[at] != '/') continue;
        for (const char* more : {"/", "//"}) {
          bodies.push_back(trimmed.substr(0, at) + more + trimmed.substr(at));
        }
      }
      for (const std::string& body : bodies) {
        for (const char* front : {"", "/", "//"}) {
          for (const char* back : {"", "/", "//"}) {
            const std::string spelling = front + body + back;
            EXPECT_EQ(table.find(spelling), static_cast<std::ptrdiff_t>(i)) << spelling;
            for (std::size_t at = 0; at < spelling.size(); ++at) {
              if (spelling[at] == '/') continue;
              std::string changed = spelling;
              changed[at] = static_cast<char>(changed[at] ^ 0x20);
              const auto held = read.find(readAsCmrc(changed));
              EXPECT_EQ(table.find(changed), held == read.end() ? -1 : held->second) << changed;
            }
          }
        }
      }
    }
  }
}

// The same paths give the same table, whatever the machine: nothing in it depends on an
// address or unseeded randomness. Pinned, so that a change to the hash or the search that
// would change a bundle's bytes shows here first.
TEST(BundleTextTest, TheTableIsTheSameForTheSamePaths) {
  std::vector<BundleEntry> entries;
  for (int i = 0; i < 2000; ++i) {
    BundleEntry entry;
    entry.path = "/d" + std::to_string(i % 50) + "/f" + std::to_string(i) + ".bin";
    entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(),
            [](const BundleEntry& x, const BundleEntry& y) { return x.path < y.path; });
  const PerfectTable first = perfectTable(entries), second = perfectTable(entries);
  EXPECT_EQ(first.numbers, second.numbers);
  std::string numbers;
  for (const std::uint32_t number : first.numbers) numbers += std::to_string(number) + ",";
  Digest digest;
  digest.add(numbers.data(), numbers.size());
  EXPECT_EQ(std::to_string(first.seed) + " " + std::to_string(first.buckets) + " " +
                std::to_string(first.shift) + " " + std::to_string(first.windows) + " " +
                digest.hex(),
            "0 512 20 1 141ae9498bd28aabdfb55630e7b65315");
}

}  // namespace
}  // namespace tolven::embed
