#include "embed/bundle_entries.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tolven::embed {
namespace {

struct Given {
  std::string base;
  std::string prefix;
  std::vector<std::string> inputs;
  std::vector<std::string> bundlePaths;  // what a --files-from list gave, "" for none
};

// The one place that builds the files bundleEntries() reads.
std::vector<BundleEntry> entriesOf(const Given& given, std::string& error) {
  std::vector<BundleEntry> files;
  for (std::size_t i = 0; i < given.inputs.size(); ++i) {
    files.push_back({given.inputs[i], i < given.bundlePaths.size() ? given.bundlePaths[i] : ""});
  }
  return bundleEntries(files, given.base, given.prefix, error);
}

// "file=path" for each entry, in order.
std::vector<std::string> shown(const std::vector<BundleEntry>& entries) {
  std::vector<std::string> lines;
  for (const BundleEntry& entry : entries) lines.push_back(entry.file + "=" + entry.path);
  return lines;
}

TEST(BundleEntriesTest, PathsAreRelativeToTheBaseAfterThePrefixSortedBytewise) {
  struct Row {
    const char* name;
    Given given;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"NoBaseIsTheCurrentFolder",
       {"", "", {"b.txt", "a/c.txt"}, {}},
       {"a/c.txt=a/c.txt", "b.txt=b.txt"}},
      {"BaseAndRootPrefix",
       {"static", "/", {"static/index.html", "static/img/logo.png"}, {}},
       {"static/img/logo.png=/img/logo.png", "static/index.html=/index.html"}},
      {"PrefixIsPutBeforeEachPath", {"s", "ui/", {"s/a"}, {}}, {"s/a=ui/a"}},
      {"BaseWrittenWithDotsAndSlashes", {"./s/../s/", "", {"s/./x/../a"}, {}}, {"s/./x/../a=a"}},
      // Bytes, not letters: capitals first, '-' and '.' before '/', UTF-8 after ASCII.
      {"BytewiseOrder",
       {"", "", {"\xc3\xa9", "z", "a/b", "a.b", "B", "a-"}, {}},
       {"B=B", "a-=a-", "a.b=a.b", "a/b=a/b", "z=z", "\xc3\xa9=\xc3\xa9"}},
      // A path from the list is taken as given, with neither base nor prefix.
      {"ListedPathsAsGiven",
       {"s", "/", {"s/a", "elsewhere/b"}, {"", "/z/b"}},
       {"s/a=/a", "elsewhere/b=/z/b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    EXPECT_EQ(shown(entriesOf(row.given, error)), row.expected);
    EXPECT_EQ(error, "");
  }
}

TEST(BundleEntriesTest, RefusesWhatNoPathCanBeGivenFor) {
  const std::string absoluteBase =
      std::filesystem::absolute("s").lexically_normal().generic_string();
  struct Row {
    const char* name;
    Given given;
    std::string error;
  };
  const Row rows[] = {
      {"TheBaseItself",
       {"s", "", {"s/a", "s/"}, {}},
       "s/: is the base folder itself; give the files in it"},
      {"OutsideTheBase",
       {"s", "", {"t/a"}, {}},
       "t/a: is not inside the base folder " + absoluteBase},
      {"AboveTheBase",
       {"s", "", {"s/../a"}, {}},
       "s/../a: is not inside the base folder " + absoluteBase},
      {"PrefixWithAnEmptyPart",
       {"s", "a//", {"s/b"}, {}},
       "s/b: the path \"a//b\" has an empty, '.' or '..' part; a bundle path is names joined by "
       "'/'"},
      {"ListedDotDot",
       {"", "", {"a"}, {"x/../a"}},
       "a: the path \"x/../a\" has an empty, '.' or '..' part; a bundle path is names joined by "
       "'/'"},
      {"ListedRootAlone",
       {"", "", {"a"}, {"/"}},
       "a: the path \"/\" has an empty, '.' or '..' part; a bundle path is names joined by '/'"},
      {"TwoFilesOnePath",
       {"s", "", {"s/a", "s/./a"}, {}},
       "s/a and s/./a give the same path \"a\""},
      {"ListedPathMeetsAFile",
       {"s", "", {"s/a", "b"}, {"", "a"}},
       "s/a and b give the same path \"a\""},
      // A look-alike sorts between a file and what lies under its name.
      {"FileWhereAFolderIs",
       {"", "", {"w", "x", "y"}, {"/www", "/www-x", "/www/a.txt"}},
       "w and y give the path \"/www\" as a file and as the folder of \"/www/a.txt\""},
      {"FolderOfAnotherGroupsFile",
       {"s", "/", {"s/a", "b"}, {"", "/a/b"}},
       "s/a and b give the path \"/a\" as a file and as the folder of \"/a/b\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    EXPECT_TRUE(entriesOf(row.given, error).empty());
    EXPECT_EQ(error, row.error);
  }
}

// A file's path under the base is what std::filesystem makes of it (absolute, lexically
// normal, then relative to the base) however file and base are spelt, though the files a
// build lists are worked out without it.
TEST(BundleEntriesTest, PathsUnderTheBaseAreThoseOfStdFilesystem) {
  namespace fs = std::filesystem;
  const std::string here = fs::current_path().generic_string();
  const std::vector<std::string> bases = {"",         "s",         "s/",          "./s/../s", here,
                                          here + "/", here + "/s", here + "//s/", "/"};
  // Every file of up to three parts, relative, under the current folder and under the root.
  const std::vector<std::string> parts = {"s", "st", "a.bin", ".", "..", ""};
  std::vector<std::string> files;
  std::vector<std::string> shorter = {""};
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<std::string> longer;
    for (const std::string& start : shorter) {
      for (const std::string& part : parts) {
        longer.push_back(start.empty() ? part : start + "/" + part);
      }
    }
    for (const std::string& file : longer) {
      if (file.empty()) continue;
      files.insert(files.end(), {file, here + "/" + file, "/" + file});
    }
    shorter = std::move(longer);
  }
  for (const std::string& base : bases) {
    const fs::path absoluteBase =
        fs::absolute(base.empty() ? fs::path(".") : fs::path(base)).lexically_normal();
    for (const std::string& file : files) {
      SCOPED_TRACE("base '" + base + "', file '" + file + "'");
      const std::string expected =
          fs::absolute(file).lexically_normal().lexically_relative(absoluteBase).generic_string();
      std::string error;
      const std::vector<BundleEntry> entries = bundleEntries({{file, ""}}, base, "", error);
      if (expected.empty() || expected == "." || expected == ".." || expected.starts_with("../")) {
        EXPECT_NE(error, "");
      } else if (error.empty()) {
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].path, expected);
      } else {
        EXPECT_NE(error.find("the path \"" + expected + "\" has an empty"), std::string::npos)
            << error;
      }
    }
  }
}

// Names of the same bundle never meet: the index and size are kept apart by '_' and the
// path's hash ends each one.
TEST(BundleEntriesTest, ResourceNamesAreDistinctAndDataFilesNumbered) {
  EXPECT_EQ(dataFileName("web", 3), "web.3.c");
  const DataForm array;
  const std::string name = resourceName("web", 0, 11, "/a", array);
  EXPECT_EQ(name.rfind("tolven_bundle_web_0_11_", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string("tolven_bundle_web_0_11_").size() + 8);
  DataForm string;
  string.form.stringMode = true;
  DataForm aligned;
  aligned.align = 64;
  const std::set<std::string> names = {
      resourceName("a", 11, 1, "p", array),  resourceName("a_1", 1, 1, "p", array),
      resourceName("a", 1, 11, "p", array),  resourceName("a", 1, 1, "p", array),
      resourceName("a", 1, 1, "q", array),   resourceName("a", 1, 1, "p", string),
      resourceName("a", 1, 1, "p", aligned),
  };
  EXPECT_EQ(names.size(), 7u);
  EXPECT_EQ(resourceName("a", 1, 1, "p", array), resourceName("a", 1, 1, "p", array));
}

}  // namespace
}  // namespace tolven::embed
