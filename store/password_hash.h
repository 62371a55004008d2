// Employee passwords as the employee table keeps them: a salted slow hash (Argon2id through
// libsodium), never the password or anything that gives it back.
#pragma once

#include <string>
#include <string_view>

namespace store {

// Longest password the shop accepts, in characters.
inline constexpr int kMaxPasswordLength = 10;

// The longest hash string hashPassword makes: PAROL must be at least this wide.
inline constexpr int kPasswordHashLength = 127;

// The hash string to store in PAROL. Throws StoreError when the library cannot work.
std::string hashPassword(std::string_view password);
// True when the password is the one the hash was made from.
bool verifyPassword(std::string_view password, std::string_view hash);
// True when the stored PAROL is in the form hashPassword writes. A table of the old layout
// holds the password scrambled with a fixed key instead: anyone can read that back, so it is
// never taken as a check of a password, and such an employee needs a new one.
bool isPasswordHash(std::string_view stored);

}  // namespace store
