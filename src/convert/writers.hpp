#pragma once

// The two output forms and the contract they share with the byte cycle.
//
// A writer supplies four steps, all of which write only to the destination:
//   prologue      once, right after the header comment;
//   perByte       for every byte of the range, in file order;
//   betweenBytes  after the next byte was read and before its perByte, so it runs
//                 one time fewer than perByte and never after the last byte;
//   epilogue      once, whatever ended the cycle.
// The cycle calls perByte alone for the first byte and writeBytes(out, bytes, count)
// for each later block: betweenBytes then perByte for every byte of it. Both take a
// cursor into the output buffer and return the advanced cursor; the cycle guarantees
// kMaxOutputPerByte characters of room per byte, so the per-byte path checks nothing
// and allocates nothing.

#include <cstdint>

#include "cli/options.hpp"
#include "convert/byte_cycle.hpp"
#include "convert/plain_bytes.hpp"

namespace tolven {

// What the final report needs to know about a finished cycle.
struct CycleReport {
  bool readFailed = false;
  std::uint32_t converted = 0;      // bytes of the range that reached the writer
  bool zeroSeen = false;            // the string form converted a zero byte
  std::uint64_t literalLength = 0;  // characters of the string literal
};

// The array initializer form: one `unsigned char` item per byte.
CycleReport writeArrayInitializer(const Options& options, ByteCycle& cycle);

// The string literal form (/z): one zero-terminated `char` string literal.
CycleReport writeStringLiteral(const Options& options, ByteCycle& cycle);

}  // namespace tolven
