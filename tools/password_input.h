// Reading a new password from the administrator: without echo from a terminal, or as one line
// from standard input for scripts. The text is wiped from memory when it is no longer needed.
#pragma once

#include <string>
#include <string_view>

namespace setup {

// A password in memory, wiped when it goes away. Its buffer never reallocates, so no stray
// copy is left behind by growth.
class SecretText {
 public:
  static constexpr size_t kCapacity = 256;

  SecretText();
  explicit SecretText(std::string_view text);
  ~SecretText();
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;

  std::string_view view() const { return {data_, size_}; }
  bool empty() const { return size_ == 0; }
  // False when the text would not fit.
  bool push(char c);
  void clear();

 private:
  char* data_;
  size_t size_ = 0;
};

// Refuses (SetupError) an empty password, one longer than the shop allows (in characters)
// and text that is not UTF-8.
void checkNewPassword(std::string_view password);

// The new password: from a terminal asked for twice without echo ("Пароль: ", "Повторите
// пароль: " on stderr); otherwise one line of standard input. Checked with checkNewPassword.
SecretText readNewPassword();

}  // namespace setup
