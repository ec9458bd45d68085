// tolven-embed's run on the in-memory disk: the size is the bytes converted, every failure
// leaves the outputs as they were, and the header is replaced only when its text changes.

#include "embed/run_embed.hpp"

#include "embed/names.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "testing/fake_embed_disk.hpp"
#include "testing/output_decoder.hpp"

namespace tolven::embed {
namespace {

// The result has 256 + extra bytes: each byte value once in ascending order, then a pattern that
// starts 11, 48, 85. So allBytes(100) is 356 bytes long with valid offsets 0 to 355, the figures
// that the range cases rely on.
std::string allBytes(std::size_t extra) {
  std::string data;
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  for (std::size_t i = 0; i < extra; ++i) data += static_cast<char>(i * 37 + 11);
  return data;
}

// Name, prefix and stem stay unset, so they follow from the input: in/data.bin gives data_bin, and
// the outputs are out/data_bin.c and out/data_bin.h.
EmbedRequest requestFor(const std::string& input = "in/data.bin") {
  EmbedRequest request;
  request.input = input;
  request.output.folder = "out";
  return request;
}

// What a run reported, in a form that can be compared after the StepResult is gone; error is empty
// on success.
struct Outcome {
  EmbedStatus status;
  std::string error;
};

// A StepResult tests true when it holds a failure, so describe() is called only then.
Outcome run(FakeEmbedDisk& disk, const EmbedRequest& request) {
  const StepResult result = runEmbed(request, disk);
  return {statusOf(result), result ? result->describe() : ""};
}

// The data that out/NAME.c defines, read back as a compiler would.
std::string dataOf(const FakeEmbedDisk& disk, const std::string& name, bool stringForm = false) {
  // A missing header is passed on as empty text, while a missing source makes at() throw. Callers
  // therefore assert that the run succeeded first.
  auto header = disk.files.find("out/" + name + ".h");
  const DecodedEmbed decoded =
      decodeEmbed(disk.files.at("out/" + name + ".c"),
                  header == disk.files.end() ? "" : header->second, name, stringForm);
  // Text that cannot be decoded becomes a marker, so the caller's comparison fails with a readable
  // value instead of an exception.
  return decoded.data.value_or("<malformed>");
}

// The source is passed as empty text, so the size can only come from the header.
std::string declaredSize(const FakeEmbedDisk& disk, const std::string& name) {
  const DecodedEmbed decoded = decodeEmbed("", disk.files.at("out/" + name + ".h"), name, false);
  return decoded.size.value_or("<none>");
}

// The input is 5256 bytes, so the reported lengths fall below it (4096 and 0) and above it
// (1048576). None of them may cut the data short or reach the declared size.
TEST(RunEmbedTest, SizeIsTheBytesConvertedWhateverLengthTheFileReports) {
  const std::string data = allBytes(5000);
  struct Case {
    const char* label;
    std::optional<std::uint64_t> reported;
  };
  for (const Case& c : {Case{"true length", std::nullopt}, Case{"reports a page", 4096},
                        Case{"reports nothing (/proc)", 0}, Case{"reports more", 1u << 20}}) {
    SCOPED_TRACE(c.label);
    FakeEmbedDisk disk;
    disk.files["in/data.bin"] = data;
    disk.reportedLength = c.reported;
    // Both forms write to the same disk, so the string form has to replace the outputs of the
    // array form.
    for (bool stringForm : {false, true}) {
      EmbedRequest request = requestFor();
      request.data.form.stringMode = stringForm;
      ASSERT_EQ(run(disk, request).status, EmbedStatus::kSuccess);
      EXPECT_EQ(dataOf(disk, "data_bin", stringForm), data);
      EXPECT_EQ(declaredSize(disk, "data_bin"), std::to_string(data.size()));
    }
  }
}

// Both ends of a range are included: 7 to 7 is one byte, 0 to 2 is three, and 300 to 355 is the
// last 56 bytes of the 356.
TEST(RunEmbedTest, EmptyOneByteAndRanges) {
  const std::string data = allBytes(100);
  struct Case {
    const char* label;
    std::string content;
    std::optional<ByteRange> range;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"empty", "", std::nullopt, ""},
      {"one byte", "\xFE", std::nullopt, "\xFE"},
      {"one-byte range", data, ByteRange{7, 7}, data.substr(7, 1)},
      {"range to the last byte", data, ByteRange{300, 355}, data.substr(300)},
      {"range from the start", data, ByteRange{0, 2}, data.substr(0, 3)},
  };
  for (const Case& c : cases) {
    for (bool stringForm : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (stringForm ? ", string" : ", array"));
      FakeEmbedDisk disk;
      disk.files["in/data.bin"] = c.content;
      EmbedRequest request = requestFor();
      request.range = c.range;
      request.data.form.stringMode = stringForm;
      ASSERT_EQ(run(disk, request).status, EmbedStatus::kSuccess);
      // C has no empty array: the empty array form holds one zero byte that the size leaves out.
      std::string expectedData =
          c.expected.empty() && !stringForm ? std::string(1, '\0') : c.expected;
      EXPECT_EQ(dataOf(disk, "data_bin", stringForm), expectedData);
      // Compared with c.expected, not expectedData: for an empty input in array form the data
      // decodes to one zero byte while the declared size must be 0.
      EXPECT_EQ(declaredSize(disk, "data_bin"), std::to_string(c.expected.size()));
    }
  }
}

// Each case spoils one thing in a setup that would otherwise succeed, with a 356-byte input and
// older outputs already in place. The exact message is checked, so a case cannot pass by failing
// for another reason.
TEST(RunEmbedTest, FailuresSayWhyAndChangeNoOutput) {
  struct Case {
    const char* label;
    std::function<void(FakeEmbedDisk&, EmbedRequest&)> setUp;
    EmbedStatus status;
    std::string error;
  };
  using Disk = FakeEmbedDisk;
  using O = EmbedRequest;
  const std::vector<Case> cases = {
      {"missing input", [](Disk&, O& o) { o.input = "in/none.bin"; }, EmbedStatus::kFailed,
       "in/none.bin: cannot open: No such file or directory"},
      {"device", [](Disk& d, O&) { d.devices.insert("in/data.bin"); }, EmbedStatus::kFailed,
       "in/data.bin: is not a regular file"},
      {"range past the end",
       [](Disk&, O& o) {
         // The last valid offset is 355, so an end of 356 is the smallest one that must be
         // refused.
         o.range = ByteRange{10, 356};
       },
       EmbedStatus::kFailed,
       "in/data.bin: the range 10 to 356 is past the end of the file (356 bytes)"},
      {"range starting past the end",
       [](Disk&, O& o) {
         o.range = ByteRange{356, 356};
       },
       EmbedStatus::kFailed,
       "in/data.bin: the range 356 to 356 is past the end of the file (356 bytes)"},
      {"range that would wrap 32 bits",
       [](Disk&, O& o) {
         // 4294967300 is 2^32 + 4. Cut to 32 bits it would be 4, and 2 to 4 is a valid range of
         // this file, so a lost high bit would turn the failure into a success.
         o.range = ByteRange{2, 4294967300u};
       },
       EmbedStatus::kFailed,
       "in/data.bin: the range 2 to 4294967300 is past the end of the file (356 bytes)"},
      {"range of 4 GiB in a file said to be larger",
       [](Disk& d, O& o) {
         // The reported length of 2^40 lets the range get by the past-the-end check, so the size
         // limit is what refuses it. With both ends included, 0 to 4294967295 is exactly 2^32
         // bytes, the smallest count refused.
         d.reportedLength = std::uint64_t{1} << 40;
         o.range = ByteRange{0, 4294967295u};
       },
       EmbedStatus::kFailed, "in/data.bin: the range holds 4 GiB or more"},
      {"read failure", [](Disk& d, O&) { d.readFailsAt = 100; }, EmbedStatus::kFailed,
       "in/data.bin: cannot be read"},
      {"read failure at the start", [](Disk& d, O&) { d.readFailsAt = 0; }, EmbedStatus::kFailed,
       "in/data.bin: cannot be read"},
      {"source cannot be created", [](Disk& d, O&) { d.uncreatable.insert("out/data_bin.c"); },
       EmbedStatus::kFailed, "out/data_bin.c: cannot create: Permission denied"},
      {"disk full in the source", [](Disk& d, O&) { d.diskSpace = 500; }, EmbedStatus::kFailed,
       "out/data_bin.c: cannot be written (disk full?)"},
      {"disk full in the header",
       [](Disk& d, O& o) {
         // Room for the source and a few bytes of the header.
         FakeEmbedDisk scratch;
         scratch.files["in/data.bin"] = d.files["in/data.bin"];
         // The trial run uses the same request and input, so its source is as long as the one
         // under test. The run stages the source before the header, so the space gives out 10
         // bytes into the header.
         runEmbed(o, scratch);
         d.diskSpace = scratch.files["out/data_bin.c"].size() + 10;
       },
       EmbedStatus::kFailed, "out/data_bin.h: cannot be written (disk full?)"},
      {"header cannot be created", [](Disk& d, O&) { d.uncreatable.insert("out/data_bin.h"); },
       EmbedStatus::kFailed, "out/data_bin.h: cannot create: Permission denied"},
      {"header cannot be renamed", [](Disk& d, O&) { d.unrenamable.insert("out/data_bin.h"); },
       EmbedStatus::kFailed, "out/data_bin.h: cannot be renamed into place"},
      {"reserved name", [](Disk&, O& o) { o.name = "exit"; }, EmbedStatus::kBadArguments,
       "the variable name 'exit' is a keyword, a standard macro or a name of the C, C++ or POSIX "
       "library; give another with --name or --prefix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeEmbedDisk disk;
    disk.files["in/data.bin"] = allBytes(100);
    disk.files["out/data_bin.c"] = "old source";
    disk.files["out/data_bin.h"] = "old header";
    // A copy of the whole map, so the comparison at the end catches an added or removed file as
    // well as a changed one.
    const auto before = disk.files;
    EmbedRequest request = requestFor();
    c.setUp(disk, request);
    Outcome result = run(disk, request);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(disk.files, before);
  }
}

// Three runs share one disk, each starting from the outputs of the one before. Comparing the
// committed paths as a vector checks their order as well as which files were replaced.
TEST(RunEmbedTest, AnUnchangedHeaderIsLeftAloneAndTheSourceGoesInLast) {
  FakeEmbedDisk disk;
  disk.files["in/data.bin"] = allBytes(10);
  ASSERT_EQ(run(disk, requestFor()).status, EmbedStatus::kSuccess);
  EXPECT_EQ(disk.committed, (std::vector<std::string>{"out/data_bin.h", "out/data_bin.c"}));
  // New bytes, same size: only the source is written again.
  disk.files["in/data.bin"] = allBytes(10).replace(0, 3, "new");
  // Cleared so that the next check sees this run alone. Three bytes were replaced by three, so the
  // input is still 266 bytes and the header text comes out the same.
  disk.committed.clear();
  ASSERT_EQ(run(disk, requestFor()).status, EmbedStatus::kSuccess);
  EXPECT_EQ(disk.committed, (std::vector<std::string>{"out/data_bin.c"}));
  EXPECT_EQ(dataOf(disk, "data_bin").substr(0, 3), "new");
  // A new size reaches the header.
  disk.files["in/data.bin"] = allBytes(11);
  disk.committed.clear();
  ASSERT_EQ(run(disk, requestFor()).status, EmbedStatus::kSuccess);
  EXPECT_EQ(disk.committed, (std::vector<std::string>{"out/data_bin.h", "out/data_bin.c"}));
  // 256 + 11 bytes, one more than in the runs before.
  EXPECT_EQ(declaredSize(disk, "data_bin"), "267");
}

// Calls variableNameFor directly, without a disk. Only the last part of the path counts, and
// characters such as dots and spaces become underscores.
TEST(RunEmbedTest, NamesAreDerivedGivenAndPrefixedLiterally) {
  struct Case {
    std::string input;
    std::optional<std::string> name;
    // Joined with no separator, so "NO" and "logo" give NOlogo. A derived name that starts with a
    // digit still gets an underscore between: "x" and 1.bin give x_1_bin, where no prefix would
    // give data_ in front.
    std::string prefix;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"assets/logo.png", std::nullopt, "", "logo_png"},
      {"/abs/x*/f.bin", std::nullopt, "", "f_bin"},
      {"3d model.obj", std::nullopt, "", "data_3d_model_obj"},
      // A leading "_" is reserved at file scope; a prefix is taken as it stands.
      {".gitkeep", std::nullopt, "", "gitkeep"},
      {"dir/__init__.py", std::nullopt, "", "init___py"},
      {"...", std::nullopt, "", "data_"},
      {".gitkeep", std::nullopt, "p", "p_gitkeep"},
      {"1.bin", std::nullopt, "x", "x_1_bin"},
      {"a.bin", "OFF", "", "OFF"},
      {"a.bin", std::nullopt, "ui_", "ui_a_bin"},
      {"a.bin", "logo", "NO", "NOlogo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(variableNameFor(c.input, c.name, c.prefix), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace tolven::embed
