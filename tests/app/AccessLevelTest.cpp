// Access-level passwords: salted slow digests, the old 25-character digests
// still opening their level, and nothing stored meaning the empty password.
#include "app/AccessLevel.h"

#include <gtest/gtest.h>

#include <map>

#include "runtime/TextDigest.h"

namespace app {
namespace {

// An in-memory store. A key never written reads back as an empty string, which the access code
// treats as no password stored. Write replaces any earlier value.
class TMapStore final : public IAccessStore {
 public:
  std::string Read(std::string_view key) override {
    const auto found = values.find(std::string(key));
    return found == values.end() ? std::string() : found->second;
  }
  void Write(std::string_view key, std::string_view value) override {
    values[std::string(key)] = value;
  }
  std::map<std::string, std::string> values;
};

TEST(AccessPasswordTest, SaltedDigestOpensOnlyItsPassword) {
  // 1000 iterations, the least the code accepts.
  const std::string first = HashAccessPassword("s3cret", 1000);
  const std::string second = HashAccessPassword("s3cret", 1000);
  // A stored digest starts with its scheme and iteration count, each followed by a dollar sign.
  EXPECT_EQ(first.rfind("PBKDF2-SHA256$1000$", 0), 0u) << first;
  EXPECT_NE(first, second) << "every digest has its own salt";
  EXPECT_TRUE(AccessPasswordMatches(first, "s3cret"));
  EXPECT_TRUE(AccessPasswordMatches(second, "s3cret"));
  EXPECT_FALSE(AccessPasswordMatches(first, "S3cret"));
  EXPECT_FALSE(AccessPasswordMatches(first, ""));
  // The password itself never appears in the stored value.
  EXPECT_EQ(first.find("s3cret"), std::string::npos);
  // New digests are made within the bounds stored ones are held to.
  EXPECT_THROW(HashAccessPassword("x", 999), std::invalid_argument);
  EXPECT_THROW(HashAccessPassword("x", 5000001), std::invalid_argument);
}

// The stored form is scheme, iterations, salt and digest, separated by dollar signs. The broken
// cases give zero iterations, a non-hex salt, a missing field, an unknown scheme, counts out of
// range, an oversized digest or salt, a short salt and a signed count, and none of them opens.
TEST(AccessPasswordTest, StoredFormsAndDamagedValues) {
  struct Case {
    std::string stored;
    std::string password;
    bool opens;
  } cases[] = {
      {"", "", true},  // nothing stored: the empty password
      {"", "x", false},
      {runtime::TextDigest(""), "", true},  // the default of a new installation
      {runtime::TextDigest("old"), "old", true},
      {runtime::TextDigest("old"), "new", false},
      {"PBKDF2-SHA256$0$00$00", "", false},
      {"PBKDF2-SHA256$10$zz$00", "", false},
      {"PBKDF2-SHA256$10$00", "", false},
      {"MD5$1$00$00", "", false},
      // Out of bounds: refused before any work, whatever the password.
      {"PBKDF2-SHA256$999$" + std::string(32, '0') + "$" + std::string(64, '0'), "", false},
      {"PBKDF2-SHA256$2000000000$" + std::string(32, '0') + "$" + std::string(64, '0'), "", false},
      {"PBKDF2-SHA256$1000$" + std::string(32, '0') + "$" + std::string(2000000, '0'), "", false},
      {"PBKDF2-SHA256$1000$" + std::string(2000, '0') + "$" + std::string(64, '0'), "", false},
      {"PBKDF2-SHA256$1000$00$" + std::string(64, '0'), "", false},
      {"PBKDF2-SHA256$+1000$" + std::string(32, '0') + "$" + std::string(64, '0'), "", false},
      {"not a digest", "not a digest", false},
  };
  // Each case is traced by its stored value and password.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + " / " + c.password);
    EXPECT_EQ(AccessPasswordMatches(c.stored, c.password), c.opens);
  }
}

// A correct password against a legacy digest rewrites it as a salted one. A wrong password, or
// only asking whether the admin password is empty, writes nothing.
TEST(AccessPasswordTest, OldDigestIsUpgradedAtTheFirstGoodLogin) {
  TMapStore store;
  store.values["user"] = runtime::TextDigest("old");
  store.values["admin"] = runtime::TextDigest("");
  TAccessPasswords passwords(store, 1000);
  EXPECT_FALSE(passwords.Check(TAccess::kUser, "wrong"));
  EXPECT_EQ(store.values["user"], runtime::TextDigest("old")) << "a failed login changes nothing";
  EXPECT_TRUE(passwords.AdminPasswordEmpty());
  EXPECT_EQ(store.values["admin"], runtime::TextDigest("")) << "asking is not logging in";

  EXPECT_TRUE(passwords.Check(TAccess::kUser, "old"));
  const std::string upgraded = store.values["user"];
  EXPECT_FALSE(IsLegacyDigest(upgraded));
  EXPECT_EQ(upgraded.rfind("PBKDF2-SHA256$1000$", 0), 0u) << upgraded;
  EXPECT_TRUE(passwords.Check(TAccess::kUser, "old"));
  EXPECT_FALSE(passwords.Check(TAccess::kUser, "Old"));
  EXPECT_EQ(store.values["user"], upgraded) << "a salted digest is kept as it is";
  // Checking the empty admin password also upgrades its legacy digest, and the new digest still
  // stands for the empty password.
  EXPECT_TRUE(passwords.Check(TAccess::kAdmin, ""));
  EXPECT_FALSE(IsLegacyDigest(store.values["admin"]));
  EXPECT_TRUE(passwords.AdminPasswordEmpty());
}

// Change writes a fresh salted digest for one level only. The user level keeps having nothing
// stored, which lets the empty password in.
TEST(AccessPasswordTest, ChangeReplacesTheOldDigest) {
  TMapStore store;
  store.values["admin"] = runtime::TextDigest("old");
  TAccessPasswords passwords(store, 1000);
  EXPECT_FALSE(passwords.AdminPasswordEmpty());
  EXPECT_TRUE(passwords.Check(TAccess::kUser, ""));
  passwords.Change(TAccess::kAdmin, "new");
  EXPECT_FALSE(IsLegacyDigest(store.values["admin"]));
  EXPECT_TRUE(passwords.Check(TAccess::kAdmin, "new"));
  EXPECT_FALSE(passwords.Check(TAccess::kAdmin, "old"));
  EXPECT_FALSE(store.values.count("user"));
  passwords.Change(TAccess::kAdmin, "");
  EXPECT_TRUE(passwords.AdminPasswordEmpty());
}

}  // namespace
}  // namespace app
