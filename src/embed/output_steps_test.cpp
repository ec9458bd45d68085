/*
 * Runs the copy and convert steps over one shared table of ranges, source faults and destination
 * sizes, and checks the opening of inputs on its own. Each row gets a fresh source over the same
 * ten bytes and a fresh destination held in memory, so no row depends on another. The refusal is
 * compared as text first; only rows that succeed go on to their bytes, size and digest. Converted
 * text is decoded back to data, then placed on a fake disk to see whether holdsAlready()
 * recognises it.
 */
#include "embed/output_steps.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "embed/digest.hpp"
#include "testing/fake_embed_disk.hpp"
#include "testing/output_decoder.hpp"

namespace tolven::embed {
namespace {

// One more than kLongestInput, so a range from 0 to k4GiB - 1 has end - start equal to that limit,
// the smallest difference startRange() refuses.
constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

// A destination that takes `room` bytes and refuses the write that goes past them.
class SmallDestination final : public DestinationFile {
 public:
  explicit SmallDestination(std::size_t room) : room_(room) {}
  FileIdentity identity() const override { return {}; }
  bool truncate() override { return true; }
  bool write(const char* data, std::size_t size) override {
    // Compares with the room left rather than adding the sizes, which could overflow. The
    // subtraction cannot wrap, because text grows only by writes that fitted. A refused write
    // appends nothing, not even the part that would fit.
    if (size > room_ - text.size()) return false;
    text.append(data, size);
    return true;
  }
  bool close() override { return true; }
  std::string text;

 private:
  std::size_t room_;
};

struct Row {
  const char* name;
  std::optional<ByteRange> range;
  FakeSource::Faults faults;
  std::size_t room = 1 << 20;  // what the destination takes
  std::string bytes;           // what reaches the output; unused when refused
  // The whole describe() text, with the file at fault in front: "in.bin" for the input, "out.c"
  // for the destination.
  std::string failure;         // the refusal, "" for none
};

// Offsets run from 0 to 9 and a range includes its end, so {2, 5} takes 5 - 2 + 1 = 4 bytes. It
// must stay defined before kRows, which copies it during initialisation.
const std::string kContent = "0123456789";

// Both steps read the input alike: a range or the whole file, read to its end whatever
// length the system reports, refused past its end or at 4 GiB before a byte is written.
const Row kRows[] = {
    {"WholeFile", std::nullopt, {}, 1 << 20, kContent, ""},
    {"Range", ByteRange{2, 5}, {}, 1 << 20, "2345", ""},
    {"RangeToTheLastByte", ByteRange{0, 9}, {}, 1 << 20, kContent, ""},
    {"ShortLengthReported", std::nullopt, {3, std::nullopt}, 1 << 20, kContent, ""},
    {"LongLengthReported", std::nullopt, {1000, std::nullopt}, 1 << 20, kContent, ""},
    {"RangePastTheEnd",
     ByteRange{5, 10},
     {},
     1 << 20,
     "",
     "in.bin: the range 5 to 10 is past the end of the file (10 bytes)"},
    {"RangeWhollyPastTheEnd",
     ByteRange{10, 12},
     {},
     1 << 20,
     "",
     "in.bin: the range 10 to 12 is past the end of the file (10 bytes)"},
    {"FileOf4GiB", std::nullopt, {k4GiB, std::nullopt}, 1 << 20, "", "in.bin: is 4 GiB or larger"},
    {"RangeOf4GiB",
     ByteRange{0, k4GiB - 1},
     {2 * k4GiB, std::nullopt},
     1 << 20,
     "",
     "in.bin: the range holds 4 GiB or more"},
    {"RangeOf4GiBPastTheEnd",
     ByteRange{0, k4GiB - 1},
     {},
     1 << 20,
     "",
     "in.bin: the range 0 to 4294967295 is past the end of the file (10 bytes)"},
    {"ReadFails", std::nullopt, {std::nullopt, 4}, 1 << 20, "", "in.bin: cannot be read"},
    {"ReadFailsAtTheStart", std::nullopt, {std::nullopt, 0}, 1 << 20, "", "in.bin: cannot be read"},
    {"DiskFull", std::nullopt, {}, 4, "", "out.c: cannot be written (disk full?)"},
};

std::string describe(const StepResult& result) { return result ? result->describe() : ""; }

TEST(OutputStepsTest, CopyIntoTakesTheRangeOrRefuses) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    FakeSource source(kContent, row.faults);
    SmallDestination destination(row.room);
    EmbedDescription embed;
    const std::string name = "in.bin";
    const StepResult result = copyInto({name, source, row.range}, destination, "out.c", embed);
    EXPECT_EQ(describe(result), row.failure);
    // Other refusals can come after bytes were written: for the range 5 to 10, copyInto() writes
    // "56789", and only then does checkTaken() find five bytes where six were due.
    if (result) {
      // 4 GiB is refused before anything is written.
      if (row.failure.find("4 GiB") != std::string::npos) {
        EXPECT_EQ(destination.text, "");
      }
      continue;
    }
    EXPECT_EQ(destination.text, row.bytes);
    EXPECT_EQ(embed.size, row.bytes.size());
    Digest digest;
    digest.add(row.bytes.data(), row.bytes.size());
    EXPECT_EQ(embed.digest, digest.hex());
  }
}

TEST(OutputStepsTest, ConvertIntoWritesTheBytesItReadAndHoldsAlreadyKnowsThem) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    FakeSource source(kContent, row.faults);
    SmallDestination destination(row.room);
    EmbedDescription embed = describeEmbed(DataForm{}, "in.bin", "data", "data", "");
    const std::string name = "in.bin";
    const StepResult result =
        convertInto(FormOptions{}, {name, source, row.range}, destination, "out.c", embed);
    EXPECT_EQ(describe(result), row.failure);
    if (result) {
      if (row.failure.find("4 GiB") != std::string::npos) {
        EXPECT_EQ(destination.text, "");
      }
      continue;
    }
    // Decoding the output checks the data without tying the test to the layout of the generated
    // text.
    EXPECT_EQ(decodeEmbed(destination.text, "", "data", false).data, row.bytes);
    EXPECT_EQ(embed.size, row.bytes.size());
    // The length includes the digest line, since holdsAlready() compares it with the length of the
    // whole file.
    EXPECT_EQ(embed.textLength, destination.text.size());

    FakeEmbedDisk disk;
    EXPECT_FALSE(holdsAlready(disk, "out.c", embed));
    disk.files["out.c"] = destination.text;
    EXPECT_TRUE(holdsAlready(disk, "out.c", embed));
    // One added byte makes the length differ from embed.textLength, which is enough for a refusal.
    disk.files["out.c"] = destination.text + "\n";
    EXPECT_FALSE(holdsAlready(disk, "out.c", embed));
    disk.files["out.c"] = destination.text;
    EmbedDescription other = embed;
    // Swaps the first digit for a different one and leaves textLength alone, so the refusal has to
    // come from the digest.
    other.digest[0] = other.digest[0] == '0' ? '1' : '0';
    EXPECT_FALSE(holdsAlready(disk, "out.c", other));
  }
}

TEST(OutputStepsTest, OpenInputNamesThePathAndTheCause) {
  FakeEmbedDisk disk;
  disk.files["in.bin"] = kContent;
  disk.folders.insert("folder");
  disk.devices.insert("device");
  struct Case {
    const char* path;
    const char* failure;
  };
  for (const Case& c : {Case{"in.bin", ""}, Case{"folder", "folder: is a directory"},
                        Case{"device", "device: is not a regular file"},
                        Case{"missing", "missing: cannot open: No such file or directory"}}) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<SourceFile> input;
    EXPECT_EQ(describe(openInput(disk, c.path, input)), c.failure);
    // The pointer must be null exactly when a failure is expected.
    EXPECT_EQ(input == nullptr, *c.failure != '\0');
  }
}

}  // namespace
}  // namespace tolven::embed
