// tolven_bundle() as a program that serves its own web UI uses it: nested folders of files,
// found by path from C++ and from C, awkward file names, the rebuilds, a library of
// resources used by two programs, and the Meson recipe.

#include <filesystem>
#include <map>

#include "build_world.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

std::string bytesFor(const std::string& path) {
  std::string bytes = "contents of " + path + "\n";
  for (std::size_t i = 0; i < path.size() * 37 % 300; ++i)
    bytes += static_cast<char>(i * 7 + path.size());
  return bytes;
}

// The web UI: nested folders, two files of one name, an empty and a one-byte file, and names
// with spaces, quotes, "*/", '%', non-ASCII bytes and a leading dash.
const std::vector<std::string> kFiles = {"index.html",
                                         "favicon.ico",
                                         "js/app.js",
                                         "js/vendor/lib.js",
                                         "js/vendor/lib.min.js",
                                         "css/site.css",
                                         "css/print.css",
                                         "img/logo.png",
                                         "img/icons/logo.png",
                                         "img/icons/close.svg",
                                         "fonts/sans.woff2",
                                         "fonts/mono.woff2",
                                         "data/empty.json",
                                         "data/one.txt",
                                         "docs/read me.txt",
                                         "docs/\"quoted\".txt",
                                         "docs/it's.txt",
                                         "docs/a*/b.txt",
                                         "docs/100%.txt",
                                         "docs/caf\xC3\xA9.txt",
                                         "docs/-dash.txt",
                                         "docs/deep/er/still/deeper.txt"};

std::string contentOf(const std::string& path) {
  if (path == "data/empty.json") return "";
  if (path == "data/one.txt") return "1";
  return bytesFor(path);
}

// Writes each named resource as "<path>\t<size>\t<bytes>\n", found through the C++ find(),
// then the /js/ folder through under(), then each again through the C <bundle>_find().
const char* kMain = R"(#include <cstdio>
#include <cstring>
#include <string>
#include "webui.h"
#include "webtext.h"
extern "C" int dump_from_c(FILE* out);
static_assert(webui::contains("/js/app.js"), "a path that is there");
static_assert(!webui::contains("/js/missing.js"), "a path that is not");
static_assert(webui::count == webui_count && webui_count == webtext_count, "counts");
static void put(std::FILE* out, tolven::resource r) {
  std::fprintf(out, "%s\t%zu\t", std::string(r.path()).c_str(), r.size());
  std::fwrite(r.bytes().data(), 1, r.bytes().size(), out);
  std::fputc('\n', out);
}
int main(int argc, char** argv) {
  std::FILE* out = std::fopen(argv[1], "wb");
  for (int i = 2; i < argc; ++i) {
    if (auto r = webui::find(argv[i])) put(out, r);
    else std::fprintf(out, "missing %s\n", argv[i]);
    auto t = webtext::find(argv[i]);
    if (!t || t.text() != std::string_view(reinterpret_cast<const char*>(webui::find(argv[i]).data()), webui::find(argv[i]).size()) ||
        t.data()[t.size()] != 0) std::fprintf(out, "text differs %s\n", argv[i]);
  }
  for (auto r : webui::under("/js/")) std::fprintf(out, "under /js/: %s\n", std::string(r.path()).c_str());
  std::fprintf(out, "all: %zu\n", webui::all().size());
  std::fprintf(out, "absent: %d\n", webui::find("/nope") ? 1 : 0);
  return dump_from_c(out) && std::fclose(out) == 0 ? 0 : 1;
}
)";

const char* kDump = R"(#include <stdio.h>
#include <string.h>
#include "webui.h"
int dump_from_c(FILE* out) {
  size_t i;
  for (i = 0; i < webui_count; ++i) {
    const struct tolven_resource* r = webui_find(webui_resources[i].path);
    if (r != &webui_resources[i]) return 0;
    fprintf(out, "c: %s %lu\n", r->path, (unsigned long)r->size);
  }
  return webui_find("/nope") == NULL && webui_resources[webui_count].path == NULL;
}
)";

class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& file : kFiles) {
      fs::create_directories(fs::path(work.file("project/static/" + file)).parent_path());
      work.write("project/static/" + file, contentOf(file));
    }
    work.write("project/main.cpp", kMain);
    work.write("project/dump.c", kDump);
    work.write("project/empty.c",
               "#include \"nothing.h\"\nint nothing_is_empty(void) { return nothing_count == 0 && "
               "nothing_find(\"/\") == 0; }\n");
    work.write("project/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(webui C CXX)\n"
               "set(CMAKE_CXX_STANDARD 20)\n"
               "find_package(tolven REQUIRED)\n"
               // CMake's own check of a CONFIGURE_DEPENDS glob re-runs CMake at every build
               // when a name holds a double quote: the awkward names are globbed once.
               "file(GLOB_RECURSE files CONFIGURE_DEPENDS static/js/* static/css/* "
               "static/img/* static/fonts/* static/data/*)\n"
               "file(GLOB_RECURSE docs static/docs/*)\n"
               "list(APPEND files ${docs} static/index.html static/favicon.ico)\n"
               "add_library(ui STATIC empty.c)\n"
               "tolven_bundle(ui webui BASE static PREFIX / FILES ${files})\n"
               "tolven_bundle(ui webtext BASE static PREFIX / STRING ALIGN 16 FILES ${files})\n"
               "tolven_bundle(ui nothing FILES)\n"
               "add_executable(server main.cpp dump.c)\ntarget_link_libraries(server PRIVATE ui)\n"
               "add_executable(other main.cpp dump.c)\ntarget_link_libraries(other PRIVATE ui)\n");
    ASSERT_TRUE(installInto(work.file("prefix")));
  }

  ProcessResult build() { return runProcess({CMAKE_COMMAND, "--build", "build"}, work.path()); }

  // What the program should write for every file, from the files on disk.
  std::string expected(const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& file : files) {
      const std::string bytes = work.read("project/static/" + file);
      text += "/" + file + "\t" + std::to_string(bytes.size()) + "\t" + bytes + "\n";
    }
    return text;
  }

  void expectReadBack(const std::string& program, std::vector<std::string> files) {
    std::vector<std::string> command = {work.file("build/" + program), work.file("out.txt")};
    for (const std::string& file : files) command.push_back("/" + file);
    ProcessResult run = runProcess(command, work.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string out = work.read("out.txt");
    EXPECT_TRUE(out.starts_with(expected(files))) << out.substr(0, 2000);
    for (const char* js : {"/js/app.js", "/js/vendor/lib.js", "/js/vendor/lib.min.js"}) {
      EXPECT_NE(out.find(std::string("under /js/: ") + js + "\n"), std::string::npos) << out;
    }
    EXPECT_NE(out.find("all: " + std::to_string(files.size()) + "\n"), std::string::npos);
    EXPECT_NE(out.find("absent: 0\n"), std::string::npos);
    EXPECT_EQ(out.find("text differs"), std::string::npos) << out;
    EXPECT_NE(out.find("c: /docs/caf\xC3\xA9.txt "), std::string::npos) << out;
  }

  TempFolder work;
};

TEST_F(BundleTest, EveryFileIsFoundByItsPathAndRebuildsTouchOnlyWhatChanged) {
  std::vector<std::string> options = {CMAKE_COMMAND,
                                      "-S",
                                      "project",
                                      "-B",
                                      "build",
                                      "-DCMAKE_PREFIX_PATH=" + work.file("prefix"),
                                      "-DCMAKE_C_FLAGS=-Wall -Wextra -Wpedantic -Werror",
                                      "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Werror"};
  for (const std::string& option : ninjaIfAny()) options.push_back(option);
  ASSERT_EQ(expectSuccess(options, work.path()).status, 0);
  ProcessResult first = build();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("Bundling 22 files as webui"), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("warning"), std::string::npos) << first.out;
  expectReadBack("server", kFiles);
  expectReadBack("other", kFiles);
  if (!have("ninja")) return;
  EXPECT_NE(build().out.find("ninja: no work to do."), std::string::npos);

  // New bytes, same size: that file's data alone is compiled again, not the index.
  std::string bytes = work.read("project/static/js/app.js");
  bytes[0] = 'C';
  work.write("project/static/js/app.js", bytes);
  ProcessResult same = build();
  ASSERT_EQ(same.status, 0) << same.out;
  EXPECT_EQ(same.out.find("webui.c.o"), std::string::npos) << same.out;
  EXPECT_EQ(same.out.find("main.cpp"), std::string::npos) << same.out;
  EXPECT_NE(same.out.find("Building C object"), std::string::npos) << same.out;
  expectReadBack("server", kFiles);
  // A new size reaches the index, and still not the sources that include the header.
  work.write("project/static/js/app.js", bytes + "more");
  ProcessResult resized = build();
  ASSERT_EQ(resized.status, 0) << resized.out;
  EXPECT_NE(resized.out.find("webui.c.o"), std::string::npos) << resized.out;
  EXPECT_EQ(resized.out.find("main.cpp"), std::string::npos) << resized.out;
  expectReadBack("server", kFiles);
  // A file added to the folder joins the bundle at the next build.
  work.write("project/static/js/added.js", "added");
  ProcessResult added = build();
  ASSERT_EQ(added.status, 0) << added.out;
  std::vector<std::string> more = kFiles;
  more.push_back("js/added.js");
  expectReadBack("server", more);
  // And leaves it when it is removed.
  fs::remove(work.file("project/static/js/added.js"));
  ProcessResult removed = build();
  ASSERT_EQ(removed.status, 0) << removed.out;
  expectReadBack("server", kFiles);
  EXPECT_EQ(work.read("out.txt").find("/js/added.js"), std::string::npos);
}

TEST_F(BundleTest, TwoFilesOfOnePathOrAFileOutsideTheBaseStopConfiguration) {
  struct Case {
    std::string call;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"tolven_bundle(ui twice BASE static FILES static/index.html static/../static/index.html)",
       "both give the path 'index.html' in bundle 'twice'"},
      {"tolven_bundle(ui flat BASE static/js FILES static/index.html)", "is not inside BASE"},
      {"tolven_bundle(ui string BASE static FILES static/index.html)", "would hide the standard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    work.write("project/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(webui C)\n"
               "find_package(tolven REQUIRED)\nadd_library(ui STATIC empty.c)\n" +
                   c.call + "\n");
    fs::remove_all(work.file("build"));
    ProcessResult configure = runProcess({CMAKE_COMMAND, "-S", "project", "-B", "build",
                                          "-DCMAKE_PREFIX_PATH=" + work.file("prefix")},
                                         work.path());
    EXPECT_NE(configure.status, 0);
    const std::string err = folded(configure.err);
    EXPECT_NE(err.find(c.message), std::string::npos) << configure.err;
  }
}

TEST_F(BundleTest, MesonRecipe) {
  if (!have("meson") || !have("ninja")) GTEST_SKIP() << "needs meson and ninja (Debian packages)";
  const std::string path = "PATH=" + work.file("prefix/bin") + ":" + std::getenv("PATH");
  std::string files, outputs = "'webui.c', 'webui.h'", textOutputs = "'webtext.c', 'webtext.h'";
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    std::string quoted;
    for (char c : kFiles[i]) {
      if (c == '\'' || c == '\\') quoted += '\\';
      quoted += c;
    }
    files += "'static/" + quoted + "', ";
    outputs += ", 'webui_" + std::to_string(i) + ".c'";
    textOutputs += ", 'webtext_" + std::to_string(i) + ".c'";
  }
  work.write(
      "project/meson.build",
      "project('webui', 'c', 'cpp', default_options : ['cpp_std=c++20'])\n"
      "tolven_embed = find_program('tolven-embed')\n"
      "files = files(" +
          files +
          ")\n"
          "base = meson.current_source_dir() / 'static'\n"
          "webui = custom_target('webui', input : files, output : [" +
          outputs +
          "],\n"
          "  command : [tolven_embed, '--bundle', 'webui', '--base', base, '--prefix', '/',\n"
          "             '--output-dir', '@OUTDIR@', '--', '@INPUT@'])\n"
          "webtext = custom_target('webtext', input : files, output : [" +
          textOutputs +
          "],\n"
          "  command : [tolven_embed, '--bundle', 'webtext', '--string', '--base', base,\n"
          "             '--prefix', '/', '--output-dir', '@OUTDIR@', '--', '@INPUT@'])\n"
          "executable('server', 'main.cpp', 'dump.c', webui, webtext)\n");
  ASSERT_EQ(runProcess({"env", path, "meson", "setup", "build"}, work.file("project")).status, 0);
  ProcessResult built = runProcess({"env", path, "ninja", "-C", "build"}, work.file("project"));
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  fs::rename(work.file("project/build"), work.file("build"));
  expectReadBack("server", kFiles);
}

}  // namespace
}  // namespace tolven::testing
