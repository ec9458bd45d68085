#include "embed/output_gate.hpp"

#include <gtest/gtest.h>

#include "testing/fake_embed_disk.hpp"

namespace tolven::embed {
namespace {

// A stamp or depfile that is a character device is never replaced: the depfile's rule goes
// into it, the stamp leaves it as it is; an output in the folder that is one is refused.
TEST(OutputGateTest, CharacterDevicesAreWrittenThroughOrLeftNeverReplaced) {
  FakeEmbedDisk disk;
  disk.devices.insert("null");
  OutputGate gate(disk);
  EXPECT_EQ(gate.declare("null", OutputRole::kDepfile), std::nullopt);
  EXPECT_EQ(gate.writeSideFile("null", "rule:\n", OutputRole::kDepfile, true), std::nullopt);
  EXPECT_EQ(disk.writtenThrough["null"], "rule:\n");
  EXPECT_EQ(gate.writeSideFile("null", "", OutputRole::kStamp, false), std::nullopt);
  EXPECT_EQ(disk.writtenThrough["null"], "rule:\n");
  const StepResult output = gate.check("null", OutputRole::kGenerated);
  ASSERT_TRUE(output);
  EXPECT_EQ(output->describe(),
            "null: is not a regular file (a pipe, socket or device); name a file");
  EXPECT_TRUE(disk.staged.empty());
  EXPECT_TRUE(disk.committed.empty());
}

// Queued files reach their names only in publishAll(), in the order queued, and a failed
// rename stops there.
TEST(OutputGateTest, PublishesAllQueuedInOrder) {
  FakeEmbedDisk disk;
  OutputGate gate(disk);
  for (const char* path : {"out/a.c", "out/a.h", "out/b.c"}) {
    ASSERT_EQ(gate.stageIfChanged(path, path), std::nullopt);
  }
  EXPECT_TRUE(disk.committed.empty());
  disk.unrenamable.insert("out/b.c");
  const StepResult failed = gate.publishAll();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->describe(), "out/b.c: cannot be renamed into place");
  EXPECT_EQ(disk.committed, (std::vector<std::string>{"out/a.c", "out/a.h"}));
  // A file that holds its text already is not staged again.
  disk.staged.clear();
  EXPECT_EQ(gate.stageIfChanged("out/a.c", "out/a.c"), std::nullopt);
  EXPECT_TRUE(disk.staged.empty());
}

}  // namespace
}  // namespace tolven::embed
