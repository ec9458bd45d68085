/*
 * Passes console text to C stdio by length, so it needs no terminator.
 */
#include "console.hpp"

#include <cstdio>

namespace tolven {

void StandardOutputConsole::write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void StandardOutputConsole::flush() { std::fflush(stdout); }

}  // namespace tolven
