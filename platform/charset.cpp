// Character sets through the C library's iconv, with the shop's three pages from CodePage.
// A single-byte set is turned into a table of its 256 characters once; a multi-byte one is
// converted field by field.
#include "platform/charset.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <map>

#include "platform/code_page.h"

namespace platform {
namespace {

// Finds a character set by language driver byte, code page number or written name, and converts
// field bytes to UTF-8 with it. All three ways meet in iconv names: byName() tidies the spelling,
// byCodePage() maps the number, and make() builds the Charset once and shares it from a cache
// under a lock. Conversion takes one of three paths settled in make(): a 256-entry table, a UTF-8
// check, or an iconv descriptor guarded by the object's own mutex. Bytes that cannot be converted
// become U+FFFD.
constexpr char32_t kReplacement = 0xFFFD;
constexpr int kUtf8 = 65001;

// The code pages of the language driver bytes, as dBASE, FoxPro and Visual FoxPro number
// them (the tables of Visual FoxPro's code pages and of the ESRI shapefile readers agree).
int driverCodePage(uint8_t driver) {
  switch (driver) {
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11: case 0x15: case 0x18:
    case 0x19: case 0x1B: return 437;
    case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16: case 0x1A:
    case 0x1D: case 0x25: case 0x37: return 850;
    case 0x03: case 0x57: case 0x58: case 0x59: return 1252;
    case 0x04: return 10000;
    case 0x08: case 0x17: case 0x66: return 865;
    case 0x13: case 0x7B: return 932;
    case 0x1C: case 0x6C: return 863;
    case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64: case 0x87: return 852;
    case 0x24: return 860;
    case 0x26: case 0x65: return 866;
    case 0x4D: case 0x7A: return 936;
    case 0x4E: case 0x79: return 949;
    case 0x4F: case 0x78: return 950;
    case 0x50: case 0x7C: return 874;
    case 0x67: return 861;
    case 0x68: return 895;   // Kamenický (Czech DOS)
    case 0x69: return 620;   // Mazovia (Polish DOS)
    case 0x6A: case 0x86: return 737;
    case 0x6B: case 0x88: return 857;
    case 0x7D: return 1255;
    case 0x7E: return 1256;
    case 0x96: return 10007;
    case 0x97: return 10029;
    case 0x98: return 10006;
    case 0xC8: return 1250;
    case 0xC9: return 1251;
    case 0xCA: return 1254;
    case 0xCB: return 1253;
    case 0xCC: return 1257;
    // 0 stands for no known page; iconvNameOf() turns it into an empty name and byCodePage() into
    // nullptr.
    default: return 0;
  }
}

// iconv's name of a code page number; empty for the ones it does not know.
std::string iconvNameOf(int number) {
  switch (number) {
    case kUtf8: return "UTF-8";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 10029: return "MAC-CENTRALEUROPE";
    // These numbers need their own case, or the default would build names such as "CP895".
    case 620: case 895: case 10006: return "";  // no converter on this system
    default: return number > 0 ? "CP" + std::to_string(number) : "";
  }
}

std::string upperTrimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  std::string out;
  // The cast matters: std::toupper() is undefined for a negative char, which a byte from 0x80 up
  // can be.
  for (char c : s) out += char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int codePageOfLanguageDriver(uint8_t driver) { return driverCodePage(driver); }

Charset::~Charset() {
  // Only multi-byte sets hold a descriptor; for table sets and UTF-8 there is nothing to close.
  if (converter_) iconv_close(iconv_t(converter_));
}

std::shared_ptr<const Charset> Charset::make(const std::string& iconvName, const std::string& shownName) {
  static std::mutex cacheMutex;
  static std::map<std::string, std::shared_ptr<const Charset>> cache;
  std::lock_guard lock(cacheMutex);
  // A cached nullptr is an answer as well, so an unknown name is tried with iconv only once. The
  // shown name of the first call stays with the set.
  if (auto it = cache.find(iconvName); it != cache.end()) return it->second;

  std::shared_ptr<Charset> set(new Charset());
  set->name_ = shownName;
  // These three pages come from CodePage rather than iconv, so their tables do not depend on the C
  // library.
  const CodePage* own = iconvName == "CP1251" ? &CodePage::windows1251()
                        : iconvName == "CP866" ? &CodePage::dos866()
                        : iconvName == "CP1252" ? &CodePage::windows1252()
                                                : nullptr;
  if (own) {
    set->singleByte_ = true;
    for (int b = 0; b < 256; ++b) set->table_[b] = own->toUnicode(static_cast<unsigned char>(b));
  } else if (iconvName == "UTF-8") {
    set->utf8_ = true;
  } else {
    // UTF-32LE gives each character as four bytes in a fixed order and without a byte order mark,
    // so a table entry can be put together directly.
    iconv_t probe = iconv_open("UTF-32LE", iconvName.c_str());
    if (probe == iconv_t(-1)) return cache[iconvName] = nullptr;
    // Each byte alone: a set where some byte starts a longer sequence is multi-byte.
    bool single = true;
    for (int b = 0; b < 256 && single; ++b) {
      char in = char(b);
      char out[8] = {};
      char* ip = &in;
      char* op = out;
      size_t il = 1, ol = sizeof out;
      // Returns the descriptor to its initial state, so that what one byte left behind cannot
      // affect the next.
      iconv(probe, nullptr, nullptr, nullptr, nullptr);
      size_t r = iconv(probe, &ip, &il, &op, &ol);
      // EINVAL means the input ended inside a sequence: this byte needs others after it, so no
      // table of single bytes can describe the set.
      if (r == size_t(-1) && errno == EINVAL) {
        single = false;
      } else if (r == size_t(-1) || op - out != 4) {
        // An undefined byte, or one that does not give exactly one character, does not make the
        // set multi-byte; it only gets the replacement.
        set->table_[b] = kReplacement;
      } else {
        // Lowest byte first: 0xB0 in ISO-8859-5 comes out as 10 04 00 00, which makes 0x10 | 0x04
        // << 8 = 0x0410.
        set->table_[b] = char32_t(uint8_t(out[0]) | uint8_t(out[1]) << 8 | uint8_t(out[2]) << 16 |
                                  uint32_t(uint8_t(out[3])) << 24);
      }
    }
    iconv_close(probe);
    set->singleByte_ = single;
    if (!single) {
      // The probe wrote UTF-32LE; fields are converted straight to UTF-8, which takes a second
      // descriptor.
      iconv_t cd = iconv_open("UTF-8", iconvName.c_str());
      if (cd == iconv_t(-1)) return cache[iconvName] = nullptr;
      set->converter_ = cd;
    }
  }
  return cache[iconvName] = set;
}

std::shared_ptr<const Charset> Charset::byCodePage(int number) {
  std::string name = iconvNameOf(number);
  if (name.empty()) return nullptr;
  return make(name, name);
}

std::shared_ptr<const Charset> Charset::byName(std::string_view text) {
  std::string name = upperTrimmed(text);
  if (name.empty()) return nullptr;
  if (name == "UTF-8" || name == "UTF8") return byCodePage(kUtf8);
  for (std::string_view prefix : {"ANSI ", "OEM ", "CP", "WINDOWS-", "IBM", "MS-"}) {
    // The rest must be digits only: "WINDOWS-1251" becomes page 1251 and so shares the cache entry
    // "CP1251", while "CP" followed by other text goes on to the tries below.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        allDigits(std::string_view(name).substr(prefix.size())))
      return byCodePage(std::stoi(name.substr(prefix.size())));
  }
  // ISO 8859 in the ways .cpg files spell it: 88595, 8859-5, ISO-8859-5, ISO8859_5.
  std::string iso = name;
  for (std::string_view prefix : {"ISO-", "ISO_", "ISO "}) {
    if (iso.compare(0, prefix.size(), prefix) == 0) iso = "ISO" + iso.substr(prefix.size());
  }
  if (iso.compare(0, 3, "ISO") == 0) iso = iso.substr(3);
  // Must come before the plain number test, or "88595" would be taken for a code page.
  // "ISO-8859-5" becomes "ISO8859-5", then "8859-5", then part "5". A bare "8859" leaves no part
  // and falls through.
  if (iso.compare(0, 4, "8859") == 0) {
    std::string part = iso.substr(4);
    if (!part.empty() && (part[0] == '-' || part[0] == '_')) part = part.substr(1);
    if (allDigits(part)) return make("ISO-8859-" + part, "ISO-8859-" + part);
  }
  if (allDigits(name)) return byCodePage(std::stoi(name));
  // Whatever is left goes to iconv as it stands; a name it does not know gives nullptr.
  return make(name, name);
}

std::string Charset::toUtf8(std::string_view bytes) const {
  std::string out;
  // Two bytes a character is what Cyrillic takes in UTF-8; longer output just makes the string
  // grow.
  out.reserve(bytes.size() * 2);
  if (singleByte_) {
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      // The table is checked even below 0x80, as a set may give such a byte another character than
      // ASCII does.
      if (b < 0x80 && table_[b] == b) out += c;
      else appendUtf8(out, table_[b]);
    }
    return out;
  }
  if (utf8_) {
    size_t pos = 0;
    while (pos < bytes.size()) {
      if (auto c = nextUtf8(bytes, pos)) {
        appendUtf8(out, *c);
      } else {
        appendUtf8(out, kReplacement);
        // One byte on after a failure, so the loop ends on damaged input and can pick up at the
        // next good character.
        ++pos;
      }
    }
    return out;
  }
  // A conversion changes the descriptor's state, and the cache hands the same object to every
  // caller, so two threads must not convert with it at once.
  std::lock_guard lock(mutex_);
  iconv_t cd = iconv_t(converter_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* op = buffer;
    size_t outLeft = sizeof buffer;
    size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
    // Appended before the result is looked at: iconv may have written good characters before it
    // stopped.
    out.append(buffer, size_t(op - buffer));
    if (r != size_t(-1)) continue;
    // Only the buffer was full; `in` and `inLeft` already point past what was converted, so the
    // next round carries on from there.
    if (errno == E2BIG) continue;
    // A byte the set does not define, or a sequence cut short by the end of the field.
    appendUtf8(out, kReplacement);
    ++in;
    --inLeft;
    // A fresh start after the skipped byte, so a shift state left by the broken sequence does not
    // garble the rest of the field.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace platform
