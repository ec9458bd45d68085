/*
 * Hashes bytes either fed piece by piece into a state on the heap or given at once; both ways end
 * in hexOf(), so the same bytes give the same text.
 */
#include "embed/digest.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace tolven::embed {
namespace {

std::string hexOf(const XXH128_hash_t& hash) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    // Digits fill each half from its end: a low64 of 0x2f puts 'f' at text[31] and '2' at
    // text[30].
    text[15 - i] = kHex[(hash.high64 >> (4 * i)) & 0xF];
    text[31 - i] = kHex[(hash.low64 >> (4 * i)) & 0xF];
  }
  return text;
}

}  // namespace

struct Digest::State {
  XXH3_state_t xxh3;
};

Digest::Digest() : state_(std::make_unique<State>()) { XXH3_128bits_reset(&state_->xxh3); }

Digest::~Digest() = default;

void Digest::add(const void* data, std::size_t size) {
  XXH3_128bits_update(&state_->xxh3, data, size);
}

void Digest::reset() { XXH3_128bits_reset(&state_->xxh3); }

std::string Digest::hex() const { return hexOf(XXH3_128bits_digest(&state_->xxh3)); }

std::string hexDigestOf(std::string_view bytes) {
  return hexOf(XXH3_128bits(bytes.data(), bytes.size()));
}

}  // namespace tolven::embed
