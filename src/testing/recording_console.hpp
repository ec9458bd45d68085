/*
 * Console writes are joined into one string, without separators, which a test reads back
 * afterwards.
 */
#pragma once

#include <string>
#include <string_view>

#include "console.hpp"

namespace tolven {

// Keeps what was written, for tests.
class RecordingConsole final : public Console {
 public:
  void write(std::string_view text) override { text_.append(text); }
  // Leaves the text whole; where a flush fell between writes is not kept.
  void flush() override { ++flushes_; }

  const std::string& text() const { return text_; }
  int flushes() const { return flushes_; }

 private:
  std::string text_;
  int flushes_ = 0;
};

}  // namespace tolven
