/*
 * Runs whole conversions against a fake file system and a recording console, then compares the
 * exit status, the exact console text and the bytes of the destination. Fields of the fake make a
 * chosen step fail: a read from a given offset, a full disk, a failed close, a source that shrinks
 * once opened. Many cases pin the order of the run: source opened, length and range checked,
 * destination opened and compared, first block read, cycle, flush and close, report. That order
 * decides which message wins and whether a destination is created or changed.
 */
#include "convert/run_conversion.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "testing/console_text.hpp"
#include "testing/conversion.hpp"
#include "testing/recording_console.hpp"

namespace tolven {
namespace {

const std::string kBar = std::string(50, '=');

std::string successConsole(std::uint64_t length) {
  // The first line end after the bar comes from finish(), the second opens the success message.
  return "Source file contains " + std::to_string(length) + " bytes. In progress...\n" + kScale +
         kBar + "\n\nDone OK!\n";
}

std::string header(const std::string& name, std::uint32_t start, std::uint32_t end) {
  return "/*\nConverted file: " + name + "\nStart offset=" + std::to_string(start) +
         "\nEnd offset=" + std::to_string(end) + "\n*/\n";
}

TEST(RunConversionTest, TypicalRunReportsAndWritesTheWholeFile) {
  Conversion run = convert(std::string(300, 'a'));
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.console, successConsole(300));
  EXPECT_TRUE(run.output.starts_with(header("in.bin", 0, 299) + "unsigned char ucharArray[]=\n"));
  EXPECT_TRUE(run.output.ends_with("\n\t};"));
}

TEST(RunConversionTest, TwoByteSourceConvertsBothBytesWithTwoHalfBars) {
  Conversion run = convert("AB");
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  // Each of two bytes is half the range and draws 25 marks, so the bar is full without any help
  // from finish().
  EXPECT_EQ(run.console, successConsole(2));
  EXPECT_EQ(run.output,
            header("in.bin", 0, 1) + "unsigned char ucharArray[]=\n\t{\n\t   'A',    'B'\n\t};");
}

TEST(RunConversionTest, RangeSmallerThanTheFile) {
  ConversionRequest options;
  options.startOffset = 2;
  // Both offsets are inclusive: 2 to 4 is three bytes. The bar is scaled to those three, so it
  // still fills although the file has ten.
  options.endOffset = 4;
  Conversion run = convert("0123456789", options);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.console, successConsole(10));  // the whole file's length is announced
  EXPECT_EQ(run.output, header("in.bin", 2, 4) +
                            "unsigned char ucharArray[]=\n\t{\n\t   '2',    '3',    '4'\n\t};");
}

TEST(RunConversionTest, EndOffsetOfLastByteIsAcceptedAndZeroMeansToTheEnd) {
  // With end 0 the run takes length - 1, here 9, so both values must give the same header.
  for (std::uint32_t end : {0u, 9u}) {
    ConversionRequest options;
    options.endOffset = end;
    Conversion run = convert("0123456789", options);
    EXPECT_EQ(run.status, ExitStatus::kSuccess) << end;
    EXPECT_TRUE(run.output.starts_with(header("in.bin", 0, 9))) << end;
  }
}

TEST(RunConversionTest, HeaderDefusesACommentCloserInTheSourceName) {
  FakeFileSystem disk;
  disk.files["a*/b*/.bin"] = "xy";
  ConversionRequest options;
  options.sourceName = "a*/b*/.bin";
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  // Each star and slash that meet are parted by one space; otherwise the first pair would end the
  // header comment and leave the rest of the name as code.
  EXPECT_TRUE(run.output.starts_with("/*\nConverted file: a* /b* /.bin\nStart")) << run.output;
}

TEST(RunConversionTest, HeaderKeepsTheSourceNameOnOneLine) {
  // A compiler joins a backslash and a line end before it looks for "*/".
  FakeFileSystem disk;
  // Each line end character becomes one space, so the CR LF pair gives two. Backslashes stay, even
  // the last one: the line it joins begins with "Start", which cannot complete a comment closer.
  const std::string name = "a*\\\n/b\r\n*\r/c\\";
  disk.files[name] = "xy";
  ConversionRequest options;
  options.sourceName = name;
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_TRUE(run.output.starts_with("/*\nConverted file: a*\\ /b  * /c\\\nStart")) << run.output;
}

// One refused range with the console text it must give. The name ends up in the test's name, where
// GoogleTest takes only letters, digits and underscores.
struct RefusedCase {
  const char* name;
  std::string content;
  std::uint32_t start, end;
  std::string console;
};

const std::string kBadRange =
    "\nERROR: Invalid start or end file offsets or file is of zero length!";

class RunConversionRefusedRangeTest : public testing::TestWithParam<RefusedCase> {};

// The range is checked before openDestination is called, so a refused range must not leave even an
// empty file behind.
TEST_P(RunConversionRefusedRangeTest, EndsBeforeTheDestinationIsCreated) {
  ConversionRequest options;
  options.startOffset = GetParam().start;
  options.endOffset = GetParam().end;
  Conversion run = convert(GetParam().content, options);
  EXPECT_EQ(run.status, ExitStatus::kError);
  EXPECT_EQ(run.console, GetParam().console);
  EXPECT_FALSE(run.outputCreated);
}

// A range passes only if start < end < length, after an end of 0 has become length - 1. For the
// empty file that wraps to 4294967295, which is not below 0. For one byte the end stays 0, not
// above start 0. For start 9 of ten bytes it becomes 9, equal to the start. A start of 4294967295,
// which is -1 in 32 unsigned bits, lies above any end that fits.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RunConversionRefusedRangeTest,
    testing::Values(RefusedCase{"Empty", "", 0, 0, kBadRange},
                    RefusedCase{"EmptyWithOffsets", "", 0, 5, kBadRange},
                    RefusedCase{"OneByte", "x", 0, 0, kBadRange},
                    RefusedCase{"StartIsLastByte", "0123456789", 9, 0, kBadRange},
                    RefusedCase{"StartEqualsEnd", "0123456789", 4, 4, kBadRange},
                    RefusedCase{"StartAfterEnd", "0123456789", 6, 4, kBadRange},
                    RefusedCase{"EndIsLength", "0123456789", 0, 10, kBadRange},
                    RefusedCase{"EndPastTheFile", "0123456789", 5, 400, kBadRange},
                    RefusedCase{"NegativeStart", "0123456789", 4294967295u, 0, kBadRange}),
    [](const auto& info) { return info.param.name; });

TEST(RunConversionTest, MissingEmptyNamedOrDirectorySourceCannotBeOpened) {
  FakeFileSystem disk;
  // The directory has a file entry as well, so it is not refused merely as a missing name.
  disk.files["dir"] = "";
  disk.directories.insert("dir");
  for (const char* name : {"missing.bin", "dir"}) {
    ConversionRequest options;
    options.sourceName = name;
    Conversion run = convert(disk, options);
    EXPECT_EQ(run.status, ExitStatus::kError);
    EXPECT_EQ(run.console, "\nERROR: Cannot open source file!");
    EXPECT_FALSE(run.outputCreated);
  }
  // The other tests leave sourceName empty and get in.bin from convert(), so an empty name can
  // only be tested by clearing it afterwards and calling runConversion directly.
  ConversionRequest unnamed = requestFor({});
  unnamed.sourceName = "";
  RecordingConsole console;
  EXPECT_EQ(runConversion(unnamed, disk, console), ExitStatus::kError);
  EXPECT_EQ(console.text(), "\nERROR: Cannot open source file!");
}

TEST(RunConversionTest, SourceOf4GiBOrMoreIsRefused) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  // 2^32 is the first length that 32 bits cannot hold; narrowed, it would become 0. Only the
  // reported length is changed, so the test needs no huge file.
  disk.lengthOverride = std::uint64_t{1} << 32;
  Conversion run = convert(disk, {});
  EXPECT_EQ(run.status, ExitStatus::kError);
  EXPECT_EQ(run.console, "\nERROR: Source file is too large (4 GiB or more)!");
  EXPECT_FALSE(run.outputCreated);
}

const std::string kCannotOpenOut =
    "\nERROR: Cannot open destination file!\nCheck if file \"out.c\" already exists or use /d "
    "switch.";

// Every refusal about the destination: status 1, its one message, and every file as it was.
TEST(RunConversionTest, RefusedDestinationsLeaveEveryFileAsItWas) {
  struct Case {
    const char* label;
    std::function<void(FakeFileSystem&, ConversionRequest&)> setUp;
    std::string console;
  };
  const std::string kIsSource = "\nERROR: Destination file is the source file!";
  const std::string kIsConsole = "\nERROR: Destination file is the console output!";
  using Disk = FakeFileSystem;
  // The first three cases fail in openDestination and share its message, with or without
  // overwrite. The next five do open the destination and are refused by comparing file identities,
  // which has to happen before truncate() or the source or console file would already be empty.
  // The last never gets as far as the destination.
  const std::vector<Case> cases = {
      {"existing, without /d", [](Disk& d, ConversionRequest&) { d.files["out.c"] = "precious"; },
       kCannotOpenOut},
      {"uncreatable", [](Disk& d, ConversionRequest&) { d.uncreatable.insert("out.c"); },
       kCannotOpenOut},
      {"uncreatable, with /d",
       [](Disk& d, ConversionRequest& o) {
         d.uncreatable.insert("out.c");
         o.overwrite = true;
       },
       kCannotOpenOut},
      {"the source, with /d",
       [](Disk&, ConversionRequest& o) {
         o.overwrite = true;
         o.outputName = "in.bin";
       },
       kIsSource},
      {"a link to the source, with /d",
       [](Disk& d, ConversionRequest& o) {
         d.links["link.bin"] = "in.bin";
         o.overwrite = true;
         o.outputName = "link.bin";
       },
       kIsSource},
      {"a link to the source made as the destination opens",
       [](Disk& d, ConversionRequest& o) {
         // The link appears only when the source is already open and the destination is about to
         // be. A comparison of names made earlier would see two different files here.
         d.beforeDestinationOpens = [&d] { d.links["out.c"] = "in.bin"; };
         o.overwrite = true;
       },
       kIsSource},
      {"the console",
       [](Disk& d, ConversionRequest& o) {
         d.files["out.c"] = "earlier text";
         d.console = "out.c";
         o.overwrite = true;
       },
       kIsConsole},
      {"a link to the console",
       [](Disk& d, ConversionRequest& o) {
         d.files["out.c"] = "earlier text";
         // Here the console is reached through the link and the destination by its own name, so
         // only the identity behind both shows that they are one file.
         d.links["console-link"] = "out.c";
         d.console = "console-link";
         o.overwrite = true;
       },
       kIsConsole},
      {"the source, with a bad range: the range is checked first",
       [](Disk& d, ConversionRequest& o) {
         // One byte gives an end offset of 0, which fails start < end before the destination is
         // looked at.
         d.files["in.bin"] = "x";
         o.overwrite = true;
         o.outputName = "in.bin";
       },
       kBadRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeFileSystem disk;
    disk.files["in.bin"] = "0123456789";
    ConversionRequest options;
    c.setUp(disk, options);
    // Copied after setUp, so it holds the case's own files. Comparing the whole map also catches a
    // destination newly created by a refused run.
    const auto before = disk.files;
    Conversion run = convert(disk, options);
    EXPECT_EQ(run.status, ExitStatus::kError);
    EXPECT_EQ(run.console, c.console);
    EXPECT_EQ(disk.files, before);
  }
}

TEST(RunConversionTest, ExistingDestinationIsReplacedWithOverwrite) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "01";
  // Much longer than the new output, so a destination that was not emptied would show leftover
  // text after the closing brace.
  disk.files["out.c"] = std::string(10000, 'x');
  ConversionRequest options;
  options.overwrite = true;
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.output,
            header("in.bin", 0, 1) + "unsigned char ucharArray[]=\n\t{\n\t   '0',    '1'\n\t};");
}

TEST(RunConversionTest, FirstReadFailureLeavesAnEmptyDestination) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  // The destination is opened before the first block is read, so it exists by then, but the header
  // is written only after that read succeeds. refill() returns false for a failure and for the end
  // of the file alike, hence the same message as for an empty source.
  disk.readFailsAt = 0;
  Conversion run = convert(disk, {});
  EXPECT_EQ(run.status, ExitStatus::kError);
  EXPECT_EQ(run.console, "\nERROR: Nothing to convert: source file is empty!");
  EXPECT_TRUE(run.outputCreated);
  EXPECT_EQ(run.output, "");
}

TEST(RunConversionTest, SourceEmptiedAfterOpeningHasNothingToConvert) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  // The length taken at opening is still 10, so the range check passes and only the first read
  // finds nothing.
  disk.shrinksTo = 0;
  Conversion run = convert(disk, {});
  EXPECT_EQ(run.console, "\nERROR: Nothing to convert: source file is empty!");
}

TEST(RunConversionTest, ReadFailureInTheCycleEndsWithStatus2AndTheEpilogue) {
  FakeFileSystem disk;
  disk.files["in.bin"] = std::string(2000000, 'q');
  // Half of the range, so 25 marks. The bytes in front of the failing offset must still be
  // converted, and finish() ends the short bar without filling it.
  disk.readFailsAt = 1000000;
  Conversion run = convert(disk, {});
  EXPECT_EQ(run.status, ExitStatus::kReadFailure);
  EXPECT_EQ(run.console, "Source file contains 2000000 bytes. In progress...\n" + kScale +
                             std::string(25, '=') +
                             "\n\nERROR: Serious input error encountered!\n");
  std::string body = afterHeader(run.output);
  // The header is cut off first, so that only converted bytes are counted.
  EXPECT_EQ(std::count(body.begin(), body.end(), 'q'), 1000000);
  EXPECT_TRUE(body.ends_with("   'q'\n\t};"));
}

TEST(RunConversionTest, ReadFailureInTheStringFormStillWritesTheEpilogue) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "abcdef";
  disk.readFailsAt = 3;
  ConversionRequest options;
  options.form.stringMode = true;
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kReadFailure);
  // The three bytes read before the failure stay, and the literal is closed so that the output
  // remains a complete declaration.
  EXPECT_EQ(afterHeader(run.output), "char szString[]=\n\"abc\";");
}

TEST(RunConversionTest, SourceThatShrinksEndsTheCycleAsSuccess) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  // One byte of ten arrives, 5 marks. The next read returns nothing but does not report a failure,
  // so the run counts as a success with a short bar.
  disk.shrinksTo = 1;
  ConversionRequest options;
  options.form.stringMode = true;
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.console, "Source file contains 10 bytes. In progress...\n" + kScale +
                             std::string(5, '=') + "\n\nDone OK!\n");
  EXPECT_EQ(afterHeader(run.output), "char szString[]=\n\"0\";");
}

TEST(RunConversionTest, NeverReadsPastTheEffectiveEnd) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  disk.readFailsAt = 5;  // a read of offset 5 or later would fail
  ConversionRequest options;
  // Offsets 0 to 4 make a total of 5, which limits the first read although the buffer holds far
  // more.
  options.endOffset = 4;
  EXPECT_EQ(convert(disk, options).status, ExitStatus::kSuccess);
}

const std::string kDiskFull = "\nCannot write to destination file! Disk full?";

TEST(RunConversionTest, DiskFillingUpInTheMiddleKeepsThePartialFile) {
  FakeFileSystem disk;
  disk.files["in.bin"] = std::string(4000000, 'z');
  disk.diskSpace = 3000000;
  Conversion run = convert(disk, {});
  EXPECT_EQ(run.status, ExitStatus::kError);
  EXPECT_EQ(run.output.size(), 3000000u);
  ASSERT_TRUE(run.console.ends_with("\n" + kDiskFull)) << run.console;
  // How far the bar gets depends on the size of the output buffer, so the marks are counted from
  // the text instead of being fixed here. Fewer than 50 shows that the cycle stopped early.
  std::size_t marks = std::count(run.console.begin(), run.console.end(), '=');
  EXPECT_LT(marks, 50u);
  EXPECT_EQ(run.console, "Source file contains 4000000 bytes. In progress...\n" + kScale +
                             std::string(marks, '=') + "\n" + kDiskFull);
}

TEST(RunConversionTest, DiskFillingUpInTheLastBufferIsReportedNotDone) {
  Conversion whole = convert("0123456789");
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  // One character short. The small output stays in the buffer until the final flush, so the bar is
  // already full when the write fails, and all but the last character reaches the file.
  disk.diskSpace = whole.output.size() - 1;
  Conversion run = convert(disk, {});
  EXPECT_EQ(run.status, ExitStatus::kError);
  EXPECT_EQ(run.console,
            "Source file contains 10 bytes. In progress...\n" + kScale + kBar + "\n" + kDiskFull);
  EXPECT_EQ(run.output, whole.output.substr(0, whole.output.size() - 1));
}

TEST(RunConversionTest, FailedCloseCountsAsAFailedDestination) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  // Every byte is written, yet the result of close() alone must turn the run into an error.
  disk.closeFails = true;
  ConversionRequest options;
  options.form.stringMode = true;
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kError);
  EXPECT_TRUE(run.console.ends_with(kBar + "\n" + kDiskFull));
}

TEST(RunConversionTest, DiskFullIsReportedBeforeAReadFailure) {
  FakeFileSystem disk;
  disk.files["in.bin"] = std::string(4000000, 'z');
  disk.readFailsAt = 3000000;
  disk.diskSpace = 100;
  // The run looks at flush and close before it looks at the read report, so the destination's
  // message wins.
  EXPECT_TRUE(convert(disk, {}).console.ends_with(kDiskFull));
}

TEST(RunConversionTest, DestinationIsClosedBeforeTheSource) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  convert(disk, {});
  // The run closes the destination itself before reporting; the source closes only when its owner
  // goes out of scope at the return.
  EXPECT_EQ(disk.events, (std::vector<std::string>{"open source in.bin", "open destination out.c",
                                                   "close destination", "close source"}));
}

TEST(RunConversionTest, LargeSourceIsReadInFewBlocksAndDrawsExactlyFiftyMarks) {
  FakeFileSystem disk;
  disk.files["in.bin"] = std::string(20000000, '\x80');
  ConversionRequest options;
  // Leaves 19999999 bytes, a count that is no multiple of the block size or of the eight elements
  // on a line.
  options.startOffset = 1;
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.console, successConsole(20000000));
  // Whole blocks of the reader, not bytes or small pieces.
  EXPECT_LE(disk.sourceReads, static_cast<int>(20000000 / SourceReader::kCapacity + 2));
  // The declaration and opening brace take 22 characters plus 10 for the variable name. Each
  // element takes 6 and its separator 2, with none after the last. Each further line of eight adds
  // a line end and a tab, and the closing takes 4.
  EXPECT_EQ(afterHeader(run.output).size(),
            22 + 10 + (8 * 19999999 - 2 + 2 * ((19999999 - 1) / 8)) + 4);
}

}  // namespace
}  // namespace tolven
