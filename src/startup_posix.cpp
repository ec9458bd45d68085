#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "startup.hpp"

namespace tolven {

bool prepareProcess() {
  // A closed standard descriptor would be handed to the next open(): the source or the
  // destination would become the console. The null device fills each gap, lowest first,
  // so open() returns exactly the missing number.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd) return false;
  }
  // The console only reports progress; a write to a closed pipe fails with EPIPE instead
  // of killing the tool halfway through the destination.
  return signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

}  // namespace tolven
