// tolven-embed's disk on POSIX systems.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "embed/embed_disk.hpp"
#include "platform/descriptor.hpp"
#include "platform/staged_descriptor.hpp"

namespace tolven {

bool replaceFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void removeFile(const std::string& path) { unlink(path.c_str()); }

}  // namespace tolven

namespace tolven::embed {
namespace {

// Reads errno, so it must be called before another system call can change it.
std::string systemError() { return std::strerror(errno); }

}  // namespace

std::unique_ptr<SourceFile> RealEmbedDisk::openInput(const std::string& path, std::string& error) {
  // Non-blocking, so that a named pipe cannot hang the open; it is refused below.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info;
  // fstat() runs only on a valid descriptor, so errno belongs to whichever of the two calls
  // failed.
  if (!fd.valid() || fstat(fd.get(), &info) != 0) {
    error = "cannot open: " + systemError();
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? "is a directory" : "is not a regular file";
    return nullptr;
  }
  // Clears only the non-blocking flag and keeps the others the descriptor has.
  int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = "cannot open: " + systemError();
    return nullptr;
  }
  return std::make_unique<DescriptorInput>(fd.release(), static_cast<std::uint64_t>(info.st_size));
}

std::unique_ptr<StagedFile> RealEmbedDisk::stage(const std::string& path, std::string& error) {
  // A name no other run uses: the process and a clock reading, then a count on a clash.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long long stamp = static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                             static_cast<unsigned long long>(now.tv_nsec);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The temporary name extends the final path, so both lie in one folder and a rename between
    // them stays within one file system.
    std::string temporary = path + ".tmp-" + std::to_string(getpid()) + "-" +
                            std::to_string(stamp) + "-" + std::to_string(attempt);
    // O_EXCL makes the open fail on an entry that already exists, even a link, instead of writing
    // into it. The umask narrows the mode 0666.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::make_unique<StagedDescriptor>(fd, std::move(temporary), path);
    // Only a clash is worth another number; a missing folder or a lack of rights would fail the
    // same way each time.
    if (errno != EEXIST) break;
  }
  error = "cannot create: " + systemError();
  return nullptr;
}

std::optional<std::string> RealEmbedDisk::readSmallFile(const std::string& path,
                                                        std::size_t limit) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info;
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > limit) {
    return std::nullopt;
  }
  // One spare byte shows growth: for a file of 10 bytes the buffer holds 11, and filling it means
  // the file is longer than fstat() said. It also keeps the first read of an empty file from
  // asking for 0 bytes, which would look like the end.
  std::string content(static_cast<std::size_t>(info.st_size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    ssize_t got = ::read(fd.get(), content.data() + used, content.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    if (used == content.size()) return std::nullopt;  // grew past what it said
  }
  // A file that shrank after fstat() gives the shorter content, not padding.
  content.resize(used);
  return content;
}

// Normalised as text alone, so "/a/b/../c" becomes "/a/c" even where b is a link. When the current
// folder cannot be found, the result is empty.
std::string RealEmbedDisk::absolutePath(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

}  // namespace tolven::embed
