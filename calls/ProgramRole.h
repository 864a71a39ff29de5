// The program role as the receivers see it: receiving from the PBX is allowed
// only in the receiver role.
#pragma once

namespace calls {

class IProgramRole {
 public:
  virtual ~IProgramRole() = default;
  virtual bool IsReceiver() const = 0;
};

// A role that is always the receiver's, for a program without the role module.
class TReceiverRole final : public IProgramRole {
 public:
  bool IsReceiver() const override { return true; }
};

}  // namespace calls
