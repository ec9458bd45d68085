#include "embed/run_embed.hpp"

#include <limits>
#include <memory>

#include "cli/options.hpp"
#include "convert/array_writer.hpp"
#include "convert/string_writer.hpp"
#include "convert/writers.hpp"
#include "embed/generated_text.hpp"
#include "embed/variable_name.hpp"

namespace tolven::embed {
namespace {

// The conversion reports progress; a build wants none of it.
class SilentConsole final : public Console {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

constexpr std::uint64_t kLongestRange = std::numeric_limits<std::uint32_t>::max();

// Generated files have LF line ends on every platform, as the text around the data does:
// the same input gives the same bytes wherever it is built.
using EmbedArrayWriter = ArrayInitializerWriter<LineEnd::kLf>;
using EmbedStringWriter = StringLiteralWriter<LineEnd::kLf>;

// Runs `writer` over the cycle, between its prologue and its epilogue; the bytes converted.
template <class Writer>
CycleEnd writeData(Writer& writer, const Options& options, ByteCycle& cycle) {
  writer.prologue(cycle.destination, options.variableName);
  const CycleEnd end = runByteCycle(writer, cycle);
  writer.epilogue(cycle.destination);
  return end;
}

// C has no empty arrays: an empty input gets one zero item (or an empty literal), which
// the header's size leaves out.
void writeEmptyData(const Options& options, OutputBuffer& out) {
  if (options.stringMode) {
    EmbedStringWriter writer(options);
    writer.prologue(out, options.variableName);
    writer.epilogue(out);
    return;
  }
  EmbedArrayWriter writer(options.hexAll);
  writer.prologue(out, options.variableName);
  out.makeRoom(EmbedArrayWriter::kMaxOutputPerByte);
  out.advanceTo(writer.perByte(out.cursor(), 0));
  writer.epilogue(out);
}

std::string pastTheEnd(const EmbedOptions::Range& range, std::uint64_t fileLength) {
  return "the range " + std::to_string(range.start) + " to " + std::to_string(range.end) +
         " is past the end of the file (" + std::to_string(fileLength) + " bytes)";
}

bool writeWhole(DestinationFile& file, std::string_view text) {
  return file.write(text.data(), text.size()) && file.close();
}

// Positions `source` at the start of the range and gives the number of bytes to take: the
// range's length, or as many as a conversion can hold, read to the end of the file.
std::optional<Failure> startRange(const EmbedOptions& options, const std::string& input,
                                  SourceFile& source, std::uint64_t& rangeLength) {
  rangeLength = kLongestRange;
  if (!options.range) return std::nullopt;
  if (options.range->end - options.range->start >= kLongestRange) {
    return Failure{input, source.length() <= options.range->end
                              ? pastTheEnd(*options.range, source.length())
                              : "the range holds 4 GiB or more"};
  }
  rangeLength = options.range->end - options.range->start + 1;
  if (!source.seek(options.range->start)) {
    return Failure{input, "cannot be positioned at offset " + std::to_string(options.range->start)};
  }
  return std::nullopt;
}

// After `taken` bytes were read: the failure when the range was not there in full, or when
// a whole file did not end within what a conversion can hold.
std::optional<Failure> checkTaken(const EmbedOptions& options, const std::string& input,
                                  SourceFile& source, std::uint64_t taken,
                                  std::uint64_t rangeLength) {
  if (options.range && taken < rangeLength) {
    return Failure{input, pastTheEnd(*options.range,
                                     taken > 0 ? options.range->start + taken : source.length())};
  }
  if (!options.range && taken == kLongestRange) {
    std::uint8_t more;
    if (source.read(&more, 1).count != 0) return Failure{input, "is 4 GiB or larger"};
  }
  return std::nullopt;
}

// Copies the range of `source` into `destination`, closing it; `size` is the count copied.
std::optional<Failure> snapshotData(const EmbedOptions& options, const std::string& input,
                                    SourceFile& source, DestinationFile& destination,
                                    std::uint64_t& size) {
  std::uint64_t rangeLength = 0;
  if (auto refused = startRange(options, input, source, rangeLength)) return refused;
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[kBlock]);
  size = 0;
  while (size < rangeLength) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, rangeLength - size));
    const ReadResult got = source.read(block.get(), wanted);
    if (got.failed) return Failure{input, "cannot be read"};
    if (got.count == 0) break;
    if (!destination.write(reinterpret_cast<const char*>(block.get()), got.count)) {
      return Failure{"", "cannot be written (disk full?)"};
    }
    size += got.count;
  }
  if (auto refused = checkTaken(options, input, source, size, rangeLength)) return refused;
  if (!destination.close()) return Failure{"", "cannot be written (disk full?)"};
  return std::nullopt;
}

}  // namespace

std::string joinPath(const std::string& folder, const std::string& file) {
  if (folder.back() == '/') return folder + file;
#ifdef _WIN32
  if (folder.back() == '\\' || folder.back() == ':') return folder + file;
#endif
  return folder + "/" + file;
}

std::string Failure::describe() const { return file + ": " + cause; }

std::string variableNameFor(const EmbedOptions& options) {
  return options.prefix + (options.name ? *options.name : defaultVariableName(options.input));
}

std::optional<Failure> convertData(const EmbedOptions& options, const std::string& input,
                                   SourceFile& source, EmbedDescription& embed,
                                   DestinationFile& destination) {
  auto failure = [&input](std::string cause) { return Failure{input, std::move(cause)}; };
  std::uint64_t rangeLength = 0;
  if (auto refused = startRange(options, input, source, rangeLength)) return refused;

  Options form;
  form.stringMode = embed.stringForm;
  form.hexAll = options.hexAll;
  form.variableName = std::string(embed.name);
  // The length the system reports is only a hint for the buffer: the data is read to its
  // end, and what was read is what the header declares.
  const std::uint64_t expected = options.range ? rangeLength : source.length();
  OutputBuffer out(destination,
                   expected <= 2048 ? OutputBuffer::kSmallCapacity : OutputBuffer::kCapacity);
  out.append(sourcePreamble(embed));
  SourceReader reader(source);
  SilentConsole silent;
  embed.size = 0;
  if (!reader.refill(std::min<std::uint64_t>(SourceReader::kCapacity, rangeLength))) {
    if (reader.failed()) return failure("cannot be read");
    writeEmptyData(form, out);
  } else {
    ProgressMeter meter(silent, static_cast<std::uint32_t>(rangeLength));
    ByteCycle cycle{reader, out, meter, static_cast<std::uint32_t>(rangeLength)};
    CycleEnd end;
    if (form.stringMode) {
      EmbedStringWriter writer(form);
      end = writeData(writer, form, cycle);
    } else {
      EmbedArrayWriter writer(form.hexAll);
      end = writeData(writer, form, cycle);
    }
    if (end.readFailed) return failure("cannot be read");
    embed.size = end.converted;
  }
  if (auto refused = checkTaken(options, input, source, embed.size, rangeLength)) return refused;
  out.append(sourceEnd(embed));
  if (!out.flush() || !destination.close()) return Failure{"", "cannot be written (disk full?)"};
  return std::nullopt;
}

std::optional<Failure> replaceIfChanged(EmbedDisk& disk, const std::string& path,
                                        std::string_view text) {
  // Same text, same file: whatever depends on it is not built again.
  if (disk.readSmallFile(path, text.size()) == text) return std::nullopt;
  std::string cause;
  std::unique_ptr<StagedFile> staged = disk.stage(path, cause);
  if (!staged) return Failure{path, cause};
  if (!writeWhole(*staged, text)) return Failure{path, "cannot be written (disk full?)"};
  if (!staged->commit()) return Failure{path, "cannot be renamed into place"};
  return std::nullopt;
}

EmbedDescription describe(const EmbedOptions& options, std::string_view input,
                          std::string_view name) {
  EmbedDescription embed;
  embed.input = input;
  embed.name = name;
  embed.stringForm = options.stringForm;
  embed.align = options.align;
  embed.section = options.section;
  embed.sharedMacro = options.sharedMacro;
  return embed;
}

EmbedStatus runEmbed(const EmbedOptions& options, EmbedDisk& disk, std::string& error) {
  const std::string name = variableNameFor(options);
  if (std::string why = whyNameIsRefused(name); !why.empty()) {
    error = "the variable name '" + name + "' " + why + "; give another with --name or --prefix";
    return EmbedStatus::kBadArguments;
  }
  auto fail = [&error](const Failure& failure) {
    error = failure.describe();
    return EmbedStatus::kFailed;
  };
  const std::string sourcePath = joinPath(options.outputDir, name + ".c");
  const std::string headerPath = joinPath(options.outputDir, name + ".h");
  std::string cause;
  std::unique_ptr<SourceFile> input = disk.openInput(options.input, cause);
  if (!input) return fail({options.input, cause});
  std::unique_ptr<StagedFile> source = disk.stage(sourcePath, cause);
  if (!source) return fail({sourcePath, cause});
  EmbedDescription embed = describe(options, options.input, name);
  std::unique_ptr<StagedFile> snapshot;
  const std::string snapshotPath = joinPath(options.outputDir, name + ".bin");
  if (options.assembler) {
    // The assembler reads the bytes from a copy made in this run, which the header's size
    // describes, never from the input, which may have changed by then.
    snapshot = disk.stage(snapshotPath, cause);
    if (!snapshot) return fail({snapshotPath, cause});
    if (auto failure = snapshotData(options, options.input, *input, *snapshot, embed.size)) {
      if (failure->file.empty()) failure->file = snapshotPath;
      return fail(*failure);
    }
    const std::string text = assemblerSource(embed, disk.absolutePath(snapshotPath));
    if (!writeWhole(*source, text)) return fail({sourcePath, "cannot be written (disk full?)"});
  } else if (auto failure = convertData(options, options.input, *input, embed, *source)) {
    if (failure->file.empty()) failure->file = sourcePath;
    return fail(*failure);
  }
  if (snapshot && !snapshot->commit()) return fail({snapshotPath, "cannot be renamed into place"});
  if (auto failure = replaceIfChanged(disk, headerPath, headerText(embed))) return fail(*failure);
  // The source goes last: a build that sees it new sees the header that belongs to it.
  if (!source->commit()) return fail({sourcePath, "cannot be renamed into place"});
  return EmbedStatus::kSuccess;
}

}  // namespace tolven::embed
