/*
 * Opens and keeps the program's main database connection and the services built on it. Open runs
 * the steps in order: CheckDatabaseFile makes sure a local database file exists, renaming or
 * copying a shipped one. Connect opens the connection and answers known failures by asking the
 * operator and calling IDatabaseServerControl. UpdateSchema then runs the external update tool,
 * and the settings store, the four global settings and the two prepared lookup statements follow.
 * The lookups share one read-committed transaction, and both the destructor and Open's failure
 * path release statements, transaction, settings and connection in that order.
 */
#include "app/GDM.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "common/ExecExtern.h"
#include "db/Schema.h"
#include "runtime/IniFile.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// Both lookups take the code as the CODE parameter and return name, then group; Describe reads
// only the first row.
constexpr const char* kDescribeExtensionSql =
    "select NAME, GROUP_NAME\n"
    "from EXTENSION\n"
    "where CODE = :CODE";
constexpr const char* kDescribePinCodeSql =
    "select NAME, GROUP_NAME\n"
    "from PIN_CODE\n"
    "where CODE = :CODE";

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The server words it 'I/O error during "open" operation for file ...'.
bool IsFileError(const std::string& message) {
  // "for file" must follow "I/O error", so other I/O errors are not treated as file errors and
  // Connect rethrows them.
  const auto io = message.find("I/O error");
  return io != std::string::npos && message.find("for file", io) != std::string::npos;
}

int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  common::TRunOptions options;
  options.show = common::TShowMode::kHidden;
  options.environment = environment;
  return common::RunAndWait(argv, options);
}

}  // namespace

TGDM::TGDM(const TAppPaths& paths, const TInstallConfig& config, const TCommandLine& commandLine,
           TOperatorMessages& messages, IOperatorQuestions& questions,
           IDatabaseServerControl* serverControl)
    : paths_(paths),
      config_(config),
      commandLine_(commandLine),
      messages_(messages),
      questions_(questions),
      serverControl_(serverControl),
      schemliftRunner_(&RunProgram) {
  // -db overrides the default path; with -host this path names a file on that server rather than a
  // local one.
  databasePath_ = commandLine_.Database ? *commandLine_.Database : paths_.DefaultDatabase().string();
}

TGDM::~TGDM() {
  // Statements go before their transaction, and the settings store before the connection it uses.
  // Database errors here are logged and swallowed, so destruction never throws.
  describeExtension_.reset();
  describePinCode_.reset();
  try {
    if (descriptionTransaction_ && descriptionTransaction_->IsActive()) {
      descriptionTransaction_->Commit();
    }
  } catch (const db::TDbError& error) {
    messages_.LiveLog(std::string("Database error with message:\n") + error.what());
  }
  descriptionTransaction_.reset();
  settings_.reset();
  try {
    if (database_.IsOpen()) database_.Close();
  } catch (const db::TDbError& error) {
    messages_.LiveLog(std::string("Database error with message:\n") + error.what());
  }
}

bool TGDM::CheckDatabaseFile() {
  // With -host the file lives on the remote server and cannot be checked here.
  if (commandLine_.Host) return true;
  std::error_code ec;
  if (fs::exists(databasePath_, ec)) return true;
  // A new installation ships its database as DIALTROVE.FDB.NEW beside the name it gets.
  const fs::path fresh = databasePath_ + ".NEW";
  // Cases in order: an existing file is used as it is. A packaged installation without -db and
  // without a .NEW file copies the shipped database. With -db, or with no .NEW file, the result is
  // an error. Otherwise the .NEW file is renamed into place, for example data/DIALTROVE.FDB.NEW
  // becomes data/DIALTROVE.FDB.
  if (!commandLine_.Database && !fs::exists(fresh, ec) && paths_.Packaged) {
    return CopyShippedDatabase();
  }
  if (commandLine_.Database || !fs::exists(fresh, ec)) {
    questions_.Error("Database not found.");
    return false;
  }
  fs::rename(fresh, databasePath_, ec);
  if (ec) {
    questions_.Error("Could not rename file.");
    return false;
  }
  return true;
}

// The package ships the new database read-only under /usr: the first start
// copies it into place, through a temporary name so that a copy cut short is
// never taken for a database.
bool TGDM::CopyShippedDatabase() {
  std::error_code ec;
  const fs::path shipped = paths_.NewDatabase();
  if (!fs::exists(shipped, ec)) {
    questions_.Error("Database not found.");
    return false;
  }
  const fs::path partial = databasePath_ + ".copying";
  fs::copy_file(shipped, partial, fs::copy_options::overwrite_existing, ec);
  if (!ec) {
    // The copy gets owner read/write and group read only, replacing whatever modes the shipped
    // file had.
    fs::permissions(partial, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace, ec);
  }
  if (!ec) fs::rename(partial, databasePath_, ec);
  if (ec) {
    messages_.LiveLog(shipped.string() + " -> " + databasePath_ + ": " + ec.message());
    // The error is logged before remove reuses ec, so a failed removal of the partial copy goes
    // unreported.
    fs::remove(partial, ec);
    questions_.Error("Could not rename file.");
    return false;
  }
  return true;
}

bool TGDM::Connect() {
  params_.userName = config_.User;
  params_.password = config_.Password;
  if (commandLine_.Host) {
    // With -host the database string is HOST:PATH and only one attempt is made. Any failure goes
    // straight to Open's catch, with no recovery questions.
    params_.database = *commandLine_.Host + ":" + databasePath_;
    database_ = db::TDatabase(params_);
    return true;
  }
  // With UseServer the server is addressed as localhost with an absolute path, so
  // data/DIALTROVE.FDB under /opt/app becomes localhost:/opt/app/data/DIALTROVE.FDB; otherwise the
  // path is passed unchanged.
  params_.database = config_.UseServer ? "localhost:" + fs::absolute(databasePath_).string()
                                       : databasePath_;
  // The headless program answers each kind of question "yes" once.
  int serverAsked = 0;
  int accountAsked = 0;
  int fileAsked = 0;
  while (true) {
    try {
      database_ = db::TDatabase(params_);
      return true;
    } catch (const db::TDbError& error) {
      const std::string message = error.what();
      // Each recognised error asks before taking one recovery step, then retries the connection.
      // The default answer is yes only the first time for each kind of error. A declined question
      // or a failed recovery returns false, and any other error is rethrown to Open.
      if (Contains(message, "Unable to complete network request")) {
        if (!questions_.YesNo("Не мога да се свържа с InterBase сървъра,\r\nвероятно защото е "
                              "спрян. Да опитам ли да го пусна?",
                              serverAsked++ == 0)) {
          return false;
        }
        if (!serverControl_ || !serverControl_->StartServer()) return false;
      } else if (Contains(message, "user name and password are not defined")) {
        if (!questions_.YesNo("Достъпът до базата отказан.\r\nДа опитам ли да регистрирам "
                              "потребител в InterBase?",
                              accountAsked++ == 0)) {
          return false;
        }
        if (!serverControl_ || !serverControl_->RegisterAccount()) return false;
      } else if (IsFileError(message)) {
        if (!questions_.YesNo("Не мога да отворя файла с базата данни\r\n" + databasePath_ +
                                  "\r\nАко файлът липсва, моля, възстановете го. Да опитам ли "
                                  "отново?",
                              fileAsked++ == 0)) {
          return false;
        }
      } else {
        throw;
      }
    }
  }
}

void TGDM::UpdateSchema() {
  // The progress entry is removed whatever exit code the tool returns.
  const int token = messages_.AddProgress("Checking/Updating database...");
  std::vector<std::string> argv = {(paths_.Tools() / "schemlift").string(),
                                   "-db", databasePath_, "-u", config_.User,
                                   "-t", std::string(db::kSchemaVersion)};
  if (commandLine_.Host) {
    // The host switch goes right after the program path, for example schemlift -host srv -db PATH
    // -u USER -t VERSION.
    argv.insert(argv.begin() + 1, {"-host", *commandLine_.Host});
  }
  // The password travels in the environment (ISC_PASSWORD, which the update
  // tool and the SQL tool read): a command line is visible to every user.
  const int code = schemliftRunner_(argv, {"ISC_USER=" + config_.User,
                                           "ISC_PASSWORD=" + config_.Password});
  // Only codes 0, 1, 5 and 6 are reported; 4 (already current) and any other code pass silently.
  // No code stops Open from going on.
  switch (code) {
    case kSchemliftUpdated:
      questions_.Information("Old database updated successfully.");
      break;
    case kSchemliftFailed:
      questions_.Warning("Failed to update old database.");
      break;
    case 5:
    case 6:
      messages_.LiveLog("Unknown or corrupt database.");
      break;
    default:
      break;
  }
  messages_.RemoveProgress(token);
}

bool TGDM::Open() {
  if (!CheckDatabaseFile()) return false;
  try {
    if (!Connect()) return false;
    UpdateSchema();
    // The settings store is created only after the update tool has run. The last argument of each
    // read is its default; for example, vat 200 gives a VatRate of 0.2.
    settings_ = std::make_unique<runtime::TIBIniFile>(database_);
    settings_->SetAutoUpdate(true);
    vat_ = settings_->ReadInteger("Prices", "vat", 200);
    confirmExit_ = settings_->ReadBool("Shutdown", "confirm_exit", true);
    minimumAccessLevel_ = settings_->ReadInteger("Shutdown", "minimum_access_level", 2);
    pbxType_ = settings_->ReadInteger("ChargeAndBlock", "pbx_type", -1);
    descriptionTransaction_ = std::make_unique<db::TTransaction>(database_, db::kReadCommitted);
    describeExtension_ = std::make_unique<db::TStatement>(*descriptionTransaction_, kDescribeExtensionSql);
    describePinCode_ = std::make_unique<db::TStatement>(*descriptionTransaction_, kDescribePinCodeSql);
    describeExtension_->Prepare();
    describePinCode_->Prepare();
    return true;
  } catch (const db::TDbError& error) {
    questions_.Error(std::string("Database error with message:\n") + error.what());
    describeExtension_.reset();
    describePinCode_.reset();
    descriptionTransaction_.reset();
    settings_.reset();
    database_ = db::TDatabase();
    return false;
  }
}

void TGDM::WriteGlobalSettings() {
  // Inside a caller's batch (write-through off) the caller commits.
  const bool writeThrough = settings_->AutoUpdate();
  settings_->SetAutoUpdate(false);
  settings_->WriteInteger("Prices", "vat", vat_);
  settings_->WriteBool("Shutdown", "confirm_exit", confirmExit_);
  settings_->WriteInteger("Shutdown", "minimum_access_level", minimumAccessLevel_);
  settings_->WriteInteger("ChargeAndBlock", "pbx_type", pbxType_);
  if (writeThrough) settings_->SetAutoUpdate(true);
}

std::string TGDM::Describe(db::TStatement& statement, const std::string& code) {
  // Kept open for the program's life; begun anew after the database was lost.
  statement.Transaction().Start();
  statement.Set("CODE", code);
  statement.Execute();
  std::string text = code;
  // Only the first row is read. For example, code 201 with name Reception and group Front gives
  // 201 (Reception from "Front" group); with no row, the result is the code alone.
  if (statement.Fetch()) {
    text += " (" + db::AsString(statement.Field(0)) + " from \"" +
            db::AsString(statement.Field(1)) + "\" group)";
  }
  // Closing the cursor lets the next lookup execute the same prepared statement again.
  statement.Close();
  return text;
}

std::string TGDM::DescribeExtension(const std::string& code) {
  // Requires a successful Open, because the prepared statements exist only after it.
  return Describe(*describeExtension_, code);
}

std::string TGDM::DescribePinCode(const std::string& code) {
  return Describe(*describePinCode_, code);
}

}  // namespace app
