// tolven_bundle()'s ALIAS and PREPROCESS: files under paths of their own, and commands run
// over them before they are bundled.

#include <filesystem>
#include <map>

#include "build_world.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// A dump written by tests/manifests/dump.cpp: every resource's bytes by path, and the lines
// of the folders listed.
struct Dump {
  std::map<std::string, std::string> resources;
  std::map<std::string, std::set<std::string>> listings;
};

Dump readDump(const std::string& text) {
  Dump dump;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    if (line.starts_with("list ")) {
      const std::size_t colon = line.find(':');
      std::set<std::string>& names = dump.listings[line.substr(5, colon - 5)];
      std::size_t word = colon + 1;
      while (word < line.size()) {
        const std::size_t next = line.find(' ', word + 1);
        names.insert(line.substr(word + 1, next - word - 1));
        word = next == std::string::npos ? line.size() : next;
      }
      at = end + 1;
      continue;
    }
    const std::size_t tab = line.find('\t');
    const std::size_t size = std::stoul(line.substr(tab + 1));
    dump.resources[line.substr(0, tab)] = text.substr(end + 1, size);
    at = end + 1 + size + 1;
  }
  return dump;
}

class EmbedBundleManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work.file("project"));
    fs::copy_file(TOLVEN_SOURCE_DIR "/tests/manifests/dump.cpp", work.file("project/dump.cpp"));
    ASSERT_TRUE(installInto(work.file("prefix")));
  }

  ProcessResult configure() {
    return runProcess(withGenerator({CMAKE_COMMAND, "-S", "project", "-B", "build",
                                     "-DCMAKE_PREFIX_PATH=" + work.file("prefix")}),
                      work.path());
  }
  ProcessResult build() { return runProcess({CMAKE_COMMAND, "--build", "build"}, work.path()); }

  // The program's dump, with `folders` listed.
  Dump run(const std::string& program, const std::vector<std::string>& folders) {
    std::vector<std::string> command = {work.file("build/" + program), work.file("dump.txt")};
    command.insert(command.end(), folders.begin(), folders.end());
    const ProcessResult ran = runProcess(command, work.path());
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    return readDump(work.read("dump.txt"));
  }

  TempFolder work;
};

// ALIAS: one file under several paths, beside FILES; PREPROCESS over a group's files, by a
// named step and by any command, names with spaces passed as one argument.
TEST_F(EmbedBundleManifestTest, AliasAndPreprocess) {
  fs::create_directories(work.file("project/web"));
  work.write("project/web/page one.html", "<html>\n  <body>\n    <p>one</p>\n  </body>\n</html>\n");
  work.write("project/web/app.js", "let x = 1;\n");
  work.write("project/upper.cmake",
             "file(READ \"${IN}\" text)\nstring(TOUPPER \"${text}\" text)\n"
             "file(WRITE \"${OUT}\" \"${text}\")\n");
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(alias C CXX)\n"
             "set(CMAKE_CXX_STANDARD 17)\nfind_package(tolven REQUIRED)\n"
             "add_executable(app dump.cpp)\n"
             "target_compile_definitions(app PRIVATE BUNDLE=res)\n"
             "tolven_bundle(app res BASE web PREFIX / FILES \"web/page one.html\"\n"
             "  ALIAS index.html \"web/page one.html\" js/main.js web/app.js lib/app.js "
             "web/app.js)\n"
             "tolven_bundle(app res BASE web PREFIX /min/ PREPROCESS xml-stripblanks\n"
             "  ALIAS page.html \"web/page one.html\")\n"
             "tolven_bundle(app res BASE web PREFIX /up/ PREPROCESS COMMAND \"${CMAKE_COMMAND}\"\n"
             "  -DIN=@INPUT@ -DOUT=@OUTPUT@ -P \"${CMAKE_CURRENT_SOURCE_DIR}/upper.cmake\"\n"
             "  FILES web/app.js \"web/page one.html\")\n");
  const ProcessResult configured = configure();
  ASSERT_EQ(configured.status, 0) << configured.err;
  const ProcessResult built = build();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  ASSERT_EQ(runProcess({"xmllint", "--nonet", "--noblanks", "--output", "stripped.html",
                        "project/web/page one.html"},
                       work.path())
                .status,
            0);
  const std::string page = work.read("project/web/page one.html");
  const std::map<std::string, std::string> expected = {
      {"/page one.html", page},
      {"/index.html", page},
      {"/js/main.js", "let x = 1;\n"},
      {"/lib/app.js", "let x = 1;\n"},
      {"/min/page.html", work.read("stripped.html")},
      {"/up/app.js", "LET X = 1;\n"},
      {"/up/page one.html", "<HTML>\n  <BODY>\n    <P>ONE</P>\n  </BODY>\n</HTML>\n"}};
  EXPECT_EQ(run("app", {}).resources, expected);
  // An edited input is preprocessed again.
  work.write("project/web/app.js", "let y = 2;\n");
  ASSERT_EQ(build().status, 0);
  EXPECT_EQ(run("app", {}).resources.at("/up/app.js"), "LET Y = 2;\n");

  struct Refusal {
    std::string call;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {"tolven_bundle(app res FILES web/app.js ALIAS web/app.js \"web/page one.html\")",
       "both give the path 'web/app.js' in bundle 'res'"},
      {"tolven_bundle(app res ALIAS a.js web/app.js b.js)",
       "tolven_bundle: ALIAS of bundle 'res' takes pairs of a path and a file; the last path "
       "has no file"},
      {"tolven_bundle(app res ALIAS a.js web/absent.js)",
       "tolven_bundle: '" + work.file("project/web/absent.js") + "' does not exist"},
      {"tolven_bundle(app res ALIAS a.js web)", "tolven_bundle: 'web' is a folder"},
      {"tolven_bundle(app res PREPROCESS strip FILES web/app.js)",
       "tolven_bundle: PREPROCESS 'strip' is not known"},
      {"tolven_bundle(app res PREPROCESS COMMAND cat @INPUT@ FILES web/app.js)",
       "has no @OUTPUT@, the file it is to write"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.call);
    work.write("project/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(alias C)\n"
               "find_package(tolven REQUIRED)\nadd_library(app STATIC)\n" +
                   refusal.call + "\n");
    fs::remove_all(work.file("build"));
    const ProcessResult refused = configure();
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(folded(refused.err).find(refusal.message), std::string::npos) << refused.err;
  }
}

}  // namespace
}  // namespace tolven::testing
