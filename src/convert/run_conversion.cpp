#include "convert/run_conversion.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "convert/c_text.hpp"
#include "convert/writers.hpp"

namespace tolven {
namespace {

constexpr std::string_view kCannotOpenSource = "\nERROR: Cannot open source file!";
constexpr std::string_view kSourceTooLarge = "\nERROR: Source file is too large (4 GiB or more)!";
constexpr std::string_view kInvalidRange =
    "\nERROR: Invalid start or end file offsets or file is of zero length!";
constexpr std::string_view kDestinationIsSource = "\nERROR: Destination file is the source file!";
constexpr std::string_view kDestinationIsConsole =
    "\nERROR: Destination file is the console output!";
constexpr std::string_view kNothingToConvert = "\nERROR: Nothing to convert: source file is empty!";
constexpr std::string_view kDiskFull = "\nCannot write to destination file! Disk full?";
constexpr std::string_view kReadFailure = "\nERROR: Serious input error encountered!\n";
constexpr std::string_view kZeroWarning =
    "\nWARNING: the output string contains one or more zero character(s)!\n";
constexpr std::string_view kTooLongWarning =
    "\nWARNING: the output string literal too long for most C++ compilers!\n";
constexpr std::string_view kDone = "\nDone OK!\n";
constexpr std::string_view kOutOfMemory = "\nERROR: Not enough memory to convert!";

constexpr std::uint64_t kLongestPortableLiteral = 2048;

class Decimal {
 public:
  explicit Decimal(std::uint64_t value) {
    length_ = static_cast<std::size_t>(std::to_chars(digits_, digits_ + sizeof digits_, value).ptr -
                                       digits_);
  }
  std::string_view text() const { return {digits_, length_}; }

 private:
  char digits_[24];
  std::size_t length_;
};

ExitStatus fail(Console& console, std::string_view message) {
  console.write(message);
  return ExitStatus::kError;
}

ExitStatus failToOpenDestination(Console& console, std::string_view outputName) {
  console.write("\nERROR: Cannot open destination file!\nCheck if file \"");
  console.write(outputName);
  console.write("\" already exists or use /d switch.");
  return ExitStatus::kError;
}

void writeHeaderComment(OutputBuffer& out, std::string_view sourceName, std::uint32_t start,
                        std::uint32_t end) {
  out.append("/*");
  out.append(kLineEnd);
  out.append("Converted file: ");
  out.append(commentSafe(sourceName, CommentBytes::kKept));
  out.append(kLineEnd);
  out.append("Start offset=");
  out.append(Decimal(start).text());
  out.append(kLineEnd);
  out.append("End offset=");
  out.append(Decimal(end).text());
  out.append(kLineEnd);
  out.append("*/");
  out.append(kLineEnd);
}

}  // namespace

ExitStatus runConversion(const ConversionRequest& request, FileSystem& files, Console& console) {
  // The memory comes first: a run that cannot have it fails before any file is opened, so
  // that no destination is emptied for a conversion that cannot take place.
  std::unique_ptr<std::uint8_t[]> input = SourceReader::allocate();
  std::unique_ptr<char[]> output = OutputBuffer::allocate(OutputBuffer::kSmallCapacity);
  if (!input || !output) return fail(console, kOutOfMemory);

  std::unique_ptr<SourceFile> source = files.openSource(request.sourceName);
  if (!source) return fail(console, kCannotOpenSource);

  if (source->length() > std::numeric_limits<std::uint32_t>::max()) {
    return fail(console, kSourceTooLarge);
  }
  const auto length = static_cast<std::uint32_t>(source->length());
  const std::uint32_t start = request.startOffset;
  // Unsigned arithmetic: an empty file gives the largest value, which the check refuses.
  const std::uint32_t end = request.endOffset == 0 ? length - 1 : request.endOffset;
  if (!(start < end && end < length)) return fail(console, kInvalidRange);

  // The small buffer is already held; a conversion that asks for more does without it when
  // memory is short.
  const std::uint32_t total = end - start + 1;
  std::size_t capacity = OutputBuffer::kSmallCapacity;
  if (const std::size_t wanted = OutputBuffer::capacityFor(total); wanted > capacity) {
    if (std::unique_ptr<char[]> large = OutputBuffer::allocate(wanted)) {
      output = std::move(large);
      capacity = wanted;
    }
  }

  const std::string& outputName = request.outputName;
  // Declared after the source, so it is closed first on every path.
  std::unique_ptr<DestinationFile> destination =
      files.openDestination(outputName, request.overwrite);
  if (!destination) return failToOpenDestination(console, outputName);
  // The open files are compared, not their names: a link made after a check of the
  // names could still make the destination the source or the console. Only then is an
  // existing file emptied.
  const FileIdentity destinationFile = destination->identity();
  if (destinationFile.sameFileAs(source->identity())) return fail(console, kDestinationIsSource);
  if (destinationFile.sameFileAs(files.consoleFile())) return fail(console, kDestinationIsConsole);
  if (request.overwrite && !destination->truncate()) {
    return failToOpenDestination(console, outputName);
  }

  SourceReader reader(*source, std::move(input));
  if (!source->seek(start) ||
      !reader.refill(std::min<std::size_t>(SourceReader::kCapacity, total))) {
    return fail(console, kNothingToConvert);
  }

  console.write("Source file contains ");
  console.write(Decimal(length).text());
  console.write(" bytes. In progress...\n");

  OutputBuffer out(*destination, std::move(output), capacity);
  writeHeaderComment(out, request.sourceName, start, end);
  ProgressMeter meter(console, total);
  ByteCycle cycle{reader, out, meter, total};
  const CycleReport report = writeForm(request.form, request.variableName, cycle);

  // Flushed and closed before the report, so that a disk filling up in the last buffer
  // is reported as such.
  const bool flushed = out.flush();
  const bool closed = destination->close();
  meter.finish();
  if (!flushed || !closed) return fail(console, kDiskFull);
  if (report.readFailed) {
    console.write(kReadFailure);
    return ExitStatus::kReadFailure;
  }
  if (report.zeroSeen) console.write(kZeroWarning);
  if (report.literalLength > kLongestPortableLiteral) console.write(kTooLongWarning);
  console.write(kDone);
  return ExitStatus::kSuccess;
}

}  // namespace tolven
