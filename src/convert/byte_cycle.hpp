#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "convert/output_buffer.hpp"
#include "convert/progress_meter.hpp"
#include "convert/source_reader.hpp"

namespace tolven {

// What a conversion reads from and writes to. The reader already holds the first
// byte of the range when the cycle starts.
struct ByteCycle {
  SourceReader& source;
  OutputBuffer& destination;
  ProgressMeter& meter;
  std::uint32_t rangeLength;  // bytes in the range, at least 1
};

// How a cycle ended.
struct CycleEnd {
  bool readFailed = false;
  std::uint32_t converted = 0;  // bytes handed to the writer; fewer than the range if cut short
};

// Characters a writer writes at the start of a block for bytes it kept back at the end of
// the one before: none for the writers that keep none.
template <class Writer>
constexpr std::size_t maxHeldOutputOf() {
  if constexpr (requires { Writer::kMaxHeldOutput; }) {
    return Writer::kMaxHeldOutput;
  } else {
    return 0;
  }
}

// Hands every byte of the range to `writer`, block by block. Each block is as large as
// the held input and the room in the output buffer allow, and the writer's writeBytes
// runs its two steps over the whole block. The destination is checked and the meter
// ticks between blocks.
template <class Writer>
CycleEnd runByteCycle(Writer& writer, ByteCycle& cycle) {
  constexpr std::size_t kPerByte = Writer::kMaxOutputPerByte;
  constexpr std::size_t kHeld = maxHeldOutputOf<Writer>();
  constexpr std::size_t kBlockRoom = kPerByte * 4096 + kHeld;
  static_assert(kBlockRoom <= OutputBuffer::kSmallCapacity);

  SourceReader& source = cycle.source;
  OutputBuffer& out = cycle.destination;
  std::uint32_t remaining = cycle.rangeLength - 1;

  out.makeRoom(kPerByte);
  out.advanceTo(writer.perByte(out.cursor(), source.held()[0]));
  source.consume(1);
  std::uint32_t unticked = 1;

  for (;;) {
    // A failed destination ends the cycle before the bytes just converted are ticked.
    if (!out.makeRoom(kBlockRoom)) return {false, cycle.rangeLength - remaining};
    cycle.meter.tick(unticked);
    if (remaining == 0) return {false, cycle.rangeLength};
    if (source.held().empty() &&
        !source.refill(std::min<std::size_t>(SourceReader::kCapacity, remaining))) {
      // A read failure, or the file has become shorter: no error.
      return {source.failed(), cycle.rangeLength - remaining};
    }
    auto bytes = source.held();
    std::size_t count =
        std::min({bytes.size(), std::size_t{remaining}, (out.room() - kHeld) / kPerByte});
    out.advanceTo(writer.writeBytes(out.cursor(), bytes.data(), count));
    source.consume(count);
    remaining -= static_cast<std::uint32_t>(count);
    unticked = static_cast<std::uint32_t>(count);
  }
}

}  // namespace tolven
