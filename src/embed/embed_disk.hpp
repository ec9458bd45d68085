#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "convert/file_system.hpp"

namespace tolven::embed {

// A new file under a name of its own beside its final name. Nothing reaches the final name
// until commit() renames the complete file into place; one that was not committed is removed
// when it goes, so that an interrupted run leaves the old output or none, never part of one.
class StagedFile : public DestinationFile {
 public:
  FileIdentity identity() const override { return {}; }
  bool truncate() override { return true; }  // new and empty
  // Replaces the final name with this file, once it is closed. False when that fails.
  virtual bool commit() = 0;
};

// The seam between tolven-embed and the disk; tests put a fake behind it.
class EmbedDisk {
 public:
  virtual ~EmbedDisk() = default;
  // A regular file opened for reading. Null, with `error` saying why, for anything else.
  virtual std::unique_ptr<SourceFile> openInput(const std::string& path, std::string& error) = 0;
  // A file staged for `path`. Null, with `error` saying why, when it cannot be created.
  virtual std::unique_ptr<StagedFile> stage(const std::string& path, std::string& error) = 0;
  // The content of `path` when it is a regular file of at most `limit` bytes.
  virtual std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) = 0;
  // `path` made absolute against the current folder, as another program would open it.
  virtual std::string absolutePath(const std::string& path) = 0;
};

// The real disk.
class RealEmbedDisk final : public EmbedDisk {
 public:
  std::unique_ptr<SourceFile> openInput(const std::string& path, std::string& error) override;
  std::unique_ptr<StagedFile> stage(const std::string& path, std::string& error) override;
  std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) override;
  std::string absolutePath(const std::string& path) override;
};

}  // namespace tolven::embed
