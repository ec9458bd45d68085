#pragma once

// An in-memory disk for tests: files, directories, links, and faults that a real disk
// produces only with difficulty (a read failure, a file that shrinks, a full disk).

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "convert/file_system.hpp"
#include "testing/fake_source.hpp"

namespace tolven {

class FakeFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  std::map<std::string, std::string> links;  // link name -> name of the file it reaches
  std::set<std::string> uncreatable;         // e.g. names in a directory that does not exist
  std::optional<std::string> console;        // the file that standard output writes to
  // Runs as the destination is opened: a link made at the last moment, say.
  std::function<void()> beforeDestinationOpens;

  std::optional<std::uint64_t> lengthOverride;  // what the source claims as its length
  std::optional<std::uint64_t> readFailsAt;     // offset at which reading fails
  std::optional<std::uint64_t> shrinksTo;       // the source's real size once opened
  std::optional<std::size_t> diskSpace;         // bytes the destination can take in all
  bool closeFails = false;

  std::vector<std::string> events;  // opens and closes, in order
  int sourceReads = 0;

  std::string resolve(const std::string& name) const {
    auto link = links.find(name);
    return link == links.end() ? name : link->second;
  }

  std::unique_ptr<SourceFile> openSource(const std::string& name) override {
    std::string target = resolve(name);
    auto file = files.find(target);
    if (file == files.end() || directories.count(target)) return nullptr;
    events.push_back("open source " + name);
    std::string content = file->second;
    if (shrinksTo) content.resize(std::min<std::size_t>(*shrinksTo, content.size()));
    return std::make_unique<FakeSource>(
        std::move(content),
        FakeSource::Faults{lengthOverride.value_or(file->second.size()), readFailsAt},
        identityOf(target), [this] { ++sourceReads; },
        [this] { events.push_back("close source"); });
  }

  std::unique_ptr<DestinationFile> openDestination(const std::string& name,
                                                   bool overwrite) override {
    if (beforeDestinationOpens) beforeDestinationOpens();
    std::string target = resolve(name);
    if (uncreatable.count(name) || directories.count(target)) return nullptr;
    if (!overwrite && (files.count(target) || links.count(name))) return nullptr;
    events.push_back("open destination " + name);
    return std::make_unique<Destination>(*this, target, files[target]);
  }

  FileIdentity consoleFile() const override {
    return console ? identityOf(resolve(*console)) : FileIdentity{};
  }

  static FileIdentity identityOf(const std::string& resolvedName) {
    return {0, std::hash<std::string>{}(resolvedName), true};
  }

 private:
  class Destination final : public DestinationFile {
   public:
    Destination(FakeFileSystem& disk, std::string name, std::string& content)
        : disk_(disk), name_(std::move(name)), content_(content) {}
    ~Destination() override { close(); }

    FileIdentity identity() const override { return identityOf(name_); }
    bool truncate() override {
      disk_.events.push_back("truncate destination");
      content_.clear();
      return true;
    }

    bool write(const char* data, std::size_t size) override {
      std::size_t space =
          disk_.diskSpace ? *disk_.diskSpace - std::min(*disk_.diskSpace, content_.size()) : size;
      content_.append(data, std::min(size, space));
      return size <= space;
    }
    bool close() override {
      if (closed_) return true;
      closed_ = true;
      disk_.events.push_back("close destination");
      return !disk_.closeFails;
    }

   private:
    FakeFileSystem& disk_;
    std::string name_;
    std::string& content_;
    bool closed_ = false;
  };
};

}  // namespace tolven
