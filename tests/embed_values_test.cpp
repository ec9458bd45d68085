// Values that tolven-embed takes are values that build: every name it accepts compiles beside
// the C and POSIX headers, and what would break a build (a library's name, a section for
// zeros, a keyword for a macro) is refused at once with the reason, on one line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "embed_runner.hpp"
#include "process_runner.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// Asks the shell's "command -v", whose exit status is 0 when the program is found. The name is
// pasted into the shell text unquoted, so pass a plain command name without spaces or shell
// characters.
bool have(const std::string& program) {
  return runProcess({"sh", "-c", "command -v " + program}, ".").status == 0;
}

// Reads a list from the source tree's cmake folder, one name per line, leaving out empty lines and
// lines that begin with "#". Lines are kept exactly, so a trailing space would become part of the
// name. A list that cannot be opened gives an empty set, not an error; the caller then sees it as
// names missing from the lists.
std::set<std::string> namesIn(const std::string& listFile) {
  std::ifstream in(std::string(TOLVEN_SOURCE_DIR) + "/cmake/" + listFile);
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') names.insert(line);
  }
  return names;
}

// The end of the refusal message, after the quoted name. It includes the line end because the
// tests compare the whole error text, and AcceptedNamesCompileBesideTheLibraryHeaders uses it to
// tell a permitted refusal from any other failure.
const std::string kLibraryRefusal =
    "is a keyword, a standard macro or a name of the C, C++ or POSIX library; give another with "
    "--name or --prefix\n";

TEST(EmbedValuesTest, RefusesEveryNameTheLibraryHeadersDeclare) {
  if (!have("python3") || !have("clang")) GTEST_SKIP() << "the scan needs python3 and clang";
  TempFolder work;
  const ProcessResult scan = runProcess(
      {"python3", std::string(TOLVEN_SOURCE_DIR) + "/scripts/scan-library-names.py"}, work.path());
  ASSERT_EQ(scan.status, 0) << scan.err;
  std::set<std::string> refused = namesIn("TolvenLibraryNames.txt");
  // merge() moves over the names that are not there yet, so the result is the union of both lists;
  // a name that stands in both is no problem.
  refused.merge(namesIn("TolvenReservedNames.txt"));
  std::istringstream lines(scan.out);
  std::vector<std::string> scanned;
  for (std::string name; std::getline(lines, name);) scanned.push_back(name);
  // Without a floor, a scan that printed nothing and still exited with 0 would let the loop below
  // pass without checking a single name.
  ASSERT_GT(scanned.size(), 1000u);
  // EXPECT, not ASSERT, so that one run reports all the names the lists lack, not just the first.
  for (const std::string& name : scanned) EXPECT_TRUE(refused.count(name)) << name;

  // The command has the lists compiled in: the names that broke builds (with g++, which
  // always defines _GNU_SOURCE, with windows.h, and in Release builds), and a sample.
  work.write("data.bin", "x");
  std::vector<std::string> sample = {"lround", "sinf",          "cabs",  "wcslen",
                                     "vfork",  "feclearexcept", "index", "towlower"};
  for (const char* name :
       {"clone", "exp10", "asprintf", "dup3", "canonicalize_file_name", "program_invocation_name",
        "SYS_read", "near", "far", "interface", "hyper", "NDEBUG"}) {
    sample.push_back(name);
  }
  // Each sampled name costs a run of the command, so only every 211th scanned name is tried: 1001
  // names would give indexes 0, 211, 422, 633 and 844, five runs.
  for (std::size_t i = 0; i < scanned.size(); i += 211) sample.push_back(scanned[i]);
  for (const std::string& name : sample) {
    const ProcessResult result =
        embed({"--name", name, "--output-dir", ".", "data.bin"}, work.path());
    EXPECT_EQ(result.status, 2) << name;
    // The whole error text is compared, so a second line or another reason fails too, even when
    // the status is right.
    EXPECT_EQ(result.err, "tolven-embed: the variable name '" + name + "' " + kLibraryRefusal);
  }
}

TEST(EmbedValuesTest, RefusedValuesStopAtOnceWithTheReasonOnOneLine) {
  TempFolder work;
  work.write("data.bin", "x");
  // Made before the snapshot is taken below, so that the folder itself cannot count as a change
  // left by a refused run.
  fs::create_directories(work.file("out"));
  // One refused command line. The arguments hold only the values under test, as the loop below
  // adds the output folder and the input file; err is the complete expected error text.
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string help = " (see tolven-embed --help)\n";
  // This and the two reasons after it begin with the quote that closes the section's name, so a
  // message is put together as "tolven-embed: --section '" + ".bss" + zeros.
  const std::string zeros =
      "' holds no initialized data (the loader fills it with zeros); place the data in a section "
      "of read-only data" +
      help;
  const std::string threads =
      "' holds thread-local data (each thread gets its own copy); place the data in a section of "
      "read-only data" +
      help;
  const std::string startUp =
      "' is run at start-up or exit (what it holds is called as code); place the data in a "
      "section of read-only data" +
      help;
  // Rows whose message or options differ from the plain --section pattern; the section lists are
  // appended further down. The empty --bundle value is passed as an argument of its own, so it is
  // an empty value and not a missing one. The unknown option holds a line feed and an escape byte,
  // which must come out as \n and \x1b to keep the message on one line. TOLVEN_EMBED_LABEL shows
  // that the tolven_ prefix is refused in upper case too.
  std::vector<Case> cases = {
      {{"--assembler", "--section", ".bss"}, "tolven-embed: --section '.bss" + zeros},
      {{"--assembler", "--section", ".persistent.bss"},
       "tolven-embed: --section '.persistent.bss" + zeros},
      {{"--shared", "and"},
       "tolven-embed: --shared: the macro name 'and' is a keyword, a standard macro or a name of "
       "the C, C++ or POSIX library" +
           help},
      {{"--shared", "TOLVEN_EMBED_LABEL"},
       "tolven-embed: --shared: the macro name 'TOLVEN_EMBED_LABEL' belongs to the generated code "
       "(it begins with tolven_)" +
           help},
      {{"--bundle", ""}, "tolven-embed: --bundle needs a value" + help},
      {{"--bo\ngus\x1b[2J"}, "tolven-embed: unknown option '--bo\\ngus\\x1b[2J'" + help},
      {{"--name", "tolven_resource"},
       "tolven-embed: the variable name 'tolven_resource' belongs to the generated code (it begins "
       "with tolven_); give another with --name or --prefix\n"},
      {{"--name", "tolven_embed_needs_the_default_character_sets"},
       "tolven-embed: the variable name 'tolven_embed_needs_the_default_character_sets' belongs to "
       "the generated code (it begins with tolven_); give another with --name or --prefix\n"},
      {{"--name", "_gitkeep"},
       "tolven-embed: the variable name '_gitkeep' is reserved for the compiler and its library "
       "(it begins with _); give another with --name or --prefix\n"},
      {{"--name", "libintl"},
       "tolven-embed: the variable name 'libintl' would name a header that hides the standard "
       "<libintl.h>; give another with --name or --prefix\n"},
      {{"--bundle", "tolven_resource"},
       "tolven-embed: the bundle name 'tolven_resource' belongs to the generated code (it begins "
       "with tolven_); give another with --bundle\n"},
  };
  // What gcc's or clang's assembler makes a section without contents, or what the linkers
  // place among zeros (ELF's .name and COFF's $name forms too); what each thread has its own
  // copy of; what the loader or the C runtime calls at start-up or exit. Mach-O's
  // segment,section is judged by its section.
  const std::vector<std::pair<std::string, std::vector<std::string>>> sections = {
      {zeros,
       {".bss",
        ".bss.firmware",
        ".bss$x",
        ".sbss",
        ".sbss.x",
        ".tbss",
        ".tbss.x",
        ".lbss.x",
        ".noinit",
        ".noinit.x",
        ".persistent.bss",
        ".dynbss",
        "COMMON",
        ".gnu.linkonce.b",
        ".gnu.linkonce.b.x",
        ".gnu.linkonce.sb.x",
        ".gnu.linkonce.tb.x",
        ".gnu.linkonce.lb.x",
        ".gnu.linkonce.n.x",
        ".llvm.linkonce.b.x",
        "__DATA,__bss",
        "__DATA,__common",
        "__DATA,__thread_bss,thread_local_zerofill"}},
      {threads,
       {".tdata", ".tdata.x", ".gnu.linkonce.td.x", ".llvm.linkonce.td.x", ".tls", ".tls$x",
        "__DATA,__thread_data", "__DATA,__thread_vars"}},
      {startUp,
       {".init_array", ".init_array.00100", ".fini_array", ".preinit_array", ".ctors",
        ".ctors.65535", ".dtors", ".init", ".fini", ".CRT$XCU", ".CRT$XIA", ".CRT$XLB", ".CRT$XTZ",
        "__DATA,__mod_init_func", "__DATA,__mod_term_func"}},
  };
  // Turns each listed section into a case without --assembler, so these rows cover the array form;
  // the first two rows of the table above cover the assembler form.
  for (const auto& [reason, names] : sections) {
    for (const std::string& name : names) {
      cases.push_back({{"--section", name}, "tolven-embed: --section '" + name + reason});
    }
  }
  // Taken once, after the input is written, and compared after each run. A file left behind by one
  // refused run therefore makes the rows after it fail as well; the first failing row is the one
  // to look at.
  const auto before = work.snapshot();
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // Completes the command with an output folder and an input that exists, so that the value
    // under test is what gets it refused.
    arguments.insert(arguments.end(), {"--output-dir", "out", "data.bin"});
    const ProcessResult result = embed(arguments, work.path());
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(work.snapshot(), before) << c.err;
  }
  // An input that cannot be opened gives status 1, where a refused value gives 2. The line feed
  // and the carriage return in its name are printed as \n and \x0d, so this message stays on one
  // line too.
  const ProcessResult missing = embed({"--output-dir", "out", "no\nsuch\r.bin"}, work.path());
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "tolven-embed: no\\nsuch\\x0d.bin: cannot open: No such file or directory\n");
}

// Names next to the refused ones are sections of data like any other: with gcc and clang,
// in the array and the assembler form, the program reads back the bytes.
TEST(EmbedValuesTest, SectionsBesideTheRefusedOnesHoldTheBytes) {
  TempFolder work;
  work.write("data.bin", "ABCDEFGH");
  // The declarations, the checks and the source list grow together, one entry for each embed, so a
  // single program tests all of them: nine sections in two forms give data0 to data17.
  std::string declarations = "#include <string.h>\n";
  std::string checks = "int main(void) {\n  int wrong = 0;\n";
  std::vector<std::string> sources;
  int count = 0;
  for (const char* section : {".bssx", ".bss_table", ".rodata.bss", ".persistent", ".persistent.x",
                              ".init_array_table", ".tdatax", ".ctorsx", ".crt_table"}) {
    for (const char* form : {"", "--assembler"}) {
      const std::string name = "data" + std::to_string(count++);
      std::vector<std::string> arguments = {"--section", section,        "--name",
                                            name,        "--output-dir", "."};
      // The empty string stands for the array form and must add nothing, since an empty argument
      // would still reach the command as an argument.
      if (*form != '\0') arguments.push_back(form);
      arguments.push_back("data.bin");
      const ProcessResult result = embed(arguments, work.path());
      ASSERT_EQ(result.status, 0) << section << ": " << result.err;
      declarations += "#include \"" + name + ".h\"\n";
      // Each embed whose bytes differ adds 1, so the program's exit status is the number of wrong
      // ones. With 18 embeds it stays far below 256, where an exit status would wrap round to 0.
      checks += "  wrong += memcmp(" + name + ", \"ABCDEFGH\", 8) != 0;\n";
      sources.push_back(name + ".c");
    }
  }
  work.write("main.c", declarations + checks + "  return wrong;\n}\n");
  for (const std::string compiler : {"gcc", "clang"}) {
    // A compiler that is not installed is passed over without a message; with neither of them, the
    // test checks only that the command accepted the sections.
    if (!have(compiler)) continue;
    SCOPED_TRACE(compiler);
    std::vector<std::string> command = {compiler, "-O1", "-o", "program", "main.c"};
    command.insert(command.end(), sources.begin(), sources.end());
    const ProcessResult built = runProcess(command, work.path());
    ASSERT_EQ(built.status, 0) << built.err;
    const ProcessResult ran = runProcess({work.file("program")}, work.path());
    EXPECT_EQ(ran.status, 0) << "a section read back other bytes";
  }
}

// Names from files, and names a user picks, next to every header a program may include.
TEST(EmbedValuesTest, AcceptedNamesCompileBesideTheLibraryHeaders) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  // One name to embed. The expected name is used for the generated .h and .c files, for the
  // variable and its _size in the test programs, and in the file's contents.
  struct Case {
    std::string file;
    std::string name;  // empty: derived from the file's name
    std::string expected;
    bool mayBeRefused = false;  // with the library message, and then left out
  };
  // Rows with an empty name show how one is derived: 1.bin gets data_ in front because an
  // identifier cannot begin with a digit, and __init__.py becomes init___py, with its dot turned
  // into an underscore and its leading underscores gone.
  std::vector<Case> cases = {
      {"1.bin", "", "data_1_bin"},
      {".gitkeep", "", "gitkeep"},
      {"__init__.py", "", "init___py"},
      {"logo.png", "", "logo_png"},
      {"x", "font", "font"},
      {"x", "Int", "Int"},
      {"x", "exit_code", "exit_code"},
      {"x", "stdout_log", "stdout_log"},
      {"x", "OFF", "OFF"},
      {"x", "index_html", "index_html"},
      {"x", "sinf_table", "sinf_table"},
      {"x", "firmware", "firmware"},
      {"clone.bin", "", "clone_bin"},
      {"interface.png", "", "interface_png"},
      {"x", "near_field", "near_field"},
      {"x", "Exp10", "Exp10"},
  };
  // The library headers come before the generated ones, which are appended in the loop below. In
  // that order a library macro or declaration is already in force when an embed's header is read,
  // so a clash stops the build.
  std::string includes =
      "#include <complex.h>\n#include <fenv.h>\n#include <math.h>\n#include <stdio.h>\n"
      "#include <stdlib.h>\n#include <string.h>\n#include <wchar.h>\n#include <wctype.h>\n"
      "#include <unistd.h>\n#include <pthread.h>\n#include <signal.h>\n#include <libintl.h>\n";
  // Uses each embed's array and size in an expression, so that a macro that rewrites the name is
  // met there as well as in the declaration. The programs are only built and linked, not run.
  std::string sum = "int main(void) {\n  unsigned long total = 0;\n";
  std::vector<std::string> sources;
  // Names that glibc's GNU extensions, the C++ headers, build flags or windows.h use: each
  // is refused, or it compiles beside them like the others.
  for (const char* name :
       {"clone", "exp10", "asprintf", "dup3", "canonicalize_file_name", "program_invocation_name",
        "SYS_read", "near", "far", "interface", "hyper", "small", "NDEBUG"}) {
    cases.push_back({"x", name, name, true});
  }
  std::vector<Case> accepted;
  for (const Case& c : cases) {
    // Many rows share the file x and overwrite it, which works because each row is embedded before
    // the next one writes.
    work.write(c.file, "bytes of " + c.expected);
    std::vector<std::string> arguments = {"--output-dir", "out"};
    if (!c.name.empty()) arguments.insert(arguments.end(), {"--name", c.name});
    arguments.insert(arguments.end(), {"--", c.file});
    const ProcessResult result = embed(arguments, work.path());
    // Only the exact library refusal lets a row drop out, and only a row marked for it; any other
    // failure reaches the ASSERT below. The continue comes before the headers, the sum and the
    // sources are extended, so the test programs never mention a name that has no generated files.
    if (c.mayBeRefused &&
        result.err == "tolven-embed: the variable name '" + c.name + "' " + kLibraryRefusal) {
      continue;
    }
    accepted.push_back(c);
    ASSERT_EQ(result.status, 0) << c.file << ": " << result.err;
    ASSERT_TRUE(work.exists("out/" + c.expected + ".h")) << c.file;
    includes += "#include \"" + c.expected + ".h\"\n";
    sum += "  total += " + c.expected + "_size + " + c.expected + "[0];\n";
    sources.push_back("out/" + c.expected + ".c");
  }
  work.write("main.c", includes + sum + "  return total == 0;\n}\n");
  for (const std::string& compiler : splitList(TOLVEN_C_COMPILERS)) {
    if (compiler.find("tcc") != std::string::npos) continue;  // its headers are glibc's too
    SCOPED_TRACE(compiler);
    std::vector<std::string> command = {compiler, "-Wall", "-Wextra", "-Werror", "-Iout"};
    // -Weverything turns on all of clang's warnings, and -Werror makes each an error, so the ones
    // that do not matter here are switched off by name. -Wno-unknown-warning-option lets a clang
    // that does not know one of those names go on.
    if (compiler.find("clang") != std::string::npos) {
      command.insert(command.end(), {"-Weverything", "-Wno-unknown-warning-option",
                                     "-Wno-declaration-after-statement", "-Wno-unsafe-buffer-usage",
                                     "-Wno-padded"});
    }
    command.insert(command.end(), sources.begin(), sources.end());
    command.insert(command.end(), {"main.c", "-o", "program", "-lm"});
    const ProcessResult built = runProcess(command, work.path());
    EXPECT_EQ(built.status, 0) << built.err;
  }

  // g++ always defines _GNU_SOURCE, and the C++ headers bring in glibc's GNU extensions;
  // builds define NDEBUG; windows.h defines lower-case macros (near, far, interface).
  std::string cxxIncludes =
      "#include <algorithm>\n#include <atomic>\n#include <chrono>\n#include <cmath>\n"
      "#include <cstdio>\n#include <cstdlib>\n#include <cstring>\n#include <filesystem>\n"
      "#include <fstream>\n#include <iostream>\n#include <mutex>\n#include <random>\n"
      "#include <semaphore>\n#include <string>\n#include <thread>\n#include <vector>\n" +
      includes;
  work.write("main.cpp", cxxIncludes + sum + "  return total == 0;\n}\n");
  for (const std::string& compiler : splitList(TOLVEN_CXX_COMPILERS)) {
    SCOPED_TRACE(compiler);
    // "-x c++" applies to the inputs after it, so it must precede the sources: the generated .c
    // files are then compiled as C++, and their names meet that language's rules too.
    std::vector<std::string> command = {compiler,  "-std=gnu++20", "-DNDEBUG", "-Wall", "-Wextra",
                                        "-Werror", "-Iout",        "-x",       "c++"};
    command.insert(command.end(), sources.begin(), sources.end());
    command.insert(command.end(), {"main.cpp", "-o", "program", "-pthread"});
    const ProcessResult built = runProcess(command, work.path());
    EXPECT_EQ(built.status, 0) << built.err;
  }
  if (have("x86_64-w64-mingw32-gcc")) {
    // winsock2.h has to come before windows.h, which may otherwise bring in the older winsock.h,
    // whose declarations conflict with it.
    std::string windowsIncludes = "#include <winsock2.h>\n#include <windows.h>\n";
    // Lists the accepted headers again instead of reusing the earlier text, which also includes
    // headers such as libintl.h that a MinGW installation need not have.
    for (const Case& c : accepted) windowsIncludes += "#include \"" + c.expected + ".h\"\n";
    work.write("windows.c", windowsIncludes + sum + "  return total == 0;\n}\n");
    std::vector<std::string> command = {
        "x86_64-w64-mingw32-gcc", "-DNDEBUG", "-Wall", "-Wextra", "-Werror", "-Iout"};
    command.insert(command.end(), sources.begin(), sources.end());
    command.insert(command.end(), {"windows.c", "-o", "program.exe"});
    const ProcessResult built = runProcess(command, work.path());
    EXPECT_EQ(built.status, 0) << built.err;
  }
}

// A comma belongs to Mach-O's "segment,section": elsewhere the build stops with the reason.
TEST(EmbedValuesTest, AMachOSectionNameStopsAnotherFormatsBuild) {
  TempFolder work;
  work.write("data.bin", "bytes");
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{}, std::vector<std::string>{"--assembler"}}) {
    std::vector<std::string> arguments = form;
    arguments.insert(arguments.end(),
                     {"--section", "__DATA,__const", "--output-dir", ".", "data.bin"});
    // The command itself accepts the name; it is the build of the generated file that must fail.
    // The test thus expects a cc whose object format is not Mach-O.
    ASSERT_EQ(embed(arguments, work.path()).status, 0);
    const ProcessResult built = runProcess({"cc", "-c", "data_bin.c"}, work.path());
    EXPECT_NE(built.status, 0);
    // Searches for the reason instead of comparing the whole text, because the compiler or
    // assembler puts its own words around it.
    EXPECT_NE(built.err.find("the section __DATA,__const is a Mach-O segment,section name"),
              std::string::npos)
        << built.err;
  }
}

// Two libraries built with hidden visibility that embed the same name read their own bytes,
// whatever the form; exported (--shared) data stays visible to the program.
TEST(EmbedValuesTest, EachSharedLibraryReadsItsOwnEmbedUnderHiddenVisibility) {
  TempFolder work;
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{}, std::vector<std::string>{"--assembler"}}) {
    SCOPED_TRACE(form.empty() ? "array" : form[0]);
    // Each library embeds its own name as its contents, so the text printed at the end tells whose
    // bytes each accessor returned.
    for (const std::string library : {"one", "two"}) {
      fs::create_directories(work.file(library));
      work.write(library + "/blob.txt", library);
      std::vector<std::string> arguments = form;
      arguments.insert(arguments.end(),
                       {"--name", "blob", "--output-dir", library, library + "/blob.txt"});
      ASSERT_EQ(embed(arguments, work.path()).status, 0);
      // Only the accessor is exported. If blob were exported from both libraries, the dynamic
      // linker could bind both uses to the first one loaded, and the program would print "one
      // one".
      work.write(library + "/lib.c",
                 "#include \"blob.h\"\n__attribute__((visibility(\"default\"))) "
                 "const unsigned char *" +
                     library + "_blob(void) { return blob; }\n");
      const ProcessResult built =
          runProcess({"cc", "-Wa,-I" + library, "-shared", "-fPIC", "-fvisibility=hidden", "-o",
                      "lib" + library + ".so", library + "/lib.c", library + "/blob.c"},
                     work.path());
      ASSERT_EQ(built.status, 0) << built.err;
    }
    // The program reaches the data through the accessors alone. "%.3s" stops after three bytes,
    // the length of both "one" and "two", so no terminating zero is needed.
    work.write("main.c",
               "#include <stdio.h>\nconst unsigned char *one_blob(void);\nconst unsigned char "
               "*two_blob(void);\nint main(void) { printf(\"%.3s %.3s\", (const char *)one_blob(), "
               "(const char *)two_blob()); return 0; }\n");
    // -L. lets the linker find the two libraries, and the rpath lets the loader find them in the
    // temporary folder when the program runs; one does not replace the other.
    ASSERT_EQ(runProcess({"cc", "-o", "program", "main.c", "-L.", "-lone", "-ltwo",
                          "-Wl,-rpath," + work.path()},
                         work.path())
                  .status,
              0);
    const ProcessResult run = runProcess({work.file("program")}, work.path());
    EXPECT_EQ(run.out, "one two");
  }
}

}  // namespace
}  // namespace tolven::testing
