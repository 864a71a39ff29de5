// Replaying a day file of any content from any stored place hands over
// exactly the file's bytes from that place on (after the writer's first line
// when the place is 0), in order, each chunk with the offset it was read at,
// never more than the target has room for. The input: 8 bytes of offset, 1
// byte of buffer room, then the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "calls/DayFile.h"

namespace {

class TCheckingTarget final : public calls::IDayFileReplayTarget {
 public:
  explicit TCheckingTarget(std::size_t capacity) : capacity_(capacity) {}
  std::size_t Room() override { return capacity_ - held_; }
  void Process() override { held_ = 0; }
  void Take(std::string_view bytes, const calls::TDayFilePosition& from) override {
    if (bytes.empty() || bytes.size() > Room() || from.file != "2026_12_17.txt") std::abort();
    if (!taken.empty() && from.offset != next) std::abort();
    if (taken.empty()) first = from.offset;
    next = from.offset + bytes.size();
    held_ += bytes.size();
    taken.append(bytes);
  }
  std::string taken;
  std::uint64_t first = 0;
  std::uint64_t next = 0;

 private:
  std::size_t capacity_;
  std::size_t held_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  std::uint64_t offset = 0;
  std::memcpy(&offset, data, sizeof offset);
  const std::size_t capacity = 1 + data[8];
  const std::string file(reinterpret_cast<const char*>(data) + 9, size - 9);
  // Mostly places inside the file, sometimes beyond it.
  if (offset % 4 != 0) offset %= file.size() + 2;
  std::istringstream in(file);
  TCheckingTarget target(capacity);
  const std::uint64_t replayed = calls::ReplayDayFile(in, "2026_12_17.txt", offset, target);
  if (replayed != target.taken.size()) std::abort();
  if (offset > file.size()) {
    if (replayed != 0) std::abort();
    return 0;
  }
  const std::size_t start = offset == 0 ? calls::DayFileHeaderLength(file) : offset;
  if (target.taken != file.substr(start)) std::abort();
  if (!target.taken.empty() && target.first != start) std::abort();
  return 0;
}
