// The whole run on an in-memory disk that fails, fills up or shrinks at a fuzz-chosen
// byte: status, final message and destination must agree with what the fault allows.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.hpp"
#include "fuzz_options.hpp"
#include "testing/conversion.hpp"

using namespace tolven;

namespace {

std::uint32_t take32(const std::uint8_t* data) {
  return data[0] | (data[1] << 8) | (data[2] << 16) | (std::uint32_t{data[3]} << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 16) return 0;
  ConversionRequest options = fuzzOptions(data[0], data[1]);
  const std::uint8_t faults = data[2];
  const std::uint32_t where = take32(data + 4);
  options.startOffset = data[8] % 4;
  options.endOffset = data[9] % 2 ? 0 : take32(data + 10) % 4096;
  std::string bytes(reinterpret_cast<const char*>(data) + 16, size - 16);

  FakeFileSystem clean;
  clean.files["in.bin"] = bytes;
  Conversion reference = convert(clean, options);

  FakeFileSystem disk;
  disk.files["in.bin"] = bytes;
  const std::uint64_t faultAt = where % (bytes.size() + 2);
  if (faults & 1) disk.readFailsAt = faultAt;
  if (faults & 2) disk.shrinksTo = faultAt;
  if (faults & 4) disk.diskSpace = where % (reference.output.size() + 2);
  if (faults & 8) disk.closeFails = true;
  Conversion run = convert(disk, options);

  const std::string kDiskFull = "\nCannot write to destination file! Disk full?";
  FUZZ_CHECK(disk.files["in.bin"] == bytes);  // the source is never written
  if (reference.status != ExitStatus::kSuccess) {
    // Refused before any byte was read: faults of the cycle change nothing.
    if (!reference.outputCreated) {
      FUZZ_CHECK(run.status == reference.status && run.console == reference.console);
      FUZZ_CHECK(!run.outputCreated);
    }
    return 0;
  }
  if (run.console.ends_with("\nERROR: Nothing to convert: source file is empty!")) {
    FUZZ_CHECK(run.status == ExitStatus::kError && run.output.empty());
    return 0;
  }
  FUZZ_CHECK(run.console.starts_with(reference.console.substr(0, reference.console.find('='))));
  // What was read converts exactly as a clean run of a file that short would.
  FakeFileSystem shorter;
  shorter.files["in.bin"] = bytes;
  std::uint64_t readable = bytes.size();
  if (disk.readFailsAt) readable = std::min(readable, *disk.readFailsAt);
  if (disk.shrinksTo) readable = std::min(readable, *disk.shrinksTo);
  shorter.shrinksTo = readable;
  Conversion expected = convert(shorter, options);
  if (run.console.ends_with(kDiskFull)) {
    FUZZ_CHECK(run.status == ExitStatus::kError);
    FUZZ_CHECK(disk.closeFails || disk.diskSpace);
    FUZZ_CHECK(expected.output.starts_with(run.output));
    return 0;
  }
  if (disk.diskSpace) FUZZ_CHECK(run.output.size() <= *disk.diskSpace);
  if (run.status == ExitStatus::kReadFailure) {
    FUZZ_CHECK(disk.readFailsAt.has_value());
    FUZZ_CHECK(run.console.ends_with("\nERROR: Serious input error encountered!\n"));
  } else {
    FUZZ_CHECK(run.status == ExitStatus::kSuccess);
    FUZZ_CHECK(run.console.ends_with("\nDone OK!\n"));
  }
  FUZZ_CHECK(run.output == expected.output);
  FUZZ_CHECK(!run.outputCreated || run.output.ends_with(options.form.stringMode ? "\";" : "};"));
  return 0;
}
