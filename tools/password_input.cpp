// Reading a new password: echo switched off on a terminal (and switched back on even when the
// administrator presses Ctrl+C), a plain line from a pipe, the text wiped after use.
#include "tools/password_input.h"

#include <signal.h>
#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/code_page.h"
#include "platform/system_error_text.h"
#include "store/password_hash.h"
#include "tools/setup_error.h"

namespace setup {

SecretText::SecretText() : data_(new char[kCapacity]) {}

SecretText::SecretText(std::string_view text) : SecretText() {
  for (char c : text) {
    if (!push(c)) throw SetupError("Пароль слишком длинный.");
  }
}

SecretText::~SecretText() {
  if (!data_) return;
  sodium_memzero(data_, kCapacity);
  delete[] data_;
}

SecretText::SecretText(SecretText&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    if (data_) {
      sodium_memzero(data_, kCapacity);
      delete[] data_;
    }
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

bool SecretText::push(char c) {
  if (!data_ || size_ >= kCapacity) return false;
  data_[size_++] = c;
  return true;
}

void SecretText::clear() {
  if (data_) sodium_memzero(data_, kCapacity);
  size_ = 0;
}

void checkNewPassword(std::string_view password) {
  if (password.empty()) throw SetupError("Пароль не может быть пустым.");
  size_t pos = 0;
  int characters = 0;
  while (pos < password.size()) {
    std::optional<char32_t> c = platform::nextUtf8(password, pos);
    if (!c) throw SetupError("Пароль не в кодировке UTF-8.");
    // The sign-in box cannot take a control character, so such a password could never be typed.
    if (*c < 0x20 || *c == 0x7F) throw SetupError("В пароле есть управляющий символ.");
    ++characters;
  }
  if (characters > store::kMaxPasswordLength) {
    throw SetupError("Пароль длиннее " + std::to_string(store::kMaxPasswordLength) +
                     " символов; задайте пароль покороче.");
  }
}

namespace {

// Reads one line from standard input, without its line break (and a CR before it). A line too
// long for the buffer is read to its end and reported as too long.
SecretText readLine(bool* sawAnything) {
  SecretText line;
  bool overflow = false;
  *sawAnything = false;
  for (;;) {
    char c;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw SetupError(std::string("Не удалось прочитать пароль: ") + platform::systemErrorText(errno));
    if (n == 0) break;
    *sawAnything = true;
    if (c == '\n') break;
    if (!line.push(c)) overflow = true;
    c = 0;
  }
  if (overflow) {
    throw SetupError("Пароль длиннее " + std::to_string(store::kMaxPasswordLength) +
                     " символов; задайте пароль покороче.");
  }
  std::string_view v = line.view();
  if (!v.empty() && v.back() == '\r') {
    SecretText trimmed(v.substr(0, v.size() - 1));
    return trimmed;
  }
  return line;
}

// Echo off for the life of the object. A signal that ends the program puts echo back first, so
// the administrator's terminal is never left blind.
termios gSavedTerminal;
volatile sig_atomic_t gEchoOff = 0;
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restoreEchoAndDie(int sig) {
  if (gEchoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
  signal(sig, SIG_DFL);
  raise(sig);
}

class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0) {
      throw SetupError(std::string("Не удалось настроить терминал: ") + platform::systemErrorText(errno));
    }
    struct sigaction sa {};
    sa.sa_handler = restoreEchoAndDie;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &sa, &old_[i]);
    termios quiet = gSavedTerminal;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    gEchoOff = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
      int err = errno;
      restore();
      throw SetupError(std::string("Не удалось выключить эхо терминала: ") + platform::systemErrorText(err));
    }
  }
  ~EchoOff() { restore(); }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  void restore() {
    if (gEchoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
    gEchoOff = 0;
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &old_[i], nullptr);
  }
  struct sigaction old_[std::size(kFatalSignals)];
};

SecretText askOnTerminal(const char* prompt) {
  bool sawAnything = false;
  SecretText answer;
  {
    // Echo goes off before the prompt shows, so nothing typed after it is ever echoed.
    EchoOff quiet;
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    answer = readLine(&sawAnything);
  }
  std::fputs("\n", stderr);  // the Enter the terminal did not echo
  if (!sawAnything) throw SetupError("Ввод пароля прерван.");
  return answer;
}

}  // namespace

SecretText readNewPassword() {
  if (!isatty(STDIN_FILENO)) {
    bool sawAnything = false;
    SecretText line = readLine(&sawAnything);
    if (!sawAnything) throw SetupError("Пароль не задан: стандартный ввод пуст.");
    checkNewPassword(line.view());
    return line;
  }
  SecretText first = askOnTerminal("Пароль: ");
  checkNewPassword(first.view());
  SecretText second = askOnTerminal("Повторите пароль: ");
  if (first.view() != second.view()) throw SetupError("Пароли не совпадают; ничего не изменено.");
  return first;
}

}  // namespace setup
