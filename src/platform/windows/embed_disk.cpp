// tolven-embed's disk on Windows, through the C runtime's descriptors in binary mode.

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "embed/embed_disk.hpp"
#include "platform/descriptor.hpp"
#include "platform/staged_descriptor.hpp"

namespace tolven {

// Opens inputs, stages output and puts it in place. stage() creates a new file beside the target
// and hands its descriptor to a StagedDescriptor, which writes it, then swaps it in with
// replaceFile() or, when uncommitted, drops it with removeFile(). Inputs are checked through the
// open descriptor, so the file tested is the file read.
bool replaceFile(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void removeFile(const std::string& path) { _unlink(path.c_str()); }

}  // namespace tolven

namespace tolven::embed {
namespace {

std::string systemError() { return std::strerror(errno); }

}  // namespace

std::unique_ptr<SourceFile> RealEmbedDisk::openInput(const std::string& path, std::string& error) {
  Descriptor fd(::_open(path.c_str(), _O_RDONLY | _O_BINARY));
  struct _stat64 info;
  if (!fd.valid() || _fstat64(fd.get(), &info) != 0) {
    // The text is made while errno still holds this failure; closing `fd` on return could change
    // it.
    error = "cannot open: " + systemError();
    return nullptr;
  }
  if ((info.st_mode & _S_IFMT) != _S_IFREG) {
    error = (info.st_mode & _S_IFMT) == _S_IFDIR ? "is a directory" : "is not a regular file";
    return nullptr;
  }
  return std::make_unique<DescriptorInput>(fd.release(), static_cast<std::uint64_t>(info.st_size));
}

// Tries path.tmp-PID-STAMP-0, then -1 and so on up to -99, but only while the name is taken;
// another error ends the search at once. The file stands in the target's folder because
// replaceFile() does not permit copying, so it fails between volumes.
std::unique_ptr<StagedFile> RealEmbedDisk::stage(const std::string& path, std::string& error) {
  const unsigned long long stamp = GetTickCount64();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = path + ".tmp-" + std::to_string(_getpid()) + "-" +
                            std::to_string(stamp) + "-" + std::to_string(attempt);
    int fd = ::_open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                     _S_IREAD | _S_IWRITE);
    if (fd >= 0) return std::make_unique<StagedDescriptor>(fd, std::move(temporary), path);
    if (errno != EEXIST) break;
  }
  error = "cannot create: " + systemError();
  return nullptr;
}

std::optional<std::string> RealEmbedDisk::readSmallFile(const std::string& path,
                                                        std::size_t limit) {
  Descriptor fd(::_open(path.c_str(), _O_RDONLY | _O_BINARY));
  struct _stat64 info;
  if (!fd.valid() || _fstat64(fd.get(), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG ||
      static_cast<std::uint64_t>(info.st_size) > limit) {
    return std::nullopt;
  }
  // The spare byte shows growth: a 10-byte file gets 11, and a read that fills all 11 is given up.
  // A file that shrank is cut to what was read.
  std::string content(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    int got = _read(fd.get(), content.data() + used, static_cast<unsigned>(content.size() - used));
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    if (used == content.size()) return std::nullopt;
  }
  content.resize(used);
  return content;
}

// Folds "a/../b" by its text alone, without following links.
std::string RealEmbedDisk::absolutePath(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

}  // namespace tolven::embed
