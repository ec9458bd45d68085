/*
 * Fills the named holes of a template in one pass, so inserted text is never searched for holes
 * itself. A malformed or unknown hole, or a given value that no hole uses, makes the whole result
 * empty.
 */
#include "embed/text_template.hpp"

#include <cstdint>

namespace tolven::embed {

std::string fillTemplate(std::string_view block, std::initializer_list<Hole> holes) {
  using template_detail::nextHole;
  if (holes.size() > 64) return "";
  std::uint64_t used = 0;
  std::string text;
  text.reserve(block.size() + 256);
  std::size_t done = 0;
  for (auto hole = nextHole(block, 0); hole.at != std::string_view::npos;
       hole = nextHole(block, done)) {
    if (!hole.valid) return "";
    std::size_t index = 0;
    for (const Hole& given : holes) {
      if (given.name == hole.name) break;
      ++index;
    }
    if (index == holes.size()) return "";
    used |= std::uint64_t{1} << index;
    text.append(block.substr(done, hole.at - done));
    text.append(holes.begin()[index].text);
    done = hole.at + hole.name.size() + 2;
  }
  // Each value used has set its bit, so three values need the mask 7. Shifting a 64-bit value by
  // 64 is undefined, hence the separate case. A name given twice fails here, since only its first
  // entry is ever matched.
  if (used != (holes.size() == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << holes.size()) - 1)) {
    return "";
  }
  text.append(block.substr(done));
  return text;
}

}  // namespace tolven::embed
