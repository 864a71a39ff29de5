// Archive files on libzip: every entry deflated at level 9 and encrypted with
// traditional PKWARE encryption under the password derived from the archive
// key, which is the archive comment. Any unzip given that password lists and
// extracts the entries.
//
// Memory stays flat whatever the number of calls: call records are spooled to
// a scratch file beside the target, each finished entry of about 1 MB is
// deflated on a worker thread (one entry per worker at a time) while calls
// are still being added, and a reader holds two inflated entries at most
// (the one being decoded and the next), whatever the file says.
//
// Failures throw TArchiveError with the operator's text. Not thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/ArchiveFormat.h"

struct zip;
struct zip_source;

namespace archive {

class TEntryDeflater;

// A file of call records cut into entries on record boundaries.
class TCallSpool {
 public:
  // Creates a scratch file next to stem (stem + ".XXXXXX"); removed with the object.
  explicit TCallSpool(const std::string& stem);
  ~TCallSpool();
  TCallSpool(const TCallSpool&) = delete;
  TCallSpool& operator=(const TCallSpool&) = delete;

  void Append(std::string_view record);
  // Closes the last, unfinished entry and flushes the file.
  void Finish();
  const std::string& Path() const { return path_; }
  std::FILE* File() const { return file_; }
  // (offset, length) of each entry.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& Entries() const { return entries_; }
  // The entry's bytes (for rewriting the records in another encoding).
  std::string ReadEntry(std::size_t index);

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  std::vector<char> fileBuffer_;
  std::uint64_t size_ = 0;
  std::uint64_t entryStart_ = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> entries_;
};

class TArchiveWriter {
 public:
  // Opens the target for writing. A name the ZIP library refuses throws
  // TArchiveError with its text.
  TArchiveWriter(std::string path, std::string key);
  // An unfinished archive is discarded: the target is not written.
  ~TArchiveWriter();
  TArchiveWriter(const TArchiveWriter&) = delete;
  TArchiveWriter& operator=(const TArchiveWriter&) = delete;

  // Appends one call's record.
  void AddCall(const calls::TCallData& call);
  // Writes the call entries, "EXTENSION", "PIN_CODE" and "config" and closes
  // the file. The header's version is set here: "002" when every text fits
  // Windows-1251, else "003". Returns the header as written.
  TArchiveHeader Finish(TArchiveHeader header, const TDirectoryList& extensions,
                        const TDirectoryList& pinCodes);

  std::int64_t CallsWritten() const { return callsWritten_; }
  const std::string& Path() const { return path_; }

 private:
  void SwitchToUtf8();
  void StartDeflating();
  void QueueFinishedEntries();
  void AddEntry(const std::string& name, ::zip_source* source);

  std::string path_;
  std::string key_;
  std::string password_;
  ::zip* zip_ = nullptr;
  TTextEncoding encoding_ = TTextEncoding::kCp1251;
  std::unique_ptr<TCallSpool> spool_;
  // Finished call entries are deflated on worker threads while calls are
  // still being added (declared after the spools it reads and writes).
  std::unique_ptr<TCallSpool> deflatedSpool_;
  std::unique_ptr<TEntryDeflater> deflater_;
  std::size_t queuedEntries_ = 0;
  std::string record_;
  std::int64_t callsWritten_ = 0;
  // Entry data handed to libzip stays alive until the file is closed.
  std::vector<std::string> smallEntries_;
  std::time_t modified_ = 0;
};

class TArchiveReader {
 public:
  // Opens the file read-only; a file the ZIP library does not accept throws
  // TArchiveError(kNotAnArchiveText).
  explicit TArchiveReader(const std::string& path);
  // The same over a whole file held in memory.
  struct TBytes {
    std::string bytes;
  };
  explicit TArchiveReader(TBytes file);
  ~TArchiveReader();
  TArchiveReader(const TArchiveReader&) = delete;
  TArchiveReader& operator=(const TArchiveReader&) = delete;

  // The archive comment.
  const std::string& Key() const { return key_; }
  bool HasEntry(std::string_view name) const;
  // The whole entry; a missing entry, a wrong password, damaged data or an
  // entry larger than kLargestEntry throws TArchiveError(kDecompressFailedText).
  std::string ReadEntry(std::string_view name);

  // "config"; a missing one reads as an unknown version.
  TArchiveHeader ReadHeader();
  // Each directory string of "EXTENSION" or "PIN_CODE" in the header's
  // encoding, in order. Every string is the code of at least one call, so
  // more than `most` of them throw TArchiveError(kCallsMismatchText).
  std::int64_t ForEachDirectoryEntry(std::string_view name, TTextEncoding encoding, std::int64_t most,
                                     const std::function<void(const TDirectoryEntry&)>& each);
  // CALL001, CALL002, ... until the next name is missing; each record in
  // order, checked (CheckCallValues) and never collected. A record past
  // `most` throws TArchiveError(kCallsMismatchText) before it is handed on.
  // Returns the number of call entries.
  int ForEachCall(TTextEncoding encoding, std::int64_t most,
                  const std::function<void(const calls::TCallData&)>& each);

 private:
  void Open();
  ::zip* zip_ = nullptr;
  std::string bytes_;  // the file, when read from memory
  std::string key_;
  std::string password_;
};

// Everything a check of a whole file finds.
struct TArchiveSummary {
  TArchiveHeader header;
  std::string identity;
  std::uint64_t fileSize = 0;
  std::int64_t extensions = 0;  // directory strings
  std::int64_t pinCodes = 0;
  TCallTotals totals;  // over the records read
  int callEntries = 0;
};
// Reads every entry of the file in the reader's order, the records checked
// and their count and totals compared with the header's; throws TArchiveError.
TArchiveSummary CheckArchive(const std::string& path,
                             const std::function<void(const calls::TCallData&)>& each = {});
// The same over an open reader, without the file's size and identity.
TArchiveSummary CheckArchive(TArchiveReader& reader,
                             const std::function<void(const calls::TCallData&)>& each = {});

}  // namespace archive
