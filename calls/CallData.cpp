/*
 * Clear gives a call today's date from common::Today, every optional field empty and no call
 * string.
 */
#include "calls/CallData.h"

#include "common/Clock.h"

namespace calls {

void TCallData::Clear() {
  DateTime = common::Today();
  Duration.reset();
  Phone.reset();
  Extension.reset();
  PinCode.reset();
  Pulses.reset();
  Circuit.reset();
  Trunk.reset();
  CallType.reset();
  RawCharge.reset();
  Vat.reset();
  RawString.clear();
}

}  // namespace calls
