// The Windows build, run under wine: CR LF where the tool writes a line end and nowhere
// else, drive-letter names, and a Ctrl-Z byte that is data, never an end-of-file mark; and
// tolven-embed.exe, which writes byte for byte the files the native tolven-embed writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "process_runner.hpp"
#include "testing/output_decoder.hpp"

namespace tolven::testing {
namespace {

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testingWindowsBuild()) GTEST_SKIP() << "only for the Windows build";
  }
  TempFolder folder;
};

// Every line feed in `text` comes with a carriage return before it, and no carriage
// return stands alone. Gives the text with the pairs made plain line feeds.
std::string expectCrLfOnly(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "lone CR at " << i;
      continue;
    }
    if (text[i] == '\n') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "lone LF at " << i;
    }
    plain += text[i];
  }
  return plain;
}

std::string lineEndsAndCtrlZ() {
  std::string data = "line 1\r\nline 2\nline 3\r";
  data += '\x1a';  // would end a text-mode read here
  for (int i = 0; i < 3000; ++i) data += static_cast<char>(i * 31);
  return data;
}

TEST_F(WindowsTest, ArrayFormHasCrLfAfterEveryLineAndReadsPastCtrlZ) {
  const std::string data = lineEndsAndCtrlZ();
  folder.write("data.bin", data);
  ASSERT_EQ(runTolven({"data.bin"}, folder.path()).status, 0);
  std::string plain = expectCrLfOnly(folder.read("data.c"));
  const std::string header = "/*\nConverted file: data.bin\nStart offset=0\nEnd offset=" +
                             std::to_string(data.size() - 1) +
                             "\n*/\nunsigned char ucharArray[]=\n";
  ASSERT_TRUE(plain.starts_with(header));
  auto decoded = decodeArrayInitializer(std::string_view(plain).substr(header.size()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->bytes, data);
}

TEST_F(WindowsTest, StringFormHasCrLfAfterEveryLineAndEscapesSourceLineEnds) {
  const std::string data = lineEndsAndCtrlZ();
  folder.write("data.bin", data);
  ASSERT_EQ(runTolven({"data.bin", "/z"}, folder.path()).status, 0);
  std::string plain = expectCrLfOnly(folder.read("data.c"));
  const std::string header = "char szString[]=\n";
  std::size_t at = plain.find(header);
  ASSERT_NE(at, std::string::npos);
  std::string literal = plain.substr(at + header.size());
  EXPECT_TRUE(literal.starts_with("\"line 1\\r\\nline 2\\nline 3\\r\"\"\\x1a\"\""));
  auto decoded = decodeStringLiteral(literal);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->bytes, data);
}

TEST_F(WindowsTest, ConsoleLinesEndInCrLf) {
  folder.write("data.bin", "ab");
  ProcessResult result = runTolven({"data.bin"}, folder.path());
  EXPECT_EQ(result.out,
            "Source file contains 2 bytes. In progress...\r\n"
            "0..10...20...30...40...50...60...70...80...90..100%\r\n" +
                std::string(50, '=') + "\r\n\r\nDone OK!\r\n");
}

TEST_F(WindowsTest, DriveLetterNameDerivesItsDestinationOnThatDrive) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (!prefix) GTEST_SKIP() << "WINEPREFIX names wine's drive C";
  // Without a current folder of its own on drive C, "c:name" is at the drive's root.
  std::filesystem::path driveC = std::filesystem::path(prefix) / "drive_c";
  std::filesystem::path source = driveC / "tolven-drive-test.bin";
  std::filesystem::path derived = driveC / "tolven-drive-test.c";
  std::filesystem::remove(derived);
  std::ofstream(source, std::ios::binary) << "xyz";
  ProcessResult result = runTolven({"c:tolven-drive-test.bin"}, folder.path());
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(std::filesystem::exists(derived));
  std::string text;
  {
    std::ifstream in(derived, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_TRUE(text.starts_with("/*\r\nConverted file: c:tolven-drive-test.bin\r\n")) << text;
  std::filesystem::remove(source);
  std::filesystem::remove(derived);
}

// tolven-embed.exe beside tolven.exe writes what the native tolven-embed writes, LF line ends
// included: generated files are the same wherever they are built.
TEST_F(WindowsTest, TolvenEmbedWritesTheSameFilesAsTheNativeOne) {
  std::vector<std::string> command = tolvenCommand();
  std::string& program = command.back();
  program.replace(program.rfind("tolven.exe"), std::string("tolven.exe").size(),
                  "tolven-embed.exe");
  std::string data = "line one\r\nline two\n\x1A after Ctrl-Z\t\"quoted\"?\\";
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  folder.write("data.bin", data);
  std::filesystem::create_directories(folder.file("windows"));
  std::filesystem::create_directories(folder.file("native"));
  const std::vector<std::vector<std::string>> forms = {
      {}, {"--string"}, {"--hex"}, {"--range", "3", "200"}, {"--align", "16", "--shared", "M"}};
  for (const std::vector<std::string>& form : forms) {
    SCOPED_TRACE(form.empty() ? "array" : form[0]);
    for (const char* side : {"windows", "native"}) {
      std::vector<std::string> run = side == std::string("windows")
                                         ? command
                                         : std::vector<std::string>{TOLVEN_EMBED_EXECUTABLE};
      run.insert(run.end(), form.begin(), form.end());
      run.insert(run.end(), {"--output-dir", side, "--", "data.bin"});
      ProcessResult result = runProcess(run, folder.path());
      ASSERT_EQ(result.status, 0) << side << ": " << result.err;
    }
    for (const char* file : {"data_bin.c", "data_bin.h"}) {
      EXPECT_TRUE(folder.read(std::string("windows/") + file) ==
                  folder.read(std::string("native/") + file))
          << file << " differs";
    }
  }
}

// The Windows build has neither libzstd nor zlib: a bundle asked to compress is refused
// before anything is written, naming the library; stored as they are, the files are kept.
TEST_F(WindowsTest, TolvenEmbedWithoutTheLibrariesRefusesToCompress) {
  std::vector<std::string> command = tolvenCommand();
  std::string& program = command.back();
  program.replace(program.rfind("tolven.exe"), std::string("tolven.exe").size(),
                  "tolven-embed.exe");
  folder.write("data.txt", std::string(4000, 'a'));
  folder.write("list", "/a\tdata.txt\tcompress=gzip\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // after "tolven-embed: "
  };
  const Case cases[] = {
      {{"--compress", "zstd", "data.txt"},
       "--compress zstd: this tolven-embed was built without zstd"},
      {{"--compress", "gzip", "data.txt"},
       "--compress gzip: this tolven-embed was built without zlib"},
      {{"--files-from", "list"},
       "list: line 1: compress=gzip: this tolven-embed was built without zlib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<std::string> run = command;
    run.insert(run.end(), {"--bundle", "web", "--output-dir", "out"});
    run.insert(run.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult result = runProcess(run, folder.path());
    EXPECT_EQ(result.status, c.arguments[0] == "--compress" ? 2 : 1);
    EXPECT_EQ(expectCrLfOnly(result.err).find("tolven-embed: " + c.error + "\n"), 0u) << result.err;
    EXPECT_FALSE(folder.exists("out/web.c"));
  }
  std::vector<std::string> run = command;
  run.insert(run.end(),
             {"--bundle", "web", "--output-dir", "out", "--compress", "none", "data.txt"});
  const ProcessResult plain = runProcess(run, folder.path());
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_NE(folder.read("out/web.c").find(", 4000, 0, tolven_decompress}"), std::string::npos);
}

}  // namespace
}  // namespace tolven::testing
