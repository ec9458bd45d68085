#pragma once

// Argument vectors from lists of arguments, for tests and fuzzers.

#include <string>
#include <vector>

namespace tolven {

// The argument vector of "tolven" followed by `arguments`; valid while `arguments` lives.
inline std::vector<const char*> argumentVector(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"tolven"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return argv;
}

}  // namespace tolven
