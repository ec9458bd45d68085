#pragma once

// The bytes tests convert, embed and read back: made from a seed, so that a failure repeats.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolven {

// Bytes of every value in an order that repeats nowhere soon.
inline std::string pseudoRandomBytes(std::size_t count, std::uint32_t seed) {
  std::string bytes;
  bytes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes += static_cast<char>(seed >> 24);
  }
  return bytes;
}

// The 256 byte values in order, then (or as many of them as `size` holds) pseudo-random
// bytes from `seed`: `size` bytes in all.
inline std::string testBytes(std::size_t size, std::uint32_t seed) {
  std::string bytes;
  for (int value = 0; value < 256 && bytes.size() < size; ++value) {
    bytes += static_cast<char>(value);
  }
  return bytes + pseudoRandomBytes(size - bytes.size(), seed);
}

}  // namespace tolven
