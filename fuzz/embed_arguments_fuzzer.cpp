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

std::uint64_t expectedSize(const EmbedRequest& request) {
  if (request.range) return request.range->end - request.range->start + 1;
  return request.input.size();
}

void checkSingleEmbed(const EmbedRequest& request, FakeEmbedDisk& disk, EmbedStatus status) {
  const std::string name = variableNameFor(request.input, request.name, request.prefix);
  if (!whyNameIsRefused(name).empty()) {
    FUZZ_CHECK(status == EmbedStatus::kBadArguments);
    FUZZ_CHECK(disk.staged.empty());
    return;
  }
  if (status != EmbedStatus::kSuccess) {
    FUZZ_CHECK(disk.committed.empty());
    return;
  }
  const std::string& outputDir = request.output.folder;
  const std::string folder = outputDir.back() == '/' ? outputDir : outputDir + "/";
  // --stem names the files; the variable keeps its own name.
  const std::string stem = request.stem.empty() ? name : request.stem;
  auto header = disk.files.find(folder + stem + ".h");
  FUZZ_CHECK(header != disk.files.end());
  FUZZ_CHECK(disk.files.count(folder + stem + ".c") == 1);
  const std::string size = name + "_size = " + std::to_string(expectedSize(request)) + ";";
  FUZZ_CHECK(header->second.find(size) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = wordsOf(data, size);
  const std::vector<std::string_view> arguments(words.begin(), words.end());

  const ParsedArguments parsed = parseEmbedArguments(arguments);
  if (!parsed.error.empty() || parsed.action != EmbedAction::kRun) return 0;
  const EmbedRequest* embed = std::get_if<EmbedRequest>(&parsed.request);
  const BundleRequest* bundle = std::get_if<BundleRequest>(&parsed.request);
  FUZZ_CHECK(!(embed ? embed->output : bundle->output).folder.empty());
  FUZZ_CHECK(bundle == nullptr || !bundle->bundle.empty());

  FakeEmbedDisk disk;
  if (embed) disk.files[embed->input] = embed->input;
  if (bundle) {
    for (const std::string& input : bundle->inputs) disk.files[input] = input;
  }
  const StepResult result = embed ? runEmbed(*embed, disk) : runBundle(*bundle, disk);
  const EmbedStatus status = statusOf(result);
  FUZZ_CHECK(!result || !result->describe().empty());
  if (embed) checkSingleEmbed(*embed, disk, status);
  return 0;
}
