/*
 * Gathers text in one heap block and hands it to the destination when append() finds the block
 * full or flush() is called.
 */
#include "convert/output_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace tolven {

OutputBuffer::OutputBuffer(DestinationFile& destination, std::size_t capacity)
    : destination_(destination), capacity_(capacity), data_(new char[capacity + kSlack]) {}

OutputBuffer::OutputBuffer(DestinationFile& destination, std::unique_ptr<char[]> storage,
                           std::size_t capacity)
    : destination_(destination), capacity_(capacity), data_(std::move(storage)) {}

std::unique_ptr<char[]> OutputBuffer::allocate(std::size_t capacity) {
  return std::unique_ptr<char[]>(new (std::nothrow) char[capacity + kSlack]);
}

void OutputBuffer::append(std::string_view text) {
  while (!text.empty()) {
    if (room() == 0) flush();
    // With 10 characters of room and 25 to add, 10 fill the block, and the other 15 follow after a
    // flush.
    std::size_t part = std::min(room(), text.size());
    std::memcpy(cursor(), text.data(), part);
    used_ += part;
    text.remove_prefix(part);
  }
}

bool OutputBuffer::flush() {
  if (!failed_ && used_ > 0 && !destination_.write(data_.get(), used_)) failed_ = true;
  // Reset even after a failed write: otherwise room() would stay 0 and the loop in append() would
  // never end.
  used_ = 0;
  return !failed_;
}

}  // namespace tolven
