#include "app/InstallConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

#include "pbx/SecretBox.h"

namespace app {

namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::string NewPassword() {
  static constexpr char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::random_device device;
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string password;
  // Firebird's legacy user manager reads 8 characters of a password.
  for (int i = 0; i < 8; ++i) password += kChars[pick(device)];
  return password;
}

}  // namespace

TInstallConfig LoadInstallConfig(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) {
    TInstallConfig config;
    config.Password = NewPassword();
    config.SettingsKey = pbx::MakeSecretKey();
    SaveInstallConfig(file, config);
    return config;
  }
  TInstallConfig config;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string text = Trim(line);
    if (text.empty() || text[0] == '#') continue;
    const auto eq = text.find('=');
    if (eq == std::string::npos) {
      throw std::runtime_error(file.string() + ":" + std::to_string(number) +
                               ": expected key = value");
    }
    const std::string key = Trim(text.substr(0, eq));
    const std::string value = Trim(text.substr(eq + 1));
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
        throw std::runtime_error(file.string() + ":" + std::to_string(number) +
                                 ": engine is \"embedded\" or \"server\"");
      }
      config.UseServer = value == "server";
    } else if (key == "settings_key") {
      config.SettingsKey = value;
    }
  }
  if (config.SettingsKey.size() != 64) {
    config.SettingsKey = pbx::MakeSecretKey();
    SaveInstallConfig(file, config);
  }
  return config;
}

void SaveInstallConfig(const std::filesystem::path& file, const TInstallConfig& config) {
  const std::string text = "# Dialtrove installation settings. Keep this file private (mode 0600).\n"
                           "user = " + config.User + "\n" +
                           "password = " + config.Password + "\n" +
                           "admin_user = " + config.AdminUser + "\n" +
                           "admin_password = " + config.AdminPassword + "\n" +
                           "engine = " + (config.UseServer ? "server" : "embedded") + "\n" +
                           "settings_key = " + config.SettingsKey + "\n";
  const std::string temp = file.string() + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(temp + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);  // an older file of that name may have had other bits
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
    const std::string error = std::strerror(errno);
    ::unlink(temp.c_str());
    throw std::runtime_error(file.string() + ": " + error);
  }
}

}  // namespace app
