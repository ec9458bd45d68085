// The disk on Windows, through the C runtime's descriptors in binary mode: the tool
// writes its CR LF line ends itself, and a Ctrl-Z byte in a source is data.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "convert/file_system.hpp"
#include "platform/descriptor.hpp"

namespace tolven {

// Gives conversions their sources and destinations as objects that own a descriptor, with reads,
// seeks and writes passed on to the free functions here. A source must be a regular file, and its
// length is fixed when it is opened. A destination is opened with its old bytes intact and emptied
// only by a separate truncate(), so its identity can be compared with others before anything is
// lost.
bool closeDescriptor(int fd) { return _close(fd) == 0; }

namespace {

// _read and _write return an int, so one call cannot report more than 2^31 - 1 bytes; 2^30 stays
// below that.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

}  // namespace

// May give fewer bytes than asked, so callers loop. A count of 0 with false is the end of the file
// (or a request for 0 bytes); a failure is 0 with true.
ReadResult readSome(int fd, std::uint8_t* buffer, std::size_t size) {
  if (size > kLargestTransfer) size = kLargestTransfer;
  int got = _read(fd, buffer, static_cast<unsigned>(size));
  if (got < 0) return {0, true};
  return {static_cast<std::size_t>(got), false};
}

bool seekTo(int fd, std::uint64_t offset) {
  return _lseeki64(fd, static_cast<std::int64_t>(offset), SEEK_SET) >= 0;
}

// A short write moves on by what was taken. A result of 0 counts as failure, or the loop could
// spin forever.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    std::size_t part = size < kLargestTransfer ? size : kLargestTransfer;
    int written = _write(fd, data, static_cast<unsigned>(part));
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

namespace {

// Volume serial number and file index together tell whether two handles, perhaps opened by
// different names, reach the same file. The high half is widened before the shift, as a 32-bit
// value cannot be shifted by 32.
FileIdentity identityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
      !GetFileInformationByHandle(handle, &info)) {
    return {};
  }
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
}

FileIdentity identityOfDescriptor(int fd) {
  return identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

class DiskSource final : public SourceFile {
 public:
  DiskSource(int fd, std::uint64_t length) : fd_(fd), length_(length) {}

  std::uint64_t length() const override { return length_; }

  bool seek(std::uint64_t offset) override { return seekTo(fd_.get(), offset); }

  ReadResult read(std::uint8_t* buffer, std::size_t size) override {
    return readSome(fd_.get(), buffer, size);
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

  // Only a disk file has a length to cut; anything else counts as already empty, so writing can go
  // ahead.
  bool truncate() override {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_.get()));
    if (GetFileType(handle) != FILE_TYPE_DISK) return true;  // devices and pipes
    return _chsize_s(fd_.get(), 0) == 0;
  }

  bool write(const char* data, std::size_t size) override {
    return writeAll(fd_.get(), data, size);
  }

  bool close() override { return fd_.close(); }

 private:
  Descriptor fd_;
};

}  // namespace

std::unique_ptr<SourceFile> DiskFileSystem::openSource(const std::string& name) {
  Descriptor fd(::_open(name.c_str(), _O_RDONLY | _O_BINARY));
  if (!fd.valid()) return nullptr;
  struct _stat64 info;
  if (_fstat64(fd.get(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
    return nullptr;  // directories, pipes, consoles: no length to convert against
  }
  return std::make_unique<DiskSource>(fd.release(), static_cast<std::uint64_t>(info.st_size));
}

// Without `overwrite`, _O_EXCL makes the check for an existing file and its creation one step, so
// no other process can slip a file in between.
std::unique_ptr<DestinationFile> DiskFileSystem::openDestination(const std::string& name,
                                                                 bool overwrite) {
  // No _O_TRUNC: the file is emptied by truncate() once it is known to be safe to.
  int flags = _O_WRONLY | _O_CREAT | _O_BINARY | (overwrite ? 0 : _O_EXCL);
  int fd = ::_open(name.c_str(), flags, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  return std::make_unique<DiskDestination>(fd);
}

// With output redirected to a file, this is that file's identity.
FileIdentity DiskFileSystem::consoleFile() const {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (GetFileType(handle) != FILE_TYPE_DISK) return {};  // a console, NUL or a pipe
  return identityOfHandle(handle);
}

}  // namespace tolven
