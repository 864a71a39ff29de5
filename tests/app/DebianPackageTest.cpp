// The Debian package built by CPack: control fields, contents and their
// modes, the service unit, the maintainer scripts, and the unpacked programs
// finding their files in the packaged layout (a PBX on loopback TCP sends a
// call, the program stores it in /var/lib/dialtrove of the unpacked tree).
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calls/CallString.h"
#include "common/DateTime.h"
#include "common/ExecExtern.h"
#include "db/SchemaVersion.h"
#include "tests/support/InstalledProgram.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ReadFile;

struct TRun {
  int status = -1;
  std::string out;
};

// Runs argv to completion and points both the output and the error stream at the same string, so a
// failure message shows everything the command printed, not only its exit status.
TRun RunCommand(const std::vector<std::string>& argv) {
  TRun run;
  common::TRunOptions options;
  options.output = &run.out;
  options.errors = &run.out;
  run.status = common::RunAndWait(argv, options);
  return run;
}

// Checks each PATH folder for an executable with this name. An unset PATH counts as empty, so the
// answer is false, and empty entries are skipped rather than read as the current folder.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && ::access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Returns the entries directly inside folder, without recursion, whose extension equals the given
// one, dot included (for example ".sql"). They are sorted by path, so callers can rely on name
// order, as the patch chain below does.
std::vector<fs::path> Glob(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// One entry of "dpkg-deb -c": mode text, owner/group and the path without "./".
struct TEntry {
  // The listing's first column, such as "-rw-r--r--" or "drwxr-xr-x"; its first character tells a
  // folder from a file.
  std::string mode;
  // The owner/group column as printed, such as "root/root".
  std::string owner;
};

// Built once for the whole binary: the package, its listing, its control
// files and the unpacked tree.
class TPackage : public ::testing::Environment {
 public:
  // Either sets skip when the dpkg tools are absent or builds the package into a fresh temporary
  // folder and fills every field. Problems are stored in failure rather than asserted, so each
  // test can report them from its own SetUp.
  void SetUp() override {
    if (!OnPath("dpkg-deb") || !OnPath("dpkg-shlibdeps")) {
      skip = "dpkg-deb or dpkg-shlibdeps not found (package dpkg-dev): the Debian package is not "
             "built or checked here";
      return;
    }
    // mkdtemp rewrites the X's in place, so the pattern must be a writable array and not a string
    // literal.
    char pattern[] = "/tmp/dt-package-XXXXXX";
    folder = ::mkdtemp(pattern);
    // The build folder's CPack configuration is used with -B, so the package lands in the
    // temporary folder and nowhere in the build tree.
    const TRun cpack = RunCommand({DT_CPACK_COMMAND, "--config", std::string(DT_BUILD_DIR) + "/CPackConfig.cmake",
                            "-B", folder.string()});
    // Only one .deb is expected here; if several appeared, the last one the iterator yields would
    // be kept.
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".deb") deb = entry.path();
    }
    // A non-zero cpack status and a missing .deb are both failures, and either way the message
    // carries cpack's combined output.
    if (cpack.status != 0 || deb.empty()) {
      failure = "cpack failed:\n" + cpack.out;
      return;
    }
    const TRun listing = RunCommand({"dpkg-deb", "-c", deb.string()});
    // drwxr-xr-x root/root         0 2026-12-17 14:00 ./usr/bin/
    const std::regex line(R"(^(\S+)\s+(\S+)\s+\d+\s+\S+\s+\S+\s+\./(.*?)/?(?: -> .*)?$)");
    std::istringstream lines(listing.out);
    for (std::string text; std::getline(lines, text);) {
      std::smatch m;
      // Lines that do not match are ignored, and so is the bare "./" root, whose path group is
      // empty.
      if (std::regex_match(text, m, line) && !m[3].str().empty()) entries[m[3].str()] = {m[1].str(), m[2].str()};
    }
    // Both folders sit inside the temporary folder, so TearDown's single remove_all also clears
    // them.
    control = folder / "control";
    root = folder / "root";
    // -e extracts the control files (maintainer scripts, md5sums) and -x unpacks the data tree.
    // Because of the short-circuit, -x is not tried once -e has failed.
    if (RunCommand({"dpkg-deb", "-e", deb.string(), control.string()}).status != 0 ||
        RunCommand({"dpkg-deb", "-x", deb.string(), root.string()}).status != 0) {
      failure = "dpkg-deb could not unpack " + deb.string();
    }
  }
  // This also removes whatever the tests wrote below the folder, such as the unpacked var tree and
  // stderr.txt. The folder is empty when SetUp skipped, so nothing is removed then.
  void TearDown() override {
    if (!folder.empty()) fs::remove_all(folder);
  }

  // SetUp returns as soon as it sets skip, so skip and failure are never both set.
  std::string skip;
  std::string failure;
  fs::path folder, deb, control, root;
  // Keyed by the package path without "./" or a trailing slash; folders appear too, for example
  // "usr/bin".
  std::map<std::string, TEntry> entries;
};

// Set by main before the tests run; after AddGlobalTestEnvironment, googletest owns the object.
TPackage* package = nullptr;

class DebianPackageTest : public ::testing::Test {
 protected:
  // Skip is checked before failure, so a machine without dpkg-dev skips every test instead of
  // failing them.
  void SetUp() override {
    if (!package->skip.empty()) GTEST_SKIP() << package->skip;
    ASSERT_TRUE(package->failure.empty()) << package->failure;
  }
  static const std::map<std::string, TEntry>& Entries() { return package->entries; }
  // Reads one control field with dpkg-deb -f and strips trailing newlines and spaces; a multi-line
  // field such as Description keeps its inner newlines. Because RunCommand merges both streams,
  // any error text from dpkg-deb would end up in the value.
  static std::string Field(const std::string& name) {
    const TRun run = RunCommand({"dpkg-deb", "-f", package->deb.string(), name});
    std::string value = run.out;
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    return value;
  }
};

TEST_F(DebianPackageTest, ControlFieldsNameVersionAndDependencies) {
  EXPECT_EQ(Field("Package"), "dialtrove");
  EXPECT_EQ(Field("Version"), DT_PACKAGE_VERSION);
  const TRun arch = RunCommand({"dpkg", "--print-architecture"});
  // dpkg's output keeps its newline, so one is appended to the field rather than stripped from the
  // output.
  EXPECT_EQ(Field("Architecture") + "\n", arch.out);
  EXPECT_EQ(package->deb.filename().string(),
            std::string("dialtrove_") + DT_PACKAGE_VERSION + "_" + Field("Architecture") + ".deb");
  EXPECT_EQ(Field("Section"), "comm");
  EXPECT_EQ(Field("Priority"), "optional");
  EXPECT_TRUE(std::regex_search(Field("Maintainer"), std::regex(R"(^.+ <[^ >]+@[^ >]+>$)"))) << Field("Maintainer");
  const std::string description = Field("Description");
  // The text before the first newline is the synopsis; the extended description follows on lines
  // that begin with a space.
  EXPECT_EQ(description.substr(0, description.find('\n')), "call accounting for office telephone exchanges (PBXs)");
  EXPECT_NE(description.find("\n Dialtrove captures"), std::string::npos) << description;
  // atoi gives 0 for a missing or non-numeric field, so that case fails the comparison as well.
  EXPECT_GT(std::atoi(Field("Installed-Size").c_str()), 1000);

  // dpkg-shlibdeps' libraries, and what the programs start rather than link.
  const std::string depends = Field("Depends");
  // Each comma-separated item is cut down to its package name: " libc6 (>= 2.34)" loses its
  // leading space and then everything from the first space, leaving "libc6". With alternatives
  // such as "a | b", only "a" is kept.
  std::set<std::string> names;
  std::istringstream list(depends);
  for (std::string item; std::getline(list, item, ',');) {
    item.erase(0, item.find_first_not_of(' '));
    names.insert(item.substr(0, item.find(' ')));
  }
  for (const char* dependency : {"libc6", "libstdc++6", "libqt6core6", "libqt6widgets6", "libqt6network6",
                                 "libfbclient2", "libpcre2-8-0", "libzip4", "libssl3", "firebird3.0-server-core",
                                 "firebird3.0-utils", "adduser", "libqt6svg6"}) {
    EXPECT_TRUE(names.count(dependency)) << dependency << " missing in Depends: " << depends;
  }
}

TEST_F(DebianPackageTest, ContentsFollowTheDebianLayoutWithDebianModes) {
  // DT_SOURCE_DIR is a compile definition; the expected file list is derived from the source tree,
  // so adding a patch, preset, help page or translation needs no change here.
  const std::string source = DT_SOURCE_DIR;
  // path -> mode
  std::map<std::string, std::string> expected = {
      {"usr/bin/dialtrove", "-rwxr-xr-x"},
      {"usr/bin/dialtrove-tool", "-rwxr-xr-x"},
      {"usr/lib/dialtrove/schemlift", "-rwxr-xr-x"},
      {"usr/lib/dialtrove/delaunch", "-rwxr-xr-x"},
      {"usr/lib/dialtrove/fbcontrol", "-rwxr-xr-x"},
      {"usr/lib/dialtrove/Patches/patches.ini", "-rw-r--r--"},
      {"usr/share/dialtrove/data/DIALTROVE.FDB.NEW", "-rw-r--r--"},
      {"usr/share/doc/dialtrove/copyright", "-rw-r--r--"},
      {"usr/share/doc/dialtrove/changelog.gz", "-rw-r--r--"},
      {"usr/share/doc/dialtrove/html/index.html", "-rw-r--r--"},
      {"usr/share/man/man1/dialtrove.1.gz", "-rw-r--r--"},
      {"usr/share/man/man1/dialtrove-tool.1.gz", "-rw-r--r--"},
      {"usr/share/applications/dialtrove.desktop", "-rw-r--r--"},
      {"usr/share/icons/hicolor/scalable/apps/dialtrove.svg", "-rw-r--r--"},
      {"usr/share/doc-base/dialtrove", "-rw-r--r--"},
      {"lib/systemd/system/dialtrove.service", "-rw-r--r--"},
  };
  // Whatever the tree holds today: every schema version's patch, every
  // shipped preset, help page and translation.
  std::string previous = "004";
  // Each patch file is named after the version it reaches, and it is expected under that version's
  // folder, named after the version before it. With 005.sql and 006.sql, the entries are
  // Patches/005/004.sql and Patches/006/005.sql, and previous ends as "006". The chain is only
  // right because Glob sorts by name.
  for (const fs::path& patch : Glob(source + "/db/patches", ".sql")) {
    const std::string version = patch.stem().string();
    expected["usr/lib/dialtrove/Patches/" + version + "/" + previous + ".sql"] = "-rw-r--r--";
    previous = version;
  }
  // After the loop, previous holds the newest patch's version, which must equal the schema version
  // the code was built with.
  EXPECT_EQ(previous, db::kSchemaVersion);
  for (const fs::path& preset : Glob(source + "/reports/presets", ".rpc")) {
    expected["usr/share/dialtrove/reports/" + preset.filename().string()] = "-rw-r--r--";
  }
  for (const fs::path& page : Glob(source + "/help", ".html")) {
    expected["usr/share/doc/dialtrove/html/" + page.filename().string()] = "-rw-r--r--";
  }
  for (const fs::path& ts : Glob(source + "/translations", ".ts")) {
    // Each .ts source is expected as a compiled .qm file with the same stem.
    expected["usr/share/dialtrove/translations/" + ts.stem().string() + ".qm"] = "-rw-r--r--";
  }
  // Only presence and mode are checked here; owners and any unexpected extra files are checked in
  // the loop over all entries.
  for (const auto& [path, mode] : expected) {
    const auto found = Entries().find(path);
    if (found == Entries().end()) {
      ADD_FAILURE() << path << " is not in the package";
    } else {
      EXPECT_EQ(found->second.mode, mode) << path;
    }
  }

  // Nothing outside the package's places; everything root's; folders 0755;
  // nothing of the installation folder's own (its writable folders, the
  // unit with the folder's path, the service installer).
  const std::vector<std::string> places = {
      "usr/bin/", "usr/lib/dialtrove/", "usr/share/dialtrove/", "usr/share/doc/dialtrove/",
      "usr/share/man/man1/", "usr/share/applications/", "usr/share/icons/hicolor/", "usr/share/doc-base/",
      "lib/systemd/system/"};
  for (const auto& [path, entry] : Entries()) {
    SCOPED_TRACE(path);
    EXPECT_EQ(entry.owner, "root/root");
    // Folders are checked for 0755 and then skipped, so parent folders such as "usr" need not be
    // listed in places.
    if (entry.mode[0] == 'd') {
      EXPECT_EQ(entry.mode, "drwxr-xr-x");
      continue;
    }
    EXPECT_TRUE(entry.mode == "-rw-r--r--" || entry.mode == "-rwxr-xr-x") << entry.mode;
    bool placed = false;
    // rfind(place, 0) == 0 is a prefix test: the path must begin with one of the allowed places.
    for (const std::string& place : places) placed = placed || path.rfind(place, 0) == 0;
    EXPECT_TRUE(placed);
    const std::string name = fs::path(path).filename().string();
    EXPECT_NE(name, "install-service");
    EXPECT_EQ(path.find("dialtrove-tree"), std::string::npos);
    if (path.rfind("usr/bin/", 0) == 0) {
      EXPECT_TRUE(name == "dialtrove" || name == "dialtrove-tool");
    }
  }
  // Keys carry no trailing slash, so "var" matches a top-level var folder itself.
  for (const char* folder : {"usr/share/dialtrove/logs", "usr/share/dialtrove/dump", "usr/share/dialtrove/archives",
                             "var", "etc", "opt"}) {
    EXPECT_EQ(Entries().count(folder), 0u) << folder;
  }

  // The programs are stripped; every file matches the package's md5sums.
  const TRun file = RunCommand({"file", "-L", (package->root / "usr/bin/dialtrove").string()});
  // The stripped check runs only when the file command could run; otherwise it is silently left
  // out.
  if (file.status == 0) {
    EXPECT_NE(file.out.find(", stripped"), std::string::npos) << file.out;
  }
  const std::string sums = ReadFile(package->control / "md5sums");
  ASSERT_FALSE(sums.empty());
  std::istringstream sumLines(sums);
  size_t listed = 0;
  // Each md5sums line is 32 hex digits, two spaces and the relative path, so substr(34) gives the
  // path. listed counts the lines.
  for (std::string text; std::getline(sumLines, text); ++listed) {
    const std::string path = text.substr(34);
    EXPECT_TRUE(Entries().count(path)) << "md5sums lists " << path;
  }
  std::string check;
  common::TRunOptions options;
  options.output = &check;
  options.errors = &check;
  // md5sum runs from the unpacked root because the listed paths are relative to it; --quiet prints
  // only mismatches, and those are collected in check.
  const std::string command = "cd '" + package->root.string() + "' && md5sum --quiet -c '" +
                              (package->control / "md5sums").string() + "'";
  EXPECT_EQ(common::RunAndWait({"sh", "-c", command}, options), 0) << check;
  size_t files = 0;
  for (const auto& [path, entry] : Entries()) files += entry.mode[0] == '-';
  // Entries whose mode starts with '-' are the regular files, so together with the lookup above
  // this means each file has exactly one sum, with no more and no fewer lines.
  EXPECT_EQ(listed, files);
}

// The package runs the unit of the installation folder with its own paths:
// every other line, the whole sandbox, stays as it is.
TEST_F(DebianPackageTest, ServiceUnitIsTheHardenedOneWithThePackagePaths) {
  const std::string unit = ReadFile(package->root / "lib/systemd/system/dialtrove.service");
  EXPECT_NE(unit.find("\nExecStart=/usr/bin/dialtrove --headless\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nWorkingDirectory=/var/lib/dialtrove\n"), std::string::npos);
  EXPECT_NE(unit.find("\nReadWritePaths=/var/lib/dialtrove /var/log/dialtrove /etc/dialtrove\n"), std::string::npos);
  EXPECT_EQ(unit.find("/opt/dialtrove"), std::string::npos);
  std::istringstream source(ReadFile(fs::path(DT_SOURCE_DIR) / "app/dialtrove.service"));
  int settings = 0;
  for (std::string line; std::getline(source, line);) {
    // Source lines mentioning /opt/dialtrove are the ones the package swaps for its own paths;
    // every other non-comment, non-blank line must appear verbatim.
    if (line.empty() || line[0] == '#' || line.find("/opt/dialtrove") != std::string::npos) continue;
    EXPECT_NE(unit.find("\n" + line + "\n"), std::string::npos) << line;
    ++settings;
  }
  // Requiring over 30 lines keeps an empty or unreadable source unit from passing the loop without
  // checking anything.
  EXPECT_GT(settings, 30);
  for (const char* setting : {"User=dialtrove", "SupplementaryGroups=dialout", "ProtectSystem=strict",
                              "NoNewPrivileges=yes", "WantedBy=multi-user.target"}) {
    EXPECT_NE(unit.find(std::string("\n") + setting + "\n"), std::string::npos) << setting;
  }
  const std::string desktop = ReadFile(package->root / "usr/share/applications/dialtrove.desktop");
  EXPECT_NE(desktop.find("\nExec=dialtrove\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nIcon=dialtrove\n"), std::string::npos);
  if (OnPath("desktop-file-validate")) {
    const TRun validate =
        RunCommand({"desktop-file-validate", (package->root / "usr/share/applications/dialtrove.desktop").string()});
    EXPECT_EQ(validate.status, 0) << validate.out;
  }
}

TEST_F(DebianPackageTest, MaintainerScriptsAreValidShellAndKnowTheSchemaVersion) {
  for (const char* script : {"preinst", "postinst", "prerm", "postrm"}) {
    SCOPED_TRACE(script);
    const fs::path file = package->control / script;
    ASSERT_TRUE(fs::exists(file));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The 07777 mask also takes in the setuid, setgid and sticky bits, so all of them must be
    // clear.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_NE(text.find("\nset -e\n"), std::string::npos);
    // Any '@' counts as a configure placeholder that was never filled in.
    EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder left unfilled";
    // sh -n only parses the script and runs none of its commands.
    const TRun syntax = RunCommand({"sh", "-n", file.string()});
    EXPECT_EQ(syntax.status, 0) << syntax.out;
    if (OnPath("checkbashisms")) {
      const TRun bashisms = RunCommand({"checkbashisms", file.string()});
      EXPECT_EQ(bashisms.status, 0) << bashisms.out;
    }
  }
  const std::string postinst = ReadFile(package->control / "postinst");
  EXPECT_NE(postinst.find("\ntarget=" + std::string(db::kSchemaVersion) + "\n"), std::string::npos);
  const std::string postrm = ReadFile(package->control / "postrm");
  EXPECT_NE(postrm.find("rm -rf /var/lib/dialtrove /var/log/dialtrove /etc/dialtrove"), std::string::npos);
}

// The unpacked programs find their files in the packaged layout below the
// folder they were unpacked into: the first start copies the shipped
// database into var/lib, makes etc/dialtrove/dialtrove.conf and logs into
// var/log; a call from a TCP PBX lands in var/lib's day file and database.
TEST_F(DebianPackageTest, UnpackedProgramsRunFromThePackagedLayout) {
  const fs::path root = package->root;
  const fs::path tool = root / "usr/bin/dialtrove-tool";
  const fs::path shipped = root / "usr/share/dialtrove/data/DIALTROVE.FDB.NEW";
  const fs::path database = root / "var/lib/dialtrove/data/DIALTROVE.FDB";
  ::setenv("DIALTROVE_FIREBIRD_ROOT", (package->folder / "firebird").c_str(), 1);

  // Settings go into the unpacked shipped database, which the start copies.
  const int port = testsupport::FreePort();
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"socket_active", "1"}, {"app_is_server", "1"}, {"socket_info", "127.0.0.1:" + std::to_string(port)}}) {
    const TRun set = RunCommand({tool.string(), "setting", "--db", shipped.string(), "Receiver", key, value});
    ASSERT_EQ(set.status, 0) << set.out;
  }

  // The child appends its standard error to a file in the temporary folder and execs the unpacked
  // program; status 127 means the exec itself failed.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string err = (package->folder / "stderr.txt").string();
    std::freopen(err.c_str(), "a", stderr);
    const std::string program = (root / "usr/bin/dialtrove").string();
    ::execl(program.c_str(), program.c_str(), "--headless", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // A negative descriptor means no connection within 60 s. The program is killed before the
  // assertion ends the test, so it does not outlive it.
  const int fd = testsupport::ConnectWithin(port, 60s);
  if (fd < 0) testsupport::KillProgram(pid);
  ASSERT_GE(fd, 0) << ReadFile(package->folder / "stderr.txt");
  calls::TCallString schema;
  ASSERT_TRUE(schema.LoadSchema(calls::kDefaultCallStringSchema));
  calls::TCallData call;
  call.DateTime = *common::EncodeDate(2026, 12, 17) + 0.5;
  call.Duration = 120;
  call.Phone = "0888123456";
  call.Extension = "214";
  call.CallType = "1";
  const std::string line = schema.Render(call);
  // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE in the test
  // process.
  ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
  const fs::path dump = root / "var/lib/dialtrove/dump";
  // Polls until some dump file other than invalid.txt holds the rendered line verbatim, or 60 s
  // pass.
  const bool received = testsupport::WaitUntil(
      [&] {
        for (const auto& entry : fs::directory_iterator(dump)) {
          if (entry.path().filename() != "invalid.txt" &&
              ReadFile(entry.path()).find(line) != std::string::npos) {
            return true;
          }
        }
        return false;
      },
      60s);
  // The socket is closed only after the stop, so the program does not see the PBX hang up while it
  // is still running; a negative status means it did not end and must be killed.
  const int status = testsupport::StopProgram(pid, 60s);
  ::close(fd);
  if (status < 0) testsupport::KillProgram(pid);
  EXPECT_TRUE(received) << ReadFile(package->folder / "stderr.txt");
  EXPECT_EQ(status, 0) << ReadFile(package->folder / "stderr.txt");

  const std::string log = ReadFile(root / "var/log/dialtrove/application.log");
  EXPECT_NE(log.find("Application starting... done"), std::string::npos) << log;
  EXPECT_NE(log.find("Application shutting down... done"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(database));
  EXPECT_TRUE(fs::exists(shipped)) << "the shipped database is copied, not moved";
  struct stat info {};
  ASSERT_EQ(::stat((root / "etc/dialtrove/dialtrove.conf").c_str(), &info), 0);
  // The config file must be exactly 0600, while the database only needs every "other" permission
  // bit cleared.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(database.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0007, 0u) << "the database is not for every user";
  EXPECT_FALSE(fs::exists(root / "usr/share/dialtrove/logs"));

  // The call is stored; schemlift finds its patch index in usr/lib/dialtrove.
  const TRun report = RunCommand({tool.string(), "report", "--db", database.string(), "--format", "csv"});
  EXPECT_EQ(report.status, 0) << report.out;
  EXPECT_NE(report.out.find("0888123456"), std::string::npos) << report.out;
  const TRun version = RunCommand({(root / "usr/lib/dialtrove/schemlift").string(), "-db", database.string(), "-u", "DIALTROVE"});
  EXPECT_NE(version.out.find("Current version: " + std::string(db::kSchemaVersion)), std::string::npos) << version.out;
  // The tool seals a secret with the key of etc/dialtrove/dialtrove.conf,
  // which it finds for the database in var/lib.
  const TRun secret =
      RunCommand({tool.string(), "setting", "--db", database.string(), "DefinitySerialTerminal", "login_pass", "s3cret"});
  EXPECT_EQ(secret.status, 0) << secret.out;
  const TRun back = RunCommand({tool.string(), "setting", "--db", database.string(), "DefinitySerialTerminal", "login_pass"});
  EXPECT_EQ(back.out, "s3cret\n");
}

}  // namespace

// Registering the environment before RUN_ALL_TESTS makes the package build once before any test
// and be removed after all of them; googletest deletes the environment, so main does not.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  package = new TPackage;
  ::testing::AddGlobalTestEnvironment(package);
  return RUN_ALL_TESTS();
}
