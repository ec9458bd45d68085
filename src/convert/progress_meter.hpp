#pragma once

#include <cstdint>

#include "console.hpp"

namespace tolven {

// The bar of 50 marks under a scale line. A tick that adds no mark costs one comparison:
// the count at which the next mark falls due is worked out once per mark.
class ProgressMeter {
 public:
  static constexpr std::uint32_t kWidth = 50;

  // Writes the scale line and flushes the console. `total` is at least 1.
  ProgressMeter(Console& console, std::uint32_t total);

  void tick(std::uint32_t count) {
    processed_ += count;
    if (processed_ >= nextMarkAt_) drawDueMarks();
  }
  // The line feed that closes the bar.
  void finish();

 private:
  void drawDueMarks();

  Console& console_;
  std::uint64_t total_;
  std::uint64_t processed_ = 0;
  std::uint32_t marksShown_ = 0;
  std::uint64_t nextMarkAt_ = 0;
};

}  // namespace tolven
