#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tolven {

// Which file an open handle reaches. Handles on one file, also through hard or symbolic
// links, have the same identity; an unknown identity matches nothing.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool known = false;

  bool sameFileAs(const FileIdentity& other) const {
    return known && other.known && volume == other.volume && index == other.index;
  }
};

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
  virtual FileIdentity identity() const = 0;
};

// A file opened for writing. The caller supplies the platform's line ends itself.
class DestinationFile {
 public:
  virtual ~DestinationFile() = default;
  virtual FileIdentity identity() const = 0;
  // Empties an existing file. Kept apart from opening so that the open file can be
  // compared with the source and the console first: no name can be swapped in between.
  virtual bool truncate() = 0;
  // False when not all of `data` could be written.
  virtual bool write(const char* data, std::size_t size) = 0;
  // False when closing failed; later calls do nothing and return true.
  virtual bool close() = 0;
};

// A destination that keeps what is written, in memory: for text that is compared before
// it goes to a file, and for tests.
class StringDestination final : public DestinationFile {
 public:
  FileIdentity identity() const override { return {}; }
  bool truncate() override { return true; }
  bool write(const char* data, std::size_t size) override {
    text.append(data, size);
    return true;
  }
  bool close() override { return true; }

  std::string text;
};

// The seam between the conversion and the disk; tests put a fake behind it.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Null for a file that cannot be opened, is a directory, or has no length to learn.
  virtual std::unique_ptr<SourceFile> openSource(const std::string& name) = 0;
  // Opens for writing without emptying anything. Without `overwrite` the file must not
  // exist yet. Null when it cannot be opened, also for a named pipe without a reader.
  virtual std::unique_ptr<DestinationFile> openDestination(const std::string& name,
                                                           bool overwrite) = 0;
  // The file behind standard output when writing a destination could overwrite it;
  // unknown for a terminal, the null device and other devices.
  virtual FileIdentity consoleFile() const = 0;
};

// The real disk.
class RealFileSystem final : public FileSystem {
 public:
  std::unique_ptr<SourceFile> openSource(const std::string& name) override;
  std::unique_ptr<DestinationFile> openDestination(const std::string& name,
                                                   bool overwrite) override;
  FileIdentity consoleFile() const override;
};

}  // namespace tolven
