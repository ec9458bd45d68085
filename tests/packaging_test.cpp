// The build-world side: what an install and the Debian package hold, a bad NAME, and TOLVEN
// as a guest in another project.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "build_world.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be read gives an empty string, not an error, so callers notice
// it when their own search of the text fails.
std::string sourceText(const std::string& file) {
  std::ifstream in(std::string(TOLVEN_SOURCE_DIR) + "/" + file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The version a user reads in one place is the version of every other: the changelogs' newest
// entries, the Meson project, the man pages and the tool's usage line all say what CMake's
// project() says, so a release cannot bump one and forget the rest.
TEST(PackagingTest, EveryPlaceTheVersionIsWrittenSaysTheProjectVersion) {
  // The patterns use the raw-string delimiter re because several of them contain )" themselves,
  // which would end a plain R"( literal early. In the CHANGELOG.md pattern the group has to start
  // with a digit, so a heading such as "## [Unreleased]" is passed over and the first numbered one
  // counts.
  const struct {
    const char* file;
    const char* pattern;  // the first match's first group is the version written there
  } places[] = {
      {"CHANGELOG.md", R"re(\n## \[?([0-9][^\] ]*)\]? )re"},
      {"packaging/changelog", R"re(^tolven \(([^)]*)\) )re"},
      {"meson.build", R"re(project\('tolven', 'cpp', version : '([^']*)')re"},
      {"man/tolven.1", R"re(\.TH TOLVEN 1 "[^"]*" "TOLVEN ([^"]*)")re"},
      {"man/tolven-embed.1", R"re(\.TH TOLVEN-EMBED 1 "[^"]*" "TOLVEN ([^"]*)")re"},
      {"README.md", R"re(This is TOLVEN ([^ ]*)\. )re"},
  };
  for (const auto& place : places) {
    std::string text = sourceText(place.file);
    // The match holds iterators into text, not copies, so text has to be a named variable that
    // outlives it; regex_search refuses a temporary string for that reason.
    std::smatch found;
    // Without a match found[1] would mean nothing, so this stops the test, while a version that
    // merely differs lets the loop go on and name the other files too.
    ASSERT_TRUE(std::regex_search(text, found, std::regex(place.pattern))) << place.file;
    EXPECT_EQ(found[1].str(), TOLVEN_PROJECT_VERSION) << place.file;
  }
}

TEST(PackagingTest, InstallHoldsTheToolManPageAndCMakePackage) {
  TempFolder work;
  ASSERT_TRUE(installInto(work.file("prefix")));
  for (const char* file :
       {"bin/tolven", "bin/tolven-embed", "share/man/man1/tolven.1.gz",
        "share/man/man1/tolven-embed.1.gz", "share/doc/tolven/copyright",
        "share/doc/tolven/CHANGELOG.md", "lib/cmake/tolven/tolven-config.cmake",
        "lib/cmake/tolven/TolvenEmbed.cmake", "lib/cmake/tolven/TolvenManifest.cmake",
        "lib/cmake/tolven/TolvenReservedNames.txt", "include/tolven/bundle.hpp",
        "include/tolven/resource_stream.hpp"}) {
    // The check is made with lstat, so a symbolic link counts as present even if its target is
    // not.
    EXPECT_TRUE(work.exists(std::string("prefix/") + file)) << file;
  }
}

// The package is found whatever case find_package() is given it in, by a request of its own
// major version only (a build written for 1.x is told, not handed 2.0's changes), and the
// installed man page says where this prefix keeps the README.
TEST(PackagingTest, FoundInAnyCaseAndTheManPageNamesThisPrefix) {
  TempFolder work;
  ASSERT_TRUE(installInto(work.file("prefix")));
  // CMake looks for <name>-config.cmake with the name in lower case, which is how one installed
  // tolven-config.cmake can answer all three spellings. The requests on either side of major
  // version 2, 1.2 and 3.0, have to be refused.
  const struct {
    const char* name;
    const char* version;
    bool found;
  } requests[] = {
      {"tolven", "2.0", true},  {"TOLVEN", "2", true},    {"Tolven", "2.0.0", true},
      {"tolven", "1.2", false}, {"tolven", "3.0", false},
  };
  for (const auto& request : requests) {
    // Name and version both go into the folder name, for instance project-tolven-1.2, so each
    // request configures in a build folder of its own and no cached tolven_DIR from an earlier
    // request can decide a later one.
    const std::string project = std::string("project-") + request.name + "-" + request.version;
    fs::create_directories(work.file(project));
    work.write(project + "/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(p C)\nfind_package(" +
                   std::string(request.name) + " " + request.version + " REQUIRED)\n");
    const ProcessResult configure =
        runProcess({CMAKE_COMMAND, "-S", project, "-B", "build-" + project,
                    "-DCMAKE_PREFIX_PATH=" + work.file("prefix")},
                   work.path());
    // REQUIRED turns a package that is not found into a configure error, so the exit status alone
    // tells whether the request was accepted.
    EXPECT_EQ(configure.status == 0, request.found) << project << "\n" << configure.err;
    // CMake lists the config files it considered with their versions. Finding the project's
    // version there shows that the package was seen and turned down for its version, not missed
    // because of a wrong prefix.
    if (!request.found) {
      EXPECT_NE(configure.err.find("version: " TOLVEN_PROJECT_VERSION), std::string::npos)
          << configure.err;
    }
  }
  // The exit status is not looked at: if the page is missing, the output is empty and the search
  // below fails.
  const ProcessResult page =
      runProcess({"sh", "-c", "zcat prefix/share/man/man1/tolven.1.gz"}, work.path());
  EXPECT_NE(page.out.find(work.file("prefix/share/doc/tolven/README.md")), std::string::npos);
}

// Installs of one build folder into several prefixes at once: each man page names its own.
TEST(PackagingTest, InstallsAtOnceEachNameTheirOwnPrefix) {
  TempFolder work;
  constexpr int kInstalls = 8;
  const auto prefix = [&work](int i) { return work.file("prefix" + std::to_string(i)); };
  std::string script;
  for (int i = 0; i < kInstalls; ++i) {
    // The trailing & puts each install in the background, so all eight run against the same build
    // folder together. The two macros are string literals, joined to their neighbours at compile
    // time.
    script += "'" CMAKE_COMMAND "' --install '" TOLVEN_BUILD_DIR "' --prefix '" + prefix(i) +
              "' >/dev/null & ";
  }
  // A plain wait returns 0 whatever the background jobs returned, so this checks the shell itself;
  // an install that failed shows up below as a man page without its prefix.
  ASSERT_EQ(runProcess({"sh", "-c", script + "wait"}, work.path()).status, 0);
  for (int i = 0; i < kInstalls; ++i) {
    const ProcessResult page =
        runProcess({"zcat", prefix(i) + "/share/man/man1/tolven.1.gz"}, work.path());
    EXPECT_NE(page.out.find(prefix(i) + "/share/doc/tolven/README.md"), std::string::npos)
        << prefix(i);
  }
}

TEST(PackagingTest, BadVariableNameIsRefusedAtConfigureTime) {
  TempFolder work;
  fs::create_directories(work.file("project"));
  work.write("project/data.bin", "ab");
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(bad C)\n"
             "add_subdirectory(\"" TOLVEN_SOURCE_DIR
             "\" tolven)\n"
             "add_executable(app main.c)\ntolven_embed(app data.bin NAME my-data)\n");
  // The source and the data file both exist, so the hyphen in my-data is the one thing left for
  // CMake to refuse. No build is run: the refusal has to come while configuring.
  work.write("project/main.c", "int main(void) { return 0; }\n");
  ProcessResult result = runProcess({CMAKE_COMMAND, "-S", "project", "-B", "build"}, work.path());
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("tolven_embed: 'my-data' is not a valid C name"), std::string::npos)
      << result.err;
}

// A parent project that pulls TOLVEN in and sets nothing of its own.
void writeParentProject(const TempFolder& work) {
  fs::create_directories(work.file("parent"));
  work.write("parent/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(parent C CXX)\n"
             "add_subdirectory(\"" TOLVEN_SOURCE_DIR
             "\" tolven)\n"
             "add_executable(app main.c)\ntolven_embed(app data.bin)\n");
  work.write("parent/main.c", "int main(void) { return 0; }\n");
  work.write("parent/data.bin", "some data");
}

std::string cacheEntry(const TempFolder& work, const std::string& build, const std::string& key) {
  std::string cache = work.read(build + "/CMakeCache.txt");
  std::size_t at = cache.find("\n" + key + ":");
  if (at == std::string::npos) return "<none>";
  std::size_t value = cache.find('=', at) + 1;
  return cache.substr(value, cache.find('\n', value) - value);
}

TEST(PackagingTest, SubprojectLeavesTheParentsCacheInstallAndPackagesAlone) {
  TempFolder work;
  writeParentProject(work);
  ASSERT_EQ(
      expectSuccess(withGenerator({CMAKE_COMMAND, "-S", "parent", "-B", "build"}), work.path())
          .status,
      0);
  ASSERT_EQ(expectSuccess({CMAKE_COMMAND, "--build", "build", "--parallel"}, work.path()).status,
            0);
  ASSERT_EQ(expectSuccess({CMAKE_COMMAND, "--install", "build", "--prefix", work.file("prefix")},
                          work.path())
                .status,
            0);
  EXPECT_EQ(cacheEntry(work, "build", "CMAKE_BUILD_TYPE"), "");
  EXPECT_EQ(cacheEntry(work, "build", "TOLVEN_BUILD_TESTS"), "OFF");
  // The parent has no install rules of its own, so the prefix folder should not even have been
  // created.
  EXPECT_FALSE(work.exists("prefix")) << "the parent's install put TOLVEN's files in";
  // CPackConfig.cmake is what including CPack writes. It is looked for both in the parent's build
  // folder and in the subproject's.
  EXPECT_FALSE(work.exists("build/CPackConfig.cmake"));
  EXPECT_FALSE(work.exists("build/tolven/CPackConfig.cmake"));

  // Asked for, the install comes along.
  ASSERT_EQ(expectSuccess(withGenerator({CMAKE_COMMAND, "-S", "parent", "-B", "wanted",
                                         "-DTOLVEN_INSTALL=ON"}),
                          work.path())
                .status,
            0);
  ASSERT_EQ(expectSuccess({CMAKE_COMMAND, "--build", "wanted", "--parallel"}, work.path()).status,
            0);
  // The same prefix can be used again because it was shown to be absent above, so whatever is
  // found in it now came from this install.
  ASSERT_EQ(expectSuccess({CMAKE_COMMAND, "--install", "wanted", "--prefix", work.file("prefix")},
                          work.path())
                .status,
            0);
  EXPECT_TRUE(work.exists("prefix/bin/tolven"));
  EXPECT_TRUE(work.exists("prefix/lib/cmake/tolven/tolven-config.cmake"));
}

// Builds the Debian package afresh for each test, into that test's own folder. GoogleTest does not
// run the test body when SetUp skips or fails fatally, so the bodies can rely on deb naming an
// existing package.
class PackagingDebianTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("dpkg")) GTEST_SKIP() << "no dpkg";
    // The -B option sends the package to the test's folder, which keeps the shared build folder
    // free of it.
    ASSERT_EQ(expectSuccess({CPACK_COMMAND, "-G", "DEB", "--config",
                             std::string(TOLVEN_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                             work.file("packages")},
                            work.path())
                  .status,
              0);
    // The package's file name is not assumed; the file is recognised by its extension.
    for (const auto& entry : fs::directory_iterator(work.file("packages"))) {
      if (entry.path().extension() == ".deb") deb = entry.path().string();
    }
    ASSERT_FALSE(deb.empty());
  }

  TempFolder work;
  std::string deb;
};

TEST_F(PackagingDebianTest, InstallsAWorkingToolAndManPageAndRemovesThem) {
  // An empty dpkg database of its own: the package goes into the test's folder only.
  const std::string root = work.file("root");
  fs::create_directories(root + "/var/lib/dpkg/info");
  fs::create_directories(root + "/var/lib/dpkg/updates");
  work.write("root/var/lib/dpkg/status", "");
  // These options are shared by the install and the removal, so both work on the same root and
  // database. The empty database knows none of the package's dependencies, hence --force-depends;
  // --force-not-root lets an ordinary user run it, and --log keeps dpkg from writing to the
  // system's log.
  const std::vector<std::string> dpkg = {"dpkg", "--root=" + root, "--force-depends",
                                         "--force-not-root", "--log=" + work.file("dpkg.log")};
  std::vector<std::string> install = dpkg;
  install.insert(install.end(), {"-i", deb});
  ASSERT_EQ(expectSuccess(install, work.path()).status, 0);

  for (const char* file :
       {"usr/bin/tolven", "usr/bin/tolven-embed", "usr/share/man/man1/tolven.1.gz",
        "usr/share/man/man1/tolven-embed.1.gz", "usr/share/doc/tolven/copyright",
        "usr/share/doc/tolven/changelog.gz", "usr/share/doc/tolven/CHANGELOG.md",
        "usr/lib/cmake/tolven/tolven-config.cmake", "usr/lib/cmake/tolven/TolvenEmbed.cmake",
        "usr/include/tolven/bundle.hpp", "usr/include/tolven/resource_stream.hpp"}) {
    EXPECT_TRUE(work.exists(std::string("root/") + file)) << file;
  }
  ProcessResult usage = runProcess({root + "/usr/bin/tolven"}, work.path());
  EXPECT_EQ(usage.status, 10);
  // The tool's usage text is its own, version included: it says 1.2, whatever the package.
  EXPECT_TRUE(usage.out.starts_with("TOLVEN 1.2 "));
  // The comparison is exact, so any other text on standard output fails it too.
  EXPECT_EQ(runProcess({root + "/usr/bin/tolven-embed", "--version"}, work.path()).out,
            "tolven-embed " TOLVEN_PROJECT_VERSION "\n");
  if (have("man")) {
    // The fixed width keeps the searched line from being broken, cat stands in for a pager that
    // would wait for a key, and -M keeps a tolven page installed on the host from answering
    // instead.
    ProcessResult page = expectSuccess(
        {"env", "MANWIDTH=80", "man", "-M", root + "/usr/share/man", "-P", "cat", "tolven"},
        work.path());
    EXPECT_NE(page.out.find("tolven - convert the bytes of a file into C source"),
              std::string::npos)
        << page.out;
  }
  // Asked for several fields, dpkg-deb prints each as "Name: value"; asked for one, as for Depends
  // below, it prints the bare value.
  ProcessResult info =
      expectSuccess({"dpkg-deb", "--field", deb, "Package", "Version"}, work.path());
  EXPECT_EQ(info.out, "Package: tolven\nVersion: " TOLVEN_PROJECT_VERSION "\n");
  // The compression libraries tolven-embed was built with are dependencies of the package.
  if (have("objdump")) {
    const ProcessResult needed =
        expectSuccess({"objdump", "-p", work.file("root/usr/bin/tolven-embed")}, work.path());
    const std::string depends =
        expectSuccess({"dpkg-deb", "--field", deb, "Depends"}, work.path()).out;
    // Each pair is the name the program is linked against and the Debian package that provides it.
    const std::pair<const char*, const char*> libraries[] = {{"libzstd.so.1", "libzstd1"},
                                                             {"libz.so.1", "zlib1g"}};
    for (const auto& [library, package] : libraries) {
      // A library the program was not linked with needs no dependency. The plain text search keeps
      // the two apart, since "libz.so.1" does not occur inside "libzstd.so.1".
      if (needed.out.find(library) == std::string::npos) continue;
      EXPECT_NE(depends.find(package), std::string::npos) << library << ": " << depends;
    }
  }

  std::vector<std::string> remove = dpkg;
  // Removal takes the package's name, not the path of the .deb, and finds the files through the
  // database that the install filled.
  remove.insert(remove.end(), {"-r", "tolven"});
  ASSERT_EQ(expectSuccess(remove, work.path()).status, 0);
  EXPECT_FALSE(work.exists("root/usr/bin/tolven"));
  EXPECT_FALSE(work.exists("root/usr/share/man/man1/tolven.1.gz"));
}

TEST_F(PackagingDebianTest, DebiansCheckerFindsNoErrorOrWarning) {
  if (!have("lintian")) GTEST_SKIP() << "lintian is not installed (Debian package lintian)";
  ProcessResult check = runProcess(
      // Its scratch files in the test's folder, not left in /tmp.
      {"env", "TMPDIR=" + work.path(), "lintian", "--fail-on", "error,warning",
       "--no-tag-display-limit", deb},
      work.path());
  // Because of --fail-on, errors and warnings both make the status nonzero. The empty output asked
  // for next is stricter: anything printed fails the test.
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.out, "") << "lintian's findings";
}

}  // namespace
}  // namespace tolven::testing
