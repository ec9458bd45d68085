#include "embed/run_bundle.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "convert/c_text.hpp"
#include "embed/bundle_entries.hpp"
#include "embed/compress.hpp"
#include "embed/digest.hpp"
#include "embed/owned_files.hpp"

#include "testing/fake_embed_disk.hpp"
#include "testing/output_decoder.hpp"
#include "testing/test_bytes.hpp"

namespace tolven::embed {
namespace {

// The run's status, and in `error` what it says when it fails.
EmbedStatus run(const BundleRequest& request, FakeEmbedDisk& disk, std::string& error) {
  const StepResult result = runBundle(request, disk);
  if (result) error = result->describe();
  return statusOf(result);
}

// The files named on a command line, which find their paths from the base.
std::vector<BundleEntry> named(const std::vector<std::string>& files) {
  std::vector<BundleEntry> entries;
  for (const std::string& file : files) entries.push_back({file, ""});
  return entries;
}

TEST(RunBundleTest, PathLiteralsHoldExactlyTheirBytes) {
  std::string every;
  for (int i = 1; i < 256; ++i) every += static_cast<char>(i);
  for (const std::string& path : {std::string("/js/app.js"), std::string("a\"b\\c?\?/d"),
                                  std::string("*/ /* %s \xC3\xA9 \x7F"), every}) {
    const std::string literal = cStringLiteral(path);
    EXPECT_EQ(decodeQuoted(literal), path);
    // Nothing in it can end a comment, make a trigraph or run on into a following digit.
    EXPECT_EQ(literal.find("??"), std::string::npos);
    for (char c : literal) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << literal;
  }
  EXPECT_EQ(cStringLiteral("1\n2"), "\"1\\0122\"");
}

TEST(RunBundleTest, PathsArePrefixedRelativeAndSortedBytewise) {
  const std::string base = "/site/static";
  std::string error;
  const std::vector<BundleEntry> entries =
      bundleEntries(named({"/site/static/js/z.js", "/site/static/\xC3\xA9.txt",
                           "/site/static/index.html", "/site/static/./js/../A.txt"}),
                    base, "/", error);
  ASSERT_EQ(error, "");
  std::vector<std::string> paths;
  for (const BundleEntry& entry : entries) paths.push_back(entry.path);
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/A.txt", "/index.html", "/js/z.js", "/\xC3\xA9.txt"}));

  EXPECT_TRUE(
      bundleEntries(named({"/site/static/a", "/site/static/b/../a"}), base, "/", error).empty());
  EXPECT_EQ(error, "/site/static/a and /site/static/b/../a give the same path \"/a\"");
  error.clear();
  EXPECT_TRUE(bundleEntries(named({"/site/other/a"}), base, "/", error).empty());
  EXPECT_EQ(error, "/site/other/a: is not inside the base folder /site/static");
}

TEST(RunBundleTest, OnlyWhatChangedIsWrittenAgain) {
  FakeEmbedDisk disk;
  disk.files["s/a.txt"] = "first";
  disk.files["s/b.txt"] = "second";
  BundleRequest request;
  request.bundle = "web";
  request.base = "s";
  request.output.folder = "out";
  request.inputs = {"s/b.txt", "s/a.txt"};
  std::string error;
  ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
  EXPECT_EQ(disk.committed, (std::vector<std::string>{"out/web.0.c", "out/web.1.c", "out/web.h",
                                                      "out/web.c", "out/web.state"}));
  // New bytes: that data file and the index, which holds their digest (also when the size
  // stays). Nothing: nothing.
  disk.committed.clear();
  disk.files["s/b.txt"] = "SECOND";
  ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess);
  EXPECT_EQ(disk.committed,
            (std::vector<std::string>{"out/web.1.c", "out/web.c", "out/web.state"}));
  disk.committed.clear();
  disk.files["s/a.txt"] = "1st";
  ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess);
  EXPECT_EQ(disk.committed,
            (std::vector<std::string>{"out/web.0.c", "out/web.c", "out/web.state"}));
  disk.committed.clear();
  ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess);
  EXPECT_TRUE(disk.committed.empty());
  // The data's symbol names its place, its size and (by a hash) its path; the row gives the
  // size, the digest of the file's bytes, their number, the encoding and the decompressor.
  const std::string& index = disk.files["out/web.c"];
  const std::size_t row = index.find("{\"a.txt\", tolven_bundle_web_0_3_");
  ASSERT_NE(row, std::string::npos) << index;
  Digest digest;
  digest.add("1st", 3);
  const std::string rest = ", 3, \"" + digest.hex() + "\", 3, 0, tolven_decompress},\n";
  EXPECT_EQ(index.substr(row + 40, rest.size()), rest) << index.substr(row, 120);
}

// The state file with `edit` made to its lines, its last line (the digest of the rest)
// made to fit again.
// The generated files of `bundle` on `disk` (not its record) are those a first run on a disk
// of the same inputs (the names under s/) writes.
void expectFirstRunOutputs(const BundleRequest& request, const FakeEmbedDisk& disk) {
  FakeEmbedDisk fresh;
  for (const auto& [name, text] : disk.files) {
    if (name.rfind("s/", 0) == 0) fresh.files[name] = text;
  }
  fresh.links = disk.links;
  std::string error;
  ASSERT_EQ(run(request, fresh, error), EmbedStatus::kSuccess) << error;
  for (const auto& [name, text] : fresh.files) {
    if (name.rfind(request.output.folder + "/", 0) == 0 &&
        name.find(".state") == std::string::npos) {
      // Whole texts would bury the name of the file that differs.
      EXPECT_TRUE(disk.files.count(name) && disk.files.at(name) == text) << name << " differs";
    }
  }
}

std::string resealed(const std::string& state, std::string (*edit)(std::string)) {
  const std::string body = edit(state.substr(0, state.rfind("end\t")));
  Digest digest;
  digest.add(body.data(), body.size());
  return body + "end\t" + digest.hex() + "\t\n";
}

// A run after the first converts what changed alone: a file whose stamp and data source are
// as the record says is neither read nor converted, a touched one is read and not converted,
// and a record that is no true account of this bundle's files is no help but does no harm.
TEST(RunBundleTest, ARunConvertsOnlyTheFilesThatChanged) {
  struct Row {
    const char* label;
    void (*change)(FakeEmbedDisk&, BundleRequest&);
    std::vector<std::string> committed;  // after the first run's files
    std::vector<std::string> converted;  // data sources converted again
    std::vector<std::string> unread;     // inputs neither opened nor read
  };
  const std::vector<std::string> all{"out/web.0.c", "out/web.1.c", "out/web.2.c"};
  const std::vector<std::string> none;
  const std::vector<std::string> inputs{"s/a.txt", "s/b.txt", "s/c.txt"};
  const Row rows[] = {
      {"nothing", [](FakeEmbedDisk&, BundleRequest&) {}, {}, none, inputs},
      {"touched",
       [](FakeEmbedDisk& disk, BundleRequest&) { ++disk.touched["s/b.txt"]; },
       {"out/web.state"},
       none,
       {"s/a.txt", "s/c.txt"}},
      {"changed",
       [](FakeEmbedDisk& disk, BundleRequest&) { disk.files["s/b.txt"] = "bbbbbb"; },
       {"out/web.1.c", "out/web.c", "out/web.state"},
       {"out/web.1.c"},
       {"s/a.txt", "s/c.txt"}},
      {"same size, same time",
       [](FakeEmbedDisk& disk, BundleRequest&) { disk.files["s/b.txt"] = "BBBB"; },
       {"out/web.1.c", "out/web.c", "out/web.state"},
       {"out/web.1.c"},
       {"s/a.txt", "s/c.txt"}},
      {"added",
       [](FakeEmbedDisk& disk, BundleRequest& request) {
         disk.files["s/d.txt"] = "dddd";
         request.inputs.push_back("s/d.txt");
       },
       {"out/web.3.c", "out/web.h", "out/web.c", "out/web.state"},
       {"out/web.3.c"},
       inputs},
      {"removed",
       [](FakeEmbedDisk&, BundleRequest& request) { request.inputs.pop_back(); },
       {"out/web.h", "out/web.c", "out/web.state"},
       none,
       {"s/a.txt", "s/b.txt"}},
      {"an option",
       [](FakeEmbedDisk&, BundleRequest& request) { request.data.form.hexAll = true; },
       {"out/web.0.c", "out/web.1.c", "out/web.2.c", "out/web.state"},
       all,
       none},
      {"data source gone",
       [](FakeEmbedDisk& disk, BundleRequest&) { disk.files.erase("out/web.1.c"); },
       {"out/web.1.c", "out/web.state"},
       {"out/web.1.c"},
       {"s/a.txt", "s/c.txt"}},
      {"data source edited",
       [](FakeEmbedDisk& disk, BundleRequest&) { disk.files["out/web.1.c"] += "\n"; },
       {"out/web.1.c", "out/web.state"},
       {"out/web.1.c"},
       {"s/a.txt", "s/c.txt"}},
      {"truncated",
       [](FakeEmbedDisk& disk, BundleRequest&) {
         std::string& state = disk.files["out/web.state"];
         state.resize(state.size() - 1);
       },
       {"out/web.state"},
       all,
       none},
      {"of another bundle",
       [](FakeEmbedDisk& disk, BundleRequest& request) {
         BundleRequest other = request;
         other.bundle = "app";
         ASSERT_FALSE(runBundle(other, disk));
         disk.files["out/web.state"] = disk.files["out/app.state"];
         disk.committed.clear();
       },
       {"out/web.state"},
       all,
       none},
      {"of another format",
       [](FakeEmbedDisk& disk, BundleRequest&) {
         disk.files["out/web.state"] = resealed(disk.files["out/web.state"], [](std::string text) {
           return text.replace(text.find(" 1\n"), 3, " 0\n");
         });
       },
       {"out/web.state"},
       all,
       none},
      // Its digest of b.txt is that of other bytes: b.txt, touched, is converted again.
      {"lying about a digest",
       [](FakeEmbedDisk& disk, BundleRequest&) {
         ++disk.touched["s/b.txt"];
         Digest digest;
         digest.add("bbbb", 4);
         disk.files["out/web.state"] = resealed(disk.files["out/web.state"], [](std::string text) {
           Digest real;
           real.add("bbbb", 4);
           const std::size_t at = text.find(real.hex());
           return text.replace(at, 32, std::string(32, '0'));
         });
       },
       {"out/web.state"},
       {"out/web.1.c"},
       {"s/a.txt", "s/c.txt"}},
      // A link is replaced, never read through; what it leads to stays as it is.
      {"a planted link",
       [](FakeEmbedDisk& disk, BundleRequest&) {
         disk.files["elsewhere/copy"] = disk.files["out/web.state"];
         disk.files.erase("out/web.state");
         disk.links["out/web.state"] = "elsewhere/copy";
       },
       {"out/web.state"},
       all,
       none},
      // The file the record would be is read by the run: no record is kept.
      {"an input",
       [](FakeEmbedDisk& disk, BundleRequest& request) {
         disk.files["s/web.state"] = disk.files["out/web.state"];
         request.output.folder = "s";
         request.inputs.push_back("s/web.state");
         ASSERT_FALSE(runBundle(request, disk));
         disk.committed.clear();
       },
       {},
       {"s/web.0.c", "s/web.1.c", "s/web.2.c", "s/web.3.c"},
       none},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    FakeEmbedDisk disk;
    disk.files["s/a.txt"] = "aaaa";
    disk.files["s/b.txt"] = "bbbb";
    disk.files["s/c.txt"] = "cccc";
    BundleRequest request;
    request.bundle = "web";
    request.base = "s";
    request.output.folder = "out";
    request.inputs = inputs;
    std::string error;
    ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
    disk.committed.clear();
    row.change(disk, request);
    const auto copy = disk.files.count("elsewhere/copy") ? disk.files["elsewhere/copy"] : "";
    disk.reads.clear();
    disk.opened.clear();
    disk.readWhole.clear();
    disk.staged.clear();
    ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
    EXPECT_EQ(disk.committed, row.committed);
    std::vector<std::string> converted;
    for (const std::string& name : disk.staged) {
      if (dataSourceIndexOf(name.substr(name.find('/') + 1), "web") &&
          std::find(converted.begin(), converted.end(), name) == converted.end()) {
        converted.push_back(name);
      }
    }
    for (const auto& [name, count] : disk.readWhole) {
      if (dataSourceIndexOf(name.substr(name.find('/') + 1), "web")) converted.push_back(name);
    }
    std::sort(converted.begin(), converted.end());
    converted.erase(std::unique(converted.begin(), converted.end()), converted.end());
    EXPECT_EQ(converted, row.converted);
    for (const std::string& input : row.unread) {
      EXPECT_EQ(disk.reads[input], 0) << input;
      EXPECT_EQ(disk.opened[input], 0) << input;
    }
    if (!copy.empty()) {
      EXPECT_EQ(disk.files["elsewhere/copy"], copy);
    }
    // Whatever the record said, the outputs are those of a first run.
    expectFirstRunOutputs(request, disk);
  }
}

// Beyond --data-sources, the files share that many sources: a source is written again of all
// its files when one of them is not kept, and no other; a stopped run, a lost source or an
// edited record leave the outputs of a first run, compressed or not.
TEST(RunBundleTest, ASharedSourceIsWrittenAgainOfItsFilesAlone) {
  constexpr int kFiles = 10;
  auto input = [](int i) { return "s/f" + std::to_string(i) + ".txt"; };
  struct Row {
    const char* label;
    // Changes the disk or the request; says which files' sources are to be written again.
    std::vector<int> (*change)(FakeEmbedDisk&, BundleRequest&);
  };
  const Row rows[] = {
      {"nothing", [](FakeEmbedDisk&, BundleRequest&) { return std::vector<int>{}; }},
      {"touched",
       [](FakeEmbedDisk& disk, BundleRequest&) {
         ++disk.touched["s/f3.txt"];
         return std::vector<int>{};
       }},
      {"changed",
       [](FakeEmbedDisk& disk, BundleRequest&) {
         disk.files["s/f3.txt"] = "changed bytes";
         return std::vector<int>{3};
       }},
      {"same size, same time",
       [](FakeEmbedDisk& disk, BundleRequest&) {
         std::string& bytes = disk.files["s/f7.txt"];
         bytes[0] = 'X';
         return std::vector<int>{7};
       }},
      {"data source gone",
       [](FakeEmbedDisk& disk, BundleRequest&) {
         disk.files.erase("out/web.1.c");
         return std::vector<int>{-1};
       }},
      // Stopped after its sources were published, before its record: the record is the
      // last run's, which the rewritten source no longer matches, so that source's files are
      // read again (-3: and found to be what stands).
      {"stopped before the record",
       [](FakeEmbedDisk& disk, BundleRequest& request) {
         const std::string record = disk.files["out/web.state"];
         disk.files["s/f5.txt"] = "other bytes!";
         EXPECT_FALSE(runBundle(request, disk));
         disk.files["out/web.state"] = record;
         disk.committed.clear();
         return std::vector<int>{5, -3};
       }},
      // Stopped before anything was published: the record matches what stands.
      {"stopped before publishing",
       [](FakeEmbedDisk& disk, BundleRequest& request) {
         disk.files["s/f5.txt"] = "other bytes!";
         disk.uncreatable.insert("out/web.c");
         EXPECT_TRUE(runBundle(request, disk));
         disk.uncreatable.clear();
         disk.committed.clear();
         return std::vector<int>{5};
       }},
      {"one a file again",
       [](FakeEmbedDisk&, BundleRequest& request) {
         request.dataSources = 0;
         return std::vector<int>{-2};
       }},
  };
  for (const bool compressed : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.label) + (compressed ? ", compressed" : ""));
      FakeEmbedDisk disk;
      BundleRequest request;
      request.bundle = "web";
      request.base = "s";
      request.output.folder = "out";
      request.dataSources = 3;
      if (compressed && canEncode(Encoding::kZstd)) {
        request.compression = {Encoding::kZstd, 0};
      }
      for (int i = 0; i < kFiles; ++i) {
        disk.files[input(i)] = "file " + std::to_string(i) + std::string(i * 5, 'z');
        request.inputs.push_back(input(i));
      }
      std::string error;
      ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
      ASSERT_EQ(disk.files.count("out/web.3.c"), 0u);
      // Which source holds each file, told by the note each file's text begins with.
      std::map<int, std::string> sourceOf;
      for (int k = 0; k < 3; ++k) {
        const std::string name = "out/web." + std::to_string(k) + ".c";
        for (int i = 0; i < kFiles; ++i) {
          if (disk.files[name].find("from f" + std::to_string(i) + ".txt.") != std::string::npos) {
            sourceOf[i] = name;
          }
        }
      }
      ASSERT_EQ(sourceOf.size(), static_cast<std::size_t>(kFiles));
      disk.committed.clear();
      const std::vector<int> changed = row.change(disk, request);
      disk.reads.clear();
      disk.staged.clear();
      ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
      std::set<std::string> expected;
      for (const int i : changed) {
        if (i >= 0) expected.insert(sourceOf[i]);
      }
      if (changed == std::vector<int>{-1}) expected.insert("out/web.1.c");
      std::set<std::string> written;
      for (const std::string& name : disk.staged) {
        if (dataSourceIndexOf(name.substr(name.find('/') + 1), "web")) written.insert(name);
      }
      const bool standing = std::count(changed.begin(), changed.end(), -3) > 0;
      if (changed != std::vector<int>{-2}) {
        EXPECT_EQ(written, standing ? std::set<std::string>{} : expected);
        // The files of the other sources are not read; a touched one only for its digest.
        for (int i = 0; i < kFiles; ++i) {
          if (!expected.count(sourceOf[i]) && !disk.touched.count(input(i))) {
            EXPECT_EQ(disk.reads[input(i)], 0) << input(i);
          }
        }
      } else {
        EXPECT_EQ(written.size(), static_cast<std::size_t>(kFiles));
      }
      // Whatever came before, the outputs are those of a first run.
      FakeEmbedDisk fresh;
      for (const auto& [name, text] : disk.files) {
        if (name.rfind("s/", 0) == 0) fresh.files[name] = text;
      }
      ASSERT_EQ(run(request, fresh, error), EmbedStatus::kSuccess) << error;
      for (const auto& [name, text] : fresh.files) {
        if (name.find("web.") != std::string::npos && name.find(".state") == std::string::npos) {
          EXPECT_EQ(disk.files[name], text) << name;
        }
      }
      for (const auto& [name, text] : disk.files) {
        if (name.rfind("out/", 0) == 0 && !fresh.files.count(name) &&
            name.find(".lock") == std::string::npos) {
          ADD_FAILURE() << "left: " << name;
        }
      }
    }
  }
}

// A file changed within the last seconds before a run could be written again within the same
// tick of a coarse clock, its stamp the same: the next run compares its bytes, every time
// until its stamp is old enough to be recorded.
TEST(RunBundleTest, AFileChangedJustBeforeARunIsComparedByItsBytes) {
  FakeEmbedDisk disk;
  disk.files["s/a.txt"] = "aaaa";
  disk.clock = 2 * std::int64_t{1000000000};  // a second after the file's times
  BundleRequest request;
  request.bundle = "web";
  request.base = "s";
  request.output.folder = "out";
  request.inputs = {"s/a.txt"};
  std::string error;
  ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
  // Still too close at 3 s: nothing changes but the bytes are read; at 60 s its stamp is
  // recorded.
  const std::pair<std::int64_t, std::vector<std::string>> runs[] = {{3, {}},
                                                                    {60, {"out/web.state"}}};
  for (const auto& [clock, committed] : runs) {
    disk.clock = clock * 1000000000;
    disk.reads.clear();
    disk.committed.clear();
    ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
    EXPECT_GT(disk.reads["s/a.txt"], 0) << clock;
    EXPECT_EQ(disk.committed, committed) << clock;
  }
  // Recorded at last: the next run reads nothing.
  disk.reads.clear();
  ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
  EXPECT_EQ(disk.reads["s/a.txt"], 0);
}

// A file put at an input's name while the run reads it (a link turned to another file and
// back, as a checkout or a generator may): the stamp taken before is not that of the bytes
// read, and recorded it would keep those bytes once the name is back to the first file.
TEST(RunBundleTest, AFileSwappedWhileARunReadsItIsNotRecorded) {
  struct Row {
    const char* label;
    void (*before)(FakeEmbedDisk&);  // between the first and the second run
    void (*during)(FakeEmbedDisk&);  // as the second run opens s/b.txt the second time
  };
  const auto turnToOther = [](FakeEmbedDisk& disk) { disk.links["s/b.txt"] = "s/other"; };
  const Row rows[] = {
      // Converted (a new file): the stamp is that of s/real, the bytes those of s/other.
      {"while converted", [](FakeEmbedDisk& disk) { disk.files["s/real"] = "xxxx"; }, turnToOther},
      // Compared by its digest (a touched file): s/other holds the bytes the record names.
      {"while compared",
       [](FakeEmbedDisk& disk) {
         disk.files["s/other"] = disk.files["s/real"];
         disk.files["s/real"] = "xxxx";
       },
       turnToOther},
      // The same file written again in between: its stamp changes after the one recorded.
      {"written while converted", [](FakeEmbedDisk& disk) { disk.files["s/real"] = "xxxx"; },
       [](FakeEmbedDisk& disk) { disk.files["s/real"] = "zzzz"; }},
  };
  // Each with a data source a file, and with both files in one shared source.
  for (const std::uint32_t dataSources : {0u, 1u})
    for (const Row& row : rows) {
      SCOPED_TRACE(row.label + std::string(dataSources != 0 ? ", shared" : ""));
      FakeEmbedDisk disk;
      disk.files["s/a.txt"] = "aaaa";
      disk.files["s/real"] = "bbbb";
      disk.files["s/other"] = "BBBB";
      disk.links["s/b.txt"] = "s/real";
      BundleRequest request;
      request.bundle = "web";
      request.base = "s";
      request.output.folder = "out";
      request.inputs = {"s/a.txt", "s/b.txt"};
      request.dataSources = dataSources;
      std::string error;
      ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
      row.before(disk);
      // Its second opening in the run (after the one every input has first) finds s/other.
      int opened = 0;
      disk.onOpen = [&](const std::string& path) {
        if (path == "s/b.txt" && ++opened == 2) row.during(disk);
      };
      ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
      disk.onOpen = nullptr;
      disk.links["s/b.txt"] = "s/real";
      ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
      expectFirstRunOutputs(request, disk);
    }
}

// A bundle of three files whose bytes every option of the form writes differently: line
// ends, a tab, Ctrl-Z, bytes that compress and bytes that do not.
void threeFiles(FakeEmbedDisk& disk, BundleRequest& request) {
  disk.files["s/a.txt"] = "one\r\ntwo\tthree\x1a\nfour\n";
  disk.files["s/b.txt"] = std::string(3000, 'b') + "\r\n";
  disk.files["s/c.bin"] = testBytes(300, 7);
  request.bundle = "web";
  request.base = "s";
  request.output.folder = "out";
  request.inputs = {"s/a.txt", "s/b.txt", "s/c.bin"};
}

// Every setting that changes what a data source holds makes the last run's record none:
// set, then taken back, each run writes what a first run with its settings writes.
TEST(RunBundleTest, EverySettingOfTheDataOutdatesTheRecord) {
  struct Row {
    const char* label;
    void (*set)(BundleRequest&);
  };
  std::vector<Row> rows = {
      {"--string", [](BundleRequest& r) { r.data.form.stringMode = true; }},
      {"--hex", [](BundleRequest& r) { r.data.form.hexAll = true; }},
      {"no CR",
       [](BundleRequest& r) {
         r.data.form.stringMode = true;
         r.data.form.keepCR = false;
       }},
      {"no LF",
       [](BundleRequest& r) {
         r.data.form.stringMode = true;
         r.data.form.keepLF = false;
       }},
      {"no Ctrl-Z",
       [](BundleRequest& r) {
         r.data.form.stringMode = true;
         r.data.form.keepCtrlZ = false;
       }},
      {"tab stops",
       [](BundleRequest& r) {
         r.data.form.stringMode = true;
         r.data.form.tabStop = 4;
       }},
      {"--align", [](BundleRequest& r) { r.data.align = 64; }},
      {"--shared", [](BundleRequest& r) { r.data.sharedMacro = "WEB_BUILDING"; }},
      {"--assembler", [](BundleRequest& r) { r.data.assembler = true; }},
      {"--prefix", [](BundleRequest& r) { r.prefix = "/www/"; }},
      {"--base", [](BundleRequest& r) { r.base = ""; }},
      {"another order", [](BundleRequest& r) { std::swap(r.inputs[0], r.inputs[2]); }},
      {"min saving", [](BundleRequest& r) { r.compression.minSaving = 99; }},
  };
  for (const Encoding encoding : {Encoding::kZstd, Encoding::kGzip}) {
    if (!canEncode(encoding)) continue;
    rows.push_back({encoding == Encoding::kZstd ? "--compress zstd" : "--compress gzip",
                    encoding == Encoding::kZstd
                        ? [](BundleRequest& r) { r.compression.encoding = Encoding::kZstd; }
                        : [](BundleRequest& r) { r.compression.encoding = Encoding::kGzip; }});
  }
  if (canEncode(Encoding::kZstd)) {
    // From compressed to compressed: the saving asked for keeps b.txt only.
    rows.push_back({"zstd, then a saving", [](BundleRequest& r) {
                      r.compression.encoding = Encoding::kZstd;
                      r.compression.minSaving = 50;
                    }});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    FakeEmbedDisk disk;
    BundleRequest plain;
    threeFiles(disk, plain);
    if (std::string(row.label) == "zstd, then a saving") {
      plain.compression.encoding = Encoding::kZstd;
      plain.compression.minSaving = 0;
    }
    BundleRequest changed = plain;
    row.set(changed);
    std::string error;
    for (const BundleRequest* request : {&plain, &changed, &plain, &changed}) {
      ASSERT_EQ(run(*request, disk, error), EmbedStatus::kSuccess) << error;
      expectFirstRunOutputs(*request, disk);
    }
  }
}

// A run stopped at any rename (killed, or a rename that fails) leaves some files of its own
// and the others and the record of the last run: the next run writes what a first run does.
TEST(RunBundleTest, ARunStoppedAtAnyRenameLeavesTheNextRunRight) {
  FakeEmbedDisk clean;
  BundleRequest request;
  threeFiles(clean, request);
  const auto change = [](FakeEmbedDisk& disk) {
    disk.files["s/a.txt"] = "ONE\r\nTWO\tTHREE\x1a\nFOUR\n";
    disk.files["s/c.bin"] = testBytes(301, 8);
  };
  std::string error;
  ASSERT_EQ(run(request, clean, error), EmbedStatus::kSuccess) << error;
  change(clean);
  clean.committed.clear();
  ASSERT_EQ(run(request, clean, error), EmbedStatus::kSuccess) << error;
  const std::vector<std::string> renames = clean.committed;
  ASSERT_EQ(renames.size(), 4u);  // two data sources, the index and the record
  for (std::size_t stop = 0; stop < renames.size(); ++stop) {
    SCOPED_TRACE(renames[stop]);
    FakeEmbedDisk disk;
    threeFiles(disk, request);
    ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
    change(disk);
    disk.unrenamable.insert(renames[stop]);
    EXPECT_EQ(run(request, disk, error), EmbedStatus::kFailed);
    disk.unrenamable.clear();
    // Then again with no change, and with the first bytes back.
    ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
    expectFirstRunOutputs(request, disk);
    threeFiles(disk, request);
    ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
    expectFirstRunOutputs(request, disk);
  }
}

// On a clock that ticks in seconds (FAT's 2 s, ext4's small inodes, a kernel's tick), a data
// source edited in place within the tick the run wrote it in keeps its size and every time:
// the next run writes it again all the same, and records it once its stamp is old enough.
TEST(RunBundleTest, ADataSourceEditedWithinTheTickItWasWrittenInIsWrittenAgain) {
  FakeEmbedDisk disk;
  disk.coarseTimes = true;
  BundleRequest request;
  threeFiles(disk, request);
  std::string error;
  disk.clock = std::int64_t{100} * 1000000000;
  ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
  // Within the same second: an item of b.txt's data, its size and its times as they were.
  std::string& source = disk.files["out/web.1.c"];
  ASSERT_NE(source.find("'b'"), std::string::npos);
  source.replace(source.find("'b'"), 3, "'c'");
  for (const std::int64_t seconds : {200, 300}) {
    disk.clock = seconds * 1000000000;
    ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
    expectFirstRunOutputs(request, disk);
  }
  disk.reads.clear();
  ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
  for (const std::string& input : request.inputs) EXPECT_EQ(disk.reads[input], 0) << input;
}

// A file the system says is empty whatever it holds, and whose times its bytes never change
// (/proc, /sys): its stamp tells nothing, and its bytes are read on every run.
TEST(RunBundleTest, AFileWhoseSizeIsMisreportedIsReadOnEveryRun) {
  FakeEmbedDisk disk;
  BundleRequest request;
  threeFiles(disk, request);
  disk.sizeless.insert("s/b.txt");
  std::string error;
  ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
  for (const char* bytes : {"now this", "and then", "and then", "at last"}) {
    SCOPED_TRACE(bytes);
    // Runs that convert it, one that finds it as the record says (by its digest), and one
    // after that.
    disk.files["s/b.txt"] = bytes;
    ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
    expectFirstRunOutputs(request, disk);
  }
}

TEST(RunBundleTest, AnEmptyBundleHasAnIndexAndNoData) {
  FakeEmbedDisk disk;
  BundleRequest request;
  request.bundle = "none";
  request.output.folder = "out";
  std::string error;
  ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess);
  EXPECT_EQ(disk.committed,
            (std::vector<std::string>{"out/none.h", "out/none.c", "out/none.state"}));
  EXPECT_NE(disk.files["out/none.h"].find("#define none_count ((size_t)0)"), std::string::npos);
}

TEST(RunBundleTest, AFailingFileIsNamed) {
  FakeEmbedDisk disk;
  disk.files["s/a.txt"] = "first";
  BundleRequest request;
  request.bundle = "web";
  request.output.folder = "out";
  request.inputs = {"s/a.txt", "s/missing.txt"};
  std::string error;
  EXPECT_EQ(run(request, disk, error), EmbedStatus::kFailed);
  EXPECT_EQ(error, "s/missing.txt: cannot open: No such file or directory");
  request.bundle = "int";
  error.clear();
  EXPECT_EQ(run(request, disk, error), EmbedStatus::kBadArguments);
}

// A run that fails at any step before its renames (a file that cannot be staged, a full
// disk) publishes nothing; when every step holds, the data goes first, then the header, then
// the index.
TEST(RunBundleTest, AFailedRunPublishesNothing) {
  const auto firstRun = [](FakeEmbedDisk& disk, BundleRequest& request) {
    disk.files["s/a.txt"] = "aaaa";
    disk.files["s/b.txt"] = "bbbb";
    request.bundle = "web";
    request.base = "s";
    request.output.folder = "out";
    request.inputs = {"s/a.txt", "s/b.txt"};
    std::string error;
    ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
    // Then a file of the same size in front: every number shifts.
    disk.files["s/0.txt"] = "0000";
    request.inputs.push_back("s/0.txt");
    disk.committed.clear();
  };
  struct Fault {
    const char* label;
    void (*apply)(FakeEmbedDisk&);
    const char* error;
  };
  const Fault faults[] = {
      {"header", [](FakeEmbedDisk& disk) { disk.uncreatable.insert("out/web.h"); },
       "out/web.h: cannot create: Permission denied"},
      {"index", [](FakeEmbedDisk& disk) { disk.uncreatable.insert("out/web.c"); },
       "out/web.c: cannot create: Permission denied"},
      {"last data", [](FakeEmbedDisk& disk) { disk.uncreatable.insert("out/web.2.c"); },
       "out/web.2.c: cannot create: Permission denied"},
      {"full disk", [](FakeEmbedDisk& disk) { disk.diskSpace = 2000; },
       "out/web.1.c: cannot be written (disk full?)"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.label);
    FakeEmbedDisk disk;
    BundleRequest request;
    firstRun(disk, request);
    const auto before = disk.files;
    fault.apply(disk);
    std::string error;
    EXPECT_EQ(run(request, disk, error), EmbedStatus::kFailed);
    EXPECT_EQ(error, fault.error);
    EXPECT_TRUE(disk.committed.empty());
    EXPECT_EQ(disk.files, before);
  }
  FakeEmbedDisk disk;
  BundleRequest request;
  firstRun(disk, request);
  std::string error;
  ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
  EXPECT_EQ(disk.committed, (std::vector<std::string>{"out/web.0.c", "out/web.1.c", "out/web.2.c",
                                                      "out/web.h", "out/web.c", "out/web.state"}));
}

// The third field of a line of the list: how that file is stored, or the line's fault.
TEST(RunBundleTest, AListLineSetsHowItsFileIsStored) {
  struct Case {
    std::string settings;  // after "/a<tab>s/a.txt<tab>"
    std::string error;     // or the encoding the row gives: ", 0, " ", 1, " ", 2, "
    bool assembler = false;
  };
  const std::vector<Case> cases = {
      {"compress=none", ", 0, "},
      {"compress=zstd", ", 1, "},
      {"compress=gzip", ", 2, "},
      {"compress=gzip,min-saving=50", ", 2, "},
      {"min-saving=0,compress=zstd", ", 1, "},
      // Compressed, 1000 bytes take a few dozen: they do not save 99 percent.
      {"compress=zstd,min-saving=99", ", 0, "},
      {"min-saving=20", ", 0, "},
      {"", "list: line 2: an empty setting; settings are key=value joined by ','"},
      {"compress=zstd,", "list: line 2: an empty setting; settings are key=value joined by ','"},
      {"compress", "list: line 2: the setting 'compress' has no '='"},
      {"compress=lz4", "list: line 2: compress= takes zstd, gzip or none, not 'lz4'"},
      {"compress=zstd,compress=gzip", "list: line 2: compress= is given twice"},
      {"min-saving=100", "list: line 2: min-saving= takes a percent from 0 to 99, not '100'"},
      {"min-saving=", "list: line 2: min-saving= takes a percent from 0 to 99, not ''"},
      {"min-saving=1,min-saving=2", "list: line 2: min-saving= is given twice"},
      {"level=19", "list: line 2: unknown setting 'level'; a line takes compress= and min-saving="},
      // Names and numbers are taken as they are written: no case folding, no spaces or tabs
      // trimmed; a number's leading zeros are its own.
      {"compress=ZSTD", "list: line 2: compress= takes zstd, gzip or none, not 'ZSTD'"},
      {"compress= zstd", "list: line 2: compress= takes zstd, gzip or none, not ' zstd'"},
      {"compress=zstd\t", "list: line 2: compress= takes zstd, gzip or none, not 'zstd\t'"},
      {"compress=zstd, min-saving=5",
       "list: line 2: unknown setting ' min-saving'; a line takes compress= and min-saving="},
      {"=", "list: line 2: unknown setting ''; a line takes compress= and min-saving="},
      {"compress=zstd=gzip", "list: line 2: compress= takes zstd, gzip or none, not 'zstd=gzip'"},
      {"min-saving=+5", "list: line 2: min-saving= takes a percent from 0 to 99, not '+5'"},
      {"min-saving=010,compress=gzip", ", 2, "},
      {"compress=zstd", "list: line 2: compress=zstd: --assembler stores the files as they are",
       true},
      {"compress=none", ", 0, ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    FakeEmbedDisk disk;
    disk.files["s/a.txt"] = std::string(1000, 'a');
    disk.files["s/b.txt"] = "b";
    disk.files["list"] = "/b\ts/b.txt\n/a\ts/a.txt\t" + c.settings + "\n";
    BundleRequest request;
    request.bundle = "web";
    request.output.folder = "out";
    request.filesFrom = "list";
    request.data.assembler = c.assembler;
    std::string error;
    const EmbedStatus status = run(request, disk, error);
    if (c.error.front() != ',') {
      EXPECT_EQ(status, EmbedStatus::kFailed);
      EXPECT_EQ(error, c.error);
      continue;
    }
    ASSERT_EQ(status, EmbedStatus::kSuccess) << error;
    const std::string& index = disk.files["out/web.c"];
    const std::size_t row = index.find("{\"/a\", ");
    ASSERT_NE(row, std::string::npos) << index;
    const std::size_t end = index.find('\n', row);
    EXPECT_NE(index.substr(row, end - row).find(", 1000" + c.error + "tolven_decompress}"),
              std::string::npos)
        << index.substr(row, end - row);
  }
}

// The bytes a data source holds, read back as a compiler would.
std::string dataBytes(const std::string& source) {
  const std::size_t start = source.find("const unsigned char tolven_bundle_");
  const std::size_t name = start + std::string_view("const unsigned char ").size();
  const std::size_t end = source.find("[]=\n", name);
  if (start == std::string::npos || end == std::string::npos) return "?";
  const DecodedEmbed decoded = decodeEmbed(source, "", source.substr(name, end - name), false);
  return decoded.data.value_or("?");
}

// Compressed data holds the encoding's own format, with nothing of the machine or the time
// in it: the gzip header has no time and the system byte 255, zstd's frame the file's size.
TEST(RunBundleTest, CompressedDataIsTheSameOnEveryMachine) {
  const std::string text = std::string(3000, 'a') + "tail";
  struct Case {
    Encoding encoding;
    std::string head;  // the first bytes of the data
  };
  const Case cases[] = {
      {Encoding::kGzip, std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10)},
      {Encoding::kZstd, std::string("\x28\xb5\x2f\xfd", 4)},
  };
  for (const Case& c : cases) {
    if (!canEncode(c.encoding)) continue;
    SCOPED_TRACE(std::string(encodingName(c.encoding)));
    FakeEmbedDisk disk;
    disk.files["s/a.txt"] = text;
    BundleRequest request;
    request.bundle = "web";
    request.output.folder = "out";
    request.inputs = {"s/a.txt"};
    request.compression.encoding = c.encoding;
    std::string error;
    ASSERT_EQ(run(request, disk, error), EmbedStatus::kSuccess) << error;
    const std::string data = dataBytes(disk.files["out/web.0.c"]);
    EXPECT_EQ(data.substr(0, c.head.size()), c.head);
    EXPECT_LT(data.size(), 100u);
    EXPECT_NE(disk.files["out/web.c"].find(", 3004, " +
                                           std::to_string(static_cast<int>(c.encoding)) + ", "),
              std::string::npos);
  }
}

// The saving asked for is a bound that holds: compressed bytes of exactly (100 - P)% of the
// file's, rounded down, are kept; one percent more asked for, and the file is stored as it
// is. At 0 a file that does not shrink is stored as it is, at 99 one that shrinks a
// hundredfold is kept.
TEST(RunBundleTest, TheSavingAskedForIsABoundThatHolds) {
  const auto packed = [](const std::string& bytes, Encoding encoding, std::uint32_t minSaving) {
    MemorySource source(bytes);
    Packed result;
    EXPECT_TRUE(pack(source, {encoding, minSaving}, result));
    EXPECT_EQ(result.size, bytes.size());
    return result;
  };
  for (const Encoding encoding : {Encoding::kZstd, Encoding::kGzip}) {
    if (!canEncode(encoding)) continue;
    SCOPED_TRACE(std::string(encodingName(encoding)));
    // Noise then zeros: the compressed length hardly moves as the zeros grow, so some length
    // puts it exactly on the bound of some percent.
    const std::string noise = pseudoRandomBytes(300, 5);
    bool found = false;
    for (std::size_t length = 400; length < 4000 && !found; ++length) {
      const std::string bytes = noise + std::string(length - noise.size(), '\0');
      const std::size_t compressed = packed(bytes, encoding, 0).bytes.size();
      for (std::uint32_t percent = 1; percent < 99 && !found; ++percent) {
        if (length * (100 - percent) / 100 != compressed) continue;
        found = true;
        SCOPED_TRACE(std::to_string(length) + " bytes at " + std::to_string(percent) + "%");
        const Packed kept = packed(bytes, encoding, percent);
        EXPECT_TRUE(kept.encoded);
        EXPECT_EQ(kept.bytes.size(), compressed);
        const Packed stored = packed(bytes, encoding, percent + 1);
        EXPECT_FALSE(stored.encoded);
        EXPECT_TRUE(stored.bytes.empty());
        EXPECT_EQ(stored.digest, kept.digest);
      }
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(packed(noise, encoding, 0).encoded);
    EXPECT_FALSE(packed("", encoding, 0).encoded);
    EXPECT_TRUE(packed(std::string(100000, 'a'), encoding, 99).encoded);
    EXPECT_FALSE(packed(std::string(1000, 'a'), encoding, 99).encoded);
  }
}

// Bytes in memory, read a few at a time, as a file on a slow or network disk may give them.
class ChunkedSource final : public SourceFile {
 public:
  ChunkedSource(std::string_view bytes, std::size_t chunk) : source_(bytes), chunk_(chunk) {}
  std::uint64_t length() const override { return source_.length(); }
  bool seek(std::uint64_t offset) override { return source_.seek(offset); }
  ReadResult read(std::uint8_t* buffer, std::size_t size) override {
    return source_.read(buffer, std::min(size, chunk_));
  }
  FileIdentity identity() const override { return {}; }

 private:
  MemorySource source_;
  std::size_t chunk_;
};

// The compressed bytes are those of the file, however the system splits its reads: the
// same file gives the same data on every disk and machine.
TEST(RunBundleTest, CompressedBytesDoNotDependOnHowTheFileIsRead) {
  std::string bytes;
  for (int i = 0; bytes.size() < (std::size_t{3} << 19); ++i) {
    bytes += "row " + std::to_string(i % 1009) + " " + pseudoRandomBytes(7, i % 13) + "\n";
  }
  for (const Encoding encoding : {Encoding::kZstd, Encoding::kGzip}) {
    if (!canEncode(encoding)) continue;
    SCOPED_TRACE(std::string(encodingName(encoding)));
    MemorySource whole(bytes);
    Packed expected;
    ASSERT_TRUE(pack(whole, {encoding, 10}, expected));
    ASSERT_TRUE(expected.encoded);
    for (const std::size_t chunk : {std::size_t{1000}, std::size_t{65521}, std::size_t{1} << 19}) {
      SCOPED_TRACE(chunk);
      ChunkedSource chunked(bytes, chunk);
      Packed packed;
      ASSERT_TRUE(pack(chunked, {encoding, 10}, packed));
      EXPECT_TRUE(packed.encoded);
      EXPECT_EQ(packed.digest, expected.digest);
      EXPECT_TRUE(packed.bytes == expected.bytes);
    }
  }
}

// A file to compress that fails to read fails the run; one whose length the system
// misreports (as /proc does) is stored as it is, whole, with the digest of all its bytes.
TEST(RunBundleTest, AFileToCompressIsReadToItsEndOrFailsTheRun) {
  const std::string text = std::string(5000, 'a');
  Digest digest;
  digest.add(text.data(), text.size());
  struct Case {
    std::optional<std::uint64_t> readFailsAt, reportedLength;
    std::string error;  // or the row's fields after the symbol
  };
  const Case cases[] = {
      {100, std::nullopt, "s/a.txt: cannot be read"},
      {std::nullopt, 0, ", 5000, \"" + digest.hex() + "\", 5000, 0, "},
      {std::nullopt, 4096, ", 5000, \"" + digest.hex() + "\", 5000, 0, "},
      // Shorter than it said: zstd, told the length, fails the frame; gzip ends short.
      {std::nullopt, 6000, ", 5000, \"" + digest.hex() + "\", 5000, 0, "},
  };
  for (const Encoding encoding : {Encoding::kGzip, Encoding::kZstd}) {
    if (!canEncode(encoding)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.error + " " + std::string(encodingName(encoding)));
      FakeEmbedDisk disk;
      disk.files["s/a.txt"] = text;
      disk.readFailsAt = c.readFailsAt;
      disk.reportedLength = c.reportedLength;
      BundleRequest request;
      request.bundle = "web";
      request.output.folder = "out";
      request.inputs = {"s/a.txt"};
      request.compression.encoding = encoding;
      std::string error;
      const EmbedStatus status = run(request, disk, error);
      if (c.error.front() != ',') {
        EXPECT_EQ(status, EmbedStatus::kFailed);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(disk.committed.empty());
        continue;
      }
      ASSERT_EQ(status, EmbedStatus::kSuccess) << error;
      EXPECT_NE(disk.files["out/web.c"].find(c.error), std::string::npos)
          << disk.files["out/web.c"];
      EXPECT_TRUE(dataBytes(disk.files["out/web.0.c"]) == text);
    }
  }
}

}  // namespace
}  // namespace tolven::embed
