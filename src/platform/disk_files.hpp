#pragma once

// The open files of both disks, over the platform's system calls.

#include <string>

#include "convert/file_system.hpp"
#include "platform/system.hpp"

namespace tolven {

// A file opened for reading; its length and identity are what the system said when it was
// opened (an open file stays the same file).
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

  FileIdentity identity() const override { return identity_; }

 private:
  Descriptor fd_;
  std::uint64_t length_;
  FileIdentity identity_;
  bool moved_;  // read from or positioned away from the start
};

// A file opened for writing.
class DiskDestination final : public DestinationFile {
 public:
  DiskDestination(int fd, const FileStatus& status)
      : fd_(fd), identity_(status.identity), regular_(status.kind == FileStatus::Kind::kRegular) {}

  FileIdentity identity() const override { return identity_; }
  // Pipes and devices have nothing to empty.
  bool truncate() override { return !regular_ || truncateToEmpty(fd_.get()); }
  bool write(const char* data, std::size_t size) override {
    return writeAll(fd_.get(), data, size);
  }
  bool close() override { return fd_.close(); }

 private:
  Descriptor fd_;
  FileIdentity identity_;
  bool regular_;
};

}  // namespace tolven
