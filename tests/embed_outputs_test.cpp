// What tolven-embed leaves when runs race, fail, are killed or run short of memory: the
// files of one name always agree, a failed run changes nothing, and no staged file is left.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "embed_runner.hpp"
#include "testing/test_bytes.hpp"

namespace tolven::testing {
namespace {

namespace fs = std::filesystem;

bool anyStagedFileIn(const TempFolder& work, const std::string& folder) {
  for (const std::string& name : namesIn(work, folder)) {
    if (name.find(".tmp-") != std::string::npos) return true;
  }
  return false;
}

// The number in `text` after `key`, as digits.
std::string numberAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const std::size_t start = at + key.size();
  return text.substr(start, text.find_first_not_of("0123456789", start) - start);
}

// Runs tolven-embed with `arguments` in `work`, sends it `signal` after `milliseconds`, and
// gives the status waitpid() reports.
int embedStoppedBy(const std::vector<std::string>& arguments, const TempFolder& work,
                   unsigned milliseconds, int signal) {
  std::vector<std::string> command = arguments;
  command.insert(command.begin(), TOLVEN_EMBED_EXECUTABLE);
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (chdir(work.path().c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  kill(child, signal);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return status;
}

// The whole C name in `text` that begins with `key`.
std::string nameFrom(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const char* letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
  return text.substr(at, text.find_first_not_of(letters, at) - at);
}

// 16 runs of one name at once, each with another input of another size, again and again:
// after each round the header's size is the data's, and the data is one run's input whole.
TEST(EmbedOutputsTest, RunsOfOneNameAtOnceLeaveFilesOfOneRun) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  constexpr int kRuns = 16;
  std::vector<std::string> inputs;
  for (int i = 0; i < kRuns; ++i) {
    inputs.push_back(testBytes(20000 + 7919 * static_cast<std::size_t>(i), i));
    work.write("in" + std::to_string(i) + ".bin", inputs.back());
  }
  for (const bool assembler : {false, true}) {
    SCOPED_TRACE(assembler ? "assembler" : "array");
    for (int round = 0; round < 6; ++round) {
      std::vector<std::thread> runners;
      for (int i = 0; i < kRuns; ++i) {
        runners.emplace_back([&, i] {
          std::vector<std::string> arguments = {"--name", "blob", "--output-dir", "out",
                                                "in" + std::to_string(i) + ".bin"};
          if (assembler) arguments.insert(arguments.begin(), "--assembler");
          EXPECT_EQ(embed(arguments, work.path()).status, 0);
        });
      }
      for (std::thread& runner : runners) runner.join();
      const std::string header = work.read("out/blob.h");
      const std::string size = numberAfter(header, "blob_size = ");
      std::string data;
      if (assembler) {
        const std::string source = work.read("out/blob.c");
        const std::string snapshot = snapshotOf(work, "out", "blob");
        data = work.read("out/" + snapshot);
        // The one snapshot left is the one the source reads, of the header's size.
        EXPECT_NE(source.find("bin \\\"" + snapshot + "\\\", " + size + "\\n"), std::string::npos)
            << "round " << round;
      } else {
        data = readGenerated(work, "blob", false).data;
      }
      ASSERT_EQ(size, std::to_string(data.size())) << "round " << round;
      EXPECT_NE(std::find(inputs.begin(), inputs.end(), data), inputs.end()) << "round " << round;
      EXPECT_FALSE(anyStagedFileIn(work, "out"));
    }
  }
  // Bundles likewise: the index's sizes are the data files'.
  std::vector<std::string> folders;
  for (int i = 0; i < kRuns; ++i) {
    folders.push_back(std::string("b") + std::to_string(i));
    fs::create_directories(work.file(folders.back()));
    work.write(folders.back() + "/f.bin", inputs[static_cast<std::size_t>(i)]);
  }
  for (int round = 0; round < 4; ++round) {
    std::vector<std::thread> runners;
    for (const std::string& folder : folders) {
      runners.emplace_back([&work, folder] {
        const std::vector<std::string> arguments = {
            "--bundle", "pack", "--base", folder, "--output-dir", "out", folder + "/f.bin"};
        EXPECT_EQ(embed(arguments, work.path()).status, 0);
      });
    }
    for (std::thread& runner : runners) runner.join();
    const std::string index = work.read("out/pack.c");
    const std::string size = numberAfter(index, "tolven_bundle_pack_0_");
    const std::string data = nameFrom(index, "tolven_bundle_pack_0_" + size);
    EXPECT_EQ(numberAfter(index, data + ", "), size);
    const DecodedEmbed decoded = decodeEmbed(work.read("out/pack.0.c"), "", data, false);
    ASSERT_TRUE(decoded.data) << "round " << round;
    EXPECT_EQ(size, std::to_string(decoded.data->size())) << "round " << round;
  }
}

// A run that fails at any step, also after the data is converted, replaces nothing.
TEST(EmbedOutputsTest, AFailedRunChangesNothing) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  work.write("data.bin", testBytes(5000, 1));
  ASSERT_EQ(embed({"--output-dir", "out", "data.bin"}, work.path()).status, 0);
  work.write("data.bin", testBytes(6000, 2));
  struct Case {
    std::string blocked;  // an output made a folder
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"out/data_bin.c",
       {"--output-dir", "out", "data.bin"},
       "tolven-embed: out/data_bin.c: is a directory\n"},
      {"out/data_bin.h",
       {"--output-dir", "out", "data.bin"},
       "tolven-embed: out/data_bin.h: is a directory\n"},
      {"out/data_bin.h",
       {"--assembler", "--output-dir", "out", "data.bin"},
       "tolven-embed: out/data_bin.h: is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    TempFolder copy;
    fs::copy(work.path(), copy.path(), fs::copy_options::recursive);
    fs::remove(copy.file(c.blocked));
    fs::create_directories(copy.file(c.blocked));
    const auto before = copy.snapshot();
    const ProcessResult result = embed(c.arguments, copy.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    auto after = copy.snapshot();
    after.erase("out/data_bin.lock");
    auto expected = before;
    expected.erase("out/data_bin.lock");
    EXPECT_EQ(after, expected);
  }
}

// A header and a source of two runs (as a run killed between its renames would leave) do
// not compile when their sizes differ; an assembler source whose snapshot was replaced
// does not assemble. Never a silent mismatch.
TEST(EmbedOutputsTest, APairFromTwoRunsFailsToCompile) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  for (const bool assembler : {false, true}) {
    SCOPED_TRACE(assembler ? "assembler" : "array");
    auto run = [&](std::size_t size) {
      work.write("data.bin", testBytes(size, static_cast<int>(size)));
      std::vector<std::string> arguments = {"--output-dir", "out", "data.bin"};
      if (assembler) arguments.insert(arguments.begin(), "--assembler");
      ASSERT_EQ(embed(arguments, work.path()).status, 0);
    };
    run(1000);
    const std::string oldHeader = work.read("out/data_bin.h");
    const std::string oldSource = work.read("out/data_bin.c");
    run(2000);
    ASSERT_EQ(
        runProcess({"cc", "-Wa,-Iout", "-c", "out/data_bin.c", "-o", "pair.o"}, work.path()).status,
        0);
    const std::string newSource = work.read("out/data_bin.c");
    work.write("out/data_bin.h", oldHeader);
    EXPECT_NE(
        runProcess({"cc", "-Wa,-Iout", "-c", "out/data_bin.c", "-o", "pair.o"}, work.path()).status,
        0);
    work.write("out/data_bin.c", oldSource);
    if (assembler) {
      // Its own header back: the old source still reads only the old snapshot, which is gone.
      const ProcessResult old =
          runProcess({"cc", "-Wa,-Iout", "-c", "out/data_bin.c", "-o", "pair.o"}, work.path());
      EXPECT_NE(old.status, 0);
      EXPECT_NE(old.err.find("data_bin."), std::string::npos) << old.err;
    }
    work.write("out/data_bin.c", newSource);
    run(2000);  // puts the header of this source back
  }
  // A bundle's index and data of two runs (one that failed or was killed half-way) do not
  // link: the index names the data by its size.
  fs::create_directories(work.file("b"));
  auto bundle = [&](std::size_t size) {
    work.write("b/f.bin", testBytes(size, 3));
    ASSERT_EQ(
        embed({"--bundle", "pack", "--base", "b", "--output-dir", "out", "b/f.bin"}, work.path())
            .status,
        0);
  };
  work.write("main.c",
             "#include \"pack.h\"\nint main(void) { return pack_find(\"f.bin\") == 0; }\n");
  auto link = [&] {
    return runProcess({"cc", "-Iout", "main.c", "out/pack.c", "out/pack.0.c", "-o", "app"},
                      work.path());
  };
  bundle(1000);
  const std::string oldIndex = work.read("out/pack.c");
  bundle(1001);
  ASSERT_EQ(link().status, 0);
  work.write("out/pack.c", oldIndex);
  const ProcessResult mixed = link();
  EXPECT_NE(mixed.status, 0);
  EXPECT_NE(mixed.err.find("tolven_bundle_pack_0_1000"), std::string::npos) << mixed.err;
}

// A run killed among its renames leaves a bundle whose parts come from two runs. With a file
// of the same size added in front, every number shifts: an old index with the new data
// would find another file's bytes. It does not link; a header and an index of two runs do not
// compile.
TEST(EmbedOutputsTest, ABundleOfTwoRunsFailsToBuild) {
  TempFolder work;
  fs::create_directories(work.file("b"));
  work.write("b/a.txt", "aaaa");
  work.write("b/b.txt", "bbbb");
  auto bundle = [&](std::vector<std::string> files) {
    std::vector<std::string> arguments = {"--bundle", "pack", "--base", "b", "--output-dir", "out"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    ASSERT_EQ(embed(arguments, work.path()).status, 0);
  };
  work.write("main.c",
             "#include <stdio.h>\n#include \"pack.h\"\n"
             "int main(void) {\n"
             "  const struct tolven_resource *r = pack_find(\"a.txt\");\n"
             "  return r && r->size == 4 && r->data[0] == 'a' ? 0 : 1;\n}\n");
  auto build = [&] {
    return runProcess(
        {"cc", "-Iout", "main.c", "out/pack.c", "out/pack.0.c", "out/pack.1.c", "-o", "app"},
        work.path());
  };
  bundle({"b/a.txt", "b/b.txt"});
  const std::string oldIndex = work.read("out/pack.c");
  const std::string oldHeader = work.read("out/pack.h");
  work.write("b/0.txt", "0000");
  bundle({"b/0.txt", "b/a.txt", "b/b.txt"});
  const std::string newIndex = work.read("out/pack.c");
  // The old index, with the new data sources 0 and 1 (0.txt and a.txt now).
  work.write("out/pack.c", oldIndex);
  work.write("out/pack.h", oldHeader);
  EXPECT_NE(build().status, 0) << "an old index linked with new data";
  // The new index with the old header, and the old index with the new header.
  work.write("out/pack.c", newIndex);
  const ProcessResult newIndexOldHeader = build();
  EXPECT_NE(newIndexOldHeader.status, 0);
  EXPECT_NE(newIndexOldHeader.err.find("tolven_bundle_pack_header_"), std::string::npos)
      << newIndexOldHeader.err;
  bundle({"b/0.txt", "b/a.txt", "b/b.txt"});
  work.write("out/pack.c", oldIndex);
  EXPECT_NE(build().status, 0);
  // Code compiled with the old header (its paths and count inline) links with no index of
  // another run: the C++ API reaches the index's table under the header's key.
  bundle({"b/0.txt", "b/a.txt", "b/b.txt"});
  work.write(
      "user.cpp",
      "#include \"pack.h\"\nint main() { return pack::find(\"a.txt\").size() == 4 ? 0 : 1; }\n");
  work.write("out/pack.h", oldHeader);
  ASSERT_EQ(
      runProcess({"c++", "-std=c++17", "-Iout", "-c", "user.cpp", "-o", "user.o"}, work.path())
          .status,
      0);
  bundle({"b/0.txt", "b/a.txt", "b/b.txt"});
  EXPECT_NE(runProcess({"c++", "user.o", "out/pack.c", "out/pack.0.c", "out/pack.1.c",
                        "out/pack.2.c", "-o", "user"},
                       work.path())
                .status,
            0)
      << "code of an old header linked with a new index";
  // Data of the array form with the index of the string form, whose data ends in a zero.
  const std::string arrayData = work.read("out/pack.1.c");
  ASSERT_EQ(embed({"--bundle", "pack", "--string", "--base", "b", "--output-dir", "out", "b/0.txt",
                   "b/a.txt", "b/b.txt"},
                  work.path())
                .status,
            0);
  work.write("out/pack.1.c", arrayData);
  EXPECT_NE(build().status, 0) << "array data linked with a string index";
  // And a whole run builds and finds its file.
  bundle({"b/0.txt", "b/a.txt", "b/b.txt"});
  const std::vector<std::string> whole = {"cc",           "-Iout",        "main.c",
                                          "out/pack.c",   "out/pack.0.c", "out/pack.1.c",
                                          "out/pack.2.c", "-o",           "app"};
  ASSERT_EQ(runProcess(whole, work.path()).status, 0);
  EXPECT_EQ(runProcess({work.file("app")}, work.path()).status, 0);
}

// Outputs that are the input, by name or through a link, are refused and leave it as it is.
TEST(EmbedOutputsTest, AnOutputThatIsTheInputIsRefused) {
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--name", "keep", "--output-dir", ".", "--", "keep.c"},
       "tolven-embed: ./keep.c: is the input; give the output another name or folder\n"},
      {{"--name", "keep", "--output-dir", ".", "--", "keep.h"},
       "tolven-embed: ./keep.h: is the input; give the output another name or folder\n"},
      {{"--name", "keep", "--output-dir", ".", "--", "link.c"},
       "tolven-embed: ./keep.c: is the input; give the output another name or folder\n"},
      {{"--name", "keep", "--string", "--output-dir", "sub/..", "--", "keep.c"},
       "tolven-embed: sub/../keep.c: is the input; give the output another name or folder\n"},
      {{"--bundle", "keep", "--output-dir", ".", "--", "keep.c"},
       "tolven-embed: keep.c: is an output of the bundle; give the output another folder\n"},
      {{"--bundle", "keep", "--output-dir", ".", "--", "keep.0.c"},
       "tolven-embed: keep.0.c: is an output of the bundle; give the output another folder\n"},
  };
  for (const Case& c : cases) {
    TempFolder work;
    fs::create_directories(work.file("sub"));
    work.write("keep.c", "int keep;\n");
    work.write("keep.h", "extern int keep;\n");
    work.write("keep.0.c", "int keep0;\n");
    fs::create_symlink("keep.c", work.file("link.c"));
    const ProcessResult result = embed(c.arguments, work.path());
    EXPECT_EQ(result.status, 1) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(work.read("keep.c"), "int keep;\n");
    EXPECT_EQ(work.read("keep.h"), "extern int keep;\n");
    EXPECT_EQ(work.read("keep.0.c"), "int keep0;\n");
  }
}

// A missing output folder is made, as a build rule expects, with the folders above it.
TEST(EmbedOutputsTest, AMissingOutputFolderIsMade) {
  TempFolder work;
  work.write("data.bin", "data");
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{}, std::vector<std::string>{"--bundle", "web"}}) {
    std::vector<std::string> arguments = form;
    arguments.insert(arguments.end(), {"--output-dir", "gen/deep/er", "data.bin"});
    const ProcessResult result = embed(arguments, work.path());
    EXPECT_EQ(result.status, 0) << result.err;
  }
  EXPECT_TRUE(work.exists("gen/deep/er/data_bin.c"));
  EXPECT_TRUE(work.exists("gen/deep/er/web.c"));
}

// A 5 GiB file (sparse: no disk used) is refused at once, before anything is written;
// compressed too, though its compressed bytes would fit, since its size would not.
TEST(EmbedOutputsTest, AnInputOf4GiBOrMoreIsRefusedAtOnce) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  work.write("huge.bin", "");
  fs::resize_file(work.file("huge.bin"), std::uintmax_t{5} << 30);
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{}, std::vector<std::string>{"--assembler"},
        std::vector<std::string>{"--bundle", "big"},
        std::vector<std::string>{"--bundle", "big", "--compress", "zstd"},
        std::vector<std::string>{"--bundle", "big", "--compress", "gzip"}}) {
    SCOPED_TRACE(::testing::PrintToString(form));
    std::vector<std::string> arguments = form;
    arguments.insert(arguments.end(), {"--output-dir", "out", "huge.bin"});
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = embed(arguments, work.path());
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tolven-embed: huge.bin: is 4 GiB or larger\n");
    EXPECT_LT(seconds.count(), 2.0);
    for (const std::string& name : namesIn(work, "out")) {
      EXPECT_EQ(name.substr(name.size() - 5), ".lock") << name;
    }
  }
}

// Interrupted, terminated, hung up or killed at random moments of a large conversion: no
// staged file is left (after a kill, at the latest once the next run of the name is done).
TEST(EmbedOutputsTest, SignalsAndKillsLeaveNoStagedFile) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  work.write("big.bin", testBytes(48u << 20, 9));
  std::mt19937 random(7);
  int killedWhileNaming = 0;
  for (int round = 0; round < 24; ++round) {
    const int signal = std::vector<int>{SIGINT, SIGTERM, SIGHUP, SIGKILL}[round % 4];
    std::vector<std::string> arguments = {"--output-dir", "out", "big.bin"};
    if (round % 8 >= 4) arguments.insert(arguments.begin(), "--assembler");
    const int status = embedStoppedBy(arguments, work, random() % 120, signal);
    // Stopped by the signal itself (the handler removes the files, then lets it stop) or done.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "round " << round;
    if (signal == SIGKILL && anyStagedFileIn(work, "out")) {
      // Killed in the instant between naming a complete file and renaming it into place:
      // the file is listed in the lock, and the next run of the name removes it.
      const std::vector<std::string> again = {"--output-dir", "out", "big.bin"};
      ASSERT_EQ(embed(again, work.path()).status, 0);
      ++killedWhileNaming;
    }
    EXPECT_FALSE(anyStagedFileIn(work, "out")) << "round " << round;
  }
  EXPECT_LE(killedWhileNaming, 2) << "the window between naming and renaming is wide";
}

// A bundle stages hundreds of files before it publishes one, most of them named: an
// interrupt, a termination or a hangup at any moment removes every one.
TEST(EmbedOutputsTest, AnInterruptedBundleLeavesNoStagedFile) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  fs::create_directories(work.file("many"));
  std::vector<std::string> arguments = {"--bundle", "many",         "--base",
                                        "many",     "--output-dir", "out"};
  for (int i = 0; i < 400; ++i) {
    const std::string file = "many/f" + std::to_string(i) + ".bin";
    work.write(file, testBytes(20000, i));
    arguments.push_back(file);
  }
  std::mt19937 random(11);
  for (int round = 0; round < 12; ++round) {
    const int signal = std::vector<int>{SIGINT, SIGTERM, SIGHUP}[round % 3];
    std::vector<std::string> command = arguments;
    if (round % 2 == 1) command.insert(command.begin(), "--assembler");
    const int status = embedStoppedBy(command, work, 20 + random() % 150, signal);
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "round " << round;
    EXPECT_FALSE(anyStagedFileIn(work, "out")) << "round " << round;
  }
}

// The files a bundle run left in `folder`/out (not its record or lock).
std::map<std::string, std::string> bundleOutputs(const TempFolder& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : namesIn(folder, "out")) {
    if (name != "many.state" && name != "many.lock") files[name] = folder.read("out/" + name);
  }
  return files;
}

// What a run of `arguments` writes in a clean folder holding the same `inputs`.
std::map<std::string, std::string> outputsOfACleanRun(const std::vector<std::string>& arguments,
                                                      const TempFolder& work,
                                                      const std::vector<std::string>& inputs) {
  TempFolder clean;
  fs::create_directories(clean.file("many"));
  for (const std::string& input : inputs) clean.write(input, work.read(input));
  EXPECT_EQ(embed(arguments, clean.path()).status, 0);
  return bundleOutputs(clean);
}

// A bundle run killed anywhere (converting, between its data and its index, before its record
// is written) leaves its record behind the files it renamed: the next run writes what a run
// in a clean folder writes, byte for byte, whatever the last run's record says.
TEST(EmbedOutputsTest, AKilledBundleRunLeavesTheNextRunRight) {
  TempFolder work;
  std::vector<std::string> arguments = {"--bundle", "many",         "--base",
                                        "many",     "--output-dir", "out"};
  fs::create_directories(work.file("many"));
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    const std::string file = "many/f" + std::to_string(i) + ".bin";
    work.write(file, testBytes(20000, i));
    arguments.push_back(file);
  }
  ASSERT_EQ(embed(arguments, work.path()).status, 0);
  const std::vector<std::string> inputs(arguments.begin() + 6, arguments.end());
  // From before anything is renamed, through the data renamed and the record not yet, to
  // done (on this machine a run converting a third of the files renames from about 30 ms).
  for (int round = 0; round < 14; ++round) {
    // New bytes of the same size for a third of the files, some of them bytes of earlier rounds.
    for (int i = round % 3; i < kFiles; i += 3) {
      work.write("many/f" + std::to_string(i) + ".bin", testBytes(20000, i + 1000 * (round % 4)));
    }
    const int status = embedStoppedBy(arguments, work, static_cast<unsigned>(round) * 7, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    const ProcessResult again = embed(arguments, work.path());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(bundleOutputs(work) == outputsOfACleanRun(arguments, work, inputs))
        << "round " << round;
  }
}

// Files written while bundle runs read them (in place, emptied and written, or replaced by
// a rename), the runs taking each file's stamp before its bytes: whatever each run made of
// them, once the writing stops the next run writes what a run in a clean folder writes.
TEST(EmbedOutputsTest, FilesWrittenWhileABundleRunsAreRightTheRunAfter) {
  TempFolder work;
  std::vector<std::string> arguments = {"--bundle", "many",         "--base",
                                        "many",     "--output-dir", "out"};
  fs::create_directories(work.file("many"));
  constexpr int kFiles = 60;
  const auto name = [](int i) { return "many/f" + std::to_string(i) + ".bin"; };
  for (int i = 0; i < kFiles; ++i) {
    work.write(name(i), testBytes(4000, i));
    arguments.push_back(name(i));
  }
  ASSERT_EQ(embed(arguments, work.path()).status, 0);
  // Old enough for the next run to record every stamp.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  ASSERT_EQ(embed(arguments, work.path()).status, 0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (unsigned step = 0; !stop; ++step) {
      const int i = static_cast<int>(step % kFiles);
      const std::string bytes = testBytes(4000, i + 100 * (step / kFiles % 2 + 1));
      if (step % 3 == 0) {
        std::fstream(work.file(name(i)), std::ios::in | std::ios::out | std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      } else if (step % 3 == 1) {
        work.write(name(i), bytes);
      } else {
        work.write(name(i) + ".new", bytes);
        fs::rename(work.file(name(i) + ".new"), work.file(name(i)));
      }
    }
  });
  for (int round = 0; round < 6; ++round) {
    // A file that keeps changing while it is read may fail a run; nothing else may.
    const ProcessResult result = embed(arguments, work.path());
    EXPECT_TRUE(result.status == 0 ||
                result.err.find("changed while it was read") != std::string::npos)
        << result.err;
  }
  stop = true;
  writer.join();
  const std::map<std::string, std::string> clean = outputsOfACleanRun(
      arguments, work, std::vector<std::string>(arguments.begin() + 6, arguments.end()));
  for (int again = 0; again < 2; ++again) {
    ASSERT_EQ(embed(arguments, work.path()).status, 0);
    for (const auto& [file, text] : clean) {
      EXPECT_TRUE(work.read("out/" + file) == text) << file << " differs";
    }
  }
}

// What a killed run left staged, and listed in the lock file, the next run of that name
// removes; nothing else that the list names.
TEST(EmbedOutputsTest, TheNextRunRemovesWhatAKilledRunLeft) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  work.write("data.bin", "data");
  work.write("out/data_bin.c.tmp-123-4-0", "left by a killed run");
  work.write("out/other.c.tmp-123-4-0", "another name's");
  work.write("data_bin.c.tmp-123-4-1", "in another folder");
  work.write("out/data_bin.lock",
             "data_bin.c.tmp-123-4-0\nother.c.tmp-123-4-0\n../data_bin.c.tmp-123-4-1\n"
             "data_bin.h.tm");
  ASSERT_EQ(embed({"--output-dir", "out", "data.bin"}, work.path()).status, 0);
  EXPECT_FALSE(work.exists("out/data_bin.c.tmp-123-4-0"));
  EXPECT_TRUE(work.exists("out/other.c.tmp-123-4-0"));
  EXPECT_TRUE(work.exists("data_bin.c.tmp-123-4-1"));
  EXPECT_EQ(work.read("out/data_bin.lock"), "");
}

bool builtWithSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Short of memory, a run ends with one line and status 1, and leaves the outputs as they
// were and no staged file.
TEST(EmbedOutputsTest, OutOfMemoryIsOneLineAndChangesNothing) {
  if (builtWithSanitizers()) GTEST_SKIP() << "the sanitizers reserve more address space";
  TempFolder work;
  fs::create_directories(work.file("out"));
  fs::create_directories(work.file("b"));
  work.write("b/small.bin", "small");
  ASSERT_EQ(
      embed({"--bundle", "pack", "--base", "b", "--output-dir", "out", "b/small.bin"}, work.path())
          .status,
      0);
  // A bundle converts files up to 16 MiB in memory: 15 MiB become some 60 MB of text.
  work.write("b/small.bin", testBytes(15u << 20, 3));
  const auto before = work.snapshot();
  const ProcessResult result =
      runProcess({"sh", "-c",
                  "ulimit -v 60000 && exec \"$0\" --bundle pack --base b --output-dir out "
                  "b/small.bin",
                  TOLVEN_EMBED_EXECUTABLE},
                 work.path());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.err, "tolven-embed: not enough memory\n");
  EXPECT_EQ(work.snapshot(), before);
}

// The header serves every C++ from C++98 on: the array and its size, and the views where
// the standard has them.
TEST(EmbedOutputsTest, TheHeaderServesEveryCxxStandard) {
  TempFolder work;
  fs::create_directories(work.file("out"));
  work.write("data.bin", "embedded");
  for (const std::vector<std::string>& form :
       {std::vector<std::string>{}, std::vector<std::string>{"--string"}}) {
    std::vector<std::string> arguments = form;
    arguments.insert(arguments.end(), {"--output-dir", "out", "data.bin"});
    ASSERT_EQ(embed(arguments, work.path()).status, 0);
    ASSERT_EQ(runProcess({"cc", "-c", "out/data_bin.c", "-o", "data.o"}, work.path()).status, 0);
    work.write(
        "main.cpp",
        "#include <cstdio>\n#include \"data_bin.h\"\n"
        "int main() { return std::fwrite(data_bin, 1, data_bin_size, stdout) == 8 ? 0 : 1; }\n");
    for (const std::string& compiler : splitList(TOLVEN_CXX_COMPILERS)) {
      for (const char* standard :
           {"-std=c++98", "-std=c++03", "-std=c++11", "-std=c++17", "-std=c++20"}) {
        SCOPED_TRACE(compiler + " " + standard);
        const ProcessResult built =
            runProcess({compiler, standard, "-Wall", "-Wextra", "-Wpedantic", "-Werror", "-Iout",
                        "main.cpp", "data.o", "-o", "app"},
                       work.path());
        ASSERT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(runProcess({work.file("app")}, work.path()).out, "embedded");
      }
    }
  }
}

}  // namespace
}  // namespace tolven::testing
