// Accounts of the web view and the JSON API: name, salted PBKDF2 password
// digest (as the access levels keep theirs), role and groups, and API tokens
// kept only as SHA-256 digests (a token is 32 random bytes, so a fast digest
// is enough; it is shown once when made).
//
// Failures: database errors throw db::TDbError; a bad name, role, group or
// a duplicate throws TWebAccountError with a text for the operator. A wrong
// password or token is a value (nothing returned), not an error.
// Thread-safe as far as each thread uses its own attachment.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/Database.h"

namespace web {

enum class TRole { kViewer, kAdmin };

std::string_view RoleName(TRole role);
std::optional<TRole> ParseRole(std::string_view text);

struct TWebUser {
  std::string name;
  TRole role = TRole::kViewer;
  // A viewer with groups sees only the calls of extensions and PIN codes in
  // them; without groups (and an admin always) sees every call.
  std::vector<std::string> groups;
  // The groups a report of this account is restricted to; empty: none.
  std::vector<std::string> Restriction() const {
    return role == TRole::kViewer ? groups : std::vector<std::string>{};
  }
};

class TWebAccountError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TWebAccounts {
 public:
  // iterations: of the password digests made (0: the access levels' default;
  // tests make them cheap).
  explicit TWebAccounts(db::TDatabase& database, int iterations = 0)
      : database_(database), iterations_(iterations) {}

  // Groups must exist in the directory.
  void Add(const std::string& name, TRole role, const std::vector<std::string>& groups,
           std::string_view password);
  // False when there is no such account. Its tokens go with it.
  bool Remove(const std::string& name);
  std::vector<TWebUser> List();
  std::optional<TWebUser> Find(const std::string& name);
  // A new token for the account: the text to hand over (shown once);
  // only its digest is kept.
  std::string NewToken(const std::string& name);

  // The account when the password opens it. An unknown name costs the same
  // time as a known one, so a guesser cannot tell which names exist.
  std::optional<TWebUser> CheckPassword(const std::string& name, std::string_view password);
  std::optional<TWebUser> CheckToken(std::string_view token);

 private:
  db::TDatabase& database_;
  int iterations_;
};

// Lower-case hex SHA-256 of the text.
std::string Sha256Hex(std::string_view text);
// Lower-case hex of count random bytes; throws std::runtime_error when the
// crypto library has none.
std::string RandomHex(std::size_t count);

}  // namespace web
