#pragma once

// The steps both of tolven-embed's commands are made of: open an input, stage an output,
// convert or copy the input into it, publish it, and replace a small file only when its text
// changes. Each returns the failure that ends the command, or nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "embed/embed_disk.hpp"
#include "embed/embed_options.hpp"
#include "embed/embed_text.hpp"

namespace tolven::embed {

// What ends a command: the file and the cause, or (with no file) a cause alone; a failure of
// the arguments when the command line, or a name it gives, is wrong.
struct Failure {
  Failure() = default;
  Failure(std::string file, std::string cause, bool ofArguments = false)
      : file(std::move(file)), cause(std::move(cause)), ofArguments(ofArguments) {}
  std::string file;
  std::string cause;
  bool ofArguments = false;
  // Further problems found in the same run, each described whole ("FILE:LINE: cause"), for
  // an input that is better fixed at once than one run a problem.
  std::vector<std::string> more;
  std::string describe() const;
  EmbedStatus status() const {
    return ofArguments ? EmbedStatus::kBadArguments : EmbedStatus::kFailed;
  }
};
using StepResult = std::optional<Failure>;

// The exit status a command's result gives.
inline EmbedStatus statusOf(const StepResult& result) {
  return result ? result->status() : EmbedStatus::kSuccess;
}

// The failure of the arguments that `cause` gives.
inline Failure argumentFailure(std::string cause) { return Failure{"", std::move(cause), true}; }

// An opened input, named `name` in messages, and the bytes of it that a step takes: `range`,
// or all of it.
struct InputSpan {
  const std::string& name;
  SourceFile& file;
  std::optional<ByteRange> range;
};

// `file` in `folder`, with the platform's separator.
std::string joinPath(const std::string& folder, const std::string& file);

// The folder part of `path`, with its separator; empty for a name alone.
std::string folderOf(const std::string& path);

// Opens `path` as an input: a regular file only.
StepResult openInput(EmbedDisk& disk, const std::string& path, std::unique_ptr<SourceFile>& input);

// A new file staged for `path`, which nothing reaches until publish().
StepResult stageOutput(EmbedDisk& disk, const std::string& path,
                       std::unique_ptr<StagedFile>& staged);

// The most bytes a conversion holds: a file of 4 GiB or more is refused.
constexpr std::uint64_t kLongestInput = 0xFFFFFFFFu;

// Writes the source that `embed` describes, with the bytes of `input` converted in `form`,
// into `destination` (named `output` in messages), closing it, and sets embed.size to the
// bytes converted (the data is read to its end, whatever length the system reported),
// embed.digest and embed.textLength. A file of 4 GiB or more is refused before anything is
// written.
StepResult convertInto(const FormOptions& form, const InputSpan& input,
                       DestinationFile& destination, const std::string& output,
                       EmbedDescription& embed);

// The source convertInto() writes, without its digest line, into `destination`, which is
// left open: a bundle's data source holds several of them, and one digest line after all.
StepResult convertBodyInto(const FormOptions& form, const InputSpan& input,
                           DestinationFile& destination, const std::string& output,
                           EmbedDescription& embed);

// Copies the bytes of `input` into `destination` (named `output` in messages), closing it;
// sets embed.size to the count copied and embed.digest to the data's.
StepResult copyInto(const InputSpan& input, DestinationFile& destination, const std::string& output,
                    EmbedDescription& embed);

class OutputGate;

// The assembler form of both commands. The assembler reads the bytes from a copy made in this
// run, which the header's size describes, never from the input, which may have changed by
// then. The copy, FOLDER/STEM.<digest>.bin (STEM: embed.fileStem), is named by its digest, so
// that a source from any run reads the copy it was written with, unless `fixedName` names it
// (the source's size check and digest line still tell a copy of another run); it is queued on
// `gate`, and `snapshot` is its name in `folder`. Sets embed.size and embed.digest, as
// copyInto() does.
StepResult stageSnapshot(OutputGate& gate, const std::string& folder, const InputSpan& input,
                         EmbedDescription& embed, std::string& snapshot,
                         std::string_view fixedName = {});

// The assembler form's source, with its digest line, for the snapshot named `snapshot` in
// the source's folder.
std::string assemblerText(const std::string& snapshot, const EmbedDescription& embed);

// Writes all of `text` into `staged`, named `path`, and closes it.
StepResult writeText(StagedFile& staged, const std::string& path, std::string_view text);

// Renames the complete `staged` over `path`.
StepResult publish(StagedFile& staged, const std::string& path);

// True when `path` is a plain file that holds the source convertInto() wrote for `embed`:
// the same length, the same digest line at its end, and a text before it of that digest.
bool holdsAlready(EmbedDisk& disk, const std::string& path, const EmbedDescription& embed);

}  // namespace tolven::embed
