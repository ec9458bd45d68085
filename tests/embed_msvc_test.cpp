// The generated files as MSVC's compilers see them: every form under clang-cl /W4 /WX (no
// Windows SDK needed: they include only the compiler's own headers), cl's limit on string
// literals, and cl's __cplusplus, which stays 199711L without /Zc:__cplusplus.

#include <gtest/gtest.h>

#include <filesystem>

#include "embed_runner.hpp"
#include "testing/test_bytes.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// Debian's clang-19 has clang-cl (.ci/run installs it).
std::string clangCl() {
  for (const char* path :
       {"/usr/lib/llvm-19/bin/clang-cl", "/usr/bin/clang-cl-19", "/usr/bin/clang-cl"}) {
    if (fs::exists(path)) return path;
  }
  return "";
}

TEST(EmbedMsvcTest, EveryFormCompilesUnderClangClW4WX) {
  const std::string cl = clangCl();
  if (cl.empty()) GTEST_FAIL() << "clang-cl is missing (Debian's clang-19; .ci/run installs it)";
  TempFolder work;
  fs::create_directories(work.file("w"));
  work.write("data.bin", testBytes(3000, 4));
  work.write("w/page.html", "<p>page</p>");
  struct Case {
    std::string label;
    std::vector<std::string> arguments;  // before --output-dir
    std::vector<std::string> sources;    // compiled, each with clFlags
    std::vector<std::string> clFlags;
  };
  const std::vector<Case> cases = {
      {"array", {"--name", "plain"}, {"plain.c"}, {}},
      {"STRING", {"--string", "--name", "text"}, {"text.c"}, {}},
      {"hex", {"--hex", "--name", "hexed"}, {"hexed.c"}, {}},
      {"ALIGN", {"--align", "64", "--name", "aligned"}, {"aligned.c"}, {}},
      {"SECTION", {"--section", ".firm", "--name", "placed"}, {"placed.c"}, {}},
      {"exported",
       {"--shared", "LIB_EXPORTS", "--name", "shared"},
       {"shared.c"},
       {"/DLIB_EXPORTS"}},
      {"imported", {"--shared", "LIB_EXPORTS", "--name", "shared"}, {"user.c"}, {}},
      {"ASSEMBLER", {"--assembler", "--name", "big"}, {"big.c"}, {}},
      {"bundle", {"--bundle", "web", "--base", "w"}, {"web.c", "web.0.c"}, {}},
      {"exported bundle",
       {"--bundle", "web", "--base", "w", "--shared", "LIB_EXPORTS"},
       {"web.c", "web.0.c"},
       {"/DLIB_EXPORTS"}},
  };
  work.write("user.c",
             "#include \"shared.h\"\nunsigned char first(void);\n"
             "unsigned char first(void) { return shared[0]; }\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--output-dir", ".", "--"});
    if (c.label.find("bundle") != std::string::npos) {
      arguments.push_back("w/page.html");
    } else {
      arguments.push_back("data.bin");
    }
    const ProcessResult made = embed(arguments, work.path());
    ASSERT_EQ(made.status, 0) << made.err;
    for (const std::string& source : c.sources) {
      std::vector<std::string> command = {cl, "/nologo", "/W4", "/WX", "/c", source};
      command.insert(command.end(), c.clFlags.begin(), c.clFlags.end());
      const ProcessResult built = runProcess(command, work.path());
      EXPECT_EQ(built.status, 0) << source << ": " << built.out << built.err;
    }
  }
}

// cl (simulated: clang-cl without its own macro) stops on a string too long for it, with
// the reason; clang-cl itself takes it.
TEST(EmbedMsvcTest, AStringTooLongForClStopsWithTheReason) {
  const std::string cl = clangCl();
  if (cl.empty()) GTEST_FAIL() << "clang-cl is missing (Debian's clang-19; .ci/run installs it)";
  TempFolder work;
  work.write("long.bin", testBytes(70000, 5));
  ASSERT_EQ(embed({"--string", "--output-dir", ".", "long.bin"}, work.path()).status, 0);
  const ProcessResult real =
      runProcess({cl, "/nologo", "/W4", "/WX", "/c", "long_bin.c"}, work.path());
  EXPECT_EQ(real.status, 0) << real.out;
  const ProcessResult asCl =
      runProcess({cl, "/nologo", "/c", "-Wno-builtin-macro-redefined", "/U__clang__", "long_bin.c"},
                 work.path());
  EXPECT_NE(asCl.status, 0);
  EXPECT_NE((asCl.out + asCl.err)
                .find("cl takes a string literal of at most 65,535 bytes, and "
                      "long_bin is longer; embed it in the array form"),
            std::string::npos)
      << asCl.out << asCl.err;
}

// cl reports the standard in _MSVC_LANG: the views and spans of C++17 and C++20 are there
// with /std:c++20 even where __cplusplus says 199711L (simulated with gcc's preprocessor).
TEST(EmbedMsvcTest, TheStandardComesFromMsvcLangWhereClSaysIt) {
  TempFolder work;
  work.write("data.bin", "bytes");
  ASSERT_EQ(embed({"--string", "--output-dir", ".", "data.bin"}, work.path()).status, 0);
  work.write("use.cpp", "#include \"data_bin.h\"\n");
  auto preprocessed = [&](const std::vector<std::string>& flags) {
    std::vector<std::string> command = {"g++", "-E", "-std=c++14"};
    command.insert(command.end(), flags.begin(), flags.end());
    command.push_back("use.cpp");
    return runProcess(command, work.path()).out;
  };
  EXPECT_EQ(preprocessed({}).find("data_bin_view"), std::string::npos);
  const std::string asCl20 = preprocessed({"-D_MSVC_LANG=202002L"});
  EXPECT_NE(asCl20.find("data_bin_view"), std::string::npos);
  EXPECT_NE(asCl20.find("data_bin_span"), std::string::npos);
}

}  // namespace
}  // namespace tolven::testing
