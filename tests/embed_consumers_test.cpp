// Small consumer projects around tolven-embed: hostile names and paths through
// tolven_embed(), a build folder reached through a symbolic link, and the Meson and GNU Make
// recipes of the man page, each built for real.

#include <filesystem>
#include <thread>

#include "build_world.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// A C program that writes each listed variable's bytes to out/<variable>.
std::string readBackProgram(const std::vector<std::string>& variables) {
  std::string program = "#include <stdio.h>\n";
  for (const std::string& v : variables) program += "#include \"" + v + ".h\"\n";
  // A pragma smuggled into a header would change this layout.
  program +=
      "struct probe { char c; int i; };\n"
      "_Static_assert(sizeof(struct probe) == 2 * sizeof(int), \"no packing pragma\");\n"
      "static int save(const char* name, const void* data, size_t size) {\n"
      "  char path[256]; FILE* f; int ok;\n"
      "  snprintf(path, sizeof path, \"out/%s\", name);\n"
      "  f = fopen(path, \"wb\"); if (!f) return 0;\n"
      "  ok = fwrite(data, 1, size, f) == size;\n"
      "  return fclose(f) == 0 && ok;\n"
      "}\n"
      "int main(void) {\n  int ok = 1;\n";
  for (const std::string& v : variables) {
    program += "  ok = ok && save(\"" + v + "\", " + v + ", " + v + "_size);\n";
  }
  return program + "  return ok ? 0 : 1;\n}\n";
}

TEST(EmbedConsumerTest, HostileNamesAndPathsAreRefusedOrReadBackExactly) {
  struct Case {
    std::string file;       // under the project, created with `bytes`
    std::string arguments;  // after the file in tolven_embed(app ...)
    std::string variable;   // read back when `message` is empty
    std::string message;    // configure must fail with it
  };
  const std::string reserved =
      "is a keyword, a reserved identifier, a standard macro or a name of the C, C++ or POSIX "
      "library, which the header's includers would meet; give another with NAME or PREFIX";
  std::vector<Case> cases = {
      {"x*/f.bin", "", "f_bin", ""},
      {" _Pragma(\"pack(1)\") /*y/g.bin", "", "g_bin", ""},
      {"it's \"quoted\" & more.bin", "", "it_s__quoted____more_bin", ""},
      {"named.bin", "NAME OFF", "OFF", ""},
      {"named.bin", "NAME IGNORE", "IGNORE", ""},
      {"named.bin", "NAME N PREFIX NO", "NON", ""},
      {"exit", "", "", "'exit' " + reserved},
      {"linux", "", "", "'linux' " + reserved},
      {"named.bin", "NAME ", "", "'' is not a valid C name"},
  };
  for (const char* name : {"int", "sizeof", "_Bool", "NULL", "EOF", "size_t", "main", "unix",
                           "class", "new", "this", "std", "__data"}) {
    cases.push_back(
        {"named.bin", std::string("NAME ") + name, "", std::string("'") + name + "' " + reserved});
  }

  TempFolder work;
  auto writeProject = [&](const std::string& folder, const std::vector<const Case*>& chosen) {
    std::string lists =
        "cmake_minimum_required(VERSION 3.25)\nproject(hostile C)\n"
        "add_subdirectory(\"" TOLVEN_SOURCE_DIR
        "\" tolven)\n"
        "add_executable(app main.c)\n";
    std::vector<std::string> variables;
    for (const Case* c : chosen) {
      fs::create_directories(fs::path(work.file(folder + "/" + c->file)).parent_path());
      work.write(folder + "/" + c->file, "bytes of " + c->file + "\x01\x80");
      std::string quoted;
      for (char ch : c->file) {
        if (ch == '"' || ch == '\\' || ch == '$') quoted += '\\';
        quoted += ch;
      }
      lists += "tolven_embed(app \"" + quoted + "\" " + c->arguments +
               (c->arguments == "NAME " ? "\"\"" : "") + ")\n";
      if (!c->variable.empty()) variables.push_back(c->variable);
    }
    work.write(folder + "/CMakeLists.txt", lists);
    work.write(folder + "/main.c", readBackProgram(variables));
  };

  // Every refusal in a project of its own, configured side by side.
  std::vector<const Case*> readBack;
  std::vector<const Case*> refused;
  for (const Case& c : cases) (c.message.empty() ? readBack : refused).push_back(&c);
  std::vector<ProcessResult> results(refused.size());
  std::vector<std::thread> configures;
  for (std::size_t i = 0; i < refused.size(); ++i) {
    const std::string folder = "refused" + std::to_string(i);
    writeProject(folder, {refused[i]});
    configures.emplace_back([&, i, folder] {
      results[i] = runProcess({CMAKE_COMMAND, "-S", folder, "-B", folder + "/build"}, work.path());
    });
  }
  for (std::thread& configure : configures) configure.join();
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_NE(results[i].status, 0) << refused[i]->arguments;
    EXPECT_NE(folded(results[i].err).find("tolven_embed: " + refused[i]->message),
              std::string::npos)
        << results[i].err;
  }

  // The others all in one program, which must read back every byte.
  writeProject("project", readBack);
  std::vector<std::string> configure = {
      CMAKE_COMMAND,   "-S",
      "project",       "-B",
      "project/build", "-DCMAKE_C_FLAGS=-Wall -Wextra -Wpedantic -Werror"};
  for (const std::string& option : ninjaIfAny()) configure.push_back(option);
  ASSERT_EQ(expectSuccess(configure, work.path()).status, 0);
  ProcessResult built = runProcess({CMAKE_COMMAND, "--build", "project/build"}, work.path());
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  fs::create_directories(work.file("project/out"));
  ASSERT_EQ(expectSuccess({work.file("project/build/app")}, work.file("project")).status, 0);
  for (const Case* c : readBack) {
    EXPECT_EQ(work.read("project/out/" + c->variable), "bytes of " + c->file + "\x01\x80")
        << c->file;
  }
}

TEST(EmbedConsumerTest, ARangePastTheEndFailsTheBuildWithItsMessage) {
  TempFolder work;
  fs::create_directories(work.file("project"));
  work.write("project/hello.txt", "Hello, you!\n");
  work.write("project/main.c", "int main(void) { return 0; }\n");
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(range C)\n"
             "add_subdirectory(\"" TOLVEN_SOURCE_DIR
             "\" tolven)\nadd_executable(app main.c)\n"
             "tolven_embed(app hello.txt STRING RANGE 2 4294967300)\n");
  ASSERT_EQ(expectSuccess({CMAKE_COMMAND, "-S", "project", "-B", "build"}, work.path()).status, 0);
  ProcessResult built = runProcess({CMAKE_COMMAND, "--build", "build"}, work.path());
  EXPECT_NE(built.status, 0);
  EXPECT_NE(
      (built.out + built.err)
          .find("hello.txt: the range 2 to 4294967300 is past the end of the file (12 bytes)"),
      std::string::npos)
      << built.out << built.err;
}

// A Make build killed (SIGKILL, the whole process group) while it embeds a large file, at
// several moments: the next build finishes and the program holds exactly the bytes. Before
// outputs were staged, a cut-off source stayed behind and Make took it as up to date.
TEST(EmbedConsumerTest, AKilledMakeBuildLeavesNothingTheNextBuildTakesAsDone) {
  if (!have("make") || !have("setsid")) GTEST_SKIP() << "needs make and setsid";
  TempFolder work;
  fs::create_directories(work.file("src"));
  std::string big;
  for (std::size_t i = 0; i < (std::size_t{12} << 20); ++i)
    big += static_cast<char>(i * 7 + i / 4099);
  work.write("src/big.bin", big);
  work.write("src/main.c",
             "#include <stdio.h>\n#include \"big_bin.h\"\n"
             "int main(void) { return fwrite(big_bin, 1, big_bin_size, stdout) == big_bin_size ? 0 "
             ": 1; }\n");
  work.write("src/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(killed C)\n"
             "add_subdirectory(\"" TOLVEN_SOURCE_DIR
             "\" tolven)\n"
             "add_executable(app main.c)\ntolven_embed(app big.bin STRING)\n");
  ASSERT_EQ(expectSuccess({CMAKE_COMMAND, "-S", "src", "-B", "build", "-G", "Unix Makefiles"},
                          work.path())
                .status,
            0);
  // The tool first, so that the kills land in the embed and the compile after it.
  ASSERT_EQ(runProcess({CMAKE_COMMAND, "--build", "build", "--target", "tolven-embed"}, work.path())
                .status,
            0);
  for (const char* delay : {"0.05", "0.2", "0.6", "1.5"}) {
    SCOPED_TRACE(delay);
    big[0] = static_cast<char>(big[0] + 1);  // new bytes each round: the embed runs again
    work.write("src/big.bin", big);
    runProcess({"sh", "-c",
                std::string("setsid \"$0\" --build build >/dev/null 2>&1 & pid=$!; sleep ") +
                    delay + "; kill -KILL -- -$pid 2>/dev/null; wait",
                CMAKE_COMMAND},
               work.path());
    ProcessResult rebuilt = runProcess({CMAKE_COMMAND, "--build", "build"}, work.path());
    ASSERT_EQ(rebuilt.status, 0) << rebuilt.out << rebuilt.err;
    EXPECT_TRUE(runProcess({work.file("build/app")}, work.path()).out == big)
        << "the program holds other bytes";
  }
}

// The same project built in a folder reached through a symbolic link and in one elsewhere:
// both read back, and the generated files are the same bytes.
TEST(EmbedConsumerTest, GeneratedFilesDoNotDependOnTheBuildFolder) {
  TempFolder work;
  fs::create_directories(work.file("src"));
  fs::create_directories(work.file("deep/a/b"));
  fs::create_symlink("deep/a/b", work.file("linked"));
  work.write("src/data.bin", "linked build folder\x00\xFF");
  work.write("src/main.c", readBackProgram({"data_bin"}));
  work.write("src/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(linked C)\n"
             "add_subdirectory(\"" TOLVEN_SOURCE_DIR
             "\" tolven)\nadd_executable(app main.c)\ntolven_embed(app data.bin)\n");
  for (const char* build : {"linked", "elsewhere/build"}) {
    SCOPED_TRACE(build);
    ASSERT_EQ(expectSuccess({CMAKE_COMMAND, "-S", "src", "-B", build}, work.path()).status, 0);
    ProcessResult built = runProcess({CMAKE_COMMAND, "--build", build}, work.path());
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    fs::remove_all(work.file("src/out"));
    fs::create_directories(work.file("src/out"));
    ASSERT_EQ(expectSuccess({work.file(std::string(build) + "/app")}, work.file("src")).status, 0);
    EXPECT_EQ(work.read("src/out/data_bin"), work.read("src/data.bin"));
  }
  for (const char* file : {"data_bin.c", "data_bin.h"}) {
    const std::string generated = std::string("/tolven_embed/app/") + file;
    EXPECT_EQ(work.read("linked" + generated), work.read("elsewhere/build" + generated)) << file;
  }
}

// The recipes of the man page, with the installed command on PATH: the program reads back
// every byte, changed data rebuilds it, and an unchanged tree builds nothing.
class EmbedRecipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(installInto(work.file("prefix")));
    path = "PATH=" + work.file("prefix/bin") + ":" + std::getenv("PATH");
    fs::create_directories(work.file("project/assets"));
    work.write("project/main.c",
               "#include <stdio.h>\n#include \"logo_png.h\"\n#include \"font_ttf.h\"\n"
               "int main(void) {\n"
               "  return fwrite(logo_png, 1, logo_png_size, stdout) == logo_png_size &&\n"
               "         fwrite(font_ttf, 1, font_ttf_size, stdout) == font_ttf_size ? 0 : 1;\n"
               "}\n");
    writeData(3000, 1);
  }

  void writeData(std::size_t size, unsigned seed) {
    logo.clear();
    font.clear();
    for (std::size_t i = 0; i < size; ++i) {
      logo += static_cast<char>((i * 131 + seed) & 0xFF);
      font += static_cast<char>((i * 7 + seed * 3) & 0xFF);
    }
    work.write("project/assets/logo.png", logo);
    work.write("project/assets/font.ttf", font);
  }

  ProcessResult inProject(std::vector<std::string> command) {
    command.insert(command.begin(), {"env", path});
    return runProcess(command, work.file("project"));
  }

  void expectReadBack(const std::string& program) {
    ProcessResult run = runProcess({work.file("project/" + program)}, work.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out == logo + font) << "the program holds other bytes";
  }

  TempFolder work;
  std::string path;
  std::string logo, font;
};

TEST_F(EmbedRecipeTest, Meson) {
  if (!have("meson") || !have("ninja")) GTEST_SKIP() << "needs meson and ninja (Debian packages)";
  work.write(
      "project/meson.build",
      "project('app', 'c')\n"
      "tolven_embed = find_program('tolven-embed')\n"
      "logo = custom_target('logo_png', input : 'assets/logo.png',\n"
      "  output : ['logo_png.c', 'logo_png.h'],\n"
      "  command : [tolven_embed, '--output-dir', '@OUTDIR@', '--', '@INPUT@'])\n"
      "font = custom_target('font_ttf', input : 'assets/font.ttf',\n"
      "  output : ['font_ttf.c', 'font_ttf.h'],\n"
      "  command : [tolven_embed, '--string', '--output-dir', '@OUTDIR@', '--', '@INPUT@'])\n"
      "executable('app', 'main.c', logo, font)\n");
  ASSERT_EQ(inProject({"meson", "setup", "build"}).status, 0);
  ProcessResult first = inProject({"ninja", "-C", "build"});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  expectReadBack("build/app");
  EXPECT_NE(inProject({"ninja", "-C", "build"}).out.find("ninja: no work to do."),
            std::string::npos);
  // New bytes of the same size: the data again, not main.c.
  writeData(3000, 2);
  ProcessResult same = inProject({"ninja", "-C", "build"});
  ASSERT_EQ(same.status, 0) << same.out;
  EXPECT_EQ(same.out.find("main.c"), std::string::npos) << same.out;
  expectReadBack("build/app");
  writeData(5000, 3);
  ASSERT_EQ(inProject({"ninja", "-C", "build"}).status, 0);
  expectReadBack("build/app");
  EXPECT_NE(inProject({"ninja", "-C", "build"}).out.find("ninja: no work to do."),
            std::string::npos);
}

TEST_F(EmbedRecipeTest, GnuMake) {
  if (!have("make")) GTEST_SKIP() << "needs GNU make";
  work.write("project/Makefile",
             "TOLVEN_EMBED ?= tolven-embed\n"
             "app: main.o gen/logo_png.o gen/font_ttf.o\n"
             "\t$(CC) -o $@ $^\n"
             "main.o: main.c gen/logo_png.h gen/font_ttf.h\n"
             "\t$(CC) $(CFLAGS) -Igen -c -o $@ main.c\n"
             "gen/%_png.c: assets/%.png\n"
             "\t@mkdir -p gen\n"
             "\t$(TOLVEN_EMBED) --output-dir gen -- $<\n"
             "gen/%_png.h: gen/%_png.c ;\n"
             "gen/%_ttf.c: assets/%.ttf\n"
             "\t@mkdir -p gen\n"
             "\t$(TOLVEN_EMBED) --string --output-dir gen -- $<\n"
             "gen/%_ttf.h: gen/%_ttf.c ;\n"
             ".PRECIOUS: gen/%_png.c gen/%_ttf.c\n");
  ProcessResult first = inProject({"make"});
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  expectReadBack("app");
  EXPECT_NE(inProject({"make"}).out.find("'app' is up to date"), std::string::npos);
  writeData(4000, 4);
  ProcessResult changed = inProject({"make"});
  ASSERT_EQ(changed.status, 0) << changed.out << changed.err;
  expectReadBack("app");
  EXPECT_NE(inProject({"make"}).out.find("'app' is up to date"), std::string::npos);
}

}  // namespace
}  // namespace tolven::testing
