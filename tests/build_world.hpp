#pragma once

// Helpers for the tests that build whole projects with CMake.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.hpp"
#include "testing/test_bytes.hpp"

namespace tolven::testing {

inline ProcessResult expectSuccess(const std::vector<std::string>& command,
                                   const std::string& folder) {
  ProcessResult result = runProcess(command, folder);
  EXPECT_EQ(result.status, 0) << command[0] << " " << (command.size() > 1 ? command[1] : "") << "\n"
                              << result.out << result.err;
  return result;
}

// `text` with each line end made a space and runs of spaces made one: CMake folds long
// messages over lines, so they are compared so.
inline std::string folded(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') c = ' ';
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  }
  return out;
}

// A C program that writes the listed embedded variables' bytes to standard output, in
// order. It checks that no header it includes smuggled in a packing pragma.
inline std::string readBackProgram(const std::vector<std::string>& variables) {
  std::string program = "#include <stdio.h>\n";
  for (const std::string& v : variables) program += "#include \"" + v + ".h\"\n";
  program +=
      "struct probe { char c; int i; };\n"
      "typedef char no_packing_pragma[sizeof(struct probe) == 2 * sizeof(int) ? 1 : -1];\n"
      "int main(void) {\n  int ok = 1;\n";
  for (const std::string& v : variables) {
    program += "  ok = ok && fwrite(" + v + ", 1, " + v + "_size, stdout) == " + v + "_size;\n";
  }
  return program + "  return ok ? 0 : 1;\n}\n";
}

// A row's label as a test name: its words in camel case, letters and digits only.
inline std::string testNameOf(const std::string& label) {
  std::string name;
  bool wordStart = true;
  for (char c : label) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) {
      wordStart = true;
      continue;
    }
    name += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    wordStart = false;
  }
  return name;
}

// True when `program` is on PATH.
inline bool have(const std::string& program) {
  return runProcess({"sh", "-c", "command -v " + program}, ".").status == 0;
}

// The generator options for CMake: Ninja where there is one, else CMake's default.
inline std::vector<std::string> ninjaIfAny() {
  if (have("ninja")) return {"-G", "Ninja"};
  return {};
}

// A configure command with Ninja where there is one.
inline std::vector<std::string> withGenerator(std::vector<std::string> command) {
  for (const std::string& option : ninjaIfAny()) command.push_back(option);
  return command;
}

// `meson setup build` in `folder`, with `environment` ("NAME=value" items) added. The
// compilers are named, so Meson does not wrap them in a compiler cache it finds on PATH:
// the cache would write outside the test's folder and, under load, time out starting.
inline ProcessResult mesonSetup(const std::string& folder,
                                const std::vector<std::string>& environment = {}) {
  std::vector<std::string> command = {"env", "CC=cc", "CXX=c++"};
  command.insert(command.end(), environment.begin(), environment.end());
  for (const char* word : {"meson", "setup", "build"}) command.emplace_back(word);
  return runProcess(command, folder);
}

// `command` (wine or wineserver, and its arguments) run by `env` with a wine prefix of the
// test's own at `prefix`: quiet, no installer dialogs, and no desktop menus or file types,
// which wine would otherwise write under $HOME, nor server folders left in /tmp (they go
// to the folder that holds the prefix).
inline std::vector<std::string> underWine(const std::string& prefix,
                                          const std::vector<std::string>& command) {
  std::vector<std::string> line = {"env",
                                   "WINEPREFIX=" + prefix,
                                   "TMPDIR=" + std::filesystem::path(prefix).parent_path().string(),
                                   "WINEDEBUG=-all",
                                   "WINEDLLOVERRIDES=mscoree,mshtml=,winemenubuilder.exe=d",
                                   "XDG_CONFIG_HOME=" + prefix + "/xdg-config",
                                   "XDG_DATA_HOME=" + prefix + "/xdg-data"};
  line.insert(line.end(), command.begin(), command.end());
  return line;
}

// Installs the tool under test into `prefix`, as `cmake --install` does.
inline bool installInto(const std::string& prefix) {
  return expectSuccess({CMAKE_COMMAND, "--install", TOLVEN_BUILD_DIR, "--prefix", prefix}, ".")
             .status == 0;
}

// TOLVEN installed once for the whole test program, for the tests whose projects find it
// rather than build it: one environment, however many files use it.
class InstalledPackage : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(installInto(prefix.file("install"))); }
  std::string path() const { return "-DCMAKE_PREFIX_PATH=" + prefix.file("install"); }
  TempFolder prefix;
};
inline InstalledPackage* const installed =
    static_cast<InstalledPackage*>(::testing::AddGlobalTestEnvironment(new InstalledPackage));

}  // namespace tolven::testing
