#pragma once

// Generated code is written as the C it is: a raw-string block with named holes, "@name@",
// filled at run time. A reviewer reads the block as a user will see it.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tolven::embed {

struct Hole {
  std::string_view name;
  std::string_view text;
};

// `block` with every "@name@" replaced by the text of the hole of that name. An '@' that
// opens no known hole stays as it is (nothing we generate has one).
std::string fillTemplate(std::string_view block, std::initializer_list<Hole> holes);

}  // namespace tolven::embed
