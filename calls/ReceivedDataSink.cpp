/*
 * Passes each receiver chunk and each room query straight to the call stream processor; PushLast
 * calls Push with its last flag set.
 */
#include "calls/ReceivedDataSink.h"

#include "calls/CallStreamProcessor.h"

namespace calls {

void TCallStreamSink::Push(std::string_view bytes) { processor_.Push(bytes); }

void TCallStreamSink::PushLast(std::string_view bytes) { processor_.Push(bytes, true); }

std::size_t TCallStreamSink::Room() const { return processor_.Room(); }

}  // namespace calls
