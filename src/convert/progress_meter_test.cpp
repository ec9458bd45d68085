/*
 * Feeds byte counts to a progress meter and reads the bar back from a recording console. The meter
 * writes its scale line on construction, each tick adds the marks newly due, and finish() ends the
 * line. The marks shown are the floor of 50 * done / total, so rounding evens out and a completed
 * range has exactly 50.
 */
#include "convert/progress_meter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/console_text.hpp"
#include "testing/recording_console.hpp"

namespace tolven {
namespace {

// Marks added by each tick of one byte.
std::vector<int> marksPerTick(std::uint32_t total) {
  RecordingConsole console;
  ProgressMeter meter(console, total);
  std::vector<int> marks;
  // The scale line is already written, so growth is counted from behind it.
  std::size_t before = console.text().size();
  for (std::uint32_t i = 0; i < total; ++i) {
    meter.tick(1);
    marks.push_back(static_cast<int>(console.text().size() - before));
    before = console.text().size();
  }
  return marks;
}

TEST(ProgressMeterTest, WritesTheScaleLineAndFlushes) {
  RecordingConsole console;
  ProgressMeter meter(console, 10);
  EXPECT_EQ(console.text(), kScale);
  EXPECT_EQ(console.flushes(), 1);
  meter.finish();
  EXPECT_EQ(console.text(), kScale + "\n");
}

TEST(ProgressMeterTest, SplitsMarksAsTheFloorOfFiftyTimesTheShare) {
  EXPECT_EQ(marksPerTick(2), (std::vector<int>{25, 25}));
  // The floors of 50/3, 100/3 and 150/3 are 16, 33 and 50, hence steps of 16, 17 and 17.
  EXPECT_EQ(marksPerTick(3), (std::vector<int>{16, 17, 17}));
  std::vector<int> hundred = marksPerTick(100);
  for (std::size_t i = 0; i < hundred.size(); ++i) EXPECT_EQ(hundred[i], i % 2) << i;
}

TEST(ProgressMeterTest, FlushesOnlyWhenAMarkIsAdded) {
  RecordingConsole console;
  ProgressMeter meter(console, 1000);
  for (int i = 0; i < 1000; ++i) meter.tick(1);
  EXPECT_EQ(console.text(), kScale + std::string(50, '='));
  // One flush for the scale, then one per mark, due every 20 ticks.
  EXPECT_EQ(console.flushes(), 1 + 50);
}

TEST(ProgressMeterTest, HugeRangeInUnevenStepsEndsWithExactlyFiftyMarks) {
  RecordingConsole console;
  const std::uint32_t total = 4294967295u;
  ProgressMeter meter(console, total);
  std::uint32_t done = 0;
  std::size_t shown = 0;
  for (std::uint32_t step = 1; done < total; step = step * 3 + 7) {
    // Capped so that the last step lands on the total exactly.
    std::uint32_t count = std::min(step, total - done);
    meter.tick(count);
    done += count;
    std::size_t now = console.text().size() - kScale.size();
    EXPECT_GE(now, shown);
    // The product needs 64 bits: 50 * 4294967295 overflows 32.
    EXPECT_EQ(now, static_cast<std::size_t>(50ull * done / total));
    shown = now;
  }
  EXPECT_EQ(console.text(), kScale + std::string(50, '='));
}

TEST(ProgressMeterTest, ShortRunLeavesAShortBar) {
  RecordingConsole console;
  ProgressMeter meter(console, 10);
  meter.tick(3);
  EXPECT_EQ(console.text(), kScale + std::string(15, '='));
}

}  // namespace
}  // namespace tolven
