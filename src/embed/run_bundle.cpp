#include "embed/run_bundle.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "convert/c_text.hpp"
#include "embed/bundle_entries.hpp"
#include "embed/bundle_state.hpp"
#include "embed/bundle_text.hpp"
#include "embed/compress.hpp"
#include "embed/depfile.hpp"
#include "embed/digest.hpp"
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

// Converts the bytes of `input` (all of its file, read from its start) for `data`'s path,
// whole or not at all, and queues it when its text changed; `size` is the bytes converted.
// The data's symbol carries its size and its path, which the index names too: a data file
// and an index of two runs do not link, rather than find another file's bytes.
StepResult convertData(const BundleRequest& request, OutputGate& gate, const DataSource& data,
                       const InputSpan& input, std::uint64_t& size) {
  std::string stem = dataFileName(request.bundle, data.index);
  stem.resize(stem.size() - 2);  // without ".c"
  std::uint64_t expected = input.file.length();
  const bool inMemory = expected <= kLargestCompared;
  for (int attempt = 0; attempt < kConversionTries; ++attempt) {
    if (attempt > 0 && !input.file.seek(0)) return Failure{input.name, "cannot be read again"};
    const std::string name =
        resourceName(request.bundle, data.index, expected, data.entry.path, request.data);
    EmbedDescription embed = describeBundleData(request.data, input.name, name, stem);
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
  return Failure{input.name, "changed while it was read; build again"};
}

// How `entry` is stored: as its line of the list sets, else as the bundle's options do.
Compression compressionOf(const BundleRequest& request, const BundleEntry& entry) {
  Compression compression = request.compression;
  if (entry.encoding) compression.encoding = *entry.encoding;
  if (entry.minSaving) compression.minSaving = *entry.minSaving;
  return compression;
}

// Where the compressed bytes of a file with `digest` are kept between runs.
std::string cacheName(const BundleRequest& request, const std::string& digest, Encoding encoding) {
  return request.bundle + "." + digest + (encoding == Encoding::kZstd ? ".zstd19" : ".gzip9");
}

// The compressed bytes of `file` (read from its start), from the copy an earlier run kept
// when it decodes to the file's bytes, else compressed now and staged to be kept; `cache` is
// the kept copy's name once there is one.
StepResult packKept(const BundleRequest& request, OutputGate& gate, SourceFile& file,
                    const std::string& fileName, const Compression& compression, Packed& packed,
                    const std::vector<std::string>& caches, std::string& cache) {
  Digest digest;
  std::uint64_t size = 0;
  {
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[std::size_t{1} << 20]);
    for (;;) {
      const ReadResult got = file.read(block.get(), std::size_t{1} << 20);
      if (got.failed) return Failure{fileName, "cannot be read"};
      if (got.count == 0) break;
      digest.add(block.get(), got.count);
      size += got.count;
    }
  }
  const std::string folder = request.output.folder;
  std::string name = cacheName(request, digest.hex(), compression.encoding);
  // A name the run may not write (an input, a folder) is neither read nor kept.
  // Only a file of the folder's own is read: a link is replaced, never followed.
  if (!gate.check(joinPath(folder, name), OutputRole::kGenerated) &&
      gate.disk().entryKind(joinPath(folder, name)) == EntryKind::kFile) {
    if (const auto kept = gate.disk().readSmallFile(joinPath(folder, name), size);
        kept && decodesTo(compression.encoding, *kept, size, digest.hex())) {
      packed = {size, digest.hex(), true, *kept};
      cache = name;
      return std::nullopt;
    }
  }
  if (!file.seek(0)) return Failure{fileName, "cannot be read again"};
  if (!pack(file, compression, packed)) return Failure{fileName, "cannot be read"};
  if (!packed.encoded) return std::nullopt;
  name = cacheName(request, packed.digest, compression.encoding);
  const std::string path = joinPath(folder, name);
  if (gate.check(path, OutputRole::kGenerated)) return std::nullopt;
  // Two files of the same bytes keep one copy.
  cache = name;
  if (std::count(caches.begin(), caches.end(), name) > 1) return std::nullopt;
  return gate.stageIfChanged(path, packed.bytes);
}

// Stages `data`'s file, compressed when its compression asks for it and that saves enough,
// and sets `stored` to what the index says of it and `read` to the file it read.
StepResult stageData(const BundleRequest& request, OutputGate& gate, const DataSource& data,
                     StoredFile& stored, std::string& snapshotName,
                     std::vector<std::string>& caches, FileIdentity& read) {
  const BundleEntry& entry = data.entry;
  std::unique_ptr<SourceFile> file;
  if (auto failure = openInput(gate.disk(), entry.file, file)) return failure;
  read = file->identity();
  if (request.data.assembler) {
    std::string stem = dataFileName(request.bundle, data.index);
    stem.resize(stem.size() - 2);  // without ".c"
    const InputSpan input{entry.file, *file, std::nullopt};
    // The name carries the size, known once the bytes are copied.
    EmbedDescription embed = describeBundleData(request.data, entry.file, "", stem);
    if (auto failure = stageSnapshot(gate, request.output.folder, input, embed, snapshotName)) {
      return failure;
    }
    const std::string name =
        resourceName(request.bundle, data.index, embed.size, entry.path, request.data);
    embed.name = name;
    stored = {embed.size, embed.size, embed.digest, Encoding::kIdentity};
    return gate.stageIfChanged(data.path, assemblerText(snapshotName, embed));
  }
  const Compression compression = compressionOf(request, entry);
  if (compression.encoding != Encoding::kIdentity) {
    // A size the index cannot state (and zlib cannot count) is refused, however few bytes it
    // would compress to, as it is when stored as it is; and before it is all read.
    if (file->length() > kLongestInput) return Failure{entry.file, "is 4 GiB or larger"};
    // Compressed before it is converted: the data holds the compressed bytes.
    Packed packed;
    if (auto failure = packKept(request, gate, *file, entry.file, compression, packed, caches,
                                caches[data.index])) {
      return failure;
    }
    if (packed.encoded) {
      MemorySource bytes(packed.bytes);
      const InputSpan input{entry.file, bytes, std::nullopt};
      stored = {0, packed.size, packed.digest, compression.encoding};
      return convertData(request, gate, data, input, stored.size);
    }
    if (!file->seek(0)) return Failure{entry.file, "cannot be read again"};
  }
  // The digest is taken of the bytes the conversion reads.
  DigestingSource digesting(*file);
  const InputSpan input{entry.file, digesting, std::nullopt};
  if (auto failure = convertData(request, gate, data, input, stored.size)) return failure;
  stored.uncompressedSize = stored.size;
  stored.digest = digesting.digest().hex();
  stored.encoding = Encoding::kIdentity;
  return std::nullopt;
}

// The data source that `path` falls to among `count`: its digest's, so that a file keeps its
// source whichever files join or leave the bundle.
std::size_t sourceOfPath(std::string_view path, std::size_t count) {
  Digest digest;
  digest.add(path.data(), path.size());
  std::uint64_t value = 0;
  for (const char c : digest.hex().substr(0, 16)) {
    value = value * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  return static_cast<std::size_t>(value % count);
}

// What a file of a shared data source is converted from: its bytes, or those it compresses
// to, which are read once before the source is written.
struct GroupMember {
  std::size_t index;
  std::optional<Packed> packed;
  std::uint64_t expected = 0;  // the length the conversion is told
};

// Writes the data source `path` (the `source`th) of the files `members` (indexes in path
// order, ascending): each file's text as it would have on its own, one after the other, and
// one digest line of them all; queued when its text changed. Sets each file's `stored`. A
// source whose files hold 16 MiB or less is written in `text` (one buffer for every source)
// and compared whole; a larger one is streamed and compared by its digest line.
StepResult stageSharedSource(const BundleRequest& request, OutputGate& gate,
                             const std::vector<BundleEntry>& entries,
                             const std::vector<std::size_t>& members, std::size_t source,
                             const std::string& path, std::vector<StoredFile>& stored,
                             std::vector<std::string>& caches, StringDestination& text,
                             std::vector<FileIdentity>& reads) {
  std::string stem = dataFileName(request.bundle, source);
  stem.resize(stem.size() - 2);  // without ".c"
  std::vector<GroupMember> files;
  std::uint64_t total = 0;
  for (const std::size_t i : members) {
    const BundleEntry& entry = entries[i];
    GroupMember& member = files.emplace_back();
    member.index = i;
    std::unique_ptr<SourceFile> file;
    if (auto failure = openInput(gate.disk(), entry.file, file)) return failure;
    reads[i] = file->identity();
    const Compression compression = compressionOf(request, entry);
    member.expected = file->length();
    if (compression.encoding != Encoding::kIdentity) {
      if (file->length() > kLongestInput) return Failure{entry.file, "is 4 GiB or larger"};
      Packed packed;
      if (auto failure =
              packKept(request, gate, *file, entry.file, compression, packed, caches, caches[i])) {
        return failure;
      }
      if (packed.encoded) {
        member.expected = packed.bytes.size();
        member.packed = std::move(packed);
      }
    }
    total += member.expected;
  }
  const bool inMemory = total <= kLargestCompared;
  std::size_t lastChanged = members.empty() ? 0 : members.front();
  for (int attempt = 0; attempt < kConversionTries; ++attempt) {
    text.text.clear();  // the memory of the source before, already the process's
    std::unique_ptr<StagedFile> staged;
    if (!inMemory) {
      if (auto failure = gate.stage(path, staged)) return failure;
    }
    DigestingDestination digesting(inMemory ? static_cast<DestinationFile&>(text) : *staged);
    bool changed = false;  // a file whose count was not the length given
    for (GroupMember& member : files) {
      const BundleEntry& entry = entries[member.index];
      const std::string name =
          resourceName(request.bundle, member.index, member.expected, entry.path, request.data);
      EmbedDescription embed = describeBundleData(request.data, entry.file, name, stem);
      StoredFile& into = stored[member.index];
      if (member.packed) {
        MemorySource bytes(member.packed->bytes);
        const InputSpan input{entry.file, bytes, std::nullopt};
        if (auto failure = convertBodyInto(request.data.form, input, digesting, path, embed)) {
          return failure;
        }
        into = {embed.size, member.packed->size, member.packed->digest,
                compressionOf(request, entry).encoding};
      } else {
        std::unique_ptr<SourceFile> file;
        if (auto failure = openInput(gate.disk(), entry.file, file)) return failure;
        // The file whose bytes are taken: another put at its name since its length was read
        // leaves an identity that matches no stamp.
        if (!reads[member.index].sameFileAs(file->identity())) reads[member.index] = FileIdentity{};
        // The digest is taken of the bytes the conversion reads.
        DigestingSource reading(*file);
        const InputSpan input{entry.file, reading, std::nullopt};
        if (auto failure = convertBodyInto(request.data.form, input, digesting, path, embed)) {
          return failure;
        }
        into = {embed.size, embed.size, reading.digest().hex(), Encoding::kIdentity};
      }
      if (embed.size != member.expected) {
        member.expected = embed.size;
        lastChanged = member.index;
        changed = true;
      }
    }
    if (changed) continue;
    EmbedDescription whole;
    whole.digest = digesting.digest().hex();
    const std::string last = digestLine(whole);
    if (inMemory) {
      text.text += last;
      return gate.stageIfChanged(path, text.text);
    }
    if (!staged->write(last.data(), last.size()) || !staged->close()) {
      return Failure{path, "cannot be written (disk full?)"};
    }
    whole.textLength = digesting.length() + last.size();
    if (holdsAlready(gate.disk(), path, whole)) return std::nullopt;
    return gate.queue(path, std::move(staged));
  }
  return Failure{entries[lastChanged].file, "changed while it was read; build again"};
}

// Removes what `bundle` owns in `folder` and no longer uses: the data sources of files it no
// longer holds, and every snapshot and kept compressed copy but this run's.
void removeStale(const std::string& folder, const std::string& bundle, OutputGate& gate,
                 std::size_t count, const std::vector<std::string>& snapshots,
                 const std::vector<std::string>& caches) {
  for (const std::string& file : gate.disk().namesIn(folder)) {
    const std::optional<std::size_t> index = dataSourceIndexOf(file, bundle);
    const bool staleData = index && *index >= count;
    const bool staleSnapshot =
        isBundleSnapshotOf(file, bundle) &&
        std::find(snapshots.begin(), snapshots.end(), file) == snapshots.end();
    const bool staleCache = isBundleCacheOf(file, bundle) &&
                            std::find(caches.begin(), caches.end(), file) == caches.end();
    if (staleData || staleSnapshot || staleCache) gate.removeOwned(joinPath(folder, file));
  }
}

// The largest record read back: a line of about 300 bytes for each of a million files.
constexpr std::size_t kLargestState = std::size_t{512} << 20;

// A file whose times are this close to the run's start (or after it) may be written again
// within the same tick of a coarse clock (FAT's 2 s) without its stamp changing: its stamp
// is not recorded, and the next run reads its bytes to compare their digest.
constexpr std::int64_t kRacyWindow = std::int64_t{3} * 1000000000;

// The record of the last run, when there is one of this run's key: only a plain file of the
// folder's own is read (a planted link is replaced, never followed).
std::optional<BundleState> lastState(EmbedDisk& disk, const std::string& path,
                                     const std::string& key) {
  if (disk.entryKind(path) != EntryKind::kFile) return std::nullopt;
  const std::optional<std::string> text = disk.readSmallFile(path, kLargestState);
  if (!text) return std::nullopt;
  std::optional<BundleState> state = readState(*text);
  if (!state || state->key != key) return std::nullopt;
  return state;
}

// Whether `name` (read from its start) is the file `identity` names and has bytes of `digest`.
bool hasDigest(EmbedDisk& disk, const std::string& name, const FileIdentity& identity,
               const std::string& digest) {
  std::unique_ptr<SourceFile> file;
  if (openInput(disk, name, file) || !identity.sameFileAs(file->identity())) return false;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[std::size_t{1} << 20]);
  Digest read;
  for (;;) {
    const ReadResult got = file->read(block.get(), std::size_t{1} << 20);
    if (got.failed) return false;
    if (got.count == 0) break;
    read.add(block.get(), got.count);
  }
  return read.hex() == digest;
}

// Whether the data source whose stamp is `source` (none: missing) still stands as `kept`
// describes it, and `entry`'s file still has the bytes it was made of: the same stamp, or
// else the same digest (then `file`'s stamp is the new one).
bool isKept(EmbedDisk& disk, const KeptFile& kept, const BundleEntry& entry,
            const std::optional<FileStamp>& source, const FileStamp& input) {
  if (!source || !kept.source.sameAs(*source)) return false;
  return kept.input.sameAs(input) ||
         hasDigest(disk, entry.file, input.identity, kept.stored.digest);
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
  const std::int64_t started = disk.now();
  // Every input is looked at before anything is written: a missing or wrong file fails the
  // run with the outputs as they were. Its stamp is taken before its bytes are read. A
  // regular file is opened only when its bytes are read, so an unchanged one not at all;
  // anything else is opened here, which says why it fails.
  std::vector<FileStamp> stamps(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const BundleEntry& entry = entries[i];
    FileIdentity identity;
    if (const std::optional<FileStamp> stamp = disk.stampOf(entry.file, true)) {
      stamps[i] = *stamp;
      identity = stamp->identity;
    } else {
      std::unique_ptr<SourceFile> input;
      if (auto failure = openInput(disk, entry.file, input)) return failure;
      identity = input->identity();
    }
    // Named with the manifest line that gave it, for a refusal of an output that it is.
    gate.addRead(entry.place.empty() ? entry.file : entry.place + ": " + entry.file, identity,
                 "a file of the bundle");
  }
  if (!request.filesFrom.empty()) {
    gate.addRead(request.filesFrom, disk.identityOf(request.filesFrom), "the list of files");
  }
  for (const std::string& manifest : request.manifests) {
    gate.addRead(manifest, disk.identityOf(manifest), "a manifest");
  }
  // One data source a file, up to --data-sources; beyond it, that many, shared.
  const bool shared = request.dataSources != 0 && entries.size() > request.dataSources;
  const std::size_t sourceCount = shared ? request.dataSources : entries.size();
  std::vector<std::size_t> sourceOf(entries.size());
  std::vector<std::vector<std::size_t>> members(shared ? sourceCount : 0);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    sourceOf[i] = shared ? sourceOfPath(entries[i].path, sourceCount) : i;
    if (shared) members[sourceOf[i]].push_back(i);
  }
  std::vector<std::string> paths(sourceCount);
  for (std::size_t k = 0; k < sourceCount; ++k) {
    paths[k] = joinPath(output.folder, dataFileName(request.bundle, k));
  }
  // Every file the run writes is checked before any is written.
  std::vector<std::string> outputs = paths;
  outputs.insert(outputs.end(), {header, index});
  for (const std::string& path : outputs) {
    if (auto refused = gate.declare(path, OutputRole::kGenerated)) return refused;
  }
  if (auto refused = gate.declare(output.stamp, OutputRole::kStamp)) return refused;
  if (auto refused = gate.declare(output.depfile, OutputRole::kDepfile)) return refused;
  // The record of this run, kept only where the run may write it (no input, no other output
  // of the run); the assembler's data sources name their snapshots and are made anew.
  const std::string statePath = joinPath(output.folder, request.bundle + ".state");
  const bool keepsState =
      !request.data.assembler && !gate.declare(statePath, OutputRole::kGenerated);
  // Runs of this bundle take turns: whatever the interleaving, its files come from one run.
  std::unique_ptr<NameLock> lock;
  if (auto failure = gate.lock(joinPath(output.folder, request.bundle),
                               {output.stamp, output.depfile}, lock)) {
    return failure;
  }
  // All of it staged, then published: the data first, then the header, then the index, which
  // compiles only with its own header and links only with its own data.
  std::vector<StoredFile> stored(entries.size());
  std::vector<std::string> snapshots(entries.size());
  std::vector<std::string> caches(entries.size());
  BundleState state;
  state.files.reserve(entries.size());
  // Shared sources are another layout: a record of one a file is none of theirs.
  state.key = keepsState ? runKey(request) : "";
  if (keepsState && shared) {
    Digest key;
    const std::string layout = state.key + " shared by " + std::to_string(sourceCount);
    key.add(layout.data(), layout.size());
    state.key = key.hex();
  }
  const std::optional<BundleState> last =
      keepsState ? lastState(disk, statePath, state.key) : std::nullopt;
  std::vector<bool> converted(entries.size(), true);
  // Each data source looked at once, however many files it holds.
  std::vector<std::optional<FileStamp>> sourceStamps(paths.size());
  std::vector<bool> sourceLooked(paths.size(), false);
  const auto sourceStamp = [&](std::size_t k) -> const std::optional<FileStamp>& {
    if (!sourceLooked[k]) {
      sourceStamps[k] = disk.stampOf(paths[k], false);
      sourceLooked[k] = true;
    }
    return sourceStamps[k];
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Compression compression = compressionOf(request, entries[i]);
    KeptFile& file = state.files.emplace_back();
    file.key = fileKey(i, entries[i], compression.encoding, compression.minSaving);
    // Recorded only when a write after it would change it.
    const FileStamp& stamp = stamps[i];
    const bool racy =
        stamp.modified > started - kRacyWindow || stamp.changed > started - kRacyWindow;
    file.input = racy ? FileStamp{} : stamp;
    if (last && i < last->files.size() && last->files[i].key == file.key &&
        isKept(disk, last->files[i], entries[i], sourceStamp(sourceOf[i]), stamp)) {
      // Its data source is the last run's: not converted, not written, its entry as it was.
      file.source = last->files[i].source;
      file.stored = last->files[i].stored;
      file.cached = last->files[i].cached;
      stored[i] = file.stored;
      if (file.cached) caches[i] = cacheName(request, file.stored.digest, compression.encoding);
      if (stamp.size != file.stored.uncompressedSize) file.input = FileStamp{};
      converted[i] = false;
      continue;
    }
    // A shared source is written below, once for all of its files.
    if (shared) continue;
    FileIdentity read;
    if (auto failure = stageData(request, gate, {entries[i], i, paths[i]}, stored[i], snapshots[i],
                                 caches, read)) {
      return failure;
    }
    // Another file put at its name since its stamp was taken: the stamp is not the bytes'.
    if (!read.sameFileAs(stamp.identity)) file.input = FileStamp{};
    file.stored = stored[i];
    // A size the system misreports (/proc, /sys) comes with times its bytes do not change:
    // such a stamp tells nothing, and the file is compared by its bytes on every run.
    if (stamp.size != file.stored.uncompressedSize) file.input = FileStamp{};
    file.cached = !caches[i].empty();
  }
  // A shared source of which one file is not kept is written again, of all its files: each
  // is read again (a compressed one from its kept copy).
  StringDestination sharedText;
  std::vector<FileIdentity> reads(shared ? entries.size() : 0);
  for (std::size_t k = 0; k < members.size(); ++k) {
    const std::vector<std::size_t>& files = members[k];
    const bool kept = !files.empty() && std::none_of(files.begin(), files.end(),
                                                     [&](std::size_t i) { return converted[i]; });
    if (kept) continue;
    for (const std::size_t i : files) caches[i].clear();
    if (auto failure = stageSharedSource(request, gate, entries, files, k, paths[k], stored, caches,
                                         sharedText, reads)) {
      return failure;
    }
    for (const std::size_t i : files) {
      // As for a file of its own source: a stamp that is not of the bytes read, or whose
      // size is not theirs, is not recorded.
      if (!reads[i].sameFileAs(stamps[i].identity) ||
          stamps[i].size != stored[i].uncompressedSize) {
        state.files[i].input = FileStamp{};
      }
      state.files[i].stored = stored[i];
      state.files[i].cached = !caches[i].empty();
      converted[i] = true;
    }
  }
  const BundleHeader headerText = bundleHeaderText(request.bundle, request.data, entries);
  if (auto failure = gate.stageIfChanged(header, headerText.text)) return failure;
  if (auto failure = gate.stageIfChanged(
          index, bundleIndexText(request.bundle, request.data, entries, stored, headerText.key))) {
    return failure;
  }
  if (auto failure = gate.publishAll()) return failure;
  // Recorded once the data sources stand, after everything else: a run stopped before this
  // leaves the last run's record, which the data sources written since no longer match.
  // A data source written just now could be edited within the same tick as an input could:
  // its stamp, as an input's, is recorded once it is old enough, and the next run converts
  // it again (writing it only when its text changed) until then.
  if (keepsState) {
    const std::int64_t recorded = disk.now();
    // The data sources as this run left them.
    std::fill(sourceLooked.begin(), sourceLooked.end(), false);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!converted[i]) continue;
      const FileStamp source = sourceStamp(sourceOf[i]).value_or(FileStamp{});
      const bool racy =
          source.modified > recorded - kRacyWindow || source.changed > recorded - kRacyWindow;
      state.files[i].source = racy ? FileStamp{} : source;
    }
    if (auto failure = gate.stageIfChanged(statePath, stateText(state))) return failure;
    if (auto failure = gate.publishAll()) return failure;
  }
  removeStale(output.folder, request.bundle, gate, sourceCount, snapshots, caches);
  if (auto failure = writeDepfile(gate, output.depfile, target, inputs, !output.depfileForNinja))
    return failure;
  return gate.writeSideFile(output.stamp, "", OutputRole::kStamp, false);
}

// The settings of a line of the list, "key=value" joined by ',': compress=zstd|gzip|none and
// min-saving=PERCENT. The cause when one is wrong, else "".
std::string readSettings(std::string_view settings, const BundleRequest& request,
                         BundleEntry& entry) {
  for (std::size_t start = 0; start <= settings.size();) {
    const std::size_t end = std::min(settings.find(',', start), settings.size());
    const std::string_view setting = settings.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = setting.find('=');
    const std::string_view key = setting.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : setting.substr(equals + 1);
    if (setting.empty()) return "an empty setting; settings are key=value joined by ','";
    if (equals == std::string_view::npos) {
      return "the setting '" + std::string(setting) + "' has no '='";
    }
    if (key == "compress") {
      if (entry.encoding) return "compress= is given twice";
      entry.encoding = encodingNamed(value);
      if (!entry.encoding)
        return "compress= takes zstd, gzip or none, not '" + std::string(value) + "'";
    } else if (key == "min-saving") {
      if (entry.minSaving) return "min-saving= is given twice";
      std::uint32_t percent = 0;
      if (!parsePercent(value, percent)) {
        return "min-saving= takes a percent from 0 to 99, not '" + std::string(value) + "'";
      }
      entry.minSaving = percent;
    } else {
      return "unknown setting '" + std::string(key) + "'; a line takes compress= and min-saving=";
    }
  }
  if (entry.encoding && *entry.encoding != Encoding::kIdentity) {
    const std::string setting = "compress=" + std::string(encodingName(*entry.encoding));
    if (request.data.assembler) return setting + ": --assembler stores the files as they are";
    if (!canEncode(*entry.encoding)) {
      return setting + ": this tolven-embed was built without " +
             std::string(libraryOf(*entry.encoding));
    }
  }
  return "";
}

// The files named on the command line, then those `list` holds, one a line (a CR before the
// line end is no part of it; empty lines are none); a line "PATH<tab>FILE" gives the path
// the bundle finds the file by, and "PATH<tab>FILE<tab>SETTINGS" how it is stored.
StepResult readFileList(EmbedDisk& disk, const BundleRequest& request,
                        std::vector<BundleEntry>& files) {
  const std::vector<std::string>& named = request.inputs;
  const std::string& list = request.filesFrom;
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
      continue;
    }
    const std::size_t second = line.find('\t', tab + 1);
    BundleEntry entry{line.substr(tab + 1, second - (tab + 1)), line.substr(0, tab)};
    if (second != std::string::npos) {
      const std::string cause =
          readSettings(std::string_view(line).substr(second + 1), request, entry);
      if (!cause.empty()) return Failure{list, "line " + std::to_string(lineNumber) + ": " + cause};
    }
    files.push_back(std::move(entry));
  }
  return std::nullopt;
}

// The files of every manifest, after `files`. Every problem of every manifest is reported
// at once, a file that cannot be opened too, or whose name a dependency file cannot hold
// when the run writes one, each with the manifest's line that names it.
StepResult readManifests(EmbedDisk& disk, const BundleRequest& request,
                         std::vector<BundleEntry>& files) {
  std::vector<std::string> problems;
  std::map<std::string, std::string> placeOfPath;  // where each path was given first
  std::vector<std::pair<FileIdentity, const std::string*>> read;
  for (const std::string& name : request.manifests) {
    // One manifest given twice (by another name, a link) would make each of its files the
    // path of another line of its own.
    const FileIdentity identity = disk.identityOf(name);
    const auto same = std::find_if(read.begin(), read.end(), [&](const auto& earlier) {
      return earlier.first.sameFileAs(identity);
    });
    if (same != read.end()) {
      problems.push_back(name + ": is " + *same->second + ", given as a manifest before");
      continue;
    }
    read.emplace_back(identity, &name);
    // Why a manifest cannot be read is told as for any file: missing, a folder, forbidden.
    if (std::string cause; !disk.openInput(name, cause)) {
      problems.push_back(name + ": " + cause);
      continue;
    }
    const std::optional<std::string> text = disk.readSmallFile(name, kLargestManifest);
    if (!text) {
      problems.push_back(name + ": cannot be read as a manifest (a file of at most 16 MiB)");
      continue;
    }
    // A file GTK compresses takes the bundle's --compress, else zlib's gzip as GTK does.
    const Encoding encoding = request.compression.encoding;
    Manifest manifest = readManifest(
        name, *text,
        std::string(encodingName(encoding == Encoding::kIdentity ? Encoding::kGzip : encoding)));
    std::vector<ManifestError> found = std::move(manifest.errors);
    for (ManifestEntry& entry : manifest.entries) {
      const std::string place = name + ":" + std::to_string(entry.line);
      const auto [first, isNew] = placeOfPath.emplace(entry.path, place);
      if (!isNew) {
        found.push_back({entry.line, place + ": the path " + cStringLiteral(entry.path) +
                                         " is that of " + first->second + " too"});
        continue;
      }
      if (std::string why = !request.output.depfile.empty() ? whyDepfileRefuses(entry.file) : "";
          !why.empty()) {
        found.push_back({entry.line, place + ": " + entry.file + ": " + why});
        continue;
      }
      std::string cause;
      if (!disk.openInput(entry.file, cause)) {
        found.push_back({entry.line, place + ": " + entry.file + ": " + cause});
        continue;
      }
      BundleEntry file{std::move(entry.file), std::move(entry.path)};
      if (!entry.settings.empty()) {
        if (std::string why = readSettings(entry.settings, request, file); !why.empty()) {
          found.push_back({entry.line, place + ": " + why});
          continue;
        }
      }
      file.place = place;
      files.push_back(std::move(file));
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
  if (const Encoding encoding = request.compression.encoding; !canEncode(encoding)) {
    return argumentFailure("--compress " + std::string(encodingName(encoding)) +
                           ": this tolven-embed was built without " +
                           std::string(libraryOf(encoding)));
  }
  std::vector<BundleEntry> files;
  if (auto failure = readFileList(disk, request, files)) return failure;
  if (auto failure = readManifests(disk, request, files)) return failure;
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
