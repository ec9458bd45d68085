#pragma once

// An in-memory file opened for reading, with the faults both fake disks give their inputs: a
// reported length that is not the real one, and a read that fails at a chosen offset.

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "convert/file_system.hpp"

namespace tolven {

class FakeSource final : public SourceFile {
 public:
  struct Faults {
    std::optional<std::uint64_t> reportedLength;  // what length() claims
    std::optional<std::uint64_t> readFailsAt;     // offset at which reading fails
  };

  FakeSource(std::string content, const Faults& faults, FileIdentity identity = {},
             std::function<void()> onRead = {}, std::function<void()> onClose = {})
      : content_(std::move(content)),
        length_(faults.reportedLength.value_or(content_.size())),
        readFailsAt_(faults.readFailsAt),
        identity_(identity),
        onRead_(std::move(onRead)),
        onClose_(std::move(onClose)) {}
  ~FakeSource() override {
    if (onClose_) onClose_();
  }

  std::uint64_t length() const override { return length_; }
  bool seek(std::uint64_t offset) override {
    position_ = offset;
    return true;
  }
  ReadResult read(std::uint8_t* buffer, std::size_t size) override {
    if (onRead_) onRead_();
    std::uint64_t end = std::min<std::uint64_t>(position_ + size, content_.size());
    if (readFailsAt_) {
      if (position_ >= *readFailsAt_) return {0, true};
      end = std::min(end, *readFailsAt_);
    }
    if (position_ >= end) return {0, false};
    const auto count = static_cast<std::size_t>(end - position_);
    std::memcpy(buffer, content_.data() + position_, count);
    position_ = end;
    return {count, false};
  }
  FileIdentity identity() const override { return identity_; }

 private:
  std::string content_;
  std::uint64_t length_;
  std::optional<std::uint64_t> readFailsAt_;
  FileIdentity identity_;
  std::function<void()> onRead_;
  std::function<void()> onClose_;
  std::uint64_t position_ = 0;
};

}  // namespace tolven
