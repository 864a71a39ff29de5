/*
 * Brings up the local database server through an external control program and registers the
 * program's database account with it, asking the operator whenever a step fails. StartServer finds
 * the control program and asks it whether the server runs, is installed or should start. While the
 * server stays down, it re-registers the server against a folder the operator picks.
 * RegisterAccount logs in as the configured administrator, falling back to the password file, and
 * after a refused login may ask for other credentials through the prompt. Every command goes
 * through Control, which runs the program hidden and waits for its exit code.
 */
#include "app/DatabaseServerControl.h"

#include <fstream>
#include <thread>

#include "runtime/OperatorMessages.h"
#include "runtime/OperatorQuestions.h"
#include "common/ExecExtern.h"
#include "db/Database.h"
#include "db/EmbeddedEngine.h"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kControlProgramName = "fbcontrol";
// With the default 500 ms poll interval, this gives the server about three seconds to come up
// after "start".
constexpr int kRunningQuestionsAfterStart = 6;

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

std::string Trim(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string> ReadAdminPasswordFile(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::optional<std::string> password;
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    static constexpr std::string_view kKey = "ISC_PASSWORD=";
    // rfind at position 0 is a starts-with test on the trimmed line, so a line such as "export
    // ISC_PASSWORD=x" does not match.
    if (line.rfind(kKey, 0) != 0) continue;
    std::string value = line.substr(kKey.size());
    // Strips one matching pair of quotes only: "abc" in double quotes gives abc, while an unclosed
    // or mismatched quote stays as written. An empty value gives an empty string, not nullopt.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    password = value;  // the last assignment wins, as in the shell
  }
  return password;
}

TDatabaseServerControl::TDatabaseServerControl(const TAppPaths& paths,
                                               const TInstallConfig& config,
                                               TOperatorMessages& messages,
                                               IOperatorQuestions& questions)
    : paths_(paths),
      config_(config),
      messages_(messages),
      questions_(questions),
      program_(paths.Tools() / kControlProgramName) {}

int TDatabaseServerControl::Control(const std::vector<std::string>& arguments) {
  // Called by its full path rather than from its own folder as the current
  // one: the current folder belongs to the whole process.
  std::vector<std::string> argv{program_.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string output;
  std::string errors;
  common::TRunOptions options;
  options.show = common::TShowMode::kHidden;
  options.output = &output;
  options.errors = &errors;
  // Standard output is captured and dropped. Standard error, when non-empty after trimming, is
  // logged together with the first argument, so callers always pass at least one argument.
  const int code = common::RunAndWait(argv, options);
  if (code < 0) {
    messages_.LiveLog("Could not run " + program_.string() + " " + arguments.front());
  } else if (!Trim(errors).empty()) {
    messages_.LiveLog(program_.filename().string() + " " + arguments.front() + ": " + Trim(errors));
  }
  return code;
}

bool TDatabaseServerControl::IsRunning() {
  // Non-zero means yes; a program that could not run says nothing.
  return Control({"running"}) > 0;
}

bool TDatabaseServerControl::StartAndWait() {
  // The exit code of "start" is ignored; only the later "running" answers decide the result.
  Control({"start"});
  for (int i = 0; i < kRunningQuestionsAfterStart; ++i) {
    std::this_thread::sleep_for(pollInterval_);
    if (IsRunning()) return true;
  }
  return false;
}

bool TDatabaseServerControl::StartServer() {
  std::error_code ec;
  // When the control program is missing, the operator may point to another copy. That copy
  // replaces program_ for every later call, and cancelling gives up at once.
  if (!fs::exists(program_, ec)) {
    runtime::TFileQuestion question;
    question.title = std::string("Моля, посочете къде се намира ") + kControlProgramName;
    question.filter = std::string(kControlProgramName) + "|" + kControlProgramName;
    question.initialFolder = program_.parent_path().string();
    const std::optional<std::string> chosen = questions_.OpenFile(question, std::nullopt);
    if (!chosen) return false;
    program_ = *chosen;
  }

  bool running = IsRunning();
  if (!running) {
    // A result of 0 or -1 (not installed, or not runnable) leads to "install" before the start.
    if (Control({"installed"}) <= 0) Control({"install"});
    running = StartAndWait();
  }
  int folderAsked = 0;
  // The default answer is yes only on the first round, so the headless program, which takes the
  // defaults, re-registers the server once and then gives up. The folder question offers the
  // system server folder as its default only on that round too.
  while (!running) {
    const bool known = questions_.YesNo(
        "Не успях да пусна InterBase сървъра!\r\nЗнаете ли в коя директория е инсталиран?",
        folderAsked == 0);
    if (!known) break;
    runtime::TFileQuestion question;
    question.title = "Посочете къде е инсталиран InterBase или Firebird";
    question.initialFolder = db::SystemFirebirdFolder().string();
    const std::optional<std::string> folder = questions_.ChooseFolder(
        question,
        folderAsked == 0 ? std::optional<std::string>(question.initialFolder) : std::nullopt);
    ++folderAsked;
    if (!folder) break;
    // The server is unregistered and registered again against the chosen folder before another
    // install and start.
    Control({"uninstall"});
    Control({"reguninstall"});
    Control({"reginstall", *folder});
    Control({"install"});
    running = StartAndWait();
  }
  if (running) messages_.LiveLog("The database server runs.");
  return running;
}

db::TServiceLogin TDatabaseServerControl::ConfiguredLogin() const {
  db::TServiceLogin login;
  login.userName = config_.AdminUser;
  login.password = config_.AdminPassword;
  if (login.password.empty()) {
    // The password file is read only when the configuration gives no administrator password.
    if (std::optional<std::string> fallback = ReadAdminPasswordFile(adminPasswordFile_)) {
      login.password = *fallback;
    }
  }
  return login;
}

bool TDatabaseServerControl::RegisterAccount() {
  db::TServiceLogin login = ConfiguredLogin();
  while (true) {
    std::string message;
    try {
      db::RegisterUser(login, config_.User, config_.Password);
      messages_.LiveLog("Database account " + config_.User + " registered with the server.");
      return true;
    } catch (const db::TDbError& error) {
      message = error.what();
    }
    // Only this refusal can lead to new credentials. The question defaults to no, so without an
    // operator the attempt ends here.
    if (Contains(message, "user name and password are not defined")) {
      // Headless: nobody could type the credentials, so do not ask for them.
      if (!questions_.YesNo("Нямам право да регистрирам потребител.\r\nИмате ли "
                            "администраторски акаунт за InterBase?",
                            false)) {
        messages_.LiveLog("Database account " + config_.User +
                          " not registered: the server refused the administrator login.");
        return false;
      }
      if (adminPrompt_) {
        if (std::optional<db::TServiceLogin> typed = adminPrompt_()) {
          login = *typed;
          continue;
        }
      }
      // With no prompt set, or a prompt that returned nullopt, the refusal is handled as a
      // cancellation and only logged.
      message = "Operation cancelled";
    }
    if (Contains(message, "Operation cancelled")) {
      messages_.LiveLog("Database account registration cancelled.");
      return false;
    }
    // Any other server error is shown to the operator and ends the attempt without a retry.
    questions_.Error("Грешка при регистриране на потребител в InterBase:\r\n" + message);
    return false;
  }
}

}  // namespace app
