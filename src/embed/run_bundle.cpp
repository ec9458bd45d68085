#include "embed/run_bundle.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "convert/c_text.hpp"
#include "embed/bundle_entries.hpp"
#include "embed/bundle_text.hpp"
#include "embed/depfile.hpp"
#include "embed/embed_text.hpp"
#include "embed/manifest.hpp"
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

// One data source of the bundle: the file, its place in path order and its source's path.
struct DataSource {
  const BundleEntry& entry;
  std::size_t index;
  const std::string& path;
};

// Converts `data`'s file for its path, whole or not at all, and queues it when its text
// changed; `size` is its bytes. The data's symbol carries its size and its path, which the
// index names too: a data file and an index of two runs do not link, rather than find
// another file's bytes.
StepResult stageData(const BundleRequest& request, OutputGate& gate, const DataSource& data,
                     std::uint64_t& size, std::string& snapshotName) {
  const BundleEntry& entry = data.entry;
  std::string stem = dataFileName(request.bundle, data.index);
  stem.resize(stem.size() - 2);  // without ".c"
  std::unique_ptr<SourceFile> file;
  if (auto failure = openInput(gate.disk(), entry.file, file)) return failure;
  const InputSpan input{entry.file, *file, std::nullopt};
  if (request.data.assembler) {
    // The name carries the size, known once the bytes are copied.
    EmbedDescription embed = describeBundleData(request.data, entry.file, "", stem);
    if (auto failure = stageSnapshot(gate, request.output.folder, input, embed, snapshotName)) {
      return failure;
    }
    const std::string name =
        resourceName(request.bundle, data.index, embed.size, entry.path, request.data);
    embed.name = name;
    size = embed.size;
    return gate.stageIfChanged(data.path,
                               assemblerText(gate, request.output.folder, snapshotName, embed));
  }
  std::uint64_t expected = file->length();
  const bool inMemory = expected <= kLargestCompared;
  for (int attempt = 0; attempt < kConversionTries; ++attempt) {
    if (attempt > 0 && !file->seek(0)) return Failure{entry.file, "cannot be read again"};
    const std::string name =
        resourceName(request.bundle, data.index, expected, entry.path, request.data);
    EmbedDescription embed = describeBundleData(request.data, entry.file, name, stem);
    StringDestination text;
    std::unique_ptr<StagedFile> staged;
    if (inMemory) {
      if (auto failure = convertInto(request.data.form, input, text, data.path, embed)) {
        return failure;
      }
    } else {
      if (auto failure = gate.stage(data.path, staged)) return failure;
      if (auto failure = convertInto(request.data.form, input, *staged, data.path, embed)) {
        return failure;
      }
    }
    if (embed.size != expected) {
      expected = embed.size;
      continue;
    }
    size = embed.size;
    if (inMemory) return gate.stageIfChanged(data.path, text.text);
    if (holdsAlready(gate.disk(), data.path, embed)) return std::nullopt;
    return gate.queue(data.path, std::move(staged));
  }
  return Failure{entry.file, "changed while it was read; build again"};
}

// Removes what `bundle` owns in `folder` and no longer uses: the data sources of files it no
// longer holds, and every snapshot but this run's.
void removeStale(const std::string& folder, const std::string& bundle, OutputGate& gate,
                 std::size_t count, const std::vector<std::string>& snapshots) {
  for (const std::string& file : gate.disk().namesIn(folder)) {
    const std::optional<std::size_t> index = dataSourceIndexOf(file, bundle);
    const bool staleData = index && *index >= count;
    const bool staleSnapshot =
        isBundleSnapshotOf(file, bundle) &&
        std::find(snapshots.begin(), snapshots.end(), file) == snapshots.end();
    if (staleData || staleSnapshot) gate.removeOwned(joinPath(folder, file));
  }
}

// `inputs`: every file the bundle reads, in the order given, for the dependency file.
StepResult writeBundle(const BundleRequest& request, EmbedDisk& disk,
                       const std::vector<BundleEntry>& entries,
                       const std::vector<std::string>& inputs) {
  const OutputRules& output = request.output;
  const std::string header = joinPath(output.folder, request.bundle + ".h");
  const std::string index = joinPath(output.folder, request.bundle + ".c");
  const std::string& target = output.stamp.empty() ? index : output.stamp;
  // A name the dependency file cannot hold fails the run before anything is written.
  if (auto failure = checkDepfile(output.depfile, target, inputs)) return failure;
  std::string cause;
  if (!disk.makeFolder(output.folder, cause)) return Failure{output.folder, cause};
  OutputGate gate(disk);
  // Every input is opened once before anything is written: a missing or wrong file fails
  // the run with the outputs as they were.
  for (const BundleEntry& entry : entries) {
    std::unique_ptr<SourceFile> input;
    if (auto failure = openInput(disk, entry.file, input)) return failure;
    gate.addRead(entry.file, input->identity(), "a file of the bundle");
  }
  if (!request.filesFrom.empty()) {
    gate.addRead(request.filesFrom, disk.identityOf(request.filesFrom), "the list of files");
  }
  for (const std::string& manifest : request.manifests) {
    gate.addRead(manifest, disk.identityOf(manifest), "a manifest");
  }
  std::vector<std::string> paths(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    paths[i] = joinPath(output.folder, dataFileName(request.bundle, i));
  }
  // Every file the run writes is checked before any is written.
  std::vector<std::string> outputs = paths;
  outputs.insert(outputs.end(), {header, index});
  for (const std::string& path : outputs) {
    if (auto refused = gate.declare(path, OutputRole::kGenerated)) return refused;
  }
  if (auto refused = gate.declare(output.stamp, OutputRole::kStamp)) return refused;
  if (auto refused = gate.declare(output.depfile, OutputRole::kDepfile)) return refused;
  // Runs of this bundle take turns: whatever the interleaving, its files come from one run.
  std::unique_ptr<NameLock> lock;
  if (auto failure = gate.lock(joinPath(output.folder, request.bundle),
                               {output.stamp, output.depfile}, lock)) {
    return failure;
  }
  // All of it staged, then published: the data first, then the header, then the index, which
  // compiles only with its own header and links only with its own data.
  std::vector<std::uint64_t> sizes(entries.size());
  std::vector<std::string> snapshots(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (auto failure =
            stageData(request, gate, {entries[i], i, paths[i]}, sizes[i], snapshots[i])) {
      return failure;
    }
  }
  const BundleHeader headerText = bundleHeaderText(request.bundle, request.data, entries);
  if (auto failure = gate.stageIfChanged(header, headerText.text)) return failure;
  if (auto failure = gate.stageIfChanged(
          index, bundleIndexText(request.bundle, request.data, entries, sizes, headerText.key))) {
    return failure;
  }
  if (auto failure = gate.publishAll()) return failure;
  removeStale(output.folder, request.bundle, gate, entries.size(), snapshots);
  if (auto failure = writeDepfile(gate, output.depfile, target, inputs)) return failure;
  return gate.writeSideFile(output.stamp, "", OutputRole::kStamp, false);
}

// The files named on the command line, then those `list` holds, one a line (a CR before the
// line end is no part of it; empty lines are none); a line "PATH<tab>FILE" gives the path
// the bundle finds the file by.
StepResult readFileList(EmbedDisk& disk, const std::vector<std::string>& named,
                        const std::string& list, std::vector<BundleEntry>& files) {
  for (const std::string& file : named) files.push_back({file, ""});
  if (list.empty()) return std::nullopt;
  constexpr std::size_t kLargestList = std::size_t{256} << 20;
  const std::optional<std::string> text = disk.readSmallFile(list, kLargestList);
  if (!text) return Failure{list, "cannot be read as a list of files"};
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < text->size();) {
    ++lineNumber;
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    // A name ends at a NUL for the system: the file opened would not be the one listed.
    if (line.find('\0') != std::string::npos) {
      return Failure{
          list, "line " + std::to_string(lineNumber) + " holds a NUL byte, which no file name can"};
    }
    // "PATH<tab>FILE": the file found by the path given, whatever its own name and folder.
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      files.push_back({line, ""});
    } else {
      files.push_back({line.substr(tab + 1), line.substr(0, tab)});
    }
  }
  return std::nullopt;
}

// The files of every manifest, after `files`. Every problem of every manifest is reported
// at once, a file that cannot be opened too, each with the manifest's line that names it.
StepResult readManifests(EmbedDisk& disk, const std::vector<std::string>& manifests,
                         std::vector<BundleEntry>& files) {
  std::vector<std::string> problems;
  std::map<std::string, std::string> placeOfPath;  // where each path was given first
  for (const std::string& name : manifests) {
    const std::optional<std::string> text = disk.readSmallFile(name, kLargestManifest);
    if (!text) {
      problems.push_back(name + ": cannot be read as a manifest (a file of at most 16 MiB)");
      continue;
    }
    // A file GTK compresses is compressed as zlib's by default.
    Manifest manifest = readManifest(name, *text, "gzip");
    std::vector<ManifestError> found = std::move(manifest.errors);
    for (ManifestEntry& entry : manifest.entries) {
      const std::string place = name + ":" + std::to_string(entry.line);
      const auto [first, isNew] = placeOfPath.emplace(entry.path, place);
      if (!isNew) {
        found.push_back({entry.line, place + ": the path " + cStringLiteral(entry.path) +
                                         " is that of " + first->second + " too"});
        continue;
      }
      std::string cause;
      if (!disk.openInput(entry.file, cause)) {
        found.push_back({entry.line, place + ": " + entry.file + ": " + cause});
        continue;
      }
      files.push_back({std::move(entry.file), std::move(entry.path), std::move(entry.settings)});
    }
    std::stable_sort(
        found.begin(), found.end(),
        [](const ManifestError& a, const ManifestError& b) { return a.line < b.line; });
    for (ManifestError& error : found) problems.push_back(std::move(error.text));
  }
  if (problems.empty()) return std::nullopt;
  Failure failure{"", problems.front()};
  failure.more.assign(problems.begin() + 1, problems.end());
  return failure;
}

}  // namespace

StepResult runBundle(const BundleRequest& request, EmbedDisk& disk) {
  if (std::string why = whyNameIsRefused(request.bundle); !why.empty()) {
    return argumentFailure("the bundle name '" + request.bundle + "' " + why +
                           "; give another with --bundle");
  }
  std::vector<BundleEntry> files;
  if (auto failure = readFileList(disk, request.inputs, request.filesFrom, files)) return failure;
  if (auto failure = readManifests(disk, request.manifests, files)) return failure;
  std::string error;
  std::vector<BundleEntry> entries = bundleEntries(files, request.base, request.prefix, error);
  if (!error.empty()) return argumentFailure(error);
  std::vector<std::string> inputs;
  for (const BundleEntry& file : files) inputs.push_back(file.file);
  if (!request.filesFrom.empty()) inputs.push_back(request.filesFrom);
  inputs.insert(inputs.end(), request.manifests.begin(), request.manifests.end());
  return writeBundle(request, disk, entries, inputs);
}

}  // namespace tolven::embed
