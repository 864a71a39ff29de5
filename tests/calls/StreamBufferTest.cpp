#include "calls/StreamBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace calls {
namespace {

// Takes out every byte the buffer holds, ring first, then what the overflow
// moves in, in the order they will be read.
std::string Drain(TStreamBuffer& buffer) {
  std::string out;
  while (buffer.Used() > 0) {
    buffer.AppendRange(0, buffer.Used(), out);
    buffer.SetCallOffset(buffer.Used());
    buffer.SetStampOffset(buffer.Used());
    buffer.Release();
    buffer.MoveOverflow();
  }
  return out;
}

TEST(StreamBufferTest, WrapsAroundAndReleasesUpToTheEarlierScanner) {
  TStreamBuffer buffer(8);
  buffer.Push("abcdef");
  buffer.SetCallOffset(5);
  buffer.SetStampOffset(4);
  EXPECT_EQ(buffer.Release(), 4u);
  EXPECT_EQ(buffer.CallOffset(), 1u);
  EXPECT_EQ(buffer.StampOffset(), 0u);
  buffer.Push("ghijk");  // wraps: writes at 6, 7, 0, 1, 2
  EXPECT_EQ(buffer.Used(), 7u);
  std::string copy;
  buffer.Copy(1, 6, copy);
  EXPECT_EQ(copy, "fghijk");
  EXPECT_EQ(buffer.StampAvailable(), 7u);
  EXPECT_EQ(buffer.CallAvailable(), 6u);
  EXPECT_EQ(Drain(buffer), "efghijk");
}

TEST(StreamBufferTest, ChunkLargerThanFreeSpaceWaitsInOverflow) {
  TStreamBuffer buffer(8);
  auto first = buffer.Push("0123456789AB");
  EXPECT_FALSE(first.wasFull);
  EXPECT_FALSE(first.overflowHadData);
  EXPECT_TRUE(buffer.Full());
  EXPECT_EQ(buffer.OverflowCount(), 4u);
  EXPECT_EQ(buffer.FillLevel(), 12u);

  // Releasing three bytes lets three overflow bytes in, oldest first.
  buffer.SetCallOffset(3);
  buffer.SetStampOffset(3);
  buffer.Release();
  buffer.MoveOverflow();
  EXPECT_TRUE(buffer.Full());
  EXPECT_EQ(buffer.OverflowCount(), 1u);
  EXPECT_EQ(Drain(buffer), "3456789AB");
}

TEST(StreamBufferTest, ChunkWhileOverflowHoldsBytesQueuesBehindThemAndLosesNothing) {
  TStreamBuffer buffer(4);
  buffer.Push("abcdef");
  auto second = buffer.Push("ghi");
  EXPECT_TRUE(second.wasFull);
  EXPECT_TRUE(second.overflowHadData);
  EXPECT_EQ(buffer.FillLevel(), 9u);
  EXPECT_EQ(Drain(buffer), "abcdefghi");
}

TEST(StreamBufferTest, ResizeKeepsHeldBytesAndOrder) {
  struct TCase {
    const char* name;
    std::size_t capacity;
    std::size_t expectedCapacity;
  };
  const TCase cases[] = {
      {"larger", 32, 32},
      {"smaller than held keeps what is held", 2, 8},
      {"larger than held and overflow", 12, 12},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TStreamBuffer buffer(8);
    buffer.Push("xxxxx");
    buffer.SetCallOffset(5);
    buffer.SetStampOffset(5);
    buffer.Release();
    buffer.Push("abcdefg");   // wrapped in the ring: 3 bytes at the end, 4 at the start
    buffer.Push("hijk");      // 1 byte fits, 3 wait in the overflow
    buffer.SetCallOffset(2);  // scanners ahead start again at the oldest byte
    buffer.Resize(c.capacity);
    EXPECT_EQ(buffer.CallOffset(), 0u);
    EXPECT_EQ(buffer.Capacity(), c.expectedCapacity);
    EXPECT_EQ(Drain(buffer), "abcdefghijk");
  }
}

}  // namespace
}  // namespace calls
