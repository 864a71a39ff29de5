// Finishing the day files at start-up. The raw bytes reach the day file
// before they are parsed, and every batch of calls stores, in its own
// transaction, how far the day files have been scanned (CAPTURE_POSITION).
// After a run that ended abruptly (kill, power cut, out of memory) the rest
// of the day files from that place on is turned into calls before anything
// new is captured: no call is lost, none is stored twice.
#pragma once

#include <cstdint>
#include <filesystem>

namespace db {
class TDatabase;
}

namespace calls {

class TCallStreamProcessor;
class TIDM;

struct TRecoveryResult {
  std::uint64_t bytes = 0;    // replayed from the day files
  std::int64_t calls = 0;     // stored from them
};

// Replays the day files from the stored place on through the processor (its
// thread not started yet) and the inserter (whose writing of the scan place
// must be on), then writes the last batch. Without a stored place (a new or
// just updated database) nothing is replayed and the place becomes the end of
// today's day file. Main thread; throws db::TDbError.
TRecoveryResult RecoverDayFiles(db::TDatabase& database, const std::filesystem::path& dumpFolder,
                                TCallStreamProcessor& processor, TIDM& inserter);

}  // namespace calls
