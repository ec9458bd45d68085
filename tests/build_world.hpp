#pragma once

// Helpers for the tests that build whole projects with CMake.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process_runner.hpp"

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

// True when `program` is on PATH.
inline bool have(const std::string& program) {
  return runProcess({"sh", "-c", "command -v " + program}, ".").status == 0;
}

// The generator options for CMake: Ninja where there is one, else CMake's default.
inline std::vector<std::string> ninjaIfAny() {
  if (have("ninja")) return {"-G", "Ninja"};
  return {};
}

// Installs the tool under test into `prefix`, as `cmake --install` does.
inline bool installInto(const std::string& prefix) {
  return expectSuccess({CMAKE_COMMAND, "--install", TOLVEN_BUILD_DIR, "--prefix", prefix}, ".")
             .status == 0;
}

}  // namespace tolven::testing
