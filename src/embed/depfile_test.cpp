#include "embed/depfile.hpp"

#include <gtest/gtest.h>

#include "embed/run_bundle.hpp"
#include "embed/run_embed.hpp"
#include "testing/fake_embed_disk.hpp"

namespace tolven::embed {
namespace {

const std::string kCannotCarry =
    ", which a dependency file (--depfile) cannot carry to both Make and Ninja; rename the file";

// The target and each input spelled alike in the rule and in the empty rules, which Ninja
// recognizes as its inputs again only when they are written the same.
TEST(DepfileTest, TheRuleAndTheEmptyRulesSpellEveryNameAlike) {
  Failure refusal;
  const std::optional<std::string> text =
      depfileText("gen/my data.stamp", {"in/a b#1.bin", "c:\\ d$.bin", "x\\y.bin"}, refusal);
  ASSERT_TRUE(text) << refusal.describe();
  EXPECT_EQ(*text,
            "gen/my\\ data.stamp: \\\n"
            "  in/a\\ b\\#1.bin \\\n"
            "  c\\:\\\\\\ d$$.bin \\\n"
            "  x\\y.bin\n"
            "\n"
            "in/a\\ b\\#1.bin:\n"
            "\n"
            "c\\:\\\\\\ d$$.bin:\n"
            "\n"
            "x\\y.bin:\n");
  // For Ninja, the rule alone: the same names, spelled alike, no empty rules.
  const std::optional<std::string> ninja =
      depfileText("gen/my data.stamp", {"in/a b#1.bin", "c:\\ d$.bin", "x\\y.bin"}, refusal, false);
  ASSERT_TRUE(ninja) << refusal.describe();
  EXPECT_EQ(*ninja, text->substr(0, text->find("\n\n") + 1));
}

TEST(DepfileTest, TheTargetOrTheFirstNameRefusedIsTheOneNamed) {
  Failure refusal;
  EXPECT_FALSE(depfileText("a=b.stamp", {"x%.bin"}, refusal));
  EXPECT_EQ(refusal.describe(), "a=b.stamp: holds '='" + kCannotCarry);
  EXPECT_FALSE(depfileText("data.stamp", {"ok.bin", "x%.bin", "y;.bin"}, refusal));
  EXPECT_EQ(refusal.describe(), "x%.bin: holds '%'" + kCannotCarry);
  EXPECT_EQ(checkDepfile("", "data.stamp", {"x%.bin"}), std::nullopt);  // no --depfile
}

// A refused name fails the run before anything is written, and the outputs stay as they
// were: for a bundle's file named by --files-from, and for a single embed's stamp.
TEST(DepfileTest, ARefusedNameWritesNothing) {
  FakeEmbedDisk disk;
  disk.files["s/a.txt"] = "first";
  disk.files["s/a=b.txt"] = "second";
  disk.files["list"] = "s/a.txt\ns/a=b.txt\n";
  BundleRequest bundle;
  bundle.bundle = "web";
  bundle.base = "s";
  bundle.output.folder = "out";
  bundle.filesFrom = "list";
  bundle.output.depfile = "out/web.d";
  StepResult failure = runBundle(bundle, disk);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->status(), EmbedStatus::kFailed);
  EXPECT_EQ(failure->describe(), "s/a=b.txt: holds '='" + kCannotCarry);
  EXPECT_TRUE(disk.staged.empty());
  EXPECT_TRUE(disk.locked.empty());
  EXPECT_EQ(disk.files.size(), 3u);

  EmbedRequest embed;
  embed.input = "s/a.txt";
  embed.output.folder = "out";
  embed.output.stamp = "out/a;b.stamp";
  embed.output.depfile = "out/a.d";
  failure = runEmbed(embed, disk);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->status(), EmbedStatus::kFailed);
  EXPECT_EQ(failure->describe(), "out/a;b.stamp: holds ';'" + kCannotCarry);
  EXPECT_TRUE(disk.staged.empty());
  EXPECT_EQ(disk.files.size(), 3u);
}

}  // namespace
}  // namespace tolven::embed
