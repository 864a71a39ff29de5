// The "Mail" settings: the SMTP server, its account and the default
// recipients. The password is kept sealed under the installation's key.
#pragma once

#include <string>
#include <vector>

namespace runtime {
class TDBIniFile;
}

namespace mail {

inline constexpr const char* kMailSection = "Mail";

enum class TSecurity { kNone, kStartTls, kTls };

struct TMailSettings {
  std::string host;
  int port = 25;
  TSecurity security = TSecurity::kNone;
  std::string user;
  std::string password;  // in clear, in memory only
  std::string from;
  std::vector<std::string> to;
  // The first retry waits this long; every next one twice as long, at most an hour.
  int retrySeconds = 60;

  // What keeps a mail from being sent with these settings; empty when nothing.
  std::string Problem() const;
};

// "none", "starttls", "tls"; anything else reads as none.
TSecurity SecurityFromText(const std::string& text);
const char* SecurityText(TSecurity security);

// Reads the settings; secretKey opens the sealed password (a value in clear
// is taken as it is; one the key does not open reads as empty).
TMailSettings LoadMailSettings(runtime::TDBIniFile& store, const std::string& secretKey);
// Writes them, the password sealed (throws std::runtime_error without a key
// when there is a password to store).
void SaveMailSettings(runtime::TDBIniFile& store, const TMailSettings& settings, const std::string& secretKey);

}  // namespace mail
