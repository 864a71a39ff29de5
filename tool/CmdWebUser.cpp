// dialtrove-tool web-user: the accounts of the web view and its API.
#include <exception>
#include <iostream>
#include <string>

#include "db/Database.h"
#include "reports/Formats.h"
#include "tool/ToolCommand.h"
#include "tool/ToolDatabase.h"
#include "web/WebAccounts.h"

namespace tool {

namespace {

int RunWebUser(const std::vector<std::string>& args, TToolIo& io);

const TToolCommand kWebUserCommand{
    "web-user",
    "web-user --db PATH [--user NAME] add NAME --role viewer|admin [--groups LIST] | remove NAME | list | token NAME",
    "Keeps the accounts of the web view: add reads the password from the first line of standard input; "
    "a viewer with groups (a comma text of directory groups) sees only the calls of extensions and PIN "
    "codes in them. list prints name, role and groups, tab-separated. token makes a new API token for "
    "\"Authorization: Bearer\" and prints it: it is shown this once, only its digest is kept.",
    &RunWebUser};
const TToolCommandRegistrar kWebUser(kWebUserCommand);

int RunWebUser(const std::vector<std::string>& args, TToolIo& io) {
  std::string path, user, action, name, role, groups;
  // Tracks whether --groups was given at all, so that an empty "--groups ''" still counts for the
  // checks below.
  bool groupsGiven = false;
  // Valued options take the next word. The first of add, remove, list or token is the action, and
  // the first plain word after an action other than list is the name. For example, "--db d add bob
  // --role viewer" gives action add and name bob. Any other word, or a valued option with nothing
  // after it, is a usage error.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool valued = args[i] == "--db" || args[i] == "--user" || args[i] == "--role" || args[i] == "--groups";
    if (valued && i + 1 < args.size()) {
      const std::string& value = args[++i];
      if (args[i - 1] == "--db") path = value;
      if (args[i - 1] == "--user") user = value;
      if (args[i - 1] == "--role") role = value;
      if (args[i - 1] == "--groups") {
        groups = value;
        groupsGiven = true;
      }
    } else if (action.empty() && (args[i] == "add" || args[i] == "remove" || args[i] == "list" || args[i] == "token")) {
      action = args[i];
    } else if (!action.empty() && action != "list" && name.empty() && !valued) {
      name = args[i];
    } else {
      return UsageError(kWebUserCommand, io);
    }
  }
  if (path.empty() || action.empty() || (action != "list" && name.empty())) return UsageError(kWebUserCommand, io);
  // Every argument is checked before the database is opened, so a bad command line never connects.
  if (action != "add" && (!role.empty() || groupsGiven)) {
    io.err << "dialtrove-tool web-user: --role and --groups go with add\n";
    return 2;
  }
  std::optional<web::TRole> parsedRole;
  if (action == "add") {
    parsedRole = web::ParseRole(role);
    if (!parsedRole) {
      io.err << "dialtrove-tool web-user: --role: expected viewer or admin\n";
      return 2;
    }
    // An admin given --groups is refused even when the list is empty.
    if (*parsedRole == web::TRole::kAdmin && groupsGiven) {
      io.err << "dialtrove-tool web-user: --groups: an admin sees every call\n";
      return 2;
    }
  }
  try {
    db::TDatabase database(ToolConnectParams(path, user));
    web::TWebAccounts accounts(database);
    if (action == "add") {
      std::string password;
      // Only the first line is read, and a CR from CRLF input is dropped. If standard input is
      // empty, Add receives an empty string.
      std::getline(io.in, password);
      if (!password.empty() && password.back() == '\r') password.pop_back();
      accounts.Add(name, *parsedRole, reports::SplitCommaText(groups), password);
    } else if (action == "remove") {
      if (!accounts.Remove(name)) {
        io.err << "dialtrove-tool web-user: no such account: " << name << "\n";
        return 1;
      }
    } else if (action == "list") {
      for (const web::TWebUser& account : accounts.List()) {
        io.out << account.name << "\t" << web::RoleName(account.role) << "\t" << reports::JoinCommaText(account.groups)
               << "\n";
      }
    } else {
      // The only action left here is token.
      io.out << accounts.NewToken(name) << "\n";
    }
    database.Close();
    return 0;
  } catch (const web::TWebAccountError& error) {
    io.err << "dialtrove-tool web-user: " << error.what() << "\n";
    return 1;
  } catch (const db::TDbError& error) {
    io.err << "Database error with message:\n" << error.what() << "\n";
    return 1;
  } catch (const std::exception& error) {
    io.err << "dialtrove-tool web-user: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace

}  // namespace tool
