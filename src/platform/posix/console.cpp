#include <unistd.h>

#include "console.hpp"
#include "platform/system.hpp"

namespace tolven {

void StandardOutputConsole::flush() {
  // A write that fails (a reader that has gone, say) drops the text.
  writeAll(STDOUT_FILENO, pending_.data(), pending_.size());
  pending_.clear();
}

}  // namespace tolven
