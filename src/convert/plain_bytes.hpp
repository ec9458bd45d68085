#pragma once

// The one definition of which bytes the two forms write as themselves, and the search for
// the others sixteen at a time. The piece table of the string form, the items of the array
// form and the vector search are all built from kBackslashBytes and isPrintableByte; a test
// holds the vector search to the portable one for every byte at every place.

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#define TOLVEN_HAVE_SSE2 1
#include <emmintrin.h>
#endif

namespace tolven {

// Fixed classification, no locale: 0x20 to 0x7E and everything from 0x80 up.
constexpr bool isPrintableByte(std::uint8_t byte) {
  return (byte >= 0x20 && byte <= 0x7E) || byte >= 0x80;
}

// Printable bytes that a C literal cannot hold as themselves: the string form writes them
// after a backslash, the array form as hex items.
inline constexpr std::array<std::uint8_t, 4> kBackslashBytes = {'"', '\'', '?', '\\'};

constexpr bool takesBackslash(std::uint8_t byte) {
  for (std::uint8_t special : kBackslashBytes) {
    if (byte == special) return true;
  }
  return false;
}

// A plain byte is written into either form as itself.
constexpr bool isPlainStringByte(std::uint8_t byte) {
  return isPrintableByte(byte) && !takesBackslash(byte);
}

// The Unicode bidirectional controls that gcc warns of wherever it reads them
// (-Wbidi-chars), in UTF-8: U+202A to U+202E and U+2066 to U+2069, and U+200E and U+200F
// under -Wbidi-chars=any. It warns while only preprocessing too (-E, which compiler caches
// and distributed builds run first), where no pragma acts, and g++ reads the whole file
// before any pragma. All of them begin with the same byte, which the vector search can mark.
inline constexpr std::uint8_t kBidiControlLead = 0xE2;

// Whether a control may still follow kBidiControlLead and `second`.
constexpr bool continuesBidiControl(std::uint8_t second) {
  return second == 0x80 || second == 0x81;
}

// Whether kBidiControlLead, `second` and `third` are one of the controls.
constexpr bool isBidiControl(std::uint8_t second, std::uint8_t third) {
  if (second == 0x80) return third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE);
  return second == 0x81 && third >= 0xA6 && third <= 0xA9;
}

// Bit i is set when bytes[i] is not plain, for the sixteen bytes from `bytes`: byte by byte.
inline std::uint32_t otherByteMask16Portable(const std::uint8_t* bytes) {
  std::uint32_t mask = 0;
  for (int i = 0; i < 16; ++i) mask |= std::uint32_t{!isPlainStringByte(bytes[i])} << i;
  return mask;
}

// Bit i is set when bytes[i] is kBidiControlLead: a byte to look at closer (tolven-embed).
inline std::uint32_t bidiLeadMask16Portable(const std::uint8_t* bytes) {
  std::uint32_t mask = 0;
  for (int i = 0; i < 16; ++i) mask |= std::uint32_t{bytes[i] == kBidiControlLead} << i;
  return mask;
}

#ifdef TOLVEN_HAVE_SSE2
// The same with SSE2 comparisons: the bytes below 0x20 and 0x7F are what isPrintableByte
// leaves out. Each byte of the result is 0xFF for a byte to escape.
inline __m128i otherBytes16Sse2(__m128i v) {
  // Control bytes: v <= 0x1F unsigned, that is min(v, 0x1F) == v.
  __m128i other = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
  other = _mm_or_si128(other, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
  for (std::uint8_t special : kBackslashBytes) {
    other = _mm_or_si128(other, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(special))));
  }
  return other;
}

// Through void*: an unaligned load, which -Wcast-align=strict must not take for a cast that
// needs alignment.
inline __m128i loadUnaligned16(const std::uint8_t* bytes) {
  return _mm_loadu_si128(static_cast<const __m128i*>(static_cast<const void*>(bytes)));
}

inline std::uint32_t otherByteMask16Sse2(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(otherBytes16Sse2(loadUnaligned16(bytes))));
}

inline __m128i bidiLeads16Sse2(const std::uint8_t* bytes) {
  return _mm_cmpeq_epi8(loadUnaligned16(bytes), _mm_set1_epi8(static_cast<char>(kBidiControlLead)));
}

inline std::uint32_t bidiLeadMask16Sse2(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(_mm_movemask_epi8(bidiLeads16Sse2(bytes)));
}

// Whether kBidiControlLead is among the 64 bytes from `bytes`: one movemask, not four, for
// the text without one.
inline bool anyBidiLead64Sse2(const std::uint8_t* bytes) {
  const __m128i leads =
      _mm_or_si128(_mm_or_si128(bidiLeads16Sse2(bytes), bidiLeads16Sse2(bytes + 16)),
                   _mm_or_si128(bidiLeads16Sse2(bytes + 32), bidiLeads16Sse2(bytes + 48)));
  return _mm_movemask_epi8(leads) != 0;
}
#endif

inline std::uint32_t otherByteMask16(const std::uint8_t* bytes) {
#ifdef TOLVEN_HAVE_SSE2
  return otherByteMask16Sse2(bytes);
#else
  return otherByteMask16Portable(bytes);
#endif
}

inline bool anyBidiLead64(const std::uint8_t* bytes) {
#ifdef TOLVEN_HAVE_SSE2
  return anyBidiLead64Sse2(bytes);
#else
  return std::memchr(bytes, kBidiControlLead, 64) != nullptr;
#endif
}

inline std::uint32_t bidiLeadMask16(const std::uint8_t* bytes) {
#ifdef TOLVEN_HAVE_SSE2
  return bidiLeadMask16Sse2(bytes);
#else
  return bidiLeadMask16Portable(bytes);
#endif
}

}  // namespace tolven
