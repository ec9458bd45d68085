#pragma once

// Generated code is written as the C it is: a template file of src/embed/templates/ with
// named holes, "@name@", read in at build time and filled at run time. A reviewer reads the
// file as a user will see it.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tolven::embed {

struct Hole {
  std::string_view name;
  std::string_view text;
};

namespace template_detail {

// Where the next hole of `block` from `from` on opens, and its name; at is npos when none
// does. A name is lower-case letters, digits and '_' between two '@'; an '@' that opens no
// such name makes `valid` false.
struct HoleAt {
  std::size_t at = std::string_view::npos;
  std::string_view name;
  bool valid = true;
};

constexpr bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr HoleAt nextHole(std::string_view block, std::size_t from) {
  HoleAt hole;
  hole.at = block.find('@', from);
  if (hole.at == std::string_view::npos) return hole;
  const std::size_t close = block.find('@', hole.at + 1);
  if (close == std::string_view::npos || close == hole.at + 1) {
    hole.valid = false;
    return hole;
  }
  hole.name = block.substr(hole.at + 1, close - hole.at - 1);
  for (const char c : hole.name) hole.valid = hole.valid && isNameChar(c);
  return hole;
}

}  // namespace template_detail

// True when the holes of `block` are exactly `names`: each hole is one of them, and each of
// them is used. Every template is held against the holes its caller fills by a static_assert
// beside it, so that a template edited apart from its code does not compile.
constexpr bool holesAre(std::string_view block, std::initializer_list<std::string_view> names) {
  using template_detail::nextHole;
  for (auto hole = nextHole(block, 0); hole.at != std::string_view::npos;
       hole = nextHole(block, hole.at + hole.name.size() + 2)) {
    if (!hole.valid) return false;
    bool known = false;
    for (const std::string_view name : names) known = known || name == hole.name;
    if (!known) return false;
  }
  for (const std::string_view name : names) {
    bool used = false;
    for (auto hole = nextHole(block, 0); hole.at != std::string_view::npos && !used;
         hole = nextHole(block, hole.at + hole.name.size() + 2)) {
      used = hole.name == name;
    }
    if (!used) return false;
  }
  return true;
}

// `block` with every "@name@" replaced by the text of the hole of that name; the texts are
// not searched for holes. A hole of `block` that `holes` does not name, or one of `holes`
// that `block` does not use, is a fault of the code, not of its input: the text is then
// empty, which every test of a template sees.
std::string fillTemplate(std::string_view block, std::initializer_list<Hole> holes);

}  // namespace tolven::embed
