// tolven-embed's command lines made from the input, split at zero bytes: parsed, and when
// they ask for a run, run on the in-memory disk, whose every file holds its own name's
// bytes. A run either succeeds with a header whose size is the bytes taken, or fails with
// one message, and refused names never reach a file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "embed/embed_options.hpp"
#include "embed/names.hpp"
#include "embed/run_bundle.hpp"
#include "embed/run_embed.hpp"
#include "fuzz_check.hpp"
#include "fuzz_words.hpp"
#include "testing/fake_embed_disk.hpp"

using namespace tolven::embed;

namespace {

std::uint64_t expectedSize(const EmbedOptions& options) {
  if (options.range) return options.range->end - options.range->start + 1;
  return options.input.size();
}

void checkSingleEmbed(const EmbedOptions& options, FakeEmbedDisk& disk, EmbedStatus status) {
  const std::string name = variableNameFor(options);
  if (!whyNameIsRefused(name).empty()) {
    FUZZ_CHECK(status == EmbedStatus::kBadArguments);
    FUZZ_CHECK(disk.staged.empty());
    return;
  }
  if (status != EmbedStatus::kSuccess) {
    FUZZ_CHECK(disk.committed.empty());
    return;
  }
  const std::string folder =
      options.outputDir.back() == '/' ? options.outputDir : options.outputDir + "/";
  // --stem names the files; the variable keeps its own name.
  const std::string stem = options.stem.empty() ? name : options.stem;
  auto header = disk.files.find(folder + stem + ".h");
  FUZZ_CHECK(header != disk.files.end());
  FUZZ_CHECK(disk.files.count(folder + stem + ".c") == 1);
  const std::string size = name + "_size = " + std::to_string(expectedSize(options)) + ";";
  FUZZ_CHECK(header->second.find(size) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = wordsOf(data, size);
  const std::vector<std::string_view> arguments(words.begin(), words.end());

  const ParsedArguments parsed = parseEmbedArguments(arguments);
  if (!parsed.error.empty() || parsed.action != EmbedAction::kRun) return 0;
  const EmbedOptions& options = parsed.options;
  FUZZ_CHECK(!options.outputDir.empty());
  FUZZ_CHECK(!options.bundle.empty() || options.inputs.size() == 1);

  FakeEmbedDisk disk;
  for (const std::string& input : options.inputs) disk.files[input] = input;
  std::string error;
  const EmbedStatus status =
      options.bundle.empty() ? runEmbed(options, disk, error) : runBundle(options, disk, error);
  FUZZ_CHECK(status == EmbedStatus::kSuccess || !error.empty());
  FUZZ_CHECK(status != EmbedStatus::kSuccess || error.empty());
  if (options.bundle.empty()) checkSingleEmbed(options, disk, status);
  return 0;
}
