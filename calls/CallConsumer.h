// Where the call stream processor hands every call it parses (the call
// inserter in the program).
#pragma once

#include <optional>

#include "calls/CallData.h"
#include "calls/DayFile.h"

namespace calls {

class ICallConsumer {
 public:
  virtual ~ICallConsumer() = default;
  // Called on the processor thread, once per parsed call string, in stream
  // order. The record is reused by the caller: keep a copy, not a reference.
  // An exception is reported by the processor, which goes on with the stream.
  virtual void Append(const TCallData& call) = 0;
  // The same, with the place in the day files where the scan goes on after
  // the call (nothing when its bytes reached no day file). Everything before
  // that place has been scanned: each call in it has been appended.
  virtual void AppendAt(const TCallData& call, const std::optional<TDayFilePosition>& next) {
    static_cast<void>(next);
    Append(call);
  }
  // Called before each Append on the processor thread: whether another
  // record's worth of bytes already waits behind this call (a backlog), so
  // the consumer may gather calls into larger batches.
  virtual void SetBacklog(bool waiting) { static_cast<void>(waiting); }
  // The scan has released the bytes before next, and no call was among them
  // since the last one appended. Processor thread.
  virtual void Scanned(const TDayFilePosition& next) { static_cast<void>(next); }
};

}  // namespace calls
