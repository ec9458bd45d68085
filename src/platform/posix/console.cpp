#include <unistd.h>

#include <cerrno>

#include "console.hpp"

namespace tolven {

void StandardOutputConsole::flush() {
  const char* data = pending_.data();
  std::size_t size = pending_.size();
  while (size > 0) {
    ssize_t written = ::write(STDOUT_FILENO, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;  // e.g. a reader that has gone: the text is dropped
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  pending_.clear();
}

}  // namespace tolven
