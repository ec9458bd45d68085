#pragma once

// The one way a run of tolven-embed writes a file. Every file it writes (the outputs in the
// output folder, their snapshots, the lock, the stamp, the depfile) is checked here before
// anything is written: against every file the run reads, and against what stands at its path
// (in the output folder a rename replaces a file or a link, never follows it; a stamp or a
// depfile is written where its link leads; a folder, pipe, socket or device is never
// replaced). Outputs are staged and published together, in the order given, so a run
// that fails on the way changes nothing. What a name owns in its folder is known from the
// folder itself (owned_files.hpp), never read out of a file's text.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "embed/embed_disk.hpp"
#include "embed/output_steps.hpp"

namespace tolven::embed {

// What a written file is to the run, which decides what may stand at its path.
enum class OutputRole {
  kGenerated,  // a generated file in the output folder: only a file or a link is replaced
  kDepfile,    // --depfile: a character device (the null device) is written through
  kStamp,      // --stamp: a character device is left as it is
};

class OutputGate {
 public:
  explicit OutputGate(EmbedDisk& disk) : disk_(disk) {}
  OutputGate(const OutputGate&) = delete;
  OutputGate& operator=(const OutputGate&) = delete;

  EmbedDisk& disk() const { return disk_; }

  // `name` is read by the run (`what` it is, for messages: "the input", "a file of the
  // bundle"); no file the run writes may be it.
  void addRead(const std::string& name, FileIdentity identity, std::string what);
  std::vector<FileIdentity> readIdentities() const;

  // Whether the run may write `path` as `role`: the failure that refuses it, or nothing.
  StepResult check(const std::string& path, OutputRole role) const;

  // Checks `path`, one of the files the run will write, before anything is written: also
  // that no other file declared is the same (a stamp that is the generated source).
  StepResult declare(const std::string& path, OutputRole role);

  // Takes the lock of `path` (a folder and a name), the stamp and the depfile being staged
  // beside their own names.
  StepResult lock(const std::string& path, const std::vector<std::string>& stagedBeside,
                  std::unique_ptr<NameLock>& lock);

  // A new file staged for `path` (declared first, if it was not); nothing reaches it until
  // publishAll().
  StepResult stage(const std::string& path, std::unique_ptr<StagedFile>& staged);

  // Stages `text` for `path` unless `path` holds it already (then nothing is queued).
  StepResult stageIfChanged(const std::string& path, std::string_view text);

  // Queues the complete `staged` to be renamed over `path` (checked again) by publishAll().
  StepResult queue(const std::string& path, std::unique_ptr<StagedFile> staged);

  // Renames every queued file into place, in the order queued.
  StepResult publishAll();

  // Writes `text` to the stamp or depfile `path` now, or where its link leads: staged and
  // renamed over a file, written through to a character device (a depfile) or left as it is
  // (a stamp). With `onlyIfChanged`, a file that holds `text` already is left as it is.
  StepResult writeSideFile(const std::string& path, std::string_view text, OutputRole role,
                           bool onlyIfChanged);

  // Removes `path`, a file the run owns, unless it reaches a file the run reads.
  void removeOwned(const std::string& path) const;

 private:
  struct Read {
    std::string name;
    FileIdentity identity;
    std::string what;
  };
  struct Queued {
    std::string path;
    std::unique_ptr<StagedFile> staged;
  };

  // The first file read that is `identity`, or null: found by a hash, as a bundle checks
  // each of thousands of outputs against thousands of files read.
  const Read* readAs(const FileIdentity& identity) const;

  struct IdentityHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& key) const {
      return std::hash<std::uint64_t>{}(key.first * 0x9E3779B97F4A7C15u ^ key.second);
    }
  };

  EmbedDisk& disk_;
  std::vector<Read> reads_;
  // Where in reads_ each file is first.
  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, std::size_t, IdentityHash> readAt_;
  // Where `path` lands, as declare() compares it.
  std::string landingOf(const std::string& path, OutputRole role);
  // Declares `path` as a generated file unless it was declared already.
  StepResult declared(const std::string& path);

  std::unordered_map<std::string, std::string> declared_;  // where each lands: its path
  std::unordered_set<std::string> declaredPaths_;
  std::unordered_map<std::string, std::string> canonicalFolders_;
  std::vector<Queued> queued_;
};

}  // namespace tolven::embed
