#pragma once

// Running tolven-embed in a test's folder and reading back what it wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "process_runner.hpp"
#include "testing/output_decoder.hpp"

namespace tolven::testing {

inline ProcessResult embed(std::vector<std::string> arguments, const std::string& folder) {
  arguments.insert(arguments.begin(), TOLVEN_EMBED_EXECUTABLE);
  return runProcess(arguments, folder);
}

// What NAME.c and NAME.h in `folder` say: the data read back as a compiler would, and the size.
struct Generated {
  std::string data;
  std::string size;
  bool wellFormed = false;
};

inline Generated readGenerated(const TempFolder& work, const std::string& name, bool stringForm) {
  Generated generated;
  const DecodedEmbed decoded = decodeEmbed(work.read("out/" + name + ".c"),
                                           work.read("out/" + name + ".h"), name, stringForm);
  if (!decoded.data || !decoded.size) return generated;
  generated.data = *decoded.data;
  generated.size = *decoded.size;
  // C has no empty array: empty data is one zero item that the size leaves out.
  if (generated.size == "0" && !stringForm && generated.data == std::string(1, '\0')) {
    generated.data.clear();
  }
  generated.wellFormed = true;
  return generated;
}

// The names in `folder`, sorted.
inline std::vector<std::string> namesIn(const TempFolder& work, const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(work.file(folder))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The assembler form's snapshot of `name` in `folder`: NAME.<digest>.bin, the only one.
inline std::string snapshotOf(const TempFolder& work, const std::string& folder,
                              const std::string& name) {
  std::string found;
  for (const std::string& file : namesIn(work, folder)) {
    // NAME.<32 hex digits>.bin
    if (file.rfind(name + ".", 0) == 0 && file.size() == name.size() + 37 &&
        file.substr(file.size() - 4) == ".bin") {
      EXPECT_EQ(found, "") << "two snapshots: " << found << " and " << file;
      found = file;
    }
  }
  return found;
}

}  // namespace tolven::testing
