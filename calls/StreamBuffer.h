// The call stream processor's input buffer: a ring of fixed capacity, an
// overflow string for what did not fit, and the two scanner positions (call
// strings and clock stamps) that decide which bytes may be released.
//
// Not thread-safe: the processor guards it with its buffer lock.
//
// Scanner positions are kept as offsets from the read position, so a ring that
// is full and a scanner that has read all of it are never confused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace calls {

class TStreamBuffer {
 public:
  explicit TStreamBuffer(std::size_t capacity);

  struct TPushResult {
    bool wasFull = false;         // the ring was full before the chunk came
    bool overflowHadData = false; // the chunk found bytes waiting in the overflow
  };
  // Writes what fits into the ring and keeps the rest in the overflow. Bytes
  // already waiting in the overflow stay ahead of the new ones.
  TPushResult Push(std::string_view chunk);

  std::size_t Capacity() const { return ring_.size(); }
  std::size_t Used() const { return used_; }
  bool Full() const { return used_ == ring_.size(); }
  std::size_t OverflowCount() const { return overflow_.size(); }
  // Bytes held in all: ring and overflow.
  std::size_t FillLevel() const { return used_ + overflow_.size(); }

  // Scanners. Offsets count from the read position (the oldest byte held).
  std::size_t CallOffset() const { return call_; }
  std::size_t StampOffset() const { return stamp_; }
  std::size_t CallAvailable() const { return used_ - call_; }
  std::size_t StampAvailable() const { return used_ - stamp_; }
  void SetCallOffset(std::size_t offset);
  void SetStampOffset(std::size_t offset);
  // The byte at an offset below Used().
  char At(std::size_t offset) const { return ring_[(read_ + offset) % ring_.size()]; }

  // Replaces out by count bytes starting at offset (wrapping in the ring).
  void Copy(std::size_t offset, std::size_t count, std::string& out) const;
  // Appends the bytes from offset 'from' up to (not including) 'to'.
  void AppendRange(std::size_t from, std::size_t to, std::string& out) const;

  // Releases the bytes before the earlier scanner; returns how many.
  std::size_t Release();
  // Moves overflow bytes into the free space of the ring, oldest first.
  void MoveOverflow();
  // New capacity max(Used(), capacity); keeps the held bytes and their order,
  // scanners start again at the oldest byte, then the overflow moves in.
  void Resize(std::size_t capacity);

 private:
  void WriteRing(std::string_view bytes);

  std::vector<char> ring_;
  std::size_t read_ = 0;  // index of the oldest byte in ring_
  std::size_t used_ = 0;
  std::size_t call_ = 0;
  std::size_t stamp_ = 0;
  std::string overflow_;
};

}  // namespace calls
