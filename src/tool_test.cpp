// The entry point's order, on the in-memory disk: the command-line stage ends a run before
// any file is touched, its warnings come before the conversion, and a run that gets through
// converts.

#include "tool.hpp"

#include <gtest/gtest.h>

#include "cli/options.hpp"
#include "testing/argument_vector.hpp"
#include "testing/fake_file_system.hpp"
#include "testing/recording_console.hpp"

namespace tolven {
namespace {

struct ToolRun {
  ExitStatus status;
  std::string console;
};

ToolRun run(FakeFileSystem& disk, const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = argumentVector(arguments);
  RecordingConsole console;
  ExitStatus status = runTool(static_cast<int>(argv.size()), argv.data(), console, disk);
  return {status, console.text()};
}

TEST(ToolTest, EachStageEndsTheRunBeforeTheNextAndTouchesNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    ExitStatus status;
    std::string startOfConsole;
  };
  const std::vector<Case> cases = {
      {{}, ExitStatus::kUsageShown, "TOLVEN"},
      {{"in.bin", "/q"}, ExitStatus::kError, "\nERROR: Invalid switch"},
      // The name check comes before the warnings and the tab-stop refusal.
      {{"in.bin", "/v:bad-name", "/x", "/z", "/t:99"},
       ExitStatus::kError,
       "\nERROR: The variable's name 'bad-name' is NOT a valid C-name!"},
      // The warnings come before the tab-stop refusal.
      {{"in.bin", "/x", "/z", "/t:99"}, ExitStatus::kError, "\nWARNING: /x option has no effect"},
  };
  for (const Case& c : cases) {
    FakeFileSystem disk;
    disk.files["in.bin"] = "some bytes";
    const auto before = disk.files;
    ToolRun result = run(disk, c.arguments);
    EXPECT_EQ(result.status, c.status) << result.console;
    EXPECT_TRUE(result.console.starts_with(c.startOfConsole)) << result.console;
    EXPECT_EQ(disk.files, before);
    EXPECT_TRUE(disk.events.empty());
  }
}

TEST(ToolTest, ARunThatGetsThroughWarnsFirstThenConvertsToTheDerivedName) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "some bytes";
  ToolRun result = run(disk, {"in.bin", "/x", "/z"});
  EXPECT_EQ(result.status, ExitStatus::kSuccess);
  const std::size_t warning = result.console.find("WARNING: /x option has no effect");
  const std::size_t conversion = result.console.find("Source file contains 10 bytes.");
  EXPECT_LT(warning, conversion);
  EXPECT_TRUE(result.console.ends_with("\nDone OK!\n"));
  EXPECT_NE(disk.files["in.c"].find("char szString[]="), std::string::npos);
}

}  // namespace
}  // namespace tolven
