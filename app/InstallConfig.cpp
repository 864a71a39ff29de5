/*
 * Reads, parses and writes the installation's key = value file. ReadConfigFile loads the raw text,
 * returning nothing when the file is missing and throwing on any other failure. ParseInstallConfig
 * turns that text into a TInstallConfig line by line, and InstallConfigText renders one back in a
 * form the parser accepts. LoadInstallConfig fills in a generated password and settings key where
 * they are missing and persists them through SaveInstallConfig, which replaces the file via a
 * fresh temporary beside it; ReadInstallConfig only reads.
 */
#include "app/InstallConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>

#include "pbx/SecretBox.h"

namespace app {

namespace {

// Far above any real file: a larger one is not ours.
constexpr std::size_t kMaxConfigSize = 64 * 1024;

// Strips spaces, tabs and carriage returns from both ends, so CRLF lines parse like LF ones: "  a
// \r" gives "a", and an all-blank line gives an empty view.
std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Exactly 64 characters, each a hex digit of either case; 63 or 65 digits fail.
bool IsHexKey(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// Draws 8 characters from an alphabet without I, O, l, 0 or 1. Because sizeof counts the
// terminating NUL, the last valid index is sizeof - 2 (57 characters, indices 0..56).
std::string NewPassword() {
  static constexpr char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string password;
  // Firebird's legacy user manager reads 8 characters of a password.
  for (int i = 0; i < 8; ++i) password += kChars[pick(device)];
  return password;
}

[[noreturn]] void Unreadable(const std::filesystem::path& file, int error) {
  throw std::runtime_error(std::string(kConfigUnreadableText) + file.string() + " (" + std::strerror(error) + ")");
}

// The whole file, or nothing when it does not exist.
std::optional<std::string> ReadConfigFile(const std::filesystem::path& file, const TConfigOpen& open) {
  // A supplied open hook replaces ::open. Only ENOENT counts as absent; any other failure, such as
  // EACCES, throws and leaves the file untouched.
  const int fd = open ? open(file.c_str()) : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    Unreadable(file, errno);
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // errno is copied before close, which may overwrite it.
      const int error = errno;
      ::close(fd);
      Unreadable(file, error);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // Checked after each append, so a 65536-byte file is accepted and one of 65537 bytes throws as
    // soon as the total passes the limit.
    if (text.size() > kMaxConfigSize) {
      ::close(fd);
      throw std::runtime_error(file.string() + " is too large to be an installation file.");
    }
  }
  ::close(fd);
  return text;
}

}  // namespace

TInstallConfig ParseInstallConfig(std::string_view text, const std::string& name) {
  TInstallConfig config;
  // Counts every line, blank and comment lines included, so error messages name the real line of
  // the file.
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    // A last line without a newline is still parsed, while text ending in a newline stops without
    // an extra empty line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    const std::string where = name + ":" + std::to_string(number) + ": ";
    if (eq == std::string_view::npos) throw std::runtime_error(where + "expected key = value");
    const std::string_view key = Trim(line.substr(0, eq));
    // Only the first '=' splits, so "password = a=b" gives the value "a=b"; a key given twice
    // keeps its last value.
    const std::string value(Trim(line.substr(eq + 1)));
    if (key == "user") {
      config.User = value;
    } else if (key == "password") {
      config.Password = value;
    } else if (key == "admin_user") {
      config.AdminUser = value;
    } else if (key == "admin_password") {
      config.AdminPassword = value;
    } else if (key == "engine") {
      if (value != "embedded" && value != "server") {
        throw std::runtime_error(where + "engine is \"embedded\" or \"server\"");
      }
      config.UseServer = value == "server";
    } else if (key == "settings_key") {
      // Empty: none yet (one is made); anything else must be a whole key.
      if (!value.empty() && !IsHexKey(value)) throw std::runtime_error(where + "settings_key is 64 hex digits");
      config.SettingsKey = value;
    }
  }
  return config;
}

std::optional<TInstallConfig> ReadInstallConfig(const std::filesystem::path& file) {
  const std::optional<std::string> text = ReadConfigFile(file, {});
  if (!text) return std::nullopt;
  return ParseInstallConfig(*text, file.string());
}

TInstallConfig LoadInstallConfig(const std::filesystem::path& file, const TConfigOpen& open) {
  const std::optional<std::string> text = ReadConfigFile(file, open);
  if (!text) {
    // A missing file gives the struct's defaults plus a new account password and settings key.
    // These are saved at once, so the next start finds the same secrets.
    TInstallConfig config;
    config.Password = NewPassword();
    config.SettingsKey = pbx::MakeSecretKey();
    SaveInstallConfig(file, config);
    return config;
  }
  TInstallConfig config = ParseInstallConfig(*text, file.string());
  // Rewriting through InstallConfigText keeps only the known keys, so comments and unknown keys in
  // the old file are not carried over.
  if (config.SettingsKey.empty()) {
    config.SettingsKey = pbx::MakeSecretKey();
    SaveInstallConfig(file, config);
  }
  return config;
}

std::string InstallConfigText(const TInstallConfig& config) {
  return "# Dialtrove installation settings. Keep this file private (mode 0600).\n"
         "user = " + config.User + "\n" +
         "password = " + config.Password + "\n" +
         "admin_user = " + config.AdminUser + "\n" +
         "admin_password = " + config.AdminPassword + "\n" +
         "engine = " + (config.UseServer ? "server" : "embedded") + "\n" +
         "settings_key = " + config.SettingsKey + "\n";
}

void SaveInstallConfig(const std::filesystem::path& file, const TInstallConfig& config) {
  const std::string text = InstallConfigText(config);
  // A name of our own that nobody else can have prepared: a link or a file
  // planted there is never followed or reused.
  std::random_device device;
  std::string temp;
  int fd = -1;
  // The random suffix with O_EXCL makes open fail with EEXIST on any existing name; that case
  // retries with a new suffix up to 16 times, and any other error stops at once.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = file.string() + ".tmp" + std::to_string(device());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw std::runtime_error(temp + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);  // whatever the umask
  std::string_view rest = text;
  bool written = true;
  while (written && !rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so the loop cannot spin.
    written = n > 0;
    if (written) rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // fsync before rename puts the new contents on disk before they replace the old file.
  const bool synced = written && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  // Renaming within the same folder replaces the file in one step, so a reader sees either the old
  // text or the new.
  if (!written || !synced || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
    // errno is read before unlink can change it; the temporary is removed on every failure path.
    const std::string error = std::strerror(errno);
    ::unlink(temp.c_str());
    throw std::runtime_error(file.string() + ": " + error);
  }
}

}  // namespace app
