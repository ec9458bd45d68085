// The disk on POSIX systems.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "convert/file_system.hpp"
#include "platform/descriptor.hpp"

namespace tolven {

bool closeDescriptor(int fd) {
  // Linux releases the descriptor even when close() is interrupted; retrying could close a
  // descriptor opened meanwhile. Only a real error is a failure.
  return ::close(fd) == 0 || errno == EINTR;
}

namespace {

constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

}  // namespace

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

namespace {

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

// Opened non-blocking so that a named pipe cannot hang the open; blocking again after.
// Regular files ignore the flag, so they are left as they are (two system calls fewer
// per run, which a build converting many small files notices).
bool makeBlocking(int fd, const struct stat& info) {
  if (S_ISREG(info.st_mode)) return true;
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

class DiskSource final : public SourceFile {
 public:
  DiskSource(int fd, std::uint64_t length, FileIdentity identity, bool atStart)
      : fd_(fd), length_(length), identity_(identity), moved_(!atStart) {}

  std::uint64_t length() const override { return length_; }

  bool seek(std::uint64_t offset) override {
    // A file just opened is at its start already.
    if (offset == 0 && !moved_) return true;
    moved_ = true;
    return seekTo(fd_.get(), offset);
  }

  ReadResult read(std::uint8_t* buffer, std::size_t size) override {
    moved_ = true;
    return readSome(fd_.get(), buffer, size);
  }

  // Taken when opened: an open file stays the same file.
  FileIdentity identity() const override { return identity_; }

 private:
  Descriptor fd_;
  std::uint64_t length_;
  FileIdentity identity_;
  bool moved_;  // read from or positioned away from the start
};

class DiskDestination final : public DestinationFile {
 public:
  DiskDestination(int fd, const struct stat& info)
      : fd_(fd), identity_(identityOf(info)), regular_(S_ISREG(info.st_mode)) {}

  // Taken when opened: an open file stays the same file.
  FileIdentity identity() const override { return identity_; }

  bool truncate() override {
    // Pipes and devices have nothing to empty.
    if (!regular_) return true;
    while (ftruncate(fd_.get(), 0) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  bool write(const char* data, std::size_t size) override {
    return writeAll(fd_.get(), data, size);
  }

  bool close() override { return fd_.close(); }

 private:
  Descriptor fd_;
  FileIdentity identity_;
  bool regular_;
};

}  // namespace

std::unique_ptr<SourceFile> DiskFileSystem::openSource(const std::string& name) {
  Descriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return nullptr;
  struct stat info;
  if (fstat(fd.get(), &info) != 0) return nullptr;
  std::uint64_t length = 0;
  bool atStart = true;
  if (S_ISREG(info.st_mode)) {
    length = static_cast<std::uint64_t>(info.st_size);
  } else if (S_ISBLK(info.st_mode)) {
    off_t end = lseek(fd.get(), 0, SEEK_END);
    if (end < 0) return nullptr;
    length = static_cast<std::uint64_t>(end);
    atStart = false;
  } else {
    return nullptr;  // directories, pipes, terminals: no length to convert against
  }
  if (!makeBlocking(fd.get(), info)) return nullptr;
  return std::make_unique<DiskSource>(fd.release(), length, identityOf(info), atStart);
}

std::unique_ptr<DestinationFile> DiskFileSystem::openDestination(const std::string& name,
                                                                 bool overwrite) {
  // No O_TRUNC: the file is emptied by truncate() once it is known to be safe to.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (overwrite ? 0 : O_EXCL);
  Descriptor fd(::open(name.c_str(), flags, 0666));
  // A named pipe without a reader fails here (ENXIO) instead of waiting for one.
  if (!fd.valid()) return nullptr;
  struct stat info;
  if (fstat(fd.get(), &info) != 0 || !makeBlocking(fd.get(), info)) return nullptr;
  return std::make_unique<DiskDestination>(fd.release(), info);
}

FileIdentity DiskFileSystem::consoleFile() const {
  struct stat info;
  if (fstat(STDOUT_FILENO, &info) != 0 || S_ISCHR(info.st_mode)) return {};
  return identityOf(info);
}

}  // namespace tolven
