// Employee passwords hashed with Argon2id through libsodium, at the library's interactive
// cost: a sign-in stays quick while a stolen employee table stays expensive to attack.
#include "store/password_hash.h"

#include <sodium.h>

#include <cstring>

#include "store/store_error.h"

namespace store {

static_assert(crypto_pwhash_STRBYTES - 1 == kPasswordHashLength, "the hash string's bound");

namespace {

void requireSodium() {
  // sodium_init is safe to call again, but once is enough; a static runs it exactly once.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw StoreError("Не удалось подготовить библиотеку шифрования паролей (libsodium).");
}

}  // namespace

std::string hashPassword(std::string_view password) {
  requireSodium();
  char out[crypto_pwhash_STRBYTES];
  // The library reads the password where it lies; no copy of it is made here.
  if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                            crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw StoreError("Не удалось вычислить хеш пароля: не хватает памяти.");
  }
  return std::string(out);
}

bool verifyPassword(std::string_view password, std::string_view hash) {
  requireSodium();
  // The library wants a NUL-terminated hash string; one that does not fit is no hash of ours.
  char stored[crypto_pwhash_STRBYTES];
  if (hash.empty() || hash.size() >= sizeof stored) return false;
  std::memcpy(stored, hash.data(), hash.size());
  stored[hash.size()] = '\0';
  if (std::strlen(stored) != hash.size()) return false;  // a NUL inside
  return crypto_pwhash_str_verify(stored, password.data(), password.size()) == 0;
}

bool isPasswordHash(std::string_view stored) {
  // Every algorithm the library verifies names itself this way.
  return stored.rfind("$argon2", 0) == 0;
}

}  // namespace store
