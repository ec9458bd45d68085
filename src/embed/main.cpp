// tolven-embed: the build-facing command behind tolven_embed(), and for Meson and Make rules.

#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "embed/embed_disk.hpp"
#include "embed/embed_options.hpp"
#include "embed/run_bundle.hpp"
#include "embed/run_embed.hpp"
#include "startup.hpp"

#ifndef TOLVEN_VERSION
#define TOLVEN_VERSION "unknown"
#endif

namespace {

int exitWith(tolven::embed::EmbedStatus status) { return static_cast<int>(status); }

void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolven::embed;
  // No output file may become a standard stream.
  if (!tolven::prepareProcess()) return exitWith(EmbedStatus::kFailed);
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  ParsedArguments parsed = parseEmbedArguments(arguments);
  if (!parsed.error.empty()) {
    print(stderr, "tolven-embed: " + oneLine(parsed.error) + " (see tolven-embed --help)\n");
    return exitWith(EmbedStatus::kBadArguments);
  }
  if (parsed.action == EmbedAction::kHelp) {
    print(stdout, embedUsageText());
    return exitWith(EmbedStatus::kSuccess);
  }
  if (parsed.action == EmbedAction::kVersion) {
    print(stdout, "tolven-embed " TOLVEN_VERSION "\n");
    return exitWith(EmbedStatus::kSuccess);
  }
  RealEmbedDisk disk;
  StepResult failure;
  try {
    if (const auto* bundle = std::get_if<BundleRequest>(&parsed.request)) {
      failure = runBundle(*bundle, disk);
    } else {
      failure = runEmbed(std::get<EmbedRequest>(parsed.request), disk);
    }
  } catch (const std::bad_alloc&) {
    // The library's allocations report no status of their own. Leaving the run unwinds it,
    // which removes its staged files; outputs are replaced only after every allocation of
    // the conversion.
    print(stderr, "tolven-embed: not enough memory\n");
    return exitWith(EmbedStatus::kFailed);
  }
  if (failure) {
    print(stderr, "tolven-embed: " + oneLine(failure->describe()) + "\n");
    for (const std::string& problem : failure->more) {
      print(stderr, "tolven-embed: " + oneLine(problem) + "\n");
    }
  }
  return exitWith(statusOf(failure));
}
