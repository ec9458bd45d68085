// tolven_embed() in the projects demanding users have: firmware that needs aligned data in a
// section, shared libraries built with hidden visibility, strict and unusual compiler flags,
// generated data, targets of other folders, Ninja Multi-Config. Each trap is a small project
// in one table: configuring fails with the message that names the fix, or the program
// writes back exactly the embedded bytes.

#include <filesystem>
#include <map>
#include <thread>

#include "build_world.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// 265 bytes: the values 0 to 255 in order, then "abc", the three bytes E2 80 AE and "def". The
// zero byte comes first, so a conversion or a program that treated the data as a C string would
// write nothing at all. The literal is split after \xAE because a hexadecimal escape takes in
// every hex digit that follows it, and d, e and f are such digits.
const std::string kBytes = [] {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes +
         "abc\xE2\x80\xAE"
         "def";  // ends in a bidirectional control
}();

// One consumer project and what must come of it. Several tests fill this by position rather than
// by field name, so the order of the fields is part of the contract: a new field belongs at the
// end. An empty message means that the program must run and write expected; a message that isn't
// empty means that a step before the run must fail with it.
struct Project {
  std::string label = {};
  std::map<std::string, std::string> files = {};  // besides data.bin (kBytes) and the lists
  std::string lists = {};                         // after project() and find_package()
  std::vector<std::string> options = {};          // for configure
  std::string expected = {};                      // what app writes; unused with a message
  std::string message = {};                       // configure or build fails with it
  // Takes tolven from its source tree through add_subdirectory() instead of finding the installed
  // one. Windows projects do so whatever this says.
  bool sourcesAsSubdirectory = false;
  std::string generator = "Ninja";
  bool forWindows = false;          // cross-built with mingw-w64, run under wine
  std::string languages = "C CXX";  // of project()
};

// Holds one installed tolven for the whole suite and a fresh work folder for each test. A test
// either calls buildAndRun() and looks at the outcome itself, or hands a list of projects to
// expectAll(), which builds them at the same time.
class EmbedProjectsTest : public ::testing::Test {
 protected:
  // Installing is done once and shared, as the tests read from the installation and put their own
  // files under work.
  static void SetUpTestSuite() {
    // Assigned before the assertion, so that TearDownTestSuite() has the folder to delete even
    // when the installation fails.
    prefix = new TempFolder;
    ASSERT_TRUE(installInto(prefix->file("install")));
  }
  static void TearDownTestSuite() {
    delete prefix;
    // The pointer is shared with the derived trap suite, which runs this pair again for itself;
    // null keeps a deleted folder from being mistaken for a live one between the two.
    prefix = nullptr;
  }

  // Configures and builds `p` in `folder`; returns what failed, or the program's output.
  struct Outcome {
    // Set in this order as the steps succeed, so the first false one tells which step failed. ran
    // also needs the program to exit with status 0, by which the test programs report their own
    // checks.
    bool configured = false, built = false, ran = false;
    std::string text;  // the failing step's output, or the program's
  };
  // Writes the project, configures it, builds it and runs app, returning at the first step that
  // fails. Threads of expectAll() call this side by side: it writes to nothing but its own folder
  // under work and reads the shared prefix, and it makes no test assertions itself. Callers must
  // give each concurrent project a folder of its own.
  Outcome buildAndRun(const Project& p, const std::string& folder) {
    Outcome outcome;
    fs::create_directories(work.file(folder));
    work.write(folder + "/data.bin", kBytes);
    for (const auto& [name, content] : p.files) {
      // A name may hold folders, as sub/main.c does, and these must exist before the file is
      // written.
      fs::create_directories(fs::path(work.file(folder + "/" + name)).parent_path());
      work.write(folder + "/" + name, content);
    }
    // The languages come from the project because enabling C or not decides as which language the
    // generated sources are compiled.
    std::string lists =
        "cmake_minimum_required(VERSION 3.25)\nproject(consumer " + p.languages + ")\n";
    // The || binds tighter than the ?:, so either flag selects add_subdirectory(). The second
    // argument names the binary folder, needed by CMake for a source folder outside the project's
    // tree, and it is why the tool of such a build lies under build/tolven.
    lists += p.sourcesAsSubdirectory || p.forWindows ? "add_subdirectory(\"" TOLVEN_SOURCE_DIR
                                                       "\" tolven)\n"
                                                     : "find_package(tolven REQUIRED)\n";
    work.write(folder + "/CMakeLists.txt", lists + p.lists);
    // The folders are relative to work.path(), in which both the configure and the build step run.
    // The prefix is passed even to projects that take the sources as a subdirectory; there
    // find_package(tolven) isn't called.
    std::vector<std::string> configure = {
        CMAKE_COMMAND,     "-S", folder,      "-B",
        folder + "/build", "-G", p.generator, "-DCMAKE_PREFIX_PATH=" + prefix->file("install")};
    configure.insert(configure.end(), p.options.begin(), p.options.end());
    if (p.forWindows) {
      // A cross build would make a tolven-embed for Windows, while the conversion runs on the
      // machine that builds. The native tool of the installation is therefore named for it.
      configure.push_back("-DCMAKE_TOOLCHAIN_FILE=" TOLVEN_SOURCE_DIR
                          "/cmake/mingw-w64-x86_64.cmake");
      configure.push_back("-DTOLVEN_EMBED_HOST_EXECUTABLE=" +
                          prefix->file("install/bin/tolven-embed"));
    }
    ProcessResult step = runProcess(configure, work.path());
    // Both streams are kept because CMake reports errors on stderr, whereas Ninja prints the
    // output of a failed command on stdout, and a project's message may come from either step.
    outcome.text = step.out + step.err;
    if (step.status != 0) return outcome;
    outcome.configured = true;
    // Without --config a multi-config generator builds its default configuration; the
    // single-config ones have no such choice to make.
    step = runProcess({CMAKE_COMMAND, "--build", folder + "/build"}, work.path());
    outcome.text = step.out + step.err;
    if (step.status != 0) return outcome;
    outcome.built = true;
    const std::string executable = p.forWindows ? "app.exe" : "app";
    std::string program = work.file(folder + "/build/" + executable);
    // A target created in sub/CMakeLists.txt gets its program in build/sub, so that is tried when
    // the top build folder has none.
    if (!fs::exists(program)) program = work.file(folder + "/build/sub/" + executable);
    if (p.forWindows) {
      // A wine prefix of the project's own, and its server ended with it.
      const std::string prefix = work.file(folder + "/wine");
      // The program runs in the project's folder, and its result stays in step while the next line
      // ends the server, whose own result is dropped.
      step = runProcess(underWine(prefix, {"wine", program}), work.file(folder));
      runProcess(underWine(prefix, {"wineserver", "-k"}), work.path());
    } else {
      step = runProcess({program}, work.file(folder));
    }
    // From here on text is the program's stdout alone: what it or wine says on stderr must not mix
    // with the bytes that are compared.
    outcome.text = step.out;
    outcome.ran = step.status == 0;
    return outcome;
  }

  // Builds the projects at the same time, one thread each, then checks them in order on the
  // calling thread. Checking after the join keeps each SCOPED_TRACE and its failures together, as
  // a trace belongs to the thread that made it.
  void expectAll(const std::vector<Project>& projects) {
    // Sized before a thread starts, so each thread writes an element of its own and the vector
    // doesn't move its elements while they run.
    std::vector<Outcome> outcomes(projects.size());
    std::vector<std::thread> builds;
    for (std::size_t i = 0; i < projects.size(); ++i) {
      // The index is captured by value since the loop goes on changing i while the threads run;
      // what is captured by reference outlives them because of the join below.
      builds.emplace_back([&, i] {
        // Projects go to p0, p1 and so on; labels hold spaces, commas and brackets and serve for
        // reporting instead.
        std::string folder = "p";
        folder += std::to_string(i);
        outcomes[i] = buildAndRun(projects[i], folder);
      });
    }
    for (std::thread& build : builds) build.join();
    for (std::size_t i = 0; i < projects.size(); ++i) expectOutcome(projects[i], outcomes[i]);
  }

  // The program wrote exactly the bytes expected, or the build stopped with the message.
  static void expectOutcome(const Project& p, const Outcome& o) {
    // Adds the label to a failure below, without which one project of a long list couldn't be told
    // from another.
    SCOPED_TRACE(p.label);
    if (p.message.empty()) {
      // When a step before the run failed, text is that step's output, so the cause is printed
      // with the failure.
      EXPECT_TRUE(o.ran) << o.text;
      // Compared inside EXPECT_TRUE because EXPECT_EQ would print both values, which are binary
      // and reach three megabytes in one test.
      EXPECT_TRUE(o.text == p.expected) << "the program wrote other bytes";
    } else {
      // The message alone isn't enough: a build that merely printed it and went on to succeed must
      // fail the test. Failing at configure time and failing at build time both leave built false.
      EXPECT_FALSE(o.built);
      // CMake wraps the text of an error over several lines, while the tables hold a message as
      // one line; the output is therefore searched in its folded form and printed as it came.
      EXPECT_NE(folded(o.text).find(p.message), std::string::npos) << o.text;
    }
  }

  // Owned by the suite's set-up and tear-down. In between it is read from several threads and must
  // not be reassigned.
  static TempFolder* prefix;
  // A member of the fixture, and GoogleTest makes a new fixture object for each test, so two tests
  // can both use a folder called p0.
  TempFolder work;
};

TempFolder* EmbedProjectsTest::prefix = nullptr;

// Bundles name their files and symbols where no name a user gives can reach them: bundles
// a and a_1 in one target, a bundle a in a library and an embed named a_resource_0.
Project bundlesBeside(const std::string& generator) {
  // With BASE x the file x/one.txt is found as one.txt, and so is y/one.txt in the other bundle.
  // The program thus writes x1 from a, y1 from a_1 and kBytes from the embed; a clash of file or
  // symbol names would break the build or swap these parts. The bundle a reaches app through the
  // library res.
  return {.label = "bundles a and a_1 and an embed a_resource_0 (" + generator + ")",
          .files = {{"x/one.txt", "x1"},
                    {"x/two.txt", "x2"},
                    {"y/one.txt", "y1"},
                    {"main.c", R"c(#include <stdio.h>
#include "a.h"
#include "a_1.h"
#include "a_resource_0.h"
int main(void) {
  const struct tolven_resource *x = a_find("one.txt"), *y = a_1_find("one.txt");
  fwrite(x->data, 1, x->size, stdout);
  fwrite(y->data, 1, y->size, stdout);
  fwrite(a_resource_0, 1, a_resource_0_size, stdout);
  return 0;
}
)c"}},
          .lists =
              "add_library(res STATIC)\n"
              "tolven_bundle(res a BASE x FILES x/one.txt x/two.txt)\n"
              "add_executable(app main.c)\n"
              "target_link_libraries(app PRIVATE res)\n"
              "tolven_bundle(app a_1 BASE y FILES y/one.txt)\n"
              "tolven_embed(app data.bin NAME a_resource_0)\n",
          .expected = "x1y1" + kBytes,
          .generator = generator};
}

// A bundle's groups are held by its target: two programs each with a bundle "web" of their
// own in two groups, and a bundle in groups on a target made in another folder, which Make
// builds only when its custom target waits for the stamp rather than for a source the stamp
// brings.
const char* const kWebProgram = R"c(#include <stdio.h>
#include "web.h"
int main(void) {
  const struct tolven_resource *x = web_find("one.txt"), *y = web_find("y/one.txt");
  if (!x || !y || web_count != 2) return 1;
  fwrite(x->data, 1, x->size, stdout);
  fwrite(y->data, 1, y->size, stdout);
  return 0;
}
)c";

// The calls for the two programs are interleaved and other lists its groups in the opposite order,
// so groups kept by bundle name alone would mix. In app, BASE x gives one.txt, and BASE y with
// PREFIX y/ gives y/one.txt: two entries, written as x1y1. other has to compile and link but isn't
// run.
Project bundlesOfOneName(const std::string& generator) {
  return {.label = "bundles of one name in two programs (" + generator + ")",
          .files = {{"x/one.txt", "x1"}, {"y/one.txt", "y1"}, {"main.c", kWebProgram}},
          .lists =
              "add_executable(app main.c)\n"
              "tolven_bundle(app web BASE x FILES x/one.txt)\n"
              "add_executable(other main.c)\n"
              "tolven_bundle(other web BASE y PREFIX y/ FILES y/one.txt)\n"
              "tolven_bundle(other web BASE x FILES x/one.txt)\n"
              "tolven_bundle(app web BASE y PREFIX y/ FILES y/one.txt)\n",
          .expected = "x1y1",
          .generator = generator};
}

// The subdirectory comes first because tolven_bundle() works on a target that exists already. The
// calls are then made from the top folder on a target whose build rules belong to sub, and the
// program ends up in build/sub.
Project bundleElsewhere(const std::string& generator) {
  return {.label = "a bundle in groups on a target made in another folder (" + generator + ")",
          .files = {{"x/one.txt", "x1"},
                    {"y/one.txt", "y1"},
                    {"sub/CMakeLists.txt", "add_executable(app main.c)\n"},
                    {"sub/main.c", kWebProgram}},
          .lists =
              "add_subdirectory(sub)\n"
              "tolven_bundle(app web BASE x FILES x/one.txt)\n"
              "tolven_bundle(app web BASE y PREFIX y/ FILES y/one.txt)\n",
          .expected = "x1y1",
          .generator = generator};
}

// The assembler form finds its snapshots through the -Wa,-I its sources are given, relative
// to where the generator compiles (Ninja: the top build folder; Make: the target's folder):
// a library whose headers are INTERFACE has no -I of its own to the generated folder, and
// here is made in another folder than the one that embeds. Both a single embed and a bundle.
const char* const kAssemblerProgram = R"c(#include <stdio.h>
#include "data_bin.h"
#include "web.h"
int main(void) {
  const struct tolven_resource *x = web_find("data.bin");
  if (!x) return 1;
  fwrite(data_bin, 1, data_bin_size, stdout);
  fwrite(x->data, 1, x->size, stdout);
  return 0;
}
)c";

// lib gets a plain source of its own, lib.c, and the embedded data is added to it from the top
// folder. app sees the headers through the link alone. kBytes is expected twice, once from the
// embed data_bin and once from the bundle entry data.bin.
Project assemblerInterfaceElsewhere(const std::string& generator) {
  return {
      .label = "the assembler form of an INTERFACE library of another folder (" + generator + ")",
      .files = {{"sub/CMakeLists.txt", "add_library(lib STATIC lib.c)\n"},
                {"sub/lib.c", "int lib_unused(void);\nint lib_unused(void) { return 0; }\n"},
                {"main.c", kAssemblerProgram}},
      // Multi-config: the first configuration's program where the single ones put it.
      .lists =
          "set(CMAKE_RUNTIME_OUTPUT_DIRECTORY_DEBUG ${CMAKE_BINARY_DIR})\n"
          "add_subdirectory(sub)\n"
          "tolven_embed(lib data.bin ASSEMBLER INTERFACE)\n"
          "tolven_bundle(lib web FILES data.bin ASSEMBLER INTERFACE)\n"
          "add_executable(app main.c)\ntarget_link_libraries(app PRIVATE lib)\n",
      .expected = kBytes + kBytes,
      .generator = generator};
}

// clang's LTO would leave the assembly to the link, which has no include folder: the
// assembler's sources are compiled without it. gcc's LTO assembles them in the compile.
Project assemblerUnderIpo(const std::string& compiler) {
  // One program uses both an embed and a bundle, so both kinds of generated assembler source go
  // through a link with interprocedural optimization switched on for the whole project.
  return {.label = "the assembler form under INTERPROCEDURAL_OPTIMIZATION (" + compiler + ")",
          .files = {{"main.c", kAssemblerProgram}},
          .lists =
              "add_executable(app main.c)\n"
              "tolven_embed(app data.bin ASSEMBLER)\n"
              "tolven_bundle(app web FILES data.bin ASSEMBLER)\n",
          .options = {"-DCMAKE_C_COMPILER=" + compiler, "-DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON"},
          .expected = kBytes + kBytes};
}

// Each trap a project of its own, one test a row (run side by side by ctest).
std::vector<Project> trapProjects() {
  // The table of traps. A row has either a message, and then its program is never run and may read
  // back nothing, or the exact bytes in expected. Rows that depend on the build tool are repeated
  // with another generator, since Ninja and Make resolve paths and order rules differently.
  const std::string app = "add_executable(app main.c)\n";
  const std::string strictC = "-DCMAKE_C_FLAGS=-Wall -Wextra -Wpedantic -Werror";
  // Serves both as the source that is compiled and as the output expected, so a row can show that
  // embedding a file doesn't stop it from being compiled, nor compiling it from being embedded.
  const std::string kHelper = "int helper(void);\nint helper(void) { return 2; }\n";
  return {
      {.label = "a generator expression for the file",
       .files = {{"main.c", readBackProgram({})}},
       .lists = app + "add_executable(maker main.c)\ntolven_embed(app $<TARGET_FILE:maker>)\n",
       .message = "tolven_embed: '$<TARGET_FILE:maker>' is a generator expression, which names "
                  "no file while CMake configures; give the file's path, and the target that "
                  "makes it in DEPENDS"},
      {.label = "a folder given to a bundle",
       .files = {{"static/page.html", "page"}, {"main.c", readBackProgram({})}},
       .lists = app + "tolven_bundle(app web FILES static)\n",
       .message = "tolven_bundle: 'static' is a folder; give its files, for instance with "
                  "file(GLOB_RECURSE ... CONFIGURE_DEPENDS)"},
      bundlesBeside("Ninja"),
      bundlesBeside("Unix Makefiles"),
      bundlesOfOneName("Ninja"),
      bundleElsewhere("Ninja"),
      bundleElsewhere("Unix Makefiles"),
      assemblerInterfaceElsewhere("Ninja"),
      assemblerInterfaceElsewhere("Unix Makefiles"),
      assemblerInterfaceElsewhere("Ninja Multi-Config"),
      assemblerUnderIpo("gcc"),
      assemblerUnderIpo("clang"),
      {.label = "a bundle on an ALIAS target",
       .files = {{"main.c", readBackProgram({})}},
       .lists = "add_executable(real main.c)\nadd_executable(app ALIAS real)\n"
                "tolven_bundle(app web FILES data.bin)\n",
       .message = "target_sources can not be used on an ALIAS target"},
      {.label = "a bundle on an IMPORTED target",
       .files = {{"main.c", readBackProgram({})}},
       .lists = app + "add_library(imported STATIC IMPORTED)\n"
                      "tolven_bundle(imported web FILES data.bin)\n",
       .message = "target_sources may only set INTERFACE properties on IMPORTED targets"},
      {.label = "an embed named like a bundle's data",
       .files = {{"main.c", readBackProgram({})}},
       .lists = app + "tolven_embed(app data.bin NAME tolven_bundle_a_0)\n",
       .message = "'tolven_bundle_a_0' belongs to the generated code (it begins with tolven_)"},
      {.label = "a target made in another folder (Ninja)",
       .files = {{"sub/CMakeLists.txt", app}, {"sub/main.c", readBackProgram({"data_bin"})}},
       .lists = "add_subdirectory(sub)\ntolven_embed(app data.bin)\n",
       .expected = kBytes},
      {.label = "a target made in another folder (Make)",
       .files = {{"sub/CMakeLists.txt", app}, {"sub/main.c", readBackProgram({"data_bin"})}},
       .lists = "add_subdirectory(sub)\ntolven_embed(app data.bin)\n",
       .expected = kBytes,
       .generator = "Unix Makefiles"},
      {.label = "foo and foo_data in one target",
       .files = {{"d/foo", "first"},
                 {"d/foo_data", "second"},
                 {"main.c", readBackProgram({"foo", "foo_data"})}},
       .lists = app + "tolven_embed(app d/foo)\ntolven_embed(app d/foo_data)\n",
       .expected = "firstsecond"},
      {.label = "cfg beside cfg_size",
       .files = {{"cfg", "a"}, {"cfg_size", "b"}, {"main.c", readBackProgram({})}},
       .lists = app + "tolven_embed(app cfg)\ntolven_embed(app cfg_size)\n",
       .message = "would both define the symbol 'cfg_size' (embedded as 'cfg_size' and 'cfg')"},
      {.label = "a file named string",
       .files = {{"string", "text"}, {"main.c", readBackProgram({})}},
       .lists = app + "tolven_embed(app string)\n",
       .message = "the header 'string.h' would hide the standard header <string.h>"},
      {.label = "data made by a rule of this folder, named relatively",
       .files = {{"main.c", readBackProgram({"gen_bin"})}},
       .lists = std::string("add_custom_command(OUTPUT gen.bin COMMAND ${CMAKE_COMMAND} -E copy "
                            "${CMAKE_CURRENT_SOURCE_DIR}/data.bin gen.bin DEPENDS data.bin)\n") +
                app + "tolven_embed(app gen.bin)\n",
       .expected = kBytes},
      {.label = "a source of the target embedded",
       .files = {{"helper.c", kHelper}, {"main.c", readBackProgram({"helper_c"})}},
       .lists = "add_executable(app main.c helper.c)\ntolven_embed(app helper.c)\n",
       .expected = kHelper},
      {.label = "a source of the target bundled",
       .files = {{"helper.c", kHelper},
                 {"main.c",
                  "#include <stdio.h>\n#include \"code.h\"\nint main(void) {\n"
                  "  const struct tolven_resource *r = code_find(\"helper.c\");\n"
                  "  return r && fwrite(r->data, 1, r->size, stdout) == r->size ? 0 : 1;\n}\n"}},
       .lists = "add_executable(app main.c helper.c)\ntolven_bundle(app code FILES helper.c)\n",
       .expected = kHelper},
      {.label = "data made in another folder, with DEPENDS (Make)",
       .files =
           {{"gen/CMakeLists.txt",
             "add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/made.bin COMMAND "
             "${CMAKE_COMMAND} "
             "-E copy ${CMAKE_SOURCE_DIR}/data.bin made.bin DEPENDS ${CMAKE_SOURCE_DIR}/data.bin)\n"
             "add_custom_target(make_data DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/made.bin)\n"},
            {"main.c", readBackProgram({"made_bin"})}},
       .lists = std::string("add_subdirectory(gen)\n") + app +
                "tolven_embed(app ${CMAKE_BINARY_DIR}/gen/made.bin DEPENDS make_data)\n",
       .expected = kBytes,
       .generator = "Unix Makefiles"},
      {.label = "a dollar sign in a path",
       .files = {{"a$(X).bin", "x"}, {"main.c", readBackProgram({})}},
       .lists = app + "tolven_embed(app \"a$(X).bin\")\n",
       .message = "the path 'a$(X).bin' holds '$', which CMake, Ninja or Make rules cannot carry; "
                  "rename the "
                  "file, or copy it to a plain name with configure_file(... COPYONLY)"},
      {.label = "a semicolon in a path",
       .files = {{"a;b.bin", "x"}, {"main.c", readBackProgram({})}},
       .lists = app + "tolven_embed(app \"a;b.bin\")\n",
       .message = "holds ';'"},
      {.label = "a backslash in a path",
       .files = {{"a\\b.bin", "x"}, {"main.c", readBackProgram({})}},
       .lists = app + "tolven_embed(app \"a\\\\b.bin\")\n",
       .message = "holds '\\'"},
      {.label = "a colon in a path",
       .files = {{"a:b.bin", "x"}, {"main.c", readBackProgram({})}},
       .lists = app + "tolven_embed(app a:b.bin)\n",
       .message = "holds ':'",
       .generator = "Unix Makefiles"},
      {.label = "a hash sign in a path",
       .files = {{"a#b.bin", "x"}, {"main.c", readBackProgram({})}},
       .lists = app + "tolven_embed(app \"a#b.bin\")\n",
       .message = "holds '#'"},
      {.label = "-Wconversion, -Wsign-conversion and -Wredundant-decls, both forms",
       .files = {{"main.c", readBackProgram({"data_bin", "text"})}},
       .lists = app + "tolven_embed(app data.bin)\ntolven_embed(app data.bin STRING NAME text)\n",
       .options = {strictC +
                   " -Wconversion -Wsign-conversion -Wredundant-decls -Wmissing-declarations"},
       .expected = kBytes + kBytes},
      {.label = "clang -Weverything -Werror, both forms",
       .files = {{"main.c", readBackProgram({"data_bin", "text"})}},
       .lists = app +
                "tolven_embed(app data.bin)\ntolven_embed(app data.bin STRING NAME text)\n"
                "set_source_files_properties(main.c PROPERTIES COMPILE_OPTIONS -Wno-everything)\n",
       .options = {"-DCMAKE_C_COMPILER=clang", "-DCMAKE_C_FLAGS=-Weverything -Werror"},
       .expected = kBytes + kBytes},
      {.label = "-finput-charset=ISO-8859-1",
       .files = {{"main.c", readBackProgram({"data_bin"})}},
       .lists = app + "tolven_embed(app data.bin)\n",
       .options = {"-DCMAKE_C_FLAGS=-finput-charset=ISO-8859-1"},
       .message = "tolven_embed_needs_the_default_character_sets"},
      {.label = "a C++-only warning written for C++ alone, under -Werror",
       .files = {{"main.c", readBackProgram({"data_bin"})}},
       .lists =
           std::string(
               "add_compile_options(-Werror $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)\n") +
           app + "tolven_embed(app data.bin)\n",
       .expected = kBytes},
      {.label = "the sources as a subdirectory under -Wcast-align=strict",
       .files = {{"main.c", readBackProgram({"data_bin"})}},
       .lists = app + "tolven_embed(app data.bin)\n",
       .options = {"-DCMAKE_CXX_FLAGS=-Wcast-align=strict -Werror",
                   "-DCMAKE_C_FLAGS=-Wcast-align=strict -Werror"},
       .expected = kBytes,
       .sourcesAsSubdirectory = true}};
}

// Turns each row of trapProjects() into a test with its own work folder, where expectAll() would
// put the whole list into one test.
class EmbedProjectsTrapTest : public EmbedProjectsTest,
                              public ::testing::WithParamInterface<Project> {};

TEST_P(EmbedProjectsTrapTest, WorksOrStopsWithTheFix) {
  // One fixed folder name is enough, since the work folder belongs to this row alone.
  expectOutcome(GetParam(), buildAndRun(GetParam(), "project"));
}

// GoogleTest accepts just letters, digits and underscores in a parameter's name and wants no two
// alike within the suite, so labels must still differ once testNameOf() has turned them into
// names.
INSTANTIATE_TEST_SUITE_P(Traps, EmbedProjectsTrapTest, ::testing::ValuesIn(trapProjects()),
                         [](const ::testing::TestParamInfo<Project>& info) {
                           return testNameOf(info.param.label);
                         });

// The lists of a C project for one without C, whose generated sources compile as C++ (where
// g++ reads a const definition otherwise): the C++ visibility preset, and main.cpp.
std::string withoutC(std::string lists) {
  // Two replacements in turn: CMAKE_C_VISIBILITY_PRESET becomes CMAKE_CXX_VISIBILITY_PRESET, then
  // main.c becomes main.cpp. The first pair spells out its type because the element type of the
  // list is deduced from it.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"_C_", "_CXX_"}, {"main.c", "main.cpp"}}) {
    // Replaces the first occurrence of each and no other. Both must be present: with npos as its
    // position replace() throws std::out_of_range, so lists given to this function need a
    // visibility preset and one main.c.
    lists.replace(lists.find(from), from.size(), to);
  }
  return lists;
}

// Aligned, placed in a section, exported from a shared library, and sized by sizeof; from
// C89 and C++11, with gcc and clang, in projects with and without C, and for Windows under
// wine.
TEST_F(EmbedProjectsTest, AlignedPlacedExportedAndSized) {
  // "265" for the bytes above, pasted into the program so that its checks don't rest on the
  // generated size they are meant to test.
  const std::string size = std::to_string(kBytes.size());
  // The part common to C89 and C++11. Neither has a static assertion that both accept, so an array
  // type of length -1 stops the compiler when a size is wrong: data_bin must be 265 bytes and text
  // 266, one more for its terminating zero. Status 3 means a wrong alignment and 1 a short write.
  // On Windows stdout is set to binary, as text mode would write byte 10 as 13 10.
  const std::string check =
      "typedef char data_length[sizeof data_bin == " + size +
      " ? 1 : -1];\n"
      "typedef char text_length[sizeof text == " +
      size +
      " + 1 ? 1 : -1];\n"
      "#ifdef _WIN32\n#include <fcntl.h>\n#include <io.h>\n#endif\n"
      "int main(void) {\n"
      "#ifdef _WIN32\n  _setmode(_fileno(stdout), _O_BINARY);\n#endif\n"
      "  if ((size_t)data_bin % 64 != 0 || (size_t)text % 4096 != 0) return 3;\n"
      "  return fwrite(data_bin, 1, data_bin_size, stdout) == data_bin_size &&\n"
      "         fwrite(text, 1, text_size, stdout) == text_size ? 0 : 1;\n"
      "}\n";
  // stddef.h comes in for size_t, to which the pointers are cast for the alignment check.
  const std::string c89 =
      "#include <stdio.h>\n#include <stddef.h>\n#include \"data_bin.h\"\n#include \"text.h\"\n" +
      check;
  // The static assertions also prove that the generated sizes are constant expressions in C++11,
  // which requires the message text as well. The using declarations are there because cstdio and
  // cstddef promise their names in namespace std, while the shared part uses them unqualified.
  const std::string cxx11 =
      "#include <cstdio>\n#include <cstddef>\n#include \"data_bin.h\"\n#include \"text.h\"\n"
      "static_assert(sizeof(data_bin) == data_bin_size, \"array length\");\n"
      "static_assert(sizeof(text) == text_size + 1, \"string length\");\n"
      "using std::size_t;\nusing std::fwrite;\n" +
      check;
  // The same file twice in one target, as an array called data_bin and as a string called text.
  // The alignments 64 and 4096 are the ones the program checks, so they have to change together.
  const std::string aligned =
      "tolven_embed(app data.bin ALIGN 64)\ntolven_embed(app data.bin STRING NAME text ALIGN "
      "4096)\n";
  // The data lives in the library and is used from app. With hidden visibility as the default, app
  // links only if the generated code exports its symbols explicitly.
  const std::string exported =
      "set(CMAKE_C_VISIBILITY_PRESET hidden)\nadd_library(assets SHARED)\n"
      "tolven_embed(assets data.bin ALIGN 64)\n"
      "tolven_embed(assets data.bin STRING NAME text ALIGN 4096)\n"
      "add_executable(app main.c)\ntarget_link_libraries(app PRIVATE assets)\n";
  // The same through the assembler: its alignment, its exports and its sizeof.
  std::string exportedAssembler = exported;
  // Puts ASSEMBLER before ALIGN in both calls, giving for example "data.bin ASSEMBLER ALIGN 64".
  // After an insertion the position moves past the 17 characters of " ASSEMBLER ALIGN "; left
  // where it was, the search would find the same ALIGN again without end.
  for (std::size_t at = 0; (at = exportedAssembler.find(" ALIGN ", at)) != std::string::npos;) {
    exportedAssembler.insert(at, " ASSEMBLER");
    at += std::string(" ASSEMBLER ALIGN ").size();
  }
  // Begins with a space so that it can be joined straight onto a flag such as -std=c89.
  const std::string strict = " -Wall -Wextra -Wpedantic -Werror";
  std::vector<Project> projects;
  // Six projects for each compiler, so twelve builds at once, and up to three more for Windows.
  for (const char* compiler : {"gcc", "clang"}) {
    const std::string cc = std::string("-DCMAKE_C_COMPILER=") + compiler;
    // Compared through std::string, since == on two const char* would compare addresses and not
    // the text.
    const std::string cxx =
        std::string("-DCMAKE_CXX_COMPILER=") + (compiler == std::string("gcc") ? "g++" : "clang++");
    // Filled by position: label, files, lists, options, expected and an empty message, by which
    // success is demanded.
    projects.push_back({std::string(compiler) + ", C89",
                        {{"main.c", c89}},
                        "add_executable(app main.c)\n" + aligned,
                        {cc, cxx, "-DCMAKE_C_FLAGS=-std=c89" + strict},
                        kBytes + kBytes,
                        ""});
    // The project has C as well, so a C++11 program here reads data whose generated sources are
    // compiled as C. The -std flag reaches the C++ sources alone.
    projects.push_back({std::string(compiler) + ", C++11",
                        {{"main.cpp", cxx11}},
                        "add_executable(app main.cpp)\n" + aligned,
                        {cc, cxx, "-DCMAKE_CXX_FLAGS=-std=c++11" + strict},
                        kBytes + kBytes,
                        ""});
    projects.push_back({std::string(compiler) + ", a shared library built with hidden visibility",
                        {{"main.c", c89}},
                        exported,
                        {cc, cxx},
                        kBytes + kBytes,
                        ""});
    projects.push_back({std::string(compiler) + ", the assembler form in a shared library",
                        {{"main.c", c89}},
                        exportedAssembler,
                        {cc, cxx},
                        kBytes + kBytes,
                        ""});
    // Here the data itself is compiled as C++, where a const object at namespace scope has
    // internal linkage unless it is declared extern. The link from app to the library would fail
    // if that were missed. cc isn't passed, as this project doesn't enable C.
    projects.push_back({.label = std::string(compiler) + ", a C++-only shared library built "
                                                         "with hidden visibility",
                        .files = {{"main.cpp", cxx11}},
                        .lists = withoutC(exported),
                        .options = {cxx, "-DCMAKE_CXX_FLAGS=" + strict},
                        .expected = kBytes + kBytes,
                        .languages = "CXX"});
    projects.push_back({.label = std::string(compiler) + ", the assembler form in a C++-only "
                                                         "shared library",
                        .files = {{"main.cpp", cxx11}},
                        .lists = withoutC(exportedAssembler),
                        .options = {cxx, "-DCMAKE_CXX_FLAGS=" + strict},
                        .expected = kBytes + kBytes,
                        .languages = "CXX"});
  }
  // Without these tools the Windows projects are left out and the test isn't skipped, so that the
  // native ones still count.
  if (have("x86_64-w64-mingw32-gcc-posix") && have("wine")) {
    // By position up to forWindows, the last value; the false before "Ninja" is
    // sourcesAsSubdirectory. The options stay empty because buildAndRun() adds the toolchain file
    // and the host tool.
    projects.push_back({"mingw, aligned",
                        {{"main.c", c89}},
                        "add_executable(app main.c)\n" + aligned,
                        {},
                        kBytes + kBytes,
                        "",
                        false,
                        "Ninja",
                        true});
    // CMake puts a DLL with the runtime artifacts, which here means beside app.exe in the build
    // folder, where the Windows loader looks first. No search path needs to be set for wine.
    projects.push_back({"mingw, a DLL",
                        {{"main.c", c89}},
                        exported,
                        {},
                        kBytes + kBytes,
                        "",
                        false,
                        "Ninja",
                        true});
    projects.push_back({"mingw, the assembler form in a DLL",
                        {{"main.c", c89}},
                        exportedAssembler,
                        {},
                        kBytes + kBytes,
                        "",
                        false,
                        "Ninja",
                        true});
  }
  expectAll(projects);
}

// A bundle in a shared library built with hidden visibility, natively (with gcc and clang,
// in projects with and without C) and as a DLL under wine, found by path from C and C++.
TEST_F(EmbedProjectsTest, BundlesFromSharedLibrariesAndForWindows) {
  // Valid both as C and as C++, so the one text serves as main.c and main.cpp. PREFIX / makes
  // data.bin known as "/data.bin". Status 3 reports a missing entry, a count other than 2 or a
  // path found that shouldn't be; status 4 reports data not aligned to 32.
  const std::string program =
      "#include <stdio.h>\n#include \"assets.h\"\n"
      "#ifdef _WIN32\n#include <fcntl.h>\n#include <io.h>\n#endif\n"
      "int main(void) {\n"
      "  const struct tolven_resource* r = assets_find(\"/data.bin\");\n"
      "#ifdef _WIN32\n  _setmode(_fileno(stdout), _O_BINARY);\n#endif\n"
      "  if (!r || assets_count != 2 || assets_find(\"/nope\")) return 3;\n"
      "  if ((size_t)r->data % 32 != 0) return 4;\n"
      "  return fwrite(r->data, 1, r->size, stdout) == r->size ? 0 : 1;\n"
      "}\n";
  // The second file, in a folder of its own, gives the lookup something to choose from and makes
  // the count 2. The alignment of 32 matches the check in the program.
  const std::string lists =
      "set(CMAKE_C_VISIBILITY_PRESET hidden)\nadd_library(ui SHARED)\n"
      "tolven_bundle(ui assets PREFIX / ALIGN 32 FILES data.bin sub/more.bin)\n"
      "add_executable(app main.c)\ntarget_link_libraries(app PRIVATE ui)\n";
  const std::map<std::string, std::string> files = {{"main.c", program}, {"sub/more.bin", "more"}};
  const std::map<std::string, std::string> cxxFiles = {{"main.cpp", program},
                                                       {"sub/more.bin", "more"}};
  std::vector<Project> projects;
  for (const char* compiler : {"gcc", "clang"}) {
    const std::string cc = std::string("-DCMAKE_C_COMPILER=") + compiler;
    const std::string cxx =
        std::string("-DCMAKE_CXX_COMPILER=") + (compiler == std::string("gcc") ? "g++" : "clang++");
    projects.push_back(
        {std::string(compiler) + ", a shared library", files, lists, {cc, cxx}, kBytes, ""});
    // The strict warnings apply to the generated sources too, as they are compiled as C++ in a
    // project without C.
    projects.push_back({.label = std::string(compiler) + ", a C++-only shared library",
                        .files = cxxFiles,
                        .lists = withoutC(lists),
                        .options = {cxx, "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Werror"},
                        .expected = kBytes,
                        .languages = "CXX"});
  }
  if (have("x86_64-w64-mingw32-gcc-posix") && have("wine")) {
    // The same files and lists as for the native library; the program switches itself to binary
    // output under Windows.
    projects.push_back({"a DLL", files, lists, {}, kBytes, "", false, "Ninja", true});
  }
  expectAll(projects);
}

// The assembler form with a file of a few MiB, from C and C++ with gcc and clang; refused
// where the compiler has no assembler for it.
TEST_F(EmbedProjectsTest, AssemblerFormReadsBackLargeDataAndIsRefusedWithoutAnAssembler) {
  // 3 * 1048576 + 5 = 3145733 bytes. The odd count would expose a length rounded to a whole word
  // or block.
  const std::string big = pseudoRandomBytes((std::size_t{3} << 20) + 5, 1);
  const std::string lists = "add_executable(app main.c)\ntolven_embed(app big.bin ASSEMBLER)\n";
  const std::map<std::string, std::string> files = {{"big.bin", big},
                                                    {"main.c", readBackProgram({"big_bin"})}};
  const std::string cxxLists =
      "add_executable(app main.cpp)\ntolven_embed(app big.bin ASSEMBLER)\n";
  // The C++ program goes through big_bin_span in place of the array. Its static_assert has no
  // message, which needs C++17 or later, and it requires the length of the span to be known to the
  // compiler and equal to that of the array.
  const std::map<std::string, std::string> cxxFiles = {
      {"big.bin", big},
      {"main.cpp",
       "#include <cstdio>\n#include \"big_bin.h\"\n"
       "static_assert(big_bin_span.size() == sizeof(big_bin));\n"
       "int main() { return std::fwrite(big_bin_span.data(), 1, big_bin_span.size(), stdout) == "
       "big_bin_size ? 0 : 1; }\n"}};
  std::vector<Project> projects;
  for (const char* compiler : {"gcc", "clang"}) {
    const std::string cc = std::string("-DCMAKE_C_COMPILER=") + compiler;
    const std::string cxx =
        std::string("-DCMAKE_CXX_COMPILER=") + (compiler == std::string("gcc") ? "g++" : "clang++");
    projects.push_back({std::string(compiler) + ", C", files, lists, {cc, cxx}, big, ""});
    // The standard is set ahead of add_executable(), because a target takes over the value of
    // CMAKE_CXX_STANDARD when it is created.
    projects.push_back({std::string(compiler) + ", C++20",
                        cxxFiles,
                        "set(CMAKE_CXX_STANDARD 20)\n" + cxxLists,
                        {cc, cxx},
                        big,
                        ""});
  }
  if (have("tcc")) {
    // The refusal names both the compiler and the file. expected is empty since no program comes
    // of it.
    projects.push_back({"tcc",
                        files,
                        lists,
                        {"-DCMAKE_C_COMPILER=tcc"},
                        "",
                        "tolven_embed: ASSEMBLER needs gcc or clang, and the compiler is TinyCC; "
                        "embed 'big.bin' in the array form or with STRING instead"});
  }
  expectAll(projects);
}

// Takes the sections out of the finished program and compares them with the input, which shows
// where the linker really put the data; running the program shows only that it can be read.
TEST_F(EmbedProjectsTest, SectionHoldsTheBytes) {
  if (!have("objcopy") || !have("readelf")) GTEST_SKIP() << "needs binutils";
  // Two embeds of the same bytes in sections of their own, one through the compiler and one
  // through the assembler. In a common section the bytes would follow one another, and neither
  // form could be compared alone. main.c reads back just blob.
  Project firmware{"firmware",
                   {{"main.c", readBackProgram({"blob"})}},
                   "add_executable(app main.c)\n"
                   "tolven_embed(app data.bin NAME blob ALIGN 16 SECTION .firmware)\n"
                   "tolven_embed(app data.bin NAME blob_asm ASSEMBLER SECTION .firmware_asm)\n",
                   {},
                   kBytes,
                   ""};
  Outcome outcome = buildAndRun(firmware, "p");
  ASSERT_TRUE(outcome.ran) << outcome.text;
  EXPECT_TRUE(outcome.text == kBytes);
  ProcessResult sections = runProcess({"readelf", "-S", "-W", "p/build/app"}, work.path());
  // The space after the name keeps .firmware_asm from passing for .firmware. With -W readelf
  // prints each section on one line.
  EXPECT_NE(sections.out.find(".firmware "), std::string::npos) << sections.out;
  // Writes the raw contents of that one section to section.bin. A failure ends the test here, as
  // there would be nothing to read back.
  ASSERT_EQ(runProcess({"objcopy", "-O", "binary", "--only-section=.firmware", "p/build/app",
                        "section.bin"},
                       work.path())
                .status,
            0);
  // Equality also rules out extra bytes: a terminating zero or padding at the end of the section
  // would make the file longer than kBytes.
  EXPECT_TRUE(work.read("section.bin") == kBytes) << "the section holds other bytes";
  ASSERT_EQ(runProcess({"objcopy", "-O", "binary", "--only-section=.firmware_asm", "p/build/app",
                        "asm_section.bin"},
                       work.path())
                .status,
            0);
  EXPECT_TRUE(work.read("asm_section.bin") == kBytes)
      << "the assembler's section holds other bytes";
}

// The generated files under `build` (stamps and locks aside, which each run writes) and when
// each was last written.
std::map<std::string, fs::file_time_type> generatedFiles(const std::string& build) {
  // Maps each path to its time of last write. Comparing two such maps shows a file that was added,
  // removed or written again, even when the same contents were written.
  std::map<std::string, fs::file_time_type> files;
  for (const char* kind : {"tolven_embed", "tolven_bundle"}) {
    // A build may have one of these folders and not the other, and iterating over a missing folder
    // throws.
    if (!fs::exists(build + "/" + kind)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(build + "/" + kind)) {
      const std::string ext = entry.path().extension().string();
      if (entry.is_regular_file() && ext != ".stamp" && ext != ".lock") {
        files[entry.path().string()] = entry.last_write_time();
      }
    }
  }
  return files;
}

// Lines of a build's output that ran a conversion.
int conversionsIn(const std::string& output) {
  // Counts the comments that the build tool prints as it runs the rules. Output with two lines of
  // "Embedding " and two of "Bundling " gives 4; an up-to-date build prints neither and gives 0.
  int count = 0;
  for (const char* comment : {"Embedding ", "Bundling "}) {
    for (std::size_t at = output.find(comment); at != std::string::npos;
         at = output.find(comment, at + 1)) {
      ++count;
    }
  }
  return count;
}

// Every file that `tool` writes, run with `arguments` in a new folder `out` of `work`, by
// name; the status and the console's text as the entry "".
std::map<std::string, std::string> writtenBy(const TempFolder& work, const std::string& tool,
                                             const std::vector<std::string>& arguments) {
  // Emptied first, so that the files of an earlier run aren't taken for this one's. A second call
  // therefore destroys what the first left on disk, and the returned map is the copy to keep.
  fs::remove_all(work.file("out"));
  fs::create_directories(work.file("out"));
  std::vector<std::string> command = {tool};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // Run inside out, so that "--output-dir ." and a relative stamp name both end up there, and
  // whichever build of the tool runs sees the same paths.
  const ProcessResult run = runProcess(command, work.file("out"));
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(work.file("out"))) {
    const std::string name = entry.path().filename().string();
    // Read whole, then cut for a .state file at the end of the line that holds "key". What follows
    // differs from run to run, and the maps would otherwise not compare equal.
    std::string text = work.read("out/" + name);
    // A bundle's record: its key, which both builds give; the stamps after it are the files'.
    if (entry.path().extension() == ".state")
      text = text.substr(0, text.find('\n', text.find("key")));
    files[name] = text;
  }
  // No file has an empty name, so this entry can't collide with one. The status comes first, which
  // lets the caller read success from the leading "0".
  files[""] = std::to_string(run.status) + run.out + run.err;
  return files;
}

// The Debug and the Release build of tolven-embed write the same bytes, whichever of them a
// build with several configurations runs.
void expectToolsAgree(const TempFolder& work, const std::string& build) {
  // Inputs lie in a folder beside out, which writtenBy() clears before each run.
  fs::create_directories(work.file("in"));
  work.write("in/data.bin", testBytes(300000, 7));
  // A long run of one letter, which compresses well, followed by a newline, a tab, a quote and a
  // backslash, which a string literal has to escape.
  work.write("in/text.txt", std::string(5000, 'a') + "\n\t\"\\end");
  const std::string in = work.file("in");
  // The paths are absolute because the tool runs in another folder than the one that holds the
  // list.
  work.write("in/list", in + "/text.txt\n" + in + "/data.bin\n");
  const std::string data_bin = in + "/data.bin";
  // One command line per row, between them covering the array, string, hex and assembler forms, a
  // range, a section, and bundles stored as strings or compressed with zstd or gzip. A new output
  // form of the tool needs a row here to be compared.
  const std::vector<std::vector<std::string>> rows = {
      {"--output-dir", ".", data_bin},
      {"--string", "--output-dir", ".", data_bin},
      {"--hex", "--align", "64", "--section", ".rodata.x", "--output-dir", ".", data_bin},
      {"--string", "--shared", "LIB_EXPORTS", "--range", "10", "99999", "--output-dir", ".",
       data_bin},
      {"--assembler", "--stamp", "s", "--output-dir", ".", data_bin},
      {"--bundle", "b", "--base", in, "--string", "--files-from", in + "/list", "--output-dir",
       "."},
      {"--bundle", "b", "--base", in, "--compress", "zstd", "--files-from", in + "/list",
       "--output-dir", "."},
      {"--bundle", "b", "--base", in, "--compress", "gzip", "--files-from", in + "/list",
       "--output-dir", "."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0] + " " + row[1]);
    // The folder tolven is the binary folder given to add_subdirectory(), so these tools exist
    // only in a build that takes the sources in the tree, after both configurations have been
    // built.
    const auto debug = writtenBy(work, build + "/tolven/Debug/tolven-embed", row);
    // Checked apart from the comparison: two tools that failed in the same way would give equal
    // maps.
    EXPECT_EQ(debug.at("").substr(0, 1), "0") << debug.at("");
    EXPECT_TRUE(debug == writtenBy(work, build + "/tolven/Release/tolven-embed", row))
        << "the Debug and the Release tolven-embed wrote other files";
  }
}

// Conversion does not depend on the configuration: with an installed tolven and one built in
// the tree, Debug then Release converts each embed and bundle once, and a changed input is
// converted once for both.
TEST_F(EmbedProjectsTest, NinjaMultiConfigConvertsOnceForEveryConfiguration) {
  if (!have("ninja")) GTEST_SKIP() << "needs ninja";
  // Used for both programs, one with a plain bundle and one with a gzip one. decompress() is
  // called in either case; a result larger than the buffer of 64 bytes ends the program with
  // status 1.
  const std::string program = R"c(#include <stdio.h>
#include "data_bin.h"
#include "web.h"
int main(void) {
  const struct tolven_resource *r = web_find("one.txt");
  char bytes[64];
  size_t size;
  if (!r || (size = r->decompress(r, bytes, sizeof bytes)) > sizeof bytes) return 1;
  fwrite(data_bin, 1, data_bin_size, stdout);
  fwrite(bytes, 1, size, stdout);
  return 0;
}
)c";
  // Each way of getting tolven has a folder of its own, so the second round starts without
  // anything built by the first.
  for (const bool inTree : {false, true}) {
    SCOPED_TRACE(inTree ? "tolven built in the tree" : "tolven installed");
    const std::string folder = inTree ? "in-tree" : "installed";
    // A target of another folder too, with a compressed bundle of its own.
    Project p{.files = {{"main.c", program},
                        {"x/one.txt", "one"},
                        {"sub/CMakeLists.txt", "add_executable(other ../main.c)\n"}},
              .lists =
                  "add_executable(app main.c)\n"
                  "tolven_embed(app data.bin STRING)\n"
                  "tolven_bundle(app web BASE x FILES x/one.txt)\n"
                  "add_subdirectory(sub)\n"
                  "tolven_embed(other data.bin STRING)\n"
                  "tolven_bundle(other web BASE x FILES x/one.txt COMPRESS gzip "
                  "COMPRESS_MIN_SAVING 0)\n",
              .sourcesAsSubdirectory = inTree,
              .generator = "Ninja Multi-Config"};
    // The outcome is dropped. This generator puts programs in a folder named after the
    // configuration, not where buildAndRun() looks, and a failure to configure or build shows up
    // in buildConfig() below.
    buildAndRun(p, folder);  // configures, and builds the default configuration
    const std::string build = work.file(folder + "/build");
    // Returns stdout, where Ninja prints both the comments that conversionsIn() counts and its
    // notice that there is nothing to do.
    auto buildConfig = [&](const char* config) {
      ProcessResult built =
          runProcess({CMAKE_COMMAND, "--build", build, "--config", config}, work.path());
      EXPECT_EQ(built.status, 0) << built.out << built.err;
      return built.out;
    };
    // Checks four programs: build/Debug/app, build/Release/app, build/sub/Debug/other and
    // build/sub/Release/other. Both configurations must have been built since the last change of
    // the inputs.
    auto expectPrograms = [&](const std::string& expected) {
      for (const char* config : {"Debug", "Release"}) {
        for (const std::string& program : {std::string("/"), std::string("/sub/")}) {
          const std::string path = build + program + config + (program == "/" ? "/app" : "/other");
          EXPECT_TRUE(runProcess({path}, work.path()).out == expected)
              << path << " wrote other bytes";
        }
      }
    };
    buildConfig("Debug");
    // The state after Debug, against which the Release build is measured.
    const auto written = generatedFiles(build);
    // Two empty maps would be equal, and the comparison after Release would then prove nothing.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(conversionsIn(buildConfig("Release")), 0) << "Release converted again";
    // Looks at the files themselves and not at the build's output, so a rewrite that prints no
    // comment is caught as well.
    EXPECT_TRUE(generatedFiles(build) == written) << "Release wrote generated files again";
    expectPrograms(kBytes + "one");
    // Going back to Debug and then to Release must leave nothing to do. A generated file that was
    // touched for one configuration would make the other compile again.
    for (const char* config : {"Debug", "Release"}) {
      EXPECT_NE(buildConfig(config).find("ninja: no work to do."), std::string::npos)
          << "switching to " << config << " built something";
    }
    // Both inputs change, and each is used by app and by other.
    work.write(folder + "/data.bin", "new data");
    work.write(folder + "/x/one.txt", "new one");
    // Two embeds and two bundles make 4 conversions. Release goes first this time, so the sharing
    // is tested in the other direction too.
    EXPECT_EQ(conversionsIn(buildConfig("Release")), 4);
    // Debug still has to compile the new generated sources; what it may not do is convert the
    // inputs once more.
    EXPECT_EQ(conversionsIn(buildConfig("Debug")), 0) << "Debug converted the change again";
    // The new contents of data.bin and of one.txt, written one after the other with nothing
    // between them.
    expectPrograms("new datanew one");
    // An installed tolven has no Debug and Release tool in this build folder to compare.
    if (inTree) expectToolsAgree(work, build);
  }
}

}  // namespace
}  // namespace tolven::testing
