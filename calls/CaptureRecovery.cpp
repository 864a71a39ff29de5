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

constexpr std::size_t kReadSize = 64 * 1024;

std::uint64_t SizeOf(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// The day files named from first on, oldest first.
std::vector<std::string> DayFilesFrom(const fs::path& folder, const std::string& first) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (IsDayFileName(name) && name >= first) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Feeds the file from offset on, as much as the buffer takes at a time.
std::uint64_t ReplayFile(const fs::path& path, const std::string& name, std::uint64_t offset,
                         TCallStreamProcessor& processor) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  if (offset == 0) {
    // The writer's first line is not part of the PBX's stream.
    std::string head(64, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    offset = DayFileHeaderLength(head);
    in.clear();
  }
  in.seekg(static_cast<std::streamoff>(offset));
  std::uint64_t replayed = 0;
  std::string chunk;
  for (;;) {
    std::size_t room = processor.Room();
    if (room == 0) {
      processor.ProcessPass();
      room = processor.Room();
      if (room == 0) break;  // cannot happen: a pass always makes room
    }
    chunk.resize(std::min(room, kReadSize));
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    chunk.resize(got);
    processor.Replay(chunk, TDayFilePosition{name, offset});
    processor.ProcessPass();
    offset += got;
    replayed += got;
  }
  return replayed;
}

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
  if (!from) return result;

  const std::int64_t storedBefore = inserter.StoredCount();
  processor.SetReplaying(true);
  for (const std::string& name : DayFilesFrom(dumpFolder, from->file)) {
    const std::uint64_t offset = name == from->file ? from->offset : 0;
    if (offset > SizeOf(dumpFolder / name)) continue;  // not the file the place was taken in
    result.bytes += ReplayFile(dumpFolder / name, name, offset, processor);
  }
  processor.ProcessPass();
  processor.SetReplaying(false);
  inserter.Flush();
  result.calls = inserter.StoredCount() - storedBefore;
  return result;
}

}  // namespace calls
