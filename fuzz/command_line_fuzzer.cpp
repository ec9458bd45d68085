// Argument vectors made from the input, split at zero bytes, through the whole
// command-line stage: parsing, both checks and both defaults.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "fuzz_check.hpp"
#include "fuzz_words.hpp"
#include "testing/argument_vector.hpp"
#include "testing/recording_console.hpp"

using namespace tolven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"tolven"};
  for (std::string& word : wordsOf(data, size)) words.push_back(std::move(word));
  // Exact-size copies, so that AddressSanitizer sees any read past an argument.
  std::vector<std::unique_ptr<char[]>> storage;
  std::vector<const char*> argv;
  for (const std::string& w : words) {
    storage.emplace_back(new char[w.size() + 1]);
    std::copy(w.c_str(), w.c_str() + w.size() + 1, storage.back().get());
    argv.push_back(storage.back().get());
  }

  Options options;
  RecordingConsole console;
  EarlyEnd end = readCommandLine(static_cast<int>(argv.size()), argv.data(), options, console);

  FUZZ_CHECK(!end || *end == ExitStatus::kError || *end == ExitStatus::kUsageShown);
  FUZZ_CHECK(!end || !console.text().empty());  // every early end says why
  if (!end) {
    FUZZ_CHECK(!options.variableName.empty());
    FUZZ_CHECK(options.variableName.size() <= kMaxVariableNameLength);
    FUZZ_CHECK(options.outputName && options.form.tabStop <= 16);
    for (char c : options.variableName) {
      FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_');
    }
  }
  return 0;
}
