// tolven_bundle() as a program that serves its own web UI uses it: nested folders of files,
// found by path from C++ and from C, awkward file names, the rebuilds, a library of
// resources used by two programs, and the Meson recipe.

#include <algorithm>
#include <filesystem>
#include <map>

#include "build_world.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// XXH3-128 of `bytes` as xxh128sum prints it: 32 lowercase hex digits, high half first.
std::string xxh128Of(const std::string& bytes) {
  // The hash comes back as two 64-bit halves, which the format below prints one after the other.
  const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
  // Room for 32 hex digits and the terminating null byte that snprintf writes.
  char text[33];
  // %016llx pads each half with zeros to 16 digits; without the padding, a half that starts with
  // zero digits would come out short and the digest would not be 32 characters long. The casts
  // match the argument type to the format, whatever type the library uses for 64-bit values.
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                static_cast<unsigned long long>(hash.low64));
  return text;
}

// Derives a file's content from its path, so two files of one name in different folders, such as
// img/logo.png and img/icons/logo.png, hold different bytes, and a lookup that mixes them up
// shows. A text line comes first, then 0 to 299 bytes of binary data.
std::string bytesFor(const std::string& path) {
  std::string bytes = "contents of " + path + "\n";
  // The count is (length * 37) % 300: "js/app.js" has 9 characters, 333 % 300 = 33, so the file is
  // 22 bytes of text plus 33 more, 55 in all. The values climb in steps of 7 from the path's
  // length and wrap at 256, so control characters and bytes above 127 turn up as well.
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

// The content a file of kFiles starts with: two paths get the edge sizes of zero and one byte, the
// others what bytesFor() makes. Tests that change files later do so on disk, so this describes
// only the starting state.
std::string contentOf(const std::string& path) {
  if (path == "data/empty.json") return "";
  if (path == "data/one.txt") return "1";
  return bytesFor(path);
}

// Gives each test a temporary folder with three parts: project/ (sources and the files to bundle),
// prefix/ (the installed package) and build/ (the CMake build tree). A test may overwrite the
// copied project files, then calls configure() and build(), and runs the built programs.
// GoogleTest makes a new fixture object for each test, so no state passes from one to the next.
class EmbedBundleTest : public ::testing::Test {
 protected:
  // Lays out the project and installs the package before the test body runs.
  void SetUp() override {
    // The folders are created before the files in them; create_directories accepts a folder that
    // is already there, so it can run again for each file of one folder.
    for (const std::string& file : kFiles) {
      fs::create_directories(fs::path(work.file("project/static/" + file)).parent_path());
      work.write("project/static/" + file, contentOf(file));
    }
    for (const char* file :
         {"CMakeLists.txt", "main.cpp", "dump.c", "empty.c", "handler.cpp", "handler.hpp"}) {
      // copy_file throws if the target exists, so this relies on a fresh folder. Several tests
      // later replace CMakeLists.txt or main.cpp with their own.
      fs::copy_file(TOLVEN_SOURCE_DIR "/tests/bundle/" + std::string(file),
                    work.file("project/" + std::string(file)));
    }
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on to
    // configure against a prefix that failed to install.
    ASSERT_TRUE(installInto(work.file("prefix")));
  }

  // The project against the installed package, with Ninja where there is one.
  ProcessResult configure() {
    // The relative folders resolve against work.path(), where the command runs. The result is
    // returned unchecked, because some tests expect the configuration to fail.
    return runProcess(withGenerator({CMAKE_COMMAND, "-S", "project", "-B", "build",
                                     "-DCMAKE_PREFIX_PATH=" + work.file("prefix")}),
                      work.path());
  }
  // Builds what configure() set up. Tests also call it alone after changing files, to see whether
  // the build notices the change by itself.
  ProcessResult build() { return runProcess({CMAKE_COMMAND, "--build", "build"}, work.path()); }

  // What the program should write for every file, from the files on disk.
  std::string expected(const std::vector<std::string>& files) {
    // One record per file, in the order given: slash and path, tab, size, tab, the bytes, newline.
    // data/one.txt gives "/data/one.txt", 1 and "1"; data/empty.json gives size 0 and nothing
    // between the last tab and the newline.
    std::string text;
    for (const std::string& file : files) {
      // Reading from disk rather than calling contentOf() lets the same check work after a test
      // has changed or added files.
      const std::string bytes = work.read("project/static/" + file);
      text += "/" + file + "\t" + std::to_string(bytes.size()) + "\t" + bytes + "\n";
    }
    return text;
  }

  // Runs a built program with an output file and the bundle paths, then checks its report. `files`
  // must be the whole bundle, since its size is compared with the program's own count, and it must
  // keep index.html, the three js files and the caf\xC3\xA9 file, which are looked for by name. A
  // failed ASSERT here ends this helper, not the test that called it.
  void expectReadBack(const std::string& program, std::vector<std::string> files) {
    std::vector<std::string> command = {work.file("build/" + program), work.file("out.txt")};
    // Bundle paths begin with '/', which also keeps "docs/-dash.txt" from reaching the program as
    // an argument with a leading dash.
    for (const std::string& file : files) command.push_back("/" + file);
    ProcessResult run = runProcess(command, work.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::string out = work.read("out.txt");
    // The records must come first and in argument order; the lines after them are searched for one
    // by one. Matching whole records with their sizes matters because the contents hold newlines
    // and tabs of their own. The message is cut at 2000 bytes.
    EXPECT_TRUE(out.starts_with(expected(files))) << out.substr(0, 2000);
    for (const char* js : {"/js/app.js", "/js/vendor/lib.js", "/js/vendor/lib.min.js"}) {
      EXPECT_NE(out.find(std::string("under /js/: ") + js + "\n"), std::string::npos) << out;
    }
    // The newline closes the number, so "all: 22" cannot match the start of a longer count.
    EXPECT_NE(out.find("all: " + std::to_string(files.size()) + "\n"), std::string::npos);
    EXPECT_NE(out.find("absent: 0\n"), std::string::npos);
    EXPECT_EQ(out.find("text differs"), std::string::npos) << out;
    EXPECT_NE(out.find("c: /docs/caf\xC3\xA9.txt "), std::string::npos) << out;
    // The expected total for /js is summed from the files on disk, so it follows changed, added
    // and removed files. At the start it is 55 + 321 + 173 = 549 bytes.
    std::size_t js = 0;
    for (const std::string& file : files) {
      // The slash in the prefix keeps out a file whose name merely begins with "js".
      if (file.starts_with("js/")) js += work.read("project/static/" + file).size();
    }
    const bool docs = std::any_of(files.begin(), files.end(), [](const std::string& file) {
      return file.starts_with("docs/");
    });
    // With the starting files the line reads "handler: 22 files, /js 549 bytes, /docs 1,
    // /index.html 93 bytes".
    EXPECT_NE(
        out.find("handler: " + std::to_string(files.size()) + " files, /js " + std::to_string(js) +
                 " bytes, /docs " + (docs ? "1" : "0") + ", /index.html " +
                 std::to_string(work.read("project/static/index.html").size()) + " bytes\n"),
        std::string::npos)
        << out;
  }

  // Holds all that a test writes; commands run in this folder, so their relative paths and output
  // files land here.
  TempFolder work;
};

// Builds once from nothing, then changes one thing at a time and looks both at what the build
// compiled and at what the program reads back. Each step starts from the state the previous one
// left, so their order matters.
TEST_F(EmbedBundleTest, EveryFileIsFoundByItsPathAndRebuildsTouchOnlyWhatChanged) {
  // Calls CMake directly instead of configure() to add the warning flags: with -Werror, a warning
  // in the generated C sources or in code that includes the generated header fails the build.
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
  // The number is the size of kFiles, so a file added to that list changes this text too.
  EXPECT_NE(first.out.find("Bundling 22 files as webui"), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("warning"), std::string::npos) << first.out;
  expectReadBack("server", kFiles);
  expectReadBack("other", kFiles);
  // The steps from here on read Ninja's own output, so without Ninja the test ends here, with the
  // full build and both programs checked.
  if (!have("ninja")) return;
  // A build right after a build must find nothing to do; otherwise the checks below could not tell
  // a needed recompile from one that happens each time.
  EXPECT_NE(build().out.find("ninja: no work to do."), std::string::npos);

  // New bytes, same size: that file's data and the index, which holds its digest, are
  // compiled again, not the sources that include the header.
  std::string bytes = work.read("project/static/js/app.js");
  // The content begins with "contents of", so this turns 'c' into 'C' and the file keeps its 55
  // bytes.
  bytes[0] = 'C';
  work.write("project/static/js/app.js", bytes);
  ProcessResult same = build();
  ASSERT_EQ(same.status, 0) << same.out;
  // webui.c.o is the object of the index. It must be rebuilt, while main.cpp, which includes the
  // header, must not appear in the output at all.
  EXPECT_NE(same.out.find("webui.c.o"), std::string::npos) << same.out;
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
  // No configure() call comes before this: the build alone has to notice the new file.
  ProcessResult added = build();
  ASSERT_EQ(added.status, 0) << added.out;
  std::vector<std::string> more = kFiles;
  // The program reports in argument order, and expected() follows the same list, so the new path
  // may simply go last.
  more.push_back("js/added.js");
  expectReadBack("server", more);
  // And leaves it when it is removed.
  fs::remove(work.file("project/static/js/added.js"));
  ProcessResult removed = build();
  ASSERT_EQ(removed.status, 0) << removed.out;
  expectReadBack("server", kFiles);
  // out.txt is from the run just above. The program also lists what lies under /js/, so a leftover
  // entry would show there although its path was not asked for.
  EXPECT_EQ(work.read("out.txt").find("/js/added.js"), std::string::npos);
}

// Writes each faulty call into a small project of its own, configures it from scratch and expects
// a failure whose error text holds the listed messages.
TEST_F(EmbedBundleTest, EveryBadFileStopsConfigurationNamedInOneRun) {
  struct Case {
    // Pasted as it stands into CMakeLists.txt, so CMake's own quoting applies, not only that of
    // C++.
    std::string call;
    std::vector<std::string> messages;  // all in one configure run
  };
  // The limits are tried from just outside: DATA_SOURCES with 0 and 65537 around 1 to 65536,
  // COMPRESS_MIN_SAVING with 100 above 99. The 'several' case mixes one file inside BASE with
  // three outside, and all three must be named, not just the first. A message may be only a part
  // of the full text.
  const std::vector<Case> cases = {
      {"tolven_bundle(ui twice BASE static FILES static/index.html static/../static/index.html)",
       {"both give the path 'index.html' in bundle 'twice'"}},
      {"tolven_bundle(ui flat BASE static/js FILES static/index.html)", {"is not inside BASE"}},
      {"tolven_bundle(ui string BASE static FILES static/index.html)",
       {"tolven_bundle: the header 'string.h' would hide the standard header <string.h>; give "
        "the bundle another name"}},
      {"tolven_bundle(ui several BASE static/js FILES static/index.html static/js/app.js "
       "\"static/a$b.js\" static/style.css)",
       {"tolven_bundle: 'static/index.html' is not inside BASE",
        "tolven_bundle: 'static/a$b.js' is not inside BASE",
        "tolven_bundle: 'static/style.css' is not inside BASE"}},
      {"tolven_bundle(ui both BASE static PREFIX /www LITERAL_PREFIX /www- FILES "
       "static/index.html)",
       {"tolven_bundle: bundle 'both' is given PREFIX and LITERAL_PREFIX; give one (PREFIX is a "
        "folder, LITERAL_PREFIX is put before each path as it is)"}},
      {"tolven_bundle(ui lz BASE static COMPRESS lz4 FILES static/index.html)",
       {"tolven_bundle: COMPRESS of bundle 'lz' takes zstd, gzip or none, not 'lz4'"}},
      {"tolven_bundle(ui most BASE static COMPRESS zstd COMPRESS_MIN_SAVING 100 FILES "
       "static/index.html)",
       {"tolven_bundle: COMPRESS_MIN_SAVING of bundle 'most' takes a percent from 0 to 99, not "
        "'100'"}},
      {"tolven_bundle(ui big ASSEMBLER BASE static COMPRESS gzip FILES static/index.html)",
       {"tolven_bundle: bundle 'big' is ASSEMBLER, which stores the files as they are; drop "
        "COMPRESS gzip or ASSEMBLER"}},
      {"tolven_bundle(ui none BASE static DATA_SOURCES 0 FILES static/index.html)",
       {"tolven_bundle: DATA_SOURCES of bundle 'none' takes a count from 1 to 65536, not '0'"}},
      {"tolven_bundle(ui many BASE static DATA_SOURCES 65537 FILES static/index.html)",
       {"tolven_bundle: DATA_SOURCES of bundle 'many' takes a count from 1 to 65536, not "
        "'65537'"}},
      {"tolven_bundle(ui copied ASSEMBLER BASE static DATA_SOURCES 8 FILES static/index.html)",
       {"tolven_bundle: bundle 'copied' is ASSEMBLER, which writes a data source a file; drop "
        "DATA_SOURCES or ASSEMBLER"}},
      // Absolute paths under BASE, as a glob gives them, are checked as a block: a folder or
      // a file outside BASE among them is still told, and a clash through "..".
      {"tolven_bundle(ui abs_folder BASE static FILES "
       "${CMAKE_CURRENT_SOURCE_DIR}/static/index.html "
       "${CMAKE_CURRENT_SOURCE_DIR}/static/js)",
       {"tolven_bundle: '" + work.file("project/static/js") + "' is a folder"}},
      {"tolven_bundle(ui abs_out BASE static/js FILES ${CMAKE_CURRENT_SOURCE_DIR}/static/js/app.js "
       "${CMAKE_CURRENT_SOURCE_DIR}/static/index.html)",
       {"tolven_bundle: '" + work.file("project/static/index.html") + "' is not inside BASE"}},
      {"tolven_bundle(ui abs_twice BASE static FILES "
       "${CMAKE_CURRENT_SOURCE_DIR}/static/../static/index.html "
       "${CMAKE_CURRENT_SOURCE_DIR}/static/index.html)",
       {"both give the path 'index.html' in bundle 'abs_twice'"}},
      // A prefix that no path can begin with stops the configuration, not the build.
      {"tolven_bundle(ui doubled BASE static PREFIX //www FILES static/index.html)",
       {"tolven_bundle: the PREFIX '//www' of bundle 'doubled' has an empty, '.' or '..' "
        "part; a bundle path is names joined by '/'"}},
      {"tolven_bundle(ui dot BASE static PREFIX . FILES static/index.html)",
       {"tolven_bundle: the PREFIX '.' of bundle 'dot' has an empty, '.' or '..' part"}},
      {"tolven_bundle(ui up BASE static LITERAL_PREFIX www/../x- FILES static/index.html)",
       {"tolven_bundle: the LITERAL_PREFIX 'www/../x-' of bundle 'up' has an empty, '.' or "
        "'..' part"}},
      {"tolven_bundle(ui trail BASE static PREFIX www// FILES static/index.html)",
       {"tolven_bundle: the PREFIX 'www//' of bundle 'trail' has an empty, '.' or '..' part"}},
  };
  for (const Case& c : cases) {
    // Names the failing call in the output, since all cases share the checks below.
    SCOPED_TRACE(c.call);
    // A C library of one source is enough of a target, because the project is only configured, not
    // built.
    work.write("project/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(webui C)\n"
               "find_package(tolven REQUIRED)\nadd_library(ui STATIC empty.c)\n" +
                   c.call + "\n");
    // Each case starts without a build folder, so nothing cached by the case before can affect it.
    // On the first pass there is nothing to remove, which remove_all accepts.
    fs::remove_all(work.file("build"));
    ProcessResult refused = configure();
    EXPECT_NE(refused.status, 0);
    // CMake breaks long messages over several lines, so the search runs on the folded text; the
    // raw text is what a failure prints.
    const std::string err = folded(refused.err);
    for (const std::string& message : c.messages) {
      EXPECT_NE(err.find(message), std::string::npos) << message << "\n" << refused.err;
    }
  }
}

// Names that build rules cannot carry are read through links of plain names, and found by
// their own paths, as are names that begin with "~" (no home folder); several calls add
// groups, each with its BASE and PREFIX (a folder, its last '/' implied) or LITERAL_PREFIX,
// to one bundle.
TEST_F(EmbedBundleTest, OddNamesAndGroupsOfOneBundle) {
  fs::create_directories(work.file("project/~extra"));
  // Each name carries a character with a meaning to CMake, Make or Ninja: '$' begins a variable,
  // '#' a comment, ':' separates the parts of a rule, and '|' marks extra dependencies in Ninja.
  const std::vector<std::string> odd = {"cost$5.txt",      "#tag.txt",      "a:b.txt",
                                        "back\\slash.txt", "pipe|line.txt", "~tilde.txt"};
  // The content repeats the name, so bytes delivered under the wrong path are noticed.
  for (const std::string& name : odd) work.write("project/static/" + name, "odd " + name);
  for (const char* name : {"more.txt", "slash.txt", "literal.txt"})
    work.write(std::string("project/~extra/") + name, "more");
  std::string files;
  // Writes each name as a quoted CMake argument with backslash, '$' and '"' escaped: cost$5.txt
  // becomes "static/cost\$5.txt". The quotes alone are enough for '#', which would otherwise begin
  // a comment.
  for (const std::string& name : odd) {
    std::string quoted;
    for (char c : name) {
      if (c == '\\' || c == '$' || c == '"') quoted += '\\';
      quoted += c;
    }
    files += " \"static/" + quoted + "\"";
  }
  // Replaces the copied main.cpp with a program that prints path=content for each argument, in
  // order.
  work.write(
      "project/main.cpp",
      "#include <cstdio>\n#include \"odd.h\"\n"
      "int main(int argc, char** argv) {\n"
      "  for (int i = 1; i < argc; ++i) {\n"
      "    auto r = odd::find(argv[i]);\n"
      "    std::printf(\"%s=%.*s\\n\", argv[i], static_cast<int>(r.size()), r.text().data());\n"
      "  }\n"
      "}\n");
  // Four calls fill the one bundle 'odd'. PREFIX /extra turns more.txt into /extra/more.txt;
  // PREFIX extra/ gives extra/slash.txt, with no slash in front; LITERAL_PREFIX /extra- is joined
  // without a separator and gives /extra-literal.txt.
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(odd C CXX)\n"
             "find_package(tolven REQUIRED)\nadd_executable(app main.cpp)\n"
             "tolven_bundle(app odd BASE static PREFIX / FILES" +
                 files +
                 ")\n"
                 "tolven_bundle(app odd BASE ~extra PREFIX /extra FILES ~extra/more.txt)\n"
                 "tolven_bundle(app odd BASE ~extra PREFIX extra/ FILES ~extra/slash.txt)\n"
                 "tolven_bundle(app odd BASE ~extra LITERAL_PREFIX /extra- FILES "
                 "~extra/literal.txt)\n");
  ProcessResult configured = configure();
  ASSERT_EQ(configured.status, 0) << configured.err;
  ProcessResult built = build();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  // The arguments and the expected output grow together, so the whole output can be compared at
  // once, order included.
  std::vector<std::string> run = {work.file("build/app")};
  std::string expected;
  for (const std::string& name : odd) {
    run.push_back("/" + name);
    expected += "/" + name + "=odd " + name + "\n";
  }
  for (const std::string path : {"/extra/more.txt", "extra/slash.txt", "/extra-literal.txt"}) {
    run.push_back(path);
    expected += path + "=more\n";
  }
  EXPECT_EQ(runProcess(run, work.path()).out, expected);
  // A changed odd file reaches the program through its link.
  work.write("project/static/cost$5.txt", "new bytes");
  // Only a build, no configure(): the link's target must count as an input of the build.
  ASSERT_EQ(build().status, 0);
  EXPECT_EQ(runProcess({work.file("build/app"), "/cost$5.txt"}, work.path()).out,
            "/cost$5.txt=new bytes\n");
}

// cmrc's own test behaviours, each written with tolven_bundle() as cmrc's call is (a PREFIX
// is a folder in both): simple, flower (binary data), prefix, whence, whence_prefix, iterate
// and enoent.
TEST_F(EmbedBundleTest, CmrcTestBehavioursLineForLine) {
  fs::create_directories(work.file("project/cmrc/subdir_a/subdir_b"));
  work.write("project/cmrc/hello.txt", "Hello, world!");
  std::string flower;
  // Since 131 is odd, i * 131 + 7 runs through all 256 byte values before repeating, so the 4096
  // bytes hold each value 16 times, null bytes and newlines included.
  for (int i = 0; i < 4096; ++i) flower += static_cast<char>((i * 131 + 7) % 256);
  work.write("project/cmrc/flower.jpg", flower);
  work.write("project/cmrc/subdir_a/subdir_b/file_a.txt", "a");
  work.write("project/cmrc/subdir_a/subdir_b/file_b.txt", "b");
  work.write("project/cmrc/subdir_a/file_c.txt", "c");
  // The sum is passed to the program as a macro, so it can check the data without a second copy:
  // 16 * 32640 = 522240. Going through unsigned char keeps bytes above 127 from being added as
  // negative numbers where char is signed.
  const std::string flowerSum = [&] {
    unsigned sum = 0;
    for (char c : flower) sum += static_cast<unsigned char>(c);
    return std::to_string(sum);
  }();
  // The program prints one line per behaviour and returns 0 either way, so the comparison of its
  // output decides. For iterate, the root lists just subdir_a, as a folder, and subdir_a/subdir_b
  // lists its two files in name order; file_c.txt lies between the two levels and appears in
  // neither. For whence, BASE is subdir_a itself, so that name is no part of the paths.
  work.write("project/cmrc.cpp", "#define FLOWER_SUM " + flowerSum + "\n" + R"cpp(#include <cstdio>
#include <string>
#include <system_error>

#include "enoent.h"
#include "flower.h"
#include "iterate.h"
#include "prefixed.h"
#include "simple.h"
#include "whence.h"
#include "whence_prefix.h"

static void say(const char* test, bool ok) {
  std::printf("%s %s\n", test, ok ? "ok" : "FAILED");
}

int main() {
  say("simple", simple::open("hello.txt").text() == "Hello, world!");
  const auto jpg = flower::open("flower.jpg");
  unsigned sum = 0;
  for (unsigned char byte : jpg) sum += byte;
  say("flower", jpg.size() == 4096 && sum == FLOWER_SUM);
  say("prefix", prefixed::exists("some-prefix/hello.txt") && !prefixed::exists("hello.txt") &&
                    prefixed::is_directory("some-prefix"));
  say("whence", whence::exists("subdir_b/file_a.txt") && !whence::exists("subdir_a"));
  say("whence_prefix", whence_prefix::exists("imaginary-prefix/subdir_b/file_b.txt"));
  std::string names;
  for (const auto& entry : iterate::list("")) {
    names += std::string(entry.name()) + (entry.is_directory() ? "/" : "") + " ";
  }
  for (const auto& entry : iterate::list("subdir_a/subdir_b"))
    names += std::string(entry.name()) + " ";
  say("iterate", names == "subdir_a/ file_a.txt file_b.txt ");
  bool enoent = false;
  try {
    enoent::open("missing.txt");
  } catch (const std::system_error& error) {
    enoent = error.code() == std::errc::no_such_file_or_directory;
  }
  say("enoent", enoent && !enoent::find("missing.txt") && enoent::find("missing.txt").size() == 0);
}
)cpp");
  // Seven bundles go into one program, each with its own header and namespace, though several take
  // the same file. The project names CXX as its only language, so the bundles must also build
  // where the project did not ask for C.
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(cmrc_tests CXX)\n"
             "find_package(tolven REQUIRED)\nadd_executable(cmrc cmrc.cpp)\n"
             "tolven_bundle(cmrc simple BASE cmrc FILES cmrc/hello.txt)\n"
             "tolven_bundle(cmrc flower BASE cmrc FILES cmrc/flower.jpg)\n"
             "tolven_bundle(cmrc prefixed BASE cmrc PREFIX some-prefix FILES cmrc/hello.txt)\n"
             "tolven_bundle(cmrc whence BASE cmrc/subdir_a FILES "
             "cmrc/subdir_a/subdir_b/file_a.txt)\n"
             "tolven_bundle(cmrc whence_prefix BASE cmrc/subdir_a PREFIX imaginary-prefix FILES "
             "cmrc/subdir_a/subdir_b/file_b.txt)\n"
             "tolven_bundle(cmrc iterate BASE cmrc FILES cmrc/subdir_a/subdir_b/file_a.txt "
             "cmrc/subdir_a/subdir_b/file_b.txt cmrc/subdir_a/file_c.txt)\n"
             "tolven_bundle(cmrc enoent BASE cmrc FILES cmrc/hello.txt)\n");
  ProcessResult configured = configure();
  ASSERT_EQ(configured.status, 0) << configured.err;
  ProcessResult built = build();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  EXPECT_EQ(runProcess({work.file("build/cmrc")}, work.path()).out,
            "simple ok\nflower ok\nprefix ok\nwhence ok\nwhence_prefix ok\niterate ok\n"
            "enoent ok\n");
}

// ASSEMBLER bundles: each file's bytes reach the object through .incbin of a snapshot,
// large ones too, and read back as the array form's would; a changed file and a removed one
// leave no stale snapshot.
TEST_F(EmbedBundleTest, AssemblerBundlesReadBackLargeFiles) {
  fs::create_directories(work.file("project/big"));
  // 3u << 20 is 3145728 bytes, 3 MiB.
  const std::string large = pseudoRandomBytes(3u << 20, 5);
  work.write("project/big/large.bin", large);
  work.write("project/big/small.txt", "small");
  // Writes the raw bytes of each argument with nothing between them, so the output is the files
  // joined in argument order.
  work.write("project/main.cpp",
             "#include <cstdio>\n#include \"assets.h\"\n"
             "int main(int argc, char** argv) {\n"
             "  for (int i = 1; i < argc; ++i) {\n"
             "    auto r = assets::find(argv[i]);\n"
             "    std::fwrite(r.data(), 1, r.size(), stdout);\n"
             "  }\n"
             "}\n");
  // file(GLOB) runs when the project is configured, so a file that is added or removed needs
  // configure() again, while new bytes in a known file need only a build.
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(asm C CXX)\n"
             "find_package(tolven REQUIRED)\nadd_executable(app main.cpp)\n"
             "file(GLOB files ${CMAKE_CURRENT_SOURCE_DIR}/big/*)\n"
             "tolven_bundle(app assets ASSEMBLER BASE big PREFIX / FILES ${files})\n");
  ASSERT_EQ(configure().status, 0);
  ProcessResult built = build();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const std::vector<std::string> run = {work.file("build/app"), "/large.bin", "/small.txt"};
  // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data.
  EXPECT_TRUE(runProcess(run, work.path()).out == large + "small");
  // Same size, new bytes, and just a build: the snapshot has to be taken again for the change to
  // reach the program.
  work.write("project/big/small.txt", "SMALL");
  ASSERT_EQ(build().status, 0);
  EXPECT_TRUE(runProcess(run, work.path()).out == large + "SMALL");
  // Configuring makes the glob drop the file, and the build then brings the program in line; both
  // are needed before the snapshots are counted.
  fs::remove(work.file("project/big/large.bin"));
  ASSERT_EQ(configure().status, 0);
  ASSERT_EQ(build().status, 0);
  std::size_t snapshots = 0;
  for (const auto& entry : fs::directory_iterator(work.file("build/tolven_bundle/app"))) {
    // The comparison adds 1 for a .bin file and 0 for anything else. Two files were bundled at
    // first, so one snapshot must be left, that of small.txt.
    snapshots += entry.path().extension() == ".bin";
  }
  EXPECT_EQ(snapshots, 1u);
  EXPECT_EQ(runProcess({work.file("build/app"), "/small.txt"}, work.path()).out, "SMALL");
}

// COMPRESS per group: zstd, gzip and none in one bundle, files that do not compress enough
// (noise, an empty and a one-byte file, a saving below COMPRESS_MIN_SAVING) stored as they
// are; read back from C++ and C, the stored bytes through zstd -d and gzip -d, the digest
// against the file's XXH3-128, and new bytes of the same size reach the program; a second
// bundle compresses a file the other way in the same program, a unity build.
TEST_F(EmbedBundleTest, CompressedGroupsReadBackThroughEveryAccessor) {
  // One row of the expectations: where the file lies, what it holds and how the bundle should
  // store it.
  struct File {
    std::string path;  // under project/, and in the bundle with a '/' in front
    std::string bytes;
    // 0 is stored as it is, 1 is zstd, 2 is gzip; the C++ and the C accessor must both report this
    // number.
    int encoding;  // as stored
  };
  // The lines repeat after 97, so both compressors get this far below half its size, as a check
  // further down demands.
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i % 97) + " of the page\n";
  // Each character stands for 4 random bits but takes 8, so compression can save about half and no
  // more.
  std::string hex;
  for (const char byte : pseudoRandomBytes(2000, 9)) {
    // The cast matters where char is signed: a negative byte shifted right would index before the
    // start of the digits.
    hex += "0123456789abcdef"[static_cast<unsigned char>(byte) >> 4];
    hex += "0123456789abcdef"[byte & 0xF];
  }
  // The order counts: the program numbers its raw.N and file.N from 1 in this order, and the first
  // two entries are changed by index at the end of the test.
  std::vector<File> files = {
      {"z/big.txt", text, 1},
      {"z/noise.bin", pseudoRandomBytes(5000, 3), 0},
      {"z/empty.txt", "", 0},
      {"z/one.txt", "1", 0},
      {"g/page.html", "<p>" + text + "</p>", 2},
      {"n/readme.txt", text, 0},
      {"t/tight.txt", hex, 0},  // gzip saves about half of it, not 99 percent
  };
  // Prints for each path the encoding from C++ and from C, the stored and the decompressed size,
  // the digest and four flags that must be 1. Each buffer has a byte to spare, so an empty file
  // still has a valid pointer and the 'Q' has a place past the data. The call with one byte too
  // little writes towards `out` itself, so bytes written by a failed call would show in the
  // comparisons that follow. A path that is not found ends the program with status 3.
  work.write("project/main.cpp", R"(#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "assets.h"
#include "other.h"
extern "C" size_t from_c(const char* path, void* out, size_t capacity, int* encoding);
// For each path: a line of what the accessors give, and the stored and decompressed bytes
// in raw.N and file.N.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const tolven::resource r = assets::find(argv[i]);
    if (!r) return 3;
    std::vector<char> out(r.uncompressed_size() + 1), c(r.uncompressed_size() + 1);
    const std::size_t got = r.decompress(out.data(), r.uncompressed_size());
    int encoding = -1;
    const std::size_t fromC = from_c(argv[i], c.data(), r.uncompressed_size(), &encoding);
    const bool same = fromC == got && std::memcmp(c.data(), out.data(), got) == 0;
    const bool small = r.uncompressed_size() == 0 ||
                       r.decompress(out.data() + 1, r.uncompressed_size() - 1) ==
                           tolven::resource::decompress_failed;
    const bool compressed = r.compressed_bytes().size() == (r.encoding() != tolven::encoding::identity ? r.size() : 0);
    // No room or no buffer: a file with bytes fails; SIZE_MAX of room gives the bytes.
    const std::size_t none = r.uncompressed_size() == 0 ? 0 : tolven::resource::decompress_failed;
    const bool edges = r.decompress(c.data(), 0) == none && r.decompress(nullptr, 0) == none &&
                       r.decompress(nullptr, r.uncompressed_size()) == none &&
                       r.decompress(nullptr, static_cast<std::size_t>(-1)) == none &&
                       r.decompress(c.data(), static_cast<std::size_t>(-1)) == got &&
                       std::memcmp(c.data(), out.data(), got) == 0;
    // Room past the file's bytes is left as it was.
    c.back() = 'Q';
    const bool past = r.decompress(c.data(), c.size()) == got && c.back() == 'Q';
    std::printf("%s %d %d %zu %zu %.*s %d %d %d %d\n", argv[i], static_cast<int>(r.encoding()), encoding,
                r.size(), got, static_cast<int>(r.digest().size()), r.digest().data(), same, small, compressed,
                edges && past);
    std::FILE* raw = std::fopen(("raw." + std::to_string(i)).c_str(), "wb");
    std::fwrite(r.data(), 1, r.size(), raw);
    std::fclose(raw);
    std::FILE* file = std::fopen(("file." + std::to_string(i)).c_str(), "wb");
    std::fwrite(out.data(), 1, got, file);
    std::fclose(file);
  }
  // A second bundle of the same file, compressed the other way: each index has its own
  // decoders, and both give the file's bytes.
  const tolven::resource a = assets::find("/g/page.html"), b = other::find("/g/page.html");
  std::vector<char> x(a.uncompressed_size()), y(b.uncompressed_size());
  const bool both = a.decompress(x.data(), x.size()) == b.decompress(y.data(), y.size()) && x == y;
  std::printf("other %d %d %d\n", static_cast<int>(a.encoding()), static_cast<int>(b.encoding()), both);
}
)");
  // The same lookup through the C interface: the index's own function, then the resource's
  // function pointer. The result of assets_find is used without a null check, because main calls
  // this only for a path that assets::find has just found.
  work.write("project/from_c.c", R"(#include "assets.h"
size_t from_c(const char *path, void *out, size_t capacity, int *encoding) {
  const struct tolven_resource *r = assets_find(path);
  *encoding = r->encoding;
  return r->decompress(r, out, capacity);
}
)");
  // Four calls fill 'assets', each group with its own compression; the group without COMPRESS is
  // stored as it is. page.html must save at least 50 percent and does, tight.txt would have to
  // save 99 and stays uncompressed. A unity batch size of 0 sets no limit, so all sources that may
  // be joined are.
  work.write("project/CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.25)
project(packed C CXX)
find_package(tolven REQUIRED)
add_executable(app main.cpp from_c.c)
tolven_bundle(app assets BASE z PREFIX /z/ COMPRESS zstd
              FILES z/big.txt z/noise.bin z/empty.txt z/one.txt)
tolven_bundle(app assets BASE g PREFIX /g/ COMPRESS gzip COMPRESS_MIN_SAVING 50 FILES g/page.html)
tolven_bundle(app assets BASE n PREFIX /n/ FILES n/readme.txt)
tolven_bundle(app assets BASE t PREFIX /t/ COMPRESS gzip COMPRESS_MIN_SAVING 99 FILES t/tight.txt)
tolven_bundle(app other BASE g PREFIX /g/ COMPRESS zstd FILES g/page.html)
# A unity build pastes a target's sources together: each generated one stays alone.
set_target_properties(app PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
)");
  // Writes the files, builds, runs and checks all of it against `files`; a caller changes that
  // list and calls again. The name hides the fixture's method, which expects the other report
  // format.
  const auto expectReadBack = [&] {
    for (const File& file : files) work.write("project/" + file.path, file.bytes);
    ProcessResult built = build();
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::vector<std::string> command = {work.file("build/app")};
    for (const File& file : files) command.push_back("/" + file.path);
    const ProcessResult run = runProcess(command, work.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // Offset in the output where the next line starts; after the loop it points at the closing
    // "other" line.
    std::size_t line = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const File& file = files[i];
      SCOPED_TRACE(file.path);
      const std::string n = std::to_string(i + 1);
      const std::string raw = work.read("raw." + n);
      const std::size_t end = run.out.find('\n', line);
      const std::string got = run.out.substr(line, end - line);
      line = end + 1;
      // The compressed size is not known beforehand, so for a compressed file the reported size is
      // checked against the stored bytes the program wrote out.
      const std::string stored = file.encoding == 0 ? file.bytes : raw;
      // For one.txt the line is "/z/one.txt 0 0 1 1", the digest, then "1 1 1 1". The encoding
      // appears twice, once from C++ and once from C.
      EXPECT_EQ(got, "/" + file.path + " " + std::to_string(file.encoding) + " " +
                         std::to_string(file.encoding) + " " + std::to_string(stored.size()) + " " +
                         std::to_string(file.bytes.size()) + " " + xxh128Of(file.bytes) +
                         " 1 1 1 1");
      EXPECT_TRUE(work.read("file." + n) == file.bytes);
      // A second opinion on the digest where the tool is installed; it prints the 32 digits first,
      // then the file name.
      if (have("xxh128sum")) {
        const ProcessResult sum = runProcess({"xxh128sum", "file." + n}, work.path());
        EXPECT_EQ(sum.out.substr(0, 32), xxh128Of(file.bytes));
      }
      // Stored as it is, the raw bytes must be the file itself, and there is nothing for a
      // decompressor to read.
      if (file.encoding == 0) {
        EXPECT_TRUE(raw == file.bytes);
        continue;
      }
      EXPECT_LT(raw.size(), file.bytes.size() / 2);
      // The stored bytes are what the encoding's own tool reads back.
      const std::string tool = file.encoding == 1 ? "zstd" : "gzip";
      // Without the tool only this last check is left out; the program's own decompression has
      // been checked above.
      if (!have(tool)) continue;
      const ProcessResult decoded = runProcess({tool, "-d", "-c", "raw." + n}, work.path());
      EXPECT_EQ(decoded.status, 0) << decoded.err;
      EXPECT_TRUE(decoded.out == file.bytes) << tool;
    }
    // Gzip (2) in 'assets', zstd (1) in 'other', and equal bytes from both. Comparing the whole
    // rest also shows that nothing follows.
    EXPECT_EQ(run.out.substr(line), "other 2 1 1\n");
  };
  for (const char* folder : {"z", "g", "n", "t"}) {
    fs::create_directories(work.file("project/" + std::string(folder)));
  }
  // The files named in CMakeLists.txt are put in place before configuring; expectReadBack() writes
  // them again from the list on each call.
  for (const File& file : files) work.write("project/" + file.path, file.bytes);
  const ProcessResult configured = configure();
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  expectReadBack();
  // New bytes of the same size: a new digest and the new bytes, compressed or not.
  files[0].bytes[10] = 'X';
  // Flipping the lowest bit changes the byte whatever its value was. This file is stored as it is
  // and the one above is compressed with zstd, so the second round covers both ways.
  files[1].bytes[10] = static_cast<char>(files[1].bytes[10] ^ 1);
  // Runs without a new configure(), so the build itself must pick up both changes.
  expectReadBack();
}

// Calls the tolven-embed program from Meson custom targets in place of tolven_bundle(), then puts
// the resulting server through the same checks as the CMake build.
TEST_F(EmbedBundleTest, MesonRecipe) {
  if (!have("meson") || !have("ninja")) GTEST_SKIP() << "needs meson and ninja (Debian packages)";
  // The installed bin folder goes first in PATH, so that find_program in the recipe finds the
  // tolven-embed of this prefix.
  const std::string path = "PATH=" + work.file("prefix/bin") + ":" + std::getenv("PATH");
  // A Meson custom target must name all its outputs: the index source and the header here, and one
  // numbered source per file added below. The second list is for the same files bundled with
  // --string.
  std::string files, outputs = "'webui.c', 'webui.h'", textOutputs = "'webtext.c', 'webtext.h'";
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    // In a Meson string in single quotes, the quote and the backslash need escaping: docs/it's.txt
    // becomes 'static/docs/it\'s.txt'. Double quotes can stay as they are.
    std::string quoted;
    for (char c : kFiles[i]) {
      if (c == '\'' || c == '\\') quoted += '\\';
      quoted += c;
    }
    files += "'static/" + quoted + "', ";
    // Numbered from 0 in the order of the inputs, so the 22 files give webui.0.c to webui.21.c.
    outputs += ", 'webui." + std::to_string(i) + ".c'";
    textOutputs += ", 'webtext." + std::to_string(i) + ".c'";
  }
  // Both targets take the same inputs and differ in the bundle name and --string. The "--" ends
  // the options before the file names. The server compiles the sources of both bundles and links
  // the handler library.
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
          "handler = static_library('handler', 'handler.cpp',\n"
          "  cpp_args : ['-I" +
          work.file("prefix/include") +
          "'])\n"
          "executable('server', 'main.cpp', 'dump.c', webui, webtext, link_with : handler,\n"
          "  cpp_args : ['-I" +
          work.file("prefix/include") + "'])\n");
  ProcessResult setup = mesonSetup(work.file("project"), {path});
  ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
  // The same PATH is set for the build as for the setup, through env, so the test's own
  // environment stays unchanged.
  ProcessResult built = runProcess({"env", path, "ninja", "-C", "build"}, work.file("project"));
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  // Every name is tracked as itself: the build settles.
  const ProcessResult again =
      runProcess({"env", path, "ninja", "-C", "build"}, work.file("project"));
  EXPECT_NE(again.out.find("ninja: no work to do."), std::string::npos) << again.out;
  // expectReadBack() looks for programs in build/ directly under the temporary folder, while Meson
  // built inside project/. The move has to wait until the second ninja run is done, and the target
  // name is free because this test does not call configure().
  fs::rename(work.file("project/build"), work.file("build"));
  expectReadBack("server", kFiles);
}

}  // namespace
}  // namespace tolven::testing
