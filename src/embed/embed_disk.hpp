#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/file_system.hpp"

namespace tolven::embed {

// A new file that nothing reaches under its final name until commit() renames the complete
// file into place; one that was not committed is removed when it goes, so that an
// interrupted run leaves the old output or none, never part of one.
class StagedFile : public DestinationFile {
 public:
  FileIdentity identity() const override { return {}; }
  bool truncate() override { return true; }  // new and empty
  // Replaces `path` (in the folder it was staged in) with this file, once it is closed.
  // False when that fails.
  virtual bool commitAs(const std::string& path) = 0;
  // Gives up what the closed file holds open until commitAs() (a run stages thousands of
  // files before it publishes one). False when that fails.
  virtual bool park() { return true; }
};

// Held while it lives: the runs that write one name in one folder take turns, so that the
// files of that name always come from one run.
class NameLock {
 public:
  virtual ~NameLock() = default;
};

// What the lock of a name is asked for.
struct LockRequest {
  std::string path;  // the folder and the name: the lock is PATH.lock
  // Files staged beside these too (the stamp, the depfile), whose leftovers a killed run's
  // journal may list.
  std::vector<std::string> stagedBeside;
  // The files the run reads: the lock is none of them, and no leftover that is one goes.
  std::vector<FileIdentity> untouchable;
};

// What stands at a path, a link not followed.
enum class EntryKind { kNothing, kFile, kLink, kFolder, kCharacterDevice, kOther };

// The length of a file and its last bytes.
struct FileTail {
  std::uint64_t length = 0;
  std::string tail;
};

// What the system says of a regular file without reading it: whatever writes its bytes or
// puts another file at its name changes one of these (the size, the times, the identity).
// A time of 0 is one the system did not give, and such a stamp matches none.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970
  std::int64_t changed = 0;   // of the file's own record: also set by renames and restored times
  FileIdentity identity;

  bool known() const { return modified != 0 && changed != 0 && identity.known; }
  bool sameAs(const FileStamp& other) const {
    return known() && size == other.size && modified == other.modified &&
           changed == other.changed && identity.sameFileAs(other.identity);
  }
};

// The seam between tolven-embed and the disk; tests put a fake behind it.
class EmbedDisk {
 public:
  virtual ~EmbedDisk() = default;
  // Waits for and takes the lock of the outputs of request.path (a folder and a name): a
  // regular file of its own, never reached through a link, never emptied unless it is one.
  // The disk first removes what a killed run of that name left staged. Null, with `error`
  // saying why, when it cannot be taken.
  virtual std::unique_ptr<NameLock> lock(const LockRequest& request, std::string& error) = 0;
  // Makes the folder `path` and those above it that are missing, as a build rule expects of
  // its output folder. False, with `error` saying why, when it cannot.
  virtual bool makeFolder(const std::string& path, std::string& error) = 0;
  // A regular file opened for reading. Null, with `error` saying why, for anything else.
  virtual std::unique_ptr<SourceFile> openInput(const std::string& path, std::string& error) = 0;
  // A file staged for `path`. Null, with `error` saying why, when it cannot be created or
  // `path` is a folder.
  virtual std::unique_ptr<StagedFile> stage(const std::string& path, std::string& error) = 0;
  // The content of `path` when it is a regular file of at most `limit` bytes.
  virtual std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) = 0;
  // The length and last `count` bytes (fewer in a shorter file) of the regular file `path`.
  virtual std::optional<FileTail> readTail(const std::string& path, std::size_t count) = 0;
  // Which file `path` names; unknown when there is none.
  virtual FileIdentity identityOf(const std::string& path) = 0;
  // What stands at `path` itself: a link is a link, whatever it reaches.
  virtual EntryKind entryKind(const std::string& path) = 0;
  // entryKind(), with `reached` set to identityOf(): one look at the disk where it can be (a
  // bundle checks thousands of outputs).
  virtual EntryKind entryKindAndIdentity(const std::string& path, FileIdentity& reached) {
    reached = identityOf(path);
    return entryKind(path);
  }
  // What the link `path` leads to in the end, through every link on the way; nothing when
  // that is no file (a dangling link, a loop).
  virtual std::optional<std::string> linkTarget(const std::string& path) = 0;
  // The names in the folder `path` (none when it cannot be read).
  virtual std::vector<std::string> namesIn(const std::string& path) = 0;
  // Writes `text` to the character device `path` as it is, replacing nothing.
  virtual bool writeThrough(const std::string& path, std::string_view text, std::string& error) = 0;
  // Removes the file `path`, if there is one.
  virtual void remove(const std::string& path) = 0;
  // `path` made absolute against the current folder, as another program would open it.
  virtual std::string absolutePath(const std::string& path) = 0;
  // The one spelling of the file `path` names, whatever links and `..` lead to it: two paths
  // with one spelling are one file, also before it exists.
  virtual std::string canonicalPath(const std::string& path) = 0;
  // Whether the folder `path` would be made in exists (through links).
  virtual bool folderExistsFor(const std::string& path) = 0;
  // The stamp of the regular file `path` (through links when `followLinks`); nothing for
  // anything else.
  virtual std::optional<FileStamp> stampOf(const std::string& path, bool followLinks) = 0;
  // The clock, in nanoseconds since 1970.
  virtual std::int64_t now() = 0;
};

// The real disk.
class RealEmbedDisk final : public EmbedDisk {
 public:
  std::unique_ptr<NameLock> lock(const LockRequest& request, std::string& error) override;
  bool makeFolder(const std::string& path, std::string& error) override;
  std::unique_ptr<SourceFile> openInput(const std::string& path, std::string& error) override;
  std::unique_ptr<StagedFile> stage(const std::string& path, std::string& error) override;
  std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) override;
  std::optional<FileTail> readTail(const std::string& path, std::size_t count) override;
  FileIdentity identityOf(const std::string& path) override;
  EntryKind entryKind(const std::string& path) override;
  EntryKind entryKindAndIdentity(const std::string& path, FileIdentity& reached) override;
  std::optional<std::string> linkTarget(const std::string& path) override;
  std::vector<std::string> namesIn(const std::string& path) override;
  bool writeThrough(const std::string& path, std::string_view text, std::string& error) override;
  void remove(const std::string& path) override;
  std::string absolutePath(const std::string& path) override;
  std::string canonicalPath(const std::string& path) override;
  bool folderExistsFor(const std::string& path) override;
  std::optional<FileStamp> stampOf(const std::string& path, bool followLinks) override;
  std::int64_t now() override;

 private:
  // While a lock is held, its file: it lists the staged files of this run that have names,
  // for the next run to remove should this one be killed.
  int journal_ = -1;
};

}  // namespace tolven::embed
