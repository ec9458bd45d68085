// The system calls on POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system.hpp"

namespace tolven {
namespace {

// At most 1 GiB a call: Linux cuts larger transfers short and macOS refuses counts above INT_MAX.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// An inode number is unique only within its device, so the two are kept together.
FileIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

FileStatus statusFrom(const struct stat& info) {
  using Kind = FileStatus::Kind;
  FileStatus status;
  // A link shows up only through lstat(); stat() and fstat() describe what it leads to.
  status.kind = S_ISREG(info.st_mode)   ? Kind::kRegular
                : S_ISDIR(info.st_mode) ? Kind::kDirectory
                : S_ISBLK(info.st_mode) ? Kind::kBlockDevice
                : S_ISCHR(info.st_mode) ? Kind::kCharacterDevice
                : S_ISLNK(info.st_mode) ? Kind::kLink
                                        : Kind::kOther;
  // Other kinds report 0 here; the length of a block device comes from deviceLength().
  status.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
  status.names = static_cast<std::uint64_t>(info.st_nlink);
  status.identity = identityOf(info);
#if defined(__APPLE__)
  // Nanoseconds since the epoch, multiplied in 64 bits: 2 s and 5 ns give 2000000005.
  status.modified = info.st_mtimespec.tv_sec * std::int64_t{1000000000} + info.st_mtimespec.tv_nsec;
  status.changed = info.st_ctimespec.tv_sec * std::int64_t{1000000000} + info.st_ctimespec.tv_nsec;
#else
  status.modified = info.st_mtim.tv_sec * std::int64_t{1000000000} + info.st_mtim.tv_nsec;
  status.changed = info.st_ctim.tv_sec * std::int64_t{1000000000} + info.st_ctim.tv_nsec;
#endif
  return status;
}

}  // namespace

// Non-blocking, so that opening a named pipe returns at once; makeBlocking() undoes it where reads
// or writes should wait.
int openForReading(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// Existing content stays, as there is no O_TRUNC; emptying is left to truncateToEmpty(). `existed`
// can become true only for an exclusive open, and tells a name clash from other failures.
int openForWriting(const std::string& path, bool exclusive, bool& existed) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (exclusive ? O_EXCL : 0);
  const int fd = ::open(path.c_str(), flags, 0666);
  existed = fd < 0 && errno == EEXIST;
  return fd;
}

// Opened for reading too, since the caller reads back what an earlier run wrote. O_NOFOLLOW makes
// a link in the last component fail instead of creating or opening its target.
int openLockFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
}

bool statusOf(int fd, FileStatus& status) {
  struct stat info;
  if (fstat(fd, &info) != 0) return false;
  status = statusFrom(info);
  return true;
}

bool makeBlocking(int fd, const FileStatus& status) {
  // Two system calls fewer per run for regular files, which a build converting many small
  // files notices.
  if (status.kind == FileStatus::Kind::kRegular) return true;
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Leaves the position at the end, so a caller must seek back before it reads.
bool deviceLength(int fd, std::uint64_t& length) {
  const off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) return false;
  length = static_cast<std::uint64_t>(end);
  return true;
}

bool closeDescriptor(int fd) {
  // Linux releases the descriptor even when close() is interrupted; retrying could close a
  // descriptor opened meanwhile. Only a real error is a failure.
  return ::close(fd) == 0 || errno == EINTR;
}

// A count below `size` is not the end of the file; a caller that wants more has to call again.
ReadResult readSome(int fd, std::uint8_t* buffer, std::size_t size) {
  if (size > kLargestTransfer) size = kLargestTransfer;
  for (;;) {
    ssize_t got = ::read(fd, buffer, size);
    if (got >= 0) return {static_cast<std::size_t>(got), false};
    if (errno != EINTR) return {0, true};
  }
}

bool seekTo(int fd, std::uint64_t offset) {
  return lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

// write() may take only a part: if 4 of 10 bytes go out, the loop goes on with the other 6. A
// result of 0 counts as failure, so the loop cannot spin without progress.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    std::size_t part = size < kLargestTransfer ? size : kLargestTransfer;
    ssize_t written = ::write(fd, data, part);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool truncateToEmpty(int fd) {
  while (ftruncate(fd, 0) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// rename() swaps the name in one step, so a reader finds either the old file or the new one. Both
// paths must be on the same file system.
bool replaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void removeFile(const char* path) { unlink(path); }

bool statusOfPath(const std::string& path, FileStatus& status) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  status = statusFrom(info);
  return true;
}

// Describes the entry itself, so a link whose target is gone still succeeds here but fails in
// statusOfPath().
bool statusOfEntry(const std::string& path, FileStatus& status) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return false;
  status = statusFrom(info);
  return true;
}

// The names come in no set order, and a folder that cannot be opened gives an empty list just as
// an empty one does.
std::vector<std::string> namesInFolder(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = opendir(path.empty() ? "." : path.c_str());
  if (folder == nullptr) return names;
  while (const struct dirent* entry = readdir(folder)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.emplace_back(name);
  }
  closedir(folder);
  return names;
}

// Waits while another holder has the lock. The lock belongs to the open file, so the system drops
// it when the process ends, even by a kill.
bool lockExclusively(int fd) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A result of -1 tells the caller to fall back to a named temporary file, also where the file
// system does not support unnamed ones.
int openUnnamedIn(const std::string& folder) {
#ifdef O_TMPFILE
  // The name is given through /proc: without it the file could never be named.
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
  (void)folder;
  return -1;
#endif
}

// AT_SYMLINK_FOLLOW links the open file itself, not the /proc entry that points to it. Unlike
// rename(), linkat() fails when `path` exists, so this cannot replace a file.
bool nameUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

namespace {

void (*stopAction)() = nullptr;

// Runs inside a signal handler, so the action may use only async-signal-safe calls: no allocation
// and no locks.
extern "C" void runStopAction(int signal) {
  stopAction();
  // Then the signal's own ending, so that the caller sees what stopped the process.
  ::signal(signal, SIG_DFL);
  // The signal is blocked while its handler runs, so this one stays pending and ends the process
  // when the handler returns.
  raise(signal);
}

}  // namespace

void callOnStop(void (*action)()) {
  // Set before any handler is installed, because a signal may arrive right after sigaction() and
  // the handler calls the action without a null test.
  stopAction = action;
  struct sigaction handler;
  std::memset(&handler, 0, sizeof handler);
  handler.sa_handler = runStopAction;
  sigemptyset(&handler.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous;
    // A signal the caller ignores (nohup) stays ignored.
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &handler, nullptr);
  }
}

FileIdentity standardOutputIdentity() {
  struct stat info;
  // A terminal or the null device gets the default identity, as does a closed output; only a file,
  // pipe or the like is identified.
  if (fstat(STDOUT_FILENO, &info) != 0 || S_ISCHR(info.st_mode)) return {};
  return identityOf(info);
}

// Process number and clock reading: process 42 at 2 s and 5 ns gives "42-2000000005". Two calls in
// one process differ only as far as the clock has moved on.
std::string uniqueStamp() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const unsigned long long stamp = static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                                   static_cast<unsigned long long>(now.tv_nsec);
  return std::to_string(getpid()) + "-" + std::to_string(stamp);
}

std::string lastErrorText() { return std::strerror(errno); }

}  // namespace tolven
