/*
 * Keeps the processor's bytes in a ring addressed by a read index and a used count, with an
 * overflow string queued behind it. Push and MoveOverflow fill the ring oldest first, the two
 * scanner offsets advance over it, and Release frees only what both scanners have passed, shifting
 * both offsets down by that amount.
 */
#include "calls/StreamBuffer.h"

#include <algorithm>
#include <cstring>

namespace calls {

// A capacity of 0 becomes 1, so every modulo by ring_.size() has a nonzero divisor.
TStreamBuffer::TStreamBuffer(std::size_t capacity) : ring_(std::max<std::size_t>(capacity, 1)) {}

TStreamBuffer::TPushResult TStreamBuffer::Push(std::string_view chunk) {
  TPushResult result;
  result.wasFull = Full();
  const std::size_t free = ring_.size() - used_;
  // The direct write is taken only when nothing waits in the overflow. Otherwise overflowHadData
  // is set only when bytes already waited and the chunk alone exceeded the free space: with 3
  // bytes free and 5 waiting, a 4-byte chunk gives true and a 2-byte chunk gives false.
  if (chunk.size() <= free && overflow_.empty()) {
    WriteRing(chunk);
    return result;
  }
  // The overflow is older than the chunk: the chunk queues behind it, and
  // whatever of the two fits enters the ring in that order.
  result.overflowHadData = !overflow_.empty() && chunk.size() > free;
  overflow_.append(chunk);
  MoveOverflow();
  return result;
}

void TStreamBuffer::SetCallOffset(std::size_t offset) { call_ = std::min(offset, used_); }

void TStreamBuffer::SetStampOffset(std::size_t offset) { stamp_ = std::min(offset, used_); }

void TStreamBuffer::Copy(std::size_t offset, std::size_t count, std::string& out) const {
  out.clear();
  AppendRange(offset, offset + count, out);
}

void TStreamBuffer::AppendRange(std::size_t from, std::size_t to, std::string& out) const {
  to = std::min(to, used_);
  if (from >= to) return;
  const std::size_t n = ring_.size();
  // The range may wrap. With size 8, read_ 6 and range 0 to 5, it copies 2 bytes from index 6,
  // then 3 from index 0.
  std::size_t start = (read_ + from) % n;
  std::size_t count = to - from;
  const std::size_t first = std::min(count, n - start);
  out.append(ring_.data() + start, first);
  out.append(ring_.data(), count - first);
}

std::size_t TStreamBuffer::Release() {
  // With call_ 10 and stamp_ 4, this frees 4 bytes and leaves the offsets at 6 and 0.
  const std::size_t released = std::min(call_, stamp_);
  read_ = (read_ + released) % ring_.size();
  used_ -= released;
  call_ -= released;
  stamp_ -= released;
  return released;
}

void TStreamBuffer::MoveOverflow() {
  if (overflow_.empty() || Full()) return;
  const std::size_t count = std::min(overflow_.size(), ring_.size() - used_);
  WriteRing(std::string_view(overflow_).substr(0, count));
  overflow_.erase(0, count);
}

void TStreamBuffer::Resize(std::size_t capacity) {
  // The ring never shrinks below the bytes held: with 300 used and a capacity of 100, the size
  // becomes 300.
  const std::size_t size = std::max({capacity, used_, std::size_t{1}});
  if (size != ring_.size()) {
    std::string held;
    AppendRange(0, used_, held);
    ring_.assign(size, '\0');
    ring_.shrink_to_fit();
    std::memcpy(ring_.data(), held.data(), held.size());
    read_ = 0;
  }
  // Both scanners restart at the oldest byte even when the size did not change.
  call_ = 0;
  stamp_ = 0;
  MoveOverflow();
}

void TStreamBuffer::WriteRing(std::string_view bytes) {
  const std::size_t n = ring_.size();
  std::size_t write = (read_ + used_) % n;
  std::size_t count = std::min(bytes.size(), n - used_);
  const std::size_t first = std::min(count, n - write);
  std::memcpy(ring_.data() + write, bytes.data(), first);
  std::memcpy(ring_.data(), bytes.data() + first, count - first);
  used_ += count;
}

}  // namespace calls
