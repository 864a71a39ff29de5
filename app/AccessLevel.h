// The access levels of the window program and the passwords that open them.
//
// The level is one process-wide value: set only by the main window, read by
// any window that removes actions below the administrator level. Passwords
// live in the settings section "AccessLevel" (keys "user" and "admin") as
// salted PBKDF2 digests; a 25-character text digest stored by an older
// installation still opens its level and is replaced by a salted digest at the
// first login that gives its password.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

enum class TAccess : int { kLocked = 0, kUser = 1, kAdmin = 2 };

// Main thread writes, any thread reads.
TAccess CurrentAccess();
void StoreCurrentAccess(TAccess level);

// The settings the passwords live in; the window program adapts the
// settings store, tests use a map.
class IAccessStore {
 public:
  virtual ~IAccessStore() = default;
  // The stored value, or the empty text when there is none.
  virtual std::string Read(std::string_view key) = 0;
  virtual void Write(std::string_view key, std::string_view value) = 0;
};

// "user" or "admin"; locked has no password.
std::string_view AccessKey(TAccess level);

// A new salted digest: "PBKDF2-SHA256$<iterations>$<salt hex>$<key hex>".
// Deliberately slow (hundreds of milliseconds) against guessing from a copy
// of the database. iterations 0 is the default count; others must lie from
// 1000 to 5000000 (std::invalid_argument otherwise). Throws
// std::runtime_error when the crypto library fails.
std::string HashAccessPassword(std::string_view password, int iterations = 0);

// A salted digest taken apart. Nothing for any other text, and for counts,
// salts and keys out of bounds: 1000 to 5000000 iterations, 8 to 64 bytes of
// salt, 16 to 64 bytes of key.
struct TAccessDigest {
  int iterations = 0;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> key;
};
std::optional<TAccessDigest> ParseAccessDigest(std::string_view stored);

// Whether password opens a stored value: a PBKDF2 digest, an old
// 25-character text digest, or nothing stored (the empty password). A
// digest whose iteration count, salt or key length lies outside sane bounds
// opens nothing.
bool AccessPasswordMatches(std::string_view stored, std::string_view password);

// Whether the stored value is one of the old, unsalted text digests.
bool IsLegacyDigest(std::string_view stored);

class TAccessPasswords {
 public:
  // iterations: of the digests it stores (0: the default; tests make them cheap).
  explicit TAccessPasswords(IAccessStore& store, int iterations = 0) : store_(store), iterations_(iterations) {}

  // A match against an old unsalted digest stores a salted one in its place.
  bool Check(TAccess level, std::string_view password);
  // Stores a fresh digest of the new password (replacing an old form).
  void Change(TAccess level, std::string_view newPassword);
  // The empty password still opens the administrator level.
  bool AdminPasswordEmpty();

 private:
  IAccessStore& store_;
  int iterations_;
};

}  // namespace app
