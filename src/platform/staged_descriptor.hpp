#pragma once

// The files of tolven-embed's disk over a platform's descriptors: both platforms' disk code
// opens them its own way and hands them over.

#include <string>

#include "embed/embed_disk.hpp"
#include "platform/descriptor.hpp"

namespace tolven::embed {

// An input opened for reading; its length is what the system said when it was opened.
class DescriptorInput final : public SourceFile {
 public:
  DescriptorInput(int fd, std::uint64_t length) : fd_(fd), length_(length) {}

  std::uint64_t length() const override { return length_; }
  bool seek(std::uint64_t offset) override { return seekTo(fd_.get(), offset); }
  ReadResult read(std::uint8_t* buffer, std::size_t size) override {
    return readSome(fd_.get(), buffer, size);
  }
  FileIdentity identity() const override { return {}; }

 private:
  Descriptor fd_;
  std::uint64_t length_;
};

// A new file at `temporary`, renamed over `path` by commit() and removed when it goes
// uncommitted.
class StagedDescriptor final : public StagedFile {
 public:
  StagedDescriptor(int fd, std::string temporary, std::string path)
      : fd_(fd), temporary_(std::move(temporary)), path_(std::move(path)) {}
  ~StagedDescriptor() override {
    fd_.close();
    if (!committed_) removeFile(temporary_);
  }

  bool write(const char* data, std::size_t size) override {
    return writeAll(fd_.get(), data, size);
  }
  bool close() override { return fd_.close(); }
  bool commit() override {
    if (!fd_.close()) return false;
    committed_ = replaceFile(temporary_, path_);
    return committed_;
  }

 private:
  Descriptor fd_;
  std::string temporary_;
  std::string path_;
  bool committed_ = false;
};

}  // namespace tolven::embed
