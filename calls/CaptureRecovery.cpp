/*
 * Recovers calls after an abrupt stop. It reads the stored capture position in a read-committed
 * transaction, then replays each day file from that file on, oldest first, into the call stream
 * processor through a small adapter. While replaying, the processor is in replay mode. It then
 * gets a final pass, and the inserter is flushed so that the calls stored can be counted as the
 * change in its stored count. With no stored position, the end of today's file is stored and
 * nothing is replayed.
 */
#include "calls/CaptureRecovery.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "calls/CallStreamProcessor.h"
#include "calls/DayFile.h"
#include "calls/Inserter.h"
#include "common/Clock.h"
#include "db/Database.h"

namespace calls {

namespace {

namespace fs = std::filesystem;

// A missing or unreadable file counts as size 0, so a today's file not yet made stores offset 0.
std::uint64_t SizeOf(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// The day files named from first on, oldest first.
std::vector<std::string> DayFilesFrom(const fs::path& folder, const std::string& first) {
  std::vector<std::string> names;
  std::error_code error;
  // A directory error ends the scan quietly, so a missing folder gives an empty list. Comparing
  // names as text orders them by date, e.g. "2024_01_09.txt" < "2024_01_10.txt".
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (IsDayFileName(name) && name >= first) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Forwards ReplayDayFile's Room, Process and Take calls to the processor.
class TProcessorTarget final : public IDayFileReplayTarget {
 public:
  explicit TProcessorTarget(TCallStreamProcessor& processor) : processor_(processor) {}
  std::size_t Room() override { return processor_.Room(); }
  void Process() override { processor_.ProcessPass(); }
  void Take(std::string_view bytes, const TDayFilePosition& from) override { processor_.Replay(bytes, from); }

 private:
  TCallStreamProcessor& processor_;
};

}  // namespace

TRecoveryResult RecoverDayFiles(db::TDatabase& database, const fs::path& dumpFolder,
                                TCallStreamProcessor& processor, TIDM& inserter) {
  TRecoveryResult result;
  std::optional<TDayFilePosition> from;
  {
    db::TTransaction transaction(database, db::kReadCommitted);
    from = LoadCapturePosition(transaction);
    if (!from) {
      // Day files older than this database's place are history: from here on.
      const std::string today = DayFileName(common::Today());
      StoreCapturePosition(transaction, {today, SizeOf(dumpFolder / today)});
    }
    transaction.Commit();
  }
  // The early return comes after the commit, so the new place is already stored.
  if (!from) return result;

  // Taken before replay so that result.calls counts only what the replay stored.
  const std::int64_t storedBefore = inserter.StoredCount();
  processor.SetReplaying(true);
  TProcessorTarget target(processor);
  // Only the stored file resumes at its offset; later files start at 0, which ReplayDayFile moves
  // past the header line.
  for (const std::string& name : DayFilesFrom(dumpFolder, from->file)) {
    std::ifstream in(dumpFolder / name, std::ios::binary);
    if (!in) continue;
    result.bytes += ReplayDayFile(in, name, name == from->file ? from->offset : 0, target);
  }
  // Processes bytes still buffered after the last chunk. Flush then writes the last batch before
  // counting.
  processor.ProcessPass();
  processor.SetReplaying(false);
  inserter.Flush();
  result.calls = inserter.StoredCount() - storedBefore;
  return result;
}

}  // namespace calls
