// The settings store: section / key / value texts in a database table,
// read and written like an ini file.
//
// TDBIniFile works over any table whose first three columns are the section,
// the key and the value (addressed by position), inside a transaction the
// caller owns. TIBIniFile owns its connection's transaction ("read_committed",
// "rec_version", "nowait") and commits it on UpdateFile and on destruction.
//
// Failures: reading never fails for a missing row (the default comes back);
// a database error while writing a value drops that value silently for the
// caller (another connection holding a conflicting change, for one) and goes
// to the write-failure sink when one is set. Other database errors throw
// db::TDbError.
//
// Not thread-safe: one thread (the main thread) uses an instance.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"

namespace runtime {

class TDBIniFile {
 public:
  // Starts the transaction when it is not active. table is a plain identifier
  // chosen by the program (never operator input).
  TDBIniFile(db::TTransaction& transaction, std::string_view table = "INI");
  virtual ~TDBIniFile() = default;
  TDBIniFile(const TDBIniFile&) = delete;
  TDBIniFile& operator=(const TDBIniFile&) = delete;

  // Where a dropped write is reported (for the log); none by default.
  void SetWriteFailureSink(std::function<void(const std::string& message)> sink) {
    writeFailureSink_ = std::move(sink);
  }

  // A database null reads as the empty text; no row gives the default.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue);
  virtual void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Decimal, or hexadecimal after 0x/0X; anything else (blanks included) gives the default.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  // Numbers are stored with "." whatever the locale.
  double ReadFloat(std::string_view section, std::string_view key, double defaultValue);
  void WriteFloat(std::string_view section, std::string_view key, double value);

  // Stores the empty text: the key still exists afterwards.
  virtual void DeleteKey(std::string_view section, std::string_view key);
  // Deletes the rows of the section, comparing its name without regard to case.
  virtual void EraseSection(std::string_view section);

  // Keys, section names or values, appended to the list in table order.
  void ReadSection(std::string_view section, std::vector<std::string>& keys);
  // A section name is added when it differs from the one added last.
  void ReadSections(std::vector<std::string>& sections);
  void ReadSectionValues(std::string_view section, std::vector<std::string>& values);

  // Writes reach the table at once; nothing is pending here.
  virtual void UpdateFile() {}

 protected:
  db::TTransaction& Transaction() const { return transaction_; }

 private:
  // Runs a write; a database error is reported to the sink and dropped.
  template <typename F>
  void Write(const char* what, std::string_view section, std::string_view key, F&& write);

  db::TTransaction& transaction_;
  // Prepared on first use; the texts name the table's first three columns.
  db::TStatement selectValue_, updateValue_, insertRow_, eraseSection_, selectSection_, selectAll_;
  std::function<void(const std::string&)> writeFailureSink_;
};

class TIBIniFile : public TDBIniFile {
 public:
  // Opens its own transaction on the connection.
  explicit TIBIniFile(db::TDatabase& database, std::string_view table = "INI");
  // Commits; a failing commit is dropped (a destructor never throws).
  ~TIBIniFile() override;

  void WriteString(std::string_view section, std::string_view key, std::string_view value) override;
  void DeleteKey(std::string_view section, std::string_view key) override;
  void EraseSection(std::string_view section) override;

  // Commits, so the writes so far are durable and seen by other connections,
  // and goes on in a new transaction.
  void UpdateFile() override;

  // While set, every write is committed at once. Setting it commits.
  void SetAutoUpdate(bool autoUpdate);
  bool AutoUpdate() const { return autoUpdate_; }

 private:
  // The base needs the transaction before this class's members exist, so it
  // lives on the heap and is made before the base (delegating constructor).
  struct TOwnTransaction {
    explicit TOwnTransaction(db::TDatabase& database) : transaction(database, db::kReadCommitted) {}
    db::TTransaction transaction;
  };
  TIBIniFile(std::unique_ptr<TOwnTransaction> own, std::string_view table);

  std::unique_ptr<TOwnTransaction> own_;
  bool autoUpdate_ = false;
};

}  // namespace runtime
