#include "platform/removal_on_stop.hpp"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/system.hpp"

namespace tolven {
namespace {

// Slots come in chunks that are added as more files are staged at once (a bundle stages
// thousands before it publishes one) and never go: the handler walks them without taking
// anything. A slot is taken, then its name written, then marked in use: the handler reads
// only names marked in use, and reads them whole.
constexpr int kSlotsAChunk = 256;

struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<bool> inUse{false};
  std::unique_ptr<char[]> path;
  std::size_t capacity = 0;
};

struct Chunk {
  Slot slots[kSlotsAChunk];
  std::atomic<Chunk*> next{nullptr};
};

Chunk first;

void removeMarkedFiles() {
  for (Chunk* chunk = &first; chunk != nullptr; chunk = chunk->next.load()) {
    for (Slot& slot : chunk->slots) {
      if (slot.inUse.load()) removeFile(slot.path.get());
    }
  }
}

// The same chunks by number, for the calls outside the handler, and where the search for a
// free slot starts: after the last one taken, so that staging thousands costs no scan each.
std::vector<Chunk*> chunks = {&first};
std::size_t searchFrom = 0;

Slot& slotAt(std::size_t index) {
  return chunks[index / kSlotsAChunk]->slots[index % kSlotsAChunk];
}

}  // namespace

int removeOnStop(const std::string& path) {
  static std::atomic<bool> installed{false};
  if (!installed.exchange(true)) callOnStop(removeMarkedFiles);
  for (;;) {
    const std::size_t count = chunks.size() * kSlotsAChunk;
    for (std::size_t step = 0; step < count; ++step) {
      const std::size_t index = (searchFrom + step) % count;
      Slot& slot = slotAt(index);
      if (slot.taken.exchange(true)) continue;
      if (slot.capacity <= path.size()) {
        slot.path.reset(new char[path.size() + 1]);
        slot.capacity = path.size() + 1;
      }
      std::memcpy(slot.path.get(), path.c_str(), path.size() + 1);
      slot.inUse.store(true);
      searchFrom = index + 1;
      return static_cast<int>(index);
    }
    Chunk* more = new Chunk;
    chunks.back()->next.store(more);
    chunks.push_back(more);
  }
}

void keepOnStop(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= chunks.size() * kSlotsAChunk) return;
  Slot& kept = slotAt(static_cast<std::size_t>(slot));
  kept.inUse.store(false);
  kept.taken.store(false);
}

}  // namespace tolven
