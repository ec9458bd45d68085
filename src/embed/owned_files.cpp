#include "embed/owned_files.hpp"

#include <limits>

namespace tolven::embed {
namespace {

constexpr std::size_t kDigestDigits = 32;
constexpr std::size_t kOldDigestDigits = 16;

// `text` begins with `head` followed by a dot: what follows the dot.
std::optional<std::string_view> after(std::string_view text, std::string_view head) {
  if (text.size() <= head.size() || text.substr(0, head.size()) != head ||
      text[head.size()] != '.') {
    return std::nullopt;
  }
  return text.substr(head.size() + 1);
}

bool isDigestDigits(std::string_view text, std::size_t digits = kDigestDigits) {
  if (text.size() != digits) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The decimal number at the start of `text`, as the data file names write it (no leading
// zero), and how many characters it takes.
std::optional<std::size_t> leadingIndex(std::string_view text, std::size_t& used) {
  used = 0;
  std::size_t value = 0;
  while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
    if (value > (std::numeric_limits<std::size_t>::max() - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(text[used] - '0');
    ++used;
  }
  if (used == 0 || (used > 1 && text[0] == '0')) return std::nullopt;
  return value;
}

}  // namespace

bool isSnapshotOf(std::string_view file, std::string_view stem) {
  const auto rest = after(file, stem);
  if (!rest || rest->size() <= 4 || rest->substr(rest->size() - 4) != ".bin") return false;
  const std::string_view digest = rest->substr(0, rest->size() - 4);
  // The whole digest; the first half of it named the snapshots of earlier versions, which
  // a run after an upgrade still removes.
  return isDigestDigits(digest, kDigestDigits) || isDigestDigits(digest, kOldDigestDigits);
}

std::optional<std::size_t> dataSourceIndexOf(std::string_view file, std::string_view bundle) {
  const auto rest = after(file, bundle);
  if (!rest) return std::nullopt;
  std::size_t used = 0;
  const auto index = leadingIndex(*rest, used);
  if (!index || rest->substr(used) != ".c") return std::nullopt;
  return index;
}

bool isBundleSnapshotOf(std::string_view file, std::string_view bundle) {
  const auto rest = after(file, bundle);
  if (!rest) return false;
  std::size_t used = 0;
  if (!leadingIndex(*rest, used)) return false;
  return isSnapshotOf(rest->substr(used), "");
}

bool isBundleCacheOf(std::string_view file, std::string_view bundle) {
  const auto rest = after(file, bundle);
  if (!rest || rest->size() <= kDigestDigits) return false;
  const std::string_view method = rest->substr(kDigestDigits);
  return (method == ".zstd19" || method == ".gzip9") &&
         isDigestDigits(rest->substr(0, kDigestDigits));
}

std::string_view dataSourceEnding(std::string_view stem) {
  const std::size_t dot = stem.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == stem.size()) return {};
  const std::string_view ending = stem.substr(dot + 1);
  for (char c : ending) {
    if (c < '0' || c > '9') return {};
  }
  return ending;
}

}  // namespace tolven::embed
