/*
 * Runs the command-line update. ParseArguments fills TOptions. RunSchemlift then checks the
 * version names and the database path, loads the patch index, and gets the metadata checksum by
 * running the SQL tool. It identifies or registers the version, and Update applies the chain of
 * patches toward the target. TSqlTool sends every run of the external tool through
 * common::RunAndWait, hidden, with its output collected and the password in the child's
 * environment. Each failure path returns one of the kExit codes.
 */
#include "schemlift/Schemlift.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "common/ExecExtern.h"
#include "schemlift/MetadataChecksum.h"
#include "schemlift/PatchChain.h"
#include "schemlift/PatchIndex.h"
#include "schemlift/PatchScramble.h"

namespace schemlift {

namespace fs = std::filesystem;

namespace {

constexpr const char* kReleaseDate = "2026-12-16";

// The optional fields stay empty when their switch is missing. Without a target the run only
// identifies or registers the version. user defaults to SYSDBA.
struct TOptions {
  std::string database;
  std::string host;
  std::string user = "SYSDBA";
  std::optional<std::string> password;
  std::optional<std::string> target;
  std::optional<std::string> registerAs;
  bool backup = false;
};

void PrintUsage(const std::string& ownName, std::ostream& out) {
  const std::string prefix = "  " + ownName + " ";
  const std::string indent(prefix.size(), ' ');
  out << "Versioning and update utility for InterBase/Firebird databases.\n"
      << "v2.0 " << kReleaseDate << "\n\n"
      << "USAGE:\n"
      << prefix << " -db <database> [-h[ost] <host name>]\n"
      << indent << "[-u[sername] <username> -p[assword] <password>]\n"
      << indent << "[-t[arget] <version>]\n"
      << indent << "[-r[egister] <new version>]\n"
      << indent << "[-b[ackup]]\n";
}

// Parses the arguments; nullopt after printing the message of a bad one.
std::optional<TOptions> ParseArguments(const std::vector<std::string>& args, std::ostream& err) {
  // In each entry exactly one of text and optional is set; ParseArguments writes the value through
  // that one.
  struct TSwitch {
    const char* shortName;
    const char* longName;
    std::string* text;
    std::optional<std::string>* optional;
  };
  TOptions options;
  const TSwitch switches[] = {
      {"-db", "-db", &options.database, nullptr},
      {"-h", "-host", &options.host, nullptr},
      {"-u", "-username", &options.user, nullptr},
      {"-p", "-password", nullptr, &options.password},
      {"-t", "-target", nullptr, &options.target},
      {"-r", "-register", nullptr, &options.registerAs},
  };
  // Every switch except -b takes the next argument as its value, even if that argument starts with
  // '-': "-p -t" sets the password to "-t". When a switch is given twice, the later value wins.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-b" || arg == "-backup") {
      options.backup = true;
      continue;
    }
    const TSwitch* match = nullptr;
    for (const TSwitch& candidate : switches) {
      // The loop does not stop at a match; the names in the table are distinct, so at most one
      // entry can match.
      if (arg == candidate.shortName || arg == candidate.longName) match = &candidate;
    }
    if (!match) {
      err << "Unknown parameter " << arg << ".\n";
      return std::nullopt;
    }
    // An empty value is refused just like a missing one, so "-db ''" gets the same message.
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      err << "Please specify a value for switch " << match->longName << ".\n";
      return std::nullopt;
    }
    const std::string& value = args[++i];
    if (match->text) {
      *match->text = value;
    } else {
      *match->optional = value;
    }
  }
  return options;
}

// Strips only trailing CR, LF, tab and space; it is used to tidy the tool's error output.
std::string Trimmed(std::string text) {
  while (!text.empty() && std::strchr("\r\n\t ", text.back())) text.pop_back();
  return text;
}

// The database's SQL tool, started hidden with its output collected.
class TSqlTool {
 public:
  // Uses the isql-fb in the tool folder when that file is executable; otherwise the bare name is
  // passed to RunAndWait.
  TSqlTool(const fs::path& toolFolder, const TOptions& options) : options_(options) {
    const fs::path own = toolFolder / "isql-fb";
    program_ = ::access(own.c_str(), X_OK) == 0 ? own.string() : std::string("isql-fb");
    // The password travels in the child's environment, never on a command
    // line that every user of the machine can read.
    if (options.password) environment_.push_back("ISC_PASSWORD=" + *options.password);
  }

  // The metadata script without system objects; throws with the tool's text.
  std::string ExtractMetadata() const {
    // Metadata extraction connects as "host:path" when a host is given, and by the plain path
    // otherwise.
    const std::string name = options_.host.empty() ? options_.database : options_.host + ":" + options_.database;
    std::string output;
    std::string errors;
    const int code = Run({program_, "-x", "-ch", "UTF8", "-u", options_.user, name}, &output, &errors);
    if (code != 0) throw std::runtime_error(Failure(code, errors));
    return output;
  }

  // Runs a script against the database (the plain path, also with a host).
  // A script that fails is a failed run: the tool stops at the first error
  // and the caller sees its text, instead of a half-applied patch that reads
  // as success.
  bool RunScript(const fs::path& script, std::ostream& err) const {
    std::string output;
    std::string errors;
    const int code = Run({program_, options_.database, "-ch", "UTF8", "-u", options_.user, "-bail", "-i",
                          script.string()},
                         &output, &errors);
    if (code == 0) return true;
    err << Failure(code, errors) << "\n";
    return false;
  }

 private:
  // Every run is hidden, collects both stdout and stderr, and adds the password variable (if any)
  // to the child's environment.
  int Run(const std::vector<std::string>& argv, std::string* output, std::string* errors) const {
    common::TRunOptions run;
    run.show = common::TShowMode::kHidden;
    run.output = output;
    run.errors = errors;
    run.environment = environment_;
    return common::RunAndWait(argv, run);
  }

  // An exit code of -1 is reported as a start failure. Otherwise the tool's own trimmed error text
  // is used, and the exit code only when that text is empty.
  std::string Failure(int code, const std::string& errors) const {
    if (code == -1) return program_ + ": the program could not be run.";
    const std::string text = Trimmed(errors);
    return text.empty() ? program_ + " ended with exit code " + std::to_string(code) + "." : text;
  }

  // A reference, not a copy: the TOptions must outlive the tool. RunSchemlift keeps them in its
  // local optional for the whole run.
  const TOptions& options_;
  std::string program_;
  std::vector<std::string> environment_;
};

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": " + std::strerror(errno));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error(file.string() + ": " + std::strerror(errno));
  return bytes;
}

// Seeks to offset 0 before each write, so the second call in RunScrambledPatch covers the first
// exactly; both buffers have the same size, so no old bytes are left at the end. An EINTR is
// retried. A write of zero bytes is treated as an error.
void WriteAll(int fd, const std::string& bytes, const std::string& name) {
  if (::lseek(fd, 0, SEEK_SET) != 0) throw std::runtime_error(name + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(name + ": " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
}

// Runs a scrambled patch: unscrambled into a private temporary file that is
// scrambled again and removed after the run.
bool RunScrambledPatch(const TSqlTool& sql, const fs::path& patch, std::ostream& err) {
  // Any exception from reading, creating or writing is turned into a message and a false result,
  // the same as a failed script.
  try {
    std::string bytes = ReadFile(patch);
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tmpXXXXXX";
    // mkostemp replaces the XXXXXX in name in place. O_CLOEXEC keeps the descriptor from being
    // inherited by the SQL tool's process.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) throw std::runtime_error(name + ": " + std::strerror(errno));
    // The destructor closes and unlinks on every way out of the try block, including a throw from
    // WriteAll. It holds a reference to name, which lives longer than it does.
    struct TRemove {
      int fd;
      const std::string& name;
      ~TRemove() {
        ::close(fd);
        ::unlink(name.c_str());
      }
    } remove{fd, name};
    ScramblePatch(bytes);
    WriteAll(fd, bytes, name);
    const bool ran = sql.RunScript(name, err);
    // Scrambled again and written back over the same bytes, so the file's contents are no longer
    // plain before it is unlinked.
    ScramblePatch(bytes);
    WriteAll(fd, bytes, name);
    return ran;
  } catch (const std::exception& error) {
    err << error.what() << "\n";
    return false;
  }
}

int Update(const TOptions& options, const fs::path& patches, const TSqlTool& sql, const std::string& current,
           std::ostream& out, std::ostream& err) {
  // Only called when a target was given; RunSchemlift returns earlier otherwise.
  const std::string& target = *options.target;
  if (current == target) {
    out << "Database version is already " << target << ".\n";
    return kExitAlreadyThere;
  }
  // The chain lists versions from current to target, both ends included; each neighbouring pair is
  // one patch.
  const auto chain = FindPatchChain(patches, current, target);
  if (!chain) {
    err << "Necessary patch file(s) not found.\n";
    return kExitNoPatches;
  }
  const fs::path database = options.database;
  fs::path backup = database;
  backup += ".old";
  if (options.backup) {
    std::error_code error;
    // Any earlier .old copy is overwritten. The backup is made before the first patch runs.
    fs::copy_file(database, backup, fs::copy_options::overwrite_existing, error);
    if (error) {
      err << "Error creating backup copy.\n";
      return kExitFailed;
    }
  }
  bool failed = false;
  // Stops at the first failed patch. Steps already applied have been reported and stay applied
  // unless the backup is restored below.
  for (size_t i = 0; i + 1 < chain->size() && !failed; ++i) {
    const std::string& from = (*chain)[i];
    const std::string& to = (*chain)[i + 1];
    // Dereferenced without a check, so every neighbouring pair of the chain must have a patch
    // file.
    const fs::path patch = *FindPatch(patches, from, to);
    const bool ran = patch.extension() == ".dat" ? RunScrambledPatch(sql, patch, err) : sql.RunScript(patch, err);
    if (ran) {
      out << "Database version changed from " << from << " to " << to << ".\n";
    } else {
      failed = true;
    }
  }
  if (!failed) return kExitSuccess;
  // With a backup, the database is deleted and the copy renamed back. Both calls share one
  // error_code, so only the rename's outcome is reported. Without a backup, the database stays at
  // the last version reached.
  if (options.backup) {
    std::error_code error;
    fs::remove(database, error);
    fs::rename(backup, database, error);
    if (error) err << backup.string() << ": " << error.message() << "\n";
  }
  err << "Failed applying update.\n";
  return kExitFailed;
}

}  // namespace

// Checks run in this order: no arguments, bad switches, no database, invalid version names,
// missing file. Only then is the external tool started.
int RunSchemlift(const std::vector<std::string>& args, const TSchemliftSetup& setup, std::ostream& out,
                 std::ostream& err) {
  if (args.empty()) {
    PrintUsage(setup.ownName, out);
    return kExitUsage;
  }
  std::optional<TOptions> options = ParseArguments(args, err);
  if (!options) return kExitUsage;
  if (options->database.empty()) {
    PrintUsage(setup.ownName, out);
    return kExitUsage;
  }
  // Both names are checked before anything is touched, because each one becomes a file or index
  // key.
  for (const std::optional<std::string>* version : {&options->target, &options->registerAs}) {
    if (*version && !IsVersionName(**version)) {
      err << "Invalid version name " << **version << ".\n";
      return kExitUsage;
    }
  }
  std::error_code error;
  // The absolute, normalised path replaces the argument. It appears in messages, and the SQL tool
  // receives it through the TOptions reference that TSqlTool keeps.
  const fs::path database = fs::absolute(options->database, error).lexically_normal();
  options->database = database.string();
  if (error || !fs::is_regular_file(database, error)) {
    err << "Error: File not found: " << options->database << ".\n";
    return kExitNoDatabase;
  }

  const fs::path patches = setup.toolFolder / "Patches";
  const fs::path indexFile = patches / "patches.ini";
  const TSqlTool sql(setup.toolFolder, *options);
  TPatchIndex index;
  std::int32_t checksum = 0;
  // Loading the index and extracting the checksum share one try block, so a broken index file also
  // exits with kExitNoChecksum.
  try {
    index = TPatchIndex::Load(indexFile);
    checksum = MetadataChecksum(sql.ExtractMetadata());
  } catch (const std::exception& failure) {
    err << failure.what() << "\n";
    err << "Failed retrieving version checksum.\n";
    return kExitNoChecksum;
  }

  std::string current;
  const std::optional<std::string> known = index.VersionOf(checksum);
  if (!options->registerAs) {
    if (!known) {
      err << "Unknown database version.\n";
      return kExitUnknownVersion;
    }
    current = *known;
    out << "Current version: " << current << "\n";
  } else {
    // With -r, the given name is the starting version for an update even when the checksum is
    // already listed under another name; in that case the index is left unchanged.
    current = *options->registerAs;
    if (known) {
      out << "Already registered as version " << *known << "\n";
    } else {
      index.Register(current, checksum);
      try {
        // The index is saved only when a new entry was added. A failed save ends the run before
        // any update.
        index.Save(indexFile);
      } catch (const std::exception& failure) {
        err << failure.what() << "\n";
        return kExitFailed;
      }
      out << "Registered new version " << current << "\n";
    }
  }
  // Flushed so the version messages are out before the patch runs start.
  out.flush();
  if (!options->target) return kExitSuccess;
  return Update(*options, patches, sql, current, out, err);
}

}  // namespace schemlift
