#include <cstdio>

#include "console.hpp"

namespace tolven {

// Standard output stays in text mode here, so each "\n" goes out as CR LF.
void StandardOutputConsole::flush() {
  std::fwrite(pending_.data(), 1, pending_.size(), stdout);
  std::fflush(stdout);
  pending_.clear();
}

}  // namespace tolven
