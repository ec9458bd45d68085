#include "embed/output_gate.hpp"

#include <utility>

namespace tolven::embed {
namespace {

constexpr std::size_t kOpenWhileQueued = 64;

}  // namespace

void OutputGate::addRead(const std::string& name, FileIdentity identity, std::string what) {
  if (!identity.known) return;
  readAt_.emplace(std::make_pair(identity.volume, identity.index), reads_.size());
  reads_.push_back({name, identity, std::move(what)});
}

const OutputGate::Read* OutputGate::readAs(const FileIdentity& identity) const {
  if (!identity.known) return nullptr;
  const auto found = readAt_.find(std::make_pair(identity.volume, identity.index));
  return found == readAt_.end() ? nullptr : &reads_[found->second];
}

std::vector<FileIdentity> OutputGate::readIdentities() const {
  std::vector<FileIdentity> identities;
  for (const Read& read : reads_) identities.push_back(read.identity);
  return identities;
}

StepResult OutputGate::check(const std::string& path, OutputRole role) const {
  if (path.empty()) return std::nullopt;
  FileIdentity reached;
  EntryKind kind = disk_.entryKindAndIdentity(path, reached);
  if (role != OutputRole::kGenerated) {
    constexpr std::string_view kLock = ".lock";
    if (path.size() >= kLock.size() &&
        path.compare(path.size() - kLock.size(), kLock.size(), kLock) == 0) {
      // A lock of any name here: renamed over, it would end that name's turns.
      return Failure{path, "ends in .lock, as the locks of tolven-embed do; give it another name"};
    }
    if (!disk_.folderExistsFor(path)) {
      return Failure{path, "is in a folder that does not exist; make it first"};
    }
  }
  if (kind == EntryKind::kLink && role != OutputRole::kGenerated) {
    // A stamp or depfile is written where its link leads (/dev/stdout leads to a pipe or a
    // terminal), never over the link: replacing it would break it for every other program.
    const std::optional<std::string> target = disk_.linkTarget(path);
    if (!target) return Failure{path, "is a link that leads to no file; name a file"};
    kind = disk_.entryKind(*target);
  }
  switch (kind) {
    case EntryKind::kFolder:
      return Failure{path, "is a directory"};
    case EntryKind::kCharacterDevice:
      if (role != OutputRole::kGenerated) break;
      [[fallthrough]];
    case EntryKind::kOther:
      // Replaced by a rename, a pipe or a device would be gone for every other program.
      return Failure{path, "is not a regular file (a pipe, socket or device); name a file"};
    case EntryKind::kNothing:
    case EntryKind::kFile:
    case EntryKind::kLink:
      break;
  }
  // The first read of that file names it, as it was given.
  const Read* read = readAs(reached);
  if (!read) return std::nullopt;
  if (read->what == "the input") {
    return Failure{path, "is the input; give the output another name or folder"};
  }
  if (role == OutputRole::kGenerated) {
    return Failure{read->name, "is an output of the bundle; give the output another folder"};
  }
  return Failure{path, "is " + read->what + "; give the output another name or folder"};
}

std::string OutputGate::landingOf(const std::string& path, OutputRole role) {
  // A stamp or depfile lands where its links lead; a generated file is renamed over its name
  // in its folder, whatever stands there, so only the folder is resolved (once for all).
  if (role != OutputRole::kGenerated) return disk_.canonicalPath(path);
  const std::string folder = folderOf(path);
  auto known = canonicalFolders_.find(folder);
  if (known == canonicalFolders_.end()) {
    known =
        canonicalFolders_.emplace(folder, disk_.canonicalPath(folder.empty() ? "." : folder)).first;
  }
  return joinPath(known->second, path.substr(folder.size()));
}

StepResult OutputGate::declare(const std::string& path, OutputRole role) {
  if (path.empty()) return std::nullopt;
  if (auto refused = check(path, role)) return refused;
  // Where it lands, compared by spelling: a link or a hard link between two files is replaced
  // by each rename alone, but one name reached twice would be written twice.
  const std::string landing = landingOf(path, role);
  declaredPaths_.insert(path);
  if (role != OutputRole::kGenerated && disk_.entryKind(landing) == EntryKind::kCharacterDevice) {
    return std::nullopt;
  }
  const auto [other, added] = declared_.emplace(landing, path);
  if (!added) {
    return Failure{
        path, "is also " + other->second + ", which the run writes; give each a name of its own"};
  }
  return std::nullopt;
}

StepResult OutputGate::declared(const std::string& path) {
  if (declaredPaths_.count(path)) return std::nullopt;
  return declare(path, OutputRole::kGenerated);
}

StepResult OutputGate::lock(const std::string& path, const std::vector<std::string>& stagedBeside,
                            std::unique_ptr<NameLock>& lock) {
  const std::string lockPath = path + ".lock";
  if (auto refused = declare(lockPath, OutputRole::kGenerated)) return refused;
  LockRequest request{path, {}, readIdentities()};
  for (const std::string& beside : stagedBeside) {
    if (beside.empty()) continue;
    // A stamp or depfile behind a link is staged beside what the link leads to.
    request.stagedBeside.push_back(disk_.entryKind(beside) == EntryKind::kLink
                                       ? disk_.linkTarget(beside).value_or(beside)
                                       : beside);
  }
  std::string cause;
  lock = disk_.lock(request, cause);
  if (!lock) return Failure{lockPath, cause};
  return std::nullopt;
}

StepResult OutputGate::stage(const std::string& path, std::unique_ptr<StagedFile>& staged) {
  if (auto refused = declared(path)) return refused;
  return stageOutput(disk_, path, staged);
}

StepResult OutputGate::stageIfChanged(const std::string& path, std::string_view text) {
  if (auto refused = declared(path)) return refused;
  // Only a plain file is read to compare: what a planted link leads to (a device that acts
  // when opened) is never opened, and the link is replaced.
  if (disk_.entryKind(path) == EntryKind::kFile && disk_.readSmallFile(path, text.size()) == text) {
    return std::nullopt;
  }
  std::unique_ptr<StagedFile> staged;
  if (auto failure = stageOutput(disk_, path, staged)) return failure;
  if (auto failure = writeText(*staged, path, text)) return failure;
  return queue(path, std::move(staged));
}

StepResult OutputGate::queue(const std::string& path, std::unique_ptr<StagedFile> staged) {
  if (auto refused = declared(path)) return refused;
  // The first files stay as the system staged them (on Linux without a name, which even a
  // kill leaves nothing of); beyond those, each gives up its descriptor, so that a bundle of
  // any size stays within the open files a process may have.
  if (queued_.size() >= kOpenWhileQueued && !staged->park()) {
    return Failure{path, "cannot be renamed into place"};
  }
  queued_.push_back({path, std::move(staged)});
  return std::nullopt;
}

StepResult OutputGate::publishAll() {
  std::vector<Queued> queued = std::move(queued_);
  queued_.clear();
  for (Queued& file : queued) {
    if (auto failure = publish(*file.staged, file.path)) return failure;
  }
  return std::nullopt;
}

StepResult OutputGate::writeSideFile(const std::string& path, std::string_view text,
                                     OutputRole role, bool onlyIfChanged) {
  if (path.empty()) return std::nullopt;
  if (auto refused = check(path, role)) return refused;
  // Through a link, the file it leads to is written (check() made sure there is one).
  const std::string written =
      disk_.entryKind(path) == EntryKind::kLink ? disk_.linkTarget(path).value_or(path) : path;
  if (disk_.entryKind(written) == EntryKind::kCharacterDevice) {
    // The null device, most likely: replaced, it would be a file for every other program.
    if (role == OutputRole::kStamp) return std::nullopt;
    std::string cause;
    if (!disk_.writeThrough(written, text, cause)) return Failure{path, cause};
    return std::nullopt;
  }
  if (onlyIfChanged && disk_.entryKind(written) == EntryKind::kFile &&
      disk_.readSmallFile(written, text.size()) == text) {
    return std::nullopt;
  }
  std::unique_ptr<StagedFile> staged;
  if (auto failure = stageOutput(disk_, written, staged)) return failure;
  if (auto failure = writeText(*staged, path, text)) return failure;
  return publish(*staged, written);
}

void OutputGate::removeOwned(const std::string& path) const {
  if (readAs(disk_.identityOf(path))) return;
  disk_.remove(path);
}

}  // namespace tolven::embed
