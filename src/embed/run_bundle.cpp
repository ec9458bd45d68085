#include "embed/run_bundle.hpp"

#include <memory>
#include <vector>

#include "embed/bundle_entries.hpp"
#include "embed/bundle_text.hpp"
#include "embed/embed_text.hpp"
#include "embed/names.hpp"
#include "embed/output_steps.hpp"

namespace tolven::embed {
namespace {

// A file small enough is converted in memory and written only when its text changed, so
// that only its object is rebuilt; a large one is written again each time rather than held.
constexpr std::uint64_t kLargestCompared = std::uint64_t{16} << 20;

// A file whose length the system misreports (/proc) is converted again with the length it
// had; one that keeps changing while it is read fails the run after this many tries.
constexpr int kConversionTries = 3;

// The assembler form of one file: a snapshot named by its digest, and a small source that
// includes it with .incbin under the data's symbol (with its size). The previous snapshot
// goes once the new source is in place.
StepResult writeAssemblerData(const EmbedOptions& options, EmbedDisk& disk,
                              const BundleEntry& entry, std::size_t index, const std::string& path,
                              SourceFile& input, std::uint64_t& size) {
  std::string stem = dataFileName(options.bundle, index);
  stem.resize(stem.size() - 2);  // without ".c"
  EmbedDescription embed = describeEmbed(options, entry.file, "");
  embed.ownHeader = false;
  embed.sharedMacro = {};  // reached through the index only
  embed.fileStem = stem;
  std::unique_ptr<StagedFile> snapshot;
  const std::string stagedName = joinPath(options.outputDir, stem + ".bin");
  if (auto failure = stageOutput(disk, stagedName, snapshot)) return failure;
  if (auto failure = copyInto(options, entry.file, input, *snapshot, stagedName, embed)) {
    return failure;
  }
  const std::string name = resourceName(options.bundle, index, embed.size);
  embed.name = name;
  const std::string snapshotPath = joinPath(options.outputDir, snapshotFileName(embed));
  const std::string text =
      assemblerSource(embed, disk.absolutePath(snapshotPath)) + digestLine(embed);
  const std::optional<std::string> old = disk.readSmallFile(path, 1 << 16);
  if (auto failure = publish(*snapshot, snapshotPath)) return failure;
  if (auto failure = replaceIfChanged(disk, path, text)) return failure;
  if (old) removeOldSnapshot(disk, options.outputDir, *old, stem, snapshotPath, &input);
  size = embed.size;
  return std::nullopt;
}

// Converts the file at `index` of the bundle into `path`, whole or not at all, and replaces
// `path` only when its text changes; `size` is its bytes. The data's symbol carries its size,
// which the index names too: a data file and an index of two runs (a run that failed or was
// killed half-way) do not link, rather than disagree.
StepResult writeData(const EmbedOptions& options, EmbedDisk& disk, const BundleEntry& entry,
                     std::size_t index, const std::string& path, std::uint64_t& size) {
  std::unique_ptr<SourceFile> input;
  if (auto failure = openInput(disk, entry.file, input)) return failure;
  if (options.assembler) {
    return writeAssemblerData(options, disk, entry, index, path, *input, size);
  }
  std::uint64_t expected = input->length();
  const bool inMemory = expected <= kLargestCompared;
  for (int attempt = 0; attempt < kConversionTries; ++attempt) {
    if (attempt > 0 && !input->seek(0)) return Failure{entry.file, "cannot be read again"};
    const std::string name = resourceName(options.bundle, index, expected);
    EmbedDescription embed = describeEmbed(options, entry.file, name);
    embed.sharedMacro = {};  // reached through the index only
    embed.ownHeader = false;
    StringDestination text;
    std::unique_ptr<StagedFile> staged;
    if (inMemory) {
      if (auto failure = convertInto(options, entry.file, *input, text, path, embed)) {
        return failure;
      }
    } else {
      if (auto failure = stageOutput(disk, path, staged)) return failure;
      if (auto failure = convertInto(options, entry.file, *input, *staged, path, embed)) {
        return failure;
      }
    }
    if (embed.size != expected) {
      expected = embed.size;
      continue;
    }
    size = embed.size;
    if (inMemory) return replaceIfChanged(disk, path, text.text);
    if (holdsAlready(disk, path, embed)) return std::nullopt;
    return publish(*staged, path);
  }
  return Failure{entry.file, "changed while it was read; build again"};
}

StepResult writeBundle(const EmbedOptions& options, EmbedDisk& disk,
                       const std::vector<BundleEntry>& entries) {
  std::string cause;
  if (!disk.makeFolder(options.outputDir, cause)) return Failure{options.outputDir, cause};
  // Runs of this bundle take turns: whatever the interleaving, its files come from one run.
  const std::unique_ptr<NameLock> lock =
      disk.lock(joinPath(options.outputDir, options.bundle), cause);
  if (!lock) return Failure{joinPath(options.outputDir, options.bundle + ".lock"), cause};
  const std::string header = joinPath(options.outputDir, options.bundle + ".h");
  const std::string index = joinPath(options.outputDir, options.bundle + ".c");
  // What the outputs are now, so that no input is one of them.
  std::vector<FileIdentity> outputs = {disk.identityOf(header), disk.identityOf(index)};
  std::vector<std::string> paths(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    paths[i] = joinPath(options.outputDir, dataFileName(options.bundle, i));
    if (FileIdentity output = disk.identityOf(paths[i]); output.known) outputs.push_back(output);
  }
  // Every input is opened once before anything is written: a missing or wrong file fails
  // the run with the outputs as they were.
  for (const BundleEntry& entry : entries) {
    std::unique_ptr<SourceFile> input;
    if (auto failure = openInput(disk, entry.file, input)) return failure;
    for (const FileIdentity& output : outputs) {
      if (output.sameFileAs(input->identity())) {
        return Failure{entry.file, "is an output of the bundle; give the output another folder"};
      }
    }
  }
  std::vector<std::uint64_t> sizes(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (auto failure = writeData(options, disk, entries[i], i, paths[i], sizes[i])) {
      return failure;
    }
  }
  if (auto failure = replaceIfChanged(disk, header, bundleHeaderText(options, entries))) {
    return failure;
  }
  if (auto failure = replaceIfChanged(disk, index, bundleIndexText(options, entries, sizes))) {
    return failure;
  }
  // A bundle that lost files leaves no data source of a file it no longer holds.
  for (std::size_t i = entries.size();; ++i) {
    const std::string file = dataFileName(options.bundle, i);
    const std::string stale = joinPath(options.outputDir, file);
    if (!disk.identityOf(stale).known) break;
    // With the assembler form, the snapshot it read goes too.
    if (const auto text = disk.readSmallFile(stale, 1 << 16)) {
      removeOldSnapshot(disk, options.outputDir, *text, file.substr(0, file.size() - 2), "",
                        nullptr);
    }
    disk.remove(stale);
  }
  std::vector<std::string> inputs = options.inputs;
  if (!options.filesFrom.empty()) inputs.push_back(options.filesFrom);
  const std::string& target = options.stamp.empty() ? index : options.stamp;
  if (auto failure = writeDepfile(disk, options.depfile, target, inputs)) return failure;
  return touchStamp(disk, options.stamp);
}

// The files --files-from lists, one a line (a CR before the line end is no part of it;
// empty lines are none), after the files named on the command line; a line "PATH<tab>FILE"
// gives the path the bundle finds the file by.
StepResult readFileList(EmbedDisk& disk, EmbedOptions& options) {
  if (options.filesFrom.empty()) return std::nullopt;
  constexpr std::size_t kLargestList = std::size_t{256} << 20;
  const std::optional<std::string> list = disk.readSmallFile(options.filesFrom, kLargestList);
  if (!list) return Failure{options.filesFrom, "cannot be read as a list of files"};
  for (std::size_t start = 0; start < list->size();) {
    std::size_t end = list->find('\n', start);
    if (end == std::string::npos) end = list->size();
    std::string line = list->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    // "PATH<tab>FILE": the file found by the path given, whatever its own name and folder.
    const std::size_t tab = line.find('\t');
    options.bundlePaths.resize(options.inputs.size());
    options.bundlePaths.push_back(tab == std::string::npos ? "" : line.substr(0, tab));
    options.inputs.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
  }
  return std::nullopt;
}

}  // namespace

EmbedStatus runBundle(const EmbedOptions& given, EmbedDisk& disk, std::string& error) {
  EmbedOptions options = given;
  if (std::string why = whyNameIsRefused(options.bundle); !why.empty()) {
    error = "the bundle name '" + options.bundle + "' " + why + "; give another with --bundle";
    return EmbedStatus::kBadArguments;
  }
  if (auto failure = readFileList(disk, options)) {
    error = failure->describe();
    return EmbedStatus::kFailed;
  }
  std::vector<BundleEntry> entries = bundleEntries(options, error);
  if (!error.empty()) return EmbedStatus::kBadArguments;
  if (auto failure = writeBundle(options, disk, entries)) {
    error = failure->describe();
    return EmbedStatus::kFailed;
  }
  return EmbedStatus::kSuccess;
}

}  // namespace tolven::embed
