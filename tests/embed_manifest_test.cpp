// tolven-embed --manifest on the manifests of a Qt and a GTK application: the paths their
// own tools give (rcc --list-mapping, gresource list where installed), the bytes read back
// by a compiled program, the dependency file, and manifests that name what no bundle takes.

#include <gtest/gtest.h>

#include <filesystem>

#include "embed_runner.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// Writes every resource of the bundle "app": its path, its size and its bytes, a line each.
constexpr const char* kDump = R"c(#include <stdio.h>
#include "app.h"
int main(void) {
  for (const struct tolven_resource *r = app_resources; r->path; ++r) {
    printf("%s %zu ", r->path, r->size);
    fwrite(r->data, 1, r->size, stdout);
    printf("\n");
  }
  return 0;
}
)c";

bool have(const std::string& program) {
  return runProcess({"sh", "-c", "command -v " + program}, ".").status == 0;
}

// The files of the application under app/, each holding its own name.
void writeFiles(const TempFolder& work, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    fs::create_directories(fs::path(work.file(file)).parent_path());
    work.write(file, "bytes of " + file);
  }
}

// What the program writes for the file at `path`, read from `file`.
std::string lineOf(const std::string& path, const std::string& file) {
  const std::string bytes = "bytes of " + file;
  return path + " " + std::to_string(bytes.size()) + " " + bytes + "\n";
}

// Compiles the bundle in gen/ with each C compiler and gives what the program writes.
void expectBundleHolds(const TempFolder& work, std::size_t files, const std::string& expected) {
  work.write("dump.c", kDump);
  for (const std::string& compiler : splitList(TOLVEN_C_COMPILERS)) {
    SCOPED_TRACE(compiler);
    std::vector<std::string> command = {compiler,  "-std=c11", "-Wall",  "-Wextra",
                                        "-Werror", "-Igen",    "dump.c", "gen/app.c"};
    for (std::size_t i = 0; i < files; ++i)
      command.push_back("gen/app." + std::to_string(i) + ".c");
    command.insert(command.end(), {"-o", "dump"});
    const ProcessResult built = runProcess(command, work.path());
    ASSERT_EQ(built.status, 0) << built.err;
    const ProcessResult run = runProcess({work.file("dump")}, work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
  }
}

// The paths of `listing`'s lines, the part before the first tab or the whole line, sorted.
std::vector<std::string> pathsOf(const std::string& listing, const std::string& drop) {
  std::vector<std::string> paths;
  for (std::size_t start = 0; start < listing.size();) {
    const std::size_t end = std::min(listing.find('\n', start), listing.size());
    std::string line = listing.substr(start, end - start);
    start = end + 1;
    line = line.substr(0, line.find('\t'));
    if (line.starts_with(drop)) line.erase(0, drop.size());
    if (!line.empty()) paths.push_back(line);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Prefixes with and without their slashes, an alias into another folder, a nested folder,
// "." and ".." cleaned away (an alias's apart from its prefix), an entity in a name, CR LF
// line ends and a comment.
constexpr const char* kQrc =
    "<!DOCTYPE RCC>\r\n<RCC version=\"1.0\">\r\n"
    "<qresource prefix=\"ui\">\r\n"
    "  <file alias=\"icons/app.png\">images/logo.png</file>\r\n"
    "  <file>qml/main.qml</file>\r\n"
    "  <!-- <file>not.this</file> -->\r\n"
    "  <file compress-algo=\"zlib\">./qml/deep/er/Item.qml</file>\r\n"
    "</qresource>\r\n"
    "<qresource prefix=\"/\"><file>images/../a&#x2D;b.txt</file></qresource>\r\n"
    "<qresource prefix=\"deep/er\"><file alias=\"../../top.txt\">a-b.txt</file></qresource>\r\n"
    "</RCC>\r\n";

TEST(EmbedManifestTest, QrcFilesAreFoundWhereQtFindsThem) {
  TempFolder work;
  writeFiles(work, {"app/res/images/logo.png", "app/res/qml/main.qml",
                    "app/res/qml/deep/er/Item.qml", "app/res/a-b.txt"});
  work.write("app/res/app.qrc", kQrc);
  const ProcessResult made = embed({"--bundle", "app", "--manifest", "app/res/app.qrc", "--depfile",
                                    "gen/app.d", "--output-dir", "gen"},
                                   work.path());
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  expectBundleHolds(work, 5,
                    lineOf("/a-b.txt", "app/res/a-b.txt") +
                        lineOf("/deep/er/top.txt", "app/res/a-b.txt") +
                        lineOf("/ui/icons/app.png", "app/res/images/logo.png") +
                        lineOf("/ui/qml/deep/er/Item.qml", "app/res/qml/deep/er/Item.qml") +
                        lineOf("/ui/qml/main.qml", "app/res/qml/main.qml"));
  // The manifest and every file it names are inputs of the rule.
  const std::string depfile = work.read("gen/app.d");
  for (const char* input : {"app/res/app.qrc", "app/res/images/logo.png",
                            "app/res/qml/deep/er/Item.qml", "app/res/a-b.txt"}) {
    EXPECT_NE(depfile.find(input), std::string::npos) << input << " in " << depfile;
  }
  const std::string rcc = "/usr/lib/qt5/bin/rcc";
  if (!fs::exists(rcc)) GTEST_SKIP() << "no rcc to compare the paths with";
  const ProcessResult mapping = runProcess({rcc, "--list-mapping", "app/res/app.qrc"}, work.path());
  ASSERT_EQ(mapping.status, 0) << mapping.err;
  EXPECT_EQ(pathsOf(mapping.out, ":"),
            (std::vector<std::string>{"/a-b.txt", "/deep/er/top.txt", "/ui/icons/app.png",
                                      "/ui/qml/deep/er/Item.qml", "/ui/qml/main.qml"}));
}

constexpr const char* kGresource =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gresources>\n"
    "  <gresource prefix=\"/org/example/app\">\n"
    "    <file alias=\"style.css\">css/main.css</file>\n"
    "    <file compressed=\"true\">ui/window.ui</file>\n"
    "  </gresource>\n"
    "  <gresource prefix=\"org/example/icons/\">\n"
    "    <file>scalable/app&#46;svg</file>\n"
    "  </gresource>\n"
    "</gresources>\n";

TEST(EmbedManifestTest, GresourceFilesAreFoundWhereGioFindsThem) {
  TempFolder work;
  writeFiles(work, {"app/css/main.css", "app/ui/window.ui", "app/scalable/app.svg"});
  // Told by its root element, whatever its name.
  work.write("app/resources.xml", kGresource);
  const ProcessResult made = embed(
      {"--bundle", "app", "--manifest", "app/resources.xml", "--output-dir", "gen"}, work.path());
  ASSERT_EQ(made.status, 0) << made.err;
  expectBundleHolds(work, 3,
                    lineOf("/org/example/app/style.css", "app/css/main.css") +
                        lineOf("/org/example/app/ui/window.ui", "app/ui/window.ui") +
                        lineOf("/org/example/icons/scalable/app.svg", "app/scalable/app.svg"));
  if (!have("glib-compile-resources") || !have("gresource")) {
    GTEST_SKIP() << "no glib-compile-resources and gresource to compare the paths with";
  }
  const ProcessResult compiled = runProcess(
      {"glib-compile-resources", "--sourcedir=app", "--target=app.gresource", "app/resources.xml"},
      work.path());
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  const ProcessResult listed = runProcess({"gresource", "list", "app.gresource"}, work.path());
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(pathsOf(listed.out, ""),
            (std::vector<std::string>{"/org/example/app/style.css", "/org/example/app/ui/window.ui",
                                      "/org/example/icons/scalable/app.svg"}));
}

// Writes each resource of the bundle "app" as "PATH ENCODING SIZE", a line end, its bytes as
// decompress gives them, then its stored bytes to a file named by its position.
constexpr const char* kDecompressDump = R"c(#include <stdio.h>
#include <stdlib.h>
#include "app.h"
int main(void) {
  size_t i = 0;
  for (const struct tolven_resource *r = app_resources; r->path; ++r, ++i) {
    unsigned char *bytes = malloc(r->uncompressed_size + 1);
    const size_t size = bytes ? r->decompress(r, bytes, r->uncompressed_size) : (size_t)-1;
    char name[32];
    FILE *stored;
    if (size != r->uncompressed_size) return 1;
    printf("%s %d %zu\n", r->path, r->encoding, size);
    fwrite(bytes, 1, size, stdout);
    free(bytes);
    snprintf(name, sizeof name, "stored.%zu", i);
    stored = fopen(name, "wb");
    if (!stored || fwrite(r->data, 1, r->size, stored) != r->size || fclose(stored) != 0) return 1;
  }
  return 0;
}
)c";

// An entry a manifest compresses is stored in the encoding it names, which the library
// decompresses back to the file (and `zstd -d` or `gzip -d` too); an entry that compression
// would grow is stored as it is.
TEST(EmbedManifestTest, ACompressedEntryReadsBackDecompressed) {
  struct Row {
    const char* name;
    std::string manifest;
    const char* decoder;  // the command that decompresses the stored bytes
    const char* library;
    int encoding;
  };
  const Row rows[] = {
      {"QrcZstd",
       "<RCC><qresource><file compress-algo=\"zstd\">big.txt</file><file "
       "compress-algo=\"zstd\">small.txt</file></qresource></RCC>",
       "zstd", "-lzstd", 1},
      {"GresourceGzip",
       "<gresources><gresource><file compressed=\"true\">big.txt</file><file "
       "compressed=\"true\">small.txt</file></gresource></gresources>",
       "gzip", "-lz", 2},
  };
  std::string big;
  for (int line = 0; line < 200; ++line) big += "line " + std::to_string(line % 7) + " of many\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!have(row.decoder)) GTEST_SKIP() << "needs " << row.decoder;
    TempFolder work;
    fs::create_directories(work.file("app"));
    work.write("app/big.txt", big);
    work.write("app/small.txt", "tiny");
    work.write("app/app.xml", row.manifest);
    const ProcessResult made =
        embed({"--bundle", "app", "--manifest", "app/app.xml", "--output-dir", "gen"}, work.path());
    ASSERT_EQ(made.status, 0) << made.err;
    work.write("dump.c", kDecompressDump);
    for (const std::string& compiler : splitList(TOLVEN_C_COMPILERS)) {
      SCOPED_TRACE(compiler);
      const ProcessResult built =
          runProcess({compiler, "-std=c11", "-Wall", "-Wextra", "-Werror", "-Igen", "dump.c",
                      "gen/app.c", "gen/app.0.c", "gen/app.1.c", row.library, "-o", "dump"},
                     work.path());
      ASSERT_EQ(built.status, 0) << built.err;
      const ProcessResult run = runProcess({work.file("dump")}, work.path());
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "/big.txt " + std::to_string(row.encoding) + " " +
                             std::to_string(big.size()) + "\n" + big + "/small.txt 0 4\ntiny");
      const ProcessResult decoded =
          runProcess({row.decoder, "-d", "-q", "-c", "stored.0"}, work.path());
      EXPECT_EQ(decoded.status, 0) << decoded.err;
      EXPECT_EQ(decoded.out, big);
      EXPECT_LT(work.read("stored.0").size(), big.size() / 4);
      EXPECT_EQ(work.read("stored.1"), "tiny");
    }
  }
}

// Manifests that name what a bundle does not take: each problem on a line of its own with
// the manifest's line, status 1, and nothing written.
TEST(EmbedManifestTest, ProblemsAreListedTogetherAndNothingIsWritten) {
  struct Row {
    const char* name;
    std::string files;  // the <file> elements of the one <qresource>, a line each
    std::string err;
    std::vector<std::string> more = {};  // arguments after the manifest
  };
  const Row rows[] = {
      {"MissingFile", "<file>a.txt</file>\n<file>gone.txt</file>\n",
       "tolven-embed: app/app.qrc:3: app/gone.txt: cannot open: No such file or directory\n"},
      {"TheOutputFolder", "<file alias=\"gen\">../gen</file>\n",
       "tolven-embed: app/app.qrc:2: gen: is a directory\n"},
      {"AnOutput", "<file alias=\"app.h\">../gen/app.h</file>\n",
       "tolven-embed: app/app.qrc:2: gen/app.h: is an output of the bundle; give the output "
       "another folder\n"},
      {"ALinkToAnOutput", "<file>link.txt</file>\n",
       "tolven-embed: app/app.qrc:2: app/link.txt: is an output of the bundle; give the output "
       "another folder\n"},
      {"TwoFilesOfOnePath", "<file>a.txt</file>\n<file alias=\"a.txt\">link.txt</file>\n",
       "tolven-embed: app/app.qrc:3: the path \"/a.txt\" is that of app/app.qrc:2 too\n"},
      {"OneManifestTwice",
       "<file>a.txt</file>\n",
       "tolven-embed: ./app/app.qrc: is app/app.qrc, given as a manifest before\n",
       {"--manifest", "./app/app.qrc"}},
      {"ANameNoDepfileHolds",
       "<file>new&#10;line</file>\n<file>gone.txt</file>\n",
       "tolven-embed: app/app.qrc:2: app/new\\nline: holds a line end, which a dependency file "
       "(--depfile) cannot carry to both Make and Ninja; rename the file\n"
       "tolven-embed: app/app.qrc:3: app/gone.txt: cannot open: No such file or directory\n",
       {"--depfile", "gen/app.d"}},
      {"MissingManifestAndFolderAsOne",
       "<file>gone.txt</file>\n",
       "tolven-embed: app/app.qrc:2: app/gone.txt: cannot open: No such file or directory\n"
       "tolven-embed: app/gone.qrc: cannot open: No such file or directory\n"
       "tolven-embed: gen: is a directory\n",
       {"--manifest", "app/gone.qrc", "--manifest", "gen"}},
      {"ALatin1Name", "<file>a.txt</file>\n<file>caf\xE9.txt</file>\n",
       "tolven-embed: app/app.qrc:3: a byte 0xE9 that is not UTF-8, which XML does not allow\n"},
      {"EveryProblemAtOnce",
       "<file>gone.txt</file>\n<file lang=\"de\">a.txt</file>\n<file>also-gone</file>\n",
       "tolven-embed: app/app.qrc:2: app/gone.txt: cannot open: No such file or directory\n"
       "tolven-embed: app/app.qrc:3: lang=\"de\": files for one language are not supported; a "
       "bundle holds one file a path\n"
       "tolven-embed: app/app.qrc:4: app/also-gone: cannot open: No such file or directory\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder work;
    writeFiles(work, {"app/a.txt", "app/new\nline"});
    fs::create_directories(work.file("gen"));
    work.write("gen/app.h", "the header of another run");
    fs::create_symlink("../gen/app.h", work.file("app/link.txt"));
    work.write("app/app.qrc", "<RCC><qresource>\n" + row.files + "</qresource></RCC>\n");
    const auto before = work.snapshot();
    std::vector<std::string> arguments = {"--bundle",    "app",          "--manifest",
                                          "app/app.qrc", "--output-dir", "gen"};
    arguments.insert(arguments.end(), row.more.begin(), row.more.end());
    const ProcessResult made = embed(arguments, work.path());
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.err, row.err);
    EXPECT_EQ(work.snapshot(), before);
  }
}

// rcc reads a file from the manifest's folder and its name joined and cleaned, so ".." takes
// away the name of a linked folder; glib-compile-resources leaves the system to walk it.
TEST(EmbedManifestTest, FilesAreReadWhereTheirToolReadsThem) {
  struct Row {
    const char* name;
    std::string manifest;
    std::string bytes;
  };
  const Row rows[] = {
      {"Qt", "<RCC><qresource><file alias=\"y\">../x</file></qresource></RCC>", "beside the link"},
      {"Gtk", "<gresources><gresource><file alias=\"y\">../x</file></gresource></gresources>",
       "beside the folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder work;
    fs::create_directories(work.file("real/deep"));
    work.write("real/x", "beside the folder");
    work.write("x", "beside the link");
    fs::create_directory_symlink("real/deep", work.file("link"));
    work.write("link/app.xml", row.manifest);
    const ProcessResult made = embed(
        {"--bundle", "app", "--manifest", "link/app.xml", "--output-dir", "gen"}, work.path());
    ASSERT_EQ(made.status, 0) << made.err;
    expectBundleHolds(work, 1, "/y " + std::to_string(row.bytes.size()) + " " + row.bytes + "\n");
  }
}

// A manifest may name itself: it is then a file of the bundle as well as its manifest.
TEST(EmbedManifestTest, AManifestThatNamesItselfIsOneOfItsFiles) {
  TempFolder work;
  const std::string qrc = "<RCC><qresource><file>self.qrc</file></qresource></RCC>";
  work.write("self.qrc", qrc);
  const ProcessResult made =
      embed({"--bundle", "app", "--manifest", "self.qrc", "--output-dir", "gen"}, work.path());
  ASSERT_EQ(made.status, 0) << made.err;
  expectBundleHolds(work, 1, "/self.qrc " + std::to_string(qrc.size()) + " " + qrc + "\n");
}

}  // namespace
}  // namespace tolven::testing
