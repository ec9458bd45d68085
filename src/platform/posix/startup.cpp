#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "startup.hpp"

namespace tolven {

bool prepareProcess() {
  // A closed standard descriptor would be handed to the next open(): the source or the
  // destination would become the console. The null device fills each gap, lowest first,
  // so open() returns exactly the missing number.
  // One poll() finds them all (POLLNVAL: not open); it waits for nothing.
  struct pollfd standard[3] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  while (poll(standard, 3, 0) < 0) {
    if (errno != EINTR && errno != EAGAIN) return false;
  }
  for (const struct pollfd& entry : standard) {
    if ((entry.revents & POLLNVAL) == 0) continue;
    int opened = ::open("/dev/null", entry.fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != entry.fd) return false;
  }
  // The console only reports progress; a write to a closed pipe fails with EPIPE instead
  // of killing the tool halfway through the destination. Likewise a write past the limit
  // on file sizes fails with EFBIG, which is reported as a full disk is.
  return signal(SIGPIPE, SIG_IGN) != SIG_ERR && signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
}

}  // namespace tolven
