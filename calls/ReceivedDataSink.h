// Where the receivers put every chunk of bytes the PBX sends: the call stream
// processor in the program.
#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

namespace calls {

class IReceivedDataSink {
 public:
  virtual ~IReceivedDataSink() = default;
  // Called on the main thread, once per received chunk, in arrival order; the
  // bytes are valid only during the call.
  virtual void Push(std::string_view bytes) = 0;
  // How many bytes the next Push can take without going past the input
  // buffer; receivers read no more than that, and read on when it grows.
  // Main thread.
  virtual std::size_t Room() const { return std::numeric_limits<std::size_t>::max(); }
  // The last bytes of a connection that goes for good (closed, refused a
  // slot, failed, the program stopping): taken past the input buffer, where
  // they wait in its overflow, because they cannot wait in the line.
  virtual void PushLast(std::string_view bytes) { Push(bytes); }
};

class TCallStreamProcessor;

// Hands the chunks to the call stream processor (borrowed, must outlive it).
class TCallStreamSink final : public IReceivedDataSink {
 public:
  explicit TCallStreamSink(TCallStreamProcessor& processor) : processor_(processor) {}
  void Push(std::string_view bytes) override;
  std::size_t Room() const override;
  void PushLast(std::string_view bytes) override;

 private:
  TCallStreamProcessor& processor_;
};

}  // namespace calls
