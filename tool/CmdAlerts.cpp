// dialtrove-tool alerts: the alert rules in force, the alerts they fired,
// and a test of the mail settings.
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "alerts/AlertRules.h"
#include "alerts/AlertWorker.h"
#include "app/InstallConfig.h"
#include "common/DateTime.h"
#include "db/Database.h"
#include "mail/MailSender.h"
#include "mail/MailSettings.h"
#include "runtime/IniFile.h"
#include "tool/ToolCommand.h"
#include "tool/ToolDatabase.h"

namespace tool {

namespace {

int RunAlerts(const std::vector<std::string>& args, TToolIo& io);

const TToolCommandRegistrar kAlerts(
    {"alerts",
     "alerts --db PATH [--user NAME] [--conf PATH] rules [FILE] | list [--from DATETIME] [--to DATETIME] | test-mail",
     "rules prints the alert rules in force, or checks the rules text of FILE (- standard input) and "
     "sets it, exit 2 naming the line of each error; list prints the fired alerts as alerts.log has "
     "them; test-mail sends a test mail with the Mail settings at once.",
     &RunAlerts});

// Looks up this command's own registered entry to print its usage. Returns 2 directly only when no
// "alerts" entry is found.
int Usage(TToolIo& io) {
  for (const TToolCommand& command : ToolCommands()) {
    if (command.name == "alerts") return UsageError(command, io);
  }
  return 2;
}

// Removes the first "NAME VALUE" pair from args and puts VALUE in value. An absent option also
// returns true and leaves value unchanged, so callers test for empty afterwards. Only a NAME with
// nothing after it returns false. A repeated option stays in args and then fails the caller's
// count check: {"list","--to","a","--to","b"} leaves {"list","--to","b"}.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      if (i + 1 >= args.size()) return false;
      value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return true;
    }
  }
  return true;
}

int RunRules(db::TDatabase& database, const std::vector<std::string>& args, TToolIo& io) {
  runtime::TIBIniFile store(database);
  // With only "rules" left, prints the stored text. A missing key prints nothing, and a final
  // newline is added so the output always ends a line.
  if (args.size() == 1) {
    std::string text = store.ReadString(alerts::kAlertsSection, alerts::kRulesKey, "");
    if (!text.empty() && text.back() != '\n') text += '\n';
    io.out << text;
    return 0;
  }
  std::string text;
  if (args[1] == "-") {
    text = ReadAll(io.in);
  } else {
    std::ifstream in(args[1], std::ios::binary);
    if (!in) {
      io.err << "dialtrove-tool: cannot read " << args[1] << "\n";
      return 1;
    }
    text = ReadAll(in);
  }
  // The whole text is parsed before anything is written, so a text with any error leaves the
  // stored rules as they were.
  const alerts::TRuleSet set = alerts::ParseAlertRules(text);
  if (!set.Ok()) {
    for (const alerts::TRuleError& error : set.errors) {
      io.err << args[1] << ": line " << error.line << ": " << error.reason << "\n";
    }
    io.err << "dialtrove-tool: the rules were not changed\n";
    return 2;
  }
  // The text is stored as the user gave it, not rebuilt from the parsed set.
  store.WriteString(alerts::kAlertsSection, alerts::kRulesKey, text);
  store.UpdateFile();
  io.out << set.rules.size() << (set.rules.size() == 1 ? " rule" : " rules") << " in force.\n";
  return 0;
}

int RunList(db::TDatabase& database, std::vector<std::string> args, TToolIo& io) {
  std::string from, to;
  if (!TakeOption(args, "--from", from) || !TakeOption(args, "--to", to) || args.size() != 1) return Usage(io);
  // An absent bound becomes -1e9 or 1e9 instead of a parsed value, so only a bound that was given
  // can fail to parse.
  const auto fromTime = from.empty() ? std::optional<double>(-1e9) : common::ParseDateTime(from);
  const auto toTime = to.empty() ? std::optional<double>(1e9) : common::ParseDateTime(to);
  if (!fromTime || !toTime) {
    io.err << "dialtrove-tool: a date-time is yyyy-mm-dd or yyyy-mm-dd hh:nn:ss\n";
    return 2;
  }
  db::TTransaction tr(database, db::kReadCommitted);
  db::TStatement select(tr,
                        "select FIRED, RULE_NAME, PER_KIND, CODE, CALL_COUNT, CHARGE, TEL_NUMBER from ALERT "
                        "where FIRED >= :FROM and FIRED <= :TO order by FIRED, ID");
  // A date alone as --to takes in that whole day.
  select.Set("FROM", *fromTime).Set("TO", to.size() == 10 ? *toTime + 1 - 1e-9 : *toTime).Execute();
  // Each row becomes one alerts.log line. A PER_KIND other than "pin" is taken as an extension,
  // and a null number prints as 0.
  while (select.Fetch()) {
    io.out << alerts::AlertLogLine(db::AsDouble(select.Field(0)).value_or(0), db::AsString(select.Field(1)),
                                   db::AsString(select.Field(2)) == "pin" ? alerts::TPer::kPin : alerts::TPer::kExtension,
                                   db::AsString(select.Field(3)),
                                   static_cast<int>(db::AsInteger(select.Field(4)).value_or(0)),
                                   db::AsDouble(select.Field(5)).value_or(0), db::AsString(select.Field(6)))
           << "\n";
  }
  tr.Commit();
  return 0;
}

int RunTestMail(db::TDatabase& database, const std::string& path, const std::string& confPath, TToolIo& io) {
  std::string key;
  // The key comes from the installation's config. With no config path, or a config that yields
  // nothing, LoadMailSettings gets an empty key. An exception while reading goes to the handler in
  // RunAlerts, which exits 1.
  const std::filesystem::path conf = InstallationConfigOf(path, confPath);
  if (!conf.empty()) {
    if (const auto config = app::ReadInstallConfig(conf)) key = config->SettingsKey;
  }
  mail::TMailSettings settings;
  {
    db::TTransaction tr(database, db::kReadCommitted);
    runtime::TDBIniFile store(tr);
    settings = mail::LoadMailSettings(store, key);
    tr.Commit();
  }
  const mail::TSendResult result = mail::SendTestMail(settings);
  if (!result.sent) {
    io.err << "dialtrove-tool: the test mail was not sent: " << result.error << "\n";
    return 1;
  }
  io.out << "Test mail sent to";
  // Names each recipient of the loaded settings after a space, then ends the sentence.
  for (const std::string& address : settings.to) io.out << " " << address;
  io.out << ".\n";
  return 0;
}

int RunAlerts(const std::vector<std::string>& arguments, TToolIo& io) {
  std::vector<std::string> args = arguments;
  std::string path, user, confPath;
  // The shared options may stand anywhere. What remains must begin with the action.
  if (!TakeOption(args, "--db", path) || !TakeOption(args, "--user", user) || !TakeOption(args, "--conf", confPath) ||
      path.empty() || args.empty()) {
    return Usage(io);
  }
  const std::string& action = args[0];
  // "rules" takes at most a FILE and "test-mail" takes nothing. "list" passes with any count here
  // because RunList takes its own options and rejects any leftovers.
  if (!(action == "rules" && args.size() <= 2) && action != "list" && !(action == "test-mail" && args.size() == 1)) {
    return Usage(io);
  }
  // Usage errors above never open the database. From here on, connection and query failures arrive
  // as exceptions and end in exit 1.
  try {
    db::TDatabase database(ToolConnectParams(path, user, confPath));
    if (action == "rules") return RunRules(database, args, io);
    if (action == "list") return RunList(database, args, io);
    return RunTestMail(database, path, confPath, io);
  } catch (const std::exception& error) {
    io.err << "dialtrove-tool: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace

}  // namespace tool
