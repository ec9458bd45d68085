#include "platform/removal_on_stop.hpp"

#include <atomic>
#include <cstring>

#include "platform/system.hpp"

namespace tolven {
namespace {

// A slot is taken, then its name written, then marked in use: the handler reads only names
// marked in use, and reads them whole.
constexpr int kSlots = 8;
constexpr std::size_t kLongestPath = 4096;
char paths[kSlots][kLongestPath];
std::atomic<bool> inUse[kSlots];
std::atomic<bool> taken[kSlots];

void removeMarkedFiles() {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (inUse[slot].load()) removeFile(paths[slot]);
  }
}

}  // namespace

int removeOnStop(const std::string& path) {
  if (path.size() >= kLongestPath) return -1;
  static std::atomic<bool> installed{false};
  if (!installed.exchange(true)) callOnStop(removeMarkedFiles);
  for (int slot = 0; slot < kSlots; ++slot) {
    if (taken[slot].exchange(true)) continue;
    std::memcpy(paths[slot], path.c_str(), path.size() + 1);
    inUse[slot].store(true);
    return slot;
  }
  return -1;
}

void keepOnStop(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  inUse[slot].store(false);
  taken[slot].store(false);
}

}  // namespace tolven
