// Secrets kept in the settings store (the terminals' login passwords):
// sealed with AES-256-GCM under the installation's key from dialtrove.conf,
// so a copy of the database alone does not reveal them.
//
// Sealed form: "gcm1:" + hex(12-byte nonce) + hex(ciphertext) + hex(16-byte tag).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pbx {

inline constexpr std::string_view kSealedPrefix = "gcm1:";

// Whether the setting is a secret kept sealed: the terminals' login passwords
// and the mail server's password.
bool IsSecretSetting(std::string_view section, std::string_view key);

// 32 random bytes as 64 hex digits: a new installation key.
std::string MakeSecretKey();
bool IsSealed(std::string_view stored);
// Throws std::runtime_error for a key that is not 64 hex digits.
std::string SealSecret(std::string_view plain, std::string_view keyHex);
// Nothing when the value is sealed but the key does not open it (another
// installation's key, a damaged value). A value without the prefix is
// returned as it is: stored in clear by an older version.
std::optional<std::string> OpenSecret(std::string_view stored, std::string_view keyHex);

}  // namespace pbx
