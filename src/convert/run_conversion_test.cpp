#include "convert/run_conversion.hpp"
#include "testing/console_text.hpp"
#include "testing/recording_console.hpp"

#include <gtest/gtest.h>

#include "testing/conversion.hpp"

namespace tolven {
namespace {

const std::string kBar = std::string(50, '=');

std::string successConsole(std::uint64_t length) {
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
  EXPECT_EQ(run.console, successConsole(2));
  EXPECT_EQ(run.output,
            header("in.bin", 0, 1) + "unsigned char ucharArray[]=\n\t{\n\t   'A',    'B'\n\t};");
}

TEST(RunConversionTest, RangeSmallerThanTheFile) {
  Options options;
  options.startOffset = 2;
  options.endOffset = 4;
  Conversion run = convert("0123456789", options);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.console, successConsole(10));  // the whole file's length is announced
  EXPECT_EQ(run.output, header("in.bin", 2, 4) +
                            "unsigned char ucharArray[]=\n\t{\n\t   '2',    '3',    '4'\n\t};");
}

TEST(RunConversionTest, EndOffsetOfLastByteIsAcceptedAndZeroMeansToTheEnd) {
  for (std::uint32_t end : {0u, 9u}) {
    Options options;
    options.endOffset = end;
    Conversion run = convert("0123456789", options);
    EXPECT_EQ(run.status, ExitStatus::kSuccess) << end;
    EXPECT_TRUE(run.output.starts_with(header("in.bin", 0, 9))) << end;
  }
}

TEST(RunConversionTest, HeaderDefusesACommentCloserInTheSourceName) {
  FakeFileSystem disk;
  disk.files["a*/b*/.bin"] = "xy";
  Options options;
  options.sourceName = "a*/b*/.bin";
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_TRUE(run.output.starts_with("/*\nConverted file: a* /b* /.bin\nStart")) << run.output;
}

TEST(RunConversionTest, HeaderKeepsTheSourceNameOnOneLine) {
  // A compiler joins a backslash and a line end before it looks for "*/".
  FakeFileSystem disk;
  const std::string name = "a*\\\n/b\r\n*\r/c\\";
  disk.files[name] = "xy";
  Options options;
  options.sourceName = name;
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_TRUE(run.output.starts_with("/*\nConverted file: a*\\ /b  * /c\\\nStart")) << run.output;
}

struct RefusedCase {
  const char* name;
  std::string content;
  std::uint32_t start, end;
  std::string console;
};

const std::string kBadRange =
    "\nERROR: Invalid start or end file offsets or file is of zero length!";

class RefusedRangeTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedRangeTest, EndsBeforeTheDestinationIsCreated) {
  Options options;
  options.startOffset = GetParam().start;
  options.endOffset = GetParam().end;
  Conversion run = convert(GetParam().content, options);
  EXPECT_EQ(run.status, ExitStatus::kError);
  EXPECT_EQ(run.console, GetParam().console);
  EXPECT_FALSE(run.outputCreated);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RefusedRangeTest,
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
  disk.files["dir"] = "";
  disk.directories.insert("dir");
  for (const char* name : {"missing.bin", "dir"}) {
    Options options;
    options.sourceName = name;
    Conversion run = convert(disk, options);
    EXPECT_EQ(run.status, ExitStatus::kError);
    EXPECT_EQ(run.console, "\nERROR: Cannot open source file!");
    EXPECT_FALSE(run.outputCreated);
  }
  Options unnamed = optionsFor({});
  unnamed.sourceName = "";
  RecordingConsole console;
  EXPECT_EQ(runConversion(unnamed, disk, console), ExitStatus::kError);
  EXPECT_EQ(console.text(), "\nERROR: Cannot open source file!");
}

TEST(RunConversionTest, SourceOf4GiBOrMoreIsRefused) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  disk.lengthOverride = std::uint64_t{1} << 32;
  Conversion run = convert(disk, {});
  EXPECT_EQ(run.status, ExitStatus::kError);
  EXPECT_EQ(run.console, "\nERROR: Source file is too large (4 GiB or more)!");
  EXPECT_FALSE(run.outputCreated);
}

const std::string kCannotOpenOut =
    "\nERROR: Cannot open destination file!\nCheck if file \"out.c\" already exists or use /d "
    "switch.";

TEST(RunConversionTest, ExistingDestinationIsLeftUnchangedWithoutOverwrite) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  disk.files["out.c"] = "precious";
  Conversion run = convert(disk, {});
  EXPECT_EQ(run.status, ExitStatus::kError);
  EXPECT_EQ(run.console, kCannotOpenOut);
  EXPECT_EQ(run.output, "precious");
}

TEST(RunConversionTest, ExistingDestinationIsReplacedWithOverwrite) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "01";
  disk.files["out.c"] = std::string(10000, 'x');
  Options options;
  options.overwrite = true;
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.output,
            header("in.bin", 0, 1) + "unsigned char ucharArray[]=\n\t{\n\t   '0',    '1'\n\t};");
}

TEST(RunConversionTest, UncreatableDestinationGivesTheSameMessageWithOrWithoutOverwrite) {
  for (bool overwrite : {false, true}) {
    FakeFileSystem disk;
    disk.files["in.bin"] = "0123456789";
    disk.uncreatable.insert("out.c");
    Options options;
    options.overwrite = overwrite;
    Conversion run = convert(disk, options);
    EXPECT_EQ(run.status, ExitStatus::kError);
    EXPECT_EQ(run.console, kCannotOpenOut);
    EXPECT_FALSE(run.outputCreated);
  }
}

TEST(RunConversionTest, DestinationThatIsTheSourceIsRefusedWithOverwrite) {
  for (const char* destination : {"in.bin", "link.bin"}) {
    FakeFileSystem disk;
    disk.files["in.bin"] = "0123456789";
    disk.links["link.bin"] = "in.bin";
    Options options;
    options.overwrite = true;
    options.outputName = destination;
    Conversion run = convert(disk, options);
    EXPECT_EQ(run.status, ExitStatus::kError);
    EXPECT_EQ(run.console, "\nERROR: Destination file is the source file!");
    EXPECT_EQ(disk.files["in.bin"], "0123456789");
  }
}

TEST(RunConversionTest, LinkMadeAsTheDestinationOpensCannotEmptyTheSource) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  disk.beforeDestinationOpens = [&disk] { disk.links["out.c"] = "in.bin"; };
  Options options;
  options.overwrite = true;
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kError);
  EXPECT_EQ(run.console, "\nERROR: Destination file is the source file!");
  EXPECT_EQ(disk.files["in.bin"], "0123456789");
}

TEST(RunConversionTest, DestinationThatIsTheConsoleIsRefusedUnchanged) {
  for (const char* console : {"out.c", "console-link"}) {
    FakeFileSystem disk;
    disk.files["in.bin"] = "0123456789";
    disk.files["out.c"] = "earlier text";
    disk.links["console-link"] = "out.c";
    disk.console = console;
    Options options;
    options.overwrite = true;
    Conversion run = convert(disk, options);
    EXPECT_EQ(run.status, ExitStatus::kError);
    EXPECT_EQ(run.console, "\nERROR: Destination file is the console output!");
    EXPECT_EQ(disk.files["out.c"], "earlier text");
  }
}

TEST(RunConversionTest, RangeIsCheckedBeforeTheDestinationIsTheSource) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "x";
  Options options;
  options.overwrite = true;
  options.outputName = "in.bin";
  EXPECT_EQ(convert(disk, options).console, kBadRange);
}

TEST(RunConversionTest, FirstReadFailureLeavesAnEmptyDestination) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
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
  disk.shrinksTo = 0;
  Conversion run = convert(disk, {});
  EXPECT_EQ(run.console, "\nERROR: Nothing to convert: source file is empty!");
}

TEST(RunConversionTest, ReadFailureInTheCycleEndsWithStatus2AndTheEpilogue) {
  FakeFileSystem disk;
  disk.files["in.bin"] = std::string(2000000, 'q');
  disk.readFailsAt = 1000000;
  Conversion run = convert(disk, {});
  EXPECT_EQ(run.status, ExitStatus::kReadFailure);
  EXPECT_EQ(run.console, "Source file contains 2000000 bytes. In progress...\n" + kScale +
                             std::string(25, '=') +
                             "\n\nERROR: Serious input error encountered!\n");
  std::string body = afterHeader(run.output);
  EXPECT_EQ(std::count(body.begin(), body.end(), 'q'), 1000000);
  EXPECT_TRUE(body.ends_with("   'q'\n\t};"));
}

TEST(RunConversionTest, ReadFailureInTheStringFormStillWritesTheEpilogue) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "abcdef";
  disk.readFailsAt = 3;
  Options options;
  options.stringMode = true;
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kReadFailure);
  EXPECT_EQ(afterHeader(run.output), "char szString[]=\n\"abc\";");
}

TEST(RunConversionTest, SourceThatShrinksEndsTheCycleAsSuccess) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  disk.shrinksTo = 1;
  Options options;
  options.stringMode = true;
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
  Options options;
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
  std::size_t marks = std::count(run.console.begin(), run.console.end(), '=');
  EXPECT_LT(marks, 50u);
  EXPECT_EQ(run.console, "Source file contains 4000000 bytes. In progress...\n" + kScale +
                             std::string(marks, '=') + "\n" + kDiskFull);
}

TEST(RunConversionTest, DiskFillingUpInTheLastBufferIsReportedNotDone) {
  Conversion whole = convert("0123456789");
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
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
  disk.closeFails = true;
  Options options;
  options.stringMode = true;
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kError);
  EXPECT_TRUE(run.console.ends_with(kBar + "\n" + kDiskFull));
}

TEST(RunConversionTest, DiskFullIsReportedBeforeAReadFailure) {
  FakeFileSystem disk;
  disk.files["in.bin"] = std::string(4000000, 'z');
  disk.readFailsAt = 3000000;
  disk.diskSpace = 100;
  EXPECT_TRUE(convert(disk, {}).console.ends_with(kDiskFull));
}

TEST(RunConversionTest, DestinationIsClosedBeforeTheSource) {
  FakeFileSystem disk;
  disk.files["in.bin"] = "0123456789";
  convert(disk, {});
  EXPECT_EQ(disk.events, (std::vector<std::string>{"open source in.bin", "open destination out.c",
                                                   "close destination", "close source"}));
}

TEST(RunConversionTest, LargeSourceIsReadInFewBlocksAndDrawsExactlyFiftyMarks) {
  FakeFileSystem disk;
  disk.files["in.bin"] = std::string(20000000, '\x80');
  Options options;
  options.startOffset = 1;
  Conversion run = convert(disk, options);
  EXPECT_EQ(run.status, ExitStatus::kSuccess);
  EXPECT_EQ(run.console, successConsole(20000000));
  // Whole blocks of the reader, not bytes or small pieces.
  EXPECT_LE(disk.sourceReads, static_cast<int>(20000000 / SourceReader::kCapacity + 2));
  EXPECT_EQ(afterHeader(run.output).size(),
            22 + 10 + (8 * 19999999 - 2 + 2 * ((19999999 - 1) / 8)) + 4);
}

}  // namespace
}  // namespace tolven
