#include "embed/run_bundle.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "embed/bundle_entries.hpp"
#include "embed/bundle_text.hpp"
#include "embed/depfile.hpp"
#include "embed/embed_text.hpp"
#include "embed/names.hpp"
#include "embed/output_gate.hpp"
#include "embed/output_steps.hpp"
#include "embed/owned_files.hpp"

namespace tolven::embed {
namespace {

// A file small enough is converted in memory and written only when its text changed, so
// that only its object is rebuilt; a large one is written again each time rather than held.
constexpr std::uint64_t kLargestCompared = std::uint64_t{16} << 20;

// A file whose length the system misreports (/proc) is converted again with the length it
// had; one that keeps changing while it is read fails the run after this many tries.
constexpr int kConversionTries = 3;

// The assembler form of one file: a snapshot named by its digest, and a small source that
// includes it with .incbin under the data's symbol (with its size), both queued.
StepResult stageAssemblerData(const EmbedOptions& options, OutputGate& gate,
                              const BundleEntry& entry, std::size_t index, const std::string& path,
                              SourceFile& input, std::uint64_t& size, std::string& snapshotName) {
  std::string stem = dataFileName(options.bundle, index);
  stem.resize(stem.size() - 2);  // without ".c"
  EmbedDescription embed = describeEmbed(options, entry.file, "");
  embed.ownHeader = false;
  embed.sharedMacro = {};  // reached through the index only
  embed.fileStem = stem;
  std::unique_ptr<StagedFile> snapshot;
  // Staged beside the name it is given once its digest is known: nothing is written at
  // `stagedName` itself, so it is not checked.
  const std::string stagedName = joinPath(options.outputDir, stem + ".bin");
  if (auto failure = stageOutput(gate.disk(), stagedName, snapshot)) return failure;
  if (auto failure = copyInto(options, entry.file, input, *snapshot, stagedName, embed)) {
    return failure;
  }
  const std::string name = resourceName(options.bundle, index, embed.size, entry.path, options);
  embed.name = name;
  snapshotName = snapshotFileName(embed);
  const std::string snapshotPath = joinPath(options.outputDir, snapshotName);
  if (auto failure = gate.declare(snapshotPath, OutputRole::kGenerated)) return failure;
  if (auto failure = gate.queue(snapshotPath, std::move(snapshot))) return failure;
  const std::string text =
      assemblerSource(embed, gate.disk().absolutePath(snapshotPath)) + digestLine(embed);
  size = embed.size;
  return gate.stageIfChanged(path, text);
}

// Converts the file at `index` of the bundle for `path`, whole or not at all, and queues it
// when its text changed; `size` is its bytes. The data's symbol carries its size and its
// path, which the index names too: a data file and an index of two runs do not link, rather
// than find another file's bytes.
StepResult stageData(const EmbedOptions& options, OutputGate& gate, const BundleEntry& entry,
                     std::size_t index, const std::string& path, std::uint64_t& size,
                     std::string& snapshotName) {
  std::unique_ptr<SourceFile> input;
  if (auto failure = openInput(gate.disk(), entry.file, input)) return failure;
  if (options.assembler) {
    return stageAssemblerData(options, gate, entry, index, path, *input, size, snapshotName);
  }
  std::uint64_t expected = input->length();
  const bool inMemory = expected <= kLargestCompared;
  for (int attempt = 0; attempt < kConversionTries; ++attempt) {
    if (attempt > 0 && !input->seek(0)) return Failure{entry.file, "cannot be read again"};
    const std::string name = resourceName(options.bundle, index, expected, entry.path, options);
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
      if (auto failure = gate.stage(path, staged)) return failure;
      if (auto failure = convertInto(options, entry.file, *input, *staged, path, embed)) {
        return failure;
      }
    }
    if (embed.size != expected) {
      expected = embed.size;
      continue;
    }
    size = embed.size;
    if (inMemory) return gate.stageIfChanged(path, text.text);
    if (holdsAlready(gate.disk(), path, embed)) return std::nullopt;
    return gate.queue(path, std::move(staged));
  }
  return Failure{entry.file, "changed while it was read; build again"};
}

// Removes what the bundle owns in its folder and no longer uses: the data sources of files it
// no longer holds, and every snapshot but this run's.
void removeStale(const EmbedOptions& options, OutputGate& gate, std::size_t count,
                 const std::vector<std::string>& snapshots) {
  for (const std::string& file : gate.disk().namesIn(options.outputDir)) {
    const std::optional<std::size_t> index = dataSourceIndexOf(file, options.bundle);
    const bool staleData = index && *index >= count;
    const bool staleSnapshot =
        isBundleSnapshotOf(file, options.bundle) &&
        std::find(snapshots.begin(), snapshots.end(), file) == snapshots.end();
    if (staleData || staleSnapshot) gate.removeOwned(joinPath(options.outputDir, file));
  }
}

StepResult writeBundle(const EmbedOptions& options, EmbedDisk& disk,
                       const std::vector<BundleEntry>& entries) {
  const std::string header = joinPath(options.outputDir, options.bundle + ".h");
  const std::string index = joinPath(options.outputDir, options.bundle + ".c");
  std::vector<std::string> inputs = options.inputs;
  if (!options.filesFrom.empty()) inputs.push_back(options.filesFrom);
  const std::string& target = options.stamp.empty() ? index : options.stamp;
  // A name the dependency file cannot hold fails the run before anything is written.
  if (auto failure = checkDepfile(options.depfile, target, inputs)) return failure;
  std::string cause;
  if (!disk.makeFolder(options.outputDir, cause)) return Failure{options.outputDir, cause};
  OutputGate gate(disk);
  // Every input is opened once before anything is written: a missing or wrong file fails
  // the run with the outputs as they were.
  for (const BundleEntry& entry : entries) {
    std::unique_ptr<SourceFile> input;
    if (auto failure = openInput(disk, entry.file, input)) return failure;
    gate.addRead(entry.file, input->identity(), "a file of the bundle");
  }
  if (!options.filesFrom.empty()) {
    gate.addRead(options.filesFrom, disk.identityOf(options.filesFrom), "the list of files");
  }
  std::vector<std::string> paths(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    paths[i] = joinPath(options.outputDir, dataFileName(options.bundle, i));
  }
  // Every file the run writes is checked before any is written.
  std::vector<std::string> outputs = paths;
  outputs.insert(outputs.end(), {header, index});
  for (const std::string& output : outputs) {
    if (auto refused = gate.declare(output, OutputRole::kGenerated)) return refused;
  }
  if (auto refused = gate.declare(options.stamp, OutputRole::kStamp)) return refused;
  if (auto refused = gate.declare(options.depfile, OutputRole::kDepfile)) return refused;
  // Runs of this bundle take turns: whatever the interleaving, its files come from one run.
  std::unique_ptr<NameLock> lock;
  if (auto failure = gate.lock(joinPath(options.outputDir, options.bundle),
                               {options.stamp, options.depfile}, lock)) {
    return failure;
  }
  // All of it staged, then published: the data first, then the header, then the index, which
  // compiles only with its own header and links only with its own data.
  std::vector<std::uint64_t> sizes(entries.size());
  std::vector<std::string> snapshots(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (auto failure = stageData(options, gate, entries[i], i, paths[i], sizes[i], snapshots[i])) {
      return failure;
    }
  }
  const BundleHeader headerText = bundleHeaderText(options, entries);
  if (auto failure = gate.stageIfChanged(header, headerText.text)) return failure;
  if (auto failure =
          gate.stageIfChanged(index, bundleIndexText(options, entries, sizes, headerText.key))) {
    return failure;
  }
  if (auto failure = gate.publishAll()) return failure;
  removeStale(options, gate, entries.size(), snapshots);
  if (auto failure = writeDepfile(gate, options.depfile, target, inputs)) return failure;
  return gate.writeSideFile(options.stamp, "", OutputRole::kStamp, false);
}

// The files --files-from lists, one a line (a CR before the line end is no part of it;
// empty lines are none), after the files named on the command line; a line "PATH<tab>FILE"
// gives the path the bundle finds the file by.
StepResult readFileList(EmbedDisk& disk, EmbedOptions& options) {
  if (options.filesFrom.empty()) return std::nullopt;
  constexpr std::size_t kLargestList = std::size_t{256} << 20;
  const std::optional<std::string> list = disk.readSmallFile(options.filesFrom, kLargestList);
  if (!list) return Failure{options.filesFrom, "cannot be read as a list of files"};
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < list->size();) {
    ++lineNumber;
    std::size_t end = list->find('\n', start);
    if (end == std::string::npos) end = list->size();
    std::string line = list->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    // A name ends at a NUL for the system: the file opened would not be the one listed.
    if (line.find('\0') != std::string::npos) {
      return Failure{options.filesFrom, "line " + std::to_string(lineNumber) +
                                            " holds a NUL byte, which no file name can"};
    }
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
