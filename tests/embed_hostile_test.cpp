// Every file a run of tolven-embed writes or reads, met as a hostile build folder or a
// careless user leaves it: a planted link, a planted file, a name that is an input, a pipe
// or a device, what a killed run leaves. Each row runs the command once in a folder of its
// own and says what the user sees (status, message) and what must hold after.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "embed_runner.hpp"
#include "testing/test_bytes.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

const std::string kInput = "the input's bytes, which no run may change\n";

bool isCharacterDevice(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// A private null device in the test's own folder: the system's is never touched.
void makeNullDevice(const std::string& path) {
  ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << path;
}

void makeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  close(fd);
}

struct Row {
  std::string label;
  std::function<void(const TempFolder&)> plant;  // what the folder holds before the run
  std::vector<std::string> arguments;
  int status;
  std::string err;                               // the whole of standard error
  std::function<void(const TempFolder&)> check;  // what must hold after
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.label; }

std::string testNameOf(const ::testing::TestParamInfo<Row>& info) { return info.param.label; }

// The folder every row starts from: an output folder, a single embed's input and a
// bundle's two files.
void plantInputs(const TempFolder& work) {
  fs::create_directories(work.file("gen"));
  fs::create_directories(work.file("www"));
  work.write("data.bin", kInput);
  work.write("www/a.txt", "aaaa");
  work.write("www/b.txt", "bbbbbbbb");
}

// No run, whatever it met, changes a file it reads.
void expectInputsUnchanged(const TempFolder& work) {
  EXPECT_EQ(work.read("data.bin"), kInput);
  EXPECT_EQ(work.read("www/a.txt"), "aaaa");
  EXPECT_EQ(work.read("www/b.txt"), "bbbbbbbb");
}

class EmbedHostileTest : public ::testing::TestWithParam<Row> {};

TEST_P(EmbedHostileTest, HoldsAsTheRowSays) {
  const Row& row = GetParam();
  TempFolder work;
  plantInputs(work);
  row.plant(work);
  if (HasFatalFailure()) return;
  const ProcessResult result = embed(row.arguments, work.path());
  EXPECT_EQ(result.status, row.status) << result.err;
  EXPECT_EQ(result.err, row.err);
  expectInputsUnchanged(work);
  row.check(work);
}

const auto kNothingMore = [](const TempFolder&) {};

// An existing file planted where an old assembler source stands, whose "digest" is a path.
const std::string kPathAsDigest =
    "typedef char tolven_embed_digest[sizeof \"xxh3-128 /./././././/keep0123456789abcdef\"];\n";

const Row kRows[] = {
    // Nothing read out of a file becomes a path to remove.
    {"DigestOfAPlantedSourceNamesNoFile",
     [](const TempFolder& work) {
       fs::create_directories(work.file("elsewhere"));
       work.write("elsewhere/keep.bin", "keep");
       work.write("gen/data_bin.c", kPathAsDigest);
       fs::create_symlink(work.file("elsewhere"), work.file("gen/data_bin."));
     },
     {"--assembler", "--output-dir", "gen", "data.bin"},
     0,
     "",
     [](const TempFolder& work) { EXPECT_EQ(work.read("elsewhere/keep.bin"), "keep"); }},
    {"DigestOfAPlantedStaleDataSourceNamesNoFile",
     [](const TempFolder& work) {
       fs::create_directories(work.file("elsewhere"));
       work.write("elsewhere/keep.bin", "keep");
       work.write("gen/web.5.c", kPathAsDigest);
       fs::create_symlink(work.file("elsewhere"), work.file("gen/web.5."));
     },
     {"--assembler", "--bundle", "web", "--base", "www", "--output-dir", "gen", "www/a.txt"},
     0,
     "",
     [](const TempFolder& work) {
       EXPECT_EQ(work.read("elsewhere/keep.bin"), "keep");
       EXPECT_FALSE(work.exists("gen/web.5.c"));
     }},
    // The lock: never followed, never emptied unless it is a lock.
    {"LockThatIsALinkToTheInput",
     [](const TempFolder& work) {
       fs::create_symlink(work.file("data.bin"), work.file("gen/data_bin.lock"));
     },
     {"--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: gen/data_bin.lock: is the input; give the output another name or folder\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/data_bin.c")); }},
    {"LockThatIsAHardLinkToTheInput",
     [](const TempFolder& work) {
       fs::create_hard_link(work.file("data.bin"), work.file("gen/data_bin.lock"));
     },
     {"--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: gen/data_bin.lock: is the input; give the output another name or folder\n",
     kNothingMore},
    {"LockThatIsALinkToAnotherFile",
     [](const TempFolder& work) {
       work.write("other.txt", "other");
       fs::create_symlink(work.file("other.txt"), work.file("gen/data_bin.lock"));
     },
     {"--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: gen/data_bin.lock: is a link, not a lock of tolven-embed; remove it\n",
     [](const TempFolder& work) { EXPECT_EQ(work.read("other.txt"), "other"); }},
    {"LockThatIsAHardLinkToAnotherFile",
     [](const TempFolder& work) {
       work.write("other.txt", "other");
       fs::create_hard_link(work.file("other.txt"), work.file("gen/data_bin.lock"));
     },
     {"--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: gen/data_bin.lock: has other names (a hard link), so is not a lock of "
     "tolven-embed; remove it\n",
     [](const TempFolder& work) { EXPECT_EQ(work.read("other.txt"), "other"); }},
    {"LockThatIsTheInputItself",
     [](const TempFolder& work) { work.write("gen/data.lock", kInput); },
     {"--name", "data", "--output-dir", "gen", "gen/data.lock"},
     1,
     "tolven-embed: gen/data.lock: is the input; give the output another name or folder\n",
     [](const TempFolder& work) { EXPECT_EQ(work.read("gen/data.lock"), kInput); }},
    {"LockThatIsADanglingLink",
     [](const TempFolder& work) {
       fs::create_symlink(work.file("made-by-the-run"), work.file("gen/web.lock"));
     },
     {"--bundle", "web", "--base", "www", "--output-dir", "gen", "www/a.txt"},
     1,
     "tolven-embed: gen/web.lock: is a link, not a lock of tolven-embed; remove it\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("made-by-the-run")); }},
    {"LockThatIsAPipe",
     [](const TempFolder& work) {
       ASSERT_EQ(mkfifo(work.file("gen/data_bin.lock").c_str(), 0666), 0);
     },
     {"--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: gen/data_bin.lock: is not a regular file (a pipe, socket or device); name a "
     "file\n",
     kNothingMore},
    // A stamp or depfile that is a file the run reads.
    {"StampThatIsTheInput",
     [](const TempFolder&) {},
     {"--stamp", "data.bin", "--output-dir", "gen", "--", "data.bin"},
     1,
     "tolven-embed: data.bin: is the input; give the output another name or folder\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/data_bin.c")); }},
    {"DepfileThatIsTheInputThroughALink",
     [](const TempFolder& work) { fs::create_symlink("data.bin", work.file("rules.d")); },
     {"--depfile", "rules.d", "--output-dir", "gen", "--", "data.bin"},
     1,
     "tolven-embed: rules.d: is the input; give the output another name or folder\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/data_bin.c")); }},
    {"BundleStampThatIsOneOfItsFiles",
     [](const TempFolder&) {},
     {"--stamp", "www/b.txt", "--bundle", "web", "--base", "www", "--output-dir", "gen",
      "www/a.txt", "www/b.txt"},
     1,
     "tolven-embed: www/b.txt: is a file of the bundle; give the output another name or folder\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/web.c")); }},
    {"BundleDepfileThatIsItsListOfFiles",
     [](const TempFolder& work) { work.write("list.txt", "www/a.txt\n"); },
     {"--depfile", "list.txt", "--files-from", "list.txt", "--bundle", "web", "--base", "www",
      "--output-dir", "gen"},
     1,
     "tolven-embed: list.txt: is the list of files; give the output another name or folder\n",
     [](const TempFolder& work) { EXPECT_EQ(work.read("list.txt"), "www/a.txt\n"); }},
    // One file, two roles.
    {"StampThatIsTheGeneratedSource",
     [](const TempFolder&) {},
     {"--stamp", "gen/data_bin.c", "--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: gen/data_bin.c: is also gen/data_bin.c, which the run writes; give each a "
     "name of its own\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/data_bin.h")); }},
    {"DepfileThatIsTheLockThroughALink",
     [](const TempFolder& work) {
       work.write("gen/web.lock", "");
       fs::create_symlink("gen/web.lock", work.file("web.d"));
     },
     {"--depfile", "web.d", "--bundle", "web", "--base", "www", "--output-dir", "gen", "www/a.txt"},
     1,
     "tolven-embed: gen/web.lock: is also web.d, which the run writes; give each a name of its "
     "own\n",
     kNothingMore},
    {"DepfileThatIsTheStamp",
     [](const TempFolder&) {},
     {"--depfile", "./out.stamp", "--stamp", "out.stamp", "--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: ./out.stamp: is also out.stamp, which the run writes; give each a name of its "
     "own\n",
     kNothingMore},
    // Devices, pipes and sockets are never replaced.
    {"StampThatIsTheNullDevice",
     [](const TempFolder& work) { makeNullDevice(work.file("nul")); },
     {"--stamp", "nul", "--output-dir", "gen", "data.bin"},
     0,
     "",
     [](const TempFolder& work) {
       EXPECT_TRUE(isCharacterDevice(work.file("nul")));
       EXPECT_TRUE(work.exists("gen/data_bin.c"));
     }},
    {"DepfileThatIsTheNullDevice",
     [](const TempFolder& work) { makeNullDevice(work.file("nul")); },
     {"--depfile", "nul", "--bundle", "web", "--base", "www", "--output-dir", "gen", "www/a.txt"},
     0,
     "",
     [](const TempFolder& work) { EXPECT_TRUE(isCharacterDevice(work.file("nul"))); }},
    // A stamp or depfile behind a link (as /dev/stdout is) is written where the link leads,
    // and the link stays.
    {"DepfileThatIsALinkToTheNullDevice",
     [](const TempFolder& work) {
       makeNullDevice(work.file("nul"));
       fs::create_symlink("nul", work.file("out.d"));
     },
     {"--depfile", "out.d", "--output-dir", "gen", "data.bin"},
     0,
     "",
     [](const TempFolder& work) {
       EXPECT_TRUE(fs::is_symlink(work.file("out.d")));
       EXPECT_TRUE(isCharacterDevice(work.file("nul")));
     }},
    {"StampThatIsALinkToAPipe",
     [](const TempFolder& work) {
       ASSERT_EQ(mkfifo(work.file("pipe").c_str(), 0666), 0);
       fs::create_symlink("pipe", work.file("out.stamp"));
     },
     {"--stamp", "out.stamp", "--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: out.stamp: is not a regular file (a pipe, socket or device); name a file\n",
     [](const TempFolder& work) {
       EXPECT_TRUE(fs::is_symlink(work.file("out.stamp")));
       EXPECT_FALSE(work.exists("gen/data_bin.c"));
     }},
    {"DepfileThatIsALinkToAFile",
     [](const TempFolder& work) {
       fs::create_directories(work.file("deps"));
       work.write("deps/real.d", "old rule\n");
       fs::create_symlink("deps/real.d", work.file("out.d"));
     },
     {"--depfile", "out.d", "--output-dir", "gen", "data.bin"},
     0,
     "",
     [](const TempFolder& work) {
       EXPECT_TRUE(fs::is_symlink(work.file("out.d")));
       EXPECT_EQ(work.read("deps/real.d"), "gen/data_bin.c: \\\n  data.bin\n\ndata.bin:\n");
       EXPECT_EQ(namesIn(work, "deps"), (std::vector<std::string>{"real.d"}));
     }},
    {"StampThatIsADanglingLink",
     [](const TempFolder& work) { fs::create_symlink("nowhere/x", work.file("out.stamp")); },
     {"--stamp", "out.stamp", "--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: out.stamp: is a link that leads to no file; name a file\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/data_bin.c")); }},
    {"StampThatIsAPipe",
     [](const TempFolder& work) { ASSERT_EQ(mkfifo(work.file("pipe").c_str(), 0666), 0); },
     {"--stamp", "pipe", "--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: pipe: is not a regular file (a pipe, socket or device); name a file\n",
     [](const TempFolder& work) {
       EXPECT_FALSE(work.exists("gen/data_bin.c"));
       EXPECT_FALSE(work.exists("gen/data_bin.h"));
     }},
    {"DepfileThatIsASocket",
     [](const TempFolder& work) { makeSocket(work.file("socket")); },
     {"--depfile", "socket", "--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: socket: is not a regular file (a pipe, socket or device); name a file\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/data_bin.c")); }},
    {"DepfileThatIsAFolder",
     [](const TempFolder& work) { fs::create_directories(work.file("deps")); },
     {"--depfile", "deps", "--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: deps: is a directory\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/data_bin.c")); }},
    {"OutputThatIsADevice",
     [](const TempFolder& work) { makeNullDevice(work.file("gen/data_bin.h")); },
     {"--output-dir", "gen", "data.bin"},
     1,
     "tolven-embed: gen/data_bin.h: is not a regular file (a pipe, socket or device); name a "
     "file\n",
     [](const TempFolder& work) {
       EXPECT_TRUE(isCharacterDevice(work.file("gen/data_bin.h")));
       EXPECT_FALSE(work.exists("gen/data_bin.c"));
     }},
    {"BundleDataSourceThatIsAPipe",
     [](const TempFolder& work) { ASSERT_EQ(mkfifo(work.file("gen/web.1.c").c_str(), 0666), 0); },
     {"--bundle", "web", "--base", "www", "--output-dir", "gen", "www/a.txt", "www/b.txt"},
     1,
     "tolven-embed: gen/web.1.c: is not a regular file (a pipe, socket or device); name a file\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/web.0.c")); }},
    // What a name owns in its folder is read from the folder.
    {"StaleDataSourcesBeyondAGapGo",
     [](const TempFolder& work) {
       work.write("gen/web.3.c", "int left_by_a_killed_run;\n");
       work.write("gen/web.3.0123456789abcdef.bin", "snapshot");
       work.write("gen/web.x.c", "not the bundle's");
       work.write("gen/web.03.c", "not the bundle's either");
     },
     {"--bundle", "web", "--base", "www", "--output-dir", "gen", "www/a.txt"},
     0,
     "",
     [](const TempFolder& work) {
       EXPECT_EQ(namesIn(work, "gen"),
                 (std::vector<std::string>{"web.0.c", "web.03.c", "web.c", "web.h", "web.lock",
                                           "web.state", "web.x.c"}));
     }},
    {"SnapshotsOfOtherRunsGo",
     [](const TempFolder& work) {
       work.write("gen/data_bin.0123456789abcdef0123456789abcdef.bin", "orphaned by a kill");
       work.write("gen/data_bin.0123456789abcdef.bin", "left by an earlier version");
       work.write("gen/data_bin.0123456789abcde.bin", "15 digits: not ours");
     },
     {"--assembler", "--output-dir", "gen", "data.bin"},
     0,
     "",
     [](const TempFolder& work) {
       EXPECT_FALSE(work.exists("gen/data_bin.0123456789abcdef0123456789abcdef.bin"));
       EXPECT_FALSE(work.exists("gen/data_bin.0123456789abcdef.bin"));
       EXPECT_TRUE(work.exists("gen/data_bin.0123456789abcde.bin"));
       EXPECT_NE(snapshotOf(work, "gen", "data_bin"), "");
     }},
    {"BackToACFormTheSnapshotGoes",
     [](const TempFolder& work) { work.write("gen/data_bin.fedcba9876543210.bin", kInput); },
     {"--output-dir", "gen", "data.bin"},
     0,
     "",
     [](const TempFolder& work) { EXPECT_EQ(snapshotOf(work, "gen", "data_bin"), ""); }},
    {"ASnapshotThatIsAnInputStays",
     [](const TempFolder& work) { work.write("gen/web.0.0123456789abcdef.bin", "input"); },
     {"--assembler", "--bundle", "web", "--base", "gen", "--output-dir", "gen",
      "gen/web.0.0123456789abcdef.bin"},
     0,
     "",
     [](const TempFolder& work) {
       EXPECT_EQ(work.read("gen/web.0.0123456789abcdef.bin"), "input");
     }},
    // What a killed run left staged beside its stamp goes with the next run of the name;
    // a journal line naming another file, or a file the run reads, removes nothing.
    {"StagedStampLeftByAKillGoes",
     [](const TempFolder& work) {
       fs::create_directories(work.file("stamps"));
       work.write("stamps/data.stamp.tmp-1-2-0", "");
       work.write("stamps/other.tmp-1-2-0", "not of this stamp");
       work.write("gen/data_bin.lock",
                  "data.stamp.tmp-1-2-0\nother.tmp-1-2-0\n../data.bin\ndata.bin\n");
     },
     {"--stamp", "stamps/data.stamp", "--output-dir", "gen", "data.bin"},
     0,
     "",
     [](const TempFolder& work) {
       EXPECT_EQ(namesIn(work, "stamps"),
                 (std::vector<std::string>{"data.stamp", "other.tmp-1-2-0"}));
     }},
    {"AJournalNeverRemovesAnInput",
     [](const TempFolder& work) {
       work.write("gen/data_bin.c.tmp-1-2-0", kInput);
       work.write("gen/data_bin.lock", "data_bin.c.tmp-1-2-0\n");
     },
     {"--name", "data_bin", "--output-dir", "gen", "gen/data_bin.c.tmp-1-2-0"},
     0,
     "",
     [](const TempFolder& work) { EXPECT_EQ(work.read("gen/data_bin.c.tmp-1-2-0"), kInput); }},
    // The list of files and the paths it gives.
    {"ListLineWithANulByte",
     [](const TempFolder& work) {
       work.write("list.txt", std::string("www/a.txt\nwww/b.txt\0.secret\n", 28));
     },
     {"--files-from", "list.txt", "--bundle", "web", "--base", "www", "--output-dir", "gen"},
     1,
     "tolven-embed: list.txt: line 2 holds a NUL byte, which no file name can\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/web.c")); }},
    {"ListPathWithAnEmptyPart",
     [](const TempFolder& work) { work.write("list.txt", "a//c\twww/a.txt\n"); },
     {"--files-from", "list.txt", "--bundle", "web", "--base", "www", "--output-dir", "gen"},
     2,
     "tolven-embed: www/a.txt: the path \"a//c\" has an empty, '.' or '..' part; a bundle path "
     "is names joined by '/'\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/web.c")); }},
    {"ListPathThatIsAFolderOfItsOwn",
     [](const TempFolder& work) { work.write("list.txt", "img/./a\twww/a.txt\n"); },
     {"--files-from", "list.txt", "--bundle", "web", "--base", "www", "--output-dir", "gen"},
     2,
     "tolven-embed: www/a.txt: the path \"img/./a\" has an empty, '.' or '..' part; a bundle "
     "path is names joined by '/'\n",
     kNothingMore},
    // --snapshot names the assembler's copy; the snapshots named by a digest go.
    {"SnapshotOfAFixedName",
     [](const TempFolder& work) {
       work.write("gen/data_bin.0123456789abcdef0123456789abcdef.bin", "an earlier run's");
     },
     {"--assembler", "--snapshot", "data_bin.snap", "--output-dir", "gen", "data.bin"},
     0,
     "",
     [](const TempFolder& work) {
       EXPECT_EQ(work.read("gen/data_bin.snap"), kInput);
       EXPECT_NE(work.read("gen/data_bin.c").find("\"bin \\\"data_bin.snap\\\"\\n\""),
                 std::string::npos);
       EXPECT_EQ(snapshotOf(work, "gen", "data_bin"), "");
     }},
    // A fixed snapshot name is an output like the others: it goes through the same checks.
    {"SnapshotThatIsTheInput",
     kNothingMore,
     {"--assembler", "--stem", "data", "--snapshot", "data.bin", "--output-dir", ".", "data.bin"},
     1,
     "tolven-embed: ./data.bin: is the input; give the output another name or folder\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("data.c")); }},
    {"SnapshotThatIsTheDepfile",
     kNothingMore,
     {"--assembler", "--snapshot", "data_bin.d", "--depfile", "gen/data_bin.d", "--output-dir",
      "gen", "data.bin"},
     1,
     "tolven-embed: gen/data_bin.d: is also gen/data_bin.d, which the run writes; give each a name "
     "of its own\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/data_bin.d")); }},
    // Named as a header, a source or a lock, it would be renamed over another name's.
    {"SnapshotNamedAsAHeader",
     [](const TempFolder& work) { work.write("gen/other.h", "another name's"); },
     {"--assembler", "--snapshot", "other.h", "--output-dir", "gen", "data.bin"},
     2,
     "tolven-embed: --snapshot 'other.h' ends in '.h', as the sources, headers and locks "
     "tolven-embed writes do; give another (see tolven-embed --help)\n",
     [](const TempFolder& work) { EXPECT_EQ(work.read("gen/other.h"), "another name's"); }},
    {"SnapshotThatIsTheStamp",
     kNothingMore,
     {"--assembler", "--snapshot", "data_bin.done", "--stamp", "gen/data_bin.done", "--output-dir",
      "gen", "data.bin"},
     1,
     "tolven-embed: gen/data_bin.done: is also gen/data_bin.done, which the run writes; give "
     "each a name of its own\n",
     [](const TempFolder& work) { EXPECT_FALSE(work.exists("gen/data_bin.done")); }},
    // A link planted at the name is replaced, never written through.
    {"SnapshotAtAPlantedLink",
     [](const TempFolder& work) {
       work.write("victim", "victim");
       fs::create_symlink("../victim", work.file("gen/data_bin.snap"));
     },
     {"--assembler", "--snapshot", "data_bin.snap", "--output-dir", "gen", "data.bin"},
     0,
     "",
     [](const TempFolder& work) {
       EXPECT_EQ(work.read("victim"), "victim");
       EXPECT_FALSE(fs::is_symlink(work.file("gen/data_bin.snap")));
       EXPECT_EQ(work.read("gen/data_bin.snap"), kInput);
     }},
};

INSTANTIATE_TEST_SUITE_P(Rows, EmbedHostileTest, ::testing::ValuesIn(kRows), testNameOf);

// What a run meets after other runs (of this name or another) or hands in the folder: each
// row runs its commands in order in a folder of its own and says what must hold after.
struct Sequence {
  std::string label;
  std::function<void(const TempFolder&)> plant;
  std::vector<std::vector<std::string>> runs;  // the last one is checked
  std::function<void(const TempFolder&, const ProcessResult&)> check;
};

void PrintTo(const Sequence& row, std::ostream* out) { *out << row.label; }

std::string sequenceNameOf(const ::testing::TestParamInfo<Sequence>& info) {
  return info.param.label;
}

class EmbedHostileSequenceTest : public ::testing::TestWithParam<Sequence> {};

TEST_P(EmbedHostileSequenceTest, HoldsAsTheRowSays) {
  const Sequence& row = GetParam();
  TempFolder work;
  plantInputs(work);
  row.plant(work);
  if (HasFatalFailure()) return;
  ProcessResult result;
  for (const auto& arguments : row.runs) result = embed(arguments, work.path());
  expectInputsUnchanged(work);
  row.check(work, result);
}

const Sequence kSequences[] = {
    // On a first run nothing stands at the outputs yet, so only the spelling is compared: a
    // stamp reached through a linked folder is renamed over the index, which ends empty.
    {"StampThroughALinkedFolderIsTheIndexOnAFirstRun",
     [](const TempFolder& work) { fs::create_directory_symlink("gen", work.file("genlink")); },
     {{"--stamp", "genlink/web.c", "--bundle", "web", "--base", "www", "--output-dir", "gen",
       "www/a.txt"}},
     [](const TempFolder& work, const ProcessResult& result) {
       EXPECT_EQ(result.status, 1) << result.err;
       if (work.exists("gen/web.c")) {
         EXPECT_NE(work.read("gen/web.c").find("web_find"), std::string::npos)
             << "the index was replaced by the stamp";
       }
     }},
    {"DepfileThroughALinkedFolderIsTheHeaderOnAFirstRun",
     [](const TempFolder& work) { fs::create_directory_symlink("gen", work.file("genlink")); },
     {{"--depfile", "genlink/data_bin.h", "--output-dir", "gen", "data.bin"}},
     [](const TempFolder& work, const ProcessResult& result) {
       EXPECT_EQ(result.status, 1) << result.err;
       if (work.exists("gen/data_bin.h")) {
         EXPECT_EQ(work.read("gen/data_bin.h").find("gen/data_bin.c:"), std::string::npos)
             << "the header was replaced by the depfile";
       }
     }},
    // A snapshot is written by the run but never declared: a stamp of its name empties it,
    // and the assembler source then fails on a 0-byte snapshot.
    {"StampThatIsABundleSnapshot",
     [](const TempFolder&) {},
     {{"--assembler", "--bundle", "web", "--base", "www", "--output-dir", "gen", "www/a.txt"},
      {"--stamp", "gen/web.0.dff6d5c2c4dd89f6222af96e64a46941.bin", "--assembler", "--bundle",
       "web", "--base", "www", "--output-dir", "gen", "www/a.txt"}},
     [](const TempFolder& work, const ProcessResult&) {
       for (const auto& entry : fs::directory_iterator(work.file("gen"))) {
         if (entry.path().extension() == ".bin") {
           EXPECT_EQ(fs::file_size(entry.path()), 4u) << entry.path() << " emptied";
         }
       }
     }},
    // A single embed's --stem may hold dots, but not the ending of a bundle's data sources,
    // which the bundle of the first word would remove as its own when stale.
    {"StemThatLooksLikeABundlesDataIsRefused",
     [](const TempFolder&) {},
     {{"--stem", "web.5", "--output-dir", "gen", "data.bin"}},
     [](const TempFolder& work, const ProcessResult& result) {
       EXPECT_EQ(result.status, 2);
       EXPECT_EQ(result.err,
                 "tolven-embed: --stem 'web.5' ends in '.5', as the data sources of a bundle do; "
                 "give another (see tolven-embed --help)\n");
       EXPECT_FALSE(work.exists("gen/web.5.c"));
     }},
    // A stamp named as another name's lock would end that name's turns.
    {"StampThatIsAnotherNamesLock",
     [](const TempFolder&) {},
     {{"--bundle", "web", "--base", "www", "--output-dir", "gen", "www/a.txt"},
      {"--stamp", "gen/web.lock", "--output-dir", "gen", "data.bin"}},
     [](const TempFolder& work, const ProcessResult& result) {
       EXPECT_EQ(result.status, 1);
       EXPECT_EQ(result.err,
                 "tolven-embed: gen/web.lock: ends in .lock, as the locks of tolven-embed do; give "
                 "it another name\n");
       EXPECT_EQ(work.read("gen/web.lock"), "");
     }},
    // A snapshot stages beside its final name: an input named as the staging name is no
    // output of the run.
    {"AssemblerInputNamedAsTheStagingName",
     [](const TempFolder& work) { work.write("gen/logo.bin", kInput); },
     {{"--assembler", "--name", "logo", "--output-dir", "gen", "gen/logo.bin"}},
     [](const TempFolder& work, const ProcessResult& result) {
       EXPECT_EQ(result.status, 0) << result.err;
       EXPECT_EQ(work.read("gen/logo.bin"), kInput);
       EXPECT_NE(snapshotOf(work, "gen", "logo"), "");
     }},
    // The null device as both stamp and depfile: neither replaces it, so both may be it.
    {"StampAndDepfileBothTheNullDevice",
     [](const TempFolder& work) { makeNullDevice(work.file("nul")); },
     {{"--stamp", "nul", "--depfile", "nul", "--output-dir", "gen", "data.bin"}},
     [](const TempFolder& work, const ProcessResult& result) {
       EXPECT_EQ(result.status, 0) << result.err;
       EXPECT_TRUE(isCharacterDevice(work.file("nul")));
     }},
    // Two outputs that are one file by a planted hard link are each replaced by their own
    // rename: nothing to refuse.
    {"OutputsHardLinkedToEachOther",
     [](const TempFolder& work) {
       work.write("gen/web.c", "planted");
       fs::create_hard_link(work.file("gen/web.c"), work.file("gen/web.h"));
     },
     {{"--bundle", "web", "--base", "www", "--output-dir", "gen", "www/a.txt"}},
     [](const TempFolder& work, const ProcessResult& result) {
       EXPECT_EQ(result.status, 0) << result.err;
       EXPECT_NE(work.read("gen/web.c").find("web_find"), std::string::npos);
       EXPECT_NE(work.read("gen/web.h").find("#ifndef TOLVEN_BUNDLE_web_H"), std::string::npos);
     }},
    // A stamp that is a link to a device (as /dev/stdout is) leaves the link and the device:
    // replaced by a file, the link every program uses would be gone.
    {"StampThatIsALinkToADevice",
     [](const TempFolder& work) {
       makeNullDevice(work.file("nul"));
       fs::create_symlink("nul", work.file("stamp-link"));
     },
     {{"--stamp", "stamp-link", "--output-dir", "gen", "data.bin"}},
     [](const TempFolder& work, const ProcessResult&) {
       EXPECT_TRUE(fs::is_symlink(work.file("stamp-link"))) << "the link was replaced";
       EXPECT_TRUE(isCharacterDevice(work.file("nul")));
     }},
    // Only the length and the last line are compared: a source changed in the middle (a
    // careless edit, a planted file) is kept, and the program embeds its bytes.
    {"EditedSourceOfTheSameLengthIsMadeAgain",
     [](const TempFolder&) {},
     {{"--output-dir", "gen", "data.bin"}},
     [](const TempFolder& work, const ProcessResult&) {
       std::string source = work.read("gen/data_bin.c");
       const std::size_t at = source.find("'t'");
       ASSERT_NE(at, std::string::npos);
       source[at + 1] = 'T';
       work.write("gen/data_bin.c", source);
       fs::last_write_time(work.file("data.bin"), fs::file_time_type::clock::now());
       const ProcessResult again = embed({"--output-dir", "gen", "data.bin"}, work.path());
       EXPECT_EQ(again.status, 0) << again.err;
       EXPECT_EQ(work.read("gen/data_bin.c").find("'T'"), std::string::npos)
           << "the edited source was kept";
     }},
    // A stamp or depfile in a folder that does not exist fails the run before anything is
    // written, not once every output is published.
    {"StampInAMissingFolderFailsBeforeAnyOutputIsWritten",
     [](const TempFolder&) {},
     {{"--stamp", "no-such-folder/stamp", "--output-dir", "gen", "data.bin"}},
     [](const TempFolder& work, const ProcessResult& result) {
       EXPECT_EQ(result.status, 1) << result.err;
       EXPECT_EQ(result.err,
                 "tolven-embed: no-such-folder/stamp: is in a folder that does not exist; make it "
                 "first\n");
       EXPECT_FALSE(work.exists("gen/data_bin.c")) << "a failed run wrote its outputs";
     }},
    // The lock is the stem's: another stem's run given the same fixed snapshot would replace
    // it with bytes of the same count, which the first source's size check lets through.
    {"SnapshotOfAnotherStemIsRefused",
     [](const TempFolder& work) { work.write("other.txt", "zzzz"); },
     {{"--assembler", "--stem", "a", "--snapshot", "a.bin", "--output-dir", "gen", "www/a.txt"},
      {"--assembler", "--stem", "b", "--snapshot", "a.bin", "--output-dir", "gen", "other.txt"}},
     [](const TempFolder& work, const ProcessResult& result) {
       EXPECT_EQ(result.status, 1) << result.err;
       EXPECT_EQ(result.err,
                 "tolven-embed: gen/a.bin: is not named after the stem 'b' (b.EXTENSION), as a "
                 "snapshot of a fixed name is: another stem's run could replace it; give one "
                 "such as 'b.bin'\n");
       EXPECT_EQ(work.read("gen/a.bin"), "aaaa");
       EXPECT_FALSE(work.exists("gen/b.c")) << "a failed run wrote its outputs";
     }},
};

INSTANTIATE_TEST_SUITE_P(Rows, EmbedHostileSequenceTest, ::testing::ValuesIn(kSequences),
                         sequenceNameOf);

// Outputs planted as links to devices (some act when opened: a watchdog, a tape) are
// replaced, and what they lead to is never opened, also to compare it with the new text.
TEST(EmbedHostileOpenTest, APlantedLinkAtAnOutputIsNeverOpened) {
  TempFolder work;
  if (runProcess({"strace", "-V"}, work.path()).status != 0) {
    GTEST_SKIP() << "strace is not installed (Debian package strace)";
  }
  fs::create_directories(work.file("gen"));
  work.write("data.bin", kInput);
  for (const char* device : {"dev-c", "dev-h"}) makeNullDevice(work.file(device));
  fs::create_symlink("../dev-c", work.file("gen/data_bin.c"));
  fs::create_symlink("../dev-h", work.file("gen/data_bin.h"));
  const ProcessResult traced =
      // LeakSanitizer cannot run under ptrace: the sanitizer build leaves it off here.
      runProcess(
          {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-e", "trace=open,openat",
           "-o", "trace.txt", TOLVEN_EMBED_EXECUTABLE, "--output-dir", "gen", "data.bin"},
          work.path());
  EXPECT_EQ(traced.status, 0) << traced.err;
  const std::string trace = work.read("trace.txt");
  EXPECT_EQ(trace.find("\"gen/data_bin.c\""), std::string::npos) << trace;
  EXPECT_EQ(trace.find("\"gen/data_bin.h\""), std::string::npos) << trace;
  EXPECT_FALSE(fs::is_symlink(work.file("gen/data_bin.c")));
  EXPECT_FALSE(fs::is_symlink(work.file("gen/data_bin.h")));
  EXPECT_TRUE(isCharacterDevice(work.file("dev-c")));
  EXPECT_TRUE(isCharacterDevice(work.file("dev-h")));
}

// The compressed bytes a bundle keeps: named by the file's digest, used again by the next
// run while the file keeps its bytes, and never trusted unless they decode to the file.
const std::vector<std::string> kCompressed = {"--bundle",  "web",      "--compress",   "zstd",
                                              "--base",    "www",      "--output-dir", "gen",
                                              "www/a.txt", "www/b.txt"};

void plantCompressible(const TempFolder& work) {
  fs::create_directories(work.file("www"));
  work.write("www/a.txt", std::string(4000, 'a'));
  work.write("www/b.txt", std::string(3000, 'b'));
}

// The names of the kept copies in gen, in order.
std::vector<std::string> keptIn(const TempFolder& work) {
  std::vector<std::string> kept;
  for (const auto& file : fs::directory_iterator(work.file("gen"))) {
    const std::string name = file.path().filename().string();
    if (name.size() > 7 && name.substr(name.size() - 7) == ".zstd19") kept.push_back(name);
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

ino_t inodeOf(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

TEST(EmbedKeptCompressedTest, AnUnchangedFileIsNotCompressedAgain) {
  TempFolder work;
  plantCompressible(work);
  ASSERT_EQ(embed(kCompressed, work.path()).status, 0);
  const std::vector<std::string> kept = keptIn(work);
  ASSERT_EQ(kept.size(), 2u);
  std::vector<ino_t> inodes;
  for (const std::string& name : kept) inodes.push_back(inodeOf(work.file("gen/" + name)));
  const std::string data = work.read("gen/web.0.c");
  ASSERT_EQ(embed(kCompressed, work.path()).status, 0);
  EXPECT_EQ(keptIn(work), kept);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(inodeOf(work.file("gen/" + kept[i])), inodes[i]) << kept[i];
  }
  // One file changed: its copy alone is made again, and its old one removed.
  work.write("www/a.txt", std::string(4001, 'a'));
  ASSERT_EQ(embed(kCompressed, work.path()).status, 0);
  const std::vector<std::string> now = keptIn(work);
  ASSERT_EQ(now.size(), 2u);
  std::size_t same = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto at = std::find(now.begin(), now.end(), kept[i]);
    if (at == now.end()) continue;
    ++same;
    EXPECT_EQ(inodeOf(work.file("gen/" + kept[i])), inodes[i]) << kept[i];
  }
  EXPECT_EQ(same, 1u);
  EXPECT_NE(work.read("gen/web.0.c"), data);
}

TEST(EmbedKeptCompressedTest, AHostileCopyIsNeverTrusted) {
  // What a run in a clean folder writes, which every hostile folder must give too.
  TempFolder clean;
  plantCompressible(clean);
  ASSERT_EQ(embed(kCompressed, clean.path()).status, 0);
  const std::vector<std::string> kept = keptIn(clean);
  ASSERT_EQ(kept.size(), 2u);
  const std::string copy = clean.read("gen/" + kept[0]);
  const std::string data0 = clean.read("gen/web.0.c");
  const std::string data1 = clean.read("gen/web.1.c");
  struct Plant {
    std::string label;
    std::function<void(const TempFolder&, const std::string& path)> plant;
    bool keptAfter;  // the copy is there, a file holding the right bytes, after the run
  };
  const Plant plants[] = {
      {"OtherBytes", [&](const TempFolder& w, const std::string& p) { w.write(p, "other"); }, true},
      {"CutShort",
       [&](const TempFolder& w, const std::string& p) {
         w.write(p, copy.substr(0, copy.size() / 2));
       },
       true},
      {"CopyOfTheOther",
       [&](const TempFolder& w, const std::string& p) { w.write(p, clean.read("gen/" + kept[1])); },
       true},
      {"LinkToAFileElsewhere",
       [&](const TempFolder& w, const std::string& p) {
         w.write("elsewhere.bin", copy);
         fs::create_symlink(w.file("elsewhere.bin"), w.file(p));
       },
       true},
      {"Folder",
       [&](const TempFolder& w, const std::string& p) { fs::create_directories(w.file(p)); },
       false},
  };
  for (const Plant& plant : plants) {
    SCOPED_TRACE(plant.label);
    TempFolder work;
    plantCompressible(work);
    fs::create_directories(work.file("gen"));
    plant.plant(work, "gen/" + kept[0]);
    const ProcessResult result = embed(kCompressed, work.path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(work.read("gen/web.0.c") + work.read("gen/web.1.c"), data0 + data1);
    if (plant.keptAfter) {
      EXPECT_FALSE(fs::is_symlink(work.file("gen/" + kept[0])));
      EXPECT_EQ(work.read("gen/" + kept[0]), copy);
    }
    if (work.exists("elsewhere.bin")) {
      EXPECT_EQ(work.read("elsewhere.bin"), copy);
    }
  }
  // A kept copy's name that is an input: read as an input, never written.
  TempFolder work;
  plantCompressible(work);
  fs::create_directories(work.file("gen"));
  work.write("gen/" + kept[0], "an input");
  const std::vector<std::string> arguments = {"--bundle",  "web",          "--compress",
                                              "zstd",      "--output-dir", "gen",
                                              "www/a.txt", "www/b.txt",    "gen/" + kept[0]};
  const ProcessResult result = embed(arguments, work.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(work.read("gen/" + kept[0]), "an input");
}

// A bundle's record of its last run, met as a hostile or careless folder leaves it: the
// outputs are those of a run in a clean folder whatever it says. The files are left to age
// past the time a coarse clock could hide a write in (3 s), so their stamps are recorded and
// trusted where they match.
TEST(EmbedBundleStateTest, TheRecordIsAHintThatNeverGivesWrongOutput) {
  const std::vector<std::string> arguments = {"--bundle",  "web",          "--base",
                                              "www",       "--output-dir", "gen",
                                              "www/a.txt", "www/b.txt",    "www/c.txt"};
  const auto plant = [](const TempFolder& work) {
    fs::create_directories(work.file("www"));
    work.write("www/a.txt", std::string(3000, 'a'));
    work.write("www/b.txt", std::string(3000, 'b'));
    work.write("www/c.txt", std::string(3000, 'c'));
  };
  struct Plant {
    Plant(std::string label, std::function<void(const TempFolder&)> change, std::string error = "")
        : label(std::move(label)), change(std::move(change)), error(std::move(error)) {}
    std::string label;
    std::function<void(const TempFolder&)> change;
    std::string error;  // what the run says when it must fail, changing nothing
  };
  // b.txt's new bytes, of its size, at its time: only its name's inode and change time tell.
  const auto swapB = [](const TempFolder& w) {
    const auto time = fs::last_write_time(w.file("www/b.txt"));
    w.write("www/b.new", std::string(3000, 'B'));
    fs::last_write_time(w.file("www/b.new"), time);
    fs::rename(w.file("www/b.new"), w.file("www/b.txt"));
  };
  const Plant plants[] = {
      {"Nothing", [](const TempFolder&) {}},
      {"Touched",
       [](const TempFolder& w) {
         fs::last_write_time(w.file("www/b.txt"),
                             fs::last_write_time(w.file("www/b.txt")) - std::chrono::hours(1));
       }},
      {"SwappedSameSizeSameTime", swapB},
      {"Truncated",
       [&](const TempFolder& w) {
         const std::string state = w.read("gen/web.state");
         w.write("gen/web.state", state.substr(0, state.size() / 2));
         swapB(w);
       }},
      {"OfAnotherBundle",
       [&](const TempFolder& w) {
         std::vector<std::string> other = arguments;
         other[1] = "app";
         ASSERT_EQ(embed(other, w.path()).status, 0);
         swapB(w);
         fs::copy_file(w.file("gen/app.state"), w.file("gen/web.state"),
                       fs::copy_options::overwrite_existing);
       }},
      {"LinkToARecordElsewhere",
       [&](const TempFolder& w) {
         fs::rename(w.file("gen/web.state"), w.file("elsewhere.state"));
         fs::create_symlink(w.file("elsewhere.state"), w.file("gen/web.state"));
         swapB(w);
       }},
      {"DataSourceEdited",
       [](const TempFolder& w) { w.write("gen/web.1.c", w.read("gen/web.1.c") + "\n"); }},
      // One byte of its data in place, its time put back: its change time tells.
      {"DataSourceEditedInPlaceTimeRestored",
       [](const TempFolder& w) {
         const auto time = fs::last_write_time(w.file("gen/web.1.c"));
         std::string text = w.read("gen/web.1.c");
         text[text.find("'b'") + 1] = 'B';
         std::fstream(w.file("gen/web.1.c"), std::ios::in | std::ios::out | std::ios::binary)
             .write(text.data(), static_cast<std::streamsize>(text.size()));
         fs::last_write_time(w.file("gen/web.1.c"), time);
       }},
      {"DataSourceTruncatedTimeRestored",
       [](const TempFolder& w) {
         const auto time = fs::last_write_time(w.file("gen/web.1.c"));
         fs::resize_file(w.file("gen/web.1.c"), fs::file_size(w.file("gen/web.1.c")) / 2);
         fs::last_write_time(w.file("gen/web.1.c"), time);
       }},
      // Edited through another name of it (a copy step that links): one file, one stamp.
      {"DataSourceEditedThroughAHardLink",
       [](const TempFolder& w) {
         fs::create_hard_link(w.file("gen/web.1.c"), w.file("linked.c"));
         std::string text = w.read("linked.c");
         text[text.find("'b'") + 1] = 'B';
         std::fstream(w.file("linked.c"), std::ios::in | std::ios::out | std::ios::binary)
             .write(text.data(), static_cast<std::streamsize>(text.size()));
       }},
      // Its data sources copied from another folder's run of other bytes, their times kept.
      {"DataSourcesCopiedFromAnotherRun",
       [&](const TempFolder& w) {
         TempFolder other;
         fs::create_directories(other.file("www"));
         other.write("www/a.txt", std::string(3000, 'A'));
         other.write("www/b.txt", std::string(3000, 'B'));
         other.write("www/c.txt", std::string(3000, 'C'));
         ASSERT_EQ(embed(arguments, other.path()).status, 0);
         for (const char* name : {"gen/web.0.c", "gen/web.1.c", "gen/web.2.c"}) {
           fs::copy_file(other.file(name), w.file(name), fs::copy_options::overwrite_existing);
           fs::last_write_time(w.file(name), fs::last_write_time(other.file(name)));
         }
       }},
      {"RecordALinkToAnInput",
       [&](const TempFolder& w) {
         fs::remove(w.file("gen/web.state"));
         fs::create_symlink("../www/a.txt", w.file("gen/web.state"));
         swapB(w);
       }},
      // The record another name of an input: the run keeps none, and writes no input.
      {"RecordAHardLinkToAnInput",
       [&](const TempFolder& w) {
         fs::remove(w.file("gen/web.state"));
         fs::create_hard_link(w.file("www/a.txt"), w.file("gen/web.state"));
         swapB(w);
       }},
      // A pipe or a folder where the record was: never opened, left as it is; no record kept.
      {"RecordAPipe",
       [&](const TempFolder& w) {
         fs::remove(w.file("gen/web.state"));
         ASSERT_EQ(mkfifo(w.file("gen/web.state").c_str(), 0600), 0);
         swapB(w);
       }},
      {"RecordAFolder",
       [&](const TempFolder& w) {
         fs::remove(w.file("gen/web.state"));
         fs::create_directory(w.file("gen/web.state"));
         swapB(w);
       }},
      // The index and the header edited: written again whatever the record says.
      {"IndexAndHeaderEdited",
       [](const TempFolder& w) {
         w.write("gen/web.c", w.read("gen/web.c") + "\n");
         w.write("gen/web.h", "");
       }},
      // A recorded file that is no longer one: refused as ever, before the record is read.
      {"InputMadeAPipe",
       [](const TempFolder& w) {
         fs::remove(w.file("www/b.txt"));
         ASSERT_EQ(mkfifo(w.file("www/b.txt").c_str(), 0600), 0);
       },
       "tolven-embed: www/b.txt: is not a regular file\n"},
      {"InputMadeAFolder",
       [](const TempFolder& w) {
         fs::remove(w.file("www/b.txt"));
         fs::create_directory(w.file("www/b.txt"));
       },
       "tolven-embed: www/b.txt: is a directory\n"},
      // Removed and made again with other bytes of its size and time (the file system may
      // give it the inode the old one had).
      {"InputRemovedAndMadeAgain",
       [](const TempFolder& w) {
         const auto time = fs::last_write_time(w.file("www/b.txt"));
         fs::remove(w.file("www/b.txt"));
         w.write("www/b.txt", std::string(3000, 'B'));
         fs::last_write_time(w.file("www/b.txt"), time);
       }},
      // New bytes with a time ahead of the clock, then back before the record's.
      {"InputTimeInTheFuture",
       [](const TempFolder& w) {
         w.write("www/b.txt", std::string(3000, 'B'));
         fs::last_write_time(w.file("www/b.txt"),
                             fs::file_time_type::clock::now() + std::chrono::hours(24));
       }},
      {"InputTimeSetBack",
       [](const TempFolder& w) {
         w.write("www/b.txt", std::string(3000, 'B'));
         fs::last_write_time(w.file("www/b.txt"),
                             fs::last_write_time(w.file("www/a.txt")) - std::chrono::hours(24));
       }},
  };
  std::vector<std::unique_ptr<TempFolder>> works;
  for (std::size_t i = 0; i < std::size(plants); ++i) {
    works.push_back(std::make_unique<TempFolder>());
    plant(*works.back());
    ASSERT_EQ(embed(arguments, works.back()->path()).status, 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  for (std::size_t i = 0; i < std::size(plants); ++i) {
    const Plant& row = plants[i];
    SCOPED_TRACE(row.label);
    const TempFolder& work = *works[i];
    // The record of the first run, once the files aged: their stamps are in it.
    ASSERT_EQ(embed(arguments, work.path()).status, 0);
    row.change(work);
    const std::string elsewhere =
        work.exists("elsewhere.state") ? work.read("elsewhere.state") : "";
    const auto before = work.snapshot();
    const ProcessResult result = embed(arguments, work.path());
    if (!row.error.empty()) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, row.error);
      EXPECT_EQ(work.snapshot(), before);
      continue;
    }
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    TempFolder clean;
    fs::create_directories(clean.file("www"));
    for (const char* name : {"www/a.txt", "www/b.txt", "www/c.txt"}) {
      clean.write(name, work.read(name));
    }
    ASSERT_EQ(embed(arguments, clean.path()).status, 0);
    for (const char* name :
         {"gen/web.0.c", "gen/web.1.c", "gen/web.2.c", "gen/web.h", "gen/web.c"}) {
      EXPECT_EQ(work.read(name), clean.read(name)) << name;
    }
    EXPECT_FALSE(fs::is_symlink(work.file("gen/web.state")) &&
                 fs::read_symlink(work.file("gen/web.state")) != "../www/a.txt");
    // No input written through a name of the run's.
    EXPECT_EQ(work.read("www/a.txt"), std::string(3000, 'a'));
    EXPECT_EQ(work.read("www/c.txt"), std::string(3000, 'c'));
    if (!elsewhere.empty()) {
      EXPECT_EQ(work.read("elsewhere.state"), elsewhere);
    }
  }
}

}  // namespace
}  // namespace tolven::testing
