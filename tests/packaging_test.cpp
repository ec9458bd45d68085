// The build-world side: tolven_embed() through a real find_package from an install
// prefix and through add_subdirectory, and the Debian package's contents.

#include <gtest/gtest.h>

#include <filesystem>

#include "process_runner.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

std::string dataBytes(int seed) {
  std::string data;
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  for (int i = 0; i < 5000; ++i) data += static_cast<char>((i * 7919 + seed) >> 3);
  return data;
}

ProcessResult expectSuccess(const std::vector<std::string>& command, const std::string& folder) {
  ProcessResult result = runProcess(command, folder);
  EXPECT_EQ(result.status, 0) << command[0] << " " << (command.size() > 1 ? command[1] : "") << "\n"
                              << result.out << result.err;
  return result;
}

void copyProject(const TempFolder& work) {
  fs::copy(fs::path(TOLVEN_SOURCE_DIR) / "tests" / "embed", work.file("project"));
}

// Builds the consumer project, runs it and checks each variable against the data file.
void buildAndCheck(const TempFolder& work, const std::vector<std::string>& configure) {
  std::vector<std::string> command = {CMAKE_COMMAND, "-S", "project", "-B", "build"};
  command.insert(command.end(), configure.begin(), configure.end());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first build" : "after the data file changed");
    std::string data = dataBytes(round);
    work.write("project/data-file.bin", data);
    if (round == 0) {
      ASSERT_EQ(expectSuccess(command, work.path()).status, 0);
    } else {
      // Make sure the change is newer than what the first build left.
      fs::last_write_time(work.file("project/data-file.bin"),
                          fs::file_time_type::clock::now() + std::chrono::seconds(2));
    }
    ASSERT_EQ(expectSuccess({CMAKE_COMMAND, "--build", "build"}, work.path()).status, 0);
    fs::create_directories(work.file("out"));
    ASSERT_EQ(expectSuccess({work.file("build/readback"), work.file("out")}, work.path()).status,
              0);
    EXPECT_EQ(work.read("out/array.out"), data);
    EXPECT_EQ(work.read("out/string.out"), data);
    EXPECT_EQ(work.read("out/part.out"), data.substr(1, 3));
  }
}

TEST(PackagingTest, EmbedThroughFindPackageFromAnInstallPrefix) {
  TempFolder work;
  ASSERT_EQ(
      expectSuccess({CMAKE_COMMAND, "--install", TOLVEN_BUILD_DIR, "--prefix", work.file("prefix")},
                    work.path())
          .status,
      0);
  EXPECT_TRUE(work.exists("prefix/share/man/man1/tolven.1"));
  copyProject(work);
  buildAndCheck(work, {"-DCMAKE_PREFIX_PATH=" + work.file("prefix")});
}

TEST(PackagingTest, EmbedWithTheSourcesAsASubdirectory) {
  TempFolder work;
  copyProject(work);
  buildAndCheck(work, {std::string("-DTOLVEN_SOURCE_DIR=") + TOLVEN_SOURCE_DIR});
}

TEST(PackagingTest, BadVariableNameIsRefusedAtConfigureTime) {
  TempFolder work;
  fs::create_directories(work.file("project"));
  work.write("project/data.bin", "ab");
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(bad C)\n"
             "add_subdirectory(\"" TOLVEN_SOURCE_DIR
             "\" tolven)\n"
             "add_executable(app main.c)\ntolven_embed(app data.bin NAME my-data)\n");
  work.write("project/main.c", "int main(void) { return 0; }\n");
  ProcessResult result = runProcess({CMAKE_COMMAND, "-S", "project", "-B", "build"}, work.path());
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("tolven_embed: 'my-data' is not a valid C name"), std::string::npos)
      << result.err;
}

TEST(PackagingTest, DebianPackageHoldsTheToolManPageAndCMakePackage) {
  if (runProcess({"sh", "-c", "command -v dpkg"}, ".").status != 0) GTEST_SKIP() << "no dpkg";
  TempFolder work;
  ASSERT_EQ(expectSuccess(
                {CPACK_COMMAND, "-G", "DEB", "--config",
                 std::string(TOLVEN_BUILD_DIR) + "/CPackConfig.cmake", "-B", work.file("packages")},
                work.path())
                .status,
            0);
  std::string deb;
  for (const auto& entry : fs::directory_iterator(work.file("packages"))) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty());
  ASSERT_EQ(expectSuccess({"dpkg", "-x", deb, work.file("root")}, work.path()).status, 0);
  EXPECT_TRUE(work.exists("root/usr/bin/tolven"));
  EXPECT_TRUE(work.exists("root/usr/share/man/man1/tolven.1"));
  EXPECT_TRUE(work.exists("root/usr/lib/cmake/tolven/tolvenConfig.cmake"));
  EXPECT_TRUE(work.exists("root/usr/lib/cmake/tolven/TolvenEmbed.cmake"));
  ProcessResult usage = runProcess({work.file("root/usr/bin/tolven")}, work.path());
  EXPECT_EQ(usage.status, 10);
  EXPECT_TRUE(usage.out.starts_with("TOLVEN 1.2 "));
  ProcessResult info =
      expectSuccess({"dpkg-deb", "--field", deb, "Package", "Version"}, work.path());
  EXPECT_EQ(info.out, "Package: tolven\nVersion: 1.2\n");
}

}  // namespace
}  // namespace tolven::testing
