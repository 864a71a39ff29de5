// Who hears of the calls the inserter has committed (the alert rules), in
// the order they were stored.
#pragma once

#include <vector>

#include "calls/CallData.h"

namespace calls {

class ICommittedCalls {
 public:
  virtual ~ICommittedCalls() = default;
  // Called right after the commit of a batch, on the thread that wrote it,
  // with the batch's stored calls as priced (texts as the PBX sent them).
  // Must return at once and never throw: it holds the next batch back.
  virtual void CallsCommitted(std::vector<TCallData> calls) noexcept = 0;
};

}  // namespace calls
