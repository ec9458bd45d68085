#pragma once

namespace tolven {

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/file_system.hpp"

// Closes `fd`; false when closing failed. Each platform's disk code defines it.
bool closeDescriptor(int fd);

// Reads up to `size` bytes (as many as the system takes at once), retrying interrupted
// calls; a count of 0 without `failed` is the end of the file.
ReadResult readSome(int fd, std::uint8_t* buffer, std::size_t size);

// Positions `fd` at `offset` from the start; false when the system refuses.
bool seekTo(int fd, std::uint64_t offset);

// Writes all of `data` to `fd`, in parts as large as the system takes, retrying interrupted
// calls; false when not all of it could be written. Each platform's disk code defines it.
bool writeAll(int fd, const char* data, std::size_t size);

// Renames `from` over `to`, replacing what is there; false when that fails.
bool replaceFile(const std::string& from, const std::string& to);

// Removes the file `path`, if it can.
void removeFile(const std::string& path);

// Owns an open descriptor; closes it on every path.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  bool close() {
    if (fd_ < 0) return true;
    int fd = fd_;
    fd_ = -1;
    return closeDescriptor(fd);
  }

 private:
  int fd_;
};

}  // namespace tolven
