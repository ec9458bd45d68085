// A bundle's C++ interface as code written for cmrc uses it: folders that exist or not,
// their direct entries, files under a folder and never under a look-alike sibling, a missing
// resource that is safe to touch (run under the sanitizers) or throws ENOENT, a resource as
// a range of bytes, and the bundle as a value that code can take without knowing its name.

#include <gtest/gtest.h>

#include <filesystem>

#include "embed_runner.hpp"

namespace tolven::testing {
namespace {

// Builds `command` (a compiler and its arguments) into app in `work`, runs it, and expects it
// to succeed with `expected` as its output.
void expectProgramWrites(const TempFolder& work, std::vector<std::string> command,
                         const std::string& expected) {
  // `command` is taken by value, so the output name added here does not reach the caller's list,
  // which may serve again for the next compiler.
  command.insert(command.end(), {"-o", "app"});
  const ProcessResult built = runProcess(command, work.path());
  // ASSERT_EQ returns from this helper alone, and the caller's loop goes on to its next compiler.
  // Returning here matters: the folder may still hold the app of an earlier build, and running
  // that would report on the wrong compiler.
  ASSERT_EQ(built.status, 0) << built.err;
  const ProcessResult run = runProcess({work.file("app")}, work.path());
  // Status and output are both EXPECTs, so one failure shows both. The status is what tells of a
  // report from the address sanitizer, which ends the program with a non-zero code; its text is in
  // err.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

namespace fs = std::filesystem;

// The program writes one line for each question it asks, and the test compares the whole output
// with kExpected, so a change to a printf here needs the same change there. The static_asserts ask
// some of the same questions at compile time, so the lookups must work as constexpr functions as
// well as at run time. Its loop over the missing resource reads an empty range, which under the
// sanitizers shows that begin() and end() can be used without a test first.
constexpr const char* kProgram =
    R"cpp(#include <cstdio>
#include <system_error>

#include "web.h"
// After a bundle header that holds the same types: nothing is defined twice.
#include <tolven/bundle.hpp>

// Knows no bundle's name.
static std::size_t filesUnder(const tolven::bundle& files, std::string_view folder) {
  std::size_t count = 0;
  for (const tolven::resource& file : files.under(folder)) count += file ? 1 : 0;
  return count;
}

static_assert(web::is_directory("/img") && web::is_directory("/img/") && web::is_directory("/"));
static_assert(!web::is_directory("/im") && !web::is_directory("/img.png"));
static_assert(web::exists("/img.png") && web::exists("/img2") && !web::exists("/nope"));

int main() {
  for (const char* path : {"/img", "/img/", "/img2", "/img.png", "/im", "/", "", "/img/icons"}) {
    std::printf("is_directory %s %d exists %d\n", path, web::is_directory(path), web::exists(path));
  }
  for (const char* folder : {"/", "/img", "/img/icons/", "/img2", "/nope"}) {
    std::printf("list %s:", folder);
    for (const tolven::entry& entry : web::list(folder)) {
      std::printf(" %c %.*s %.*s", entry.is_directory() ? 'd' : 'f',
                  static_cast<int>(entry.name().size()), entry.name().data(),
                  static_cast<int>(entry.path().size()), entry.path().data());
    }
    std::printf("\n");
  }
  std::printf("under /img:");
  for (const tolven::resource& file : web::under("/img")) {
    std::printf(" %.*s", static_cast<int>(file.path().size()), file.path().data());
  }
  std::printf("\nunder handle %zu %zu\n", filesUnder(web::bundle(), "/img"),
              filesUnder(web::bundle(), ""));
  const tolven::resource missing = web::find("/nope");
  std::size_t bytes = 0;
  for (unsigned char byte : missing) bytes += byte;
  std::printf("missing %d %zu %zu %zu %d %zu\n", static_cast<bool>(missing),
              missing.size(), missing.text().size(), missing.path().size(),
              missing.begin() == missing.end(), bytes);
  std::size_t sum = 0;
  for (unsigned char byte : web::find("/index.html")) sum += byte;
  std::printf("index sum %zu\n", sum);
  try {
    web::open("/nope");
    std::printf("open did not throw\n");
  } catch (const std::system_error& error) {
    std::printf("open %d %s\n", error.code() == std::errc::no_such_file_or_directory, error.what());
  }
  std::printf("open found %zu\n", web::open("/img.png").size());
  return 0;
}
)cpp";

// Entries come in byte order of the full paths, so img.png stands before the folder img ('.' is
// 46, '/' is 47) and img2 after it ('2' is 50). The line with two spaces is the empty path, which
// names the root as "/" does. "under handle 3 7" counts three files below /img and all seven below
// the root. The index sum is that of "<p>": 60 + 112 + 62 = 234. The last number is the size of
// the three bytes "png".
constexpr const char* kExpected =
    "is_directory /img 1 exists 1\n"
    "is_directory /img/ 1 exists 1\n"
    "is_directory /img2 1 exists 1\n"
    "is_directory /img.png 0 exists 1\n"
    "is_directory /im 0 exists 0\n"
    "is_directory / 1 exists 1\n"
    "is_directory  1 exists 1\n"
    "is_directory /img/icons 1 exists 1\n"
    "list /: d css /css f img.png /img.png d img /img d img2 /img2 f index.html /index.html\n"
    "list /img: d icons /img/icons f logo.png /img/logo.png\n"
    "list /img/icons/: f close.svg /img/icons/close.svg f open.svg /img/icons/open.svg\n"
    "list /img2: f b.png /img2/b.png\n"
    "list /nope:\n"
    "under /img: /img/icons/close.svg /img/icons/open.svg /img/logo.png\n"
    "under handle 3 7\n"
    "missing 0 0 0 0 1 0\n"
    "index sum 234\n"
    "open 1 /nope: No such file or directory\n"
    "open found 3\n";

// Builds a small tree on disk, embeds it as the bundle web, then compiles kProgram against the
// generated code with each C++ compiler in turn. The tree is picked for look-alikes: the folder
// img, the folder img2 and the file img.png share their first letters, so a prefix test that
// ignored the '/' would mix them up.
TEST(EmbedBundleApiTest, FoldersEntriesAndMissingResourcesAsCmrcUsersExpect) {
  TempFolder work;
  for (const char* file : {"img/logo.png", "img/icons/close.svg", "img/icons/open.svg",
                           "img2/b.png", "img.png", "index.html", "css/site.css"}) {
    // The file's folder has to be there before the file is written; static/img/icons, for one, is
    // two levels below static.
    fs::create_directories(fs::path(work.file(std::string("static/") + file)).parent_path());
    // The content of index.html differs from the others so that the byte sum printed for it can
    // come from that file alone.
    work.write(std::string("static/") + file, file == std::string("index.html") ? "<p>" : "png");
  }
  // With --base static and --prefix /, the file static/img/logo.png becomes the path
  // /img/logo.png. The files are named here in another order than the one kExpected lists them in,
  // so the order of the output is the tool's work and not that of the command line.
  const ProcessResult made =
      embed({"--bundle", "web", "--base", "static", "--prefix", "/", "--output-dir", "gen",
             "static/img/logo.png", "static/img/icons/close.svg", "static/img/icons/open.svg",
             "static/img2/b.png", "static/img.png", "static/index.html", "static/css/site.css"},
            work.path());
  ASSERT_EQ(made.status, 0) << made.err;
  work.write("main.cpp", kProgram);
  std::vector<std::string> data;
  // The tool writes an index, gen/web.c, and one numbered source for each file, here web.0.c to
  // web.6.c. The bound has to follow the number of files embedded above, or the link lacks some of
  // the data.
  for (int i = 0; i < 7; ++i) data.push_back("gen/web." + std::to_string(i) + ".c");
  for (const std::string& compiler : splitList(TOLVEN_CXX_COMPILERS)) {
    for (const char* standard : {"-std=c++17", "-std=c++20"}) {
      // -x c++ holds for the sources that come after it, so the generated .c files must stand
      // behind it, and the data files are added at the end for that reason. main.cpp needs no such
      // help and stands in front.
      SCOPED_TRACE(compiler + " " + standard);
      // The C sources compiled as C++ too: one compiler for the whole program.
      std::vector<std::string> command = {compiler,   standard,
                                          "-Wall",    "-Wextra",
                                          "-Werror",  "-fsanitize=address,undefined",
                                          "-Igen",    "-I" TOLVEN_SOURCE_DIR "/include",
                                          "main.cpp", "-x",
                                          "c++",      "gen/web.c"};
      command.insert(command.end(), data.begin(), data.end());
      expectProgramWrites(work, command, kExpected);
    }
  }
}

// Each row of the README's "Coming from cmrc" table as code written for cmrc does it, with a
// bundle of the table's PREFIX /www (web) and one that keeps cmrc's paths, PREFIX www (app).
constexpr const char* kCmrcRowsProgram = R"cpp(#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "app.h"
#include "web.h"

static void show(const char* row, const std::string& text) {
  std::printf("%s [%s]\n", row, text.c_str());
}

int main() {
  const tolven::bundle fs = web::bundle();
  // file.begin(), file.end(): chars, as cmrc's.
  const tolven::resource file = fs.open("/www/index.html");
  show("string", std::string(file.begin(), file.end()));
  show("cbegin", std::string(file.cbegin(), file.cend()));
#if __cplusplus >= 202002L
  show("view", std::string(std::string_view(file.begin(), file.end())));
#else
  show("view", std::string(std::string_view(file.begin(), file.size())));
#endif
  // Code written when find() gave a pointer.
  const auto found = web::find("/www/index.html");
  std::printf("arrow %zu %zu\n", found->size(), found->text().size());
  // Paths as cmrc reads them: '/' at either end and doubled ones do not matter.
  for (const char* path : {"/www/index.html", "www/index.html", "/www//index.html",
                           "www/index.html/", "//www//img///a.png", "www/nope", "www", "/", ""}) {
    const tolven::resource at = fs.find(path);
    std::printf("find %s %d %.*s\n", path, static_cast<bool>(at), static_cast<int>(at.path().size()),
                at.path().data());
  }
  try {
    fs.open("www//img/a.png/");
    std::printf("open loose found\n");
  } catch (const std::system_error&) {
    std::printf("open loose threw\n");
  }
  // Entry names as std::string: dir + "/" + name.
  const std::string dir = "www/img";
  for (const tolven::entry& entry : fs.list("/www/img")) show("joined", dir + "/" + entry.filename());
  // The root of a bundle whose paths all begin with '/'.
  for (const char* root : {"", "/"}) {
    for (const tolven::entry& entry : fs.list(root)) {
      std::printf("root '%s' %s %d\n", root, entry.filename().c_str(), entry.is_directory());
    }
  }
  // cmrc throws for a missing folder or a file; here the list is empty and is_directory tells.
  for (const char* path : {"/www/nope", "/www/index.html", "/www/img"}) {
    std::printf("list %s empty %d exists %d is_directory %d\n", path, fs.list(path).empty(),
                fs.exists(path), fs.is_directory(path));
  }
  // PREFIX www: cmrc's own paths.
  std::printf("app %zu %d %s\n", app::open("www/index.html").size(),
              static_cast<bool>(app::find("/www/img/a.png")),
              std::string(app::bundle().list("www").begin() != app::bundle().list("www").end()
                              ? (*app::bundle().list("www").begin()).filename()
                              : "none")
                  .c_str());
  return 0;
}
)cpp";

// The find lines print the path as the bundle stores it, so all the loose spellings of one file
// end in the same text, while "www", "/" and the empty path are folders and find no resource. Both
// branches of the program's #if print the same "view" line, so one text serves C++17 and C++20.
// The last line is from the bundle app: "<p>" has 3 bytes, a '/' in front still finds the file,
// and the first entry of www is img, since 'm' sorts before 'n' of index.html.
constexpr const char* kCmrcRowsExpected =
    "string [<p>]\n"
    "cbegin [<p>]\n"
    "view [<p>]\n"
    "arrow 3 3\n"
    "find /www/index.html 1 /www/index.html\n"
    "find www/index.html 1 /www/index.html\n"
    "find /www//index.html 1 /www/index.html\n"
    "find www/index.html/ 1 /www/index.html\n"
    "find //www//img///a.png 1 /www/img/a.png\n"
    "find www/nope 0 \n"
    "find www 0 \n"
    "find / 0 \n"
    "find  0 \n"
    "open loose found\n"
    "joined [www/img/a.png]\n"
    "joined [www/img/b.png]\n"
    "root '' www 1\n"
    "root '/' www 1\n"
    "list /www/nope empty 1 exists 0 is_directory 0\n"
    "list /www/index.html empty 1 exists 1 is_directory 0\n"
    "list /www/img empty 0 exists 1 is_directory 1\n"
    "app 3 1 img\n";

// Embeds the same three files twice, as web under /www and as app under www, and links both
// bundles into one program. That also shows that two indexes with their data sources can live side
// by side in one binary.
TEST(EmbedBundleApiTest, EveryRowOfTheCmrcTableHoldsForACmrcStyleProgram) {
  TempFolder work;
  for (const char* file : {"index.html", "img/a.png", "img/b.png"}) {
    fs::create_directories(fs::path(work.file(std::string("static/") + file)).parent_path());
    work.write(std::string("static/") + file, "<p>");
  }
  // The list grows in the order the compiler is to read it: main.cpp first, then for each bundle
  // -x c++, its index and its data files. The compile loop below puts this list behind the options
  // unchanged.
  std::vector<std::string> sources = {"main.cpp"};
  for (const char* name : {"web", "app"}) {
    // The two runs differ in the name and the prefix alone, so any difference in the program's
    // answers between web and app comes from the '/' at the front of the paths.
    const ProcessResult made =
        embed({"--bundle", name, "--base", "static", "--prefix",
               name == std::string("web") ? "/www" : "www", "--output-dir", "gen",
               "static/img/a.png", "static/img/b.png", "static/index.html"},
              work.path());
    ASSERT_EQ(made.status, 0) << made.err;
    sources.insert(sources.end(), {"-x", "c++", "gen/" + std::string(name) + ".c"});
    // Three files are embedded in each bundle, so the data sources are numbered 0 to 2; a file
    // added above needs a higher bound here.
    for (int i = 0; i < 3; ++i)
      sources.push_back("gen/" + std::string(name) + "." + std::to_string(i) + ".c");
  }
  work.write("main.cpp", kCmrcRowsProgram);
  for (const std::string& compiler : splitList(TOLVEN_CXX_COMPILERS)) {
    for (const char* standard : {"-std=c++17", "-std=c++20"}) {
      SCOPED_TRACE(compiler + " " + standard);
      std::vector<std::string> command = {compiler,  standard,
                                          "-Wall",   "-Wextra",
                                          "-Werror", "-fsanitize=address,undefined",
                                          "-Igen",   "-I" TOLVEN_SOURCE_DIR "/include"};
      command.insert(command.end(), sources.begin(), sources.end());
      expectProgramWrites(work, command, kCmrcRowsExpected);
    }
  }
}

// For each folder the program prints the files below it, then '|', then its direct entries. An
// entry's name points into a stored path and is not a string of its own: a file's name ends at the
// path's zero byte, a folder's at the '/' after it, so it is printed with its length. The check
// behind '!' also walks back from the name's end by the path's length and must land on the start
// of the path. Variables stand at the top of their blocks, as C89 wants.
constexpr const char* kCProgram = R"c(#include <stdio.h>
#include <string.h>
#include "web.h"
int main(void) {
  static const char *const folders[] = {"/img", "/img/", "/img2", "/img.png", "/im", "/", "",
                                        "/img/icons", "/img/icons/", "/css/site.css/"};
  size_t i, k, count, cursor;
  struct tolven_entry entry;
  for (i = 0; i < sizeof folders / sizeof folders[0]; ++i) {
    const struct tolven_resource *first = web_under(folders[i], &count);
    printf("%s %d:", folders[i], web_is_directory(folders[i]));
    for (k = 0; k < count; ++k) printf(" %s", first[k].path);
    /* The direct entries, a folder's name with its '/'; '!' where the file does not fit. */
    printf(" |");
    for (cursor = 0; web_list(folders[i], &cursor, &entry);) {
      const char *end = entry.name + entry.name_size;
      const int fits = entry.is_directory ? entry.file == NULL && *end == '/'
                                          : entry.file != NULL && *end == '\0' &&
                                                end - strlen(entry.file->path) == entry.file->path;
      printf(" %.*s%s%s", (int)entry.name_size, entry.name, entry.is_directory ? "/" : "",
             fits ? "" : "!");
    }
    printf("\n");
  }
  /* Paths as cmrc reads them. */
  printf("find %d %d %d %d\n", web_find("img/logo.png") == web_find("/img/logo.png"),
         web_find("//img//icons///open.svg/") == web_find("/img/icons/open.svg"),
         web_find("/img/logo.png") != NULL, web_find("img") == NULL && web_find("/") == NULL);
  return web_under("/img", NULL) == web_find("/img/icons/close.svg") ? 0 : 1;
}
)c";

// The C interface's folders: the same answers as the C++ one, from every C compiler.
TEST(EmbedBundleApiTest, FoldersFromC) {
  // The same tree as in the C++ test but without index.html, so there are six data sources and the
  // root has four entries.
  TempFolder work;
  for (const char* file : {"img/logo.png", "img/icons/close.svg", "img/icons/open.svg",
                           "img2/b.png", "img.png", "css/site.css"}) {
    fs::create_directories(fs::path(work.file(std::string("static/") + file)).parent_path());
    work.write(std::string("static/") + file, "png");
  }
  const ProcessResult made =
      embed({"--bundle", "web", "--base", "static", "--prefix", "/", "--output-dir", "gen",
             "static/img/logo.png", "static/img/icons/close.svg", "static/img/icons/open.svg",
             "static/img2/b.png", "static/img.png", "static/css/site.css"},
            work.path());
  ASSERT_EQ(made.status, 0) << made.err;
  work.write("main.c", kCProgram);
  // No -x here: the generated files are compiled as the C they are, by the same compiler as
  // main.c.
  std::vector<std::string> sources = {"main.c", "gen/web.c"};
  for (int i = 0; i < 6; ++i) sources.push_back("gen/web." + std::to_string(i) + ".c");
  // The six paths in the bundle's order. They are expected twice, for "/" and for the empty path,
  // which both name the root.
  const std::string all =
      " /css/site.css /img.png /img/icons/close.svg /img/icons/open.svg /img/logo.png /img2/b.png";
  // Each line is the folder asked for, 1 or 0 for whether it is one, the files below it and, after
  // '|', its direct entries. A folder that is not there gives "0: |", as does the file
  // /css/site.css with a '/' at its end. One line starts with a space because the folder it asks
  // for is the empty string. For /img the three files shrink to two entries: the two below icons
  // are shown as the one folder icons/.
  const std::string expected =
      "/img 1: /img/icons/close.svg /img/icons/open.svg /img/logo.png | icons/ logo.png\n"
      "/img/ 1: /img/icons/close.svg /img/icons/open.svg /img/logo.png | icons/ logo.png\n"
      "/img2 1: /img2/b.png | b.png\n"
      "/img.png 0: |\n"
      "/im 0: |\n"
      "/ 1:" +
      all +
      " | css/ img.png img/ img2/\n"
      " 1:" +
      all +
      " | css/ img.png img/ img2/\n"
      "/img/icons 1: /img/icons/close.svg /img/icons/open.svg | close.svg open.svg\n"
      "/img/icons/ 1: /img/icons/close.svg /img/icons/open.svg | close.svg open.svg\n"
      "/css/site.css/ 0: |\n"
      "find 1 1 1 1\n";
  for (const std::string& compiler : splitList(TOLVEN_C_COMPILERS)) {
    SCOPED_TRACE(compiler);
    std::vector<std::string> command = {compiler, "-Wall", "-Werror", "-Igen"};
    // The strict options go to every compiler but those with tcc in their name. The search covers
    // the whole string, so a full path to the compiler is recognised too. -Wall and -Werror stay
    // for all of them.
    if (compiler.find("tcc") == std::string::npos) {
      command.insert(command.end(), {"-std=c89", "-Wextra", "-Wpedantic"});
    }
    command.insert(command.end(), sources.begin(), sources.end());
    expectProgramWrites(work, command, expected);
  }
}

// The program checks the walk by arithmetic on indexes. A cursor is the index of the next entry's
// first file, so a file moves it by one and a folder by the number of files below it. Listing
// /img: the folder a holds five files, icons.txt is one, icons holds two and logo.png is one, so
// the cursor moves by 5, 1, 2 and 1, and ends nine past its start, the count web_under() gives.
// Cursors handed in are tried from 1, as 0 asks for the whole walk. The cut in walkFrom() turns a
// walk that does not end into a wrong answer instead of a hang.
constexpr const char* kListWalkProgram = R"cpp(#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "web.h"

// Every folder a path names (with and without its last '/'), the root both ways, each file,
// and names that begin like a folder's.
static std::set<std::string> folders() {
  std::set<std::string> all = {"", "/", "//", "/im", "/img2", "img", "/img.png/", "nope"};
  for (std::size_t i = 0; i < web_count; ++i) {
    const std::string path = web_resources[i].path;
    all.insert(path);
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
      all.insert(path.substr(0, slash));
      all.insert(path.substr(0, slash + 1));
    }
  }
  return all;
}

// The entries a walk from `cursor` gives, each a name and the cursor after it; a walk that
// gives more than the bundle has entries is cut there.
static std::vector<std::pair<std::string, std::size_t>> walkFrom(const std::string& folder,
                                                                 std::size_t cursor) {
  std::vector<std::pair<std::string, std::size_t>> walk;
  struct tolven_entry entry;
  while (walk.size() <= web_count && web_list(folder.c_str(), &cursor, &entry)) {
    walk.emplace_back(std::string(entry.name, entry.name_size), cursor);
  }
  return walk;
}

// A cursor a user hands in: one the walk of `folder` stands at goes on from there; any other
// (another folder's, past the end, garbage) ends the walk at once. Counts the cursors tried.
static std::size_t handedCursorsWrong(const std::string& folder, std::size_t& handed) {
  const auto whole = walkFrom(folder, 0);
  std::size_t ignored = 0, wrong = 0;
  std::vector<std::size_t> at = {
      static_cast<std::size_t>(web_under(folder.c_str(), &ignored) - web_resources)};
  for (const auto& step : whole) at.push_back(step.second);
  std::vector<std::size_t> cursors = {SIZE_MAX / 2, SIZE_MAX};
  for (std::size_t cursor = 1; cursor <= web_count + 2; ++cursor) cursors.push_back(cursor);
  for (const std::size_t cursor : cursors) {
    std::size_t k = 0;
    while (k < whole.size() && at[k] != cursor) ++k;
    const std::vector<std::pair<std::string, std::size_t>> rest(
        whole.begin() + static_cast<std::ptrdiff_t>(k), whole.end());
    if (walkFrom(folder, cursor) != rest) {
      ++wrong;
      std::printf("'%s' from %zu: not the %zu entries after it\n", folder.c_str(), cursor,
                  rest.size());
    }
    ++handed;
  }
  return wrong;
}

int main() {
  std::size_t walked = 0, entries = 0, wrong = 0, handed = 0;
  for (const std::string& folder : folders()) {
    wrong += handedCursorsWrong(folder, handed);
    auto cxx = web::list(folder).begin();
    const auto cxx_end = web::list(folder).end();
    std::size_t cursor = 0, count = 0, at = 0;
    struct tolven_entry entry;
    const std::size_t first = static_cast<std::size_t>(web_under(folder.c_str(), &count) -
                                                       web_resources);
    for (at = first; web_list(folder.c_str(), &cursor, &entry); at = cursor, ++cxx) {
      ++entries;
      // The entry at the cursor, its name as C++ gives it, and the cursor past it: the next
      // file, or the first after a folder's files.
      const char* path = web_resources[at].path;
      const std::string name(entry.name, entry.name_size);
      std::size_t below = 1;
      if (entry.is_directory) {
        const std::string own(path, entry.name + entry.name_size);
        if (web_under(own.c_str(), &below) != &web_resources[at]) below = 0;
      }
      const bool same =
          cxx != cxx_end && (*cxx).name() == name &&
          (*cxx).is_directory() == (entry.is_directory != 0) &&
          (entry.is_directory ? entry.file == nullptr && !(*cxx).file()
                              : entry.file == &web_resources[at] &&
                                    (*cxx).file().path() == std::string_view(path)) &&
          below != 0 && cursor == at + below;
      if (!same) {
        ++wrong;
        std::printf("'%s': %s at %zu, cursor %zu\n", folder.c_str(), name.c_str(), at, cursor);
      }
    }
    if (cxx != cxx_end || at != first + count) {
      ++wrong;
      std::printf("'%s': ends at %zu, not %zu\n", folder.c_str(), at, first + count);
    }
    // Once it has ended, it stays ended.
    if (web_list(folder.c_str(), &cursor, &entry) != 0) ++wrong;
    ++walked;
  }
  std::printf("%zu folders, %zu entries, %zu cursors handed in, %zu wrong\n", walked, entries,
              handed, wrong);
  return 0;
}
)cpp";

// A cursor walk of every folder (deep ones, the root, folders beside files and folders of
// look-alike names, paths with and without a '/' in front) gives C++ list()'s entries, the
// cursor each time the index of the next entry, and ends where the folder's files do; from
// a cursor handed in, it goes on where that walk stood or ends, never reading past a table.
TEST(EmbedBundleApiTest, CListWalksEveryFolderAsCxxListDoes) {
  TempFolder work;
  // Chosen for their sort order around '/'. "/img-x" and "/img.png" sort before "/img/" and
  // "/img2" after it, and icons.txt and c.txt stand beside folders of the same stem. The last four
  // have no '/' in front, so the bundle holds both /img and img. Any change here changes the three
  // counts expected at the end of the test.
  const std::vector<std::string> paths = {"/a.txt",
                                          "/img.png",
                                          "/img-x/c.png",
                                          "/img2/b.png",
                                          "/img/logo.png",
                                          "/img/icons/o.svg",
                                          "/img/icons/close.svg",
                                          "/img/icons.txt",
                                          "/img/a/b/c.txt",
                                          "/img/a/b/c/x.txt",
                                          "/img/a/b/c/d/e2.txt",
                                          "/img/a/b/c/d/e/f.txt",
                                          "/z/y/x/w/v/u.txt",
                                          "/img/a/b/c/d/e/g/h/i/j.txt",
                                          "img/plain.txt",
                                          "top.txt",
                                          "img.d/q/r.txt",
                                          "img/q/r.txt"};
  std::string list;
  fs::create_directories(work.file("files"));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The files on disk have plain numbers for names and the bundle path comes from the list
    // alone. So "/img/plain.txt" and "img/plain.txt" style paths need no folders on disk and
    // cannot collide there.
    work.write("files/" + std::to_string(i), paths[i]);
    // One line for each file: the path in the bundle, a tab, then the file to read, relative to
    // the work folder.
    list += paths[i] + "\tfiles/" + std::to_string(i) + "\n";
  }
  work.write("list", list);
  const ProcessResult made =
      embed({"--bundle", "web", "--files-from", "list", "--output-dir", "gen"}, work.path());
  ASSERT_EQ(made.status, 0) << made.err;
  work.write("main.cpp", kListWalkProgram);
  // One compiler and one standard are enough here, since the walk depends on the table and not on
  // the language mode. front() needs at least one compiler in the list. Only gen is on the include
  // path, so web.h must bring the C++ types by itself.
  std::vector<std::string> command = {splitList(TOLVEN_CXX_COMPILERS).front(),
                                      "-std=c++17",
                                      "-Wall",
                                      "-Wextra",
                                      "-Werror",
                                      "-fsanitize=address,undefined",
                                      "-Igen",
                                      "main.cpp",
                                      "-x",
                                      "c++",
                                      "gen/web.c"};
  // One data source for each path, numbered from 0. They follow -x c++ and so are compiled as C++.
  for (std::size_t i = 0; i < paths.size(); ++i)
    command.push_back("gen/web." + std::to_string(i) + ".c");
  // 66 folders are the 8 fixed names, the 18 paths, and 21 folders each with and without a last
  // '/', less "/img2" and "img", which are among the fixed names already. Each folder is tried
  // with 22 cursors: 1 to 20, which is two past the 18 files, and two huge values. 66 times 22 is
  // 1452.
  expectProgramWrites(work, command, "66 folders, 75 entries, 1452 cursors handed in, 0 wrong\n");
}

// The program replaces the global operator new to count allocations, and takes care that what it
// counts is the stream's doing: the strings reserve 64 bytes before the count starts, and a number
// is read once up front so that the locale's cache is made already. readAll() is a template so
// that the same calls run on std::ispanstream, which serves as the measure for the positions and
// failures of resource_stream.
constexpr const char* kStreamProgram = R"cpp(#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "notes.h"
#include <tolven/resource_stream.hpp>
#if TOLVEN_CPLUSPLUS > 202002L && __has_include(<spanstream>)
#include <spanstream>
#endif

// The stream holds the resource's bytes by pointer: it has no room for a copy, but the one
// pointer of a compressed resource's decompressed bytes.
static_assert(sizeof(tolven::resource_stream) ==
              sizeof(std::istream) + sizeof(std::streambuf) + sizeof(void*));

// Every allocation of the program is counted.
static std::size_t allocations = 0;
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// What a reader of a file does: a line, a number, a word, bytes at a place, the end.
template <class Stream>
static void readAll(Stream& in, const char* what) {
  std::string line, word, rest;
  line.reserve(64);
  word.reserve(64);
  rest.reserve(64);
  int number = 0;
  char bytes[6] = {};
  const std::size_t before = allocations;
  std::getline(in, line);
  in >> number >> word;
  const auto after_word = in.tellg();
  in.seekg(-5, std::ios_base::end);
  const auto near_end = in.tellg();
  in.read(bytes, 5);
  const bool full = static_cast<bool>(in);
  in.read(bytes, 1);
  const bool past = in.eof() && in.gcount() == 0;
  in.clear();
  in.seekg(after_word);
  std::getline(in, rest);
  in.clear();
  const bool outside = !in.seekg(1000).fail() || !in.seekg(-1, std::ios_base::beg).fail();
  in.clear();
  // The buffer's own seeks, called as code that sizes a stream calls them (both sequences,
  // the default), and a move from the place where reading failed at the end.
  const auto size = in.rdbuf()->pubseekoff(0, std::ios_base::end);
  const auto second = in.rdbuf()->pubseekpos(2);
  const auto both_here = in.rdbuf()->pubseekoff(0, std::ios_base::cur);
  in.seekg(0);
  const bool before_first = in.unget().bad();
  in.clear();
  in.seekg(0, std::ios_base::end);
  in.get();
  const auto failed_at = in.tellg();
  in.clear();
  const auto back_one = in.seekg(-1, std::ios_base::cur).tellg();
  std::printf("%s [%s] %d [%s] %lld %lld [%s] %d %d [%s] %d %lld %lld %lld %d %lld %lld "
              "allocations %zu\n",
              what, line.c_str(), number, word.c_str(), static_cast<long long>(after_word),
              static_cast<long long>(near_end), bytes, full, past, rest.c_str(), outside,
              static_cast<long long>(size), static_cast<long long>(second),
              static_cast<long long>(both_here), before_first,
              static_cast<long long>(failed_at), static_cast<long long>(back_one),
              allocations - before);
}

int main() {
  {
    // The first number read makes the locale's cache of its punctuation, once a program.
    std::istringstream warm("1");
    int one = 0;
    warm >> one;
  }
  const std::size_t before = allocations;
  tolven::resource_stream in(notes::find("/notes.txt"));
  const std::size_t made = allocations - before;
  std::printf("made with %zu allocations\n", made);
  readAll(in, "stream");
  tolven::resource_stream missing(notes::find("/missing"));
  std::string nothing;
  const bool got = static_cast<bool>(std::getline(missing, nothing));
  std::printf("missing %d %d\n", got, missing.eof());
#if TOLVEN_CPLUSPLUS > 202002L && defined(__cpp_lib_spanstream)
  const auto file = notes::find("/notes.txt");
  std::ispanstream span(std::span<const char>(file.begin(), file.size()));
  readAll(span, "span");
#else
  std::printf("%s", notes::find("/expected-again.txt").begin());
#endif
  return 0;
}
)cpp";

// tolven::resource_stream reads a resource as a file is read (getline, >>, read, seekg and
// tellg, the end), with no allocation, in the bundle's own bytes; std::ispanstream reads the
// same under C++23.
TEST(EmbedBundleApiTest, ResourceStreamReadsAResourceAsAFile) {
  TempFolder work;
  // 36 bytes: the first line takes 11 with its line end, the second 20, and "end!!" the last 5.
  // The positions expected below follow from these lengths, so the text cannot change alone.
  const std::string notes = "first line\n42 answers and more\nend!!";
  // In the order readAll() prints them: after the word "answers" the position is 11 + 2 + 1 + 7 =
  // 21, and five before the end is 31. The 0 after [ and more] says that neither seek outside the
  // text worked. Then come the size 36, the seek to 2, and -1 for a relative move of both
  // sequences at once. The 1 is unget() failing at the start, the next -1 is tellg() after a
  // failed read, and 35 is one back from the end.
  const std::string read =
      " [first line] 42 [answers] 21 31 [end!!] 1 1 [ and more] 0 36 2 -1 1 -1 35 allocations "
      "0\n";
  fs::create_directories(work.file("static"));
  work.write("static/notes.txt", notes);
  // What std::ispanstream reads, printed as it is where the library has none.
  work.write("static/expected-again.txt", "span" + read);
  // The program gives a resource to printf with %s, which reads up to a zero byte; hence --string,
  // which embeds the files as text.
  const ProcessResult made =
      embed({"--bundle", "notes", "--string", "--base", "static", "--prefix", "/", "--output-dir",
             "gen", "static/notes.txt", "static/expected-again.txt"},
            work.path());
  ASSERT_EQ(made.status, 0) << made.err;
  work.write("main.cpp", kStreamProgram);
  for (const std::string& compiler : splitList(TOLVEN_CXX_COMPILERS)) {
    // The span branch needs a standard after C++20 and a library with std::ispanstream. Elsewhere
    // the program prints the embedded copy of the same line, so all three standards share one
    // expected output.
    for (const char* standard : {"-std=c++17", "-std=c++20", "-std=c++2b"}) {
      SCOPED_TRACE(compiler + " " + standard);
      // "missing 0 1": getline() on the stream of a missing resource fails and sets the end flag,
      // as on an empty file.
      expectProgramWrites(
          work,
          {compiler, standard, "-Wall", "-Wextra", "-Werror", "-Wpedantic",
           "-fsanitize=address,undefined", "-Igen", "-I" TOLVEN_SOURCE_DIR "/include", "main.cpp",
           "-x", "c++", "gen/notes.c", "gen/notes.0.c", "gen/notes.1.c"},
          "made with 0 allocations\nstream" + read + "missing 0 1\nspan" + read);
    }
  }
}

// A resource stored compressed reads through the stream as the file's bytes, decompressed
// (by the library its encoding names), with seeks over them as over any resource; one whose
// data does not decompress makes a bad stream that reads nothing.
TEST(EmbedBundleApiTest, ResourceStreamReadsACompressedResourceDecompressed) {
  TempFolder work;
  std::string page;
  // line % 9 keeps the number to one digit, so each line is 18 bytes with its line end and the
  // page is 1800. Lines that repeat so often also compress well, which the program checks by
  // comparing the stored size with the full one.
  for (int line = 0; line < 100; ++line)
    page += "row " + std::to_string(line % 9) + " of the page\n";
  fs::create_directories(work.file("static"));
  work.write("static/page.txt", page);
  for (const char* method : {"zstd", "gzip"}) {
    // Two bundles of the same page, named zstds and gzips after their method. Those are the
    // headers and namespaces the program below uses, and the sources named in the compile command.
    const ProcessResult made =
        embed({"--bundle", std::string(method) + "s", "--compress", method, "--base", "static",
               "--prefix", "/", "--output-dir", "gen", "static/page.txt"},
              work.path());
    ASSERT_EQ(made.status, 0) << made.err;
  }
  // The program seeks to 13 bytes before the end of the decompressed text: the 12 bytes of " of
  // the page" and the line end, so getline() gives that tail of the last line. A seek over the
  // stored bytes would land elsewhere. The corrupt resource is built by hand with a decompress
  // function that reports failure at once, so this case does not hang on how a library treats bad
  // data.
  work.write("main.cpp", R"cpp(#include <cstdio>
#include <iterator>
#include <string>

#include "zstds.h"
#include "gzips.h"
#include <tolven/resource_stream.hpp>

static void show(const char* what, const tolven::resource& file) {
  tolven::resource_stream in(file);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.clear();
  in.seekg(-13, std::ios_base::end);
  std::string last;
  std::getline(in, last);
  std::printf("%s %d %d %zu %s|%s\n", what, static_cast<int>(file.encoding()),
              file.size() < all.size(),
              all.size(), all.substr(0, all.find('\n')).c_str(), last.c_str());
}

static std::size_t fails(const tolven_resource*, void*, std::size_t) {
  return tolven::resource::decompress_failed;
}

int main() {
  show("zstd", zstds::find("/page.txt"));
  show("gzip", gzips::find("/page.txt"));
  // Data that does not decompress: the stream is bad and reads nothing.
  static const unsigned char junk[] = {1, 2, 3};
  const tolven_resource corrupt = {"/corrupt", junk, 3, "0123456789abcdef0123456789abcdef", 10, 1,
                                   fails};
  tolven::resource_stream in{tolven::resource(&corrupt)};
  const bool bad = in.bad();
  std::printf("corrupt %d %d\n", bad, in.get() == std::char_traits<char>::eof());
  return 0;
}
)cpp");
  const std::string size = std::to_string(page.size());
  for (const std::string& compiler : splitList(TOLVEN_CXX_COMPILERS)) {
    SCOPED_TRACE(compiler);
    // Each line holds the encoding's number, 1 for a stored size below the full one, the full
    // size, the first line and the tail of the last. The libraries come after the sources because
    // a linker takes from a static library what the objects before it still lack.
    expectProgramWrites(work,
                        {compiler, "-std=c++17", "-Wall", "-Wextra", "-Werror", "-Wpedantic",
                         "-fsanitize=address,undefined", "-Igen", "-I" TOLVEN_SOURCE_DIR "/include",
                         "main.cpp", "-x", "c++", "gen/zstds.c", "gen/zstds.0.c", "gen/gzips.c",
                         "gen/gzips.0.c", "-lzstd", "-lz"},
                        "zstd 1 1 " + size + " row 0 of the page| of the page\n" + "gzip 2 1 " +
                            size + " row 0 of the page| of the page\ncorrupt 1 1\n");
  }
}

// The C lookup hashes the path as tolven-embed did when it wrote the table: every path of
// every length (each remainder of four) and bytes from 0x80 up is found, from every C
// compiler (as C89 where it has a mode for it) and from the index compiled as C++, a path
// longer than C90's least string too; a path one byte longer is not, nor one with a byte
// changed, nor a prefix, unless it is a path of the bundle.
// Three bundles, for the three ways the hash reads a path: the last 8 bytes of each (names of
// every length), more pieces (names of one size that differ in the middle alone), and every
// byte (names that differ only further in than any piece).
void lookUpFromC(const std::vector<std::string>& names);
// Sets up the three lists of names and hands each to lookUpFromC(), which makes a bundle of its
// own from it. They have to be separate bundles: how the hash reads a path is settled for a whole
// table, so in one bundle the names that need the most reading would decide for all the others.
TEST(EmbedBundleApiTest, CLookupsFindPathsOfEveryLength) {
  const std::string letters = "abcdefghijklm";
  // Paths of two to five bytes with values from 0x7f up. They catch a hash that reads plain char,
  // which is signed on some platforms, where the tool read unsigned bytes. In "x\x80yz" the escape
  // ends before the 'y', since that is no hex digit.
  std::vector<std::string> lengths = {"\xc3\xa9", "\xff\xfe\xfd", "x\x80yz",
                                      "\x7f\x80\x81\x82\x83"};
  // Lengths 1 to 13, each a prefix of the next, so that a lookup that compared too few bytes would
  // find a shorter or longer neighbour.
  for (std::size_t size = 1; size <= letters.size(); ++size) {
    lengths.push_back(letters.substr(0, size));
    // '/'s among the last 8 bytes, which a miss reads first.
    std::string folders = letters.substr(0, size);
    // 'B' for size 1 up to 'N' for 13. Without a first letter of its own, a folder of one size
    // could have the name of a file of another, and the tree could not be written to disk.
    folders[0] = static_cast<char>('A' + size);  // a folder of its own for each size
    // Every third byte from the second on becomes a '/', but not the last byte, since a file's
    // name cannot end so. Size 6 gives "G/cd/f", size 5 gives "F/cde".
    for (std::size_t at = 1; at + 1 < size; at += 3) folders[at] = '/';
    // At sizes 1 and 2 the loop puts in no '/', so these names would test nothing new. The list
    // ends with 29 names: 4 of high bytes, 13 prefixes, 11 with folders and the deep one.
    if (size > 2) lengths.push_back(folders);
  }
  // Deeper than the 509 bytes a C90 compiler need take in one string.
  std::string deep;
  // 150 times 4 bytes, and 4 for the name at the end: 604 bytes. The C program's buffer of 1024
  // has room for that with the '/'s and the '~' it adds; a much deeper path needs a larger buffer
  // there.
  for (int i = 0; i < 150; ++i) deep += "sub/";
  lengths.push_back(deep + "deep");
  std::vector<std::string> middle, inner;
  // Within each shape the names have one length and the same last bytes, and differ in a single
  // letter. In `middle` that letter stands at index 30 of 64 bytes, or at 22 of 46 below d/; in
  // `inner` at index 80 of 164. Two shapes in `middle` make the one table hold two lengths.
  for (const char c : std::string("abcdef")) {
    middle.push_back(std::string(30, 'x') + c + std::string(30, 'y') + ".js");
    middle.push_back("d/" + std::string(20, 'x') + c + std::string(20, 'y') + ".js");
    inner.push_back(std::string(80, 'x') + c + std::string(80, 'y') + ".js");
  }
  // SCOPED_TRACE names the list by its first entry, as the failures inside the helper would not
  // tell which of the three it was working on.
  for (const std::vector<std::string>& names : {lengths, middle, inner}) {
    SCOPED_TRACE(names.front());
    lookUpFromC(names);
  }
}

// Embeds the names as a bundle called all and asks its C lookup about them from a C program. An
// ASSERT that fails in here ends this call alone, and the test goes on to its next list.
void lookUpFromC(const std::vector<std::string>& names) {
  TempFolder work;
  // No --prefix, so the paths in the bundle are the names themselves with no '/' in front; the
  // program adds that '/' to see that it makes no difference.
  std::vector<std::string> arguments = {"--bundle", "all",          "--base",
                                        "files",    "--output-dir", "gen"};
  fs::create_directories(work.file("files"));
  for (const std::string& name : names) {
    // For a name without '/' this makes the folder files again, which does no harm; for the deep
    // one it makes all 150 levels.
    fs::create_directories(fs::path(work.file("files/" + name)).parent_path());
    work.write("files/" + name, name);
    arguments.push_back("files/" + name);
  }
  const ProcessResult made = embed(arguments, work.path());
  ASSERT_EQ(made.status, 0) << made.err;
  // The program prints a line for each wrong answer and, at the end, how many paths were found, so
  // that last line alone means success. A changed or shortened path may be another path of the
  // bundle: 'c' with its lowest bit flipped is 'b', and "ab" is a prefix of "abc". So a hit counts
  // as wrong when its path differs from the one asked for. The exit status holds one more check:
  // the empty path must find nothing.
  work.write("main.c", R"c(#include <stdio.h>
#include <string.h>
#include "all.h"
int main(void) {
  char longer[1024];
  size_t i, at, found = 0;
  for (i = 0; i < all_count; ++i) {
    const char *path = all_resources[i].path;
    found += all_find(path) == &all_resources[i];
    strcpy(longer, path);
    strcat(longer, "~");
    if (all_find(longer) != NULL) printf("found %s\n", longer);
    /* Each byte changed, and each prefix: found only as the path it is. */
    for (at = 0; path[at] != '\0'; ++at) {
      const struct tolven_resource *hit;
      strcpy(longer, path);
      longer[at] = (char)(longer[at] ^ 1);
      hit = all_find(longer);
      if (hit != NULL && strcmp(hit->path, longer) != 0) printf("found %s\n", longer);
      strcpy(longer, path);
      longer[at] = '\0';
      hit = all_find(longer);
      if (hit != NULL && strcmp(hit->path, longer) != 0) printf("found %s\n", longer);
    }
    /* As cmrc reads paths: found with '/'s in front and at the end, and each '/' doubled;
       not with a byte more before the '/'s at the end. */
    for (at = 0; at < 4; ++at) {
      const char *front = at == 0 ? "/" : at == 2 ? "" : "//";
      const char *back = at < 2 ? "" : at == 2 ? "/" : "//";
      strcpy(longer, front);
      strcat(longer, path);
      strcat(longer, back);
      if (all_find(longer) != &all_resources[i]) printf("missed %s\n", longer);
      strcpy(longer, front);
      strcat(longer, path);
      strcat(longer, "~");
      strcat(longer, back);
      if (all_find(longer) != NULL) printf("found %s\n", longer);
    }
    for (at = 0; path[at] != '\0'; ++at) {
      if (path[at] != '/') continue;
      memcpy(longer, path, at);
      strcpy(longer + at, "/");
      strcat(longer, path + at);
      if (all_find(longer) != &all_resources[i]) printf("missed %s\n", longer);
    }
  }
  printf("%lu of %lu\n", (unsigned long)found, (unsigned long)all_count);
  return all_find("") != NULL;
}
)c");
  std::vector<std::string> data;
  // One data source for each name, whatever the list's length.
  for (std::size_t i = 0; i < names.size(); ++i)
    data.push_back("gen/all." + std::to_string(i) + ".c");
  const std::string expected =
      std::to_string(names.size()) + " of " + std::to_string(names.size()) + "\n";
  // Builds with a full command, output name included, then runs app. It stops after a failed
  // build, so the app left by the compiler before is not run in its place.
  auto check = [&](const std::vector<std::string>& build) {
    const ProcessResult built = runProcess(build, work.path());
    ASSERT_EQ(built.status, 0) << built.err;
    const ProcessResult run = runProcess({work.file("app")}, work.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
  };
  for (const std::string& compiler : splitList(TOLVEN_C_COMPILERS)) {
    SCOPED_TRACE(compiler);
    std::vector<std::string> command = {compiler, "-O2",    "-Wall",    "-Werror",
                                        "-Igen",  "main.c", "gen/all.c"};
    // As in the folder test, the C89 mode and the strict warnings are left out for tcc.
    if (compiler.find("tcc") == std::string::npos) {
      command.insert(command.end(), {"-std=c89", "-Wextra", "-Wpedantic"});
    }
    command.insert(command.end(), data.begin(), data.end());
    command.insert(command.end(), {"-o", "app"});
    check(command);
  }
  // Here the index alone is compiled as C++, while main.c and the data sources stay C.
  for (const std::string& compiler : splitList(TOLVEN_CXX_COMPILERS)) {
    SCOPED_TRACE(compiler);
    // -c with a name for the object, so that the step below can link it. The object is written
    // anew for each compiler.
    const ProcessResult index =
        runProcess({compiler, "-std=c++17", "-O2", "-Wall", "-Werror", "-Igen", "-x", "c++", "-c",
                    "gen/all.c", "-o", "index.o"},
                   work.path());
    ASSERT_EQ(index.status, 0) << index.err;
    // Linked by cc, so two things must hold for the index built as C++: its functions and the data
    // it refers to have C linkage, and it needs nothing from the C++ runtime library, which cc
    // does not link by itself.
    std::vector<std::string> command = {"cc", "-Igen", "main.c", "index.o"};
    command.insert(command.end(), data.begin(), data.end());
    command.insert(command.end(), {"-o", "app"});
    check(command);
  }
}

// <tolven/bundle.hpp> where it cannot serve: the build stops with a message that says why.
TEST(EmbedBundleApiTest, SharedTypesRefuseWhatTheyCannotServe) {
  // Each case must fail to compile, and with the right message. The bundle is made once and serves
  // the two cases that include web.h.
  TempFolder work;
  work.write("a.txt", "a");
  const ProcessResult made =
      embed({"--bundle", "web", "--output-dir", "gen", "a.txt"}, work.path());
  ASSERT_EQ(made.status, 0) << made.err;
  struct Case {
    const char* text;
    const char* standard;
    const char* message;
  };
  // The version cases set TOLVEN_BUNDLE_RUNTIME by hand, to 0 before web.h or to 1 after it, which
  // is how a header of another version would have left it. So both orders of meeting are tried:
  // the bundle's header second, and the shared header second.
  const Case cases[] = {
      {"#include <tolven/bundle.hpp>\n", "-std=c++14",
       "tolven/bundle.hpp needs C++17; from C, use a bundle's own header (NAME_find)"},
      // A header of another tolven-embed version came first.
      {"#define TOLVEN_BUNDLE_RUNTIME 0\n#include \"web.h\"\n", "-std=c++17",
       "tolven-embed: bundle headers from two versions of tolven-embed meet here"},
      // One of an older version came first.
      {"#include \"web.h\"\n#undef TOLVEN_BUNDLE_RUNTIME\n#define TOLVEN_BUNDLE_RUNTIME 1\n"
       "#include <tolven/bundle.hpp>\n",
       "-std=c++20", "tolven-embed: bundle headers from two versions of tolven-embed meet here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A complete main() follows the includes, so that nothing but the headers can stop the build.
    // The file is written over for each case.
    work.write("main.cpp", std::string(c.text) + "int main() { return 0; }\n");
    for (const std::string& compiler : splitList(TOLVEN_CXX_COMPILERS)) {
      const ProcessResult built = runProcess({compiler, c.standard, "-fsyntax-only", "-Igen",
                                              "-I" TOLVEN_SOURCE_DIR "/include", "main.cpp"},
                                             work.path());
      EXPECT_NE(built.status, 0);
      // The message is looked for as well as the failure, since a compiler also fails for reasons
      // of its own, such as an option it does not know.
      EXPECT_NE(built.err.find(c.message), std::string::npos) << built.err;
    }
  }
}

// A bundle header defines struct tolven_resource and TOLVEN_CPLUSPLUS once, and the shared
// types hold them under the same guards: two bundles and <tolven/bundle.hpp> compile together
// in any order, in C++ from 11 on (the C interface alone before 17) and in C.
TEST(EmbedBundleApiTest, BundleHeadersAndTheSharedTypesIncludeInAnyOrder) {
  TempFolder work;
  work.write("a.txt", "a");
  for (const char* bundle : {"one", "two"}) {
    const ProcessResult made =
        embed({"--bundle", bundle, "--output-dir", "gen", "a.txt"}, work.path());
    ASSERT_EQ(made.status, 0) << made.err;
  }
  // The pointers compare only if both headers speak of one struct tolven_resource, so compiling
  // this is the test. The program is not linked or run, and its result does not matter.
  const std::string use =
      "int main(void) {\n"
      "  const struct tolven_resource *found = one_find(\"a.txt\");\n"
      "  return found != two_find(\"a.txt\") ? 0 : 1;\n"
      "}\n";
  // Put in where the standard is 17 or later. It shows that the C++ types are complete, not just
  // declared, and that the macro holds the standard in use.
  const std::string useTypes =
      "static_assert(sizeof(tolven::resource) != 0 && TOLVEN_CPLUSPLUS >= 201703L, \"\");\n";
  struct Case {
    const char* includes;
    const char* standard;
    bool cxx17;
  };
  // The shared header comes first, between and after the bundles. The last case asks for the C
  // interface with TOLVEN_BUNDLE_C_ONLY in C++11, and so leaves out the shared header and the
  // check of its types.
  const Case cases[] = {
      {"#include <tolven/bundle.hpp>\n#include \"one.h\"\n#include \"two.h\"\n", "-std=c++17",
       true},
      {"#include \"one.h\"\n#include <tolven/bundle.hpp>\n#include \"two.h\"\n", "-std=c++20",
       true},
      {"#include \"one.h\"\n#include \"two.h\"\n#include <tolven/bundle.hpp>\n", "-std=c++17",
       true},
      {"#define TOLVEN_BUNDLE_C_ONLY\n#include \"one.h\"\n#include \"two.h\"\n", "-std=c++11",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.includes);
    work.write("main.cpp", c.includes + (c.cxx17 ? useTypes : "") + use);
    for (const std::string& compiler : splitList(TOLVEN_CXX_COMPILERS)) {
      // -Werror makes a macro defined twice with different values an error here, which compilers
      // otherwise just warn of. -fsyntax-only is enough, since what may clash are definitions
      // within one source.
      const ProcessResult built =
          runProcess({compiler, c.standard, "-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-Igen",
                      "-I" TOLVEN_SOURCE_DIR "/include", "main.cpp"},
                     work.path());
      EXPECT_EQ(built.status, 0) << compiler << "\n" << built.err;
    }
  }
  // C has no shared header to mix in, so one order is tried.
  work.write("main.c", "#include \"one.h\"\n#include \"two.h\"\n" + use);
  for (const std::string& compiler : splitList(TOLVEN_C_COMPILERS)) {
    const ProcessResult built = runProcess(
        {compiler, "-Wall", "-Werror", "-Igen", "-c", "main.c", "-o", "main.o"}, work.path());
    EXPECT_EQ(built.status, 0) << compiler << "\n" << built.err;
  }
}

// Macros that common headers define, each as its library defines it, before the generated
// headers and <tolven/bundle.hpp>: every name those headers expose (parameters, members,
// locals of inline functions) must come through them, or the lookups break silently (Qt's
// empty `slots` once emptied the hash table's pointer: find() crashed, contains() worked).
struct MacroSet {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest asks.
  const char* name;
  // The text of the macros.h that a test writes, so every line needs its own line end.
  const char* macros;
};

// Macros of three kinds. Some expand to nothing, so a name vanishes: `slots` goes through Q_SLOTS
// to an empty text. Some put another word in its place: `small` becomes char and `None` becomes
// 0L. Those with arguments, such as max, act only where a '(' follows. A new set needs just an
// entry here. unix and linux have the value the compilers give them, so defining them again in a
// GNU mode is no conflict.
const MacroSet kMacroSets[] = {
    {"Qt",  // qtmetamacros.h, qforeach.h, qglobal.h
     "#define QT_ANNOTATE_ACCESS_SPECIFIER(x)\n"
     "#define Q_SLOTS QT_ANNOTATE_ACCESS_SPECIFIER(qt_slot)\n"
     "#define Q_SIGNALS public QT_ANNOTATE_ACCESS_SPECIFIER(qt_signal)\n"
     "#define slots Q_SLOTS\n"
     "#define signals Q_SIGNALS\n"
     "#define Q_EMIT\n"
     "#define emit\n"
     "#define Q_FOREACH(variable, container) for (variable : container)\n"
     "#define foreach Q_FOREACH\n"
     "#define Q_FOREVER for (;;)\n"
     "#define forever Q_FOREVER\n"},
    {"WindowsH",  // minwindef.h, rpcndr.h, combaseapi.h (mingw-w64)
     "#define max(a, b) (((a) > (b)) ? (a) : (b))\n"
     "#define min(a, b) (((a) < (b)) ? (a) : (b))\n"
     "#define far\n"
     "#define hit\n"
     "#define pascal __stdcall\n"
     "#define cdecl\n"
     "#define small char\n"
     "#define hyper long long\n"
     "#define __STRUCT__ struct\n"
     "#define interface __STRUCT__\n"},
    {"X11",  // X.h, Xlib.h
     "#define None 0L\n"
     "#define Success 0\n"
     "#define Bool int\n"
     "#define Status int\n"
     "#define True 1\n"
     "#define False 0\n"},
    {"GnuPredefined",  // what gcc and clang predefine outside strict ISO modes
     "#define unix 1\n"
     "#define linux 1\n"},
};

// GoogleTest finds this by the argument's type and uses it to print the parameter. Without it a
// failure would show the struct's raw bytes, here two pointers that differ from run to run.
void PrintTo(const MacroSet& set, std::ostream* out) { *out << set.name; }

class EmbedBundleApiMacroTest : public ::testing::TestWithParam<MacroSet> {};

// macros.h must stay the first include, so that every header after it is read under the macros.
// show() prints a missing resource too, with empty path and text, which gives the two spaces after
// "missing 0". The buffer in showCompressed() holds 4096 bytes and the page is 800; a page larger
// than the buffer could not be decompressed into it.
constexpr const char* kMacroCxxProgram =
    R"cpp(#include "macros.h"
#include "web.h"
#include <tolven/bundle.hpp>
#include <tolven/resource_stream.hpp>
#include "one.h"
#include "two.h"
#include "zweb.h"
#include "gweb.h"
#include <cstdio>
#include <string>

static void show(const char* what, const tolven::resource& found) {
  std::printf("%s %d %.*s %.*s\n", what, static_cast<bool>(found),
              static_cast<int>(found.path().size()), found.path().data(),
              static_cast<int>(found.text().size()), found.text().data());
}

// A compressed resource: its encoding, whether decompress() gave all of it, and its first
// line, then its first line as the stream reads it.
static void showCompressed(const char* what, const tolven::resource& found) {
  static char bytes[4096];
  const std::size_t size = found.decompress(bytes, sizeof bytes);
  const std::string text(bytes, size == tolven::resource::decompress_failed ? 0 : size);
  std::printf("%s %d %d %s|", what, static_cast<int>(found.encoding()),
              size == found.uncompressed_size(), text.substr(0, text.find('\n')).c_str());
  tolven::resource_stream in(found);
  std::string line;
  std::getline(in, line);
  std::printf("%s\n", line.c_str());
}

static_assert(web::contains("/index.html") && !web::contains("/nope"));

int main() {
  show("find", web::find("/index.html"));
  show("open", web::open("/img/logo.png"));
  show("handle", web::bundle().find("/img/logo.png"));
  show("missing", web::find("/nope"));
  std::printf("directory %d %d\n", web::is_directory("/img"), web::bundle().is_directory("/x"));
  for (const tolven::resource& file : web::under("/img")) show("under", file);
  for (const tolven::entry& entry : web::list("/")) {
    std::printf("list %c %.*s\n", entry.is_directory() ? 'd' : 'f',
                static_cast<int>(entry.name().size()), entry.name().data());
  }
  std::printf("one %zu %d %d\n", one_size, one[0], one[1]);
  std::printf("two %zu %.*s\n", two_size, static_cast<int>(two_view.size()), two_view.data());
  showCompressed("zstd", zweb::find("/page.html"));
  showCompressed("gzip", gweb::find("/page.html"));
  return 0;
}
)cpp";

// Prints the same lines as the C++ program, except for open() and the bundle handle, so that one
// expected text can serve both. There is no stream in C, so showCompressed() prints the first line
// twice to match. A failed decompression returns (size_t)-1, which is made 0 before the bytes are
// read.
constexpr const char* kMacroCProgram = R"c(#include "macros.h"
#include "web.h"
#include "one.h"
#include "two.h"
#include "zweb.h"
#include "gweb.h"
#include <stdio.h>

static void showCompressed(const char *what, const struct tolven_resource *found) {
  static char bytes[4096];
  size_t size = found->decompress(found, bytes, sizeof bytes), end = 0;
  if (size == (size_t)-1) size = 0;
  while (end < size && bytes[end] != '\n') ++end;
  printf("%s %d %d %.*s|%.*s\n", what, found->encoding, size == found->uncompressed_size,
         (int)end, bytes, (int)end, bytes);
}

static void show(const char *what, const struct tolven_resource *found) {
  printf("%s %d %s %.*s\n", what, found != NULL, found ? found->path : "",
         found ? (int)found->size : 0, found ? (const char *)found->data : "");
}

int main(void) {
  size_t count, cursor;
  struct tolven_entry entry;
  const struct tolven_resource *first = web_under("/img", &count);
  show("find", web_find("/index.html"));
  show("missing", web_find("/nope"));
  printf("directory %d %d\n", web_is_directory("/img"), web_is_directory("/x"));
  for (cursor = 0; cursor < count; ++cursor) show("under", &first[cursor]);
  for (cursor = 0; web_list("/", &cursor, &entry);) {
    printf("list %c %.*s\n", entry.is_directory ? 'd' : 'f', (int)entry.name_size, entry.name);
  }
  printf("one %lu %d %d\n", (unsigned long)one_size, one[0], one[1]);
  printf("two %lu %s\n", (unsigned long)two_size, two);
  showCompressed("zstd", zweb_find("/page.html"));
  showCompressed("gzip", gweb_find("/page.html"));
  return 0;
}
)c";

// Runs once for each macro set, in a folder of its own: it makes five sets of generated sources,
// then builds the C++ and the C program with the set's macros in front of everything.
TEST_P(EmbedBundleApiMacroTest, LookupsWorkUnderTheMacrosOfCommonHeaders) {
  TempFolder work;
  fs::create_directories(work.file("static/img"));
  work.write("static/index.html", "<p>");
  work.write("static/img/logo.png", "png");
  // The length is given, so the string is taken as two bytes rather than as text up to a zero; the
  // programs print them as "one 2 1 2".
  work.write("one.bin", std::string("\x01\x02", 2));
  work.write("two.txt", "two");
  std::string page;
  // Fifty lines of 16 bytes, 800 in all. The file lies in static beside the others, but the bundle
  // web is given its files by name, so it does not show up in the listing of the root.
  for (int line = 0; line < 50; ++line) page += "<p>compressed " + std::to_string(line % 3) + "\n";
  work.write("static/page.html", page);
  // Covers each kind of generated header the programs include: a plain bundle, an array, a string,
  // and a bundle for each compression method.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--bundle", "web", "--base", "static", "--prefix", "/",
                                 "--output-dir", "gen", "static/index.html", "static/img/logo.png"},
        std::vector<std::string>{"--name", "one", "--output-dir", "gen", "one.bin"},
        std::vector<std::string>{"--string", "--name", "two", "--output-dir", "gen", "two.txt"},
        std::vector<std::string>{"--bundle", "zweb", "--compress", "zstd", "--base", "static",
                                 "--prefix", "/", "--output-dir", "gen", "static/page.html"},
        std::vector<std::string>{"--bundle", "gweb", "--compress", "gzip", "--base", "static",
                                 "--prefix", "/", "--output-dir", "gen", "static/page.html"}}) {
    const ProcessResult made = embed(arguments, work.path());
    ASSERT_EQ(made.status, 0) << made.err;
  }
  work.write("macros.h", GetParam().macros);
  // Every generated source compiles under the macros too, as under a project's -D or a
  // header that every file includes.
  std::vector<std::string> sources;
  for (const char* source : {"web.c", "web.0.c", "web.1.c", "one.c", "two.c", "zweb.c", "zweb.0.c",
                             "gweb.c", "gweb.0.c"}) {
    // A wrapper includes macros.h and then the generated source, so the macros are in force from
    // its first line. It stands in the work folder, where both names in its text are found.
    const std::string wrapper = std::string("with_macros_") + source;
    work.write(wrapper, std::string("#include \"macros.h\"\n#include \"gen/") + source + "\"\n");
    sources.push_back(wrapper);
  }
  work.write("main.cpp", kMacroCxxProgram);
  work.write("main.c", kMacroCProgram);
  // The decompressed and the streamed first line stand on either side of the '|'. Macros that
  // changed a name in the headers show up as a build error or as a line that differs here.
  const std::string found =
      "find 1 /index.html <p>\n"
      "open 1 /img/logo.png png\n"
      "handle 1 /img/logo.png png\n"
      "missing 0  \n"
      "directory 1 0\n"
      "under 1 /img/logo.png png\n"
      "list d img\n"
      "list f index.html\n"
      "one 2 1 2\n"
      "two 3 two\n"
      "zstd 1 1 <p>compressed 0|<p>compressed 0\n"
      "gzip 2 1 <p>compressed 0|<p>compressed 0\n";
  // Adds what all builds share: the nine wrappers, then the libraries behind the sources that use
  // them. The command is a copy, so the additions stay in this call.
  auto check = [&](std::vector<std::string> command, const std::string& expected) {
    command.insert(command.end(), sources.begin(), sources.end());
    command.insert(command.end(), {"-lzstd", "-lz"});
    expectProgramWrites(work, command, expected);
  };
  for (const std::string& compiler : splitList(TOLVEN_CXX_COMPILERS)) {
    // One strict mode and one GNU mode: in the second the compilers define unix and linux
    // themselves, on top of what macros.h says.
    for (const char* standard : {"-std=c++17", "-std=gnu++20"}) {
      SCOPED_TRACE(compiler + " " + standard);
      // -x c++ stands last so that it covers the wrappers that check() adds after it, which end in
      // .c.
      check({compiler, standard, "-Wall", "-Wextra", "-Werror", "-Igen",
             "-I" TOLVEN_SOURCE_DIR "/include", "main.cpp", "-x", "c++"},
            found);
    }
  }
  // The C interface: no open(), no bundle as a value.
  std::string foundFromC = found;
  // The two lines must match the text above to the letter: for a line that is not there, find()
  // gives npos and erase() throws.
  for (const char* line : {"open 1 /img/logo.png png\n", "handle 1 /img/logo.png png\n"}) {
    foundFromC.erase(foundFromC.find(line), std::string(line).size());
  }
  for (const std::string& compiler : splitList(TOLVEN_C_COMPILERS)) {
    SCOPED_TRACE(compiler);
    std::vector<std::string> command = {compiler, "-Wall", "-Werror", "-Igen", "main.c"};
    if (compiler.find("tcc") == std::string::npos) {
      // Put in right after the compiler's name, so that the options stand in front of the sources.
      // The wrappers follow without -x and are compiled as C.
      command.insert(command.begin() + 1, {"-std=c89", "-Wextra", "-Wpedantic"});
    }
    check(command, foundFromC);
  }
}

INSTANTIATE_TEST_SUITE_P(CommonHeaders, EmbedBundleApiMacroTest, ::testing::ValuesIn(kMacroSets),
                         [](const ::testing::TestParamInfo<MacroSet>& info) {
                           // Names each run by its set, such as the one ending in /Qt; the default
                           // would be a bare index, which shifts when a set is added in the
                           // middle.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tolven::testing
