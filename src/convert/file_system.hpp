#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tolven {

struct ReadResult {
  std::size_t count = 0;  // bytes read; 0 without `failed` means the end of the file
  bool failed = false;
};

// A file opened for reading raw bytes.
class SourceFile {
 public:
  virtual ~SourceFile() = default;
  virtual std::uint64_t length() const = 0;
  virtual bool seek(std::uint64_t offset) = 0;
  virtual ReadResult read(std::uint8_t* buffer, std::size_t size) = 0;
  // True when `path` names this very file, also through a hard or symbolic link.
  virtual bool isSameFileAs(const std::string& path) const = 0;
};

// A file opened for writing. The caller supplies the platform's line ends itself.
class DestinationFile {
 public:
  virtual ~DestinationFile() = default;
  // False when not all of `data` could be written.
  virtual bool write(const char* data, std::size_t size) = 0;
  // False when closing failed; later calls do nothing and return true.
  virtual bool close() = 0;
};

// The seam between the conversion and the disk; tests put a fake behind it.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Null for a file that cannot be opened, is a directory, or has no length to learn.
  virtual std::unique_ptr<SourceFile> openSource(const std::string& name) = 0;
  // Without `overwrite` the file must not exist yet. Null when it cannot be created.
  virtual std::unique_ptr<DestinationFile> createDestination(const std::string& name,
                                                             bool overwrite) = 0;
};

// The real disk.
class DiskFileSystem final : public FileSystem {
 public:
  std::unique_ptr<SourceFile> openSource(const std::string& name) override;
  std::unique_ptr<DestinationFile> createDestination(const std::string& name,
                                                     bool overwrite) override;
};

}  // namespace tolven
