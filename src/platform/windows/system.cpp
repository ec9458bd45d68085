// The system calls on Windows, through the C runtime's descriptors in binary mode: the tool
// writes its CR LF line ends itself, and a Ctrl-Z byte in a source is data.

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/system.hpp"

namespace tolven {
namespace {

// Puts the platform-neutral calls on top of C runtime descriptors, going to the Windows API where
// the runtime has no match: identities, replacing, locking and console events. Descriptors come
// from the open functions and stay the caller's to close. Failure is told by the return value, as
// -1, false or an empty identity, and nothing here throws on purpose. The only state kept between
// calls is the action to run on a stop.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

FileIdentity identityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
      !GetFileInformationByHandle(handle, &info)) {
    return {};
  }
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
}

}  // namespace

int openForReading(const std::string& path) { return ::_open(path.c_str(), _O_RDONLY | _O_BINARY); }

int openForWriting(const std::string& path, bool exclusive, bool& existed) {
  const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | (exclusive ? _O_EXCL : 0);
  const int fd = ::_open(path.c_str(), flags, _S_IREAD | _S_IWRITE);
  // errno counts only after a failure, since a successful open may leave an older EEXIST in it.
  existed = fd < 0 && errno == EEXIST;
  return fd;
}

// Windows opens no link for a file created here; a reparse point is refused by the lock's
// own checks of what it opened.
int openLockFile(const std::string& path) {
  // Without _O_EXCL or _O_TRUNC an existing lock file is opened as it stands, so many processes
  // can open the same one and then queue in lockExclusively().
  return ::_open(path.c_str(), _O_RDWR | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}

// `modified` and `changed` are not filled and keep what the caller passed in, 0 for a fresh
// FileStatus. A pipe comes out as kOther.
bool statusOf(int fd, FileStatus& status) {
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0) return false;
  using Kind = FileStatus::Kind;
  const auto type = info.st_mode & _S_IFMT;
  status.kind = type == _S_IFREG   ? Kind::kRegular
                : type == _S_IFDIR ? Kind::kDirectory
                : type == _S_IFCHR ? Kind::kCharacterDevice
                                   : Kind::kOther;
  status.size = type == _S_IFREG ? static_cast<std::uint64_t>(info.st_size) : 0;
  status.names = info.st_nlink > 0 ? static_cast<std::uint64_t>(info.st_nlink) : 1;
  // An identity that cannot be had is left empty and does not fail the call.
  status.identity = identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
  return true;
}

// Nothing is opened without waiting here.
bool makeBlocking(int, const FileStatus&) { return true; }

// The offset of the end is the length. The position has moved, so whoever reads next must seek
// first; openSource() passes atStart as false for this.
bool deviceLength(int fd, std::uint64_t& length) {
  const std::int64_t end = _lseeki64(fd, 0, SEEK_END);
  if (end < 0) return false;
  length = static_cast<std::uint64_t>(end);
  return true;
}

bool closeDescriptor(int fd) { return _close(fd) == 0; }

ReadResult readSome(int fd, std::uint8_t* buffer, std::size_t size) {
  // The runtime takes an unsigned count but returns an int, so larger requests are cut to 2^30
  // bytes and the caller asks again for the rest.
  if (size > kLargestTransfer) size = kLargestTransfer;
  int got = _read(fd, buffer, static_cast<unsigned>(size));
  if (got < 0) return {0, true};
  return {static_cast<std::size_t>(got), false};
}

bool seekTo(int fd, std::uint64_t offset) {
  return _lseeki64(fd, static_cast<std::int64_t>(offset), SEEK_SET) >= 0;
}

// Sends 2.5 GiB as parts of 1, 1 and 0.5 GiB when each is taken whole; after a shorter write the
// next part starts where it stopped. On false, some bytes may already be written.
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

bool truncateToEmpty(int fd) { return _chsize_s(fd, 0) == 0; }

// Write-through holds the return until the move has reached the disk. Copying is not permitted, so
// `from` and `to` must be on the same volume.
bool replaceFile(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void removeFile(const char* path) { _unlink(path); }

bool statusOfPath(const std::string& path, FileStatus& status) {
  // Opened for its attributes alone, as a folder is too, and shared with everyone.
  HANDLE handle =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  // `status` is touched only on success, and then only kind, size and identity. Sizes join two
  // halves: high 1 and low 0 give 4294967296.
  if (known) {
    using Kind = FileStatus::Kind;
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.kind = folder ? Kind::kDirectory : Kind::kRegular;
    status.size = folder ? 0 : (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    status.identity = {info.dwVolumeSerialNumber,
                       (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
  }
  CloseHandle(handle);
  return known;
}

bool statusOfEntry(const std::string& path, FileStatus& status) {
  // A device such as NUL has no file information: it is told by its type.
  HANDLE handle = CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  using Kind = FileStatus::Kind;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = true;
  if (GetFileType(handle) == FILE_TYPE_CHAR) {
    status = FileStatus{};
    status.kind = Kind::kCharacterDevice;
  } else if (GetFileInformationByHandle(handle, &info)) {
    status = FileStatus{};
    // The link test comes first: a junction or a link to a folder carries the directory attribute
    // too and would otherwise pass for a plain folder.
    status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? Kind::kLink
                  : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)   ? Kind::kDirectory
                                                                         : Kind::kRegular;
    status.names = info.nNumberOfLinks;
    status.identity = {info.dwVolumeSerialNumber,
                       (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, true};
  } else {
    known = false;
  }
  CloseHandle(handle);
  return known;
}

// An empty path means the current folder. Errors go to `failed` instead of being thrown, and end
// the loop with the names gathered so far; a folder that cannot be opened gives an empty list. The
// order is whatever the system gives.
std::vector<std::string> namesInFolder(const std::string& path) {
  std::vector<std::string> names;
  std::error_code failed;
  for (std::filesystem::directory_iterator entry(path.empty() ? "." : path, failed), end;
       !failed && entry != end; entry.increment(failed)) {
    names.push_back(entry->path().filename().string());
  }
  return names;
}

bool lockExclusively(int fd) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  // Zeroed, it starts the range at offset 0, and the two MAXDWORD halves stretch it over any
  // possible length. A range may pass the end of the file, so an empty lock file works. Without
  // the fail-immediately flag the call waits.
  OVERLAPPED whole = {};
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
}

// Windows has no unnamed files: staged files have names, removed on Ctrl-C and Ctrl-Break.
int openUnnamedIn(const std::string&) { return -1; }
bool nameUnnamed(int, const std::string&) { return false; }

namespace {

void (*stopAction)() = nullptr;

// Windows runs this on a thread of its own while the program's other threads go on, so what the
// action reads may be changing under it. The event is not looked at: closing the console window
// gets here as well as Ctrl-C.
BOOL WINAPI runStopAction(DWORD) {
  stopAction();
  return FALSE;  // then the default: the process ends
}

}  // namespace

void callOnStop(void (*action)()) {
  // Set before the handler is registered, so runStopAction() cannot find it null. A later call
  // replaces the action.
  stopAction = action;
  SetConsoleCtrlHandler(runStopAction, TRUE);
}

FileIdentity standardOutputIdentity() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  // A missing standard handle has no disk type either and also ends here.
  if (GetFileType(handle) != FILE_TYPE_DISK) return {};  // a console, NUL or a pipe
  return identityOfHandle(handle);
}

// One day after the system started, process 4120 gets "4120-86400000". The clock moves in steps of
// several milliseconds, so two quick calls in one process can give the same text; the caller must
// add something of its own to tell such names apart.
std::string uniqueStamp() {
  return std::to_string(_getpid()) + "-" + std::to_string(GetTickCount64());
}

std::string lastErrorText() { return std::strerror(errno); }

}  // namespace tolven
