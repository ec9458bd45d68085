// Small consumer projects around tolven-embed: hostile names and paths through
// tolven_embed(), a build folder reached through a symbolic link, and the Meson and GNU Make
// recipes of the man page, each built for real.

#include <filesystem>
#include <functional>
#include <thread>

#include "build_world.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

TEST(EmbedConsumersTest, HostileNamesAndPathsAreRefusedOrReadBackExactly) {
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
      // The other signs of ASCII that rules carry, with Ninja and Make alike.
      {"signs %!?[]{}=^@,+~`<>-.bin", "NAME signs", "signs", ""},
      // No home folder: if() and get_filename_component() take "~" for one.
      {"~tilde.bin", "", "tilde_bin", ""},
      {"named.bin", "NAME OFF", "OFF", ""},
      {"named.bin", "NAME IGNORE", "IGNORE", ""},
      {"named.bin", "NAME N PREFIX NO", "NON", ""},
      {"exit", "", "", "'exit' " + reserved},
      {"linux", "", "", "'linux' " + reserved},
      {"named.bin", "NAME ", "", "'' is not a valid C name"},
      // Derived as tolven-embed derives them: no leading "_", which is reserved.
      {".gitkeep", "", "gitkeep", ""},
      {"1.bin", "", "data_1_bin", ""},
      {"named.bin", "NAME tolven_resource", "",
       "'tolven_resource' belongs to the generated code (it begins with tolven_); give another "
       "with NAME or PREFIX"},
  };
  // Characters that Ninja's or Make's rules cannot carry, which CMake writes into them as
  // they are: '|' for both (it begins order-only or implicit dependencies), a tab for Make.
  for (const auto& [character, named] :
       {std::pair<std::string, std::string>{"|", "|"}, {"\t", "a tab"}}) {
    const std::string file = "a" + character + "b.bin";
    cases.push_back({file, "", "",
                     "the path '" + file + "' holds '" + named +
                         "', which CMake, Ninja or Make rules cannot carry; rename the file, or "
                         "copy it to a plain name with configure_file(... COPYONLY) and embed "
                         "the copy"});
  }
  // The names of glibc's GNU extensions (which g++ always asks for) and windows.h's macros.
  for (const char* name :
       {"int", "sizeof", "NULL", "EOF", "size_t", "main", "unix", "class", "new", "this", "std",
        "lround", "wcslen", "O_RDONLY", "clone", "exp10", "asprintf", "near", "NDEBUG"}) {
    cases.push_back(
        {"named.bin", std::string("NAME ") + name, "", std::string("'") + name + "' " + reserved});
  }
  // Sections of zeros, of each thread's own copy, and of what runs at start-up.
  const std::string readOnly = "; place the data in a section of read-only data";
  for (const auto& [section, reason] : std::vector<std::pair<std::string, std::string>>{
           {".persistent.bss", "holds no initialized data (the loader fills it with zeros)"},
           {".gnu.linkonce.b.x", "holds no initialized data (the loader fills it with zeros)"},
           {".bss", "holds no initialized data (the loader fills it with zeros)"},
           {".tdata", "holds thread-local data (each thread gets its own copy)"},
           {".init_array", "is run at start-up or exit (what it holds is called as code)"},
           {".CRT$XCU", "is run at start-up or exit (what it holds is called as code)"}}) {
    cases.push_back(
        {"named.bin", "SECTION " + section, "", "SECTION '" + section + "' " + reason + readOnly});
  }
  for (const char* name : {"_Bool", "__data", "_lower"}) {
    cases.push_back({"named.bin", std::string("NAME ") + name, "",
                     std::string("'") + name +
                         "' is reserved for the compiler and its library (it begins with _); "
                         "give another with NAME or PREFIX"});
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
    EXPECT_NE(results[i].status, 0) << refused[i]->file << " " << refused[i]->arguments;
    EXPECT_NE(folded(results[i].err).find("tolven_embed: " + refused[i]->message),
              std::string::npos)
        << results[i].err;
  }

  // The others all in one program, which must read back every byte, built by Ninja and by
  // Make.
  writeProject("project", readBack);
  std::string expected;
  for (const Case* c : readBack) expected += "bytes of " + c->file + "\x01\x80";
  std::vector<std::vector<std::string>> generators = {ninjaIfAny()};
  if (have("make") && !generators.front().empty()) generators.push_back({"-G", "Unix Makefiles"});
  for (std::size_t i = 0; i < generators.size(); ++i) {
    const std::vector<std::string>& generator = generators[i];
    const std::string build = "project/build" + std::to_string(i);
    SCOPED_TRACE(generator.empty() ? "CMake's default generator" : generator.back());
    std::vector<std::string> configure = {
        CMAKE_COMMAND, "-S",  "project",
        "-B",          build, "-DCMAKE_C_FLAGS=-Wall -Wextra -Wpedantic -Werror"};
    configure.insert(configure.end(), generator.begin(), generator.end());
    ASSERT_EQ(expectSuccess(configure, work.path()).status, 0);
    ProcessResult built = runProcess({CMAKE_COMMAND, "--build", build}, work.path());
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    ProcessResult ran = expectSuccess({work.file(build + "/app")}, work.file("project"));
    EXPECT_TRUE(ran.out == expected) << "the program holds other bytes";
  }
}

// Mistakes CMake can see are told when it configures, naming the function, the keyword
// and the fix, rather than by Ninja or tolven-embed when the project builds; files the
// build makes are not asked to exist yet.
TEST(EmbedConsumersTest, MistakesAreToldWhenCMakeConfigures) {
  struct Row {
    std::string label;
    std::string lists;    // after add_executable(app main.c)
    bool configures;      // with at most a warning
    std::string message;  // on standard error, or nothing
  };
  const std::string made =
      "add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/made.bin COMMAND ${CMAKE_COMMAND} "
      "-E copy ${CMAKE_CURRENT_SOURCE_DIR}/hello.txt made.bin)\n";
  const std::string notThere =
      "check the spelling, or, for a file the build makes, make it with "
      "add_custom_command(OUTPUT ...) or mark it GENERATED";
  const std::vector<Row> rows = {
      {"a missing file", "tolven_embed(app hello.text)", false,
       "tolven_embed: 'hello.text' does not exist (looked for '"},
      {"a missing file's fix", "tolven_embed(app hello.text)", false,
       "'); " + notThere + " and name what makes it in DEPENDS"},
      {"a folder", "tolven_embed(app assets)", false,
       "tolven_embed: 'assets' is a folder; embed its files with tolven_bundle(app <bundle> BASE "
       "assets FILES ...), listed for instance with file(GLOB_RECURSE ... CONFIGURE_DEPENDS)"},
      {"a range past the end", "tolven_embed(app hello.txt STRING RANGE 2 4294967300)", false,
       "tolven_embed: RANGE 2 4294967300 is past the end of 'hello.txt' (12 bytes); the last "
       "offset is the file's size minus one"},
      {"a range starting at the end", "tolven_embed(app hello.txt RANGE 12 12)", false,
       "tolven_embed: RANGE 12 12 is past the end of 'hello.txt' (12 bytes)"},
      {"a range backwards", "tolven_embed(app hello.txt RANGE 5 2)", false,
       "tolven_embed: RANGE 5 2 starts past its end; give the start offset first"},
      {"a range past 2^64", "tolven_embed(app hello.txt RANGE 0 018446744073709551616)", false,
       "tolven_embed: RANGE takes offsets below 2^64, not 018446744073709551616"},
      {"a BASE that does not exist", "tolven_bundle(app www BASE web FILES web/index.html)", false,
       "tolven_bundle: BASE 'web' of bundle 'www' does not exist (looked for '"},
      {"a BASE that is a file", "tolven_bundle(app www BASE hello.txt FILES assets/a.txt)", false,
       "tolven_bundle: BASE 'hello.txt' of bundle 'www' is not a folder (looked for '"},
      {"a missing file in a bundle", "tolven_bundle(app www FILES assets/a.txt assets/b.txt)",
       false, "/assets/b.txt' does not exist; " + notThere},
      {"a glob that matched nothing",
       "file(GLOB_RECURSE files CONFIGURE_DEPENDS web/*)\ntolven_bundle(app www FILES ${files})",
       true,
       "tolven_bundle: bundle 'www' of 'app' is given no FILES, as from a glob that matched "
       "nothing; check the glob's folder and pattern"},
      // What the build makes need not exist yet, its rule given before or after the call.
      {"a file made by a rule given after the call",
       "tolven_embed(app ${CMAKE_CURRENT_BINARY_DIR}/made.bin RANGE 0 99)\n"
       "tolven_bundle(app www BASE ${CMAKE_CURRENT_BINARY_DIR} FILES "
       "${CMAKE_CURRENT_BINARY_DIR}/made.bin)\n" +
           made,
       true, ""},
      {"a file marked GENERATED",
       "set_source_files_properties(late.bin PROPERTIES GENERATED TRUE)\n"
       "tolven_embed(app late.bin RANGE 0 99)",
       true, ""},
      {"a file a target of DEPENDS makes",
       "add_custom_target(maker)\ntolven_embed(app ${CMAKE_BINARY_DIR}/x/made.bin DEPENDS maker)",
       true, ""},
      // Files in the build tree may come from any folder's rule, file(GENERATE) or a later
      // configure step, which no folder's GENERATED property tells: only the build can say.
      {"a bundle file a rule of another folder makes",
       "file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/maker/CMakeLists.txt \"add_custom_command(OUTPUT "
       "${CMAKE_BINARY_DIR}/made/made.txt COMMAND ${CMAKE_COMMAND} -E touch "
       "${CMAKE_BINARY_DIR}/made/made.txt)\\nadd_custom_target(mk DEPENDS "
       "${CMAKE_BINARY_DIR}/made/made.txt)\\n\")\n"
       "add_subdirectory(${CMAKE_CURRENT_BINARY_DIR}/maker made)\n"
       "tolven_bundle(app web BASE ${CMAKE_BINARY_DIR}/made FILES "
       "${CMAKE_BINARY_DIR}/made/made.txt)\nadd_dependencies(app mk)",
       true, ""},
      {"files of file(GENERATE)",
       "file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/gen/g.txt CONTENT hi)\n"
       "tolven_embed(app ${CMAKE_CURRENT_BINARY_DIR}/gen/g.txt RANGE 0 1)\n"
       "tolven_bundle(app web BASE ${CMAKE_CURRENT_BINARY_DIR}/gen FILES "
       "${CMAKE_CURRENT_BINARY_DIR}/gen/g.txt)",
       true, ""},
      {"a bundle file a later configure step writes",
       "tolven_bundle(app web BASE ${CMAKE_BINARY_DIR}/late FILES ${CMAKE_BINARY_DIR}/late/c.txt)\n"
       "file(WRITE ${CMAKE_BINARY_DIR}/late/c.txt hi)",
       true, ""},
  };

  TempFolder work;
  std::vector<ProcessResult> results(rows.size());
  std::vector<std::thread> configures;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string folder = "p" + std::to_string(i);
    fs::create_directories(work.file(folder + "/assets"));
    work.write(folder + "/hello.txt", "Hello, you!\n");
    work.write(folder + "/assets/a.txt", "a");
    work.write(folder + "/main.c", "int main(void) { return 0; }\n");
    work.write(folder + "/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(mistakes C)\n"
               "add_subdirectory(\"" TOLVEN_SOURCE_DIR "\" tolven)\nadd_executable(app main.c)\n" +
                   rows[i].lists + "\n");
    configures.emplace_back([&, i, folder] {
      results[i] = runProcess({CMAKE_COMMAND, "-S", folder, "-B", folder + "/build"}, work.path());
    });
  }
  for (std::thread& configure : configures) configure.join();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].label);
    EXPECT_EQ(results[i].status == 0, rows[i].configures) << results[i].err;
    if (rows[i].message.empty()) {
      EXPECT_EQ(results[i].err.find("tolven_"), std::string::npos) << results[i].err;
    } else {
      EXPECT_NE(folded(results[i].err).find(rows[i].message), std::string::npos) << results[i].err;
    }
  }
}

// A file the build makes is measured only once it is made: its RANGE past the end stops the
// build, with tolven-embed's message.
TEST(EmbedConsumersTest, ARangePastTheEndOfAMadeFileFailsTheBuildWithItsMessage) {
  TempFolder work;
  fs::create_directories(work.file("project"));
  work.write("project/hello.txt", "Hello, you!\n");
  work.write("project/main.c", "int main(void) { return 0; }\n");
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(range C)\n"
             "add_subdirectory(\"" TOLVEN_SOURCE_DIR
             "\" tolven)\nadd_executable(app main.c)\n"
             "tolven_embed(app ${CMAKE_CURRENT_BINARY_DIR}/made.txt STRING RANGE 2 4294967300)\n"
             "add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/made.txt COMMAND "
             "${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/hello.txt made.txt)\n");
  ASSERT_EQ(expectSuccess({CMAKE_COMMAND, "-S", "project", "-B", "build"}, work.path()).status, 0);
  ProcessResult built = runProcess({CMAKE_COMMAND, "--build", "build"}, work.path());
  EXPECT_NE(built.status, 0);
  EXPECT_NE((built.out + built.err)
                .find("made.txt: the range 2 to 4294967300 is past the end of the file (12 bytes)"),
            std::string::npos)
      << built.out << built.err;
}

// A Make build killed (SIGKILL, the whole process group) while it embeds a large file, at
// several moments: the next build finishes and the program holds exactly the bytes. Before
// outputs were staged, a cut-off source stayed behind and Make took it as up to date.
TEST(EmbedConsumersTest, AKilledMakeBuildLeavesNothingTheNextBuildTakesAsDone) {
  if (!have("make") || !have("setsid")) GTEST_SKIP() << "needs make and setsid";
  TempFolder work;
  fs::create_directories(work.file("src"));
  std::string big = pseudoRandomBytes(std::size_t{12} << 20, 7);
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
// both read back, and the generated files of every form, a bundle's too, are the same bytes
// (the assembler's sources name their copies by file name alone).
TEST(EmbedConsumersTest, GeneratedFilesDoNotDependOnTheBuildFolder) {
  TempFolder work;
  fs::create_directories(work.file("src"));
  fs::create_directories(work.file("deep/a/b"));
  fs::create_symlink("deep/a/b", work.file("linked"));
  work.write("src/data.bin", "linked build folder\x00\xFF");
  work.write("src/main.c", readBackProgram({"data_bin", "text", "copied"}));
  work.write("src/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(linked C)\n"
             "add_subdirectory(\"" TOLVEN_SOURCE_DIR
             "\" tolven)\nadd_executable(app main.c)\ntolven_embed(app data.bin)\n"
             "tolven_embed(app data.bin STRING NAME text)\n"
             "tolven_embed(app data.bin ASSEMBLER NAME copied)\n"
             "tolven_bundle(app web FILES data.bin)\n"
             "tolven_bundle(app big FILES data.bin ASSEMBLER)\n");
  for (const char* build : {"linked", "elsewhere/build"}) {
    SCOPED_TRACE(build);
    ASSERT_EQ(
        expectSuccess(withGenerator({CMAKE_COMMAND, "-S", "src", "-B", build}), work.path()).status,
        0);
    ProcessResult built = runProcess({CMAKE_COMMAND, "--build", build, "--parallel"}, work.path());
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    ProcessResult ran = expectSuccess({work.file(std::string(build) + "/app")}, work.file("src"));
    const std::string data = work.read("src/data.bin");
    EXPECT_EQ(ran.out, data + data + data);
  }
  std::size_t compared = 0;
  for (const char* folder : {"tolven_embed/app", "tolven_bundle/app"}) {
    for (const auto& entry : fs::directory_iterator(work.file(std::string("linked/") + folder))) {
      const std::string name = std::string(folder) + "/" + entry.path().filename().string();
      if (!entry.is_regular_file()) continue;
      // A bundle's record of its last run holds the stamps of the files of its folder.
      if (entry.path().extension() == ".state") continue;
      // Its dependency file is the build tool's: it names the rule's stamp where it stands.
      if (entry.path().extension() == ".d") continue;
      EXPECT_EQ(work.read("linked/" + name), work.read("elsewhere/build/" + name)) << name;
      // A bundle's list names the files it reads, where they are: no output of the run.
      if (entry.path().extension() != ".files") {
        EXPECT_EQ(work.read("linked/" + name).find(work.path()), std::string::npos) << name;
      }
      ++compared;
    }
  }
  EXPECT_GE(compared, 14u);  // the sources, headers, snapshots, lists, stamps and locks
}

// The recipes of the man page, with the installed command on PATH: the program reads back
// every byte, changed data rebuilds it, and an unchanged tree builds nothing.
class EmbedConsumersRecipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(installInto(work.file("prefix")));
    path = "PATH=" + work.file("prefix/bin") + ":" + std::getenv("PATH");
    fs::create_directories(work.file("project/assets"));
    for (const char* file : {"main.c", "make.c", "meson.build", "Makefile"}) {
      fs::copy_file(TOLVEN_SOURCE_DIR "/tests/recipes/" + std::string(file),
                    work.file("project/" + std::string(file)));
    }
    writeData(3000, 1);
    // File names that are no C names, for the Make recipe; and a bundle's files.
    for (const char* file : {"my-logo.png", "logo.min.png", "1logo.png"}) {
      work.write("project/assets/" + std::string(file), "other");
    }
    // A sub folder of assets/, for the Make recipe: its file keeps its folder in gen/.
    fs::create_directories(work.file("project/assets/sub"));
    work.write("project/assets/sub/note.txt", "nested");
    fs::create_directories(work.file("project/static/css"));
    work.write("project/static/index.html", "<p>index</p>");
    work.write("project/static/css/site.css", "p {}");
  }

  void writeData(std::size_t size, unsigned seed) {
    logo = pseudoRandomBytes(size, seed);
    font = pseudoRandomBytes(size, seed + 1000);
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

  struct Recipe {
    std::vector<std::string> build;  // the command that builds, showing every command it runs
    std::string program;
    std::string mainSource;  // includes the headers
    std::string dataSource;  // logo.png's
  };
  void expectSettles(const Recipe& recipe);

  TempFolder work;
  std::string path;
  std::string logo, font;
};

// The recipe's build settles: an unchanged tree builds nothing, touched data compiles
// nothing, new bytes of the same size compile the data alone, a new size main.c as well.
void EmbedConsumersRecipeTest::expectSettles(const Recipe& recipe) {
  // Nothing ran: no conversion and no compile (each command is shown on a line of its own).
  auto idle = [](const std::string& out) {
    return out.find("tolven-embed ") == std::string::npos && out.find(" -c ") == std::string::npos;
  };
  ProcessResult first = inProject(recipe.build);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  expectReadBack(recipe.program);
  std::string out = inProject(recipe.build).out;
  EXPECT_TRUE(idle(out)) << out;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const char* file : {"project/assets/logo.png", "project/assets/font.ttf"}) {
    fs::last_write_time(work.file(file), fs::file_time_type::clock::now());
  }
  ProcessResult touched = inProject(recipe.build);
  ASSERT_EQ(touched.status, 0) << touched.out << touched.err;
  EXPECT_EQ(touched.out.find(" -c "), std::string::npos) << touched.out;  // no compile
  out = inProject(recipe.build).out;
  EXPECT_TRUE(idle(out)) << out;
  writeData(3000, 2);
  ProcessResult same = inProject(recipe.build);
  ASSERT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_EQ(same.out.find(recipe.mainSource + "\n"), std::string::npos) << same.out;
  EXPECT_NE(same.out.find(recipe.dataSource + "\n"), std::string::npos) << same.out;
  expectReadBack(recipe.program);
  writeData(5000, 3);
  ProcessResult resized = inProject(recipe.build);
  ASSERT_EQ(resized.status, 0) << resized.out << resized.err;
  EXPECT_NE(resized.out.find(recipe.mainSource + "\n"), std::string::npos) << resized.out;
  expectReadBack(recipe.program);
  out = inProject(recipe.build).out;
  EXPECT_TRUE(idle(out)) << out;
}

TEST_F(EmbedConsumersRecipeTest, Meson) {
  if (!have("meson") || !have("ninja")) GTEST_SKIP() << "needs meson and ninja (Debian packages)";
  ProcessResult setup = mesonSetup(work.file("project"), {path});
  ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
  expectSettles({{"ninja", "-v", "-C", "build"}, "build/app", "main.c", "logo_png.c"});
}

// TOLVEN as a Meson subproject (a copy of the checkout in subprojects/tolven, as a wrap
// would unpack it): find_program('tolven-embed') finds the one it builds.
TEST_F(EmbedConsumersRecipeTest, MesonSubproject) {
  if (!have("meson") || !have("ninja")) GTEST_SKIP() << "needs meson and ninja (Debian packages)";
  const std::string copy = work.file("project/subprojects/tolven");
  fs::create_directories(copy);
  for (const char* part : {"meson.build", "include", "src", "cmake", "third_party"}) {
    fs::copy(TOLVEN_SOURCE_DIR "/" + std::string(part), copy + "/" + part,
             fs::copy_options::recursive);
  }
  std::string recipe = work.read("project/meson.build");
  const std::size_t afterProject = recipe.find('\n', recipe.find("project(")) + 1;
  recipe.insert(afterProject, "subproject('tolven')\n");
  // Code handed a bundle takes the shared types from the subproject.
  recipe +=
      "add_languages('cpp', native : false)\n"
      "executable('handler', 'handler.cpp', dependencies : dependency('tolven-bundle'),\n"
      "  override_options : ['cpp_std=c++17'])\n";
  work.write("project/meson.build", recipe);
  work.write(
      "project/handler.cpp",
      "#include <tolven/bundle.hpp>\n"
      "int main() { return tolven::resource().size() == 0 && !tolven::resource() ? 0 : 1; }\n");
  // Not the installed one: the subproject's.
  path = "PATH=/usr/bin:/bin";
  ProcessResult setup = mesonSetup(work.file("project"), {path});
  ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
  expectSettles({{"ninja", "-v", "-C", "build"}, "build/app", "main.c", "logo_png.c"});
  EXPECT_NE(work.read("project/build/build.ninja").find("subprojects/tolven/tolven-embed"),
            std::string::npos);
  EXPECT_EQ(runProcess({work.file("project/build/handler")}, work.path()).status, 0);
}

// How many times `needle` is in `text`.
std::size_t countOf(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

TEST_F(EmbedConsumersRecipeTest, GnuMake) {
  if (!have("make")) GTEST_SKIP() << "needs GNU make";
  expectSettles({{"make"}, "app", "make.c", "gen/logo.png.c"});
  EXPECT_TRUE(fs::exists(work.file("project/gen/sub/note.txt.o")));
  // The bundle's files, each a step of its own; the program counts them after each. In path
  // order, static/css/site.css is gen/web.0.c and static/index.html gen/web.1.c.
  struct Step {
    const char* what;
    std::function<void()> change;
    // The objects compiled, each once, and no other (main.o when the count in web.h changes).
    std::vector<std::string> compiled;
    bool links;
    const char* count;
    const char* absent;  // a stale data source the step removes, or none
  };
  const std::string bundleFile = work.file("project/static/index.html");
  const std::vector<Step> steps = {
      {"a touched file of the bundle: nothing compiles, nothing links",
       [&] { fs::last_write_time(bundleFile, fs::file_time_type::clock::now()); },
       {},
       false,
       "2",
       nullptr},
      {"new bytes of the same size: that file's data and the index, which holds its digest",
       [&] { work.write("project/static/index.html", "<p>INDEX</p>"); },
       {"gen/web.o", "gen/web.1.o"},
       true,
       "2",
       nullptr},
      {"a file leaves: the count, the index and the data source that takes its place",
       [&] { fs::remove(work.file("project/static/css/site.css")); },
       {"main.o", "gen/web.o", "gen/web.0.o"},
       true,
       "1",
       "project/gen/web.1.c"},
      {"two files join, one in a sub folder",
       [&] {
         work.write("project/static/new.txt", "new");
         fs::create_directories(work.file("project/static/deep"));
         work.write("project/static/deep/more.txt", "more");
       },
       {"main.o", "gen/web.o", "gen/web.0.o", "gen/web.1.o", "gen/web.2.o"},
       true,
       "3",
       nullptr},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    step.change();
    ProcessResult built = inProject({"make"});
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_EQ(countOf(built.out, " -c "), step.compiled.size()) << built.out;
    for (const std::string& object : step.compiled) {
      EXPECT_EQ(countOf(built.out, "-o " + object + " "), 1u) << object << "\n" << built.out;
    }
    EXPECT_EQ(built.out.find("-o app ") != std::string::npos, step.links) << built.out;
    if (step.absent) {
      EXPECT_FALSE(fs::exists(work.file(step.absent))) << step.absent;
    }
    EXPECT_EQ(runProcess({work.file("project/app"), "count"}, work.path()).out, step.count);
    // And the build settles: the next one runs nothing.
    ProcessResult again = inProject({"make"});
    EXPECT_EQ(again.out.find("tolven-embed "), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find(" -o "), std::string::npos) << again.out;
  }
}

}  // namespace
}  // namespace tolven::testing
