// The employee password hash: the right password verifies, nothing else does, and a hash the
// library did not make answers false instead of failing.
#include "store/password_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PasswordHash, OnlyTheSamePasswordVerifies) {
  const std::string hash = store::hashPassword("Кино2004");
  EXPECT_TRUE(store::verifyPassword("Кино2004", hash));
  EXPECT_FALSE(store::verifyPassword("кино2004", hash)) << "case counts";
  EXPECT_FALSE(store::verifyPassword("Кино2005", hash));
  EXPECT_FALSE(store::verifyPassword("", hash));
  EXPECT_FALSE(store::verifyPassword("Кино2004 ", hash));
}

TEST(PasswordHash, IsSaltedAndHoldsNoPassword) {
  const std::string a = store::hashPassword("12345"), b = store::hashPassword("12345");
  EXPECT_NE(a, b) << "the same password must not give the same stored text";
  EXPECT_EQ(a.find("12345"), std::string::npos);
  EXPECT_EQ(a.rfind("$argon2id$", 0), 0u) << a;
  EXPECT_TRUE(store::verifyPassword("12345", b));
}

TEST(PasswordHash, MalformedHashNeverVerifies) {
  const std::string good = store::hashPassword("secret");
  const std::string cases[] = {
      "",
      "secret",                                   // a password kept in the clear
      good.substr(0, good.size() - 5),            // cut short
      good.substr(0, 20) + std::string(1, '\0') + good.substr(21),  // a NUL inside
      good + std::string(200, 'A'),               // longer than any hash
      "$argon2id$v=19$m=65536,t=2,p=1$$",
  };
  for (const std::string& hash : cases) EXPECT_FALSE(store::verifyPassword("secret", hash)) << hash;
}

}  // namespace
