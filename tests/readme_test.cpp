// The README's build-integration examples, taken from README.md as they stand: its CMake
// blocks make one project against the installed package, its C and C++ blocks are that
// project's code, and the programs write back the files they embed; the FetchContent,
// Meson, Bazel and clang-cl examples are each built on their own. A block that no longer builds, or
// no longer says what it does, fails here.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bazel_runner.hpp"
#include "build_world.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

struct Block {
  std::string language;
  std::string text;
};

// The fenced blocks of README.md: a line that starts with ``` opens one (with its language)
// or closes it.
std::vector<Block> readmeBlocks() {
  std::ifstream in(TOLVEN_SOURCE_DIR "/README.md", std::ios::binary);
  std::vector<Block> blocks;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      if (!inside) blocks.push_back({line.substr(3), ""});
      inside = !inside;
    } else if (inside) {
      blocks.back().text += line + "\n";
    }
  }
  return blocks;
}

// The one block of `language` that holds `marker`; empty, and a failure, if not one.
std::string blockWith(const std::vector<Block>& blocks, const std::string& language,
                      const std::string& marker) {
  std::vector<std::string> found;
  for (const Block& block : blocks) {
    if (block.language == language && block.text.find(marker) != std::string::npos) {
      found.push_back(block.text);
    }
  }
  EXPECT_EQ(found.size(), 1u) << "README blocks of " << language << " with " << marker;
  return found.size() == 1 ? found[0] : std::string();
}

// A code block as the body of `function`, after `prelude` and followed by `after`: its
// #include and static assertion lines go before the function, at file scope.
std::string asFunction(const std::string& block, const std::string& prelude,
                       const std::string& function, const std::string& after = "") {
  std::string head = prelude, body;
  std::istringstream lines(block);
  for (std::string line; std::getline(lines, line);) {
    const bool fileScope = line.rfind("#include", 0) == 0 || line.rfind("static_assert", 0) == 0 ||
                           line.rfind("_Static_assert", 0) == 0;
    (fileScope ? head : body) += line + "\n";
  }
  return head + function + " {\n" + body + after + "}\n";
}

TEST(ReadmeTest, BuildIntegrationExamplesBuildAndWriteBackTheirFiles) {
  TempFolder work;
  ASSERT_TRUE(installInto(work.file("prefix")));
  const std::vector<Block> blocks = readmeBlocks();
  const std::string logo = pseudoRandomBytes(3000, 7), radio = pseudoRandomBytes(64, 8);
  for (const char* folder : {"assets", "images", "blobs", "fonts", "static/js"}) {
    fs::create_directories(work.file(std::string("project/") + folder));
  }
  work.write("project/assets/logo.png", logo);
  work.write("project/assets/font.ttf", "font bytes");
  work.write("project/images/logo.png", logo);
  work.write("project/blobs/radio.bin", radio);
  work.write("project/fonts/sans.ttf", "sans");
  work.write("project/static/index.html", "<p>index</p>");
  work.write("project/static/js/app.js", "app();");
  work.write("project/static/js/menu.js", "menu();");

  // The project's CMakeLists.txt: the first example, then the library of assets (linked into
  // the same app, whose add_executable() it repeats; the app gets the C example there), the
  // firmware blob, the shared library and the bundle, each given the target it names.
  std::string library = blockWith(blocks, "cmake", "add_library(assets STATIC)");
  const std::string repeated = "add_executable(app main.cpp)\n";
  ASSERT_NE(library.find(repeated), std::string::npos);
  library.replace(library.find(repeated), repeated.size(),
                  "target_sources(app PRIVATE assets_user.c from_c.c)\n");
  work.write("project/CMakeLists.txt",
             blockWith(blocks, "cmake", "project(app C CXX)") + library +
                 "add_executable(firmware firmware.c)\n" +
                 blockWith(blocks, "cmake", "tolven_embed(firmware") +
                 blockWith(blocks, "cmake", "add_library(fonts SHARED)") +
                 "add_executable(server server.cpp)\n"
                 "target_compile_features(server PRIVATE cxx_std_20)\n"
                 "target_link_libraries(server PRIVATE tolven::bundle)\n" +
                 blockWith(blocks, "cmake", "tolven_bundle(server"));

  // The code: each block as a function's body, with what it calls.
  work.write(
      "project/main.cpp",
      asFunction(blockWith(blocks, "cpp", "logo_png_span"),
                 "#include <cstdio>\n#include <span>\n#include <string_view>\n", "void fromCxx()",
                 "  std::fwrite(image.data(), 1, image.size(), stdout);\n"
                 "  std::fwrite(text.data(), 1, text.size(), stdout);\n") +
          "extern \"C\" void fromC(void);\n"
          "extern \"C\" void fromAssets(void);\n"
          "int main() {\n  fromCxx();\n  fromC();\n  fromAssets();\n}\n");
  work.write("project/from_c.c",
             asFunction(blockWith(blocks, "c", "_Static_assert(logo_png_size"),
                        "#include <stdio.h>\n"
                        "static void use(const unsigned char *data, size_t size) {\n"
                        "  fwrite(data, 1, size, stdout);\n}\n",
                        "void fromC(void)"));
  work.write("project/assets_user.c",
             "#include <stdio.h>\n#include \"assets_logo_png.h\"\n#include \"sans_ttf.h\"\n"
             "void fromAssets(void) {\n"
             "  fwrite(assets_logo_png, 1, assets_logo_png_size, stdout);\n"
             "  fputs(sans_ttf, stdout);\n}\n");
  work.write("project/firmware.c",
             "#include <stdint.h>\n#include <stdio.h>\n#include \"radio_fw.h\"\n"
             "int main(void) {\n"
             "  fwrite(radio_fw, 1, radio_fw_size, stdout);\n"
             "  return (uintptr_t)radio_fw % 32 == 0 ? 0 : 1;\n}\n");
  work.write(
      "project/server.cpp",
      asFunction(blockWith(blocks, "cpp", "webui::find"),
                 "#include <cstdio>\n#include <span>\n#include <string_view>\n"
                 "static void send(std::span<const unsigned char> bytes) {\n"
                 "  std::fwrite(bytes.data(), 1, bytes.size(), stdout);\n}\n"
                 "static void preload(std::string_view path, std::string_view text) {\n"
                 "  std::printf(\" %.*s=%.*s\", static_cast<int>(path.size()), path.data(),\n"
                 "              static_cast<int>(text.size()), text.data());\n}\n",
                 "static void serve(std::string_view request_path)") +
          asFunction(blockWith(blocks, "cpp", "tolven::resource_stream"),
                     "#include <string>\n"
                     "static void show(const std::string& line) {\n"
                     "  std::printf(\" [%s]\", line.c_str());\n}\n",
                     "static void stream()") +
          "int main(int, char** argv) {\n  serve(argv[1]);\n  stream();\n}\n");

  const std::string flags = "-Wall -Wextra -Werror";
  ProcessResult configured =
      runProcess(withGenerator({CMAKE_COMMAND, "-S", "project", "-B", "build",
                                "-DCMAKE_PREFIX_PATH=" + work.file("prefix"),
                                "-DCMAKE_C_FLAGS=" + flags, "-DCMAKE_CXX_FLAGS=" + flags}),
                 work.path());
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  ProcessResult built = runProcess({CMAKE_COMMAND, "--build", "build"}, work.path());
  ASSERT_EQ(built.status, 0) << built.out << built.err;

  const ProcessResult app = runProcess({work.file("build/app")}, work.path());
  EXPECT_EQ(app.status, 0);
  EXPECT_TRUE(app.out == logo + "font bytes" + logo + logo + "sans") << "app wrote other bytes";
  const ProcessResult firmware = runProcess({work.file("build/firmware")}, work.path());
  EXPECT_EQ(firmware.status, 0) << "radio_fw is not aligned to 32";
  EXPECT_TRUE(firmware.out == radio) << "firmware wrote other bytes";
  const ProcessResult server = runProcess({work.file("build/server"), "/index.html"}, work.path());
  EXPECT_EQ(server.status, 0);
  EXPECT_EQ(server.out, "<p>index</p> /js/app.js=app(); /js/menu.js=menu(); [<p>index</p>]");
}

// The README's Make block is the recipe the recipe tests build (tests/recipes/Makefile), which
// names the command by a variable and its program's source make.c: every line of the block
// is a line of that file.
TEST(ReadmeTest, MakeBlockIsTheRecipeTheTestsBuild) {
  const std::string block = blockWith(readmeBlocks(), "make", "--bundle web");
  ASSERT_FALSE(block.empty());
  std::ifstream in(TOLVEN_SOURCE_DIR "/tests/recipes/Makefile", std::ios::binary);
  std::vector<std::string> recipe;
  for (std::string line; std::getline(in, line);) recipe.push_back(line);
  std::istringstream lines(block);
  for (std::string line; std::getline(lines, line);) {
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"tolven-embed ", "$(TOLVEN_EMBED) "},
          {"main.c", "make.c"}}) {
      for (std::size_t at = line.find(from); at != std::string::npos;
           at = line.find(from, at + to.size())) {
        line.replace(at, from.size(), to);
      }
    }
    EXPECT_TRUE(std::find(recipe.begin(), recipe.end(), line) != recipe.end())
        << "not a line of tests/recipes/Makefile: " << line;
  }
}

// The FetchContent example, with the download pointed at this checkout (FetchContent's own
// FETCHCONTENT_SOURCE_DIR_<name>): it configures, builds tolven-embed and embeds.
TEST(ReadmeTest, FetchContentExampleBuildsAndWritesBackItsFile) {
  TempFolder work;
  const std::string logo = pseudoRandomBytes(3000, 9);
  fs::create_directories(work.file("project/assets"));
  work.write("project/assets/logo.png", logo);
  const std::string lists = blockWith(readmeBlocks(), "cmake", "FetchContent_Declare(tolven");
  EXPECT_NE(lists.find("GIT_TAG v" TOLVEN_PROJECT_VERSION ")"), std::string::npos)
      << "the tag is not this release's: " << lists;
  work.write("project/CMakeLists.txt", lists);
  work.write("project/main.c",
             "#include <stdio.h>\n#include \"logo_png.h\"\n"
             "int main(void) { fwrite(logo_png, 1, logo_png_size, stdout); return 0; }\n");
  ProcessResult configured =
      runProcess(withGenerator({CMAKE_COMMAND, "-S", "project", "-B", "build",
                                "-DFETCHCONTENT_SOURCE_DIR_TOLVEN=" TOLVEN_SOURCE_DIR}),
                 work.path());
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  ProcessResult built = runProcess({CMAKE_COMMAND, "--build", "build", "--parallel"}, work.path());
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const ProcessResult app = runProcess({work.file("build/app")}, work.path());
  EXPECT_EQ(app.status, 0);
  EXPECT_TRUE(app.out == logo) << "app wrote other bytes";
}

// The Meson example, as the meson.build of a project with a copy of the checkout in
// subprojects/tolven and no tolven-embed on PATH: the subproject's builds both outputs.
TEST(ReadmeTest, MesonExampleBuildsAsASubproject) {
  if (!have("meson") || !have("ninja")) GTEST_SKIP() << "needs meson and ninja (Debian packages)";
  TempFolder work;
  const std::string logo = pseudoRandomBytes(3000, 10);
  for (const char* folder : {"project/assets", "project/static/js", "project/subprojects/tolven"}) {
    fs::create_directories(work.file(folder));
  }
  for (const char* part : {"meson.build", "include", "src", "cmake", "third_party"}) {
    fs::copy(TOLVEN_SOURCE_DIR "/" + std::string(part),
             work.file("project/subprojects/tolven/" + std::string(part)),
             fs::copy_options::recursive);
  }
  work.write("project/assets/logo.png", logo);
  work.write("project/static/index.html", "<p>index</p>");
  work.write("project/static/js/app.js", "app();");
  work.write("project/meson.build", blockWith(readmeBlocks(), "meson", "subproject('tolven')"));
  work.write("project/main.c",
             "#include <stdio.h>\n#include \"logo_png.h\"\n#include \"webui.h\"\n"
             "int main(void) {\n"
             "  const struct tolven_resource *page = webui_find(\"/index.html\");\n"
             "  fwrite(logo_png, 1, logo_png_size, stdout);\n"
             "  if (page) fwrite(page->data, 1, page->size, stdout);\n"
             "  return page && webui_find(\"/js/app.js\") ? 0 : 1;\n}\n");
  ProcessResult setup = mesonSetup(work.file("project"), {"PATH=/usr/bin:/bin"});
  ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
  ProcessResult built =
      runProcess({"env", "PATH=/usr/bin:/bin", "ninja", "-C", "build"}, work.file("project"));
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const ProcessResult app = runProcess({work.file("project/build/app")}, work.path());
  EXPECT_EQ(app.status, 0);
  EXPECT_TRUE(app.out == logo + "<p>index</p>") << "app wrote other bytes";
}

// The Bazel example as it stands: the checkout in third_party/tolven (a link to it), the
// WORKSPACE and BUILD.bazel blocks, and the offline command run by a shell.
TEST(ReadmeTest, BazelExampleBuildsOffline) {
  if (!have("bazel")) GTEST_SKIP() << "needs bazel (Debian: bazel-bootstrap)";
  TempFolder work;
  Bazel bazel(work);
  const std::vector<Block> blocks = readmeBlocks();
  const std::string logo = pseudoRandomBytes(3000, 11);
  for (const char* folder : {"project/assets", "project/static/js", "project/third_party"}) {
    fs::create_directories(work.file(folder));
  }
  fs::create_directory_symlink(TOLVEN_SOURCE_DIR, work.file("project/third_party/tolven"));
  work.write("project/assets/logo.png", logo);
  work.write("project/assets/font.ttf", "font bytes");
  work.write("project/static/index.html", "<p>index</p>");
  work.write("project/static/js/app.js", "app();");
  work.write("project/WORKSPACE", blockWith(blocks, "starlark", "local_repository("));
  work.write("project/BUILD.bazel", blockWith(blocks, "starlark", "tolven_bundle("));
  work.write("project/main.c",
             "#include <stdio.h>\n#include \"font.h\"\n#include \"logo_png.h\"\n"
             "#include \"webui.h\"\n"
             "int main(void) {\n"
             "  const struct tolven_resource *page = webui_find(\"/index.html\");\n"
             "  fwrite(logo_png, 1, logo_png_size, stdout);\n"
             "  fwrite(font, 1, font_size, stdout);\n"
             "  if (page) fwrite(page->data, 1, page->size, stdout);\n"
             "  return page && webui_find(\"/js/app.js\") ? 0 : 1;\n}\n");
  const ProcessResult built =
      bazel.shell(work.file("project"), blockWith(blocks, "sh", "--override_repository"));
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const ProcessResult app = runProcess({work.file("project/bazel-bin/app")}, work.path());
  EXPECT_EQ(app.status, 0);
  EXPECT_TRUE(app.out == logo + "font bytes<p>index</p>") << "app wrote other bytes";
}

// The clang-cl commands, run as a shell runs them with the installed tolven-embed and
// Debian's clang-cl on PATH: the object is made, under /W4 /WX.
TEST(ReadmeTest, ClangClExampleCompiles) {
  const std::string llvm = "/usr/lib/llvm-19/bin";
  if (!fs::exists(llvm + "/clang-cl")) {
    GTEST_FAIL() << "clang-cl is missing (Debian's clang-19; .ci/run installs it)";
  }
  TempFolder work;
  ASSERT_TRUE(installInto(work.file("prefix")));
  fs::create_directories(work.file("project/assets"));
  work.write("project/assets/logo.png", pseudoRandomBytes(3000, 11));
  work.write("project/commands.sh", blockWith(readmeBlocks(), "sh", "clang-cl /nologo"));
  const ProcessResult ran =
      runProcess({"env", "PATH=" + work.file("prefix/bin") + ":" + llvm + ":/usr/bin:/bin", "sh",
                  "-e", "commands.sh"},
                 work.file("project"));
  EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  EXPECT_TRUE(fs::exists(work.file("project/logo_png.obj"))) << ran.out;
}

}  // namespace
}  // namespace tolven::testing
