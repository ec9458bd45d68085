/*
 * Checks that a record survives writing and reading, that a damaged one is refused, and that the
 * keys change with what they are made from. The record tests share twoFiles(), whose two entries
 * differ in the fields with special cases. The key tests change one setting at a time from a
 * common base.
 */
#include "embed/bundle_state.hpp"

#include <gtest/gtest.h>

namespace tolven::embed {
namespace {

// The digests are repeated letters from a to c because readState() takes only 32 lower-case hex
// digits. The second file starts as a copy of the first, then takes an unknown stamp, another
// encoding and kept compressed bytes.
BundleState twoFiles() {
  BundleState state;
  state.key = std::string(32, 'a');
  KeptFile first;
  first.key = std::string(32, 'b');
  first.input = {5, 1000000000, 1000000123, {7, 42, true}};
  first.source = {900, 2000000000, 2000000456, {7, 43, true}};
  first.stored = {5, 5, std::string(32, 'c'), Encoding::kIdentity};
  KeptFile second = first;
  second.input = FileStamp{};  // racy: not recorded
  second.stored.encoding = Encoding::kZstd;
  second.cached = true;
  state.files = {first, second};
  return state;
}

TEST(BundleStateTest, ARecordReadsBackAsItWasWritten) {
  const BundleState state = twoFiles();
  const std::optional<BundleState> read = readState(stateText(state));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->key, state.key);
  ASSERT_EQ(read->files.size(), 2u);
  EXPECT_TRUE(read->files[0].input.sameAs(state.files[0].input));
  EXPECT_TRUE(read->files[0].source.sameAs(state.files[0].source));
  EXPECT_EQ(read->files[0].stored.digest, state.files[0].stored.digest);
  EXPECT_FALSE(read->files[1].input.known());
  EXPECT_EQ(read->files[1].stored.encoding, Encoding::kZstd);
  EXPECT_TRUE(read->files[1].cached);
  // Writing the record again compares every stored field, also those not checked one by one above.
  EXPECT_EQ(stateText(*read), stateText(state));
}

// A record cut anywhere, or with any byte changed, is none.
TEST(BundleStateTest, ACutOrEditedRecordIsNone) {
  const std::string text = stateText(twoFiles());
  for (std::size_t length = 0; length < text.size(); ++length) {
    EXPECT_FALSE(readState(text.substr(0, length))) << length;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string edited = text;
    // The new byte must differ from the old: a '1' becomes '2', and anything else becomes '1'.
    edited[at] = edited[at] == '1' ? '2' : '1';
    EXPECT_FALSE(readState(edited)) << at;
  }
}

// Whatever differs in what makes a data source's text gives another key.
TEST(BundleStateTest, EveryOptionIsInTheKey) {
  BundleRequest base;
  base.bundle = "web";
  base.output.folder = "out";
  // Each copy gets one change, so a key equal to an earlier one points to the option left out of
  // it.
  std::vector<BundleRequest> others(9, base);
  others[0].bundle = "web2";
  others[1].output.folder = "out2";
  others[2].data.form.stringMode = true;
  others[3].data.form.hexAll = true;
  others[4].data.form.keepCR = false;
  others[5].data.form.tabStop = 4;
  others[6].data.align = 16;
  others[7].data.sharedMacro = "BUILDING";
  others[8].data.assembler = true;
  std::vector<std::string> keys{runKey(base)};
  for (const BundleRequest& other : others) {
    const std::string key = runKey(other);
    // Each key is compared with all before it, not just with the base. On a failure, the number
    // shown is how many keys came before.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0) << keys.size();
    keys.push_back(key);
  }
  // The same request must give the same key again, or no record would ever be used.
  EXPECT_EQ(runKey(base), keys.front());
  const BundleEntry entry{"s/a.txt", "a.txt"};
  const std::string file = fileKey(0, entry, Encoding::kIdentity, 10);
  EXPECT_NE(fileKey(1, entry, Encoding::kIdentity, 10), file);
  EXPECT_NE(fileKey(0, {"s/b.txt", "a.txt"}, Encoding::kIdentity, 10), file);
  EXPECT_NE(fileKey(0, {"s/a.txt", "b.txt"}, Encoding::kIdentity, 10), file);
  EXPECT_NE(fileKey(0, entry, Encoding::kGzip, 10), file);
  EXPECT_NE(fileKey(0, entry, Encoding::kIdentity, 20), file);
}

}  // namespace
}  // namespace tolven::embed
