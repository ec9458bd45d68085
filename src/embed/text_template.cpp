#include "embed/text_template.hpp"

namespace tolven::embed {

std::string fillTemplate(std::string_view block, std::initializer_list<Hole> holes) {
  std::string text;
  text.reserve(block.size() + 256);
  std::size_t done = 0;
  for (std::size_t at = block.find('@'); at != std::string_view::npos;
       at = block.find('@', at + 1)) {
    const std::size_t close = block.find('@', at + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = block.substr(at + 1, close - at - 1);
    for (const Hole& hole : holes) {
      if (hole.name != name) continue;
      text.append(block.substr(done, at - done));
      text.append(hole.text);
      done = close + 1;
      at = close;
      break;
    }
  }
  text.append(block.substr(done));
  return text;
}

}  // namespace tolven::embed
