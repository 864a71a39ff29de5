// Database commands: the embedded engine's folder, new databases, settings.
//
// A local path opens the file with the embedded engine; host:path goes
// through a server. The account is --user NAME (else $ISC_USER, else
// DIALTROVE); a password is never taken from the command line: the client
// library reads $ISC_PASSWORD.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/InstallConfig.h"
#include "calls/ActiveFormat.h"
#include "calls/CallString.h"
#include "calls/SchemaLibrary.h"
#include "db/Database.h"
#include "db/EmbeddedEngine.h"
#include "db/Schema.h"
#include "pbx/SecretBox.h"
#include "runtime/IniFile.h"
#include "db/SchemaVersion.h"
#include "tool/ToolCommand.h"
#include "tool/ToolDatabase.h"

namespace tool {

namespace {

// Takes "--NAME VALUE" out of args; false when the option has no value.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      if (i + 1 >= args.size()) return false;
      value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return true;
    }
  }
  // An absent option also returns true and leaves value as it was; callers test it for empty.
  return true;
}


// Declared here so the registrars below can point to them before their definitions.
int RunFirebirdRoot(const std::vector<std::string>& args, TToolIo& io);
int RunFirebirdEnv(const std::vector<std::string>& args, TToolIo& io);
int RunDbCreate(const std::vector<std::string>& args, TToolIo& io);
int RunSetting(const std::vector<std::string>& args, TToolIo& io);
int RunFormat(const std::vector<std::string>& args, TToolIo& io);

const TToolCommandRegistrar kFirebirdRoot(
    {"firebird-root", "firebird-root",
     "Prepares the embedded engine's shared folder and prints it; a script runs "
     "export FIREBIRD=$(dialtrove-tool firebird-root) before isql-fb.",
     &RunFirebirdRoot});

const TToolCommandRegistrar kFirebirdEnv(
    {"firebird-env", "firebird-env",
     "Prepares the embedded engine's shared folder and prints the shell lines that point "
     "isql-fb at it as the program does (FIREBIRD and FIREBIRD_LOCK): "
     "eval \"$(dialtrove-tool firebird-env)\".",
     &RunFirebirdEnv});

// The version comes from where it is kept, so the text never falls behind.
const std::string kDbCreateSummary = "Creates a new database file with schema version " +
                                     std::string(db::kSchemaVersion) + " (never over an existing file).";

// kDbCreateSummary is defined just above, and objects in one file are initialized in order, so the
// text is complete when this registrar takes it.
const TToolCommandRegistrar kDbCreate(
    {"db-create", "db-create [--user NAME] PATH", kDbCreateSummary, &RunDbCreate});

const TToolCommandRegistrar kSetting(
    {"setting", "setting --db PATH [--user NAME] [--conf PATH] SECTION KEY [VALUE]",
     "Prints the stored setting (an empty line when there is none), or stores VALUE. Secrets "
     "(the terminals' login_pass) are stored sealed with the key of the installation's "
     "dialtrove.conf: --conf PATH, else the one beside the database's data/ folder (/etc/dialtrove's "
     "for the data of the package); without it "
     "a secret is not stored.",
     &RunSetting});

const TToolCommandRegistrar kFormat(
    {"format", "format --db PATH [--user NAME]",
     "Prints which raw-data format the program parses with: \"Raw data format in force: \" and "
     "its name in the list of formats (or \"the built-in default\", or \"a format that is not in "
     "the list\"), then its canonical text and its record length, one a line.",
     &RunFormat});

// Returns the registered entry of the given name for usage messages, and aborts the process when
// none exists.
const TToolCommand& Command(std::string_view name) {
  for (const TToolCommand& command : ToolCommands()) {
    if (command.name == name) return command;
  }
  std::abort();
}

// Any argument is a usage error. A failure to prepare the folder prints its message and exits 1.
int RunFirebirdRoot(const std::vector<std::string>& args, TToolIo& io) {
  if (!args.empty()) return UsageError(Command("firebird-root"), io);
  try {
    io.out << db::PrepareEmbeddedEngine().string() << "\n";
    return 0;
  } catch (const std::exception& error) {
    io.err << error.what() << "\n";
    return 1;
  }
}

// A value in single quotes for a POSIX shell.
static std::string ShellQuoted(const std::string& text) {
  // Each quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

int RunFirebirdEnv(const std::vector<std::string>& args, TToolIo& io) {
  if (!args.empty()) return UsageError(Command("firebird-env"), io);
  try {
    db::PrepareEmbeddedEngine();
    // The variables are read after the preparation, so the lines show the environment as it then
    // stands. An unset variable prints as ''.
    for (const char* name : {"FIREBIRD", "FIREBIRD_LOCK"}) {
      const char* value = std::getenv(name);
      io.out << "export " << name << "=" << ShellQuoted(value ? value : "") << "\n";
    }
    return 0;
  } catch (const std::exception& error) {
    io.err << error.what() << "\n";
    return 1;
  }
}

int RunDbCreate(const std::vector<std::string>& arguments, TToolIo& io) {
  std::vector<std::string> args = arguments;
  std::string user;
  if (!TakeOption(args, "--user", user) || args.size() != 1) {
    return UsageError(Command("db-create"), io);
  }
  const std::string& path = args[0];
  // Only a local file is checked for existence; for a host:path database the check is left to the
  // server.
  if (db::IsLocalDatabase(path) && std::filesystem::exists(path)) {
    io.err << "dialtrove-tool: " << path << " exists already\n";
    return 1;
  }
  try {
    // The command only creates the database, so it is closed at once.
    db::CreateSchemaDatabase({path, ToolUser(user), ""}).Close();
    return 0;
  } catch (const std::exception& error) {
    io.err << "Database error with message:\n" << error.what() << "\n";
    return 1;
  }
}


int RunSetting(const std::vector<std::string>& arguments, TToolIo& io) {
  std::vector<std::string> args = arguments;
  std::string path;
  std::string user;
  std::string confPath;
  // SECTION and KEY are required. Two positional arguments read the setting; a third argument,
  // VALUE, stores it.
  if (!TakeOption(args, "--db", path) || !TakeOption(args, "--user", user) ||
      !TakeOption(args, "--conf", confPath) || path.empty() || args.size() < 2 || args.size() > 3) {
    return UsageError(Command("setting"), io);
  }
  // A secret is never stored in clear, and is shown opened when the key is at hand.
  std::string key;
  // Only a secret setting needs the installation's key. Plain settings never read the config.
  if (pbx::IsSecretSetting(args[0], args[1])) {
    const std::filesystem::path conf = InstallationConfigOf(path, confPath);
    try {
      const std::optional<app::TInstallConfig> config =
          conf.empty() ? std::nullopt : app::ReadInstallConfig(conf);
      if (config) key = config->SettingsKey;
    } catch (const std::exception& error) {
      io.err << "dialtrove-tool: " << error.what() << "\n";
      return 1;
    }
    // Storing a non-empty secret without a key is refused before the database is opened. An empty
    // value may still be stored, which clears the setting.
    if (key.empty() && args.size() == 3 && !args[2].empty()) {
      io.err << "dialtrove-tool: " << args[0] << "/" << args[1]
             << " is kept sealed with the settings key of the installation's dialtrove.conf"
             << (conf.empty() ? std::string() : ", which " + conf.string() + " does not hold")
             << "; give it with --conf PATH (the program makes the key at its first start)\n";
      return 1;
    }
  }
  try {
    db::TDatabase database(ToolConnectParams(path, user, confPath));
    int status = 0;
    {
      runtime::TIBIniFile ini(database);
      if (args.size() == 2) {
        const std::string stored = ini.ReadString(args[0], args[1], "");
        // With a key, the stored text must open. Without one (a plain setting, or a secret with no
        // key found), the stored text is printed as it is.
        const std::optional<std::string> opened =
            key.empty() ? std::optional<std::string>(stored) : pbx::OpenSecret(stored, key);
        if (!opened) {
          io.err << "dialtrove-tool: the stored value does not open with this installation's key\n";
          status = 1;
        } else {
          io.out << *opened << "\n";
        }
      } else {
        // The store drops a failed write quietly; here the caller must know.
        ini.SetWriteFailureSink([&](const std::string& message) {
          io.err << "dialtrove-tool: " << message << "\n";
          status = 1;
        });
        // An empty value is stored empty and never sealed.
        ini.WriteString(args[0], args[1],
                        key.empty() || args[2].empty() ? args[2] : pbx::SealSecret(args[2], key));
        // The sink is set before the write and the store is still alive for UpdateFile, so a
        // reported failure changes the exit status.
        ini.UpdateFile();
      }
    }
    // The store's block has ended, so the store is gone before the database closes.
    database.Close();
    return status;
  } catch (const std::exception& error) {
    io.err << "Database error with message:\n" << error.what() << "\n";
    return 1;
  }
}

int RunFormat(const std::vector<std::string>& arguments, TToolIo& io) {
  std::vector<std::string> args = arguments;
  std::string path;
  std::string user;
  // This command takes no --conf, so ToolConnectParams gets an empty one.
  if (!TakeOption(args, "--db", path) || !TakeOption(args, "--user", user) || path.empty() || !args.empty()) {
    return UsageError(Command("format"), io);
  }
  try {
    db::TDatabase database(ToolConnectParams(path, user, {}));
    std::string stored;
    {
      runtime::TIBIniFile ini(database);
      stored = ini.ReadString("Receiver", "schema_text", "");
    }
    std::vector<calls::TNamedFormat> rows;
    // Every stored format is collected so the format in force can be named by matching against the
    // list.
    for (const calls::TSchemaRow& row : calls::TSchemaLibrary(database).List()) rows.push_back({row.name, row.text});
    // The database is closed here because the remaining steps do not need it.
    database.Close();
    // The stored schema text is made canonical before matching. The same text, once loaded, gives
    // the record length printed on the third line.
    const calls::TActiveFormat format = calls::DescribeActiveFormat(rows, calls::CanonicalStoredSchema(stored));
    calls::TCallString schema;
    schema.LoadSchema(format.text);
    io.out << calls::ActiveFormatLine(format) << "\n" << format.text << "\n" << schema.RecordLength() << "\n";
    return 0;
  } catch (const std::exception& error) {
    io.err << "Database error with message:\n" << error.what() << "\n";
    return 1;
  }
}

}  // namespace

}  // namespace tool
