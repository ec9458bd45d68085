// tolven-embed's disk.

#include "embed/embed_disk.hpp"

#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/disk_files.hpp"
#include "platform/removal_on_stop.hpp"
#include "platform/system.hpp"

namespace tolven::embed {
namespace {

#ifdef _WIN32
constexpr const char* kSeparators = "/\\:";
#else
constexpr const char* kSeparators = "/";
#endif

// The folder part of `path`, with its separator; empty for a name alone.
std::string folderOf(const std::string& path) {
  const std::size_t last = path.find_last_of(kSeparators);
  return last == std::string::npos ? "" : path.substr(0, last + 1);
}

// Notes a staged file's name in the journal, should this run be killed before it goes. The
// name alone: the next run may reach the folder by another path.
void noteInJournal(int journal, const std::string& path) {
  if (journal < 0) return;
  const std::string line = path.substr(folderOf(path).size()) + "\n";
  writeAll(journal, line.data(), line.size());
}

// A place where a run stages files: a folder and the name its staged files begin with.
struct StagingPlace {
  std::string folder;
  std::string stem;
};

StagingPlace placeOf(const std::string& path) {
  const std::string folder = folderOf(path);
  return {folder, path.substr(folder.size()) + "."};
}

// Reads the journal that a killed run of the request's name left and removes every staged
// file it lists in one of the places this run stages in, then empties it. A name, never a
// path, is taken from the journal, and only one of the shape this command gives.
void removeWhatTheJournalNames(int journal, const LockRequest& request) {
  std::string names;
  char block[4096];
  for (;;) {
    const ReadResult got = readSome(journal, reinterpret_cast<std::uint8_t*>(block), sizeof block);
    if (got.failed || got.count == 0) break;
    names.append(block, got.count);
  }
  if (names.empty()) return;
  std::vector<StagingPlace> places = {placeOf(request.path)};
  for (const std::string& beside : request.stagedBeside) places.push_back(placeOf(beside));
  for (std::size_t start = 0; start < names.size();) {
    std::size_t end = names.find('\n', start);
    if (end == std::string::npos) break;  // a name cut short by the kill is no name
    const std::string name = names.substr(start, end - start);
    start = end + 1;
    if (name.find(".tmp-") == std::string::npos ||
        name.find_first_of(kSeparators) != std::string::npos || name.find('\0') != name.npos) {
      continue;
    }
    for (const StagingPlace& place : places) {
      if (name.rfind(place.stem, 0) != 0) continue;
      const std::string path = place.folder + name;
      FileStatus status;
      bool untouchable = false;
      if (statusOfPath(path, status)) {
        for (const FileIdentity& read : request.untouchable) {
          untouchable = untouchable || status.identity.sameFileAs(read);
        }
      }
      if (!untouchable) removeFile(path);
    }
  }
}

class DiskNameLock final : public NameLock {
 public:
  DiskNameLock(int fd, int& journal) : fd_(fd), journal_(journal) { journal_ = fd; }
  ~DiskNameLock() override {
    // Every staged file of the run is committed or removed by now.
    truncateToEmpty(fd_.get());
    journal_ = -1;
  }

 private:
  Descriptor fd_;
  int& journal_;
};

// A new file renamed over its final name by commitAs() and removed when it goes uncommitted.
// Where the system can, it has no name until it is complete, so that even a killed run
// leaves nothing; otherwise its name is journaled and removed on a stop.
class StagedDiskFile final : public StagedFile {
 public:
  StagedDiskFile(int fd, std::string temporary, bool named, int journal)
      : fd_(fd), temporary_(std::move(temporary)), named_(named), journal_(journal) {
    if (named_) stopSlot_ = removeOnStop(temporary_);
  }
  ~StagedDiskFile() override {
    fd_.close();
    if (named_ && !committed_) removeFile(temporary_);
    keepOnStop(stopSlot_);
  }

  bool write(const char* data, std::size_t size) override {
    return writeAll(fd_.get(), data, size);
  }
  bool close() override { return named_ ? fd_.close() : true; }
  bool commitAs(const std::string& path) override {
    if (!park()) return false;
    committed_ = replaceFile(temporary_, path);
    return committed_;
  }
  bool park() override {
    if (!named_) {
      // Named only now, for the rename.
      noteInJournal(journal_, temporary_);
      stopSlot_ = removeOnStop(temporary_);
      if (!nameUnnamed(fd_.get(), temporary_)) return false;
      named_ = true;
    }
    return fd_.close();
  }

 private:
  Descriptor fd_;
  std::string temporary_;
  bool named_;
  int journal_;
  int stopSlot_ = -1;
  bool committed_ = false;
};

EntryKind kindOf(const FileStatus& status) {
  switch (status.kind) {
    case FileStatus::Kind::kRegular:
      return EntryKind::kFile;
    case FileStatus::Kind::kLink:
      return EntryKind::kLink;
    case FileStatus::Kind::kDirectory:
      return EntryKind::kFolder;
    case FileStatus::Kind::kCharacterDevice:
      return EntryKind::kCharacterDevice;
    default:
      return EntryKind::kOther;
  }
}

}  // namespace

std::unique_ptr<NameLock> RealEmbedDisk::lock(const LockRequest& request, std::string& error) {
  const std::string lockPath = request.path + ".lock";
  Descriptor fd(openLockFile(lockPath));
  if (!fd.valid()) {
    FileStatus planted;
    error = statusOfEntry(lockPath, planted) && planted.kind == FileStatus::Kind::kLink
                ? "is a link, not a lock of tolven-embed; remove it"
                : "cannot create: " + lastErrorText();
    return nullptr;
  }
  // Whatever stands there is emptied below: it must be a file that only this name uses.
  FileStatus status;
  if (!statusOf(fd.get(), status)) {
    error = "cannot be locked: " + lastErrorText();
    return nullptr;
  }
  if (status.kind != FileStatus::Kind::kRegular) {
    error = "is not a regular file, so not a lock of tolven-embed; remove it";
    return nullptr;
  }
  if (status.names != 1) {
    error = "has other names (a hard link), so is not a lock of tolven-embed; remove it";
    return nullptr;
  }
  for (const FileIdentity& read : request.untouchable) {
    if (status.identity.sameFileAs(read)) {
      error = "is a file this run reads; give the output another name or folder";
      return nullptr;
    }
  }
  if (!lockExclusively(fd.get())) {
    error = "cannot be locked: " + lastErrorText();
    return nullptr;
  }
  removeWhatTheJournalNames(fd.get(), request);
  truncateToEmpty(fd.get());
  seekTo(fd.get(), 0);
  return std::make_unique<DiskNameLock>(fd.release(), journal_);
}

bool RealEmbedDisk::makeFolder(const std::string& path, std::string& error) {
  std::error_code failed;
  std::filesystem::create_directories(path, failed);
  if (!failed) return true;
  FileStatus status;
  if (statusOfPath(path, status) && status.kind == FileStatus::Kind::kDirectory) return true;
  error = "cannot create the folder: " + failed.message();
  return false;
}

std::unique_ptr<SourceFile> RealEmbedDisk::openInput(const std::string& path, std::string& error) {
  Descriptor fd(openForReading(path));
  FileStatus status;
  if (!fd.valid() || !statusOf(fd.get(), status)) {
    error = "cannot open: " + lastErrorText();
    return nullptr;
  }
  if (status.kind != FileStatus::Kind::kRegular) {
    error =
        status.kind == FileStatus::Kind::kDirectory ? "is a directory" : "is not a regular file";
    return nullptr;
  }
  return std::make_unique<DiskSource>(fd.release(), status.size, status.identity, true);
}

std::unique_ptr<StagedFile> RealEmbedDisk::stage(const std::string& path, std::string& error) {
  FileStatus existing;
  if (statusOfPath(path, existing) && existing.kind == FileStatus::Kind::kDirectory) {
    error = "is a directory";
    return nullptr;
  }
  // A name no other run uses: the process and a clock reading, then a count on a clash.
  const std::string stamp = uniqueStamp();
  const std::string folder = folderOf(path);
  const int unnamed = openUnnamedIn(folder.empty() ? "." : folder);
  if (unnamed >= 0) {
    return std::make_unique<StagedDiskFile>(unnamed, path + ".tmp-" + stamp, false, journal_);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = path + ".tmp-" + stamp + "-" + std::to_string(attempt);
    noteInJournal(journal_, temporary);
    bool existed = false;
    const int fd = openForWriting(temporary, true, existed);
    if (fd >= 0) return std::make_unique<StagedDiskFile>(fd, std::move(temporary), true, journal_);
    if (!existed) break;
  }
  error = "cannot create: " + lastErrorText();
  return nullptr;
}

std::optional<std::string> RealEmbedDisk::readSmallFile(const std::string& path,
                                                        std::size_t limit) {
  Descriptor fd(openForReading(path));
  FileStatus status;
  if (!fd.valid() || !statusOf(fd.get(), status) || status.kind != FileStatus::Kind::kRegular ||
      status.size > limit) {
    return std::nullopt;
  }
  // One byte more than it said: a file that grew since is no match.
  std::string content(static_cast<std::size_t>(status.size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    const ReadResult got = readSome(
        fd.get(), reinterpret_cast<std::uint8_t*>(content.data() + used), content.size() - used);
    if (got.failed) return std::nullopt;
    if (got.count == 0) break;
    used += got.count;
    if (used == content.size()) return std::nullopt;
  }
  content.resize(used);
  return content;
}

std::optional<FileTail> RealEmbedDisk::readTail(const std::string& path, std::size_t count) {
  Descriptor fd(openForReading(path));
  FileStatus status;
  if (!fd.valid() || !statusOf(fd.get(), status) || status.kind != FileStatus::Kind::kRegular) {
    return std::nullopt;
  }
  FileTail file;
  file.length = status.size;
  const std::uint64_t start = status.size > count ? status.size - count : 0;
  if (!seekTo(fd.get(), start)) return std::nullopt;
  file.tail.resize(static_cast<std::size_t>(status.size - start));
  std::size_t used = 0;
  while (used < file.tail.size()) {
    const ReadResult got =
        readSome(fd.get(), reinterpret_cast<std::uint8_t*>(file.tail.data() + used),
                 file.tail.size() - used);
    if (got.failed || got.count == 0) return std::nullopt;
    used += got.count;
  }
  return file;
}

FileIdentity RealEmbedDisk::identityOf(const std::string& path) {
  FileStatus status;
  return statusOfPath(path, status) ? status.identity : FileIdentity{};
}

EntryKind RealEmbedDisk::entryKind(const std::string& path) {
  FileStatus status;
  return statusOfEntry(path, status) ? kindOf(status) : EntryKind::kNothing;
}

EntryKind RealEmbedDisk::entryKindAndIdentity(const std::string& path, FileIdentity& reached) {
  FileStatus status;
  if (!statusOfEntry(path, status)) {
    reached = {};
    return EntryKind::kNothing;
  }
  const EntryKind kind = kindOf(status);
  // Only a link reaches another file than the one it is.
  reached = kind == EntryKind::kLink ? identityOf(path) : status.identity;
  return kind;
}

std::optional<std::string> RealEmbedDisk::linkTarget(const std::string& path) {
  std::error_code failed;
  std::filesystem::path target = std::filesystem::canonical(path, failed);
  if (failed) return std::nullopt;
  return target.string();
}

std::vector<std::string> RealEmbedDisk::namesIn(const std::string& path) {
  // Read by the system's own calls: a bundle's folder holds thousands of names, which
  // std::filesystem makes a path of each.
  return namesInFolder(path);
}

bool RealEmbedDisk::writeThrough(const std::string& path, std::string_view text,
                                 std::string& error) {
  bool existed = false;
  Descriptor fd(openForWriting(path, false, existed));
  FileStatus status;
  if (!fd.valid() || !statusOf(fd.get(), status)) {
    error = "cannot open: " + lastErrorText();
    return false;
  }
  // Only a character device: anything else was replaced by a rename, never written into.
  if (status.kind != FileStatus::Kind::kCharacterDevice || !makeBlocking(fd.get(), status)) {
    error = "is not a character device";
    return false;
  }
  if (!writeAll(fd.get(), text.data(), text.size()) || !fd.close()) {
    error = "cannot be written (disk full?)";
    return false;
  }
  return true;
}

void RealEmbedDisk::remove(const std::string& path) { removeFile(path); }

std::string RealEmbedDisk::canonicalPath(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path canonical =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path, failed), failed);
  return failed ? absolutePath(path) : canonical.string();
}

bool RealEmbedDisk::folderExistsFor(const std::string& path) {
  const std::string folder = folderOf(path);
  FileStatus status;
  return statusOfPath(folder.empty() ? "." : folder, status) &&
         status.kind == FileStatus::Kind::kDirectory;
}

std::string RealEmbedDisk::absolutePath(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

std::optional<FileStamp> RealEmbedDisk::stampOf(const std::string& path, bool followLinks) {
  FileStatus status;
  if (!(followLinks ? statusOfPath(path, status) : statusOfEntry(path, status)) ||
      status.kind != FileStatus::Kind::kRegular) {
    return std::nullopt;
  }
  return FileStamp{status.size, status.modified, status.changed, status.identity};
}

std::int64_t RealEmbedDisk::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace tolven::embed
