/*
 * Fills one fixed buffer from the source, replacing the whole block at each refill.
 */
#include "convert/source_reader.hpp"

#include <algorithm>
#include <new>

namespace tolven {

SourceReader::SourceReader(SourceFile& source)
    : source_(source), data_(new std::uint8_t[kCapacity]) {}

SourceReader::SourceReader(SourceFile& source, std::unique_ptr<std::uint8_t[]> storage)
    : source_(source), data_(std::move(storage)) {}

std::unique_ptr<std::uint8_t[]> SourceReader::allocate() {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[kCapacity]);
}

bool SourceReader::refill(std::size_t maxBytes) {
  ReadResult result = source_.read(data_.get(), std::min(maxBytes, kCapacity));
  next_ = 0;
  // After a failure nothing is held, whatever count came with it, so stale or partial bytes are
  // not handed out.
  end_ = result.failed ? 0 : result.count;
  failed_ = result.failed;
  return end_ > 0;
}

}  // namespace tolven
