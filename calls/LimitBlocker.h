// Limit management as the call inserter sees it: whether automatic blocking
// is on, and the block requests a charge that exhausts a limit makes.
#pragma once

#include <string>

namespace calls {

// Called on the main thread only (the inserter's database work runs there).
// Codes are the texts stored in the database.
class ILimitBlocker {
 public:
  virtual ~ILimitBlocker() = default;
  // "ChargeAndBlock"/"extension_blocking" and "code_blocking".
  virtual bool ExtensionBlockingOn() const = 0;
  virtual bool CodeBlockingOn() const = 0;
  // Queues the block command for the code on the PBX.
  virtual void BlockExtension(const std::string& code) = 0;
  // eraseList: also erase the code from the PBX's list (a manual block); the
  // inserter passes false.
  virtual void BlockPinCode(const std::string& code, bool eraseList) = 0;
};

}  // namespace calls
