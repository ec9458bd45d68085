#pragma once

#include <optional>

namespace tolven {

// The process exit status; scripts rely on these exact values.
enum class ExitStatus : int {
  kSuccess = 0,
  kError = 1,
  kReadFailure = 2,
  kUsageShown = 10,
};

// What a command-line step gives back: nothing when the run goes on,
// otherwise the status to end the process with (its message is already printed).
using EarlyEnd = std::optional<ExitStatus>;

}  // namespace tolven
