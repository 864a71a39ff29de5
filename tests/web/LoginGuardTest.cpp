// The lock-out of web logins, on times given by the test.
#include <gtest/gtest.h>

#include "web/LoginGuard.h"

namespace {

TEST(LoginGuardTest, TenFailuresOfANameLockItForTenMinutes) {
  web::TLoginGuard guard;
  double now = 1000;
  for (int i = 0; i < 9; ++i) {
    EXPECT_FALSE(guard.Failed("anna", "10.0.0." + std::to_string(i), now)) << i;
    now += 30;
  }
  EXPECT_FALSE(guard.Locked("anna", "10.0.0.99", now));
  EXPECT_TRUE(guard.Failed("anna", "10.0.0.50", now));
  // The name is locked from any address; another name from a fresh address is not.
  EXPECT_TRUE(guard.Locked("anna", "10.0.0.99", now + 1));
  EXPECT_FALSE(guard.Locked("bob", "10.0.0.99", now + 1));
  EXPECT_TRUE(guard.Locked("anna", "10.0.0.99", now + 599));
  EXPECT_FALSE(guard.Locked("anna", "10.0.0.99", now + 601));
}

TEST(LoginGuardTest, TenFailuresFromAnAddressLockItForEveryName) {
  web::TLoginGuard guard;
  for (int i = 0; i < 10; ++i) guard.Failed("name" + std::to_string(i), "192.0.2.7", 50 + i);
  EXPECT_TRUE(guard.Locked("someone", "192.0.2.7", 100));
  EXPECT_FALSE(guard.Locked("someone", "192.0.2.8", 100));
  EXPECT_FALSE(guard.Locked("name1", "192.0.2.8", 100));  // one failure of that name only
}

TEST(LoginGuardTest, FailuresOlderThanTenMinutesDoNotCount) {
  web::TLoginGuard guard;
  for (int i = 0; i < 9; ++i) guard.Failed("anna", "a", i * 10.0);
  // The first failures leave the window before the tenth comes.
  EXPECT_FALSE(guard.Failed("anna", "b", 605));
  EXPECT_FALSE(guard.Locked("anna", "c", 606));
}

TEST(LoginGuardTest, ASuccessClearsTheNameButNotTheAddress) {
  web::TLoginGuard guard;
  for (int i = 0; i < 9; ++i) guard.Failed("anna", "a", i);
  guard.Succeeded("anna");
  EXPECT_FALSE(guard.Failed("anna", "b", 20));
  // Nine failures from "a" remain: one more locks the address.
  EXPECT_TRUE(guard.Failed("carl", "a", 21));
  EXPECT_TRUE(guard.Locked("anna", "a", 22));
}

}  // namespace
