/*
 * Writes and reads the encrypted ZIP archives of calls. The writer encodes each call into a
 * scratch spool file, which is cut into entries of whole records. Each finished entry is deflated
 * at level 9 by TEntryDeflater's worker threads into a second spool. At the end, libzip gets each
 * entry through a function source that reports it already deflated, so it only encrypts and copies
 * it. The two directories and the header are added last as buffers, then zip_close writes the
 * file. Texts start in CP1251 and switch once, for the whole archive, to UTF-8 when any text does
 * not fit. The reader takes the password's key from the archive comment, reads entries under size
 * and method limits, and inflates the next call entry ahead on another thread; CheckArchive runs
 * the whole file against the header's count and totals.
 */
#include "archive/ArchiveFile.h"

#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <optional>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace archive {

namespace {

// Every failure in this file leaves through a TArchiveError carrying one of the fixed texts, or
// libzip's text when opening fails.
[[noreturn]] void Fail(std::string_view text) { throw TArchiveError(text); }

// Only these four text fields are tested, and absent ones are skipped; a false here makes AddCall
// switch the whole archive to UTF-8 before writing this call.
bool CallFitsCp1251(const calls::TCallData& call) {
  for (const auto* text : {&call.Phone, &call.Extension, &call.PinCode, &call.CallType}) {
    if (*text && !FitsCp1251(**text)) return false;
  }
  return true;
}

// The comment and every present filter state and condition must fit; Finish switches to UTF-8
// otherwise.
bool HeaderFitsCp1251(const TArchiveHeader& header) {
  if (!FitsCp1251(header.comment)) return false;
  for (const auto& list : {header.filterStates, header.filterConditions}) {
    for (const auto& text : list) {
      if (text && !FitsCp1251(*text)) return false;
    }
  }
  return true;
}

// Each directory line is tested as it will be encoded.
bool DirectoryFitsCp1251(const TDirectoryList& list) {
  for (const std::string& joined : list) {
    if (!FitsCp1251(joined)) return false;
  }
  return true;
}


}  // namespace

// A call entry deflated ahead of the ZIP library, in the compressed spool.
struct TDeflatedEntry {
  // offset is where the deflated bytes start in the compressed spool, while size and crc are of
  // the plain bytes; all four go to libzip in the STAT answer.
  std::uint64_t offset = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// Deflate at level 9 is slow (a few MB/s on call records), and the entries
// are independent: each finished entry is deflated on a worker thread into a
// second scratch file while the writer goes on adding calls, each worker
// holding one entry at a time, and the ZIP library then only encrypts and
// copies them.
class TEntryDeflater {
 public:
  // output is the compressed spool's stream, which every worker appends to under the mutex.
  TEntryDeflater(std::string plainPath, std::FILE* output) : plainPath_(std::move(plainPath)), output_(output) {}
  ~TEntryDeflater() { Stop(); }
  TEntryDeflater(const TEntryDeflater&) = delete;
  TEntryDeflater& operator=(const TEntryDeflater&) = delete;

  // Queues an entry whose bytes are in the plain file already.
  void Add(std::size_t index, std::uint64_t offset, std::uint64_t length) {
    // Entries can be queued out of order after a restart, so both vectors grow to cover the index.
    std::lock_guard lock(mutex_);
    if (ranges_.size() <= index) {
      ranges_.resize(index + 1);
      result_.resize(index + 1);
    }
    ranges_[index] = {offset, length};
    queue_.push_back(index);
    ++pending_;
    // hardware_concurrency may report 0, hence the floor of 1. A worker is added only while there
    // are fewer workers than queued plus busy entries: with 2 workers, 0 busy and 3 queued, a
    // third starts.
    const unsigned most = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    if (workers_.size() < most && workers_.size() < queue_.size() + busy_) {
      workers_.emplace_back([this] { Work(); });
    }
    changed_.notify_one();
  }

  // Waits for every queued entry; the results by entry index.
  std::vector<TDeflatedEntry> Finish() {
    {
      std::unique_lock lock(mutex_);
      // pending_ reaches 0 only after every queued entry was written or marked failed, so no entry
      // is left in flight when the workers stop.
      changed_.wait(lock, [this] { return pending_ == 0; });
    }
    Stop();
    // A failure in any single entry fails the whole build; the flush makes the compressed bytes
    // visible to the sources that reopen the spool by path.
    if (failed_ || std::fflush(output_) != 0) Fail(kCompressFailedText);
    // Offsets follow the order in which workers finished, not the index order, which is why each
    // result carries its own offset.
    return result_;
  }

 private:
  // stopping_ stays set, so a stopped deflater is never reused; StartDeflating makes a new one.
  // Entries still queued are abandoned, which is intended when SwitchToUtf8 resets the deflater. A
  // second call from the destructor finds no workers left.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  void Work() {
    // Each worker has its own descriptor and reads with pread, so it shares no file position with
    // the other workers or with the writer's stream. When the open fails, each entry it takes is
    // marked failed instead of throwing.
    const int fd = ::open(plainPath_.c_str(), O_RDONLY | O_CLOEXEC);
    std::string input, output;
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      const std::size_t index = queue_.front();
      queue_.pop_front();
      const auto [offset, length] = ranges_[index];
      ++busy_;
      // Reading and deflating happen unlocked so that Add and the other workers proceed; the lock
      // is taken again for the shared output file and offset.
      lock.unlock();
      input.resize(length);
      std::size_t got = 0;
      while (fd >= 0 && got < length) {
        const ssize_t n = ::pread(fd, input.data() + got, length - got, static_cast<off_t>(offset + got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      z_stream stream{};
      bool ok = fd >= 0 && got == length &&
                deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
      if (ok) {
        // deflateBound is the worst case for this length, so one Z_FINISH pass must end the
        // stream; any other result counts as failure.
        output.resize(deflateBound(&stream, static_cast<uLong>(length)));
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(length);
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        ok = deflate(&stream, Z_FINISH) == Z_STREAM_END;
        output.resize(stream.total_out);
        deflateEnd(&stream);
      }
      // ZIP keeps the CRC-32 of the uncompressed bytes, so it is taken over the input.
      const std::uint32_t crc = ok ? static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0),
                                                                      reinterpret_cast<const Bytef*>(input.data()),
                                                                      static_cast<uInt>(length)))
                                   : 0;
      lock.lock();
      --busy_;
      // Once failed_ is set, later entries are not written, but pending_ still counts down so that
      // Finish wakes. The write is under the lock, so outputSize_ before it is exactly where these
      // bytes land.
      if (!ok || failed_ || std::fwrite(output.data(), 1, output.size(), output_) != output.size()) {
        failed_ = true;
      } else {
        result_[index] = {outputSize_, output.size(), length, crc};
        outputSize_ += output.size();
      }
      --pending_;
      changed_.notify_all();
    }
    lock.unlock();
    if (fd >= 0) ::close(fd);
  }

  const std::string plainPath_;
  std::FILE* const output_;
  std::mutex mutex_;  // guards everything below and the output file
  std::condition_variable changed_;
  std::deque<std::size_t> queue_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;  // by entry index
  std::vector<TDeflatedEntry> result_;
  std::uint64_t outputSize_ = 0;
  std::size_t pending_ = 0;  // queued or being deflated
  std::size_t busy_ = 0;     // being deflated
  bool failed_ = false;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

namespace {

// A ZIP source that hands the library an entry deflated already, so it
// copies it (encrypting on the way) instead of compressing it again.
struct TDeflatedSource {
  // Each source opens its own stream on the compressed spool at OPEN, so the sources share no file
  // position.
  std::string path;
  TDeflatedEntry entry;
  std::time_t modified = 0;
  std::FILE* file = nullptr;
  std::uint64_t position = 0;
  zip_error_t error;
};

// libzip drives this callback: OPEN seeks to the entry, READ hands out exactly compressedSize
// bytes, and STAT declares the data deflated with its size and CRC. The encryption set on the
// entry by AddEntry then applies on the way out. FREE deletes the context allocated in Finish.
zip_int64_t DeflatedSourceCallback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<TDeflatedSource*>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source->file = std::fopen(source->path.c_str(), "rb");
      if (!source->file || std::fseek(source->file, static_cast<long>(source->entry.offset), SEEK_SET) != 0) {
        zip_error_set(&source->error, ZIP_ER_OPEN, errno);
        return -1;
      }
      source->position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // At the end of the entry want is 0 and 0 is returned, which tells libzip the data is over;
      // a short read fails the copy.
      const zip_uint64_t want = std::min<zip_uint64_t>(length, source->entry.compressedSize - source->position);
      const std::size_t got = want ? std::fread(data, 1, want, source->file) : 0;
      if (got != want) {
        zip_error_set(&source->error, ZIP_ER_READ, errno);
        return -1;
      }
      source->position += got;
      return static_cast<zip_int64_t>(got);
    }
    case ZIP_SOURCE_CLOSE:
      if (source->file) std::fclose(source->file);
      source->file = nullptr;
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME |
                    ZIP_STAT_ENCRYPTION_METHOD;
      stat->size = source->entry.size;
      stat->comp_size = source->entry.compressedSize;
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = source->entry.crc;
      stat->mtime = source->modified;
      stat->encryption_method = ZIP_EM_NONE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      if (source->file) std::fclose(source->file);
      zip_error_fini(&source->error);
      delete source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

// ---------------------------------------------------------------- spool

TCallSpool::TCallSpool(const std::string& stem) {
  // mkstemp makes a unique scratch file beside the archive path, so both spools live in the
  // archive's folder; "w+b" lets the same stream write and read back.
  std::string pattern = stem + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) Fail(kCompressFailedText);
  path_ = pattern;
  file_ = fdopen(fd, "w+b");
  if (!file_) {
    close(fd);
    std::remove(path_.c_str());
    Fail(kCompressFailedText);
  }
  // A 1 MiB stdio buffer is kept in the object because stdio uses it until the destructor's
  // fclose.
  fileBuffer_.resize(1 << 20);
  std::setvbuf(file_, fileBuffer_.data(), _IOFBF, fileBuffer_.size());
}

TCallSpool::~TCallSpool() {
  if (file_) std::fclose(file_);
  // The scratch file goes away with the spool, whether or not the archive was finished.
  std::remove(path_.c_str());
}

void TCallSpool::Append(std::string_view record) {
  if (std::fwrite(record.data(), 1, record.size(), file_) != record.size()) Fail(kCompressFailedText);
  size_ += record.size();
  // The cut comes after the record that crossed the limit, so entries hold whole records and can
  // exceed kCallEntryLimit by up to one record. An entry at the limit minus 10 that takes a
  // 30-byte record ends 20 bytes over.
  if (size_ - entryStart_ > kCallEntryLimit) {
    entries_.emplace_back(entryStart_, size_ - entryStart_);
    entryStart_ = size_;
  }
}

// Closes the last, partial entry, then flushes so that readers using their own descriptors see
// every byte.
void TCallSpool::Finish() {
  if (size_ > entryStart_) {
    entries_.emplace_back(entryStart_, size_ - entryStart_);
    entryStart_ = size_;
  }
  if (std::fflush(file_) != 0) Fail(kCompressFailedText);
}

// Used by SwitchToUtf8 to reread spooled records.
std::string TCallSpool::ReadEntry(std::size_t index) {
  const auto [offset, length] = entries_.at(index);
  std::string data(length, '\0');
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
      std::fread(data.data(), 1, data.size(), file_) != data.size()) {
    Fail(kCompressFailedText);
  }
  // Returning to the end keeps later appends after the existing data.
  std::fseek(file_, 0, SEEK_END);
  return data;
}

// ---------------------------------------------------------------- writer

TArchiveWriter::TArchiveWriter(std::string path, std::string key)
    : path_(std::move(path)), key_(std::move(key)), password_(ArchivePassword(key_)) {
  // The entries hold PIN codes: the file is its owner's alone. libzip writes
  // a temporary file with the mode of the file it replaces, so that file is
  // made first.
  if (const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600); fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  // The error code from zip_open is turned into libzip's message for the operator.
  int error = 0;
  zip_ = zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip_) {
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    const std::string text = zip_error_strerror(&details);
    zip_error_fini(&details);
    throw TArchiveError(text);
  }
  // The key travels as the archive comment; TArchiveReader::Open reads it back to derive the same
  // password.
  if (zip_set_archive_comment(zip_, key_.data(), static_cast<zip_uint16_t>(key_.size())) != 0) {
    zip_discard(zip_);
    zip_ = nullptr;
    Fail(kCompressFailedText);
  }
  // One timestamp serves as every call entry's modification time.
  modified_ = std::time(nullptr);
  spool_ = std::make_unique<TCallSpool>(path_);
  StartDeflating();
}

// A new compressed spool and deflater for the current call spool, which has
// no finished entries yet or has them queued by QueueFinishedEntries.
void TArchiveWriter::StartDeflating() {
  // Resetting first joins the old workers, which still read the old spool and write the old
  // compressed spool, before that spool is replaced.
  deflater_.reset();
  deflatedSpool_ = std::make_unique<TCallSpool>(path_);
  deflater_ = std::make_unique<TEntryDeflater>(spool_->Path(), deflatedSpool_->File());
  queuedEntries_ = 0;
}

void TArchiveWriter::QueueFinishedEntries() {
  const auto& entries = spool_->Entries();
  // The stream is flushed because the workers read through their own descriptors and would miss
  // bytes still held in the stdio buffer.
  if (entries.size() == queuedEntries_) return;
  // The workers read the entries from the file.
  if (std::fflush(spool_->File()) != 0) Fail(kCompressFailedText);
  for (; queuedEntries_ < entries.size(); ++queuedEntries_) {
    deflater_->Add(queuedEntries_, entries[queuedEntries_].first, entries[queuedEntries_].second);
  }
}

TArchiveWriter::~TArchiveWriter() {
  if (zip_) zip_discard(zip_);
}

void TArchiveWriter::AddCall(const calls::TCallData& call) {
  // The check comes before encoding, so the call that does not fit is itself written in UTF-8.
  if (encoding_ == TTextEncoding::kCp1251 && !CallFitsCp1251(call)) SwitchToUtf8();
  record_.clear();
  TFieldWriter writer(record_, encoding_);
  WriteCallRecord(writer, call);
  spool_->Append(record_);
  ++callsWritten_;
  // Entries go to the workers as soon as Append cuts them, overlapping compression with the
  // reading of calls.
  QueueFinishedEntries();
}

// Rewrites the records spooled so far in UTF-8; from now on every text of the
// archive is UTF-8.
void TArchiveWriter::SwitchToUtf8() {
  // The switch happens at most once per archive.
  if (encoding_ == TTextEncoding::kUtf8) return;
  // The entries deflated so far are of the old texts.
  deflater_.reset();
  // Closing the partial entry makes ReadEntry cover every spooled record; the new spool recomputes
  // entry bounds from the UTF-8 sizes.
  spool_->Finish();
  auto utf8 = std::make_unique<TCallSpool>(path_);
  for (std::size_t i = 0; i < spool_->Entries().size(); ++i) {
    const std::string data = spool_->ReadEntry(i);
    TFieldReader reader(data, TTextEncoding::kCp1251);
    // Entries hold whole records, so each one decodes to its end on its own.
    while (!reader.AtEnd()) {
      record_.clear();
      TFieldWriter writer(record_, TTextEncoding::kUtf8);
      WriteCallRecord(writer, ReadCallRecord(reader));
      utf8->Append(record_);
    }
  }
  spool_ = std::move(utf8);
  encoding_ = TTextEncoding::kUtf8;
  StartDeflating();
  QueueFinishedEntries();
}

void TArchiveWriter::AddEntry(const std::string& name, zip_source_t* source) {
  // On success libzip owns the source; on a failed add it is freed here. A null source from a
  // failed creation ends up here too.
  if (!source) Fail(kCompressFailedText);
  const zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    Fail(kCompressFailedText);
  }
  const auto at = static_cast<zip_uint64_t>(index);
  // Every entry, call or small, is set to deflate and traditional PKWARE encryption with the key's
  // password.
  if (zip_set_file_compression(zip_, at, ZIP_CM_DEFLATE, 9) != 0 ||
      zip_file_set_encryption(zip_, at, ZIP_EM_TRAD_PKWARE, password_.c_str()) != 0) {
    Fail(kCompressFailedText);
  }
}

TArchiveHeader TArchiveWriter::Finish(TArchiveHeader header, const TDirectoryList& extensions,
                                      const TDirectoryList& pinCodes) {
  if (!zip_) Fail(kCompressFailedText);
  // One version number marks the encoding of every text, so a header or directory text outside
  // CP1251 rewrites the calls already spooled as well.
  if (!HeaderFitsCp1251(header) || !DirectoryFitsCp1251(extensions) || !DirectoryFitsCp1251(pinCodes)) {
    SwitchToUtf8();
  }
  // The version is chosen only after the last possible switch.
  header.version = encoding_ == TTextEncoding::kUtf8 ? kVersionUtf8 : kVersionCp1251;
  spool_->Finish();
  QueueFinishedEntries();
  const std::vector<TDeflatedEntry> deflated = deflater_->Finish();
  for (std::size_t i = 0; i < deflated.size(); ++i) {
    // Once zip_source_function succeeds, the source owns the context and frees it at
    // ZIP_SOURCE_FREE. On failure it is freed here, and the null source makes AddEntry fail. Entry
    // i is named with i + 1, matching ForEachCall's numbering from 1.
    auto* context = new TDeflatedSource{deflatedSpool_->Path(), deflated[i], modified_, nullptr, 0, {}};
    zip_error_init(&context->error);
    zip_source_t* source = zip_source_function(zip_, DeflatedSourceCallback, context);
    if (!source) {
      zip_error_fini(&context->error);
      delete context;
    }
    AddEntry(CallEntryName(static_cast<int>(i) + 1), source);
  }
  // zip_source_buffer does not copy and libzip reads the buffers only at zip_close, so they are
  // kept in a member until then.
  smallEntries_ = {EncodeDirectory(extensions, encoding_), EncodeDirectory(pinCodes, encoding_),
                   EncodeHeader(header)};
  const std::string names[] = {std::string(kExtensionEntry), std::string(kPinCodeEntry),
                               std::string(kConfigEntry)};
  for (int i = 0; i < 3; ++i) {
    AddEntry(names[i], zip_source_buffer(zip_, smallEntries_[i].data(), smallEntries_[i].size(), 0));
  }
  // The call entries' sources read the compressed spool during zip_close, so the spools are
  // released only afterwards.
  const int closed = zip_close(zip_);
  if (closed != 0) Fail(kCompressFailedText);
  zip_ = nullptr;
  smallEntries_.clear();
  deflater_.reset();
  deflatedSpool_.reset();
  spool_.reset();
  // The caller gets the header with the version that was actually written.
  return header;
}

// ---------------------------------------------------------------- reader

TArchiveReader::TArchiveReader(const std::string& path) {
  int error = 0;
  // ZIP_CHECKCONS makes libzip check the archive's structure; any open failure reads as "not an
  // archive".
  zip_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!zip_) Fail(kNotAnArchiveText);
  Open();
}

// The buffer source does not copy, so the bytes are kept as a member for the reader's lifetime.
TArchiveReader::TArchiveReader(TBytes file) : bytes_(std::move(file.bytes)) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &error);
  if (source) {
    zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    // When opening from the source fails, the source is still the caller's and is freed here.
    if (!zip_) zip_source_free(source);
  }
  zip_error_fini(&error);
  if (!zip_) Fail(kNotAnArchiveText);
  Open();
}

void TArchiveReader::Open() {
  int length = 0;
  // The comment is taken raw; without one, key_ stays as constructed, and the password is derived
  // either way.
  const char* comment = zip_get_archive_comment(zip_, &length, ZIP_FL_ENC_RAW);
  if (comment && length > 0) key_.assign(comment, static_cast<std::size_t>(length));
  password_ = ArchivePassword(key_);
}

TArchiveReader::~TArchiveReader() {
  if (zip_) zip_discard(zip_);
}

bool TArchiveReader::HasEntry(std::string_view name) const {
  return zip_name_locate(zip_, std::string(name).c_str(), ZIP_FL_ENC_RAW) >= 0;
}

std::string TArchiveReader::ReadEntry(std::string_view name) {
  const zip_int64_t index = zip_name_locate(zip_, std::string(name).c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) Fail(kDecompressFailedText);
  zip_stat_t stat;
  if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
      ((stat.valid & ZIP_STAT_SIZE) && stat.size > kLargestEntry)) {
    Fail(kDecompressFailedText);
  }
  // Archives are deflated (or stored) under traditional encryption; other
  // methods are refused before the ZIP library tries them (it leaks memory
  // on an entry marked with strong encryption).
  const bool knownMethods =
      (stat.valid & ZIP_STAT_COMP_METHOD) && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
      (stat.comp_method == ZIP_CM_DEFLATE || stat.comp_method == ZIP_CM_STORE) &&
      (stat.encryption_method == ZIP_EM_TRAD_PKWARE || stat.encryption_method == ZIP_EM_NONE);
  if (!knownMethods) Fail(kDecompressFailedText);
  zip_file_t* file =
      zip_fopen_index_encrypted(zip_, static_cast<zip_uint64_t>(index), 0, password_.c_str());
  if (!file) Fail(kDecompressFailedText);
  std::string data;
  if (stat.valid & ZIP_STAT_SIZE) data.reserve(static_cast<std::size_t>(stat.size));
  char buffer[65536];
  bool failed = false;
  for (;;) {
    // One byte past the limit is enough to know the entry is too large.
    const std::size_t want = std::min(sizeof buffer, kLargestEntry + 1 - data.size());
    const zip_int64_t got = zip_fread(file, buffer, want);
    if (got < 0) {
      failed = true;
      break;
    }
    if (got == 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
    if (data.size() > kLargestEntry) {
      failed = true;
      break;
    }
  }
  // An error reported at close fails the entry even when every read succeeded.
  if (zip_fclose(file) != 0) failed = true;
  if (failed) Fail(kDecompressFailedText);
  return data;
}

TArchiveHeader TArchiveReader::ReadHeader() {
  // A file without the config entry is reported as an unknown version rather than as damaged.
  if (!HasEntry(kConfigEntry)) Fail(kUnknownVersionText);
  return DecodeHeader(ReadEntry(kConfigEntry));
}

std::int64_t TArchiveReader::ForEachDirectoryEntry(std::string_view name, TTextEncoding encoding,
                                                   std::int64_t most,
                                                   const std::function<void(const TDirectoryEntry&)>& each) {
  // The counter lives in the lambda, so each directory is bounded on its own; more entries than
  // the header's call count is a mismatch.
  return DecodeDirectory(ReadEntry(name), encoding, [&, count = std::int64_t{0}](const TDirectoryEntry& entry) mutable {
    if (++count > most) Fail(kCallsMismatchText);
    each(entry);
  });
}

int TArchiveReader::ForEachCall(TTextEncoding encoding, std::int64_t most,
                                const std::function<void(const calls::TCallData&)>& each) {
  // The next entry is inflated on a thread of its own while the caller takes
  // the calls of this one, decoded record by record; only that thread touches
  // the ZIP handle meanwhile. Two inflated entries at most are held at once.
  using TEntry = std::optional<std::string>;
  // Call entries are numbered from 1, and the first missing number ends the sequence.
  const auto load = [this](int counter) -> TEntry {
    const std::string name = CallEntryName(counter);
    if (!HasEntry(name)) return std::nullopt;
    return ReadEntry(name);
  };
  std::int64_t calls = 0;
  // If decoding throws, the destructor of the pending std::async future waits for the load in
  // flight before the error propagates; load errors surface at get.
  std::future<TEntry> ahead = std::async(std::launch::async, load, 1);
  int counter = 1;
  for (;; ++counter) {
    const TEntry entry = ahead.get();
    if (!entry) break;
    // The next load starts before this entry is decoded, overlapping inflation with decoding.
    ahead = std::async(std::launch::async, load, counter + 1);
    DecodeCalls(*entry, encoding, CallEntryName(counter), [&](const calls::TCallData& call) {
      // Going past the header's call count fails at once instead of reading the rest of the file.
      if (++calls > most) Fail(kCallsMismatchText);
      each(call);
    });
  }
  // The loop breaks at the first missing number, so entries 1 to 3 stop at 4 and return 3.
  return counter - 1;
}

// Both directories are only counted, with empty callbacks, while every call goes into the totals
// and to each when given; CheckTotalsAgainstHeader throws on any difference.
TArchiveSummary CheckArchive(TArchiveReader& reader, const std::function<void(const calls::TCallData&)>& each) {
  TArchiveSummary summary;
  summary.header = reader.ReadHeader();
  const TTextEncoding encoding = EncodingOfVersion(summary.header.version);
  const std::int64_t most = summary.header.callCount;
  summary.extensions = reader.ForEachDirectoryEntry(kExtensionEntry, encoding, most, [](const TDirectoryEntry&) {});
  summary.pinCodes = reader.ForEachDirectoryEntry(kPinCodeEntry, encoding, most, [](const TDirectoryEntry&) {});
  summary.callEntries = reader.ForEachCall(encoding, most, [&](const calls::TCallData& call) {
    summary.totals.Add(call);
    if (each) each(call);
  });
  CheckTotalsAgainstHeader(summary.totals, summary.header);
  return summary;
}

TArchiveSummary CheckArchive(const std::string& path, const std::function<void(const calls::TCallData&)>& each) {
  TArchiveReader reader(path);
  TArchiveSummary summary = CheckArchive(reader, each);
  std::error_code ignored;
  // With the error_code overload, a failure returns static_cast<std::uintmax_t>(-1), and that
  // value is stored as the size.
  summary.fileSize = std::filesystem::file_size(path, ignored);
  summary.identity = ArchiveIdentity(path);
  return summary;
}

}  // namespace archive
