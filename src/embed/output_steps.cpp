#include "embed/output_steps.hpp"

#include <algorithm>

#include "convert/writers.hpp"
#include "embed/digest.hpp"
#include "embed/output_gate.hpp"

namespace tolven::embed {
namespace {

// The conversion reports progress; a build wants none of it.
class SilentConsole final : public Console {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

const std::string kDiskFull = "cannot be written (disk full?)";

std::string pastTheEnd(const ByteRange& range, std::uint64_t fileLength) {
  return "the range " + std::to_string(range.start) + " to " + std::to_string(range.end) +
         " is past the end of the file (" + std::to_string(fileLength) + " bytes)";
}

// Positions the input at the start of its range and gives the number of bytes to take: the
// range's length, or as many as a conversion can hold, read to the end of the file.
StepResult startRange(const InputSpan& input, std::uint64_t& rangeLength) {
  SourceFile& source = input.file;
  const std::optional<ByteRange>& range = input.range;
  rangeLength = kLongestInput;
  // Refused before a byte is written; a file whose length lies is still counted as it is read.
  if (!range && source.length() > kLongestInput) return Failure{input.name, "is 4 GiB or larger"};
  if (!range) return std::nullopt;
  if (range->end - range->start >= kLongestInput) {
    return Failure{input.name, source.length() <= range->end ? pastTheEnd(*range, source.length())
                                                             : "the range holds 4 GiB or more"};
  }
  rangeLength = range->end - range->start + 1;
  if (!source.seek(range->start)) {
    return Failure{input.name, "cannot be positioned at offset " + std::to_string(range->start)};
  }
  return std::nullopt;
}

// After `taken` bytes were read: the failure when the range was not there in full, or when
// a whole file did not end within what a conversion can hold.
StepResult checkTaken(const InputSpan& input, std::uint64_t taken, std::uint64_t rangeLength) {
  const std::optional<ByteRange>& range = input.range;
  if (range && taken < rangeLength) {
    return Failure{input.name,
                   pastTheEnd(*range, taken > 0 ? range->start + taken : input.file.length())};
  }
  if (!range && taken == kLongestInput) {
    std::uint8_t more;
    if (input.file.read(&more, 1).count != 0) return Failure{input.name, "is 4 GiB or larger"};
  }
  return std::nullopt;
}

}  // namespace

std::string Failure::describe() const { return file.empty() ? cause : file + ": " + cause; }

std::string joinPath(const std::string& folder, const std::string& file) {
  if (folder.back() == '/') return folder + file;
#ifdef _WIN32
  if (folder.back() == '\\' || folder.back() == ':') return folder + file;
#endif
  return folder + "/" + file;
}

std::string folderOf(const std::string& path) {
#ifdef _WIN32
  const std::size_t last = path.find_last_of("/\\:");
#else
  const std::size_t last = path.rfind('/');
#endif
  return last == std::string::npos ? "" : path.substr(0, last + 1);
}

StepResult openInput(EmbedDisk& disk, const std::string& path, std::unique_ptr<SourceFile>& input) {
  std::string cause;
  input = disk.openInput(path, cause);
  if (!input) return Failure{path, cause};
  return std::nullopt;
}

StepResult stageOutput(EmbedDisk& disk, const std::string& path,
                       std::unique_ptr<StagedFile>& staged) {
  std::string cause;
  staged = disk.stage(path, cause);
  if (!staged) return Failure{path, cause};
  return std::nullopt;
}

StepResult convertBodyInto(const FormOptions& form, const InputSpan& input,
                           DestinationFile& destination, const std::string& output,
                           EmbedDescription& embed) {
  SourceFile& source = input.file;
  std::uint64_t rangeLength = 0;
  if (auto refused = startRange(input, rangeLength)) return refused;
  // The length the system reports is only a hint for the buffer: the data is read to its
  // end, and what was read is what the header declares.
  const std::uint64_t expected = input.range ? rangeLength : source.length();
  OutputBuffer out(destination, OutputBuffer::capacityFor(expected));
  out.append(sourcePreamble(embed));
  SourceReader reader(source);
  embed.size = 0;
  // Generated files have LF line ends on every platform, as the text around the data does:
  // the same input gives the same bytes wherever it is built.
  if (!reader.refill(std::min<std::uint64_t>(SourceReader::kCapacity, rangeLength))) {
    if (reader.failed()) return Failure{input.name, "cannot be read"};
    writeEmptyForm<LineEnd::kLf>(form, embed.name, out);
  } else {
    SilentConsole silent;
    ProgressMeter meter(silent, static_cast<std::uint32_t>(rangeLength));
    ByteCycle cycle{reader, out, meter, static_cast<std::uint32_t>(rangeLength)};
    // Bidirectional controls as escapes: a pass that runs without the source's pragmas
    // (preprocessing alone, as compiler caches do; g++ reading the file) would warn.
    const CycleReport report =
        writeForm<LineEnd::kLf, BidiControls::kEscaped>(form, embed.name, cycle);
    if (report.readFailed) return Failure{input.name, "cannot be read"};
    embed.size = report.converted;
  }
  if (auto refused = checkTaken(input, embed.size, rangeLength)) return refused;
  out.append(sourceEnd(embed));
  if (!out.flush()) return Failure{output, kDiskFull};
  return std::nullopt;
}

StepResult convertInto(const FormOptions& form, const InputSpan& input,
                       DestinationFile& destination, const std::string& output,
                       EmbedDescription& embed) {
  DigestingDestination digesting(destination);
  if (auto failure = convertBodyInto(form, input, digesting, output, embed)) return failure;
  embed.digest = digesting.digest().hex();
  const std::string last = digestLine(embed);
  if (!destination.write(last.data(), last.size()) || !destination.close()) {
    return Failure{output, kDiskFull};
  }
  embed.textLength = digesting.length() + last.size();
  return std::nullopt;
}

StepResult copyInto(const InputSpan& input, DestinationFile& destination, const std::string& output,
                    EmbedDescription& embed) {
  std::uint64_t& size = embed.size;
  Digest digest;
  std::uint64_t rangeLength = 0;
  if (auto refused = startRange(input, rangeLength)) return refused;
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock]);
  size = 0;
  while (size < rangeLength) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, rangeLength - size));
    const ReadResult got = input.file.read(block.get(), wanted);
    if (got.failed) return Failure{input.name, "cannot be read"};
    if (got.count == 0) break;
    if (!destination.write(reinterpret_cast<const char*>(block.get()), got.count)) {
      return Failure{output, kDiskFull};
    }
    digest.add(block.get(), got.count);
    size += got.count;
  }
  if (auto refused = checkTaken(input, size, rangeLength)) return refused;
  if (!destination.close()) return Failure{output, kDiskFull};
  embed.digest = digest.hex();
  return std::nullopt;
}

StepResult stageSnapshot(OutputGate& gate, const std::string& folder, const InputSpan& input,
                         EmbedDescription& embed, std::string& snapshot,
                         std::string_view fixedName) {
  // A fixed name is checked before a byte is copied; a digest's once the bytes are.
  if (!fixedName.empty()) {
    snapshot = fixedName;
    if (auto failure = gate.declare(joinPath(folder, snapshot), OutputRole::kGenerated)) {
      return failure;
    }
  }
  const std::string stagedName = joinPath(folder, std::string(embed.fileStem) + ".bin");
  std::unique_ptr<StagedFile> staged;
  // Staged beside the name it is given once its digest is known: nothing is written at
  // `stagedName` itself, so it is not checked.
  if (auto failure = stageOutput(gate.disk(), stagedName, staged)) return failure;
  if (auto failure = copyInto(input, *staged, stagedName, embed)) return failure;
  if (fixedName.empty()) {
    snapshot = snapshotFileName(embed);
    if (auto failure = gate.declare(joinPath(folder, snapshot), OutputRole::kGenerated)) {
      return failure;
    }
  }
  return gate.queue(joinPath(folder, snapshot), std::move(staged));
}

std::string assemblerText(const std::string& snapshot, const EmbedDescription& embed) {
  return assemblerSource(embed, snapshot) + digestLine(embed);
}

StepResult writeText(StagedFile& staged, const std::string& path, std::string_view text) {
  if (!staged.write(text.data(), text.size()) || !staged.close()) return Failure{path, kDiskFull};
  return std::nullopt;
}

StepResult publish(StagedFile& staged, const std::string& path) {
  if (!staged.commitAs(path)) return Failure{path, "cannot be renamed into place"};
  return std::nullopt;
}

bool holdsAlready(EmbedDisk& disk, const std::string& path, const EmbedDescription& embed) {
  // Only a plain file: what a planted link leads to is never opened.
  if (disk.entryKind(path) != EntryKind::kFile) return false;
  const std::string last = digestLine(embed);
  const std::optional<FileTail> file = disk.readTail(path, last.size());
  if (!file || file->length != embed.textLength || file->tail != last) return false;
  // The last line says what the text before it was: a text changed since in the middle (an
  // edit, a planted file) is written again.
  std::string cause;
  const std::unique_ptr<SourceFile> existing = disk.openInput(path, cause);
  if (!existing) return false;
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock]);
  Digest digest;
  std::uint64_t left = file->length - last.size();
  while (left > 0) {
    const ReadResult got = existing->read(
        block.get(), static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, left)));
    if (got.failed || got.count == 0) return false;
    digest.add(block.get(), got.count);
    left -= got.count;
  }
  return digest.hex() == embed.digest;
}

}  // namespace tolven::embed
