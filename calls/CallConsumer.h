// Where the call stream processor hands every call it parses (the call
// inserter in the program).
#pragma once

#include "calls/CallData.h"

namespace calls {

class ICallConsumer {
 public:
  virtual ~ICallConsumer() = default;
  // Called on the processor thread, once per parsed call string, in stream
  // order. The record is reused by the caller: keep a copy, not a reference.
  // An exception is reported by the processor, which goes on with the stream.
  virtual void Append(const TCallData& call) = 0;
};

}  // namespace calls
