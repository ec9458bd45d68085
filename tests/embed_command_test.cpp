// tolven-embed as a build runs it: the bytes it writes are the tool's, its size is what it
// read, its failures are one line on standard error and change no file, and neither a file
// swapped during the run, nor a killed run, nor runs at once leave outputs that disagree.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "convert/plain_bytes.hpp"
#include "embed_runner.hpp"
#include "process_runner.hpp"
#include "testing/output_decoder.hpp"
#include "testing/test_bytes.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

TEST(EmbedCommandTest, WritesTheToolsBytesForEveryForm) {
  TempFolder work;
  // Without the bidirectional controls, which tolven-embed's string form escapes and the
  // tool's keeps (BidiControlsCompileCleanWhenPreprocessedFirst).
  std::string bytes = testBytes(70000, 1);
  for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
    if (static_cast<std::uint8_t>(bytes[i]) == kBidiControlLead &&
        isBidiControl(static_cast<std::uint8_t>(bytes[i + 1]),
                      static_cast<std::uint8_t>(bytes[i + 2]))) {
      bytes[i] = 'x';
    }
  }
  work.write("data.bin", bytes);
  fs::create_directories(work.file("out"));
  struct Case {
    std::vector<std::string> embedOptions;
    std::vector<std::string> toolSwitches;
    std::string declaration;
  };
  const std::vector<Case> cases = {
      {{}, {}, "unsigned char "},
      {{"--hex"}, {"/x"}, "unsigned char "},
      {{"--string"}, {"/z"}, "char "},
      {{"--range", "1000", "66000"}, {"/s:1000", "/e:66000"}, "unsigned char "},
      {{"--string", "--range", "3", "4"}, {"/z", "/s:3", "/e:4"}, "char "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toolSwitches.empty() ? "array" : c.toolSwitches[0]);
    std::vector<std::string> tool = {TOLVEN_EXECUTABLE, "data.bin", "tool.c", "/d", "/v:data_bin"};
    tool.insert(tool.end(), c.toolSwitches.begin(), c.toolSwitches.end());
    ASSERT_EQ(runProcess(tool, work.path()).status, 0);
    std::vector<std::string> arguments = c.embedOptions;
    // An absolute input and folder, as Meson and Make rules give them.
    arguments.insert(arguments.end(),
                     {"--output-dir", work.file("out"), "--", work.file("data.bin")});
    ProcessResult result = embed(arguments, work.path());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");
    // The tool's text after its header comment is the generated source's after "const ".
    const std::string expected = work.read("tool.c").substr(work.read("tool.c").find("*/\n") + 3);
    const std::string source = work.read("out/data_bin.c");
    const std::size_t definition = source.find("\nconst " + c.declaration + "data_bin[]=\n");
    ASSERT_NE(definition, std::string::npos) << source.substr(0, 400);
    const std::size_t end = source.rfind("\nextern const ");
    EXPECT_TRUE(source.substr(definition + 7, end - definition - 7) == expected);
  }
}

TEST(EmbedCommandTest, FailuresAreOneLineOnStandardErrorAndChangeNoFile) {
  TempFolder work;
  work.write("small.bin", "twelve bytes");
  fs::create_directories(work.file("out"));
  fs::create_directories(work.file("folder.bin"));
  ASSERT_EQ(mkfifo(work.file("pipe.bin").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", work.file("zero.bin"));
  work.write("out/small_bin.c", "old source");
  work.write("out/small_bin.h", "old header");
  work.write("list.txt", "/s\tsmall.bin\tlevel=19\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const std::string out = "--output-dir";
  const std::vector<Case> cases = {
      {{out, "out", "missing.bin"},
       1,
       "tolven-embed: missing.bin: cannot open: No such file or directory\n"},
      {{out, "out", "folder.bin"}, 1, "tolven-embed: folder.bin: is a directory\n"},
      {{out, "out", "pipe.bin"}, 1, "tolven-embed: pipe.bin: is not a regular file\n"},
      {{out, "out", "zero.bin"}, 1, "tolven-embed: zero.bin: is not a regular file\n"},
      {{out, "out", "--range", "2", "4294967300", "small.bin"},
       1,
       "tolven-embed: small.bin: the range 2 to 4294967300 is past the end of the file (12 "
       "bytes)\n"},
      {{out, "out", "--range", "5", "12", "small.bin"},
       1,
       "tolven-embed: small.bin: the range 5 to 12 is past the end of the file (12 bytes)\n"},
      {{out, "small.bin/sub", "small.bin"},
       1,
       "tolven-embed: small.bin/sub: cannot create the folder: Not a directory\n"},
      {{out, "out", "--name", "int", "small.bin"},
       2,
       "tolven-embed: the variable name 'int' is a keyword, a standard macro or a name of the C, "
       "C++ or POSIX library; give another with --name or --prefix\n"},
      {{out, "out", "--prefix", "9", "small.bin"},
       2,
       "tolven-embed: the variable name '9small_bin' is not a C name of at most 99 letters, "
       "digits and underscores that begins with no digit; give another with --name or --prefix\n"},
      {{out, "out", "--bogus", "small.bin"},
       2,
       "tolven-embed: unknown option '--bogus' (see tolven-embed --help)\n"},
      {{"small.bin"}, 2, "tolven-embed: no --output-dir given (see tolven-embed --help)\n"},
      {{out, "out", "--bundle", "b", "--compress", "xz", "small.bin"},
       2,
       "tolven-embed: --compress takes zstd, gzip or none, not 'xz' (see tolven-embed --help)\n"},
      {{out, "out", "--compress", "zstd", "small.bin"},
       2,
       "tolven-embed: --compress and --compress-min-saving go with --bundle (see tolven-embed "
       "--help)\n"},
      {{out, "out", "--bundle", "b", "--files-from", "list.txt"},
       1,
       "tolven-embed: list.txt: line 1: unknown setting 'level'; a line takes compress= and "
       "min-saving=\n"},
  };
  const auto before = work.snapshot();
  for (const Case& c : cases) {
    ProcessResult result = embed(c.arguments, work.path());
    EXPECT_EQ(result.status, c.status) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(work.snapshot(), before) << c.err;
  }
}

TEST(EmbedCommandTest, FilesWhoseLengthTheSystemMisreportsAreReadToTheirEnd) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  // /proc files report a length of 0, sysfs files one of 4096.
  for (const char* path : {"/proc/self/cmdline", "/proc/version", "/sys/class/net/lo/address"}) {
    if (!fs::exists(path)) continue;
    SCOPED_TRACE(path);
    ProcessResult result =
        embed({"--output-dir", "out", "--name", "system_file", path}, work.path());
    ASSERT_EQ(result.status, 0) << result.err;
    Generated generated = readGenerated(work, "system_file", false);
    ASSERT_TRUE(generated.wellFormed);
    EXPECT_EQ(generated.size, std::to_string(generated.data.size()));
    EXPECT_FALSE(generated.data.empty());
  }
}

// The data file is swapped for one of another size (by rename, as editors and build steps
// do) and rewritten in place, again and again while the command runs: every run that
// succeeds wrote a size that its data has.
TEST(EmbedCommandTest, DataChangedDuringTheRunGivesAgreeingOutputsOrAFailure) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  const std::string small = testBytes(3000, 2), large = testBytes(300000, 3);
  work.write("small.bin", small);
  work.write("large.bin", large);
  work.write("data.bin", small);
  std::atomic<bool> done{false};
  struct Stop {
    std::atomic<bool>& done;
    std::thread thread;
    ~Stop() {
      done = true;
      thread.join();
    }
  } changer{done, std::thread([&] {
              for (unsigned i = 0; !done; ++i) {
                const std::string& next = i % 2 ? small : large;
                if (i % 3 == 0) {
                  work.write("data.bin", next);  // in place: truncated, then written
                } else {
                  work.write("next.bin", next);
                  std::rename(work.file("next.bin").c_str(), work.file("data.bin").c_str());
                }
              }
            })};
  int agreed = 0;
  for (int run = 0; run < 300; ++run) {
    const bool stringForm = run % 2 == 1;
    std::vector<std::string> arguments = {"--output-dir", "out", "data.bin"};
    if (stringForm) arguments.insert(arguments.begin(), "--string");
    ProcessResult result = embed(arguments, work.path());
    if (result.status != 0) continue;
    Generated generated = readGenerated(work, "data_bin", stringForm);
    ASSERT_TRUE(generated.wellFormed) << "run " << run;
    ASSERT_EQ(generated.size, std::to_string(generated.data.size())) << "run " << run;
    ++agreed;
  }
  EXPECT_GT(agreed, 0);
}

TEST(EmbedCommandTest, AKilledRunLeavesThePreviousOutputsOrNone) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  const std::string data = testBytes(24 << 20, 4);
  work.write("big.bin", data);
  for (const char* delay : {"0.02", "0.1", "0.3"}) {
    SCOPED_TRACE(delay);
    fs::remove_all(work.file("out"));
    fs::create_directories(work.file("out"));
    runProcess({"timeout", "--signal=KILL", delay, TOLVEN_EMBED_EXECUTABLE, "--output-dir", "out",
                "big.bin"},
               work.path());
    // Either the run finished, and both files are whole, or the source has no final name
    // (the header, renamed into place just before it, is whole if it is there at all).
    if (work.exists("out/big_bin.c")) {
      Generated generated = readGenerated(work, "big_bin", false);
      EXPECT_TRUE(generated.wellFormed);
      EXPECT_EQ(generated.size, std::to_string(data.size()));
    } else if (work.exists("out/big_bin.h")) {
      EXPECT_TRUE(work.read("out/big_bin.h").ends_with("\n#endif\n"));
    }
    // The next run completes whatever was left.
    ASSERT_EQ(embed({"--output-dir", "out", "big.bin"}, work.path()).status, 0);
    EXPECT_TRUE(readGenerated(work, "big_bin", false).data == data);
  }
}

TEST(EmbedCommandTest, RunsOfOneEmbedAtOnceAllSucceedWithWholeOutputs) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  const std::string data = testBytes(200000, 5);
  work.write("data.bin", data);
  std::atomic<int> failures{0};
  std::vector<std::thread> runners;
  for (int i = 0; i < 8; ++i) {
    runners.emplace_back([&] {
      for (int run = 0; run < 25; ++run) {
        if (embed({"--output-dir", "out", "data.bin"}, work.path()).status != 0) ++failures;
      }
    });
  }
  for (std::thread& runner : runners) runner.join();
  EXPECT_EQ(failures, 0);
  Generated generated = readGenerated(work, "data_bin", false);
  EXPECT_TRUE(generated.data == data);
  EXPECT_EQ(generated.size, std::to_string(data.size()));
  // Nothing but the two outputs and the name's lock is left in the folder.
  EXPECT_EQ(namesIn(work, "out"),
            (std::vector<std::string>{"data_bin.c", "data_bin.h", "data_bin.lock"}));
}

// A compiler with no known way to align or place data stops the build with a message,
// never ignores the request. gcc without its own macro stands for one (in C99, so that
// C11's _Alignas is no way either).
TEST(EmbedCommandTest, PlacementWithAnUnknownCompilerFailsWithAMessage) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  work.write("data.bin", testBytes(100, 6));
  for (const char* option : {"--align", "--section"}) {
    SCOPED_TRACE(option);
    const std::string value = option == std::string("--align") ? "64" : ".firmware";
    ASSERT_EQ(embed({option, value, "--output-dir", "out", "data.bin"}, work.path()).status, 0);
    ProcessResult known = runProcess({"gcc", "-c", "out/data_bin.c", "-o", "known.o"}, work.path());
    EXPECT_EQ(known.status, 0) << known.err;
    ProcessResult unknown = runProcess(
        {"gcc", "-std=c99", "-U__GNUC__", "-c", "out/data_bin.c", "-o", "unknown.o"}, work.path());
    EXPECT_NE(unknown.status, 0);
    EXPECT_NE(unknown.err.find("tolven-embed: this compiler has no known way to align, place or "
                               "export the data"),
              std::string::npos)
        << unknown.err;
  }
}

// Every template under every option set that changes it, as the compilers read it: each
// source as C and as C++, the headers of all of them and of the bundles in one C++ program.
TEST(EmbedCommandTest, EveryOptionSetCompilesWithEveryCompiler) {
  TempFolder work;
  work.write("small.bin", testBytes(300, 7));
  work.write("empty.bin", "");
  const std::vector<std::vector<std::string>> forms = {
      {}, {"--string"}, {"--hex"}, {"--assembler"}, {"--assembler", "--string"}};
  const std::vector<std::vector<std::string>> placements = {
      {},
      {"--align", "32"},
      {"--section", ".rodata.mine"},
      {"--shared", "LIB_EXPORTS"},
      {"--align", "16", "--section", ".rodata.both", "--shared", "LIB_EXPORTS"}};
  std::vector<std::string> sources, assemblerSources, headers;
  int run = 0;
  const auto made = [&](std::vector<std::string> arguments, const std::string& name) {
    arguments.insert(arguments.begin(), {"--output-dir", "gen"});
    const ProcessResult result = embed(arguments, work.path());
    EXPECT_EQ(result.status, 0) << result.err;
    headers.push_back(name + ".h");
  };
  for (const auto& form : forms) {
    const bool assembler = form.size() != 0 && form[0] == "--assembler";
    for (const auto& placement : placements) {
      // Empty data changes the text only in the array's one item and the length.
      for (const char* input : {"small.bin", "empty.bin"}) {
        if (input[0] == 'e' && &placement != &placements.back()) continue;
        const std::string name = std::string(1, 'd').append(std::to_string(run++));
        std::vector<std::string> arguments = form;
        arguments.insert(arguments.end(), placement.begin(), placement.end());
        arguments.insert(arguments.end(), {"--name", name, input});
        made(arguments, name);
        (assembler ? assemblerSources : sources).push_back("gen/" + name + ".c");
      }
    }
    std::vector<std::string> forBundle;
    for (const std::string& option : form) {
      if (option != "--hex") forBundle.push_back(option);
    }
    for (const auto& shared :
         std::vector<std::vector<std::string>>{{}, {"--shared", "WEB_EXPORTS"}}) {
      const std::string name = std::string(1, 'b').append(std::to_string(run++));
      std::vector<std::string> arguments = forBundle;
      arguments.insert(arguments.end(), shared.begin(), shared.end());
      arguments.insert(arguments.end(), {"--bundle", name, "small.bin", "empty.bin"});
      made(arguments, name);
      for (const char* part : {"", ".0", ".1"}) {
        (assembler && part[0] != '\0' ? assemblerSources : sources)
            .push_back("gen/" + name + part + ".c");
      }
    }
  }
  std::string program;
  for (const std::string& header : headers) {
    program.append("#include \"").append(header).append("\"\n");
  }
  work.write("main.cpp", program + "int main() { return d0_size == 300 ? 0 : 1; }\n");
  const auto compile = [&](const std::string& compiler, std::vector<std::string> command,
                           const std::vector<std::string>& files) {
    command.insert(command.begin(), {compiler, "-fsyntax-only", "-Wall", "-Wextra", "-Werror"});
    command.insert(command.end(), files.begin(), files.end());
    const ProcessResult built = runProcess(command, work.path());
    EXPECT_EQ(built.status, 0) << compiler << "\n" << built.err.substr(0, 2000);
  };
  for (const std::string& compiler : splitList(TOLVEN_C_COMPILERS)) {
    SCOPED_TRACE(compiler);
    if (compiler.find("tcc") == std::string::npos) {
      compile(compiler, {"-Igen"}, sources);
      compile(compiler, {"-Igen"}, assemblerSources);
      continue;
    }
    // tcc checks no syntax alone, and makes one object at a time.
    for (const std::string& source : sources) {
      const ProcessResult built = runProcess(
          {compiler, "-Wall", "-Werror", "-Igen", "-c", source, "-o", "tcc.o"}, work.path());
      EXPECT_EQ(built.status, 0) << source << "\n" << built.err;
    }
  }
  for (const std::string& compiler : splitList(TOLVEN_CXX_COMPILERS)) {
    SCOPED_TRACE(compiler);
    compile(compiler, {"-Igen", "-x", "c++", "-std=c++17"}, sources);
    compile(compiler, {"-Igen", "-x", "c++", "-std=c++20"}, assemblerSources);
    compile(compiler, {"-Igen", "-std=c++17"}, {"main.cpp"});
  }
}

// Every form, its single embeds and bundles with --shared and --align, written into `work`
// with a main.c and a main.cpp that include all the headers; gives the sources to compile.
std::vector<std::string> writeEveryFormForWeverything(TempFolder& work) {
  work.write("small.bin", testBytes(300, 8));
  work.write("empty.bin", "");
  std::string text;
  for (int i = 0; i < 200; ++i) text += "a line that compresses well\n";
  work.write("text.txt", text);
  // A bundle's index includes the decompressor's header only where a file is compressed.
  const std::vector<std::vector<std::string>> forms = {{},
                                                       {"--string"},
                                                       {"--hex"},
                                                       {"--assembler"},
                                                       {"--assembler", "--string"},
                                                       {"--compress", "zstd"},
                                                       {"--string", "--compress", "gzip"}};
  const std::vector<std::vector<std::string>> placements = {
      {}, {"--shared", "LIB_EXPORTS"}, {"--align", "32"}};
  std::vector<std::string> sources;
  std::string program;
  int run = 0;
  for (const auto& form : forms) {
    for (const auto& placement : placements) {
      for (const bool bundle : {false, true}) {
        if (bundle && form.size() == 1 && form[0] == "--hex") continue;  // not a bundle form
        const bool compressed = std::find(form.begin(), form.end(), "--compress") != form.end();
        if (!bundle && compressed) continue;  // a bundle's alone
        const std::string name = std::string(1, bundle ? 'b' : 'd').append(std::to_string(run++));
        std::vector<std::string> arguments = {"--output-dir", "gen"};
        arguments.insert(arguments.end(), form.begin(), form.end());
        arguments.insert(arguments.end(), placement.begin(), placement.end());
        if (bundle) {
          arguments.insert(arguments.end(),
                           {"--bundle", name, "small.bin", "empty.bin", "text.txt"});
        } else {
          arguments.insert(arguments.end(), {"--name", name, "small.bin"});
        }
        const ProcessResult result = embed(arguments, work.path());
        EXPECT_EQ(result.status, 0) << result.err;
        if (result.status != 0) return {};
        program.append("#include \"").append(name).append(".h\"\n");
        sources.push_back("gen/" + name + ".c");
        if (bundle) {
          sources.push_back("gen/" + name + ".0.c");
          sources.push_back("gen/" + name + ".1.c");
          sources.push_back("gen/" + name + ".2.c");
        }
      }
    }
  }
  work.write("main.c", program + "int main(void) { return d0[0] == 1; }\n");
  work.write("main.cpp", program + "int main() { return d0[0] == 1; }\n");
  return sources;
}

// A clang and a language: each row compiles on its own, so that the rows share the machine.
struct WeverythingRow {
  std::string label;
  std::string version;  // "" or "-19"
  std::vector<std::string> language;
  bool cxx;
};

class EmbedCommandWeverythingTest : public ::testing::TestWithParam<WeverythingRow> {};

// clang's -Weverything over every form compiled to objects: -Wpadded comes only from laying
// the structs out, which -fsyntax-only never does. Each clang here, as C and as C++ (a
// project without C).
TEST_P(EmbedCommandWeverythingTest, EveryFormCompilesUnderClangWeverything) {
  const WeverythingRow& row = GetParam();
  const std::string compiler = (row.cxx ? "clang++" : "clang") + row.version;
  TempFolder work;
  if (runProcess({compiler, "--version"}, work.path()).status != 0) {
    GTEST_SKIP() << compiler << " is not here";
  }
  const std::vector<std::string> sources = writeEveryFormForWeverything(work);
  ASSERT_FALSE(sources.empty());
  std::vector<std::string> all = {compiler};
  all.insert(all.end(), row.language.begin(), row.language.end());
  all.insert(all.end(), {"-Weverything", "-Werror", "-Igen", "-c"});
  all.insert(all.end(), sources.begin(), sources.end());
  const ProcessResult objects = runProcess(all, work.path());
  EXPECT_EQ(objects.status, 0) << objects.err.substr(0, 3000);
  // The headers, all in one program: the user's own code warns for itself only.
  const ProcessResult built =
      runProcess({compiler, row.language.back(), "-Weverything", "-Werror", "-Igen", "-c",
                  row.cxx ? "main.cpp" : "main.c", "-o", "main.o"},
                 work.path());
  EXPECT_EQ(built.status, 0) << built.err.substr(0, 1500);
}

INSTANTIATE_TEST_SUITE_P(
    Clangs, EmbedCommandWeverythingTest,
    ::testing::Values(WeverythingRow{"clang C11", "", {"-std=c11"}, false},
                      WeverythingRow{"clang++ CXX17", "", {"-x", "c++", "-std=c++17"}, true},
                      WeverythingRow{"clang++ CXX20", "", {"-x", "c++", "-std=c++20"}, true},
                      WeverythingRow{"clang-19 C11", "-19", {"-std=c11"}, false},
                      WeverythingRow{"clang++-19 CXX17", "-19", {"-x", "c++", "-std=c++17"}, true},
                      WeverythingRow{"clang++-19 CXX20", "-19", {"-x", "c++", "-std=c++20"}, true}),
    [](const ::testing::TestParamInfo<WeverythingRow>& info) {
      std::string name;
      for (char c : info.param.label) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
      }
      return name;
    });

// gcc warns of Unicode bidirectional controls (-Wbidi-chars) while it only preprocesses,
// where the generated pragmas do not act yet (compiler caches and distributed builds run -E,
// then compile its output), and g++ reads the whole file before any pragma: the string form
// writes them as escapes. Each control alone and beside high bytes, across the literal's line
// splits and the blocks the data is read in; a single embed and a bundle, read back exactly.
TEST(EmbedCommandTest, BidiControlsCompileCleanWhenPreprocessedFirst) {
  TempFolder work;
  const std::vector<std::string> controls = {"\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA",
                                             "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD",
                                             "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA7",
                                             "\xE2\x81\xA8", "\xE2\x81\xA9"};
  std::string data = controls[3];  // the first byte is a block of its own
  for (const std::string& control : controls) data += "\xE9" + control + "\xFF" + control + "7 ";
  // A control at every place of a line of the literal: some fall across its splits.
  for (std::size_t place = 0; place < 70; ++place) {
    data += std::string(place, 'a') + controls[place % controls.size()] + "\n";
  }
  // And across the 64 KiB reads.
  for (std::size_t block = 1; block <= 3; ++block) {
    data.resize(block * 65536 - block, 'b');
    data += controls[block];
  }
  data += "\xE2\x80";  // the beginning of one, at the end
  work.write("data.bin", data);
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{"--string", "--name", "single", "data.bin"},
                                             {"--string", "--bundle", "bundle", "data.bin"}}) {
    std::vector<std::string> all = {"--output-dir", "gen"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const ProcessResult result = embed(all, work.path());
    ASSERT_EQ(result.status, 0) << result.err;
  }
  work.write("main.c",
             "#include <stdio.h>\n#include <string.h>\n#include \"single.h\"\n"
             "#include \"bundle.h\"\n"
             "int main(void) {\n"
             "  const struct tolven_resource *r = bundle_find(\"data.bin\");\n"
             "  if (!r || r->size != single_size || memcmp(r->data, single, single_size) != 0)"
             " return 1;\n"
             "  return fwrite(single, 1, single_size, stdout) == single_size ? 0 : 1;\n}\n");
  const std::vector<std::string> sources = {"single", "bundle", "bundle.0"};
  const std::vector<std::string> strict = {"-Wall", "-Wextra", "-Werror"};
  struct Compiler {
    std::string driver;
    bool cxx;
    bool gcc;
  };
  int compilers = 0;
  for (const Compiler& compiler : std::vector<Compiler>{{"gcc", false, true},
                                                        {"g++", true, true},
                                                        {"clang", false, false},
                                                        {"clang++", true, false},
                                                        {"clang-19", false, false}}) {
    if (runProcess({compiler.driver, "--version"}, work.path()).status != 0) continue;
    ++compilers;
    std::vector<std::string> warnings = strict;
    // Every control, paired or not (the default warns of unpaired ones), where gcc knows the
    // option (12 and later).
    work.write("probe.c", "int probe;\n");
    if (compiler.gcc &&
        runProcess({compiler.driver, "-Wbidi-chars=any", "-E", "probe.c", "-o", "probe.i"},
                   work.path())
                .status == 0) {
      warnings.push_back("-Wbidi-chars=any");
    }
    // gcc's two ways of preprocessing first: whole, and directives only (distcc's pump).
    std::vector<std::vector<std::string>> passes = {{"-E"}};
    if (compiler.gcc) passes.push_back({"-E", "-fdirectives-only"});
    for (const auto& pass : passes) {
      SCOPED_TRACE(compiler.driver + " " + pass.back());
      std::vector<std::string> objects;
      for (const std::string& source : sources) {
        const std::string preprocessed = source + (compiler.cxx ? ".ii" : ".i");
        std::vector<std::string> first = {compiler.driver};
        if (compiler.cxx) first.insert(first.end(), {"-x", "c++", "-std=c++17"});
        first.insert(first.end(), warnings.begin(), warnings.end());
        first.insert(first.end(), pass.begin(), pass.end());
        first.push_back("-Igen");
        first.insert(first.end(), {"gen/" + source + ".c", "-o", preprocessed});
        const ProcessResult e = runProcess(first, work.path());
        EXPECT_TRUE(e.status == 0 && e.err.empty()) << source << "\n" << e.err.substr(0, 1500);
        if (e.status != 0) continue;
        std::vector<std::string> second = {compiler.driver};
        if (compiler.cxx) second.push_back("-std=c++17");  // what the text was preprocessed for
        second.insert(second.end(), warnings.begin(), warnings.end());
        if (pass.size() == 2) second.insert(second.end(), {"-fpreprocessed", "-fdirectives-only"});
        second.insert(second.end(), {"-c", preprocessed, "-o", source + ".o"});
        const ProcessResult c = runProcess(second, work.path());
        EXPECT_TRUE(c.status == 0 && c.err.empty()) << source << "\n" << c.err.substr(0, 1500);
        objects.push_back(source + ".o");
      }
      if (objects.size() != sources.size()) continue;
      std::vector<std::string> link = {compiler.driver};
      if (compiler.cxx) link.insert(link.end(), {"-x", "c++", "-std=c++17"});
      link.insert(link.end(), strict.begin(), strict.end());
      link.insert(link.end(), {"-Igen", "main.c", "-x", "none"});
      link.insert(link.end(), objects.begin(), objects.end());
      link.insert(link.end(), {"-o", "app"});
      const ProcessResult linked = runProcess(link, work.path());
      ASSERT_EQ(linked.status, 0) << linked.err.substr(0, 1500);
      const ProcessResult run = runProcess({work.file("app")}, work.path());
      EXPECT_EQ(run.status, 0);
      EXPECT_TRUE(run.out == data) << run.out.size() << " bytes read back of " << data.size();
    }
  }
  if (compilers == 0) GTEST_SKIP() << "no gcc or clang here";
}

// The assembler form reads the copy made beside its outputs, which the compiler finds by
// its bare name: a changed input changes nothing, and a copy of another size than the
// header's stops the assembler with its message instead of giving other data. (Other bytes
// of the same size are a new digest, so a new source: the copy's name says whose it is.)
TEST(EmbedCommandTest, AssemblerFormReadsItsSnapshotAndRefusesOneOfAnotherSize) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  const std::string data = testBytes(5000, 7);
  work.write("data.bin", data);
  ASSERT_EQ(embed({"--assembler", "--output-dir", "out", "data.bin"}, work.path()).status, 0);
  const std::string snapshot = "out/" + snapshotOf(work, "out", "data_bin");
  ASSERT_NE(snapshot, "out/");
  EXPECT_TRUE(work.read(snapshot) == data);
  work.write("data.bin", "changed after the run");  // the input, not the snapshot, changes
  work.write(
      "main.c",
      "#include <stdio.h>\n#include \"data_bin.h\"\n"
      "int main(void) { return fwrite(data_bin, 1, sizeof data_bin, stdout) == 5000 ? 0 : 1; }\n");
  ASSERT_EQ(runProcess({"gcc", "-Iout", "-Wa,-Iout", "main.c", "out/data_bin.c", "-o", "app"},
                       work.path())
                .status,
            0);
  EXPECT_TRUE(runProcess({work.file("app")}, work.path()).out == data);
  struct Row {
    const char* compiler;
    std::size_t size;
    std::vector<std::string> said;  // what the compiler's message holds
  };
  // clang pads a shorter copy with zeros: only gas refuses it.
  const Row rows[] = {
      {"gcc", 4000, {"skip (5000) or count (-1000) invalid for file size (4000)"}},
      {"gcc", 6000, {"attempt to move .org backwards"}},
      {"clang",
       6000,
       {"invalid .org offset",
        "tolven-embed: the snapshot is not the 5000 bytes this source was made for; embed the "
        "input again"}},
      {"clang-19", 6000, {"invalid .org offset", "embed the input again"}},
  };
  int checked = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.compiler) + ", " + std::to_string(row.size) + " bytes");
    if (runProcess({row.compiler, "--version"}, work.path()).status != 0) continue;
    ++checked;
    work.write(snapshot, testBytes(row.size, 7));
    const ProcessResult built = runProcess(
        {row.compiler, "-Wa,-Iout", "-c", "out/data_bin.c", "-o", "other.o"}, work.path());
    EXPECT_NE(built.status, 0);
    for (const std::string& said : row.said) {
      EXPECT_NE(built.err.find(said), std::string::npos) << built.err;
    }
  }
  if (checked == 0) GTEST_SKIP() << "neither gcc nor clang here";
}

// Every output of every form names only files of its own folder: runs from two folders give
// the same bytes, and no output holds a folder's absolute path. The assembler form's source
// names its snapshot by the bare file name the build's -Wa,-I finds, so a cache that keys on
// the text serves any build folder.
TEST(EmbedCommandTest, OutputsHoldNoAbsolutePathAndAreTheSameFromAnyFolder) {
  struct Row {
    const char* label;
    std::vector<std::string> arguments;
  };
  const std::vector<std::string> single = {"--stamp", "gen/data.stamp", "--depfile", "gen/data.d",
                                           "data.bin"};
  const std::vector<std::string> bundle = {"--bundle",  "web",           "--base",    "www",
                                           "--stamp",   "gen/web.stamp", "--depfile", "gen/web.d",
                                           "www/a.txt", "www/b.txt"};
  const auto with = [](std::vector<std::string> form, const std::vector<std::string>& rest) {
    form.insert(form.end(), rest.begin(), rest.end());
    return form;
  };
  const Row rows[] = {
      {"array", with({}, single)},
      {"string", with({"--string"}, single)},
      {"assembler", with({"--assembler"}, single)},
      {"assembler string", with({"--assembler", "--string"}, single)},
      {"assembler snapshot", with({"--assembler", "--snapshot", "data_bin.snap"}, single)},
      {"bundle", with({}, bundle)},
      {"bundle string", with({"--string"}, bundle)},
      {"bundle assembler", with({"--assembler"}, bundle)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempFolder work;
    std::map<std::string, std::string> first;
    for (const std::string folder : {"f1rst", "s2cond/d3eper"}) {
      fs::create_directories(work.file(folder + "/gen"));
      fs::create_directories(work.file(folder + "/www"));
      work.write(folder + "/data.bin", testBytes(3000, 5));
      work.write(folder + "/www/a.txt", "aaaa");
      work.write(folder + "/www/b.txt", testBytes(700, 6));
      std::vector<std::string> arguments = {"--output-dir", "gen"};
      arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
      const ProcessResult result = embed(arguments, work.file(folder));
      ASSERT_EQ(result.status, 0) << result.err;
      std::map<std::string, std::string> outputs;
      for (const std::string& name : namesIn(work, folder + "/gen")) {
        outputs[name] = work.read(folder + "/gen/" + name);
        EXPECT_EQ(outputs[name].find(work.path()), std::string::npos) << name;
        EXPECT_EQ(outputs[name].find(folder), std::string::npos) << name;
      }
      if (first.empty()) {
        first = outputs;
        continue;
      }
      EXPECT_EQ(outputs.size(), first.size());
      for (const auto& [name, bytes] : first) {
        // A bundle's record of its last run holds the stamps of the files of its folder.
        if (name.size() > 6 && name.substr(name.size() - 6) == ".state") continue;
        EXPECT_TRUE(outputs.count(name) && outputs[name] == bytes) << name << " differs";
      }
    }
  }
}

TEST(EmbedCommandTest, HelpAndVersion) {
  TempFolder work;
  ProcessResult help = embed({"--help"}, work.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: tolven-embed [--string]")) << help.out;
  ProcessResult version = embed({"--version"}, work.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tolven-embed " TOLVEN_PROJECT_VERSION "\n");
}

// The options of each command line (one set per "tolven-embed" that starts a form) in `text`,
// whose lines are split into forms by `startsForm`.
std::vector<std::set<std::string>> optionsByForm(const std::string& text,
                                                 bool (*startsForm)(const std::string&)) {
  std::vector<std::set<std::string>> forms;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (startsForm(line) || forms.empty()) forms.emplace_back();
    // Each "--" and a lower-case letter, then letters and hyphens: an option's name.
    for (std::size_t at = line.find("--"); at != std::string::npos; at = line.find("--", at)) {
      std::size_t end = at + 2;
      if (end >= line.size() || line[end] < 'a' || line[end] > 'z') {
        at = end;
        continue;
      }
      while (end < line.size() && ((line[end] >= 'a' && line[end] <= 'z') || line[end] == '-')) {
        ++end;
      }
      forms.back().insert(line.substr(at, end - at));
      at = end;
    }
  }
  return forms;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The synopses a user reads, the man page's and the README's, list each form with the
// options --help lists for it.
TEST(EmbedCommandTest, SynopsesListTheOptionsOfHelp) {
  TempFolder work;
  const ProcessResult help = embed({"--help"}, work.path());
  ASSERT_EQ(help.status, 0);
  const std::string usage = help.out.substr(0, help.out.find("\n\n"));
  const auto expected = optionsByForm(usage, [](const std::string& line) {
    return line.find("tolven-embed ") != std::string::npos;
  });
  ASSERT_EQ(expected.size(), 2u) << usage;

  // The man page's SYNOPSIS, its forms split by .br, with \- as the hyphen it prints.
  std::string man = fileText(TOLVEN_SOURCE_DIR "/man/tolven-embed.1");
  man = man.substr(man.find(".SH SYNOPSIS"));
  man = man.substr(0, man.find(".SH DESCRIPTION"));
  for (std::size_t at = man.find("\\-"); at != std::string::npos; at = man.find("\\-", at)) {
    man.erase(at, 1);
  }
  auto manForms = optionsByForm(man, [](const std::string& line) { return line == ".br"; });
  // The README's synopsis block.
  std::string readme = fileText(TOLVEN_SOURCE_DIR "/README.md");
  const std::size_t start = readme.find("```\ntolven-embed [--string]");
  ASSERT_NE(start, std::string::npos) << "no synopsis block in README.md";
  readme = readme.substr(start + 4, readme.find("```", start + 4) - start - 4);
  auto readmeForms = optionsByForm(
      readme, [](const std::string& line) { return line.starts_with("tolven-embed "); });
  for (auto* forms : {&manForms, &readmeForms}) {
    SCOPED_TRACE(forms == &manForms ? "man page" : "README");
    ASSERT_EQ(forms->size(), 3u);  // the last: --help | --version
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ((*forms)[i], expected[i]) << "form " << i;
    }
    EXPECT_EQ((*forms)[2], (std::set<std::string>{"--help", "--version"}));
  }
}

}  // namespace
}  // namespace tolven::testing
