/*
 * Reads and writes the mail settings in the "Mail" section of a database-backed settings store,
 * converting the security mode between its enum and its stored text and sealing or opening the
 * password with the given key. Loading falls back to defaults for missing or out-of-range values,
 * so the settings it returns always carry a usable port and a retry delay of at least one second.
 */
#include "mail/MailSettings.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "common/CommaText.h"
#include "mail/MailMessage.h"
#include "pbx/SecretBox.h"
#include "runtime/IniFile.h"

namespace mail {

// Only the host and the sender's address are required. The sender counts as missing when AddressOf
// finds no address in "from". SendSmtp reports any non-empty answer as a server failure.
std::string TMailSettings::Problem() const {
  if (host.empty()) return "no mail server is set";
  if (AddressOf(from).empty()) return "the sender address is not set";
  return {};
}

// The match is exact and case-sensitive, so "TLS" or an empty text both read as kNone.
TSecurity SecurityFromText(const std::string& text) {
  if (text == "starttls") return TSecurity::kStartTls;
  if (text == "tls") return TSecurity::kTls;
  return TSecurity::kNone;
}

// kNone breaks out to the shared "none" return, so SecurityFromText(SecurityText(x)) gives back x
// for each of the three values.
const char* SecurityText(TSecurity security) {
  switch (security) {
    case TSecurity::kStartTls:
      return "starttls";
    case TSecurity::kTls:
      return "tls";
    case TSecurity::kNone:
      break;
  }
  return "none";
}

TMailSettings LoadMailSettings(runtime::TDBIniFile& store, const std::string& secretKey) {
  TMailSettings settings;
  settings.host = store.ReadString(kMailSection, "host", "");
  settings.security = SecurityFromText(store.ReadString(kMailSection, "security", "none"));
  // The security must be read before the port, because the default port follows it: tls gives 465,
  // starttls gives 587 and anything else gives 25.
  const int defaultPort = settings.security == TSecurity::kTls ? 465 : settings.security == TSecurity::kStartTls ? 587 : 25;
  settings.port = store.ReadInteger(kMailSection, "port", defaultPort);
  // A stored port outside 1..65535 falls back to the same default; for example, starttls with a
  // stored 70000 gives 587.
  if (settings.port <= 0 || settings.port > 65535) settings.port = defaultPort;
  settings.user = store.ReadString(kMailSection, "user", "");
  const std::string stored = store.ReadString(kMailSection, "password", "");
  if (!stored.empty()) {
    std::optional<std::string> plain;
    // If OpenSecret throws, the password reads as empty, and so does an empty optional; loading
    // itself never fails over the password.
    try {
      plain = pbx::OpenSecret(stored, secretKey);
    } catch (const std::exception&) {
      plain.reset();  // no usable key: a sealed value cannot be read
    }
    settings.password = plain.value_or("");
  }
  settings.from = store.ReadString(kMailSection, "from", "");
  // Empty items are dropped, so "a@x,,b@y" yields two recipients.
  for (const std::string& item : common::SplitCommaText(store.ReadString(kMailSection, "to", ""))) {
    if (!item.empty()) settings.to.push_back(item);
  }
  // Clamped to at least 1, so the doubling retry delay never starts at zero or below.
  settings.retrySeconds = std::max(1, store.ReadInteger(kMailSection, "retry_seconds", 60));
  return settings;
}

void SaveMailSettings(runtime::TDBIniFile& store, const TMailSettings& settings, const std::string& secretKey) {
  store.WriteString(kMailSection, "host", settings.host);
  store.WriteInteger(kMailSection, "port", settings.port);
  store.WriteString(kMailSection, "security", SecurityText(settings.security));
  store.WriteString(kMailSection, "user", settings.user);
  if (settings.password.empty()) {
    store.WriteString(kMailSection, "password", "");
  } else {
    // Throwing here leaves host, port, security and user already written, while password, from and
    // to keep their old stored values.
    if (secretKey.empty()) throw std::runtime_error("No settings key to seal the mail password with.");
    store.WriteString(kMailSection, "password", pbx::SealSecret(settings.password, secretKey));
  }
  store.WriteString(kMailSection, "from", settings.from);
  store.WriteString(kMailSection, "to", common::JoinCommaText(settings.to));
}

}  // namespace mail
