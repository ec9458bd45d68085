// Bazel projects built with the rules of bazel/tolven.bzl by Debian's bazel (bazel-bootstrap),
// offline: every form and a bundle read back by a program, in the sandbox and without it, a
// changed input, a restarted server with other flags, and two workspaces at two paths that
// write the same bytes and share one disk cache.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "bazel_runner.hpp"
#include "build_world.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// The line that counts the build's processes and says what ran them:
// "INFO: 87 processes: 8 internal, 79 linux-sandbox."
std::string processesLine(const std::string& console) {
  std::istringstream lines(console);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("INFO: ") && line.find(" process") != std::string::npos &&
        line.find(": ", 6) != std::string::npos && line.find("internal") != std::string::npos) {
      return line;
    }
  }
  return "";
}

// What one rule embeds: the rule's line in app/BUILD.bazel, the variable the program writes
// and the file it reads.
struct Embed {
  std::string rule;
  std::string variable;
  std::string file;
};

// Bytes a C text would trip over: NUL, 0xFF, a trigraph, quotes and backslashes, line ends.
std::string hostileBytes(const std::string& tag) {
  std::string bytes = tag + std::string("\0\xff?\?=\"\\\n\r\t", 10);
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

// The bundle's files, by the path the program finds them by.
const std::vector<std::pair<std::string, std::string>> kBundleFiles = {
    {"/index.html", "static/index.html"},
    {"/js/app.js", "static/js/app.js"},
    {"/z.bin", "static/z.bin"},
};

// True when this tolven-embed names an assembler snapshot of the build's choosing
// (--snapshot), which the rule needs to declare it.
bool assemblerFormDeclared() {
  return runProcess({TOLVEN_EMBED_EXECUTABLE, "--help"}, ".").out.find("--snapshot") !=
         std::string::npos;
}

std::vector<Embed> embedsOfEveryForm() {
  std::vector<Embed> embeds = {
      {"tolven_embed(name = \"plain\", src = \"plain.bin\")", "plain", "plain.bin"},
      {"tolven_embed(name = \"hexed\", src = \"hexed.bin\", hex = True, align = 16)", "hexed",
       "hexed.bin"},
      {"tolven_embed(name = \"text\", src = \"text.bin\", string = True, var = \"text_data\")",
       "text_data", "text.bin"},
  };
  if (assemblerFormDeclared()) {
    embeds.push_back(
        {"tolven_embed(name = \"raw\", src = \"raw.bin\", assembler = True)", "raw", "raw.bin"});
  }
  return embeds;
}

// A workspace that takes TOLVEN from the source tree, and a program that writes every
// embed's bytes, then every bundle file's, to standard output.
void writeWorkspace(const TempFolder& work, const std::string& folder,
                    const std::vector<Embed>& embeds) {
  const std::string app = folder + "/app";
  fs::create_directories(work.file(app + "/static/js"));
  work.write(folder + "/WORKSPACE", "local_repository(name = \"tolven\", path = \"" +
                                        std::string(TOLVEN_SOURCE_DIR) + "\")\n");
  work.write(folder + "/BUILD.bazel", "");
  std::string build = "load(\"@tolven//bazel:tolven.bzl\", \"tolven_bundle\", \"tolven_embed\")\n";
  std::string program = "#include <stdio.h>\n#include \"web.h\"\n";
  std::string body;
  std::string deps = "\":web\", \":handed\"";
  for (const Embed& embed : embeds) {
    work.write(app + "/" + embed.file, hostileBytes(embed.file));
    build += embed.rule + "\n";
    const std::string header = embed.rule.substr(embed.rule.find('"') + 1);
    program += "#include \"" + header.substr(0, header.find('"')) + ".h\"\n";
    body += "  ok = ok && fwrite(" + embed.variable + ", 1, " + embed.variable +
            "_size, stdout) == " + embed.variable + "_size;\n";
    deps += ", \":" + header.substr(0, header.find('"')) + "\"";
  }
  for (const auto& [path, file] : kBundleFiles) {
    work.write(app + "/" + file, hostileBytes(file));
    body += "  r = web_find(\"" + path + "\");\n  ok = ok && r && fwrite(r->data, 1, r->size, " +
            "stdout) == r->size;\n";
  }
  // Code handed the bundle as a value, which takes <tolven/bundle.hpp> from @tolven//:bundle
  // (C++17, which Bazel's own toolchain does not ask for).
  work.write(app + "/handed.h", "int handed_count(void);\n");
  work.write(app + "/handed.cc",
             "#include <tolven/bundle.hpp>\n#include \"web.h\"\n"
             "static int countOf(const tolven::bundle& given) {\n"
             "  return static_cast<int>(given.size());\n}\n"
             "extern \"C\" int handed_count(void) { return countOf(web::bundle()); }\n");
  program += "#include \"handed.h\"\n";
  body += "  ok = ok && handed_count() == 4;\n";
  build +=
      "cc_library(name = \"handed\", srcs = [\"handed.cc\"], hdrs = [\"handed.h\"], "
      "copts = [\"-std=c++17\", \"-Wall\", \"-Wextra\", \"-Werror\"], "
      "deps = [\":web\", \"@tolven//:bundle\"])\n";
  // A file a genrule makes, which lies in another folder of the execution root.
  body +=
      "  r = web_find(\"/made/by.genrule\");\n  ok = ok && r && fwrite(r->data, 1, r->size, "
      "stdout) == r->size;\n";
  build +=
      "genrule(name = \"made\", outs = [\"static/made/by.genrule\"], "
      "cmd = \"printf 'made by a genrule' > $@\")\n"
      "tolven_bundle(name = \"web\", srcs = glob([\"static/**\"]) + [\":made\"], "
      "strip_prefix = \"static\", prefix = \"/\")\n"
      "cc_binary(name = \"app\", srcs = [\"main.c\"], copts = [\"-Wall\", \"-Wextra\", "
      "\"-Werror\"], deps = [" +
      deps + "])\n";
  work.write(app + "/BUILD.bazel", build);
  work.write(app + "/main.c", program +
                                  "int main(void) {\n  const struct tolven_resource *r;\n"
                                  "  int ok = 1;\n" +
                                  body + "  return ok ? 0 : 1;\n}\n");
}

// What the program of the workspace at `folder` writes when every input is as written.
std::string expectedOutput(const TempFolder& work, const std::string& folder,
                           const std::vector<Embed>& embeds) {
  std::string bytes;
  for (const Embed& embed : embeds) bytes += work.read(folder + "/app/" + embed.file);
  for (const auto& [path, file] : kBundleFiles) bytes += work.read(folder + "/app/" + file);
  return bytes + "made by a genrule";
}

std::string programOutput(const TempFolder& work, const std::string& folder) {
  const ProcessResult result = runProcess({work.file(folder + "/bazel-bin/app/app")}, work.path());
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

// Every file the rules wrote, each in its folder bazel-bin/app/_tolven/RULE/, by that path.
std::map<std::string, std::string> generatedFiles(const TempFolder& work,
                                                  const std::string& folder) {
  std::map<std::string, std::string> files;
  const fs::path root = work.file(folder + "/bazel-bin/app/_tolven");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), root).string();
    files[name] = work.read(folder + "/bazel-bin/app/_tolven/" + name);
  }
  return files;
}

class BazelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("bazel")) GTEST_SKIP() << "needs bazel (Debian: bazel-bootstrap)";
  }
};

// Every form and a bundle in a sandbox, a changed input, then a restarted server building
// with other flags and no sandbox; a bundle in the assembler form is refused by the rule.
TEST_F(BazelTest, EveryFormReadsBackAndRebuilds) {
  TempFolder work;
  Bazel bazel(work);
  const std::vector<Embed> embeds = embedsOfEveryForm();
  if (embeds.size() < 4) {
    std::cout << "tolven-embed has no --snapshot: the assembler form is not built\n";
  }
  writeWorkspace(work, "ws", embeds);
  const std::string workspace = work.file("ws");

  ProcessResult result = bazel.build(workspace, {});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(processesLine(result.err).find("sandbox"), std::string::npos) << result.err;
  EXPECT_EQ(programOutput(work, "ws"), expectedOutput(work, "ws", embeds));

  // Other bytes and another size reach the program, in every form and the bundle.
  for (const Embed& embed : embeds) work.write("ws/app/" + embed.file, "changed " + embed.file);
  work.write("ws/app/static/js/app.js", "changed app.js");
  result = bazel.build(workspace, {});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(programOutput(work, "ws"), expectedOutput(work, "ws", embeds));

  // A new server, another configuration, and tolven-embed run outside the sandbox, where
  // the lock it keeps beside its outputs stays.
  ASSERT_EQ(bazel.run(workspace, {"shutdown"}).status, 0);
  result = bazel.build(workspace, {"-c", "opt", "--copt=-O2", "--spawn_strategy=local"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(processesLine(result.err).find("sandbox"), std::string::npos) << result.err;
  EXPECT_EQ(programOutput(work, "ws"), expectedOutput(work, "ws", embeds));

  fs::create_directories(work.file("ws/refused"));
  work.write("ws/refused/x.bin", "x");
  work.write("ws/refused/BUILD.bazel",
             "load(\"@tolven//bazel:tolven.bzl\", \"tolven_bundle\")\n"
             "tolven_bundle(name = \"web\", srcs = [\"x.bin\"], assembler = True)\n");
  result = bazel.build(workspace, {}, {"//refused:web"});
  EXPECT_NE(result.status, 0);
  EXPECT_NE(result.err.find("tolven_bundle takes no assembler: the snapshots' names are only "
                            "known when tolven-embed has read the files; use the array or "
                            "string form"),
            std::string::npos)
      << result.err;
}

// Outside the sandbox a package's outputs share one folder: files that other rules make
// under the names a bundle or an embed would take for its own (a data source past the
// bundle's count, the lock) stay as those rules wrote them, however often the rules run.
TEST_F(BazelTest, OutsideTheSandboxNoRuleTouchesTheFilesOfAnother) {
  TempFolder work;
  Bazel bazel(work);
  const std::string workspace = work.file("ws");
  fs::create_directories(work.file("ws/app"));
  work.write("ws/WORKSPACE", "local_repository(name = \"tolven\", path = \"" +
                                 std::string(TOLVEN_SOURCE_DIR) + "\")\n");
  work.write("ws/BUILD.bazel", "");
  const std::map<std::string, std::string> others = {{"web.5.c", "int mine = 5;"},
                                                     {"web.lock", "the bundle namesake"},
                                                     {"logo.lock", "the embed namesake"}};
  std::string build =
      "load(\"@tolven//bazel:tolven.bzl\", \"tolven_bundle\", \"tolven_embed\")\n"
      "tolven_bundle(name = \"web\", srcs = [\"one.txt\", \"two.txt\"])\n"
      "tolven_embed(name = \"logo\", src = \"one.txt\")\n"
      "cc_binary(name = \"app\", srcs = [\"main.c\", \":web.5.c\"], "
      "deps = [\":web\", \":logo\"], data = [\":web.lock\", \":logo.lock\"])\n";
  for (const auto& [file, text] : others) {
    std::string label = file;
    std::replace(label.begin(), label.end(), '.', '_');
    build += "genrule(name = \"made_" + label + "\", outs = [\"" + file +
             "\"], cmd = \"printf '%s' '" + text + "' > $@\")\n";
  }
  work.write("ws/app/BUILD.bazel", build);
  work.write(
      "ws/app/main.c",
      "#include \"logo.h\"\n#include \"web.h\"\nextern int mine;\n"
      "int main(void) { return web_find(\"one.txt\") && logo_size && mine == 5 ? 0 : 1; }\n");
  const std::vector<std::string> local = {"--spawn_strategy=local"};
  for (const char* bytes : {"1", "11", "111"}) {
    work.write("ws/app/one.txt", bytes);
    work.write("ws/app/two.txt", "2");
    // The other rules' files first, so that the embedding runs find them there.
    ProcessResult result =
        bazel.build(workspace, local, {"//app:web.5.c", "//app:web.lock", "//app:logo.lock"});
    ASSERT_EQ(result.status, 0) << result.err;
    result = bazel.build(workspace, local, {"//app"});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const auto& [file, text] : others) {
      ASSERT_TRUE(fs::exists(work.file("ws/bazel-bin/app/" + file))) << file << " after " << bytes;
      EXPECT_EQ(work.read("ws/bazel-bin/app/" + file), text) << file << " after " << bytes;
    }
    EXPECT_EQ(runProcess({work.file("ws/bazel-bin/app/app")}, work.path()).status, 0);
  }
}

// A name that tolven-embed would refuse by the shape alone, and a prefix that its list of
// files cannot carry, are refused by the rule, in the words of the attributes the user
// wrote (the command's options are not theirs, nor is the list).
TEST_F(BazelTest, ValuesTheCommandWouldRefuseOrMisreadAreRefusedInTheRulesWords) {
  struct Row {
    std::string rule;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"tolven_embed(name = \"logo-png\", src = \"x.bin\")",
       "tolven_embed logo-png: the variable name 'logo-png' is not a C name of at most 99 "
       "letters, digits and underscores that begins with no digit; give another with var or "
       "prefix"},
      {"tolven_embed(name = \"logo\", src = \"x.bin\", var = \"9lives\")",
       "tolven_embed logo: the variable name '9lives' is not a C name"},
      {"tolven_embed(name = \"logo\", src = \"x.bin\", prefix = \"my-\")",
       "tolven_embed logo: the variable name 'my-logo' is not a C name"},
      {"tolven_embed(name = \"sub/logo\", src = \"x.bin\", var = \"logo\")",
       "tolven_embed sub/logo: the outputs are named after the rule, and 'sub/logo' is not a "
       "file name of letters, digits and . _ + - only; give the rule another name"},
      {"tolven_embed(name = \"logo@2x\", src = \"x.bin\", var = \"logo\")",
       "tolven_embed logo@2x: the outputs are named after the rule, and 'logo@2x' is not a "
       "file name"},
      {"tolven_embed(name = \"web.3\", src = \"x.bin\", var = \"web3\")",
       "tolven_embed web.3: the outputs are named after the rule, and 'web.3' ends in '.3', as "
       "the data sources of a bundle do; give the rule another name"},
      // A line of the list is PATH<tab>FILE: a tab in the path made the file a setting, a
      // line end added a file the rule never declared.
      {"tolven_bundle(name = \"web\", srcs = [\"x.bin\"], prefix = \"/a\\tb\")",
       "tolven_bundle web: prefix holds a tab or a line end, which the list of the bundle's "
       "files cannot carry"},
      {"tolven_bundle(name = \"web\", srcs = [\"x.bin\"], prefix = \"/a\\tapp/y.bin\\n/b\")",
       "tolven_bundle web: prefix holds a tab or a line end"},
      {"tolven_bundle(name = \"web-ui\", srcs = [\"x.bin\"])",
       "tolven_bundle web-ui: the bundle name 'web-ui' is not a C name of at most 99 letters, "
       "digits and underscores that begins with no digit; give the rule another name"},
  };
  TempFolder work;
  Bazel bazel(work);
  const std::string workspace = work.file("ws");
  fs::create_directories(work.file("ws/app"));
  work.write("ws/WORKSPACE", "local_repository(name = \"tolven\", path = \"" +
                                 std::string(TOLVEN_SOURCE_DIR) + "\")\n");
  work.write("ws/BUILD.bazel", "");
  work.write("ws/app/x.bin", "x");
  for (const Row& row : rows) {
    work.write("ws/app/BUILD.bazel",
               "load(\"@tolven//bazel:tolven.bzl\", \"tolven_bundle\", \"tolven_embed\")\n" +
                   row.rule + "\n");
    const ProcessResult result = bazel.build(workspace, {}, {"//app:all"});
    EXPECT_NE(result.status, 0) << row.rule;
    EXPECT_NE(result.err.find(row.message), std::string::npos) << row.rule << "\n" << result.err;
    EXPECT_EQ(result.err.find("Embedding"), std::string::npos) << row.rule << ": ran tolven-embed";
  }
}

// A test's folder holds Bazel's links to the sources (the output base's repositories and
// the sandboxes Debian's rc file keeps): its end leaves what they point to as it was.
TEST(BazelFolderTest, TheTestFolderEndsWithoutChangingWhatItsLinksReach) {
  TempFolder outside;
  outside.write("source.c", "int x;\n");
  fs::create_directory(outside.file("sources"));
  fs::permissions(outside.file("source.c"), fs::perms::owner_read);
  fs::permissions(outside.file("sources"), fs::perms::owner_read | fs::perms::owner_exec);
  {
    TempFolder work;
    fs::create_directory(work.file("execroot"));
    fs::create_symlink(outside.file("source.c"), work.file("execroot/source.c"));
    fs::create_directory_symlink(outside.file("sources"), work.file("execroot/sources"));
  }
  EXPECT_EQ(fs::status(outside.file("source.c")).permissions(), fs::perms::owner_read);
  EXPECT_EQ(fs::status(outside.file("sources")).permissions(),
            fs::perms::owner_read | fs::perms::owner_exec);
}

// Two workspaces at paths of other lengths write the same bytes, naming no path of either,
// and the second is served whole from the disk cache the first filled.
TEST_F(BazelTest, TwoWorkspacesWriteTheSameBytesAndShareADiskCache) {
  TempFolder work;
  Bazel bazel(work);
  const std::vector<Embed> embeds = embedsOfEveryForm();
  const std::string first = "one";
  const std::string second = "a/longer/path/two";
  const std::vector<std::string> cached = {"--disk_cache=" + work.file("cache")};
  for (const std::string& folder : {first, second}) {
    writeWorkspace(work, folder, embeds);
    const ProcessResult result = bazel.build(work.file(folder), cached);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string line = processesLine(result.err);
    if (folder == second) {
      EXPECT_NE(line.find("remote cache hit"), std::string::npos) << result.err;
      EXPECT_EQ(line.find("sandbox"), std::string::npos) << "not all from the cache: " << line;
    }
    EXPECT_EQ(programOutput(work, folder), expectedOutput(work, folder, embeds));
  }
  const std::map<std::string, std::string> files = generatedFiles(work, first);
  EXPECT_TRUE(files.contains("web/web.0.c") && files.contains("web/web.c") &&
              files.contains("plain/plain.h"));
  EXPECT_EQ(generatedFiles(work, second), files);
  // The list of a bundle's files names each by its place in the execution root, the same
  // in both; what tolven-embed writes names none at all.
  for (const auto& [name, text] : files) {
    std::vector<std::string> paths = {work.path(), "/tmp/", "sandbox", "execroot"};
    if (!name.ends_with(".files")) paths.push_back("bazel-out");
    for (const std::string& path : paths) {
      EXPECT_EQ(text.find(path), std::string::npos) << name << " names " << path;
    }
  }
}

}  // namespace
}  // namespace tolven::testing
