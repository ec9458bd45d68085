#pragma once

// The system calls each platform defines (posix/system.cpp, windows/system.cpp), over the C
// runtime's descriptors in binary mode. Everything built on them is written once: the tool's
// disk (real_file_system.cpp) and tolven-embed's (real_embed_disk.cpp).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/file_system.hpp"

namespace tolven {

// What the system says of an open file, taken once when it is opened.
struct FileStatus {
  enum class Kind { kRegular, kDirectory, kBlockDevice, kCharacterDevice, kLink, kOther };
  Kind kind = Kind::kOther;
  std::uint64_t size = 0;   // regular files only
  std::uint64_t names = 1;  // hard links to it
  FileIdentity identity;
  // The last change of the bytes and of the file itself (its name, its bytes, its rights),
  // in nanoseconds since 1970; 0 where the system does not say.
  std::int64_t modified = 0;
  std::int64_t changed = 0;
};

// Opens `path` for reading without waiting: a named pipe cannot hang the open. -1 when it
// cannot be opened.
int openForReading(const std::string& path);

// Opens `path` for writing, never emptying it; with `exclusive` it must not exist yet (then
// `existed` tells that that was why it failed). A named pipe without a reader fails instead
// of waiting for one. -1 when it cannot be opened.
int openForWriting(const std::string& path, bool exclusive, bool& existed);

// Opens `path` for reading and writing without waiting, creating it when missing; never
// through a link (the open fails). -1 when it cannot be opened.
int openLockFile(const std::string& path);

// Fills `status` for `fd`; false when the system cannot say.
bool statusOf(int fd, FileStatus& status);

// Makes reads and writes of a file opened without waiting wait again. Regular files never
// wait, so they are left as they are.
bool makeBlocking(int fd, const FileStatus& status);

// The length of a block device, which the system reports as 0; the descriptor is left at
// its end. False when it cannot be learnt.
bool deviceLength(int fd, std::uint64_t& length);

// Closes `fd`; false when closing failed.
bool closeDescriptor(int fd);

// Reads up to `size` bytes (as many as the system takes at once), retrying interrupted
// calls; a count of 0 without `failed` is the end of the file.
ReadResult readSome(int fd, std::uint8_t* buffer, std::size_t size);

// Positions `fd` at `offset` from the start; false when the system refuses.
bool seekTo(int fd, std::uint64_t offset);

// Writes all of `data` to `fd`, in parts as large as the system takes, retrying interrupted
// calls; false when not all of it could be written.
bool writeAll(int fd, const char* data, std::size_t size);

// Empties the regular file `fd`, retrying interrupted calls.
bool truncateToEmpty(int fd);

// Renames `from` over `to`, replacing what is there; false when that fails.
bool replaceFile(const std::string& from, const std::string& to);

// Removes the file `path`, if it can; safe in a signal handler.
void removeFile(const char* path);
inline void removeFile(const std::string& path) { removeFile(path.c_str()); }

// Fills `status` for the file `path` names, following links; false when there is none.
bool statusOfPath(const std::string& path, FileStatus& status);

// Fills `status` for what stands at `path` itself: a link is kLink. False when nothing does.
bool statusOfEntry(const std::string& path, FileStatus& status);

// The names in the folder `path` ("." and ".." left out), as far as it can be read.
std::vector<std::string> namesInFolder(const std::string& path);

// Takes an exclusive lock on the open file `fd`, waiting while another process holds one; the
// lock goes when `fd` is closed, also when the process dies. False when it cannot be taken.
bool lockExclusively(int fd);

// Opens a new file for writing in `folder` that has no name yet, so that nothing is left of it
// when the process dies before nameUnnamed(). -1 where the system or file system cannot.
int openUnnamedIn(const std::string& folder);

// Gives the unnamed file `fd` the name `path`, which must not exist yet.
bool nameUnnamed(int fd, const std::string& path);

// Runs `action` when an interrupt, a termination or a hangup stops the process (Ctrl-C and
// Ctrl-Break on Windows), then lets it stop as it would have. `action` may only make calls
// that are safe in a signal handler, such as removeFile().
void callOnStop(void (*action)());

// The file behind standard output, when it is one a destination could overwrite; unknown
// for a terminal, the null device, other devices and pipes.
FileIdentity standardOutputIdentity();

// Text that no other process's staged file name holds: the process and a clock reading.
std::string uniqueStamp();

// Why the last failed call failed, in the system's words.
std::string lastErrorText();

// Owns an open descriptor; closes it on every path.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  bool close() {
    if (fd_ < 0) return true;
    int fd = fd_;
    fd_ = -1;
    return closeDescriptor(fd);
  }

 private:
  int fd_;
};

}  // namespace tolven
