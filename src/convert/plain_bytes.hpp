#pragma once

// Finds the bytes of the string form that do not stand for themselves, sixteen at a time.

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace tolven {

// A plain byte is written into the literal as itself: a printable byte other than the
// four that take a backslash (" ' ? \).
constexpr bool isPlainStringByte(std::uint8_t byte) {
  return ((byte >= 0x20 && byte <= 0x7E) || byte >= 0x80) && byte != '"' && byte != '\'' &&
         byte != '?' && byte != '\\';
}

// Bit i is set when bytes[i] is not plain, for the sixteen bytes from `bytes`.
inline std::uint32_t otherByteMask16(const std::uint8_t* bytes) {
#if defined(__SSE2__) || defined(_M_X64)
  // Through void*: an unaligned load, which -Wcast-align=strict must not take for a cast
  // that needs alignment.
  const __m128i v = _mm_loadu_si128(static_cast<const __m128i*>(static_cast<const void*>(bytes)));
  // Control bytes: v <= 0x1F unsigned, that is min(v, 0x1F) == v.
  __m128i other = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
  other = _mm_or_si128(other, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
  other = _mm_or_si128(other, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
  other = _mm_or_si128(other, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
  other = _mm_or_si128(other, _mm_cmpeq_epi8(v, _mm_set1_epi8('?')));
  other = _mm_or_si128(other, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(other));
#else
  std::uint32_t mask = 0;
  for (int i = 0; i < 16; ++i) mask |= std::uint32_t{!isPlainStringByte(bytes[i])} << i;
  return mask;
#endif
}

}  // namespace tolven
