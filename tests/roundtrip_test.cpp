// The proof that the output is real C: compile it with the compilers at hand and have
// the program write its array back out. It must give back the source's very bytes.

#include <gtest/gtest.h>

#include "process_runner.hpp"

namespace tolven::testing {
namespace {

std::string everyByteValue() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

struct Form {
  std::vector<std::string> switches;
  std::string variable;
  std::string size;  // how many bytes of the array the program writes back
};

// Compiles `program` (which includes data.c) with `compiler` and returns what it prints.
std::string compileAndRun(const TempFolder& folder, const std::string& compiler,
                          const std::string& source, const std::string& program) {
  folder.write(source, program);
  ProcessResult build = runProcess({compiler, "-o", "readback", source}, folder.path());
  EXPECT_EQ(build.status, 0) << compiler << " failed:\n" << build.out << build.err;
  ProcessResult run = runProcess({folder.file("readback")}, folder.path());
  EXPECT_EQ(run.status, 0);
  return run.out;
}

void expectRoundTrip(const std::string& data, const Form& form,
                     const std::vector<std::string>& compilers, const std::string& extension) {
  for (const std::string& compiler : compilers) {
    SCOPED_TRACE(compiler);
    TempFolder folder;
    folder.write("data.bin", data);
    std::vector<std::string> arguments = {"data.bin", "data.c"};
    arguments.insert(arguments.end(), form.switches.begin(), form.switches.end());
    ProcessResult converted = runTolven(arguments, folder.path());
    ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
    std::string program =
        "#include <stdio.h>\n#include \"data.c\"\nint main(void) {\n"
        "  fwrite(" +
        form.variable + ", 1, " + form.size +
        ", stdout);\n"
        "  return 0;\n}\n";
    EXPECT_EQ(compileAndRun(folder, compiler, "main." + extension, program), data);
  }
}

const Form kArray{{}, "ucharArray", "sizeof ucharArray"};

TEST(RoundTripTest, ArrayOfEveryByteValueCompilesBackToTheSameBytes) {
  expectRoundTrip(everyByteValue(), kArray, splitList(TOLVEN_C_COMPILERS), "c");
}

TEST(RoundTripTest, HexArrayOfEveryByteValueCompilesBackToTheSameBytes) {
  expectRoundTrip(everyByteValue(), {{"/x"}, "ucharArray", "sizeof ucharArray"},
                  splitList(TOLVEN_C_COMPILERS), "c");
}

TEST(RoundTripTest, LongArrayWithManyLinesCompilesBack) {
  std::string data;
  for (int i = 0; i < 100000; ++i) data += static_cast<char>((i * 7919) >> 3);
  expectRoundTrip(data, kArray, splitList(TOLVEN_C_COMPILERS), "c");
}

const Form kString{{"/z"}, "szString", "sizeof szString - 1"};

// Bytes after an escape that are themselves hex or octal digits, and trigraph-looking runs:
// the places where a wrong segment split silently changes the data.
std::string trickySequences() {
  using namespace std::string_literals;
  return "\x01"
         "9abc"s +
         "\0"
         "7"s +
         "\x1a"
         "ff"s +
         "\x1b"
         "e"s +
         "\x7f"
         "F0"s +
         "\x0e"
         "1"s +
         "?\?=?\?/?\?'?\?("s + "\\x41\\0"s + "\t7\n8\r9"s;
}

TEST(RoundTripTest, StringOfEveryByteValueCompilesBackAsC) {
  expectRoundTrip(everyByteValue() + trickySequences(), kString, splitList(TOLVEN_C_COMPILERS),
                  "c");
}

TEST(RoundTripTest, StringOfEveryByteValueCompilesBackAsCxx) {
  expectRoundTrip(everyByteValue() + trickySequences(), kString, splitList(TOLVEN_CXX_COMPILERS),
                  "cpp");
}

TEST(RoundTripTest, LongStringOverManyLinesCompilesBack) {
  std::string data;
  for (int i = 0; i < 20000; ++i) data += static_cast<char>((i * 7919) >> 3);
  expectRoundTrip(data + trickySequences(), kString, splitList(TOLVEN_C_COMPILERS), "c");
}

}  // namespace
}  // namespace tolven::testing
