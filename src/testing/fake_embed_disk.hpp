#pragma once

// An in-memory disk for tolven-embed's tests, with the faults a real one produces only with
// difficulty: an input whose reported length is wrong or that fails to read, a full disk, a
// staged file that cannot be created or renamed into place.

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "embed/embed_disk.hpp"

namespace tolven::embed {

class FakeEmbedDisk final : public EmbedDisk {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> devices;  // names that exist but are no regular file

  std::optional<std::uint64_t> reportedLength;  // what the input claims as its length
  std::optional<std::uint64_t> readFailsAt;     // offset at which reading the input fails
  std::optional<std::size_t> diskSpace;         // bytes all staged files can take together
  std::set<std::string> uncreatable;            // final names whose staged file cannot be made
  std::set<std::string> unrenamable;            // final names that cannot be replaced

  std::vector<std::string> staged;     // final names, in the order they were staged
  std::vector<std::string> committed;  // final names, in the order they were replaced

  std::unique_ptr<SourceFile> openInput(const std::string& path, std::string& error) override {
    if (devices.count(path)) {
      error = "is not a regular file";
      return nullptr;
    }
    auto file = files.find(path);
    if (file == files.end()) {
      error = "cannot open: No such file or directory";
      return nullptr;
    }
    return std::make_unique<Input>(*this, file->second);
  }

  std::unique_ptr<StagedFile> stage(const std::string& path, std::string& error) override {
    if (uncreatable.count(path)) {
      error = "cannot create: Permission denied";
      return nullptr;
    }
    staged.push_back(path);
    return std::make_unique<Staged>(*this, path);
  }

  std::string absolutePath(const std::string& path) override { return "/fake/" + path; }

  std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) override {
    auto file = files.find(path);
    if (file == files.end() || file->second.size() > limit) return std::nullopt;
    return file->second;
  }

 private:
  class Input final : public SourceFile {
   public:
    Input(FakeEmbedDisk& disk, std::string content) : disk_(disk), content_(std::move(content)) {}
    std::uint64_t length() const override { return disk_.reportedLength.value_or(content_.size()); }
    bool seek(std::uint64_t offset) override {
      position_ = offset;
      return true;
    }
    ReadResult read(std::uint8_t* buffer, std::size_t size) override {
      if (disk_.readFailsAt && position_ + size > *disk_.readFailsAt) {
        if (position_ >= *disk_.readFailsAt) return {0, true};
        size = static_cast<std::size_t>(*disk_.readFailsAt - position_);
      }
      if (position_ >= content_.size()) return {0, false};
      std::size_t count = std::min<std::size_t>(size, content_.size() - position_);
      std::memcpy(buffer, content_.data() + position_, count);
      position_ += count;
      return {count, false};
    }
    FileIdentity identity() const override { return {}; }

   private:
    FakeEmbedDisk& disk_;
    std::string content_;
    std::uint64_t position_ = 0;
  };

  class Staged final : public StagedFile {
   public:
    Staged(FakeEmbedDisk& disk, std::string path) : disk_(disk), path_(std::move(path)) {}
    bool write(const char* data, std::size_t size) override {
      if (disk_.diskSpace) {
        if (size > *disk_.diskSpace) {
          *disk_.diskSpace = 0;
          return false;
        }
        *disk_.diskSpace -= size;
      }
      content_.append(data, size);
      return true;
    }
    bool close() override { return true; }
    bool commit() override {
      if (disk_.unrenamable.count(path_)) return false;
      disk_.files[path_] = content_;
      disk_.committed.push_back(path_);
      return true;
    }

   private:
    FakeEmbedDisk& disk_;
    std::string path_;
    std::string content_;
  };
};

}  // namespace tolven::embed
