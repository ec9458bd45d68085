// tolven_embed() as a project uses it: the consumer in tests/embed built through an install
// prefix, as a subdirectory and cross-compiled, read back from C and C++; the build log,
// rebuilds, strict warnings, read-only sections, and the configure-time refusals.

#include <filesystem>
#include <map>
#include <sstream>

#include "build_world.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// Fixture for the tests that build the consumer project. GoogleTest makes a new object for each
// test, so a test starts with its own folder and its own `data`. The usual order is configure(),
// build(), then expectReadBack(), which compares the program's output with whatever writeData()
// stored last.
class EmbedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With default options fs::copy takes the files directly inside the folder but not its
    // subfolders, so a consumer source placed in a subfolder would not arrive here.
    fs::copy(fs::path(TOLVEN_SOURCE_DIR) / "tests" / "embed", work.file("project"));
    work.write("project/empty.bin", "");
    // A single byte above 0x7F, which would come back changed if a form mishandled signed
    // characters.
    work.write("project/one.bin", "\xFE");
    writeData(testBytes(256 + 18000, 0));
  }

  // Change data-file.bin only through here: expectReadBack() compares against `data`, so a file
  // written on its own would make correct output look wrong.
  void writeData(const std::string& bytes) {
    data = bytes;
    work.write("project/data-file.bin", data);
  }

  // Configures `project` into the folder `build`, both relative to the work folder. The caller's
  // options come after the generator choice. Callers still assert on the returned status, because
  // a failure reported inside a helper does not end the test.
  ProcessResult configure(const std::vector<std::string>& options,
                          const std::string& build = "build") {
    std::vector<std::string> command = {CMAKE_COMMAND, "-S", "project", "-B", build};
    for (const std::string& option : ninjaIfAny()) command.push_back(option);
    command.insert(command.end(), options.begin(), options.end());
    return expectSuccess(command, work.path());
  }

  // Uses runProcess and not expectSuccess because some builds are meant to fail, as write_attempt
  // is; each caller has to check the status itself.
  ProcessResult build(const std::string& folder = "build",
                      const std::vector<std::string>& extra = {}) {
    std::vector<std::string> command = {CMAKE_COMMAND, "--build", folder};
    command.insert(command.end(), extra.begin(), extra.end());
    return runProcess(command, work.path());
  }

  // Runs the built program (through `launcher`, if any) and checks every file it writes.
  void expectReadBack(const std::string& program, const std::vector<std::string>& launcher = {}) {
    // The folder is emptied first because one test reads back several times; a file left from an
    // earlier run could otherwise pass for output that the program no longer writes.
    fs::remove_all(work.file("out"));
    fs::create_directories(work.file("out"));
    std::vector<std::string> command = launcher;
    // The launcher's words go in front, so the command becomes launcher, program, `out`. With no
    // launcher it is just the program and its output folder.
    command.insert(command.end(), {program, "out"});
    // An ASSERT in a helper returns from the helper only, so the calling test carries on after a
    // failed run.
    ASSERT_EQ(expectSuccess(command, work.path()).status, 0);
    // Built from the current `data` at each call. part.out holds three bytes starting at offset 1,
    // and sizes.out holds the size twice: 18256 bytes of data give "18256 18256".
    const std::map<std::string, std::string> expected = {
        {"array.out", data},
        {"array_c.out", data},
        {"string.out", data},
        {"string_c.out", data},
        {"string_span.out", data},
        {"part.out", data.substr(1, 3)},
        {"asm.out", data},
        {"asm_c.out", data},
        {"asm_text.out", data},
        {"asm_empty.out", ""},
        {"empty.out", ""},
        {"one.out", "\xFE"},
        {"one_c.out", "\xFE"},
        {"text_empty.out", ""},
        {"text_one.out", "\xFE"},
        {"sizes.out", std::to_string(data.size()) + " " + std::to_string(data.size())}};
    for (const auto& [file, bytes] : expected) {
      // Compares with == inside EXPECT_TRUE so that a mismatch names the file; EXPECT_EQ would
      // print both binary strings, thousands of bytes long.
      EXPECT_TRUE(work.read("out/" + file) == bytes) << file << " holds other bytes";
    }
  }

  TempFolder work;
  std::string data;
};

// The steps build on each other in one build folder: a full build, one with nothing changed, one
// with new bytes of the same size, and one with a new size. Reordering them changes what each log
// should contain.
TEST_F(EmbedTest, ThroughAnInstallPrefixReadsBackQuietlyAndRebuildsOnlyWhatChanged) {
  ASSERT_TRUE(installInto(work.file("prefix")));
  ASSERT_EQ(configure({"-DCMAKE_PREFIX_PATH=" + work.file("prefix")}).status, 0);
  ProcessResult first = build();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  expectReadBack(work.file("build/readback"));
  // One line per embed, and nothing of the tool's own console text.
  EXPECT_NE(first.out.find("Embedding data-file.bin as payload_text"), std::string::npos);
  EXPECT_EQ(first.out.find("Done OK!"), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("Source file contains"), std::string::npos) << first.out;

  // The text searched for is Ninja's own, so the check for an idle second build is skipped where
  // Ninja is not installed.
  if (have("ninja")) {
    EXPECT_NE(build().out.find("ninja: no work to do."), std::string::npos);
  }
  // New bytes, same size: the data is converted again, but nothing that includes the
  // header is compiled again.
  std::string sameSize = testBytes(256 + 18000, 1);
  // Also updates `data`, so the read-back below passes only if the new bytes really reached the
  // program.
  writeData(sameSize);
  ProcessResult same = build();
  ASSERT_EQ(same.status, 0) << same.out;
  expectReadBack(work.file("build/readback"));
  EXPECT_NE(same.out.find("Embedding data-file.bin"), std::string::npos) << same.out;
  EXPECT_EQ(same.out.find("main.cpp"), std::string::npos) << same.out;
  // The trailing dot matches an object name such as readback.c.o in the build log, the sign that
  // the C includer was compiled again.
  EXPECT_EQ(same.out.find("readback.c."), std::string::npos) << same.out;
  // A new size reaches the includers.
  writeData(testBytes(256 + 7000, 2));
  // The size goes from 18256 to 7256 bytes, so this time main.cpp has to show up in the log.
  ProcessResult resized = build();
  ASSERT_EQ(resized.status, 0) << resized.out;
  EXPECT_NE(resized.out.find("main.cpp"), std::string::npos) << resized.out;
  expectReadBack(work.file("build/readback"));
}

// Checks read-only data twice: nm must place the symbols in a read-only section, and a target that
// writes to the data must fail to compile.
TEST_F(EmbedTest, DataIsReadOnly) {
  ASSERT_TRUE(installInto(work.file("prefix")));
  ASSERT_EQ(configure({"-DCMAKE_PREFIX_PATH=" + work.file("prefix")}).status, 0);
  ASSERT_EQ(build().status, 0);
  ProcessResult symbols = expectSuccess({"nm", work.file("build/readback")}, work.path());
  int found = 0;
  std::stringstream lines(symbols.out);
  for (std::string line; std::getline(lines, line);) {
    std::stringstream fields(line);
    std::string address, type, symbol;
    if (!(fields >> address >> type >> symbol)) continue;  // undefined: no address
    for (const char* name :
         {"data_file_bin", "payload_text", "payload_part", "empty_bin", "one_bin", "text_empty_bin",
          "text_one_bin", "payload_asm", "payload_asm_text", "empty_asm"}) {
      // Whole names are compared, so a longer symbol that merely starts with one of these is not
      // counted.
      if (symbol != name) continue;
      ++found;
      // nm prints R for a global symbol in read-only data and r for a local one; D or B would mean
      // writable memory.
      EXPECT_TRUE(type == "R" || type == "r") << symbol << " is in section " << type;
    }
  }
  // Ten names, each expected once. Without this count a missing or renamed symbol would go
  // unnoticed, since the check in the loop runs only for names it finds. Adding a name to the list
  // means raising this number.
  EXPECT_EQ(found, 10) << symbols.out;
  // The default build above succeeded, so this failing target is not part of it and has to be
  // asked for by name.
  ProcessResult write = build("build", {"--target", "write_attempt"});
  EXPECT_NE(write.status, 0);
  // A non-zero status alone could also come from a missing target or a typing error; the
  // compiler's wording ties the failure to the write.
  EXPECT_NE(write.out.find("read-only"), std::string::npos) << write.out;
}

TEST_F(EmbedTest, StrictWarningsPassWithGccAndClang) {
  ASSERT_TRUE(installInto(work.file("prefix")));
  const std::string flags = "-Wall -Wextra -Wpedantic -Werror";
  std::vector<std::pair<std::string, std::string>> compilers = {{"gcc", "g++"}};
  // gcc is required, while clang joins in only when both its C and C++ drivers are present.
  if (have("clang") && have("clang++")) compilers.push_back({"clang", "clang++"});
  for (const auto& [c, cxx] : compilers) {
    SCOPED_TRACE(c);
    // Each compiler gets its own build folder, because CMake keeps the chosen compiler in the
    // folder's cache.
    const std::string folder = "build-" + c;
    ASSERT_EQ(configure({"-DCMAKE_PREFIX_PATH=" + work.file("prefix"), "-DCMAKE_C_COMPILER=" + c,
                         "-DCMAKE_CXX_COMPILER=" + cxx, "-DCMAKE_C_FLAGS=" + flags,
                         "-DCMAKE_CXX_FLAGS=" + flags},
                        folder)
                  .status,
              0);
    ProcessResult built = build(folder);
    EXPECT_EQ(built.status, 0) << built.out << built.err;
    // -Werror turns compiler warnings into failures but does not cover other tools in the build,
    // such as the linker; their warnings would show only in this text.
    EXPECT_EQ(built.out.find("warning"), std::string::npos) << built.out;
    expectReadBack(work.file(folder + "/readback"));
  }
}

TEST_F(EmbedTest, WithTheSourcesAsASubdirectory) {
  // No install and no prefix here: the consumer is handed the source folder instead.
  ASSERT_EQ(configure({std::string("-DTOLVEN_SOURCE_DIR=") + TOLVEN_SOURCE_DIR}).status, 0);
  ProcessResult built = build();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  expectReadBack(work.file("build/readback"));
}

TEST_F(EmbedTest, CrossBuildRunsTheHostToolAndTheProgramReadsBackUnderWine) {
  if (!have("x86_64-w64-mingw32-g++-posix") || !have("wine")) {
    GTEST_SKIP() << "needs mingw-w64 and wine (Debian packages)";
  }
  // The toolchain file makes CMake target Windows, so the embedding tool has to come from the
  // host.
  const std::string toolchain =
      std::string("-DCMAKE_TOOLCHAIN_FILE=") + TOLVEN_SOURCE_DIR + "/cmake/mingw-w64-x86_64.cmake";
  const std::string sources = std::string("-DTOLVEN_SOURCE_DIR=") + TOLVEN_SOURCE_DIR;
  // Without a host tool, configuring says what is missing.
  ProcessResult missing = runProcess({"env", "PATH=/usr/bin:/bin", CMAKE_COMMAND, "-S", "project",
                                      "-B", "no-host", toolchain, sources},
                                     work.path());
  // This run must fail, so it bypasses configure(), which expects success. The short PATH keeps a
  // tool installed elsewhere from being found, and the separate folder no-host keeps the failed
  // cache away from the real build.
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.err.find("set TOLVEN_EMBED_HOST_EXECUTABLE"), std::string::npos) << missing.err;

  ASSERT_EQ(configure({toolchain, sources,
                       std::string("-DTOLVEN_EMBED_HOST_EXECUTABLE=") + TOLVEN_EMBED_EXECUTABLE})
                .status,
            0);
  ProcessResult built = build();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  // A wine prefix of the test's own, and its server ended with it.
  expectReadBack("build/readback.exe", underWine(work.file("wine"), {"wine"}));
  // Still reached when the read-back fails, since its ASSERT leaves only the helper. The status is
  // ignored because this is cleanup.
  runProcess(underWine(work.file("wine"), {"wineserver", "-k"}), work.path());
}

// A project without C compiles the generated sources as C++, with its own flags, the
// strictest C++ warning sets included; no C compiler is enabled behind its back. Found as a
// package and as a subdirectory, with gcc and clang.
TEST(EmbedCxxOnlyTest, EveryFormCompilesAsCxxUnderStrictWarnings) {
  TempFolder work;
  ASSERT_TRUE(installInto(work.file("prefix")));
  fs::create_directories(work.file("project/web"));
  work.write("project/text.bin", "plain C++");
  work.write("project/hex.bin", "hex");
  work.write("project/big.bin", "assembled");
  work.write("project/high.bin", "\x80\xE9\xFF");  // char literals above 0x7F: no narrowing
  work.write("project/web/page.txt", "page");
  // The program writes every embedded item to stdout in a fixed order, which the expected string
  // at the end of the test repeats. The literal 4 is the length of "page", so changing that
  // content means changing both.
  work.write("project/main.cpp",
             "#include <cstdio>\n#include \"text_bin.h\"\n#include \"hex_bin.h\"\n"
             "#include \"big_bin.h\"\n#include \"high_bin.h\"\n#include \"web.h\"\n"
             "#include \"textweb.h\"\n"
             "int main() {\n"
             "  std::fwrite(text_bin_view.data(), 1, text_bin_view.size(), stdout);\n"
             "  std::fwrite(hex_bin, 1, hex_bin_size, stdout);\n"
             "  std::fwrite(big_bin, 1, big_bin_size, stdout);\n"
             "  std::fwrite(high_bin, 1, high_bin_size, stdout);\n"
             "  std::fwrite(web::find(\"page.txt\").data(), 1, web::find(\"page.txt\").size(), "
             "stdout);\n"
             "  std::fwrite(textweb::find(\"page.txt\").data(), 1, 4, stdout);\n"
             "}\n");
  // The check for C stands after the embed and bundle calls, so it also catches a call that
  // enables C itself. FATAL_ERROR then makes configuring fail.
  const std::string embeds =
      "add_executable(app main.cpp)\ntolven_embed(app text.bin STRING)\n"
      "tolven_embed(app hex.bin HEX)\ntolven_embed(app big.bin ASSEMBLER)\n"
      "tolven_embed(app high.bin)\n"
      "tolven_bundle(app web BASE web FILES web/page.txt)\n"
      "tolven_bundle(app textweb STRING BASE web FILES web/page.txt)\n"
      "if(CMAKE_C_COMPILER_LOADED)\n  message(FATAL_ERROR \"C was enabled\")\nendif()\n";
  const std::string strict = "-Wall -Wextra -Wpedantic -Werror -Wold-style-cast -Wnon-virtual-dtor";
  struct Case {
    std::string label;
    std::string use;  // how the project reaches TOLVEN
    std::string compiler;
    std::string flags;
  };
  // Covers both ways of reaching the package and both compilers. The two extra g++ flags are kept
  // out of the shared set, and -Weverything runs with the C++98 and padding warnings turned off.
  const std::vector<Case> cases = {
      {"package, g++", "find_package(tolven REQUIRED)", "g++",
       strict + " -Wuseless-cast -Wzero-as-null-pointer-constant"},
      {"package, clang++ -Weverything", "find_package(tolven REQUIRED)", "clang++",
       "-Weverything -Werror -Wno-c++98-compat -Wno-c++98-compat-pedantic -Wno-padded"},
      {"subdirectory, g++", "add_subdirectory(\"" TOLVEN_SOURCE_DIR "\" tolven)", "g++",
       strict + " -Wuseless-cast -Wzero-as-null-pointer-constant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The order matters: add_compile_options affects only targets created after it, so `app` gets
    // the strict flags while targets from the subdirectory added before it do not.
    work.write("project/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(cxx_only CXX)\n"
               "set(CMAKE_CXX_STANDARD 17)\n" +
                   c.use + "\nadd_compile_options(" + c.flags + ")\n" + embeds);
    const std::string build = "build-" + testNameOf(c.label);
    std::vector<std::string> configure = withGenerator(
        {CMAKE_COMMAND, "-S", "project", "-B", build, "-DCMAKE_PREFIX_PATH=" + work.file("prefix"),
         "-DCMAKE_CXX_COMPILER=" + c.compiler});
    ASSERT_EQ(expectSuccess(configure, work.path()).status, 0);
    // Builds only `app` and what it depends on, which in the subdirectory case leaves out
    // unrelated targets of the sources.
    ASSERT_EQ(expectSuccess({CMAKE_COMMAND, "--build", build, "--target", "app", "--parallel"},
                            work.path())
                  .status,
              0);
    // The pieces are "plain C++", "hex", "assembled", the three high bytes, and "page" twice. The
    // escape \xFF ends at the p because p is no hex digit; a following letter from a to f would be
    // read as part of it.
    EXPECT_EQ(runProcess({work.file(build + "/app")}, work.path()).out,
              "plain C++hexassembled\x80\xE9\xFFpagepage");
  }
}

// A project of its own for the configure-time and build-time refusals.
class EmbedRefusalTest : public ::testing::Test {
 protected:
  // Rewrites the whole project with `lists` at the end, after add_subdirectory has made
  // tolven_embed available. The two x.bin files share a base name on purpose, so both lead to the
  // symbol x_bin. The result is returned unchecked because many callers want a failure.
  ProcessResult configure(const std::string& lists) {
    fs::create_directories(work.file("project/a"));
    fs::create_directories(work.file("project/b"));
    work.write("project/a/x.bin", "first");
    work.write("project/b/x.bin", "second");
    work.write("project/main.c", "int main(void) { return 0; }\n");
    work.write("project/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(refusals C)\n"
               "add_subdirectory(\"" TOLVEN_SOURCE_DIR "\" tolven)\n" +
                   lists);
    std::vector<std::string> command = {CMAKE_COMMAND, "-S", "project", "-B", "build"};
    for (const std::string& option : ninjaIfAny()) command.push_back(option);
    return runProcess(command, work.path());
  }

  TempFolder work;
};

TEST_F(EmbedRefusalTest, SymbolsThatWouldClashStopConfiguration) {
  struct Case {
    const char* label;
    std::string lists;
    std::string message;  // empty: configures fine
  };
  // A clash needs at least one library, or one target embedding both files: a library may be
  // linked together with the other target, whereas two programs never share a link, so the same
  // file in both is fine.
  const std::vector<Case> cases = {
      {"two libraries",
       "add_library(one STATIC)\nadd_library(two STATIC)\n"
       "tolven_embed(one a/x.bin)\ntolven_embed(two b/x.bin)\n",
       "tolven_embed: 'b/x.bin' in target 'two' and 'a/x.bin' in target 'one' would both define "
       "the symbol 'x_bin'; give one of them another NAME or a PREFIX"},
      {"a library and a program",
       "add_library(one STATIC)\nadd_executable(app main.c)\n"
       "tolven_embed(one a/x.bin)\ntolven_embed(app a/x.bin)\n",
       "tolven_embed: 'a/x.bin' in target 'app' and 'a/x.bin' in target 'one' would both define "
       "the symbol 'x_bin'"},
      {"same base name in one target",
       "add_executable(app main.c)\ntolven_embed(app a/x.bin)\ntolven_embed(app b/x.bin)\n",
       "tolven_embed: 'b/x.bin' in target 'app' and 'a/x.bin' in target 'app' would both define "
       "the symbol 'x_bin'"},
      {"the same file in two programs",
       "add_executable(one main.c)\nadd_executable(two main.c)\n"
       "tolven_embed(one a/x.bin)\ntolven_embed(two a/x.bin)\n",
       ""},
      {"told apart by PREFIX and NAME",
       "add_library(one STATIC)\nadd_library(two STATIC)\nadd_executable(app main.c)\n"
       "tolven_embed(one a/x.bin PREFIX one_)\ntolven_embed(two b/x.bin)\n"
       "tolven_embed(app b/x.bin NAME app_x)\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts without the cache and build files of the one before.
    fs::remove_all(work.file("build"));
    ProcessResult result = configure(c.lists);
    // CMake may break a long message over several lines, so the search uses the folded text, while
    // a failure prints the raw one.
    const std::string err = folded(result.err);
    if (c.message.empty()) {
      EXPECT_EQ(result.status, 0) << result.err;
    } else {
      EXPECT_NE(result.status, 0);
      EXPECT_NE(err.find(c.message), std::string::npos) << result.err;
    }
  }
}

TEST_F(EmbedRefusalTest, FailingConversionFailsTheBuildWithOneLineAndLeavesNothingBehind) {
  // Within the file when CMake configures, past its end once it shrinks.
  fs::create_directories(work.file("project/a"));
  // Ten bytes, enough for the range 2 to 9. configure() writes only the x.bin files, so this
  // content is still there when CMake reads it.
  work.write("project/a/y.bin", "first file");
  ASSERT_EQ(configure("add_executable(app main.c)\ntolven_embed(app a/y.bin RANGE 2 9)\n").status,
            0);
  // Now five bytes, so the range accepted at configure time no longer fits, and it is the build
  // that has to notice.
  work.write("project/a/y.bin", "first");
  ProcessResult built = runProcess({CMAKE_COMMAND, "--build", "build"}, work.path());
  EXPECT_NE(built.status, 0);
  // Both streams are joined because it depends on the build tool which one carries a failing
  // command's text.
  const std::string all = built.out + built.err;
  // The search ends with the line break, so nothing may follow the message on its line; the path
  // before /a/y.bin is left open because the work folder differs between runs.
  EXPECT_NE(all.find("/a/y.bin: the range 2 to 9 is past the end of the file (5 bytes)\n"),
            std::string::npos)
      << all;
  // Nothing was left behind that a second build would take as up to date.
  EXPECT_NE(runProcess({CMAKE_COMMAND, "--build", "build"}, work.path()).status, 0);
}

}  // namespace
}  // namespace tolven::testing
