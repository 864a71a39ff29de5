// How the tool reaches the database a command names with --db PATH and
// --user NAME: one place for every command.
#pragma once

#include <filesystem>
#include <string>

#include "db/Database.h"

namespace tool {

// The user as given, else $ISC_USER, else DIALTROVE.
std::string ToolUser(const std::string& given);

// The installation file of a local database: conf when given, else the
// dialtrove.conf of the installation whose data/ folder holds the file (the
// one in /etc for the data folder of the packaged layout);
// empty for a database on another host.
std::filesystem::path InstallationConfigOf(const std::string& database, const std::filesystem::path& conf = {});

// A local database of an installation whose dialtrove.conf says
// engine = server is held by the local server, which the embedded engine
// cannot open beside it: it goes through the server with the installation's
// account (the user given instead of the installation's, when one is given).
// Anything else is opened as named, as the user. Throws std::runtime_error
// when the installation file exists but cannot be read.
db::TConnectParams ToolConnectParams(const std::string& database, const std::string& user,
                                     const std::filesystem::path& conf = {});

}  // namespace tool
