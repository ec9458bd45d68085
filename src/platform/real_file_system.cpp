// The tool's disk.

#include "convert/file_system.hpp"
#include "platform/disk_files.hpp"
#include "platform/system.hpp"

namespace tolven {

std::unique_ptr<SourceFile> RealFileSystem::openSource(const std::string& name) {
  Descriptor fd(openForReading(name));
  FileStatus status;
  if (!fd.valid() || !statusOf(fd.get(), status)) return nullptr;
  std::uint64_t length = status.size;
  bool atStart = true;
  if (status.kind == FileStatus::Kind::kBlockDevice) {
    if (!deviceLength(fd.get(), length)) return nullptr;
    atStart = false;
  } else if (status.kind != FileStatus::Kind::kRegular) {
    return nullptr;  // directories, pipes, terminals: no length to convert against
  }
  if (!makeBlocking(fd.get(), status)) return nullptr;
  return std::make_unique<DiskSource>(fd.release(), length, status.identity, atStart);
}

std::unique_ptr<DestinationFile> RealFileSystem::openDestination(const std::string& name,
                                                                 bool overwrite) {
  // Not emptied here: truncate() does that once it is known to be safe to.
  bool existed = false;
  Descriptor fd(openForWriting(name, !overwrite, existed));
  FileStatus status;
  if (!fd.valid() || !statusOf(fd.get(), status) || !makeBlocking(fd.get(), status)) {
    return nullptr;
  }
  return std::make_unique<DiskDestination>(fd.release(), status);
}

FileIdentity RealFileSystem::consoleFile() const { return standardOutputIdentity(); }

}  // namespace tolven
