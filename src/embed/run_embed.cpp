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

// A header larger than this is none that tolven-embed wrote.
constexpr std::size_t kLargestHeader = 1 << 16;
constexpr std::uint64_t kLongestRange = std::numeric_limits<std::uint32_t>::max();

std::string joinPath(const std::string& folder, const std::string& file) {
  if (folder.back() == '/') return folder + file;
#ifdef _WIN32
  if (folder.back() == '\\' || folder.back() == ':') return folder + file;
#endif
  return folder + "/" + file;
}

// C has no empty arrays: an empty input gets one zero item (or an empty literal), which
// the header's size leaves out.
void writeEmptyData(const Options& options, OutputBuffer& out) {
  if (options.stringMode) {
    StringLiteralWriter<> writer(options);
    writer.prologue(out, options.variableName);
    writer.epilogue(out);
    return;
  }
  ArrayInitializerWriter<> writer(options.hexAll);
  writer.prologue(out, options.variableName);
  out.makeRoom(decltype(writer)::kMaxOutputPerByte);
  out.advanceTo(writer.perByte(out.cursor(), 0));
  writer.epilogue(out);
}

std::string pastTheEnd(const EmbedOptions::Range& range, std::uint64_t fileLength) {
  return "the range " + std::to_string(range.start) + " to " + std::to_string(range.end) +
         " is past the end of the file (" + std::to_string(fileLength) + " bytes)";
}

}  // namespace

std::string variableNameFor(const EmbedOptions& options) {
  return options.prefix + (options.name ? *options.name : defaultVariableName(options.input));
}

EmbedStatus runEmbed(const EmbedOptions& options, EmbedDisk& disk, std::string& error) {
  const std::string name = variableNameFor(options);
  if (std::string why = whyNameIsRefused(name); !why.empty()) {
    error = "the variable name '" + name + "' " + why + "; give another with --name or --prefix";
    return EmbedStatus::kBadArguments;
  }
  auto failWith = [&error](const std::string& file, const std::string& cause) {
    error = file + ": " + cause;
    return EmbedStatus::kFailed;
  };

  std::string cause;
  std::unique_ptr<SourceFile> input = disk.openInput(options.input, cause);
  if (!input) return failWith(options.input, cause);

  std::uint64_t rangeLength = kLongestRange;
  if (options.range) {
    if (options.range->end - options.range->start >= kLongestRange) {
      return failWith(options.input, input->length() <= options.range->end
                                         ? pastTheEnd(*options.range, input->length())
                                         : "the range holds 4 GiB or more");
    }
    rangeLength = options.range->end - options.range->start + 1;
    if (!input->seek(options.range->start)) {
      return failWith(options.input,
                      "cannot be positioned at offset " + std::to_string(options.range->start));
    }
  }

  const std::string sourcePath = joinPath(options.outputDir, name + ".c");
  const std::string headerPath = joinPath(options.outputDir, name + ".h");
  std::unique_ptr<StagedFile> source = disk.stage(sourcePath, cause);
  if (!source) return failWith(sourcePath, cause);

  Options form;
  form.stringMode = options.stringForm;
  form.hexAll = options.hexAll;
  form.variableName = name;
  EmbedDescription embed;
  embed.input = options.input;
  embed.name = name;
  embed.stringForm = options.stringForm;
  embed.align = options.align;
  embed.section = options.section;
  embed.sharedMacro = options.sharedMacro;

  // The length the system reports is only a hint for the buffer: the data is read to its
  // end, and what was read is what the header declares.
  const std::uint64_t expected = options.range ? rangeLength : input->length();
  OutputBuffer out(*source,
                   expected <= 2048 ? OutputBuffer::kSmallCapacity : OutputBuffer::kCapacity);
  out.append(sourcePreamble(embed));
  SourceReader reader(*input);
  SilentConsole silent;
  if (!reader.refill(std::min<std::uint64_t>(SourceReader::kCapacity, rangeLength))) {
    if (reader.failed()) return failWith(options.input, "cannot be read");
    writeEmptyData(form, out);
  } else {
    ProgressMeter meter(silent, static_cast<std::uint32_t>(rangeLength));
    ByteCycle cycle{reader, out, meter, static_cast<std::uint32_t>(rangeLength)};
    const CycleReport report =
        form.stringMode ? writeStringLiteral(form, cycle) : writeArrayInitializer(form, cycle);
    if (report.readFailed) return failWith(options.input, "cannot be read");
    embed.size = report.converted;
    if (!options.range && report.converted == kLongestRange) {
      std::uint8_t more;
      if (input->read(&more, 1).count != 0) {
        return failWith(options.input, "is 4 GiB or larger");
      }
    }
  }
  if (options.range && embed.size < rangeLength) {
    return failWith(options.input,
                    pastTheEnd(*options.range, embed.size > 0 ? options.range->start + embed.size
                                                              : input->length()));
  }
  out.append(sourceEnd(embed));
  if (!out.flush() || !source->close())
    return failWith(sourcePath, "cannot be written (disk full?)");

  // Same text, same file: whatever includes the header is not compiled again.
  const std::string header = headerText(embed);
  if (disk.readSmallFile(headerPath, kLargestHeader) != header) {
    std::unique_ptr<StagedFile> staged = disk.stage(headerPath, cause);
    if (!staged) return failWith(headerPath, cause);
    if (!staged->write(header.data(), header.size()) || !staged->close()) {
      return failWith(headerPath, "cannot be written (disk full?)");
    }
    if (!staged->commit()) return failWith(headerPath, "cannot be renamed into place");
  }
  // The source goes last: a build that sees it new sees the header that belongs to it.
  if (!source->commit()) return failWith(sourcePath, "cannot be renamed into place");
  return EmbedStatus::kSuccess;
}

}  // namespace tolven::embed
