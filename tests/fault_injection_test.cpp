// The real disk code under faults that only the operating system can produce: strace
// makes chosen system calls of the built executable fail, or be interrupted, and each
// row checks the status, the console text and the destination's bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "process_runner.hpp"
#include "testing/console_text.hpp"
#include "testing/test_bytes.hpp"

namespace tolven::testing {
namespace {

const std::string kDiskFull = "\nCannot write to destination file! Disk full?";

// The calls of one traced run, numbered per system call as strace counts them for
// `when=`: for each call of the tool's own files, its number.
struct Trace {
  std::vector<int> sourceReads, destinationWrites, consoleWrites;
  int destinationOpen = 0, destinationClose = 0;
  int firstRead = 0, firstWrite = 0;
};

Trace parseTrace(const std::string& text, const std::string& source,
                 const std::string& destination) {
  Trace trace;
  std::map<std::string, int> counts;
  std::map<std::string, std::string> files;  // descriptor -> name
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::size_t paren = line.find('(');
    if (paren == std::string::npos || line.starts_with("+++") || line.starts_with("---")) continue;
    const std::string call = line.substr(0, paren);
    const int number = ++counts[call];
    const std::size_t result = line.rfind(" = ");
    if (call == "openat") {
      for (const std::string& name : {source, destination}) {
        if (line.find("\"" + name + "\"") == std::string::npos) continue;
        if (name == destination) trace.destinationOpen = number;
        if (result != std::string::npos) files[line.substr(result + 3)] = name;
      }
      continue;
    }
    const std::string fd = line.substr(paren + 1, line.find_first_of(",)", paren) - paren - 1);
    const std::string file = fd == "1" ? "console" : files.count(fd) ? files[fd] : "";
    if (call == "read" && file == source) {
      if (trace.firstRead == 0) trace.firstRead = number;
      trace.sourceReads.push_back(number);
    } else if (call == "write") {
      if (trace.firstWrite == 0) trace.firstWrite = number;
      if (file == destination) trace.destinationWrites.push_back(number);
      if (file == "console") trace.consoleWrites.push_back(number);
    } else if (call == "close" && file == destination) {
      trace.destinationClose = number;
      files.erase(fd);
    }
  }
  return trace;
}

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testingWindowsBuild()) GTEST_SKIP() << "strace traces the Linux build only";
    if (runProcess({"strace", "-V"}, folder.path()).status != 0) {
      GTEST_SKIP() << "strace is not installed (Debian package strace)";
    }
    data = pseudoRandomBytes(kLength, 1);
    folder.write("big.bin", data);
  }

  // Runs the tool under strace with `injections`, into a fresh destination.
  ProcessResult traced(const std::vector<std::string>& injections) {
    std::filesystem::remove(folder.file("out.c"));
    // LeakSanitizer cannot run under a tracer; the sanitizer build checks leaks elsewhere.
    std::vector<std::string> command = {
        "env", "ASAN_OPTIONS=detect_leaks=0",  "strace", "-qq", "-o", "trace.txt",
        "-e",  "trace=openat,read,write,close"};
    for (const std::string& injection : injections)
      command.insert(command.end(), {"-e", injection});
    for (const std::string& word : tolvenCommand()) command.push_back(word);
    command.insert(command.end(), {"big.bin", "out.c"});
    return runProcess(command, folder.path());
  }

  static constexpr unsigned kLength = 1u << 20;  // several reads and several 2 MiB writes
  TempFolder folder;
  std::string data;
};

std::string announcement() {
  return "Source file contains 1048576 bytes. In progress...\n" + kScale;
}

// The console of a run whose bar stopped somewhere, then `ending`.
void expectShortBarThen(const std::string& console, const std::string& ending) {
  ASSERT_TRUE(console.starts_with(announcement())) << console;
  ASSERT_TRUE(console.ends_with("\n" + ending)) << console;
  std::string bar = console.substr(announcement().size(),
                                   console.size() - announcement().size() - ending.size() - 1);
  EXPECT_LE(bar.size(), 50u);
  EXPECT_EQ(bar.find_first_not_of('='), std::string::npos) << bar;
}

TEST_F(FaultInjectionTest, SystemCallFaultsGiveTheirStatusTextAndBytes) {
  ProcessResult clean = traced({});
  ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
  const std::string cleanOutput = folder.read("out.c");
  const std::string cleanConsole = clean.out;
  const Trace trace = parseTrace(folder.read("trace.txt"), "big.bin", "out.c");
  ASSERT_GE(trace.sourceReads.size(), 3u);
  ASSERT_GE(trace.destinationWrites.size(), 3u);
  ASSERT_GT(trace.destinationClose, 0);
  const auto& writes = trace.destinationWrites;
  auto at = [](const char* rule, int number) { return std::string(rule) + std::to_string(number); };

  for (int write : {writes.front(), writes[writes.size() / 2], writes.back()}) {
    SCOPED_TRACE("ENOSPC on write " + std::to_string(write));
    ProcessResult run = traced({at("inject=write:error=ENOSPC:when=", write)});
    EXPECT_EQ(run.status, 1);
    expectShortBarThen(run.out, kDiskFull);
    const std::string output = folder.read("out.c");
    EXPECT_LT(output.size(), cleanOutput.size());
    EXPECT_TRUE(cleanOutput.starts_with(output));
  }
  {
    SCOPED_TRACE("EIO on a middle read");
    ProcessResult run = traced(
        {at("inject=read:error=EIO:when=", trace.sourceReads[trace.sourceReads.size() / 2])});
    EXPECT_EQ(run.status, 2);
    expectShortBarThen(run.out, "\nERROR: Serious input error encountered!\n");
    const std::string output = folder.read("out.c");
    const std::string epilogue = "\n\t};";
    ASSERT_TRUE(output.ends_with(epilogue));
    EXPECT_TRUE(cleanOutput.starts_with(output.substr(0, output.size() - epilogue.size())));
    EXPECT_LT(output.size(), cleanOutput.size() * 3 / 4);
  }
  {
    SCOPED_TRACE("EIO on closing the destination");
    ProcessResult run = traced({at("inject=close:error=EIO:when=", trace.destinationClose)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, announcement() + std::string(50, '=') + "\n" + kDiskFull);
    EXPECT_TRUE(folder.read("out.c") == cleanOutput) << "not the clean run's bytes";
  }
  {
    // Every second call from the tool's first one on is interrupted; each retry goes through.
    SCOPED_TRACE("EINTR on every read and write");
    ProcessResult run = traced({at("inject=read:error=EINTR:when=", trace.firstRead) + "+2",
                                at("inject=write:error=EINTR:when=", trace.firstWrite) + "+2"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, cleanConsole);
    EXPECT_TRUE(folder.read("out.c") == cleanOutput) << "not the clean run's bytes";
    const Trace interrupted = parseTrace(folder.read("trace.txt"), "big.bin", "out.c");
    EXPECT_EQ(interrupted.sourceReads.size(), 2 * trace.sourceReads.size());
    EXPECT_EQ(interrupted.consoleWrites.size(), 2 * trace.consoleWrites.size());
  }
}

TEST_F(FaultInjectionTest, LinkMadeWhileTheDestinationOpensCannotEmptyTheSource) {
  ProcessResult clean = traced({});
  ASSERT_EQ(clean.status, 0);
  const int open = parseTrace(folder.read("trace.txt"), "big.bin", "out.c").destinationOpen;
  ASSERT_GT(open, 0);
  std::filesystem::remove(folder.file("out.c"));
  folder.write("victim.bin", data);

  // The open of the destination waits a second; meanwhile its name becomes a hard link to
  // the source. Whichever comes first, the source must keep its bytes.
  std::string script = "env ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=openat";
  script += " -e inject=openat:delay_enter=1000000:when=" + std::to_string(open);
  script += " \"$@\" victim.bin out.c /d & sleep 0.3; ln -f victim.bin out.c; wait $!";
  std::vector<std::string> command = {"bash", "-c", script, "race"};
  for (const std::string& word : tolvenCommand()) command.push_back(word);
  ProcessResult run = runProcess(command, folder.path());
  EXPECT_TRUE(folder.read("victim.bin") == data) << "the source lost its bytes";
  if (run.status != 0) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "\nERROR: Destination file is the source file!");
  }
}

}  // namespace
}  // namespace tolven::testing
