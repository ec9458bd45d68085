// The write limit for the benchmark: writes N bytes of one 2 MiB buffer to a new file, in
// the same 2 MiB writes the tool makes. Usage: write_bytes N path
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::size_t left = std::strtoull(argv[1], nullptr, 10);
  std::vector<char> buffer(std::size_t{1} << 21, 'x');
  int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  while (left > 0) {
    std::size_t part = left < buffer.size() ? left : buffer.size();
    ssize_t written = write(fd, buffer.data(), part);
    if (written <= 0) return 1;
    left -= static_cast<std::size_t>(written);
  }
  return close(fd) == 0 ? 0 : 1;
}
