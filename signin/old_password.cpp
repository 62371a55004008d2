// The message for a password of the old layout, with a command the administrator can copy.
#include "signin/old_password.h"

namespace signin {
namespace {

// A word the shell takes as it stands, or the word in single quotes. Letters beyond ASCII
// (Cyrillic names) need no quotes.
std::string shellWord(std::string_view word) {
  bool plain = !word.empty();
  for (unsigned char c : word) {
    bool safe = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                std::string_view("_-./,:@%+=").find(char(c)) != std::string_view::npos;
    if (!safe) plain = false;
  }
  if (plain) return std::string(word);
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string oldPasswordMessage(const std::string& shop, std::string_view name) {
  std::string folder = shop;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return "Пароль сотрудника «" + std::string(name) +
         "» хранится в старом виде, и программа не может его проверить. Администратору нужно "
         "задать этому сотруднику пароль заново командой\r\n\r\n"
         "videoprokat-setup employee passwd " + shellWord(folder) + " " + shellWord(name) +
         "\r\n\r\nпри закрытой программе.";
}

}  // namespace signin
