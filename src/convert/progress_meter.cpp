#include "convert/progress_meter.hpp"

#include <limits>
#include <string_view>

namespace tolven {
namespace {

constexpr std::string_view kScale = "0..10...20...30...40...50...60...70...80...90..100%\n";
constexpr std::string_view kMarks = "==================================================";
static_assert(kMarks.size() == ProgressMeter::kWidth);

// The first count of processed bytes at which `marks` marks are due:
// the smallest p with floor(50 * p / total) >= marks.
std::uint64_t firstCountShowing(std::uint32_t marks, std::uint64_t total) {
  if (marks > ProgressMeter::kWidth) return std::numeric_limits<std::uint64_t>::max();
  return (std::uint64_t{marks} * total + ProgressMeter::kWidth - 1) / ProgressMeter::kWidth;
}

}  // namespace

ProgressMeter::ProgressMeter(Console& console, std::uint32_t total)
    : console_(console), total_(total), nextMarkAt_(firstCountShowing(1, total)) {
  console_.write(kScale);
  console_.flush();
}

void ProgressMeter::drawDueMarks() {
  // 64-bit arithmetic: 50 times the largest 32-bit count does not fit in 32 bits.
  auto due = static_cast<std::uint32_t>(kWidth * processed_ / total_);
  if (due > kWidth) due = kWidth;
  console_.write(kMarks.substr(0, due - marksShown_));
  console_.flush();
  marksShown_ = due;
  nextMarkAt_ = firstCountShowing(due + 1, total_);
}

void ProgressMeter::finish() { console_.write("\n"); }

}  // namespace tolven
