#pragma once

// The two output forms and the contract they share with the byte cycle.
//
// A writer supplies these steps, all of which write only to the destination:
//   prologue    once, right after the header comment;
//   perByte     for the first byte of the range;
//   writeBytes  for each later block of bytes: for every byte, what comes between it and
//               the byte before (a separator, a line break, a split of the literal),
//               then the byte itself; so nothing follows the last byte;
//   epilogue    once, whatever ended the cycle.
// perByte and writeBytes take a cursor into the output buffer and return the advanced
// cursor; the cycle guarantees kMaxOutputPerByte characters of room per byte, so the
// per-byte path checks nothing and allocates nothing.

#include <cstdint>

#include "cli/options.hpp"
#include "convert/byte_cycle.hpp"
#include "convert/plain_bytes.hpp"

namespace tolven {

// What the final report needs to know about a finished cycle.
struct CycleReport {
  bool readFailed = false;
  bool zeroSeen = false;            // the string form converted a zero byte
  std::uint64_t literalLength = 0;  // characters of the string literal
};

// The array initializer form: one `unsigned char` item per byte.
CycleReport writeArrayInitializer(const Options& options, ByteCycle& cycle);

// The string literal form (/z): one zero-terminated `char` string literal.
CycleReport writeStringLiteral(const Options& options, ByteCycle& cycle);

}  // namespace tolven
