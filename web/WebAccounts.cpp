/*
 * Stores web accounts and API tokens in the WEB_USER, WEB_USER_GROUP and WEB_TOKEN tables and
 * checks logins against them. Each public method opens its own read-committed transaction and
 * commits only at its end, so a throw partway never reaches Commit. Passwords go through the
 * access levels' hashing routine before any transaction opens. Tokens are random hex, and the
 * SHA-256 hex of a token is the stored key, so a lookup digests the presented text the same way.
 * Found accounts are built by UserOf from the name, the role text and the sorted group list.
 */
#include "web/WebAccounts.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

#include "app/AccessLevel.h"
#include "common/Clock.h"

namespace web {

namespace {

constexpr std::size_t kMaxName = 50;
constexpr std::size_t kTokenBytes = 32;

// Writes the high nibble, then the low one, in lower case, so each byte becomes two characters:
// 0xA5 gives a5, and 32 bytes give 64 characters.
std::string Hex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 15];
  }
  return text;
}

// Both the length limit and the control test look at bytes. Bytes below 0x20 and 0x7f are refused,
// while bytes from 0x80 up pass.
void CheckName(const std::string& name) {
  if (name.empty() || name.size() > kMaxName) {
    throw TWebAccountError("the name must have 1 to 50 characters");
  }
  for (const unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) throw TWebAccountError("the name holds a control character");
  }
}

std::vector<std::string> GroupsOf(db::TTransaction& transaction, const std::string& name) {
  db::TStatement select(transaction,
                        "select GROUP_NAME from WEB_USER_GROUP where USER_NAME = :NAME order by GROUP_NAME");
  select.Set("NAME", name);
  select.Execute();
  std::vector<std::string> groups;
  while (select.Fetch()) groups.push_back(db::AsString(select.Field(0)));
  return groups;
}

// A role text that ParseRole does not know yields a viewer.
TWebUser UserOf(db::TTransaction& transaction, const std::string& name, const std::string& role) {
  TWebUser user;
  user.name = name;
  user.role = ParseRole(role).value_or(TRole::kViewer);
  user.groups = GroupsOf(transaction, name);
  return user;
}

}  // namespace

std::string_view RoleName(TRole role) { return role == TRole::kAdmin ? "admin" : "viewer"; }

std::optional<TRole> ParseRole(std::string_view text) {
  if (text == "viewer") return TRole::kViewer;
  if (text == "admin") return TRole::kAdmin;
  return std::nullopt;
}

std::string Sha256Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  // EVP_Digest sets size to the digest length, which is 32 for SHA-256, so the result is 64 hex
  // characters.
  unsigned size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available from the crypto library");
  }
  return Hex(digest, size);
}

std::string RandomHex(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    throw std::runtime_error("No random numbers from the crypto library");
  }
  return Hex(bytes.data(), bytes.size());
}

void TWebAccounts::Add(const std::string& name, TRole role, const std::vector<std::string>& groups,
                       std::string_view password) {
  CheckName(name);
  if (password.empty()) throw TWebAccountError("the password is empty");
  // Digest first: it takes a while, and no transaction should wait on it.
  const std::string digest = app::HashAccessPassword(password, iterations_);
  db::TTransaction transaction(database_, db::kReadCommitted);
  {
    // Checked in the same transaction as the insert, so a duplicate name throws TWebAccountError
    // naming it.
    db::TStatement exists(transaction, "select 1 from WEB_USER where NAME = :NAME");
    exists.Set("NAME", name);
    exists.Execute();
    if (exists.Fetch()) throw TWebAccountError("an account of that name exists: " + name);
  }
  db::TStatement insert(transaction,
                        "insert into WEB_USER (NAME, PASSWORD_DIGEST, ROLE_NAME) values (:NAME, :DIGEST, :ROLE)");
  insert.Set("NAME", name).Set("DIGEST", digest).Set("ROLE", std::string(RoleName(role)));
  insert.Execute();
  db::TStatement known(transaction, "select 1 from GROUPS where NAME = :NAME");
  db::TStatement member(transaction, "insert into WEB_USER_GROUP (USER_NAME, GROUP_NAME) values (:USER_NAME, :GROUP_NAME)");
  // Repeated groups in the argument are skipped by a linear search of seen, so each membership row
  // is written once. An unknown group throws before Commit, so the account row is never committed
  // without its groups.
  std::vector<std::string> seen;
  for (const std::string& group : groups) {
    if (std::find(seen.begin(), seen.end(), group) != seen.end()) continue;
    seen.push_back(group);
    known.Set("NAME", group);
    known.Execute();
    if (!known.Fetch()) throw TWebAccountError("no such group: " + group);
    // Closes this lookup's result so the same statement can run again for the next group.
    known.Close();
    member.Set("USER_NAME", name).Set("GROUP_NAME", group);
    member.Execute();
  }
  transaction.Commit();
}

bool TWebAccounts::Remove(const std::string& name) {
  db::TTransaction transaction(database_, db::kReadCommitted);
  db::TStatement remove(transaction, "delete from WEB_USER where NAME = :NAME");
  remove.Set("NAME", name);
  remove.Execute();
  // Tells whether a row matched; the transaction is committed either way.
  const bool removed = remove.RowsAffected() > 0;
  transaction.Commit();
  return removed;
}

std::vector<TWebUser> TWebAccounts::List() {
  db::TTransaction transaction(database_, db::kReadCommitted);
  db::TStatement select(transaction, "select NAME, ROLE_NAME from WEB_USER order by NAME");
  select.Execute();
  // Every row is fetched before UserOf runs its group queries on the same transaction, so those
  // queries never run while this select is still open.
  std::vector<std::pair<std::string, std::string>> rows;
  while (select.Fetch()) rows.emplace_back(db::AsString(select.Field(0)), db::AsString(select.Field(1)));
  std::vector<TWebUser> users;
  for (const auto& [name, role] : rows) users.push_back(UserOf(transaction, name, role));
  transaction.Commit();
  return users;
}

std::optional<TWebUser> TWebAccounts::Find(const std::string& name) {
  db::TTransaction transaction(database_, db::kReadCommitted);
  db::TStatement select(transaction, "select ROLE_NAME from WEB_USER where NAME = :NAME");
  select.Set("NAME", name);
  select.Execute();
  if (!select.Fetch()) return std::nullopt;
  const std::string role = db::AsString(select.Field(0));
  // Closed before UserOf issues its group query on the same transaction.
  select.Close();
  TWebUser user = UserOf(transaction, name, role);
  transaction.Commit();
  return user;
}

std::string TWebAccounts::NewToken(const std::string& name) {
  // The token is drawn before the transaction opens. Only its digest is inserted, so the returned
  // text cannot be read back later.
  const std::string token = RandomHex(kTokenBytes);
  db::TTransaction transaction(database_, db::kReadCommitted);
  db::TStatement exists(transaction, "select 1 from WEB_USER where NAME = :NAME");
  exists.Set("NAME", name);
  exists.Execute();
  if (!exists.Fetch()) throw TWebAccountError("no such account: " + name);
  exists.Close();
  db::TStatement insert(transaction,
                        "insert into WEB_TOKEN (DIGEST, USER_NAME, CREATED) values (:DIGEST, :NAME, :CREATED)");
  insert.Set("DIGEST", Sha256Hex(token)).Set("NAME", name).Set("CREATED", common::Now());
  insert.Execute();
  transaction.Commit();
  return token;
}

std::optional<TWebUser> TWebAccounts::CheckPassword(const std::string& name, std::string_view password) {
  // stored stays empty both for an unknown name and for a row with an empty digest, and the code
  // below treats the two cases alike.
  std::string stored, role;
  {
    db::TTransaction transaction(database_, db::kReadCommitted);
    db::TStatement select(transaction, "select PASSWORD_DIGEST, ROLE_NAME from WEB_USER where NAME = :NAME");
    select.Set("NAME", name);
    select.Execute();
    if (select.Fetch()) {
      stored = db::AsString(select.Field(0));
      role = db::AsString(select.Field(1));
    }
    select.Close();
    // Committed before any hashing, so the slow comparison holds no transaction open.
    transaction.Commit();
  }
  if (stored.empty()) {
    // The same work as a real check, against a digest nobody's password opens.
    static const std::string kDecoy = app::HashAccessPassword(RandomHex(16), iterations_);
    app::AccessPasswordMatches(kDecoy, password);
    return std::nullopt;
  }
  // An empty stored value would open with the empty password: never here.
  if (password.empty() || !app::AccessPasswordMatches(stored, password)) return std::nullopt;
  // Find rereads the account in a new transaction to fill in role and groups. It gives nothing if
  // the row was removed since the read above.
  return Find(name);
}

std::optional<TWebUser> TWebAccounts::CheckToken(std::string_view token) {
  // Any text that is not 64 characters long, the hex length of a 32-byte token, is refused without
  // touching the database.
  if (token.size() != 2 * kTokenBytes) return std::nullopt;
  db::TTransaction transaction(database_, db::kReadCommitted);
  // The join drops tokens whose account row is gone.
  db::TStatement select(transaction,
                        "select U.NAME, U.ROLE_NAME from WEB_TOKEN T join WEB_USER U on U.NAME = T.USER_NAME "
                        "where T.DIGEST = :DIGEST");
  select.Set("DIGEST", Sha256Hex(token));
  select.Execute();
  if (!select.Fetch()) return std::nullopt;
  const std::string name = db::AsString(select.Field(0)), role = db::AsString(select.Field(1));
  select.Close();
  TWebUser user = UserOf(transaction, name, role);
  transaction.Commit();
  return user;
}

}  // namespace web
