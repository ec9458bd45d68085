// The disk on POSIX systems.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "convert/descriptor.hpp"
#include "convert/file_system.hpp"

namespace tolven {

bool closeDescriptor(int fd) {
  // Linux releases the descriptor even when close() is interrupted; retrying could close a
  // descriptor opened meanwhile. Only a real error is a failure.
  return ::close(fd) == 0 || errno == EINTR;
}

namespace {

constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

FileIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

FileIdentity identityOfDescriptor(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return {};
  return identityOf(info);
}

// Opened non-blocking so that a named pipe cannot hang the open; blocking again after.
bool makeBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

class DiskSource final : public SourceFile {
 public:
  DiskSource(int fd, std::uint64_t length) : fd_(fd), length_(length) {}

  std::uint64_t length() const override { return length_; }

  bool seek(std::uint64_t offset) override {
    return lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) >= 0;
  }

  ReadResult read(std::uint8_t* buffer, std::size_t size) override {
    if (size > kLargestTransfer) size = kLargestTransfer;
    for (;;) {
      ssize_t got = ::read(fd_.get(), buffer, size);
      if (got >= 0) return {static_cast<std::size_t>(got), false};
      if (errno != EINTR) return {0, true};
    }
  }

  FileIdentity identity() const override { return identityOfDescriptor(fd_.get()); }

 private:
  Descriptor fd_;
  std::uint64_t length_;
};

class DiskDestination final : public DestinationFile {
 public:
  explicit DiskDestination(int fd) : fd_(fd) {}

  FileIdentity identity() const override { return identityOfDescriptor(fd_.get()); }

  bool truncate() override {
    struct stat info;
    if (fstat(fd_.get(), &info) != 0) return false;
    // Pipes and devices have nothing to empty.
    if (!S_ISREG(info.st_mode)) return true;
    while (ftruncate(fd_.get(), 0) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  bool write(const char* data, std::size_t size) override {
    while (size > 0) {
      std::size_t part = size < kLargestTransfer ? size : kLargestTransfer;
      ssize_t written = ::write(fd_.get(), data, part);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }

  bool close() override { return fd_.close(); }

 private:
  Descriptor fd_;
};

}  // namespace

std::unique_ptr<SourceFile> DiskFileSystem::openSource(const std::string& name) {
  Descriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return nullptr;
  struct stat info;
  if (fstat(fd.get(), &info) != 0) return nullptr;
  std::uint64_t length = 0;
  if (S_ISREG(info.st_mode)) {
    length = static_cast<std::uint64_t>(info.st_size);
  } else if (S_ISBLK(info.st_mode)) {
    off_t end = lseek(fd.get(), 0, SEEK_END);
    if (end < 0) return nullptr;
    length = static_cast<std::uint64_t>(end);
  } else {
    return nullptr;  // directories, pipes, terminals: no length to convert against
  }
  if (!makeBlocking(fd.get())) return nullptr;
  return std::make_unique<DiskSource>(fd.release(), length);
}

std::unique_ptr<DestinationFile> DiskFileSystem::openDestination(const std::string& name,
                                                                 bool overwrite) {
  // No O_TRUNC: the file is emptied by truncate() once it is known to be safe to.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (overwrite ? 0 : O_EXCL);
  Descriptor fd(::open(name.c_str(), flags, 0666));
  // A named pipe without a reader fails here (ENXIO) instead of waiting for one.
  if (!fd.valid() || !makeBlocking(fd.get())) return nullptr;
  return std::make_unique<DiskDestination>(fd.release());
}

FileIdentity DiskFileSystem::consoleFile() const {
  struct stat info;
  if (fstat(STDOUT_FILENO, &info) != 0 || S_ISCHR(info.st_mode)) return {};
  return identityOf(info);
}

}  // namespace tolven
