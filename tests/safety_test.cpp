// What no input may do to the tool: put code of its own into the output through the
// source name, make the console text land in the destination, or stop a conversion
// halfway because nobody reads the console or a limit on file sizes is reached.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "process_runner.hpp"
#include "testing/console_text.hpp"
#include "testing/test_bytes.hpp"

namespace tolven::testing {
namespace {

using Output = Streams::Output;

class SafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names with line ends, descriptors and named pipes are POSIX matters.
    if (testingWindowsBuild()) GTEST_SKIP() << "POSIX streams and names only";
  }

  // What a run with nothing unusual writes, for comparison.
  std::string cleanOutput(const std::string& source, const std::vector<std::string>& extra = {}) {
    TempFolder clean;
    clean.write("data.bin", folder.read(source));
    std::vector<std::string> arguments = {"data.bin", "clean.c"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    EXPECT_EQ(runTolven(arguments, clean.path()).status, 0);
    std::string text = clean.read("clean.c");
    // The header names the source; put this run's name in.
    std::string name = "Converted file: data.bin";
    return text.replace(text.find(name), name.size(), "Converted file: " + source);
  }

  // A shell command line with the tool as "$0".
  ProcessResult runShell(const std::string& script, Streams streams = {}) {
    std::vector<std::string> command = {"bash", "-c", script};
    for (const std::string& word : tolvenCommand()) command.push_back(word);
    return runProcess(command, folder.path(), streams);
  }

  TempFolder folder;
};

struct HostileName {
  const char* label;
  std::string path;        // folders are made as needed
  std::string headerName;  // how the header's comment shows it
};

// Each name tries to end the header comment and define `pwned`.
const std::vector<HostileName> kHostileNames = {
    {"comment closer", "x*/int pwned = 1;/*.bin", "x* /int pwned = 1;/*.bin"},
    {"two stars", "y**/int pwned = 2;/*.bin", "y** /int pwned = 2;/*.bin"},
    {"backslash line end", "d*\\\n/int pwned = 3;/*.bin", "d*\\ /int pwned = 3;/*.bin"},
    {"trigraph line end", "t*?\?/\n/int pwned = 4;/*.bin", "t*?\?/ /int pwned = 4;/*.bin"},
    {"carriage return", "c*\\\r/int pwned = 5;/*.bin", "c*\\ /int pwned = 5;/*.bin"},
    {"line end pair", "p*\\\r\n/int pwned = 6;/*.bin", "p*\\  /int pwned = 6;/*.bin"},
    {"trailing backslash", "e/data.bin\\", "e/data.bin\\"},
};

TEST_F(SafetyTest, HostileSourceNamesDefineNothingButTheArray) {
  std::string data;
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  // Every C compiler at hand, and the first once more with trigraphs on.
  std::vector<std::vector<std::string>> compilers;
  for (const std::string& compiler : splitList(TOLVEN_C_COMPILERS)) compilers.push_back({compiler});
  compilers.push_back({compilers.front().front(), "-std=c99", "-trigraphs"});

  for (const HostileName& name : kHostileNames) {
    SCOPED_TRACE(name.label);
    std::filesystem::create_directories(
        std::filesystem::path(folder.file(name.path)).parent_path());
    folder.write(name.path, data);
    ProcessResult run = runTolven({name.path, "data.c", "/d"}, folder.path());
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string output = folder.read("data.c");
    EXPECT_NE(output.find("\nConverted file: " + name.headerName + "\nStart offset=0\n"),
              std::string::npos)
        << output.substr(0, 120);

    for (const std::vector<std::string>& compiler : compilers) {
      SCOPED_TRACE(compiler.back());
      std::vector<std::string> object = compiler;
      object.insert(object.end(), {"-c", "-o", "data.o", "data.c"});
      ProcessResult compiled = runProcess(object, folder.path());
      ASSERT_EQ(compiled.status, 0) << compiled.err;
      ProcessResult symbols = runProcess({"nm", "-g", "--defined-only", "data.o"}, folder.path());
      ASSERT_EQ(symbols.status, 0);
      EXPECT_TRUE(symbols.out.ends_with(" ucharArray\n") &&
                  symbols.out.find('\n') == symbols.out.size() - 1)
          << symbols.out;

      folder.write("main.c",
                   "#include <stdio.h>\n#include \"data.c\"\n"
                   "int main(void) { fwrite(ucharArray, 1, sizeof ucharArray, stdout); }\n");
      std::vector<std::string> program = compiler;
      program.insert(program.end(), {"-o", "readback", "main.c"});
      ASSERT_EQ(runProcess(program, folder.path()).status, 0);
      EXPECT_TRUE(runProcess({folder.file("readback")}, folder.path()).out == data)
          << "other bytes";
    }
  }
}

// A long directory in the source name is never cut short: that would name another folder
// and put the destination beside a file the user never named.
TEST_F(SafetyTest, ALongDirectoryNeverLeadsToAnotherFile) {
  std::filesystem::create_directories(folder.file("ab/s"));
  folder.write("ab/s/a", "source bytes");
  folder.write("ab/a.c", "keep me");
  std::string deep;
  while (deep.size() < 252) deep += "./";
  for (const std::string& source : {deep + "ab/s/a", "./" + deep + "ab/s/a"}) {
    SCOPED_TRACE(source.size());
    const auto before = folder.snapshot();
    ProcessResult result = runTolven({source, "/d"}, folder.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              asText("\nERROR: Source file name is too long to derive the output file name!"));
    EXPECT_EQ(folder.snapshot(), before);
  }
}

// Under a tight limit on its address space the tool converts in a small buffer, or fails
// with its message before it opens a file, or cannot start at all: the destination it was
// to replace is never emptied for a conversion that does not take place.
TEST_F(SafetyTest, ShortOfMemoryItConvertsOrLeavesTheDestinationAlone) {
  std::string data;
  for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 131);
  folder.write("h.bin", data);
  auto limited = [this](int kilobytes) {
    folder.write("keep.c", "keep me");
    return runShell("ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" h.bin keep.c /d");
  };
  // Sanitizer builds reserve more address space than any such limit leaves.
  if (limited(1 << 16).status != 0) GTEST_SKIP() << "the tool does not start under a limit";
  const std::string converted = folder.read("keep.c");
  int refused = 0;
  for (int kilobytes = 1600; kilobytes <= 6000; kilobytes += 100) {
    SCOPED_TRACE(kilobytes);
    ProcessResult result = limited(kilobytes);
    if (result.status == 0) {
      EXPECT_TRUE(folder.read("keep.c") == converted);
    } else {
      EXPECT_EQ(folder.read("keep.c"), "keep me");
      if (result.status == 1) {
        ++refused;
        EXPECT_EQ(result.out, asText("\nERROR: Not enough memory to convert!"));
      }
    }
  }
  EXPECT_GT(refused, 0) << "no limit was tight enough for the message";
}

struct SizeLimitedRun {
  const char* label;
  bool embed;  // tolven-embed, else the tool
  std::vector<std::string> arguments;
  // The tool's console after its bar, tolven-embed's standard error.
  std::string ending;
  bool fullBar = false;  // the tool's output is held until its one write, after the last byte
};

// Under a limit on the size of the files a process writes (ulimit -f), a write past it
// fails as one to a full disk does, instead of killing the program: the tool reports the
// full disk and its destination holds the text that could be written; tolven-embed names
// the output it could not write and changes nothing.
TEST_F(SafetyTest, LimitOnFileSizesFailsAsAFullDiskDoes) {
  constexpr std::size_t kLimit = 64 << 10;                 // bash counts ulimit -f in KiB
  const std::string small = pseudoRandomBytes(100000, 1);  // some 500 KB of text
  const std::string big = pseudoRandomBytes(3u << 20, 2);  // several writes of 2 MiB
  const std::string diskFull = "\n\nCannot write to destination file! Disk full?";
  const std::vector<SizeLimitedRun> runs = {
      {"tool, array form", false, {"small.bin", "out.c"}, diskFull, true},
      {"tool, string form", false, {"big.bin", "out.c", "/z"}, diskFull},
      {"single embed",
       true,
       {"--output-dir", ".", "big.bin"},
       "tolven-embed: ./big_bin.c: cannot be written (disk full?)\n"},
      {"assembler form",
       true,
       {"--assembler", "--output-dir", ".", "big.bin"},
       "tolven-embed: ./big_bin.bin: cannot be written (disk full?)\n"},
      {"bundle",
       true,
       {"--bundle", "pack", "--output-dir", ".", "small.bin", "big.bin"},
       "tolven-embed: ./pack.0.c: cannot be written (disk full?)\n"},
  };
  for (const SizeLimitedRun& run : runs) {
    SCOPED_TRACE(run.label);
    TempFolder work;
    std::vector<std::string> program = tolvenCommand();
    if (run.embed) program = {TOLVEN_EMBED_EXECUTABLE};
    program.insert(program.end(), run.arguments.begin(), run.arguments.end());
    // Without a limit first: the tool's whole text, tolven-embed's outputs of other data.
    work.write("small.bin", run.embed ? "old" : small);
    work.write("big.bin", run.embed ? "old" : big);
    ASSERT_EQ(runProcess(program, work.path()).status, 0);
    const std::string clean = run.embed ? "" : work.read("out.c");
    std::filesystem::remove(work.file("out.c"));
    work.write("small.bin", small);
    work.write("big.bin", big);
    const auto before = work.snapshot();

    std::vector<std::string> limited = {
        "bash", "-c", "ulimit -f " + std::to_string(kLimit >> 10) + " && exec \"$0\" \"$@\""};
    limited.insert(limited.end(), program.begin(), program.end());
    const ProcessResult result = runProcess(limited, work.path());
    EXPECT_EQ(result.status, 1) << "-1: killed by a signal";
    if (run.embed) {
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, run.ending);
      EXPECT_EQ(work.snapshot(), before);
      continue;
    }
    EXPECT_EQ(result.err, "");
    const std::string announcement = "Source file contains " +
                                     std::to_string(work.read(run.arguments[0]).size()) +
                                     " bytes. In progress...\n" + kScale;
    const std::string& out = result.out;
    const bool framed = out.size() >= announcement.size() + run.ending.size() &&
                        out.starts_with(announcement) && out.ends_with(run.ending);
    EXPECT_TRUE(framed) << out;
    if (framed) {
      const std::string bar =
          out.substr(announcement.size(), out.size() - announcement.size() - run.ending.size());
      EXPECT_EQ(bar.find_first_not_of('='), std::string::npos) << bar;
      if (run.fullBar) {
        EXPECT_EQ(bar.size(), 50u);
      } else {
        EXPECT_LT(bar.size(), 50u);
      }
    }
    const std::string output = work.read("out.c");
    EXPECT_EQ(output.size(), kLimit);
    EXPECT_TRUE(clean.starts_with(output)) << "not the start of the clean run's text";
  }
}

TEST_F(SafetyTest, ClosedStandardStreamsNeverBecomeTheSourceOrTheDestination) {
  folder.write("small.bin", std::string(300, 'q'));
  ProcessResult run = runTolven({"small.bin", "s.c"}, folder.path(),
                                {.closeInput = true, .output = Output::kClosed});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.read("s.c"), cleanOutput("small.bin"));
}

TEST_F(SafetyTest, DestinationThatIsTheConsoleIsRefusedBeforeAnythingIsWritten) {
  const std::string refusal = "\nERROR: Destination file is the console output!";
  // Written through, /dev/stdout must lead to the process's own standard output: were it a
  // file (something on this machine replaced it), the run would write outside this folder.
  if (!std::filesystem::is_symlink("/dev/stdout")) {
    GTEST_SKIP() << "/dev/stdout is no link to the standard output on this machine";
  }
  folder.write("small.bin", std::string(300, 'q'));
  const std::string stdoutLink =
      std::filesystem::path("/dev/stdout").lexically_relative(folder.path()).string();
  for (const std::string& destination : {std::string("log.txt"), stdoutLink}) {
    SCOPED_TRACE(destination);
    ProcessResult run = runShell("\"$0\" small.bin " + destination + " /d > log.txt; echo $?");
    EXPECT_EQ(run.out, "1\n");
    EXPECT_EQ(folder.read("log.txt"), refusal);
  }
  // Console text into the very pipe that carries the console would be mixed up too.
  ProcessResult piped = runTolven({"small.bin", stdoutLink, "/d"}, folder.path());
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.out, refusal);

  // The null device as both is harmless.
  const std::string null =
      std::filesystem::path("/dev/null").lexically_relative(folder.path()).string();
  ProcessResult discarded = runShell("\"$0\" small.bin " + null + " /d > /dev/null; echo $?");
  EXPECT_EQ(discarded.out, "0\n");
}

TEST_F(SafetyTest, ReaderThatLeavesEarlyDoesNotStopTheConversion) {
  std::string data;
  for (unsigned i = 0; i < 3000000; ++i) data += static_cast<char>((i * 7919u) >> 5);
  folder.write("big.bin", data);
  for (const char* form : {"/x", "/z"}) {
    SCOPED_TRACE(form);
    ProcessResult run =
        runTolven({"big.bin", "big.c", "/d", form}, folder.path(), {.output = Output::kBrokenPipe});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(folder.read("big.c") == cleanOutput("big.bin", {form}))
        << "not the clean run's bytes";
  }
}

TEST_F(SafetyTest, NamedPipeDestinationWithoutReaderFailsAtOnce) {
  folder.write("small.bin", std::string(300, 'q'));
  ASSERT_EQ(mkfifo(folder.file("f.c").c_str(), 0600), 0);
  // A tool that waits for a reader is ended by timeout, which exits with 124.
  std::vector<std::string> command = {"timeout", "20"};
  for (const std::string& word : tolvenCommand()) command.push_back(word);
  command.insert(command.end(), {"small.bin", "f.c", "/d"});
  ProcessResult run = runProcess(command, folder.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "\nERROR: Cannot open destination file!\nCheck if file \"f.c\" already exists or use "
            "/d switch.");

  // With a reader it works as any destination does. The reader is this test, opened before
  // the tool starts; the output fits in the pipe's buffer, so the tool needs no one to
  // read while it runs.
  int reader = open(folder.file("f.c").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ProcessResult read = runTolven({"small.bin", "f.c", "/d"}, folder.path());
  std::string received;
  char buffer[65536];
  for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;) {
    received.append(buffer, static_cast<std::size_t>(got));
  }
  close(reader);
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(received, cleanOutput("small.bin"));
}

}  // namespace
}  // namespace tolven::testing
