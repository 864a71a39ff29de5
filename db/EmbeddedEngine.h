// The embedded engine's own root folder.
//
// Firebird's embedded engine opens a database file exclusively per process in
// its default server mode, but the program, the update tool and isql-fb must
// open the same file at once. So every one of them points the FIREBIRD
// environment variable at a root folder whose firebird.conf runs the engine as
// SuperClassic; the folder's other entries link to the system's installation
// (plugins, intl, firebird.msg, ...).
//
// Not thread-safe against a concurrent first use of the client library: call
// it at start-up, before the first attachment (TDatabase does so itself for a
// local path). Safe for several processes preparing the same folder at once.
#pragma once

#include <filesystem>

namespace db {

// $DIALTROVE_FIREBIRD_ROOT when set, else <temporary folder>/dialtrove-firebird-<uid>.
std::filesystem::path EmbeddedEngineRoot();

// The system's Firebird folder whose entries the root links to
// ($DIALTROVE_FIREBIRD_SYSTEM when set, else the one found at build time).
std::filesystem::path SystemFirebirdFolder();

// Creates or repairs the root folder and sets FIREBIRD to it (and
// FIREBIRD_LOCK to its "lock" folder) for this process and the programs it
// starts. Returns the folder. Throws std::runtime_error
// when the folder cannot be prepared (also when it exists but is not ours).
std::filesystem::path PrepareEmbeddedEngine();

}  // namespace db
