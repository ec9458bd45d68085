#pragma once

// An in-memory disk for tolven-embed's tests, with the faults a real one produces only with
// difficulty: an input whose reported length is wrong or that fails to read, a full disk, a
// staged file that cannot be created or renamed into place, a lock that cannot be taken.

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "embed/embed_disk.hpp"
#include "testing/fake_source.hpp"

namespace tolven::embed {

class FakeEmbedDisk final : public EmbedDisk {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> devices;  // names that exist but are no regular file
  std::set<std::string> folders;  // names that are folders
  // Names that reach the file of another name (a link): path -> the name it reaches.
  std::map<std::string, std::string> links;

  std::optional<std::uint64_t> reportedLength;  // what the input claims as its length
  std::optional<std::uint64_t> readFailsAt;     // offset at which reading the input fails
  std::optional<std::size_t> diskSpace;         // bytes all staged files can take together
  std::set<std::string> uncreatable;            // final names whose staged file cannot be made
  std::set<std::string> unrenamable;            // final names that cannot be replaced
  std::set<std::string> unlockable;             // names whose lock cannot be taken
  // Called as each file is opened for reading, before it is: another process at work.
  std::function<void(const std::string&)> onOpen;

  // How often each file's times were set anew (touched) without its bytes changing.
  std::map<std::string, std::int64_t> touched;
  std::map<std::string, int> reads;      // how often each input's bytes were read
  std::map<std::string, int> opened;     // how often each name was opened as an input
  std::map<std::string, int> readWhole;  // how often each file was read through readSmallFile
  std::map<std::string, std::int64_t> generations;  // how often each name was replaced
  std::int64_t clock = std::int64_t{4} << 60;       // what now() says: long after every file
  // A file system whose times are its clock's in whole seconds: a file replaced takes the
  // clock's second as its times, and a write within that second (a test editing `files`)
  // keeps them, whatever it changes.
  bool coarseTimes = false;
  std::map<std::string, std::int64_t> writtenAt;  // with coarseTimes: each replaced file's times
  // Files the system says are empty, whatever they hold, and whose times their bytes never
  // change (/proc, /sys).
  std::set<std::string> sizeless;

  std::vector<std::string> staged;     // final names, in the order they were staged
  std::vector<std::string> committed;  // final names, in the order they were replaced
  std::vector<std::string> locked;     // names whose lock was taken, in order
  int locksHeld = 0;

  std::unique_ptr<NameLock> lock(const LockRequest& request, std::string& error) override {
    const std::string& path = request.path;
    if (unlockable.count(path)) {
      error = "cannot be locked: Permission denied";
      return nullptr;
    }
    locked.push_back(path);
    return std::make_unique<Lock>(*this);
  }

  bool makeFolder(const std::string& path, std::string& error) override {
    if (devices.count(path) || files.count(path)) {
      error = "cannot create the folder: Not a directory";
      return false;
    }
    folders.insert(path);
    return true;
  }

  std::unique_ptr<SourceFile> openInput(const std::string& path, std::string& error) override {
    if (onOpen) onOpen(path);
    if (folders.count(path)) {
      error = "is a directory";
      return nullptr;
    }
    if (devices.count(path)) {
      error = "is not a regular file";
      return nullptr;
    }
    auto file = files.find(reached(path));
    if (file == files.end()) {
      error = "cannot open: No such file or directory";
      return nullptr;
    }
    ++opened[path];
    const auto length =
        sizeless.count(file->first) ? std::optional<std::uint64_t>(0) : reportedLength;
    return std::make_unique<FakeSource>(file->second, FakeSource::Faults{length, readFailsAt},
                                        identityOf(path), [this, path] { ++reads[path]; });
  }

  std::unique_ptr<StagedFile> stage(const std::string& path, std::string& error) override {
    if (folders.count(path)) {
      error = "is a directory";
      return nullptr;
    }
    if (uncreatable.count(path)) {
      error = "cannot create: Permission denied";
      return nullptr;
    }
    staged.push_back(path);
    return std::make_unique<Staged>(*this, path);
  }

  std::string absolutePath(const std::string& path) override { return "/fake/" + path; }
  std::string canonicalPath(const std::string& path) override { return "/fake/" + reached(path); }
  bool folderExistsFor(const std::string&) override { return true; }

  // As a real disk gives: a touch sets the times, a write changes the file's own time (here
  // a hash of its bytes) and a commit makes a new file.
  std::optional<FileStamp> stampOf(const std::string& path, bool followLinks) override {
    if (!followLinks && links.count(path)) return std::nullopt;
    const std::string name = reached(path);
    const auto file = files.find(name);
    if (file == files.end()) return std::nullopt;
    const std::int64_t touches = touched.count(name) ? touched.at(name) : 0;
    const std::int64_t modified = (1 + touches) * 1000000000;
    const auto written =
        static_cast<std::int64_t>(std::hash<std::string>{}(file->second) % 1000000);
    const std::int64_t commits = generations.count(name) ? generations.at(name) : 0;
    if (coarseTimes && writtenAt.count(name)) {
      return FileStamp{file->second.size(), writtenAt.at(name), writtenAt.at(name),
                       identityOf(name)};
    }
    if (sizeless.count(name)) return FileStamp{0, modified, modified + commits, identityOf(name)};
    return FileStamp{file->second.size(), modified, modified + written + commits, identityOf(name)};
  }
  std::int64_t now() override { return clock; }

  std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) override {
    ++readWhole[path];
    auto file = files.find(reached(path));
    if (file == files.end() || file->second.size() > limit) return std::nullopt;
    return file->second;
  }

  std::optional<FileTail> readTail(const std::string& path, std::size_t count) override {
    auto file = files.find(reached(path));
    if (file == files.end()) return std::nullopt;
    const std::string& content = file->second;
    return FileTail{content.size(),
                    content.substr(content.size() > count ? content.size() - count : 0)};
  }

  // Each file's identity comes from its name; a link has its target's.
  FileIdentity identityOf(const std::string& path) override {
    if (!files.count(reached(path))) return {};
    return {1, std::hash<std::string>{}(reached(path)), true};
  }

  EntryKind entryKind(const std::string& path) override {
    if (folders.count(path)) return EntryKind::kFolder;
    if (devices.count(path)) return EntryKind::kCharacterDevice;
    if (links.count(path)) return EntryKind::kLink;
    return files.count(path) ? EntryKind::kFile : EntryKind::kNothing;
  }

  std::optional<std::string> linkTarget(const std::string& path) override {
    const std::string target = reached(path);
    if (!files.count(target) && !devices.count(target) && !folders.count(target)) {
      return std::nullopt;
    }
    return target;
  }

  // The names directly in `path`, of files, devices and links.
  std::vector<std::string> namesIn(const std::string& path) override {
    std::vector<std::string> names;
    const std::string folder = path.empty() || path.back() == '/' ? path : path + "/";
    const auto note = [&](const std::string& name) {
      if (name.rfind(folder, 0) == 0 && name.find('/', folder.size()) == std::string::npos) {
        names.push_back(name.substr(folder.size()));
      }
    };
    for (const auto& file : files) note(file.first);
    for (const auto& device : devices) note(device);
    for (const auto& link : links) note(link.first);
    return names;
  }

  bool writeThrough(const std::string& path, std::string_view text, std::string& error) override {
    if (!devices.count(path)) {
      error = "is not a character device";
      return false;
    }
    writtenThrough[path] += text;
    return true;
  }
  std::map<std::string, std::string> writtenThrough;  // what devices were given

  void remove(const std::string& path) override {
    files.erase(path);
    removed.push_back(path);
  }
  std::vector<std::string> removed;

 private:
  std::string reached(const std::string& path) const {
    auto link = links.find(path);
    return link == links.end() ? path : link->second;
  }

  class Lock final : public NameLock {
   public:
    explicit Lock(FakeEmbedDisk& disk) : disk_(disk) { ++disk_.locksHeld; }
    ~Lock() override { --disk_.locksHeld; }

   private:
    FakeEmbedDisk& disk_;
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
    bool commitAs(const std::string& path) override {
      if (disk_.unrenamable.count(path)) return false;
      disk_.files[path] = content_;
      disk_.committed.push_back(path);
      ++disk_.generations[path];
      if (disk_.coarseTimes) disk_.writtenAt[path] = disk_.clock / 1000000000 * 1000000000;
      return true;
    }

   private:
    FakeEmbedDisk& disk_;
    std::string path_;
    std::string content_;
  };
};

}  // namespace tolven::embed
