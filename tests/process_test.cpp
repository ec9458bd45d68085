// The built executable, run as users run it: exact console text, empty standard error,
// exit status, and the exact bytes left on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "process_runner.hpp"
#include "testing/console_text.hpp"

namespace tolven::testing {
namespace {

// Parentheses matter here: with braces this would be a string of the two characters 50 and '=',
// not fifty '=' signs.
const std::string kBar(50, '=');

// The console text of a run that succeeds without warnings about its output. The length is that of
// the whole source file, even when a smaller range is converted.
std::string done(std::uint64_t length) {
  return "Source file contains " + std::to_string(length) + " bytes. In progress...\n" + kScale +
         kBar + "\n\nDone OK!\n";
}

// Runs the tool in a fresh folder for each test. The helpers build on one another: run checks that
// standard error is empty, expectRun adds the status and the exact console text, and expectRefused
// adds that the folder is unchanged. Expected text is written with "\n" and passes through asText,
// so the same tests fit a tool that ends lines with CR LF.
class ProcessTest : public ::testing::Test {
 protected:
  ProcessResult run(const std::vector<std::string>& arguments) {
    ProcessResult result = runTolven(arguments, folder.path());
    EXPECT_EQ(result.err, "") << "nothing may go to standard error";
    return result;
  }
  void expectRun(const std::vector<std::string>& arguments, int status,
                 const std::string& console) {
    ProcessResult result = run(arguments);
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.out, asText(console));
  }
  // A refused run: its message and status, and not a byte changed in the folder.
  void expectRefused(const std::vector<std::string>& arguments, const std::string& console) {
    // The snapshot is taken before the run and compared after it, so a new file, a lost one or
    // altered content fails alike.
    auto before = folder.snapshot();
    expectRun(arguments, 1, console);
    EXPECT_EQ(folder.snapshot(), before);
  }

  TempFolder folder;
};

TEST_F(ProcessTest, NoArgumentsPrintsTheUsageTextWithStatus10) {
  ProcessResult result = run({});
  EXPECT_EQ(result.status, 10);
  EXPECT_TRUE(result.out.starts_with("TOLVEN 1.2 "));
  EXPECT_TRUE(result.out.ends_with("in one line with '\\t'!"));
  // Running with no arguments has to print the same text as asking for it with /?.
  EXPECT_EQ(result.out, run({"/?"}).out);
}

TEST_F(ProcessTest, ConvertsToTheDerivedNameWithExactBytes) {
  // The length is given because the data holds a zero byte, at which a plain literal would end.
  folder.write("logo.bin", std::string("Hi\"\n\x00\xFF\\?'z", 10));
  expectRun({"logo.bin"}, 0, done(10));
  // Eight values go on a line, so the ninth, the apostrophe, starts the second. Each is padded to
  // six characters, the width of '\x22'. Quotes, backslash, question mark and control bytes are
  // written as hex escapes, while 0xFF appears as the raw byte. The end offset is that of the last
  // byte, 9 for ten bytes.
  EXPECT_EQ(folder.read("logo.c"),
            asText("/*\nConverted file: logo.bin\nStart offset=0\nEnd offset=9\n*/\n"
                   "unsigned char ucharArray[]=\n\t{\n"
                   "\t   'H',    'i', '\\x22', '\\x0A', '\\x00',    '\xFF', "
                   "'\\x5C', '\\x3F', \n"
                   "\t'\\x27',    'z'\n\t};"));
}

TEST_F(ProcessTest, CommandLineRefusalsPrintOneMessage) {
  folder.write("a.bin", "abc");
  expectRun({"a.bin", "b", "c"}, 1, "\nERROR: Invalid command-line arguments!");
  expectRun({"a.bin", "/xz"}, 1, "\nERROR: Invalid switch!");
  // One character over the limit of 99.
  expectRun({"a.bin", "/v:" + std::string(100, 'v')}, 1,
            "\nERROR: The variable's name is longer than 99 characters!");
  expectRun({std::string(300, 'n')}, 1,
            "\nERROR: Source file name is too long to derive the output file name!");
  // The single entry is a.bin itself, so none of the four refusals left a file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST_F(ProcessTest, MissingDirectoryOrPipeSourceCannotBeOpened) {
  std::filesystem::create_directory(folder.file("dir"));
  // Opening a pipe for reading normally waits for a writer, and this one has none, so a tool that
  // simply opened it would hang the test.
  ASSERT_EQ(mkfifo(folder.file("fifo").c_str(), 0600), 0);
  for (const char* source : {"missing.bin", "dir", "fifo"}) {
    expectRun({source, "out.c"}, 1, "\nERROR: Cannot open source file!");
    EXPECT_FALSE(folder.exists("out.c")) << source;
  }
  // A lone /x is answered with the message about the source file, not with the usage text or a
  // complaint about the switch.
  expectRun({"/x"}, 1, "\nERROR: Cannot open source file!");
}

TEST_F(ProcessTest, ExistingDestinationIsKeptWithoutD) {
  folder.write("a.bin", "abc");
  folder.write("a.c", "keep me");
  expectRun({"a.bin"}, 1,
            "\nERROR: Cannot open destination file!\nCheck if file \"a.c\" already exists or use "
            "/d switch.");
  EXPECT_EQ(folder.read("a.c"), "keep me");
  expectRun({"a.bin", "/d"}, 0, done(3));
  EXPECT_TRUE(folder.read("a.c").ends_with(asText("\t   'a',    'b',    'c'\n\t};")));
}

TEST_F(ProcessTest, SourceIsNeverItsOwnDestination) {
  folder.write("a.bin", "abcdef");
  // A hard link, a symbolic link and "./a.bin" all reach the same file under another name, so
  // comparing the names as text would not be enough.
  ASSERT_EQ(link(folder.file("a.bin").c_str(), folder.file("hard.bin").c_str()), 0);
  ASSERT_EQ(symlink("a.bin", folder.file("soft.bin").c_str()), 0);
  for (const char* destination : {"a.bin", "hard.bin", "soft.bin", "./a.bin"}) {
    // /d allows overwriting, yet it must not allow this. Without /d, as the last run of the test
    // shows, the ordinary message about an existing destination is given instead.
    expectRun({"a.bin", destination, "/d"}, 1, "\nERROR: Destination file is the source file!");
    EXPECT_EQ(folder.read("a.bin"), "abcdef") << destination;
  }
  expectRun({"a.bin", "soft.bin"}, 1,
            "\nERROR: Cannot open destination file!\nCheck if file \"soft.bin\" already exists or "
            "use /d switch.");
}

TEST_F(ProcessTest, FullDiskIsReportedAndNotDone) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  folder.write("a.bin", std::string(100, 'x'));
  // A name starting with "/" would be a switch: reach the device by a relative path.
  std::string full = std::filesystem::relative("/dev/full", folder.path()).string();
  // Every write to this device fails as if the disk were full. The progress bar is still complete;
  // the error takes the place of "Done OK!".
  expectRun({"a.bin", full, "/d"}, 1,
            "Source file contains 100 bytes. In progress...\n" + kScale + kBar +
                "\n\nCannot write to destination file! Disk full?");
}

TEST_F(ProcessTest, NameRefusalComesBeforeAnyWarningAndTouchesNoFile) {
  folder.write("a.bin", "abc");
  // /t:99 and /r would each draw a message of their own, so the exact console text proves that the
  // name is checked first.
  expectRun({"a.bin", "/v:my-name", "/t:99", "/r"}, 1,
            "\nERROR: The variable's name 'my-name' is NOT a valid C-name!");
  EXPECT_FALSE(folder.exists("a.c"));
}

TEST_F(ProcessTest, WarningsComeBeforeTheRunAndDoNotStopIt) {
  folder.write("a.bin", "abc");
  // /t:4 draws two of the five warnings: one because /z is absent, one because /n is present. The
  // status stays 0.
  expectRun({"a.bin", "/r", "/n", "/f", "/t:4"}, 0,
            "\nWARNING: /r option has no effect without /z !\n"
            "\nWARNING: /n option has no effect without /z !\n"
            "\nWARNING: /f option has no effect without /z !\n"
            "\nWARNING: /t:nn option has no effect without /z !\n"
            "\nWARNING: using /t:nn option with /n may produce undesirable result!\n" +
                done(3));
  EXPECT_TRUE(folder.exists("a.c"));
}

TEST_F(ProcessTest, TabStopAbove16IsRefusedAfterItsWarning) {
  folder.write("a.bin", "abc");
  // 17 is the first value past the limit. The warning about the absent /z is printed before the
  // refusal.
  expectRun({"a.bin", "/t:17"}, 1,
            "\nWARNING: /t:nn option has no effect without /z !\n"
            "\nERROR: The largest nn in /t:nn is 16 \n");
  EXPECT_FALSE(folder.exists("a.c"));
}

TEST_F(ProcessTest, StringFormWarnsAboutZerosAndLengthInThatOrder) {
  // 3001 bytes beginning with a zero trigger both warnings in one run, which fixes their order.
  std::string zeroFirst(3001, 's');
  zeroFirst[0] = '\0';
  folder.write("a.bin", zeroFirst);
  expectRun({"a.bin", "/z"}, 0,
            "Source file contains 3001 bytes. In progress...\n" + kScale + kBar + "\n" +
                "\nWARNING: the output string contains one or more zero character(s)!\n"
                "\nWARNING: the output string literal too long for most C++ compilers!\n"
                "\nDone OK!\n");
  folder.write("b.bin", "Tab\there\r\n\x1a");
  // The tab after the three letters of "Tab" becomes five spaces, up to column 8. The carriage
  // return and the final 0x1A are absent from the result, but the reported length of 11 and end
  // offset of 10 still count them.
  expectRun({"b.bin", "/z", "/r", "/f", "/t:8", "/v:text"}, 0, done(11));
  EXPECT_EQ(folder.read("b.c"),
            asText("/*\nConverted file: b.bin\nStart offset=0\nEnd offset=10\n*/\n"
                   "char text[]=\n\"Tab     here\\n\";"));
}

TEST_F(ProcessTest, RangeAndVariableName) {
  folder.write("a.bin", "0123456789");
  // Switches may stand before the names, start with / or -, and be in either case. Offsets 3 to 5
  // include both ends and give three bytes, while the console still reports the file's 10.
  expectRun({"/s:3", "a.bin", "-E:5", "/V:digits_1", "o.c"}, 0, done(10));
  EXPECT_EQ(folder.read("o.c"),
            asText("/*\nConverted file: a.bin\nStart offset=3\nEnd offset=5\n*/\n"
                   "unsigned char digits_1[]=\n\t{\n\t   '3',    '4',    '5'\n\t};"));
}

TEST_F(ProcessTest, SourceOf4GiBIsRefusedBeforeAnythingIsCreated) {
  // 4G is 4294967296 bytes, one more than 32 bits can count. The file is sparse, so it takes
  // almost no disk space, and the snapshots record its size instead of reading it.
  ProcessResult made = runProcess({"truncate", "-s", "4G", "big.bin"}, folder.path());
  if (made.status != 0) GTEST_SKIP() << "cannot make a sparse 4 GiB file here";
  expectRefused({"big.bin"}, "\nERROR: Source file is too large (4 GiB or more)!");
  // One byte less is accepted as a size, which shows in the different message: now the range is
  // refused, because its start lies one past its end.
  ASSERT_EQ(runProcess({"truncate", "-s", "4294967295", "big.bin"}, folder.path()).status, 0);
  expectRefused({"big.bin", "/s:4294967290", "/e:4294967289"},
                "\nERROR: Invalid start or end file offsets or file is of zero length!");
}

// Every refusal of a run: its one message, status 1, and not a byte changed in the folder.
TEST_F(ProcessTest, RefusedRunsLeaveTheFolderAsItWas) {
  folder.write("a.bin", "abcdef");
  folder.write("a.c", "keep");
  folder.write("empty.bin", "");
  folder.write("one.bin", "1");
  std::filesystem::create_directory(folder.file("dir"));
  const std::string kBadRange =
      "\nERROR: Invalid start or end file offsets or file is of zero length!";
  auto cannotOpen = [](const std::string& name) {
    return "\nERROR: Cannot open destination file!\nCheck if file \"" + name +
           "\" already exists or use /d switch.";
  };
  // The start has to be below the end, so a range of one byte is refused: one.bin has just offset
  // 0, and /s:5 on the six bytes of a.bin leaves start and end both at 5. /e:6 is one past the
  // last offset.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"empty.bin"}, kBadRange},
      {{"one.bin"}, kBadRange},
      {{"a.bin", "b.c", "/s:5"}, kBadRange},
      {{"a.bin", "b.c", "/e:6"}, kBadRange},
      {{"a.bin", "b.c", "/s:-1"}, kBadRange},
      {{"dir", "b.c"}, "\nERROR: Cannot open source file!"},
      {{"a.bin"}, cannotOpen("a.c")},
      {{"a.bin", "dir", "/d"}, cannotOpen("dir")},
      {{"a.bin", "no/such/dir.c", "/x"}, cannotOpen("no/such/dir.c")},
      {{"a.bin", "no/such/dir.c", "/d"}, cannotOpen("no/such/dir.c")},
      {{"a.bin", "a.bin", "/d"}, "\nERROR: Destination file is the source file!"},
  };
  for (const auto& [arguments, console] : cases) {
    // Names the case in a failure by its last argument, since all of them share the same checks.
    SCOPED_TRACE(arguments.back());
    expectRefused(arguments, console);
  }
}

TEST_F(ProcessTest, HugeEmptyAndHighByteArgumentsGetTheDocumentedMessages) {
  if (testingWindowsBuild()) {
    // Windows caps a command line at 32767 characters and hands arguments over in its
    // code page, so neither reaches the tool as given here.
    GTEST_SKIP() << "POSIX argument passing only";
  }
  folder.write("a.bin", "abcdef");
  // Linux takes at most 128 KiB in one argument; 1 MiB ones are tested in process.
  const std::string huge(100000, 'h');
  expectRefused({"a.bin", "/v:" + huge},
                "\nERROR: The variable's name is longer than 99 characters!");
  expectRefused({huge}, "\nERROR: Source file name is too long to derive the output file name!");
  expectRefused({"a.bin", huge}, "\nERROR: Cannot open destination file!\nCheck if file \"" + huge +
                                     "\" already exists or use /d switch.");
  expectRefused({"", "", ""}, "\nERROR: Invalid command-line arguments!");
  expectRefused({"", "/x"}, "\nERROR: Cannot open source file!");
  expectRefused({"a.bin", ""},
                "\nERROR: Cannot open destination file!\nCheck if file \"\" already "
                "exists or use /d switch.");
  // Bytes from 0x80 up are negative where char is signed. They have to end in the ordinary message
  // whether they stand in for the switch letter or follow one.
  for (const char* high : {"/\x80", "-\xff", "/x\xe9", "/v\xe9", "/s\x80"}) {
    expectRefused({"a.bin", high}, "\nERROR: Invalid switch!");
  }
  // The refused name comes back in the message byte for byte.
  expectRefused({"a.bin", "/v:\xc3\xa9t\xc3\xa9"},
                "\nERROR: The variable's name '\xc3\xa9t\xc3\xa9' is NOT a valid C-name!");
  expectRefused({"\xff\xfe.bin"}, "\nERROR: Cannot open source file!");
  // These bytes are not valid UTF-8, yet they work as a file name and pass unchanged into both the
  // derived name and the header of the output.
  folder.write("\xe9t\xe9.bin", "xyz");
  expectRun({"\xe9t\xe9.bin"}, 0, done(3));
  EXPECT_TRUE(
      folder.read("\xe9t\xe9.c").starts_with(asText("/*\nConverted file: \xe9t\xe9.bin\n")));
}

}  // namespace
}  // namespace tolven::testing
