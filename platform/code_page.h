// Single-byte code pages of the shop's files: Windows-1251 above all, and the DOS and Latin
// pages that tables copied from other machines may carry. Conversion to and from UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class CodePage {
 public:
  static const CodePage& windows1251();
  static const CodePage& dos866();
  static const CodePage& windows1252();

  // The code page of a dBASE language driver byte; nullptr for 0 (unknown) and for drivers
  // of pages we do not know. 0xC9 is Windows-1251, 0x26 and 0x65 DOS 866, 0x57 and 0x03
  // Windows-1252, 0x01 and 0x02 DOS pages read as 866 is not claimed: they give nullptr.
  static const CodePage* forLanguageDriver(unsigned char driver);
  // The code page named in a .cpg file ("CP1251", "1251", "WINDOWS-1251", "866", "cp1252",
  // "ANSI 1251", any case, blanks and line breaks around it); nullptr when unknown.
  static const CodePage* byName(std::string_view name);

  int number() const { return number_; }
  unsigned char languageDriver() const { return driver_; }

  char32_t toUnicode(unsigned char byte) const { return toUnicode_[byte]; }
  // The byte for a character, or -1 when this page cannot hold it.
  int fromUnicode(char32_t c) const;

  // Bytes to UTF-8; every byte decodes (a byte the page leaves undefined becomes U+FFFD).
  std::string toUtf8(std::string_view bytes) const;
  // UTF-8 to bytes; nullopt when some character has no byte in this page or the UTF-8 is
  // malformed. `bad` then receives the first offending character as UTF-8.
  std::optional<std::string> fromUtf8(std::string_view utf8, std::string* bad = nullptr) const;

  CodePage(int number, unsigned char driver, const char32_t (&upperHalf)[128]);
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

 private:
  int number_;
  unsigned char driver_;
  char32_t toUnicode_[256];
};

// Shorthands for the shop's own page.
std::string cp1251ToUtf8(std::string_view bytes);
std::optional<std::string> utf8ToCp1251(std::string_view utf8, std::string* bad = nullptr);

// UTF-8 helpers shared by the layers above.
void appendUtf8(std::string& out, char32_t c);
// Decodes one character at `pos` and advances it; nullopt (pos unchanged) when malformed.
std::optional<char32_t> nextUtf8(std::string_view text, size_t& pos);

}  // namespace platform
