// Builds that settle and do no more than they must, with Ninja and Make alike: an unchanged
// tree builds nothing, a touched file compiles nothing, a changed file compiles its data
// (and a bundle's index); compiler caches never serve old bytes, in any form or a bundle;
// and both read back every name tolven-embed writes into a dependency file.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "build_world.hpp"
#include "embed_runner.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// One embed of each form and a bundle, and a program that writes all their bytes.
void writeProject(const TempFolder& work, const std::string& folder) {
  fs::create_directories(work.file(folder + "/web"));
  work.write(folder + "/a.bin", "array bytes");
  work.write(folder + "/s.bin", "string bytes");
  work.write(folder + "/b.bin", "assembler bytes");
  work.write(folder + "/web/x.txt", "bundled x");
  work.write(folder + "/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(settle C)\n"
             "find_package(tolven REQUIRED)\n"
             "add_executable(app main.c)\n"
             "tolven_embed(app a.bin)\ntolven_embed(app s.bin STRING)\n"
             "tolven_embed(app b.bin ASSEMBLER)\n"
             "tolven_bundle(app web BASE web FILES web/x.txt)\n");
  work.write(
      folder + "/main.c",
      "#include <stdio.h>\n#include \"a_bin.h\"\n#include \"s_bin.h\"\n#include \"b_bin.h\"\n"
      "#include \"web.h\"\n"
      "int main(void) {\n"
      "  const struct tolven_resource *x = web_find(\"x.txt\");\n"
      "  fwrite(a_bin, 1, a_bin_size, stdout);\n  fwrite(s_bin, 1, s_bin_size, stdout);\n"
      "  fwrite(b_bin, 1, b_bin_size, stdout);\n  fwrite(x->data, 1, x->size, stdout);\n"
      "  return 0;\n}\n");
}

std::string programOutput(const TempFolder& work, const std::string& build) {
  return runProcess({work.file(build + "/app")}, work.path()).out;
}

// Same size, other bytes.
void rewrite(const TempFolder& work, const std::string& file, char first) {
  std::string bytes = work.read(file);
  bytes[0] = first;
  work.write(file, bytes);
}

class EmbedRebuildTest : public ::testing::TestWithParam<std::string> {};

TEST_P(EmbedRebuildTest, TouchedFilesCompileNothingAndChangedOnesTheirDataAlone) {
  const std::string generator = GetParam();
  if (generator == "Ninja" && !have("ninja")) GTEST_SKIP() << "needs ninja";
  TempFolder work;
  writeProject(work, "project");
  expectSuccess({CMAKE_COMMAND, "-S", "project", "-B", "build", "-G", generator, installed->path()},
                work.path());
  auto build = [&] { return expectSuccess({CMAKE_COMMAND, "--build", "build"}, work.path()).out; };
  build();
  EXPECT_EQ(programOutput(work, "build"), "array bytesstring bytesassembler bytesbundled x");
  // Nothing ran: no embedding, bundling or compiling (Make names every target it visits).
  auto ranNothing = [](const std::string& out) {
    return out.find("Embedding") == std::string::npos &&
           out.find("Bundling") == std::string::npos && out.find("Building") == std::string::npos;
  };
  std::string out = build();
  EXPECT_TRUE(ranNothing(out)) << out;
  // Touched: the files convert to what they were, so nothing is compiled.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const char* file : {"a.bin", "s.bin", "b.bin", "web/x.txt"}) {
    fs::last_write_time(work.file(std::string("project/") + file),
                        fs::file_time_type::clock::now());
  }
  out = build();
  EXPECT_NE(out.find("Embedding"), std::string::npos) << out;
  EXPECT_EQ(out.find("Building"), std::string::npos) << out;
  out = build();
  EXPECT_TRUE(ranNothing(out)) << out;
  // Changed: each data object (and the bundle's index, which holds the file's digest),
  // never main.c, which includes the headers.
  for (const char* file : {"a.bin", "s.bin", "b.bin", "web/x.txt"}) {
    rewrite(work, std::string("project/") + file, 'X');
  }
  out = build();
  EXPECT_EQ(programOutput(work, "build"), "Xrray bytesXtring bytesXssembler bytesXundled x");
  EXPECT_EQ(out.find("main.c"), std::string::npos) << out;
  EXPECT_NE(out.find("a_bin.c"), std::string::npos) << out;
  EXPECT_NE(out.find("b_bin.c"), std::string::npos) << out;
  EXPECT_NE(out.find("web.0.c"), std::string::npos) << out;
  EXPECT_NE(out.find("web.c."), std::string::npos) << out;  // the index: a new digest
  out = build();
  EXPECT_TRUE(ranNothing(out)) << out;
}

INSTANTIATE_TEST_SUITE_P(Generators, EmbedRebuildTest, ::testing::Values("Ninja", "Unix Makefiles"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return testNameOf(info.param);
                         });

// A file name in tolven-embed's dependency file: Make and Ninja (with deps = gcc and
// without) each track the very file, settle, run the embed again when its bytes change and
// when it is gone; or tolven-embed refuses the name, since no spelling carries it to both,
// and writes nothing.
struct DepfileName {
  std::string label;
  std::string file;
  std::string refusal;  // what the name holds, for one tolven-embed refuses; "" for one tracked
};
void PrintTo(const DepfileName& row, std::ostream* out) { *out << row.label; }

class EmbedRebuildDepfileTest : public ::testing::TestWithParam<DepfileName> {};

TEST_P(EmbedRebuildDepfileTest, MakeAndNinjaTrackTheNamedFileOrTheNameIsRefused) {
  const DepfileName& row = GetParam();
  TempFolder work;
  work.write(row.file, "first");
  if (!row.refusal.empty()) {
    const ProcessResult refused = embed({"--name", "data", "--stamp", "out/data.stamp", "--depfile",
                                         "out/data.d", "--output-dir", "out", "--", row.file},
                                        work.path());
    EXPECT_EQ(refused.status, 1);
    std::string shown;  // as the one line of a failure escapes it
    for (char c : row.file) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      shown += c == '\n' ? "\\n" : c == '\t' ? "\\t" : c >= 0 && c < 0x20 ? hex : std::string(1, c);
    }
    EXPECT_EQ(refused.err, "tolven-embed: " + shown + ": " + row.refusal +
                               ", which a dependency file (--depfile) cannot carry to both Make "
                               "and Ninja; rename the file\n");
    EXPECT_FALSE(work.exists("out"));
    return;
  }
  if (!have("make") || !have("ninja")) GTEST_SKIP() << "needs make and ninja";
  // The name reaches the command through the environment, untouched by any quoting.
  const std::string command = std::string("echo EMBED && ") + TOLVEN_EMBED_EXECUTABLE +
                              " --string --name data --stamp out/data.stamp --depfile out/data.d"
                              " --output-dir out -- \"$$TOLVEN_INPUT\"";
  struct Reader {
    std::string name;
    std::string file;  // the build file
    std::string text;
  };
  const std::vector<Reader> readers = {
      {"make", "Makefile", "out/data.stamp:\n\t" + command + "\n-include out/data.d\n"},
      {"ninja", "build.ninja",
       "rule embed\n  command = " + command +
           "\n  depfile = out/data.d\n  deps = gcc\nbuild out/data.stamp: embed\n"},
      {"ninja", "build.ninja",
       "rule embed\n  command = " + command +
           "\n  depfile = out/data.d\nbuild out/data.stamp: embed\n"},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.text);
    fs::remove_all(work.file("out"));
    for (const char* file : {"Makefile", "build.ninja", ".ninja_log", ".ninja_deps"}) {
      fs::remove(work.file(file));
    }
    work.write(reader.file, reader.text);
    work.write(row.file, "first");
    auto build = [&] {
      return runProcess({"env", "TOLVEN_INPUT=" + row.file, reader.name}, work.path());
    };
    auto ran = [](const ProcessResult& result) {
      return result.status == 0 && result.out.find("EMBED") != std::string::npos;
    };
    const ProcessResult first = build();
    ASSERT_TRUE(ran(first)) << first.out << first.err;
    const ProcessResult again = build();
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_FALSE(ran(again)) << again.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    work.write(row.file, "other");
    const ProcessResult changed = build();
    EXPECT_TRUE(ran(changed)) << changed.out << changed.err;
    EXPECT_NE(work.read("out/data.c").find("\"other\""), std::string::npos)
        << work.read("out/data.c");
    const ProcessResult settled = build();
    EXPECT_EQ(settled.status, 0) << settled.out << settled.err;
    EXPECT_FALSE(ran(settled)) << settled.out;
    // The file's own empty rule: Make runs the embed, which names the missing file, rather
    // than stop for want of a rule (nor Ninja for an output it was never told of).
    fs::remove(work.file(row.file));
    const ProcessResult removed = build();
    EXPECT_NE(removed.out.find("EMBED"), std::string::npos) << removed.out << removed.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, EmbedRebuildDepfileTest,
    ::testing::Values(
        DepfileName{"plain", "data.bin", ""}, DepfileName{"space", "a b.bin", ""},
        DepfileName{"leading space", " a.bin", ""}, DepfileName{"hash", "a#b.bin", ""},
        DepfileName{"leading hash", "#a.bin", ""}, DepfileName{"dollar", "a$b.bin", ""},
        DepfileName{"colon", "a:b.bin", ""}, DepfileName{"colon space", "a: b.bin", ""},
        DepfileName{"backslash", "a\\b.bin", ""}, DepfileName{"backslash space", "a\\ b.bin", ""},
        DepfileName{"backslashes space", "a\\\\ b.bin", ""},
        DepfileName{"parentheses", "photo (1).jpg", ""},
        DepfileName{"punctuation", "a,b@c+d!e~f]g{h}-.bin", ""},
        DepfileName{"utf8", "\xc3\xa9t\xc3\xa9.bin", ""},
        DepfileName{"equals", "a=b.bin", "holds '='"},
        DepfileName{"percent", "a%b.bin", "holds '%'"}, DepfileName{"star", "a*b.bin", "holds '*'"},
        DepfileName{"question", "a?b.bin", "holds '?'"},
        DepfileName{"bracket", "a[b].bin", "holds '['"},
        DepfileName{"semicolon", "a;b.bin", "holds ';'"},
        DepfileName{"bar", "a|b.bin", "holds '|'"},
        DepfileName{"ampersand", "a&b.bin", "holds '&'"},
        DepfileName{"quote", "it's.bin", "holds '''"},
        DepfileName{"double quote", "a\"b.bin", "holds '\"'"},
        DepfileName{"angle", "a<b.bin", "holds '<'"}, DepfileName{"caret", "a^b.bin", "holds '^'"},
        DepfileName{"backquote", "a`b.bin", "holds '`'"},
        DepfileName{"tab", "a\tb.bin", "holds a tab"},
        DepfileName{"line feed recipe", "x\n\ttouch pwned", "holds a line end"},
        DepfileName{"carriage return", "a\rb.bin", "holds a line end"},
        DepfileName{"control", "a\x01.bin", "holds a control character"},
        DepfileName{"trailing backslash", "a\\", "ends in '\\'"},
        DepfileName{"backslash hash", "a\\#b.bin", "holds '\\' before '#'"},
        DepfileName{"backslash colon", "a\\:b.bin", "holds '\\' before ':'"},
        DepfileName{"backslash dollar", "a\\$b.bin", "holds '\\' before '$'"},
        DepfileName{"trailing colon", "b:", "ends in ':'"},
        DepfileName{"trailing space", "a.bin ", "ends in a space"},
        DepfileName{"tilde", "~", "begins with '~'"},
        DepfileName{"archive member", "x(y)", "ends in ')' after a '('"},
        DepfileName{"open parenthesis", "x(y.bin", "holds '(' with no ')' after it"}),
    [](const ::testing::TestParamInfo<DepfileName>& info) { return testNameOf(info.param.label); });

// A launcher's environment, all inside the test's folder.
struct Cache {
  std::string launcher;
  std::vector<std::string> environment;
};

// Compiler caches as launchers: a same-size change reaches the program in every form and in
// a bundle (the assembler form's bytes are in no text a cache keys on, but its digest is).
TEST(EmbedRebuildCacheTest, ASameSizeChangeReachesTheProgramThroughACompilerCache) {
  TempFolder work;
  const std::vector<Cache> caches = {
      {"ccache", {"CCACHE_DIR=" + work.file("ccache"), "CCACHE_BASEDIR=" + work.path()}},
      // A loaded machine starts the server slowly: its configuration allows a minute.
      {"sccache",
       {"SCCACHE_DIR=" + work.file("sccache"), "SCCACHE_CONF=" + work.file("sccache.conf"),
        "SCCACHE_SERVER_PORT=4327", "SCCACHE_IDLE_TIMEOUT=60"}},
  };
  work.write("sccache.conf", "server_startup_timeout_ms = 60000\n");
  for (const Cache& cache : caches) {
    if (!have(cache.launcher)) {
      ADD_FAILURE() << cache.launcher << " is missing (a Debian package; .ci/run installs it)";
      continue;
    }
    SCOPED_TRACE(cache.launcher);
    const std::string project = cache.launcher + "-project";
    const std::string build = cache.launcher + "-build";
    writeProject(work, project);
    auto run = [&](std::vector<std::string> command) {
      command.insert(command.begin(), cache.environment.begin(), cache.environment.end());
      command.insert(command.begin(), "env");
      return expectSuccess(command, work.path());
    };
    run({CMAKE_COMMAND, "-S", project, "-B", build, installed->path(),
         "-DCMAKE_C_COMPILER_LAUNCHER=" + cache.launcher});
    run({CMAKE_COMMAND, "--build", build});
    EXPECT_EQ(programOutput(work, build), "array bytesstring bytesassembler bytesbundled x");
    if (cache.launcher == "sccache" && have("ninja")) {
      // sccache keys on the command line: of two Ninja build folders (whose commands name
      // the generated sources relatively), the second is served all six sources, the
      // assembler's with its -Wa,-I relative to the build folder. (Here rather than in a test
      // of its own: two sccache servers started at once have failed to start.)
      const std::string second = build + "-ninja-2";
      for (const std::string& folder : {build + "-ninja-1", second}) {
        run({CMAKE_COMMAND, "-S", project, "-B", folder, "-G", "Ninja", installed->path(),
             "-DCMAKE_C_COMPILER_LAUNCHER=sccache"});
        if (folder == second) run({"sccache", "--zero-stats"});
        run({CMAKE_COMMAND, "--build", folder});
      }
      const std::string stats = run({"sccache", "--show-stats"}).out;
      const auto count = [&](const std::string& key) {
        const std::size_t at = stats.find(key + " ");
        if (at == std::string::npos) return -1;
        return std::stoi(stats.substr(stats.find_first_not_of(' ', at + key.size())));
      };
      EXPECT_EQ(count("Cache hits (C/C++)"), 6) << stats;
      EXPECT_EQ(count("Cache misses"), 0) << stats;
      EXPECT_EQ(programOutput(work, second), "array bytesstring bytesassembler bytesbundled x");
    }
    for (char first : {'X', 'Y'}) {
      for (const char* file : {"a.bin", "s.bin", "b.bin", "web/x.txt"}) {
        rewrite(work, project + "/" + file, first);
      }
      // The cache is cleared of nothing: old objects are there to be served, and must not be.
      run({CMAKE_COMMAND, "--build", build});
      const std::string f(1, first);
      EXPECT_EQ(programOutput(work, build),
                f + "rray bytes" + f + "tring bytes" + f + "ssembler bytes" + f + "undled x");
    }
    if (cache.launcher == "sccache") {
      run({"sccache", "--stop-server"});
    }
  }
}

// sccache preprocesses first, with the compiler's flags (-E -Werror), where the generated
// pragmas do not act yet: a Unicode bidirectional control in STRING data, a single embed's
// and a bundle's, builds under -Werror and reads back.
TEST(EmbedRebuildCacheTest, BidiControlsBuildUnderACacheThatPreprocessesFirst) {
  if (!have("sccache"))
    GTEST_FAIL() << "sccache is missing (a Debian package; .ci/run installs it)";
  TempFolder work;
  const std::string bytes =
      "\xE2\x80\xAB"
      "unpaired, right to left";
  fs::create_directories(work.file("project/web"));
  work.write("project/s.bin", bytes);
  work.write("project/web/x.txt", bytes);
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(bidi C)\n"
             "find_package(tolven REQUIRED)\n"
             "add_executable(app main.c)\ntolven_embed(app s.bin STRING)\n"
             "tolven_bundle(app web STRING BASE web FILES web/x.txt)\n");
  work.write("project/main.c",
             "#include <stdio.h>\n#include \"s_bin.h\"\n#include \"web.h\"\n"
             "int main(void) {\n"
             "  const struct tolven_resource *x = web_find(\"x.txt\");\n"
             "  fwrite(s_bin, 1, s_bin_size, stdout);\n  fwrite(x->data, 1, x->size, stdout);\n"
             "  return 0;\n}\n");
  work.write("sccache.conf", "server_startup_timeout_ms = 60000\n");
  const std::vector<std::string> env = {"env", "SCCACHE_DIR=" + work.file("sccache"),
                                        "SCCACHE_CONF=" + work.file("sccache.conf"),
                                        "SCCACHE_SERVER_PORT=4328", "SCCACHE_IDLE_TIMEOUT=60"};
  auto run = [&](std::vector<std::string> command) {
    command.insert(command.begin(), env.begin(), env.end());
    return runProcess(command, work.path());
  };
  ASSERT_EQ(run({CMAKE_COMMAND, "-S", "project", "-B", "build", installed->path(),
                 "-DCMAKE_C_COMPILER_LAUNCHER=sccache", "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror"})
                .status,
            0);
  const ProcessResult built = run({CMAKE_COMMAND, "--build", "build"});
  EXPECT_EQ(built.status, 0) << built.out.substr(0, 3000);
  EXPECT_EQ(programOutput(work, "build"), bytes + bytes);
  run({"sccache", "--stop-server"});
}

// An unchanged tree in a second build folder is served from the cache for every form: the
// generated sources do not depend on where the build folder is.
TEST(EmbedRebuildCacheTest, ASecondBuildFolderIsServedFromTheCache) {
  if (!have("ccache")) GTEST_FAIL() << "ccache is missing (a Debian package; .ci/run installs it)";
  // Each generator compiles in its own folder, which the assembler's -Wa,-I is relative to.
  std::vector<std::string> generators = {"Unix Makefiles"};
  if (have("ninja")) generators.push_back("Ninja");
  for (const std::string& generator : generators) {
    SCOPED_TRACE(generator);
    TempFolder work;
    writeProject(work, "project");
    const std::vector<std::string> env = {"env", "CCACHE_DIR=" + work.file("ccache"),
                                          "CCACHE_BASEDIR=" + work.path()};
    auto run = [&](std::vector<std::string> command) {
      command.insert(command.begin(), env.begin(), env.end());
      return expectSuccess(command, work.path());
    };
    for (const char* build : {"first", "second"}) {
      run({CMAKE_COMMAND, "-S", "project", "-B", build, "-G", generator, installed->path(),
           "-DCMAKE_C_COMPILER_LAUNCHER=ccache"});
      if (std::string(build) == "second") run({"ccache", "--zero-stats"});
      run({CMAKE_COMMAND, "--build", build});
    }
    const std::string stats = run({"ccache", "--print-stats"}).out;
    auto count = [&](const std::string& key) {
      const std::size_t at = stats.find(key + "\t");
      return at == std::string::npos ? 0 : std::stoi(stats.substr(at + key.size() + 1));
    };
    // a_bin, s_bin, b_bin, web.0 and the index, and main.c: six C sources, all served. The
    // assembler's source names its snapshot by its bare name, found through a -Wa,-I relative
    // to where the compiler runs (ccache rewrites no -Wa,), and writes the directive ccache
    // refuses to cache in two pieces.
    EXPECT_EQ(count("direct_cache_hit") + count("preprocessed_cache_hit"), 6) << stats;
    EXPECT_EQ(count("unsupported_code_directive"), 0) << stats;
    EXPECT_EQ(programOutput(work, "second"), "array bytesstring bytesassembler bytesbundled x");
  }
}

// A bundle beyond its DATA_SOURCES: a form and a generator.
struct SharedSourcesRow {
  std::string label;
  std::string generator;
  std::string form;  // the tolven_bundle() keywords of the form
};
void PrintTo(const SharedSourcesRow& row, std::ostream* out) { *out << row.label; }

class EmbedRebuildSharedSourcesTest : public ::testing::TestWithParam<SharedSourcesRow> {};

// Beyond DATA_SOURCES files, the files share that many sources: a changed file recompiles
// its own source (and the index) alone, a file joining or leaving moves no other file's
// source, crossing the count either way builds right, a touched file converts nothing, and a
// file swapped for other bytes of the same size and time is caught; the program reads every
// path's bytes back at every step.
TEST_P(EmbedRebuildSharedSourcesTest, AChangedFileRecompilesItsOwnSourceAlone) {
  const SharedSourcesRow& row = GetParam();
  if (row.generator == "Ninja" && !have("ninja")) GTEST_SKIP() << "needs ninja";
  TempFolder work;
  fs::create_directories(work.file("project/web"));
  auto fileName = [](int i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.txt", i);
    return std::string(name);
  };
  auto bytesOf = [](int i, char first) {
    std::string bytes(static_cast<std::size_t>(20 + i * 7), '.');
    for (std::size_t k = 0; k < bytes.size(); ++k)
      bytes[k] = static_cast<char>('a' + (k * 7 + i) % 26);
    bytes[0] = first;
    return bytes;
  };
  for (int i = 0; i < 10; ++i) work.write("project/web/" + fileName(i), bytesOf(i, 'A'));
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(shared C)\n"
             "find_package(tolven REQUIRED)\nadd_executable(app main.c)\n"
             "file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.txt)\n"
             "tolven_bundle(app web BASE web DATA_SOURCES 3 " +
                 row.form + " FILES ${files})\n");
  work.write("project/main.c",
             "#include <stdio.h>\n#include <stdlib.h>\n#include \"web.h\"\n"
             "int main(void) {\n"
             "  for (size_t i = 0; i < web_count; ++i) {\n"
             "    const struct tolven_resource *r = web_find(web_resources[i].path);\n"
             "    char *out = malloc(r->uncompressed_size + 1);\n"
             "    size_t n = r->decompress(r, out, r->uncompressed_size + 1);\n"
             "    if (r != &web_resources[i] || n != r->uncompressed_size) return 1;\n"
             "    printf(\"%s=\", r->path);\n    fwrite(out, 1, n, stdout);\n    printf(\"\\n\");\n"
             "    free(out);\n  }\n  return 0;\n}\n");
  expectSuccess(
      {CMAKE_COMMAND, "-S", "project", "-B", "build", "-G", row.generator, installed->path()},
      work.path());
  auto build = [&] { return expectSuccess({CMAKE_COMMAND, "--build", "build"}, work.path()).out; };
  auto expected = [&] {
    std::map<std::string, std::string> files;
    for (const auto& file : fs::directory_iterator(work.file("project/web"))) {
      files[file.path().filename().string()] =
          work.read("project/web/" + file.path().filename().string());
    }
    std::string text;
    for (const auto& [name, bytes] : files) text += name + "=" + bytes + "\n";
    return text;
  };
  const std::string folder = "build/tolven_bundle/app/";
  // Which data source holds each file, told by the note each file's text begins with.
  auto sources = [&] {
    std::map<std::string, int> of;
    for (int k = 0; fs::exists(work.file(folder + "web." + std::to_string(k) + ".c")); ++k) {
      const std::string text = work.read(folder + "web." + std::to_string(k) + ".c");
      for (std::size_t at = text.find("tolven-embed from "); at != std::string::npos;
           at = text.find("tolven-embed from ", at + 1)) {
        const std::size_t start = at + 18;
        of[text.substr(start, text.find(". Do not edit", start) - start)] = k;
      }
    }
    return of;
  };
  auto compiles = [](const std::string& out) {
    std::vector<std::string> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t at = line.find("Building C object");
      if (at != std::string::npos) objects.push_back(line.substr(line.rfind('/') + 1));
    }
    return objects;
  };
  auto ranNothing = [](const std::string& out) {
    return out.find("Bundling") == std::string::npos && out.find("Building") == std::string::npos;
  };
  build();
  EXPECT_EQ(programOutput(work, "build"), expected());
  EXPECT_TRUE(fs::exists(work.file(folder + "web.2.c")));
  EXPECT_FALSE(fs::exists(work.file(folder + "web.3.c")));
  const std::map<std::string, int> first = sources();
  ASSERT_EQ(first.size(), 10u);
  std::string out = build();
  EXPECT_TRUE(ranNothing(out)) << out;

  // Touched, every file: converted to what they were, nothing compiled.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int i = 0; i < 10; ++i) {
    fs::last_write_time(work.file("project/web/" + fileName(i)), fs::file_time_type::clock::now());
  }
  out = build();
  EXPECT_TRUE(compiles(out).empty()) << out;

  // Changed, same size: its own source and the index (a new digest) alone.
  work.write("project/web/" + fileName(4), bytesOf(4, 'B'));
  out = build();
  EXPECT_EQ(programOutput(work, "build"), expected());
  std::vector<std::string> compiled = compiles(out);
  std::sort(compiled.begin(), compiled.end());
  EXPECT_EQ(compiled, (std::vector<std::string>{
                          "web." + std::to_string(first.at("f04.txt")) + ".c.o", "web.c.o"}))
      << out;

  // Swapped for other bytes of the same size, its time put back: caught by its stamp's
  // change time, converted again.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const fs::file_time_type time = fs::last_write_time(work.file("project/web/" + fileName(6)));
  work.write("project/web/" + fileName(6), bytesOf(6, 'C'));
  fs::last_write_time(work.file("project/web/" + fileName(6)), time);
  // Another file touched, so that the build runs the bundle: the record alone tells.
  fs::last_write_time(work.file("project/web/" + fileName(7)), fs::file_time_type::clock::now());
  build();
  EXPECT_EQ(programOutput(work, "build"), expected());

  // Joining and leaving: every other file keeps its source.
  work.write("project/web/" + fileName(10), bytesOf(10, 'A'));
  fs::remove(work.file("project/web/" + fileName(2)));
  build();
  EXPECT_EQ(programOutput(work, "build"), expected());
  for (const auto& [file, source] : sources()) {
    if (first.count(file)) {
      EXPECT_EQ(source, first.at(file)) << file;
    }
  }
  out = build();
  EXPECT_TRUE(ranNothing(out)) << out;

  // Down to 2 files (one a source), then up to 4 (3 shared): read back right each time.
  for (int i = 3; i <= 10; ++i) fs::remove(work.file("project/web/" + fileName(i)));
  build();
  EXPECT_EQ(programOutput(work, "build"), expected());
  EXPECT_TRUE(fs::exists(work.file(folder + "web.1.c")));
  EXPECT_FALSE(fs::exists(work.file(folder + "web.2.c")));
  for (int i = 3; i <= 4; ++i) work.write("project/web/" + fileName(i), bytesOf(i, 'D'));
  build();
  EXPECT_EQ(programOutput(work, "build"), expected());
  EXPECT_TRUE(fs::exists(work.file(folder + "web.2.c")));
  EXPECT_EQ(sources().size(), 4u);
  out = build();
  EXPECT_TRUE(ranNothing(out)) << out;
}

INSTANTIATE_TEST_SUITE_P(FormsAndGenerators, EmbedRebuildSharedSourcesTest,
                         ::testing::Values(SharedSourcesRow{"ninja array", "Ninja", ""},
                                           SharedSourcesRow{"ninja string", "Ninja", "STRING"},
                                           SharedSourcesRow{"ninja zstd", "Ninja",
                                                            "COMPRESS zstd COMPRESS_MIN_SAVING 0"},
                                           SharedSourcesRow{"make array", "Unix Makefiles", ""},
                                           SharedSourcesRow{
                                               "make gzip string", "Unix Makefiles",
                                               "STRING COMPRESS gzip COMPRESS_MIN_SAVING 0"}),
                         [](const ::testing::TestParamInfo<SharedSourcesRow>& info) {
                           return testNameOf(info.param.label);
                         });

// A file name that no dependency file carries to both Make and Ninja (tolven-embed would
// refuse to write one): the bundle's rule keeps one DEPENDS a file, builds, settles, and
// converts the file again when its bytes change.
TEST(EmbedRebuildDependsTest, NamesNoDependencyFileCarriesKeepTheirDepends) {
  if (!have("ninja")) GTEST_SKIP() << "needs ninja";
  for (const std::string& name :
       {std::string("a\x01"
                    "b.txt"),
        std::string("~home.txt"), std::string("p(1).txt"), std::string("e=mc.txt"),
        std::string("100%.txt"), std::string("r&d.txt")}) {
    SCOPED_TRACE(testNameOf(name));
    TempFolder work;
    fs::create_directories(work.file("project/web"));
    work.write("project/web/plain.txt", "plain");
    work.write("project/web/" + name, "hostile");
    work.write("project/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(names C)\n"
               "find_package(tolven REQUIRED)\nadd_library(assets STATIC)\n"
               "file(GLOB files ${CMAKE_CURRENT_SOURCE_DIR}/web/*)\n"
               "tolven_bundle(assets web BASE web FILES ${files})\n");
    expectSuccess({CMAKE_COMMAND, "-S", "project", "-B", "build", "-G", "Ninja", installed->path()},
                  work.path());
    expectSuccess({CMAKE_COMMAND, "--build", "build"}, work.path());
    EXPECT_NE(
        expectSuccess({CMAKE_COMMAND, "--build", "build"}, work.path()).out.find("no work to do"),
        std::string::npos);
    work.write("project/web/" + name, "HOSTILE");
    EXPECT_NE(expectSuccess({CMAKE_COMMAND, "--build", "build"}, work.path()).out.find("Bundling"),
              std::string::npos);
  }
}

// 20,000 files of 50-character paths: the bundle's files travel in a list file, so no
// command line the build writes comes near what cmd.exe takes (8,191 characters).
TEST(EmbedRebuildLongListTest, ABundleOf20000PathsKeepsThemOffTheCommandLine) {
  if (!have("ninja")) GTEST_SKIP() << "needs ninja";
  TempFolder work;
  const std::string folder = "project/files/a-folder-name-of-some-length/";
  fs::create_directories(work.file(folder));
  constexpr int kFiles = 20000;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file-number-%06d.txt", i);
    work.write(folder + name, std::to_string(i));
  }
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(long C)\n"
             "find_package(tolven REQUIRED)\nadd_library(assets STATIC)\n"
             "file(GLOB files ${CMAKE_CURRENT_SOURCE_DIR}/files/*/*.txt)\n"
             "tolven_bundle(assets web BASE files FILES ${files})\n");
  expectSuccess({CMAKE_COMMAND, "-S", "project", "-B", "build", "-G", "Ninja", installed->path()},
                work.path());
  // The conversion alone, not 20,000 compiles.
  const ProcessResult bundled =
      expectSuccess({"ninja", "-C", "build", "tolven_bundle/assets/web.stamp"}, work.path());
  // Beyond 256 files, tolven_bundle() puts them in 256 data sources.
  EXPECT_TRUE(fs::exists(work.file("build/tolven_bundle/assets/web.255.c"))) << bundled.out;
  EXPECT_FALSE(fs::exists(work.file("build/tolven_bundle/assets/web.256.c"))) << bundled.out;
  std::size_t longest = 0;
  std::istringstream lines(work.read("build/build.ninja"));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("COMMAND = ") != std::string::npos) longest = std::max(longest, line.size());
  }
  EXPECT_GT(longest, 0u);
  EXPECT_LT(longest, 8191u);
}

}  // namespace
}  // namespace tolven::testing
