/*
 * Opens files on disk and hands them out as source and destination objects that own their
 * descriptors. A thin set of wrappers and flag constants for each platform lets the two file
 * classes be written once for Windows and POSIX. A source is handed out only after its kind has
 * been checked and its length found, and failures come back as null pointers or false results
 * rather than exceptions. Whether a path names the open source is decided by file identity, not by
 * comparing names.
 */
#include "convert/file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tolven {
namespace {

#ifdef _WIN32
using StatBuffer = struct _stat64;
int statDescriptor(int fd, StatBuffer* buffer) { return _fstat64(fd, buffer); }
std::int64_t seekDescriptor(int fd, std::int64_t offset, int whence) {
  return _lseeki64(fd, offset, whence);
}
int readDescriptor(int fd, void* buffer, std::size_t size) {
  // The cast loses nothing as long as callers keep size within kLargestTransfer, as
  // DiskSource::read does.
  return _read(fd, buffer, static_cast<unsigned>(size));
}
int writeDescriptor(int fd, const void* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(size));
}
int closeDescriptor(int fd) { return _close(fd); }
// Binary mode matters on Windows: text mode would turn CR LF into LF and take Ctrl-Z as the end of
// the file.
constexpr int kSourceFlags = _O_RDONLY | _O_BINARY;
constexpr int kDestinationFlags = _O_WRONLY | _O_CREAT | _O_BINARY;
constexpr int kExclusiveFlag = _O_EXCL;
constexpr int kTruncateFlag = _O_TRUNC;
// 2^30 bytes fits both the unsigned size that _read and _write take and the int they return.
constexpr std::size_t kLargestTransfer = 1u << 30;
#else
using StatBuffer = struct stat;
int statDescriptor(int fd, StatBuffer* buffer) { return fstat(fd, buffer); }
std::int64_t seekDescriptor(int fd, std::int64_t offset, int whence) {
  return lseek(fd, offset, whence);
}
ssize_t readDescriptor(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }
ssize_t writeDescriptor(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}
int closeDescriptor(int fd) { return ::close(fd); }
// Non-blocking so that opening a named pipe cannot hang; such a source is refused below.
constexpr int kSourceFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
constexpr int kDestinationFlags = O_WRONLY | O_CREAT | O_CLOEXEC;
constexpr int kExclusiveFlag = O_EXCL;
constexpr int kTruncateFlag = O_TRUNC;
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;
#endif

// Owns an open descriptor; closes it on every path.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up ownership: the destructor then finds -1 and closes nothing.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // The descriptor is forgotten before the call, so it is never closed twice, even when closing
  // fails. Only the call that really closes can report a failure; later ones return true.
  bool close() {
    if (fd_ < 0) return true;
    int fd = fd_;
    fd_ = -1;
    return closeDescriptor(fd) == 0;
  }

 private:
  int fd_;
};

#ifdef _WIN32
// Volume and file index together name a file, whatever path led to it. `known` stays false when
// the lookup fails.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  bool known = false;
};

FileIdentity identityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return {};
  return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, true};
}

FileIdentity identityOfDescriptor(int fd) {
  return identityOf(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

FileIdentity identityOfPath(const std::string& path) {
  // Access 0 asks for attributes only, full sharing avoids clashes with other open handles, and
  // backup semantics let the call open directories too.
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  FileIdentity identity = identityOf(handle);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return identity;
}

bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.indexHigh == b.indexHigh &&
         a.indexLow == b.indexLow;
}
#else
// An inode number is unique only within its device, so both are kept.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
};

FileIdentity identityOfDescriptor(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return {};
  return {info.st_dev, info.st_ino, true};
}

FileIdentity identityOfPath(const std::string& path) {
  struct stat info;  // stat follows symbolic links, which is the point
  if (stat(path.c_str(), &info) != 0) return {};
  return {info.st_dev, info.st_ino, true};
}

// Two failed lookups would both hold zeros; requiring `known` on each side keeps them from
// counting as the same file.
bool sameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.device == b.device && a.inode == b.inode;
}
#endif

class DiskSource final : public SourceFile {
 public:
  DiskSource(int fd, std::uint64_t length) : fd_(fd), length_(length) {}

  std::uint64_t length() const override { return length_; }

  bool seek(std::uint64_t offset) override {
    return seekDescriptor(fd_.get(), static_cast<std::int64_t>(offset), SEEK_SET) >= 0;
  }

  // May return fewer bytes than asked for. A count of 0 without the failure flag means the end of
  // the file; a call interrupted by a signal is simply repeated.
  ReadResult read(std::uint8_t* buffer, std::size_t size) override {
    if (size > kLargestTransfer) size = kLargestTransfer;
    for (;;) {
      auto got = readDescriptor(fd_.get(), buffer, size);
      if (got >= 0) return {static_cast<std::size_t>(got), false};
      if (errno != EINTR) return {0, true};
    }
  }

  // The path is looked up at the time of the call, and one that cannot be examined, such as a file
  // that does not exist yet, gives false.
  bool isSameFileAs(const std::string& path) const override {
    return sameIdentity(identityOfDescriptor(fd_.get()), identityOfPath(path));
  }

 private:
  Descriptor fd_;
  std::uint64_t length_;
};

class DiskDestination final : public DestinationFile {
 public:
  explicit DiskDestination(int fd) : fd_(fd) {}

  // A write may take only part of the data: if 4 of 10 bytes go out, the next turn offers the
  // remaining 6. A result of 0 counts as failure, since repeating it could loop forever.
  bool write(const char* data, std::size_t size) override {
    while (size > 0) {
      std::size_t part = size < kLargestTransfer ? size : kLargestTransfer;
      auto written = writeDescriptor(fd_.get(), data, part);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }

  // Lets the caller see an error reported on closing, which the destructor would drop.
  bool close() override { return fd_.close(); }

 private:
  Descriptor fd_;
};

}  // namespace

std::unique_ptr<SourceFile> DiskFileSystem::openSource(const std::string& name) {
#ifdef _WIN32
  Descriptor fd(::_open(name.c_str(), kSourceFlags));
#else
  Descriptor fd(::open(name.c_str(), kSourceFlags));
#endif
  if (!fd.valid()) return nullptr;
  StatBuffer info;
  if (statDescriptor(fd.get(), &info) != 0) return nullptr;
  std::uint64_t length = 0;
  if ((info.st_mode & S_IFMT) == S_IFREG) {
    length = static_cast<std::uint64_t>(info.st_size);
#ifdef S_IFBLK
  } else if ((info.st_mode & S_IFMT) == S_IFBLK) {
    // The status size does not give a block device's length, so the end offset is used. This
    // leaves the position at the end: seek before the first read.
    std::int64_t end = seekDescriptor(fd.get(), 0, SEEK_END);
    if (end < 0) return nullptr;
    length = static_cast<std::uint64_t>(end);
#endif
  } else {
    return nullptr;  // directories, pipes, terminals: no length to convert against
  }
#ifndef _WIN32
  // Non-blocking mode was needed only for the open. Clearing that one flag keeps the others and
  // makes later reads wait for data.
  int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return nullptr;
#endif
  // From here the source object owns the descriptor; on the earlier returns the local one closes
  // it.
  return std::make_unique<DiskSource>(fd.release(), length);
}

std::unique_ptr<DestinationFile> DiskFileSystem::createDestination(const std::string& name,
                                                                   bool overwrite) {
  // With overwrite an existing file is emptied as it is opened. Without it the open itself fails
  // if the name exists, so no separate check can be overtaken by another process.
  int flags = kDestinationFlags | (overwrite ? kTruncateFlag : kExclusiveFlag);
#ifdef _WIN32
  int fd = ::_open(name.c_str(), flags, _S_IREAD | _S_IWRITE);
#else
  // The process's umask takes permissions away from 0666 when the file is created.
  int fd = ::open(name.c_str(), flags, 0666);
#endif
  if (fd < 0) return nullptr;
  return std::make_unique<DiskDestination>(fd);
}

}  // namespace tolven
