// Sealed secrets: what the settings store keeps instead of a password.
#include <gtest/gtest.h>

#include "pbx/SecretBox.h"

namespace pbx {
namespace {

TEST(SecretBoxTest, SealsUnderTheKeyAndRefusesAnythingElse) {
  const std::string key = MakeSecretKey();
  ASSERT_EQ(key.size(), 64u);
  const std::string sealed = SealSecret("dadmin-pass", key);
  EXPECT_TRUE(IsSealed(sealed));
  EXPECT_EQ(sealed.find("dadmin-pass"), std::string::npos);
  EXPECT_NE(SealSecret("dadmin-pass", key), sealed);  // a fresh nonce every time
  EXPECT_EQ(OpenSecret(sealed, key), std::optional<std::string>("dadmin-pass"));
  EXPECT_EQ(OpenSecret(SealSecret("", key), key), std::optional<std::string>(""));

  EXPECT_FALSE(OpenSecret(sealed, MakeSecretKey()).has_value());  // another installation
  EXPECT_FALSE(OpenSecret(sealed, "short").has_value());
  std::string tampered = sealed;
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == '0' ? '1' : '0';
  EXPECT_FALSE(OpenSecret(tampered, key).has_value());
  EXPECT_FALSE(OpenSecret(std::string(kSealedPrefix) + "zz", key).has_value());
  EXPECT_THROW(SealSecret("x", "not a key"), std::runtime_error);

  // A value an older version kept in clear is read as it is.
  EXPECT_EQ(OpenSecret("plain", key), std::optional<std::string>("plain"));
}

}  // namespace
}  // namespace pbx
