// tolven_bundle() reading Qt's and GTK's resource manifests (QRC, GRESOURCE), and the ALIAS
// and PREPROCESS it shares with them: the applications of tests/manifests/ built with one
// call each and read back against what rcc and glib-compile-resources store, the entries
// refused with their manifest's line, and hostile names.

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "build_world.hpp"
#include "embed/manifest.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

// An absolute path, so rcc is not looked for on the PATH as the other tools are with have(). Where
// it is absent the Qt test is skipped, while HostileEntries and ReadersAgree go on without the
// comparison to rcc.
const char* const kRcc = "/usr/lib/qt5/bin/rcc";

// A dump written by tests/manifests/dump.cpp (or by dump_c.c, which lists no folders): every
// resource's bytes by path as decompress() gives them, its encoding and its stored bytes,
// and the lines of the folders listed.
struct Dump {
  // Compared as a whole map with what the tests expect, so a surplus path fails a test just as a
  // missing one does.
  std::map<std::string, std::string> resources;
  // 0 is identity, 1 zstd and 2 gzip, the numbers storedAs() goes by.
  std::map<std::string, int> encodings;
  // The bytes as the bundle holds them, equal to those in `resources` where the encoding is 0.
  std::map<std::string, std::string> stored;
  // Sets, so neither the order of a folder's names nor a name listed twice shows here.
  std::map<std::string, std::set<std::string>> listings;
};

// Walks the text with one cursor, `at`, which stands at the start of a header line on each turn. A
// folder listing is a line by itself; a resource is a header line followed by raw bytes. Those
// bytes are taken by the sizes in the header and not by line ends, so a resource may hold line
// ends, tabs or text that looks like a header.
Dump readDump(const std::string& text) {
  Dump dump;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // A last header without its line end stops the reading without an error, and the dump returned
    // holds what came before it.
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    if (line.starts_with("list ")) {
      // The first ':' ends the folder's name, so a folder listed here must not have one in its
      // name. In "list /icons: a b/" the colon is at 11, and substr(5, 6) gives "/icons".
      const std::size_t colon = line.find(':');
      // operator[] makes the entry even when no names follow, so an empty folder is found by at()
      // later with an empty set.
      std::set<std::string>& names = dump.listings[line.substr(5, colon - 5)];
      // `word` stands on the space in front of a name, which is why both the search and the substr
      // below start one past it.
      std::size_t word = colon + 1;
      while (word < line.size()) {
        const std::size_t next = line.find(' ', word + 1);
        // For the last name `next` is npos, and the length computed from it is still far larger
        // than the line, so substr runs to the line's end. In "list /icons: a b/" the names come
        // out as "a" and "b/". A name with a space in it would be split in two.
        names.insert(line.substr(word + 1, next - word - 1));
        word = next == std::string::npos ? line.size() : next;
      }
      // A listing has no bytes after it, so the next header starts right behind its line end.
      at = end + 1;
      continue;
    }
    // "PATH<tab>ENCODING<tab>SIZE<tab>STORED"
    const std::size_t tab = line.find('\t');
    // The path ends at the first tab, so it may hold spaces and quotes, as the paths of
    // HostileEntries do.
    const std::string path = line.substr(0, tab);
    std::size_t next = 0;
    const std::string numbers = line.substr(tab + 1);
    // stoi leaves in `next` the index of the first character it did not read, here the tab. For
    // "1\t120\t40" that is 1, so the rest is "120\t40"; stoul then stops at 3, and what follows
    // that tab is 40.
    dump.encodings[path] = std::stoi(numbers, &next);
    const std::string sizes = numbers.substr(next + 1);
    const std::size_t size = std::stoul(sizes, &next);
    const std::size_t stored = std::stoul(sizes.substr(next + 1));
    // The decompressed bytes come first, straight after the header's line end, and the stored ones
    // follow. Swapping the two reads would go unseen for identity entries, where both are the
    // same.
    dump.resources[path] = text.substr(end + 1, size);
    dump.stored[path] = text.substr(end + 1 + size, stored);
    // Steps over both runs of bytes and the one byte that closes the record. With the header's
    // line end at 20, a size of 120 and 40 stored bytes, the resource is at 21 to 140, its stored
    // form at 141 to 180, the closing byte at 181 and the next header at 182.
    at = end + 1 + size + stored + 1;
  }
  return dump;
}

// The names a folder of `paths` lists: its files, and its folders with a "/".
std::set<std::string> listingOf(const std::set<std::string>& paths, std::string folder) {
  // With the slash added, "/icons" does not also take in a path such as "/icons2/a.svg". The root
  // "/" already ends in one and stays as it is.
  if (!folder.ends_with("/")) folder += "/";
  std::set<std::string> names;
  for (const std::string& path : paths) {
    if (!path.starts_with(folder)) continue;
    const std::string rest = path.substr(folder.size());
    const std::size_t slash = rest.find('/');
    // A path further down gives its first part alone, slash included: under "/", "/icons/app.svg"
    // leaves "icons/app.svg" and yields "icons/". The set folds the many files of one subfolder
    // into that one name.
    names.insert(slash == std::string::npos ? rest : rest.substr(0, slash + 1));
  }
  return names;
}

// The lines of `text`, split at line ends.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a line end still counts. Text that does end in one gives no empty line
    // after it, as the loop stops at the text's size, but blank lines in between are kept as "".
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Gives each test its own folder with a copy of tests/manifests in project/, an installed package
// in prefix/ and a build tree in build/. The order is configure(), build(), run(), then storedAs()
// on the dump. configure() and build() hand back their result unchecked, because several tests
// want a refusal.
class EmbedBundleManifestTest : public ::testing::Test {
 protected:
  // The tests overwrite manifests and CMakeLists.txt, so they work on a copy and leave the source
  // tree as it was. Without `recursive` the copy would leave out what lies in subfolders such as
  // qt/ and gtk/.
  void SetUp() override {
    fs::copy(TOLVEN_SOURCE_DIR "/tests/manifests", work.file("project"),
             fs::copy_options::recursive);
    // A fatal failure in SetUp() keeps googletest from running the test's body, which could not
    // find the package without this prefix.
    ASSERT_TRUE(installInto(work.file("prefix")));
  }

  // "project" and "build" are relative, so the command has to run in the work folder. A second
  // call reuses build/ and its cache; a test that wants a fresh start removes that folder first.
  ProcessResult configure() {
    return runProcess(withGenerator({CMAKE_COMMAND, "-S", "project", "-B", "build",
                                     "-DCMAKE_PREFIX_PATH=" + work.file("prefix")}),
                      work.path());
  }
  ProcessResult build() { return runProcess({CMAKE_COMMAND, "--build", "build"}, work.path()); }

  // The program's dump, with `folders` listed; what the C interface gives is the same.
  Dump run(const std::string& program, const std::vector<std::string>& folders) {
    // The program takes the file to write as its first argument and the folders to list after it.
    // It leaves two dumps, dump.txt and, from the C interface, dump.txt.c.
    std::vector<std::string> command = {work.file("build/" + program), work.file("dump.txt")};
    command.insert(command.end(), folders.begin(), folders.end());
    const ProcessResult ran = runProcess(command, work.path());
    // EXPECT and not ASSERT, since googletest's fatal checks cannot be used in a function that
    // returns a value. The output is added because the status alone would not say what went wrong.
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    const Dump dump = readDump(work.read("dump.txt"));
    const Dump c = readDump(work.read("dump.txt.c"));
    // Listings are left out of the comparison, as the C dump has none.
    EXPECT_EQ(c.resources, dump.resources);
    EXPECT_EQ(c.encodings, dump.encodings);
    EXPECT_EQ(c.stored, dump.stored);
    return dump;
  }

  // Each resource's stored bytes, through `zstd -d` or `gzip -d` as its encoding names, are
  // the bytes decompress() gave; `encodings` is what each path is stored as (identity where
  // it is not named).
  void storedAs(const Dump& dump, const std::map<std::string, int>& encodings) {
    // Goes by the paths of the dump, so a path named in `encodings` that the dump lacks is not
    // noticed here. The callers check the dump's paths or their number before they call this.
    for (const auto& [path, bytes] : dump.resources) {
      SCOPED_TRACE(path);
      // find() and not at(): a path that is not named is expected to be identity, so the callers
      // list just the compressed ones.
      const auto named = encodings.find(path);
      const int encoding = named == encodings.end() ? 0 : named->second;
      EXPECT_EQ(dump.encodings.at(path), encoding);
      if (encoding == 0) {
        EXPECT_EQ(dump.stored.at(path), bytes);
        continue;
      }
      // The decoders are given a file, rewritten for each compressed resource. Going through the
      // command line tools means the stored bytes must be a complete zstd or gzip stream to
      // others, and not just to the library's own decompress().
      work.write("stored.bin", dump.stored.at(path));
      const ProcessResult decoded = runProcess(
          {encoding == 1 ? "zstd" : "gzip", "-d", "-q", "-c", "stored.bin"}, work.path());
      EXPECT_EQ(decoded.status, 0) << decoded.err;
      EXPECT_EQ(decoded.out, bytes);
      // An entry kept compressed must have gained by it; equal size is a failure too.
      EXPECT_LT(dump.stored.at(path).size(), bytes.size());
    }
  }

  // googletest makes a new fixture object for each test, so no test sees the files of another.
  TempFolder work;
};

// Every path rcc maps reads back as the file it names, the translation the build made
// among them, and every folder lists what the mapping holds under it.
TEST_F(EmbedBundleManifestTest, QtApplicationReadsBackAsRccMapsIt) {
  if (!fs::exists(kRcc)) GTEST_SKIP() << "needs rcc (Debian: qtbase5-dev-tools)";
  // Both decoders are run by storedAs() at the end, so their absence is settled before the long
  // configure and build.
  for (const char* tool : {"zstd", "gzip"}) {
    if (!have(tool)) GTEST_SKIP() << "needs " << tool;
  }
  ASSERT_EQ(configure().status, 0);
  const ProcessResult built = build();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  // Run in project/, so that the files it names can be joined to "project/" or "build/" below.
  const ProcessResult mapping =
      runProcess({kRcc, "--list-mapping", "qt/app.qrc"}, work.file("project"));
  ASSERT_EQ(mapping.status, 0) << mapping.err;
  std::map<std::string, std::string> expected;
  std::set<std::string> paths;
  for (const std::string& line : linesOf(mapping.out)) {
    const std::size_t tab = line.find('\t');
    const std::string path = line.substr(1, tab - 1);  // ":/icons/app.svg" as "/icons/app.svg"
    const std::string file = line.substr(tab + 1);
    const std::string source = "project/" + file;
    // A file that is not among the sources is one the build made, found under the same relative
    // name in build/. This is how the translation gets its expected bytes, and why the mapping is
    // read after the build.
    expected[path] = work.exists(source) ? work.read(source) : work.read("build/" + file);
    paths.insert(path);
  }
  // Pins the number of mapped paths, so that a mapping that could not be parsed, or came out
  // empty, is not taken for a match with an equally empty bundle.
  ASSERT_EQ(expected.size(), 6u) << mapping.out;
  const Dump dump = run("qtapp", {"/", "/icons", "/qml"});
  EXPECT_EQ(dump.resources, expected);
  // The expected names are worked out from rcc's paths and not from the dump, so the listing is
  // checked against an outside source.
  for (const char* folder : {"/", "/icons", "/qml"}) {
    EXPECT_EQ(dump.listings.at(folder), listingOf(paths, folder)) << folder;
  }
  // The comparison above would also hold for a translation that came out empty on both sides; the
  // German word shows that it has content.
  EXPECT_NE(dump.resources.at("/i18n/app_de.qm").find("Anwendung"), std::string::npos);
  // zstd, zlib as gzip; the alias of the zstd file says nothing and is stored as it is, and
  // the note that compression would grow is too.
  storedAs(dump, {{"/images/logo.svg", 1}, {"/i18n/app_de.qm", 2}});
}

// Every path of the resource file glib-compile-resources makes reads back as the bytes it
// stores: xmllint's and json-glib-format's output for the preprocessed files.
TEST_F(EmbedBundleManifestTest, GtkApplicationReadsBackAsGlibStoresIt) {
  // xmllint and json-glib-format are needed twice, by glib-compile-resources for the reference
  // file and by the bundle's own build.
  for (const char* tool :
       {"glib-compile-resources", "gresource", "xmllint", "json-glib-format", "gzip"}) {
    if (!have(tool)) GTEST_SKIP() << "needs " << tool;
  }
  // Makes the reference from the same manifest and sources as the bundle, before the project is
  // configured, so that nothing of Tolven's has a part in it.
  const ProcessResult compiled = runProcess(
      {"glib-compile-resources", "--sourcedir=" + work.file("project/gtk"),
       "--target=" + work.file("app.gresource"), work.file("project/gtk/app.gresource.xml")},
      work.path());
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  const ProcessResult listed = runProcess({"gresource", "list", "app.gresource"}, work.path());
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::map<std::string, std::string> expected;
  std::set<std::string> paths;
  for (const std::string& path : linesOf(listed.out)) {
    // Extracted one path at a time, with the tool's standard output taken as the resource's bytes.
    expected[path] = runProcess({"gresource", "extract", "app.gresource", path}, work.path()).out;
    paths.insert(path);
  }
  // As with rcc's mapping, a fixed count keeps an empty list from passing as agreement.
  ASSERT_EQ(expected.size(), 5u) << listed.out;
  ASSERT_EQ(configure().status, 0);
  const ProcessResult built = build();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const Dump dump = run("gtkapp", {"/org/example/app", "/org/example/app/icons"});
  EXPECT_EQ(dump.resources, expected);
  for (const char* folder : {"/org/example/app", "/org/example/app/icons"}) {
    EXPECT_EQ(dump.listings.at(folder), listingOf(paths, folder)) << folder;
  }
  // The stripped interface is xmllint's own output, not the file.
  ASSERT_EQ(runProcess({"xmllint", "--nonet", "--noblanks", "--output", "stripped.ui",
                        "project/gtk/window.ui"},
                       work.path())
                .status,
            0);
  EXPECT_EQ(dump.resources.at("/org/example/app/window.ui"), work.read("stripped.ui"));
  // Makes sure that stripping changes this file at all; otherwise the check above could not tell a
  // preprocessed file from a plain copy.
  EXPECT_NE(work.read("stripped.ui"), work.read("project/gtk/window.ui"));
  // compressed="true" is gzip, over the stripped file.
  storedAs(dump, {{"/org/example/app/window.ui", 2},
                  {"/org/example/app/icons/scalable/apps/app.svg", 2}});
  // An edited manifest is read again by the next build.
  std::string manifest = work.read("project/gtk/app.gresource.xml");
  // 21 is the length of alias="gtk/style.css", quotes included, so the attribute is replaced
  // exactly. Should the manifest no longer hold that text, find() gives npos and replace() throws,
  // which fails the test at this point.
  manifest.replace(manifest.find("alias=\"gtk/style.css\""), 21, "alias=\"theme.css\"");
  work.write("project/gtk/app.gresource.xml", manifest);
  // build() alone, without configure(): the build itself has to notice the changed manifest and
  // bring the list of paths up to date.
  ASSERT_EQ(build().status, 0);
  const Dump again = run("gtkapp", {});
  EXPECT_EQ(again.resources.count("/org/example/app/theme.css"), 1u);
  // The old path must be gone as well, since a bundle that merely gained the new one would still
  // serve a stale entry.
  EXPECT_EQ(again.resources.count("/org/example/app/gtk/style.css"), 0u);
}

// The compression a manifest asks for becomes the list's third field, as tolven-embed
// reads it (the compressed bytes are the command's work, checked with it).
TEST_F(EmbedBundleManifestTest, CompressionFields) {
  struct Row {
    std::string kind;
    std::string attributes;
    std::string field;  // the third field, "" for none
  };
  // Besides the plain names, the rows fix the mappings that are easy to get wrong: "best" is zstd,
  // zlib is stored as gzip, and a level alone means gzip unless it is 0. compressed="false" gives
  // no field at all, which is not the same as compress=none: it leaves the choice to the call.
  const std::vector<Row> rows = {
      {"QRC", "compress-algo=\"zstd\"", "\tcompress=zstd"},
      {"QRC", "compress-algo=\"best\"", "\tcompress=zstd"},
      {"QRC", "compress-algo=\"zlib\" threshold=\"30\"", "\tcompress=gzip,min-saving=30"},
      {"QRC", "compress-algo=\"none\"", "\tcompress=none"},
      // No compression saves all of the bytes, the threshold of 100 percent.
      {"QRC", "compress-algo=\"zstd\" threshold=\"100\"", "\tcompress=none"},
      {"QRC", "threshold=\"100\"", "\tcompress=none"},
      {"QRC", "compress=\"0\"", "\tcompress=none"},
      {"QRC", "compress=\"9\"", "\tcompress=gzip"},
      {"QRC", "", ""},
      {"GRESOURCE", "compressed=\"true\"", "\tcompress=gzip"},
      {"GRESOURCE", "compressed=\"false\"", ""},
  };
  // All rows share one project, each with its own manifest and bundle, m0, m1 and so on, so a
  // single configure run serves them all.
  std::string calls;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name = std::string("m").append(std::to_string(i));
    const bool qt = rows[i].kind == "QRC";
    work.write(
        "project/" + name + ".xml",
        qt ? "<RCC><qresource><file " + rows[i].attributes + ">dump.cpp</file></qresource></RCC>"
           : "<gresources><gresource><file " + rows[i].attributes +
                 ">dump.cpp</file></gresource></gresources>");
    calls += "tolven_bundle(app " + name + " " + rows[i].kind + " " + name + ".xml)\n";
  }
  // The library has no sources of its own and is never built here; the lists this test reads are
  // there once configuring is done.
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(fields C)\n"
             "find_package(tolven REQUIRED)\nadd_library(app STATIC)\n" +
                 calls);
  const ProcessResult configured = configure();
  ASSERT_EQ(configured.status, 0) << configured.err;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].attributes);
    const std::string list = work.read("build/tolven_bundle/app/m" + std::to_string(i) + ".files");
    // Compares the complete file, so a second line or a stray field fails too. For zlib with
    // threshold 30 the line is "/dump.cpp", a tab, the file's full path, a tab and
    // "compress=gzip,min-saving=30". Without a prefix in the manifest the path still starts with
    // "/".
    EXPECT_EQ(list, "/dump.cpp\t" + work.file("project/dump.cpp") + rows[i].field + "\n");
  }
}

// A call's COMPRESS stores the entries whose manifest says nothing of compression, and
// names the method of GTK's compressed="true" (gzip when it names none); an entry that names
// its own keeps it. The decompressors a manifest alone asks for are linked too.
TEST_F(EmbedBundleManifestTest, CallCompressionAndManifestEntries) {
  for (const char* tool : {"zstd", "gzip"}) {
    if (!have(tool)) GTEST_SKIP() << "needs " << tool;
  }
  // One executable's COMPRESS and the encodings its entries should end up with; paths left out are
  // expected to be identity.
  struct Row {
    std::string compress;  // the call's COMPRESS, "" for none
    std::map<std::string, int> encodings;
  };
  // "/none" is in no row, as an entry that says "none" stays uncompressed even under COMPRESS
  // zstd. "/zlib" and "/zstd" are the same in all four, as they name their own method. "/g/true"
  // follows the call for zstd, yet stays gzip under COMPRESS none, because the entry itself asked
  // to be compressed.
  const std::vector<Row> rows = {
      {"", {{"/zlib", 2}, {"/zstd", 1}, {"/g/true", 2}}},
      {"zstd", {{"/plain", 1}, {"/zlib", 2}, {"/zstd", 1}, {"/g/true", 1}, {"/g/plain", 1}}},
      {"gzip", {{"/plain", 2}, {"/zlib", 2}, {"/zstd", 1}, {"/g/true", 2}, {"/g/plain", 2}}},
      {"none", {{"/zlib", 2}, {"/zstd", 1}, {"/g/true", 2}}},
  };
  // 200 lines of 15 bytes, 3000 in all, that repeat every seven lines, so that both methods shrink
  // them well and storedAs() finds the stored form smaller.
  std::string big;
  for (int line = 0; line < 200; ++line) big += "line " + std::to_string(line % 7) + " of many\n";
  work.write("project/big.txt", big);
  // All the entries are the same file under different aliases, so a difference in how they are
  // stored can come from nothing but their attributes and the call.
  work.write("project/app.qrc",
             "<RCC><qresource><file alias=\"plain\">big.txt</file>"
             "<file alias=\"zlib\" compress-algo=\"zlib\">big.txt</file>"
             "<file alias=\"none\" compress-algo=\"none\">big.txt</file>"
             "<file alias=\"zstd\" compress-algo=\"zstd\">big.txt</file></qresource></RCC>");
  work.write("project/app.gresource.xml",
             "<gresources><gresource prefix=\"/g\"><file alias=\"true\" compressed=\"true\">"
             "big.txt</file><file alias=\"plain\">big.txt</file></gresource></gresources>");
  std::string project =
      "cmake_minimum_required(VERSION 3.25)\nproject(calls C CXX)\n"
      "set(CMAKE_CXX_STANDARD 17)\nfind_package(tolven REQUIRED)\n";
  // One executable for each row, all from the same dump sources and in one project, so configuring
  // and building happen once. Each has its own bundle `res`, which BUNDLE=res makes the dump
  // program read.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name = "app" + std::to_string(i);
    project += "add_executable(" + name + " dump.cpp dump_c.c)\n" + "target_compile_definitions(" +
               name + " PRIVATE BUNDLE=res)\n" + "tolven_bundle(" + name +
               " res QRC app.qrc GRESOURCE app.gresource.xml" +
               (rows[i].compress.empty() ? "" : " COMPRESS " + rows[i].compress) + ")\n";
  }
  work.write("project/CMakeLists.txt", project);
  const ProcessResult configured = configure();
  ASSERT_EQ(configured.status, 0) << configured.err;
  const ProcessResult built = build();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("COMPRESS " + rows[i].compress);
    const Dump dump = run("app" + std::to_string(i), {});
    // Four entries from the QRC and two from the GRESOURCE, whatever COMPRESS says. The check also
    // guards storedAs(), which looks at no path that is missing from the dump.
    ASSERT_EQ(dump.resources.size(), 6u);
    for (const auto& [path, bytes] : dump.resources) EXPECT_EQ(bytes, big) << path;
    storedAs(dump, rows[i].encodings);
  }
}

// A call's COMPRESS and COMPRESS_MIN_SAVING give each manifest entry what it leaves out, a
// setting at a time, as tolven-embed --compress and --compress-min-saving do for --manifest.
TEST_F(EmbedBundleManifestTest, CallSettingsFillWhatAnEntryLeaves) {
  // As in CompressionFields, with the call's own options added in `call`.
  struct Row {
    std::string kind;
    std::string call;
    std::string attributes;
    std::string field;
  };
  // The method and the least saving are settled apart from each other. With COMPRESS zstd
  // COMPRESS_MIN_SAVING 50, an entry that names zlib keeps its method and takes the 50, which
  // gives compress=gzip,min-saving=50. One that names both, zstd and 5, takes nothing from the
  // call. An entry with "none" still gets the call's 40 written beside it.
  const std::vector<Row> rows = {
      {"QRC", "COMPRESS zstd", "threshold=\"30\"", "\tcompress=zstd,min-saving=30"},
      {"QRC", "COMPRESS zstd COMPRESS_MIN_SAVING 50", "compress-algo=\"zlib\"",
       "\tcompress=gzip,min-saving=50"},
      {"QRC", "COMPRESS gzip COMPRESS_MIN_SAVING 50", "compress-algo=\"zstd\" threshold=\"5\"",
       "\tcompress=zstd,min-saving=5"},
      {"QRC", "COMPRESS zstd", "", "\tcompress=zstd"},
      {"QRC", "COMPRESS_MIN_SAVING 40", "compress-algo=\"none\"", "\tcompress=none,min-saving=40"},
      {"GRESOURCE", "COMPRESS_MIN_SAVING 40", "compressed=\"true\"",
       "\tcompress=gzip,min-saving=40"},
      {"GRESOURCE", "COMPRESS zstd COMPRESS_MIN_SAVING 40", "", "\tcompress=zstd,min-saving=40"},
  };
  std::string calls;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string name = std::string("m").append(std::to_string(i));
    const bool qt = rows[i].kind == "QRC";
    work.write(
        "project/" + name + ".xml",
        qt ? "<RCC><qresource><file " + rows[i].attributes + ">dump.cpp</file></qresource></RCC>"
           : "<gresources><gresource><file " + rows[i].attributes +
                 ">dump.cpp</file></gresource></gresources>");
    // The call's options follow the manifest's name, where tolven_bundle() reads them as settings
    // of the whole call.
    calls += "tolven_bundle(app " + name + " " + rows[i].kind + " " + name + ".xml " +
             rows[i].call + ")\n";
  }
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(fields C)\n"
             "find_package(tolven REQUIRED)\nadd_library(app STATIC)\n" +
                 calls);
  const ProcessResult configured = configure();
  ASSERT_EQ(configured.status, 0) << configured.err;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].call + " " + rows[i].attributes);
    const std::string list = work.read("build/tolven_bundle/app/m" + std::to_string(i) + ".files");
    EXPECT_EQ(list, "/dump.cpp\t" + work.file("project/dump.cpp") + rows[i].field + "\n");
  }
}

// Every entry that cannot be taken is told with its manifest's line, all in one run.
TEST_F(EmbedBundleManifestTest, RefusedEntriesNameTheirLine) {
  // A manifest, the call's options and the messages wanted for it. Each message starts with the
  // line number, so a wrong line fails just as wrong wording does.
  struct Row {
    std::string label;
    std::string kind;
    std::string manifest;
    std::vector<std::string> messages;  // after "tolven_bundle: <manifest>:"
    std::string options = "";           // of the call, after the manifest
  };
  const std::vector<Row> rows = {
      {"unknown element",
       "QRC",
       "<RCC>\n<qresource>\n<files>dump.cpp</files>\n</qresource></RCC>",
       {"3: the element <files> is not known; <qresource> holds <file> elements"}},
      {"lang",
       "QRC",
       "<RCC>\n<qresource lang=\"de\">\n<file>dump.cpp</file></qresource></RCC>",
       {"2: lang=\"de\" is not supported: a bundle has no locale to pick files by"}},
      {"to-pixdata",
       "GRESOURCE",
       "<gresources><gresource>\n<file preprocess=\"to-pixdata\">dump.cpp</file>\n"
       "</gresource></gresources>",
       {"2: preprocess=\"to-pixdata\" is not supported"}},
      {"missing file",
       "GRESOURCE",
       "<gresources>\n<gresource prefix=\"/a\">\n\n<file>absent.png</file>\n"
       "</gresource></gresources>",
       {"4: 'absent.png' does not exist (looked for '"}},
      // glib keeps the doubled '/' in front of the path it stores.
      {"doubled slash in front",
       "GRESOURCE",
       "<gresources>\n<gresource prefix=\"//org\">\n<file>dump.cpp</file>\n"
       "</gresource></gresources>",
       {"3: the path '//org/dump.cpp' has an empty, '.' or '..' part"}},
      {"malformed",
       "QRC",
       "<RCC>\n<qresource>\n<file>dump.cpp</qresource>\n</RCC>",
       {"3: </qresource> closes no open element; the manifest is not well-formed XML"}},
      {"unknown entity",
       "QRC",
       "<RCC><qresource>\n\n<file>a&nbsp;b</file></qresource></RCC>",
       {"3: the entity '&nbsp;' is not known"}},
      {"two groups of one path",
       "QRC",
       "<RCC>\n<qresource prefix=\"/p\">\n<file>dump.cpp</file>\n</qresource>\n"
       "<qresource prefix=\"/p/\">\n<file>dump.cpp</file>\n</qresource>\n</RCC>",
       {"6: the path '/p/dump.cpp' is that of line 3 too"}},
      {"several at once",
       "GRESOURCE",
       "<?xml version=\"1.0\"?>\n<!-- comment <file> -->\n<gresources>\n"
       "<gresource prefix='/x'>\n<file>gone.txt</file>\n<file compressed=\"yes\">dump.cpp</file>\n"
       "<file preprocess=\"strip\">dump.cpp</file>\n<icon>dump.cpp</icon>\n"
       "</gresource></gresources>",
       {"5: 'gone.txt' does not exist", "6: compressed=\"yes\" is neither true nor false",
        "7: preprocess=\"strip\" is not known", "8: the element <icon> is not known"}},
      {"compression in an ASSEMBLER bundle",
       "QRC",
       "<RCC><qresource>\n<file compress-algo=\"zstd\">dump.cpp</file>\n"
       "<file compress-algo=\"none\" alias=\"b\">dump.cpp</file>\n"
       "<file compress=\"9\" alias=\"c\">dump.cpp</file></qresource></RCC>",
       {"2: 'dump.cpp' is to be stored compressed (compress=zstd), which an ASSEMBLER bundle "
        "does not do: it stores the files as they are; drop ASSEMBLER or the compression",
        "4: 'dump.cpp' is to be stored compressed (compress=gzip)"},
       " ASSEMBLER"},
      {"GTK compression in an ASSEMBLER bundle",
       "GRESOURCE",
       "<gresources><gresource>\n\n<file compressed=\"true\">dump.cpp</file>\n"
       "</gresource></gresources>",
       {"3: 'dump.cpp' is to be stored compressed (compress=gzip), which an ASSEMBLER bundle"},
       " ASSEMBLER"},
  };
  // The checks inside are EXPECTs, so one row that fails does not hide the rest.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    work.write("project/bad.xml", row.manifest);
    work.write("project/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(bad C)\n"
               "find_package(tolven REQUIRED)\nadd_library(app STATIC)\n"
               "tolven_bundle(app res " +
                   row.kind + " bad.xml" + row.options + ")\n");
    // Each row starts from nothing, so that no cache or list of the row before it can affect what
    // is told.
    fs::remove_all(work.file("build"));
    const ProcessResult refused = configure();
    EXPECT_NE(refused.status, 0);
    // CMake wraps long message texts, so the search is made in the folded form. A failure prints
    // the error as it came.
    const std::string err = folded(refused.err);
    for (const std::string& message : row.messages) {
      const std::string whole = "tolven_bundle: " + work.file("project/bad.xml") + ":" + message;
      EXPECT_NE(err.find(whole), std::string::npos) << whole << "\n" << refused.err;
    }
    // Wanted in each row besides the entry's own line: the message that stops the run names the
    // bundle.
    EXPECT_NE(err.find("bundle 'res' has manifest entries it cannot take"), std::string::npos)
        << refused.err;
  }
}

// A file outside the manifest's folder by "../", a link, names with spaces and quotes: each
// at the path rcc or glib gives it, read back; a ';', which no rule carries, told.
TEST_F(EmbedBundleManifestTest, HostileEntries) {
  // rcc is not required here; its mapping is an extra check at the end where it is installed.
  if (!have("xmllint")) GTEST_SKIP() << "needs xmllint (Debian: libxml2-utils)";
  fs::create_directories(work.file("project/res/sub"));
  work.write("project/res/up.txt", "up");
  work.write("project/res/sub/read me.txt", "spaces");
  work.write("project/res/sub/\"q\" 'a'.txt", "quotes");
  work.write("project/outside.txt", "linked");
  work.write("project/res/sub/cost$5.txt", "dollar");
  // Has indentation and line ends to strip, so the preprocessed result differs from the file, and
  // a '#' in its name that has to survive the build rule.
  work.write("project/res/sub/a#b.xml", "<a>\n  <b/>\n</a>\n");
  // The link lies in the manifest's folder and its target outside. The bundle path is expected to
  // use the link's name, "link.txt", with the target's bytes.
  fs::create_symlink(work.file("project/outside.txt"), work.file("project/res/sub/link.txt"));
  // Shared by both manifests. The quotes are written as references, so the readers have to resolve
  // them before they look for the file.
  const std::string entries =
      "<file>link.txt</file><file>read me.txt</file><file>&quot;q&quot; &apos;a&apos;.txt</file>"
      "<file>cost$5.txt</file>";
  // The prefix has no leading slash and is expected to come out as "/p". The "../" has no alias
  // here and is to vanish from the path, giving "/p/up.txt"; the GTK manifest names the path with
  // an alias instead.
  work.write("project/res/sub/app.qrc", "<RCC><qresource prefix=\"p\"><file>../up.txt</file>" +
                                            entries + "</qresource></RCC>");
  work.write("project/res/sub/app.gresource.xml",
             "<gresources><gresource prefix=\"/g\"><file alias=\"up.txt\">../up.txt</file>" +
                 entries +
                 "<file preprocess=\"xml-stripblanks\">a#b.xml</file></gresource></gresources>");
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(hostile C CXX)\n"
             "set(CMAKE_CXX_STANDARD 17)\nfind_package(tolven REQUIRED)\n"
             "add_executable(qtapp dump.cpp dump_c.c)\n"
             "target_compile_definitions(qtapp PRIVATE BUNDLE=qtres)\n"
             "tolven_bundle(qtapp qtres QRC res/sub/app.qrc)\n"
             "add_executable(gtkapp dump.cpp dump_c.c)\n"
             "target_compile_definitions(gtkapp PRIVATE BUNDLE=gtkres)\n"
             "tolven_bundle(gtkapp gtkres GRESOURCE res/sub/app.gresource.xml)\n");
  ASSERT_EQ(configure().status, 0);
  const ProcessResult built = build();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  // The expected paths are written out by hand, so this part of the test holds without rcc.
  const std::map<std::string, std::string> qt = {{"/p/up.txt", "up"},
                                                 {"/p/link.txt", "linked"},
                                                 {"/p/read me.txt", "spaces"},
                                                 {"/p/\"q\" 'a'.txt", "quotes"},
                                                 {"/p/cost$5.txt", "dollar"}};
  EXPECT_EQ(run("qtapp", {}).resources, qt);
  // xmllint puts an XML declaration in front and a line end behind, which is why the stripped file
  // is more than its elements.
  const std::map<std::string, std::string> gtk = {
      {"/g/up.txt", "up"},          {"/g/link.txt", "linked"},
      {"/g/read me.txt", "spaces"}, {"/g/\"q\" 'a'.txt", "quotes"},
      {"/g/cost$5.txt", "dollar"},  {"/g/a#b.xml", "<?xml version=\"1.0\"?>\n<a><b/></a>\n"}};
  EXPECT_EQ(run("gtkapp", {}).resources, gtk);
  // Checks the hand-written paths above against rcc. The ':' in front and the tab behind make the
  // match cover the complete path and not a part of a longer one.
  if (fs::exists(kRcc)) {
    const ProcessResult mapping =
        runProcess({kRcc, "--list-mapping", "app.qrc"}, work.file("project/res/sub"));
    for (const auto& [path, bytes] : qt) {
      EXPECT_NE(mapping.out.find(":" + path + "\t"), std::string::npos) << path << mapping.out;
    }
  }

  // A ';', which no rule carries, told by line.
  work.write("project/res/sub/app.qrc",
             "<RCC><qresource>\n<file>semi;colon.txt</file></qresource></RCC>");
  // Runs in the same build folder, so this is a project that was configured once and whose
  // manifest then went bad. The file named was never made, yet the message wanted is about the
  // ';'.
  const ProcessResult refused = configure();
  EXPECT_NE(refused.status, 0);
  const std::string err = folded(refused.err);
  EXPECT_NE(err.find("tolven_bundle: " + work.file("project/res/sub/app.qrc") +
                     ":2: 'semi;colon.txt' holds ';'"),
            std::string::npos)
      << refused.err;
}

// The CMake reader and tolven-embed's own (readManifest) over the same manifests: both take
// each one with the same paths and settings, or both refuse it at the same lines; where both
// take it, rcc and glib-compile-resources give the same paths.
TEST_F(EmbedBundleManifestTest, ReadersAgree) {
  // One manifest that both readers get, byte for byte.
  struct Row {
    std::string label;
    std::string manifest;            // written as project/res/m.xml
    std::vector<std::string> files;  // under project/res/, made first
  };
  const std::string qt = "<RCC>\n<qresource prefix=\"/p\">\n";
  const std::string qtEnd = "\n</qresource>\n</RCC>\n";
  const std::string gtk = "<gresources>\n<gresource prefix=\"/g\">\n";
  const std::string gtkEnd = "\n</gresource>\n</gresources>\n";
  // No outcome is written down here: a row asks just that the two readers do the same. The files
  // exist so that an entry is not refused merely for a missing one; "sub/x" is there to make the
  // folder that "sub/../a.txt" goes through.
  const std::vector<Row> rows = {
      {"plain", qt + "<file>a.txt</file>" + qtEnd, {"a.txt"}},
      {"backslash", qt + "<file>back\\slash.txt</file>" + qtEnd, {"back\\slash.txt"}},
      {"CDATA", gtk + "<file><![CDATA[a<b&c]]>.txt</file>" + gtkEnd, {"a<b&c.txt"}},
      {"comment holding a tag",
       gtk + "<!-- <file>no.txt</file> -->\n<file>a.txt</file>" + gtkEnd,
       {"a.txt"}},
      {"CR LF", "<RCC>\r\n<qresource>\r\n\r\n<file>a&nbsp;b</file>\r\n</qresource></RCC>\r\n", {}},
      {"alias of empty, '.' and '..' parts",
       qt + "<file alias=\"./d//e/../f.txt\">a.txt</file>" + qtEnd,
       {"a.txt"}},
      {"GTK '..'", gtk + "<file>sub/../a.txt</file>" + gtkEnd, {"a.txt", "sub/x"}},
      {"brackets across a folder", qt + "<file>x[/y].txt</file>" + qtEnd, {"x[/y].txt"}},
      {"non-ASCII and references",
       qt + "<file>gr\xC3\xBC&#xDF;e&amp;&#38;.txt</file>" + qtEnd,
       {"gr\xC3\xBC\xC3\x9F"
        "e&&.txt"}},
      {"reference out of range", qt + "<file>a&#99999999999999999999;b</file>" + qtEnd, {}},
      {"reference to a control", qt + "<file>a&#1;b</file>" + qtEnd, {"a\x01b"}},
      {"line end in an alias",
       qt + "<file alias=\"two\nlines\r\n\tand a tab.txt\">a.txt</file>" + qtEnd,
       {"a.txt"}},
      {"GTK prefix without a slash",
       "<gresources><gresource prefix=\"org/app\"><file>a.txt</file></gresource></gresources>",
       {"a.txt"}},
      {"'..' out of the prefix",
       qt + "<file>../up.txt</file><file alias=\"../../x/../y.txt\">../up.txt</file>" + qtEnd,
       {"../up.txt"}},
      {"compress levels",
       qt +
           "<file compress=\"0\">a.txt</file><file compress=\"9\" alias=\"b\">a.txt</file>"
           "<file compress=\"-1\" alias=\"c\">a.txt</file>" +
           qtEnd,
       {"a.txt"}},
      {"compress level out of range", qt + "<file compress=\"99\">a.txt</file>" + qtEnd, {"a.txt"}},
      {"compress level beside compress-algo",
       qt + "<file compress-algo=\"zstd\" compress=\"x\">a.txt</file>" + qtEnd,
       {"a.txt"}},
      {"text in a group",
       qt + "<file>a.txt</file>\n  stray <file>b.txt</file>" + qtEnd,
       {"a.txt", "b.txt"}},
      {"text after the root", qt + "<file>a.txt</file>" + qtEnd + "\n\ntail\n", {"a.txt"}},
      {"CDATA in a group", gtk + "<![CDATA[a.txt]]><file>a.txt</file>" + gtkEnd, {"a.txt"}},
      {"text in an unknown element",
       gtk + "<icon>\nx</icon><file>a.txt</file>" + gtkEnd,
       {"a.txt"}},
      {"a byte order mark", "\xEF\xBB\xBF" + qt + "<file>a.txt</file>" + qtEnd, {"a.txt"}},
      {"empty Qt alias", qt + "<file alias=\"\">a.txt</file>" + qtEnd, {"a.txt"}},
      {"empty GTK alias", gtk + "<file alias=''>a.txt</file>" + gtkEnd, {"a.txt"}},
      {"GTK '.' after a '['", gtk + "<file>x[/./y]</file>" + gtkEnd, {"x[/y]"}},
      {"unknown entity", qt + "\n<file>a&nbsp;b</file>" + qtEnd, {}},
  };
  ASSERT_EQ(configure().status, 0);  // once, so that each row reuses the compiler checks
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    for (const std::string& file : row.files) {
      // Some names hold a '/', as "x[/y].txt", which is the file "y].txt" in a folder "x[", so the
      // parent has to be made first. "../up.txt" ends up beside res/. Files of earlier rows are
      // left in place.
      fs::create_directories(fs::path(work.file("project/res/" + file)).parent_path());
      work.write("project/res/" + file, file);
    }
    work.write("project/res/m.xml", row.manifest);
    const bool isQt = row.manifest.find("<RCC>") != std::string::npos;
    work.write("project/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(agree C)\n"
               "find_package(tolven REQUIRED)\nadd_library(app STATIC)\n"
               "tolven_bundle(app res " +
                   std::string(isQt ? "QRC" : "GRESOURCE") + " res/m.xml)\n");
    // build/ is kept between rows for speed, so the list of the row before would still be there.
    // Without this, a run that wrote none could be judged by the old one.
    fs::remove(work.file("build/tolven_bundle/app/res.files"));
    const ProcessResult configured = configure();
    const std::string name = work.file("project/res/m.xml");
    // Called in this process, with the same path and text the CMake reader gets.
    const embed::Manifest read = embed::readManifest(name, row.manifest);
    // What each reader makes of it: "PATH\tSETTINGS" a line, or the lines it refuses.
    std::set<std::string> cmake;
    // Filled in the same form as `cmake`. When one reader takes a manifest and the other refuses
    // it, one set holds paths and the other "refused at line ..." entries, so they cannot be
    // equal.
    std::set<std::string> cxx;
    if (configured.status == 0) {
      for (const std::string& line : linesOf(work.read("build/tolven_bundle/app/res.files"))) {
        const std::size_t tab = line.find('\t');
        // A list line is the path, the file and perhaps the settings. The file is dropped, as the
        // other side does not report it in this form, and absent settings become "", so "/p/a.txt"
        // with none gives the path and a bare tab on both sides.
        const std::size_t settings = line.find('\t', tab + 1);
        cmake.insert(line.substr(0, tab) + "\t" +
                     (settings == std::string::npos ? "" : line.substr(settings + 1)));
      }
    } else {
      // The path goes into a pattern, so its special characters, such as the '.' of "m.xml", are
      // escaped first: "$&" in the replacement stands for the character matched. What follows
      // picks up the number between two colons.
      const std::regex at(std::regex_replace(name, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                          ":([0-9]+):");
      const std::string err = folded(configured.err);
      for (auto it = std::sregex_iterator(err.begin(), err.end(), at); it != std::sregex_iterator();
           ++it) {
        // Takes the line alone and not the wording, as the two readers need not phrase an error
        // alike. Two errors on one line become a single entry, here and in `cxx`.
        cmake.insert("refused at line " + (*it)[1].str());
      }
    }
    if (read.errors.empty()) {
      for (const embed::ManifestEntry& entry : read.entries) {
        cxx.insert(entry.path + "\t" + entry.settings);
      }
    } else {
      for (const embed::ManifestError& error : read.errors) {
        cxx.insert("refused at line " + std::to_string(error.line));
      }
    }
    EXPECT_EQ(cmake, cxx) << configured.err;
    // Asking rcc or glib makes sense just for manifests that were taken by both readers.
    if (configured.status != 0 || !read.errors.empty()) continue;
    // And where both take it, the paths are those its own tool gives.
    std::set<std::string> paths;
    // From here on the paths alone are compared, since the tools' lists say nothing of Tolven's
    // settings.
    for (const embed::ManifestEntry& entry : read.entries) paths.insert(entry.path);
    std::set<std::string> peer;
    if (isQt && fs::exists(kRcc)) {
      const ProcessResult mapping =
          runProcess({kRcc, "--list-mapping", "m.xml"}, work.file("project/res"));
      // rcc refuses levels outside its algorithm's range (compress="0"), which both readers
      // take as a file left uncompressed.
      if (mapping.status != 0) continue;
      for (const std::string& line : linesOf(mapping.out)) {
        // Takes off the ':' in front and cuts at the tab. In ":/p/a.txt" the tab follows at 9, so
        // 8 characters are taken, "/p/a.txt".
        peer.insert(line.substr(1, line.find('\t') - 1));
      }
    } else if (!isQt && have("glib-compile-resources") && have("gresource")) {
      // Unlike with rcc above, a refusal by glib fails the test: a GTK manifest that both readers
      // take has to be one that glib takes too.
      ASSERT_EQ(runProcess({"glib-compile-resources", "--target=m.gresource", "m.xml"},
                           work.file("project/res"))
                    .status,
                0);
      const ProcessResult listed =
          runProcess({"gresource", "list", "m.gresource"}, work.file("project/res"));
      for (const std::string& line : linesOf(listed.out)) peer.insert(line);
    } else {
      // Without the tool for this kind the row ends with the agreement of the two readers;
      // comparing with an empty `peer` would fail it for no reason.
      continue;
    }
    EXPECT_EQ(paths, peer);
  }
}

// ALIAS: one file under several paths, beside FILES; PREPROCESS over a group's files, by a
// named step and by any command, names with spaces and an argument holding ';' passed as one
// argument each.
TEST_F(EmbedBundleManifestTest, AliasAndPreprocess) {
  if (!have("xmllint")) GTEST_SKIP() << "needs xmllint (Debian: libxml2-utils)";
  fs::create_directories(work.file("project/web"));
  // A name with a space, and indentation that xml-stripblanks has something to do on.
  work.write("project/web/page one.html", "<html>\n  <body>\n    <p>one</p>\n  </body>\n</html>\n");
  work.write("project/web/app.js", "let x = 1;\n");
  // A preprocessing step that needs nothing but CMake: it reads IN and writes it in capitals to
  // OUT.
  work.write("project/upper.cmake",
             "file(READ \"${IN}\" text)\nstring(TOUPPER \"${text}\" text)\n"
             "file(WRITE \"${OUT}\" \"${text}\")\n");
  // Four calls add to one bundle, kept apart by their prefixes. BASE shortens the paths of FILES,
  // while an ALIAS path is taken as written behind PREFIX. In the last call the script for sh
  // holds a ';', which CMake would take for a list separator if it were not guarded; the "sh"
  // after it is $0, so the input is $1 and the output $2. `test -s` fails the step when the output
  // is empty.
  work.write("project/CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\nproject(alias C CXX)\n"
             "set(CMAKE_CXX_STANDARD 17)\nfind_package(tolven REQUIRED)\n"
             "add_executable(app dump.cpp dump_c.c)\n"
             "target_compile_definitions(app PRIVATE BUNDLE=res)\n"
             "tolven_bundle(app res BASE web PREFIX / FILES \"web/page one.html\"\n"
             "  ALIAS index.html \"web/page one.html\" js/main.js web/app.js lib/app.js "
             "web/app.js)\n"
             "tolven_bundle(app res BASE web PREFIX /min/ PREPROCESS xml-stripblanks\n"
             "  ALIAS page.html \"web/page one.html\")\n"
             "tolven_bundle(app res BASE web PREFIX /up/ PREPROCESS COMMAND \"${CMAKE_COMMAND}\"\n"
             "  -DIN=@INPUT@ -DOUT=@OUTPUT@ -P \"${CMAKE_CURRENT_SOURCE_DIR}/upper.cmake\"\n"
             "  FILES web/app.js \"web/page one.html\")\n"
             "tolven_bundle(app res BASE web PREFIX /semi/ PREPROCESS COMMAND sh -c\n"
             "  \"tr a-z A-Z < \\\"$1\\\" > \\\"$2\\\"; test -s \\\"$2\\\"\" sh @INPUT@ @OUTPUT@\n"
             "  FILES web/app.js)\n");
  const ProcessResult configured = configure();
  ASSERT_EQ(configured.status, 0) << configured.err;
  const ProcessResult built = build();
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  // The reference is made by xmllint directly, with the options the GTK test uses for its stripped
  // interface.
  ASSERT_EQ(runProcess({"xmllint", "--nonet", "--noblanks", "--output", "stripped.html",
                        "project/web/page one.html"},
                       work.path())
                .status,
            0);
  const std::string page = work.read("project/web/page one.html");
  // Holds all nine... paths of the four calls, so a path lost when a later call adds to the bundle
  // would show. "web/app.js" appears under two aliases, and the page both from FILES and as
  // "/index.html".
  const std::map<std::string, std::string> expected = {
      {"/page one.html", page},
      {"/index.html", page},
      {"/js/main.js", "let x = 1;\n"},
      {"/lib/app.js", "let x = 1;\n"},
      {"/min/page.html", work.read("stripped.html")},
      {"/up/app.js", "LET X = 1;\n"},
      {"/up/page one.html", "<HTML>\n  <BODY>\n    <P>ONE</P>\n  </BODY>\n</HTML>\n"},
      {"/semi/app.js", "LET X = 1;\n"}};
  EXPECT_EQ(run("app", {}).resources, expected);
  // An edited input is preprocessed again.
  work.write("project/web/app.js", "let y = 2;\n");
  // Again without configure(): the preprocessing has to be a build step that depends on its input.
  ASSERT_EQ(build().status, 0);
  EXPECT_EQ(run("app", {}).resources.at("/up/app.js"), "LET Y = 2;\n");

  // A single call and a part of the message it must stop with.
  struct Refusal {
    std::string call;
    std::string message;
  };
  // The second call has an odd number of values, so "b.js" is left without a file. The path rules
  // apply to the path joined with PREFIX: "e/." behind "/d/" is told as "/d/e/.". A command
  // without @OUTPUT@ is refused when configuring, as nothing would say where its result goes.
  const std::vector<Refusal> refusals = {
      {"tolven_bundle(app res FILES web/app.js ALIAS web/app.js \"web/page one.html\")",
       "both give the path 'web/app.js' in bundle 'res'"},
      {"tolven_bundle(app res ALIAS a.js web/app.js b.js)",
       "tolven_bundle: ALIAS of bundle 'res' takes pairs of a path and a file; the last path "
       "has no file"},
      {"tolven_bundle(app res ALIAS \"\" web/app.js)",
       "tolven_bundle: ALIAS of bundle 'res' gives 'web/app.js' an empty path"},
      {"tolven_bundle(app res PREFIX / ALIAS a//b.js web/app.js)",
       "tolven_bundle: the ALIAS path 'a//b.js' of bundle 'res' gives '/a//b.js', which has an "
       "empty, '.' or '..' part; a bundle path is names joined by '/'"},
      {"tolven_bundle(app res ALIAS ../c.js web/app.js)",
       "the ALIAS path '../c.js' of bundle 'res' gives '../c.js', which has an empty"},
      {"tolven_bundle(app res PREFIX /d/ ALIAS e/. web/app.js)",
       "the ALIAS path 'e/.' of bundle 'res' gives '/d/e/.', which has an empty"},
      {"tolven_bundle(app res ALIAS a.js web/absent.js)",
       "tolven_bundle: '" + work.file("project/web/absent.js") + "' does not exist"},
      {"tolven_bundle(app res ALIAS a.js web)", "tolven_bundle: 'web' is a folder"},
      {"tolven_bundle(app res PREPROCESS strip FILES web/app.js)",
       "tolven_bundle: PREPROCESS 'strip' is not known"},
      {"tolven_bundle(app res PREPROCESS COMMAND cat @INPUT@ FILES web/app.js)",
       "has no @OUTPUT@, the file it is to write"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.call);
    // Replaces the project above by a library and the one call, so an error can come from nothing
    // else.
    work.write("project/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\nproject(alias C)\n"
               "find_package(tolven REQUIRED)\nadd_library(app STATIC)\n" +
                   refusal.call + "\n");
    // A fresh build folder, as the first project was configured and built in this one with the
    // same target name.
    fs::remove_all(work.file("build"));
    const ProcessResult refused = configure();
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(folded(refused.err).find(refusal.message), std::string::npos) << refused.err;
  }
}

}  // namespace
}  // namespace tolven::testing
