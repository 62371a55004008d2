// The character sets: the language driver table, the reading of .cpg files, the byte tables
// of the shop's three pages, and iconv for the sets the shop only reads. A single-byte set is
// turned into a table of its 256 characters once; a multi-byte one is converted field by field.
#include "platform/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <iterator>
#include <map>

namespace platform {
namespace {

constexpr int kUtf8 = 65001;

// Upper halves (bytes 0x80..0xFF); the lower half is ASCII in all three pages.
// U+FFFD marks a byte the page leaves undefined.
constexpr char32_t kUndefined = 0xFFFD;

// Indexed by byte minus 0x80: byte 0xC0 is entry 64, U+0410. The order of the entries is the
// mapping itself, so inserting or dropping one shifts every byte after it.
const char32_t k1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// The small letters are not one run here: the first sixteen start at byte 0xA0, the rest at 0xE0,
// with the box-drawing characters between. Arithmetic on letters that works in 1251 does not carry
// over.
const char32_t k866[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// From 0xA0 up each byte equals its code point; only 0x80 to 0x9F differ, and five of those are
// undefined.
const char32_t k1252[128] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// The code pages of the language driver bytes, as dBASE, FoxPro and Visual FoxPro number
// them (the tables of Visual FoxPro's code pages and of the ESRI shapefile readers agree).
int driverCodePage(uint8_t driver) {
  // Several bytes share a page, so a number does not lead back to the byte it came from. A number
  // returned here may still have no converter: 895, 620 and 10006 get an empty name in
  // iconvNameOf, and Charset::byCodePage then answers nullptr.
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
    default: return 0;
  }
}

// iconv's name of a code page number; empty for the ones it does not know.
std::string iconvNameOf(int number) {
  // The result is also the cache key and shown name of the set, and make() recognises "UTF-8" by
  // this exact spelling. Zero and negative numbers give the empty name.
  switch (number) {
    case kUtf8: return "UTF-8";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 10029: return "MAC-CENTRALEUROPE";
    case 620: case 895: case 10006: return "";  // no converter on this system
    default: return number > 0 ? "CP" + std::to_string(number) : "";
  }
}

// Lets readCpgName compare against capitals only, and drops the line end a .cpg file may carry.
std::string upperTrimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  std::string out;
  // The cast matters: toupper is undefined for a negative value other than EOF, which a byte above
  // 0x7F becomes where char is signed.
  for (char c : s) out += char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The number of a run of digits; 0 when it is too long to be any code page.
int pageNumber(std::string_view digits) {
  // Stays 0 when from_chars reports overflow. Callers check allDigits first, since from_chars
  // would also accept a leading minus.
  int n = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return error == std::errc() && end == digits.data() + digits.size() ? n : 0;
}

bool allDigits(std::string_view s) {
  // Empty is refused so that "8859" with nothing after it does not become "ISO-8859-" without a
  // part number.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

int codePageOfLanguageDriver(uint8_t driver) { return driverCodePage(driver); }

// Answers with either a non-zero codePage or a name in `other`, and with neither for blank text.
// The forms are tried from the most specific to the bare number, and a name that fits none is
// handed on in capitals for iconv to judge.
CpgName readCpgName(std::string_view text) {
  std::string name = upperTrimmed(text);
  if (name.empty()) return {};
  if (name == "UTF-8" || name == "UTF8") return {kUtf8, ""};
  for (std::string_view prefix : {"ANSI ", "OEM ", "CP", "WINDOWS-", "IBM", "MS-"}) {
    // "OEM 866" leaves "866" and gives 866. When the rest is not all digits, or too long for an
    // int, the search goes on and the whole name may end up in `other`.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        allDigits(std::string_view(name).substr(prefix.size())))
      if (int n = pageNumber(std::string_view(name).substr(prefix.size()))) return {n, ""};
  }
  // ISO 8859 in the ways .cpg files spell it: 88595, 8859-5, ISO-8859-5, ISO8859_5.
  std::string iso = name;
  for (std::string_view prefix : {"ISO-", "ISO_", "ISO "}) {
    if (iso.compare(0, prefix.size(), prefix) == 0) iso = "ISO" + iso.substr(prefix.size());
  }
  // "ISO-8859-5" has become "ISO8859-5" above, is "8859-5" after this line, and leaves the part
  // "5".
  if (iso.compare(0, 3, "ISO") == 0) iso = iso.substr(3);
  if (iso.compare(0, 4, "8859") == 0) {
    std::string part = iso.substr(4);
    if (!part.empty() && (part[0] == '-' || part[0] == '_')) part = part.substr(1);
    if (allDigits(part)) return {0, "ISO-8859-" + part};
  }
  // Must come after the ISO test: "88595" is all digits too and would otherwise be taken for code
  // page 88595 instead of ISO-8859-5.
  if (allDigits(name))
    if (int n = pageNumber(name)) return {n, ""};
  return {0, name};
}

// Builds both directions from one table. byCharacter_ holds (character, byte) pairs, and sorting
// them is what allows the binary search in fromUnicode; ASCII is left out because fromUnicode
// answers it directly.
CodePage::CodePage(int number, unsigned char driver, const char32_t (&upperHalf)[128])
    : number_(number), driver_(driver) {
  for (int b = 0; b < 128; ++b) toUnicode_[b] = char32_t(b);
  for (int b = 0; b < 128; ++b) toUnicode_[128 + b] = upperHalf[b];
  for (int b = 0; b < 128; ++b) byCharacter_[b] = {upperHalf[b], static_cast<unsigned char>(128 + b)};
  std::sort(std::begin(byCharacter_), std::end(byCharacter_));
}

const CodePage& CodePage::windows1251() {
  // Built at the first call and kept until the program ends, so references and pointers to the
  // page stay valid and nobody has to free them.
  static const CodePage page(1251, 0xC9, k1251);
  return page;
}

const CodePage& CodePage::dos866() {
  static const CodePage page(866, 0x65, k866);
  return page;
}

const CodePage& CodePage::windows1252() {
  static const CodePage page(1252, 0x57, k1252);
  return page;
}

// nullptr means there is no built-in table, not that the page is unknown: Charset may still read
// it through iconv.
const CodePage* CodePage::byNumber(int number) {
  switch (number) {
    case 1251: return &windows1251();
    case 866: return &dos866();
    case 1252: return &windows1252();
    default: return nullptr;
  }
}

const CodePage* CodePage::forLanguageDriver(unsigned char driver) {
  // The page found may carry another driver byte than the one asked for: 0x26 leads to 866, whose
  // page was built with 0x65.
  return byNumber(codePageOfLanguageDriver(driver));
}

// UTF-8 and names without a number give nullptr, as byNumber has no entry for 65001 or 0.
const CodePage* CodePage::byName(std::string_view name) { return byNumber(readCpgName(name).codePage); }

// Returns the byte as 0 to 255, or -1 when the page lacks the character. U+0410 gives 0xC0 in 1251
// and 0x80 in 866.
int CodePage::fromUnicode(char32_t c) const {
  if (c < 0x80) return int(c);
  // Undefined bytes sit in byCharacter_ under U+FFFD too; without this test U+FFFD would be
  // written as byte 0x98 in 1251.
  if (c == kUndefined) return -1;
  // The first of the character's entries: its lowest byte, should two bytes share it.
  auto it = std::lower_bound(std::begin(byCharacter_), std::end(byCharacter_), std::make_pair(c, static_cast<unsigned char>(0)));
  return it != std::end(byCharacter_) && it->first == c ? int(it->second) : -1;
}

std::string CodePage::toUtf8(std::string_view bytes) const {
  std::string out;
  // Two bytes per input byte covers Cyrillic letters; characters such as U+2116 take three, and
  // the string then grows by itself.
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out += ch;
    else
      appendUtf8(out, toUnicode_[b]);
  }
  return out;
}

// All or nothing: the first malformed sequence or character without a byte ends the conversion,
// and the part already converted is dropped. `bad` may be null and is written only on failure.
// Text from toUtf8 that holds U+FFFD for an undefined byte is therefore refused here.
std::optional<std::string> CodePage::fromUtf8(std::string_view utf8, std::string* bad) const {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[pos]);
    if (b < 0x80) {
      out += char(b);
      ++pos;
      continue;
    }
    // nextUtf8 moves pos past a character it accepts, so the start is kept to cut that character
    // out for `bad`.
    size_t start = pos;
    auto c = nextUtf8(utf8, pos);
    if (!c) {
      // Report the malformed bytes up to the next plausible start of a character.
      if (bad) {
        // For the bytes E2 82 41 the run takes in 82 and stops at 41, so `bad` receives E2 82.
        size_t end = start + 1;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
        *bad = std::string(utf8.substr(start, end - start));
      }
      return std::nullopt;
    }
    int byte = fromUnicode(*c);
    if (byte < 0) {
      if (bad) *bad = std::string(utf8.substr(start, pos - start));
      return std::nullopt;
    }
    out += char(byte);
  }
  return out;
}

std::string cp1251ToUtf8(std::string_view bytes) { return CodePage::windows1251().toUtf8(bytes); }

std::optional<std::string> utf8ToCp1251(std::string_view utf8, std::string* bad) {
  return CodePage::windows1251().fromUtf8(utf8, bad);
}

void appendUtf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them keeps the output
  // well-formed whatever a table or converter delivered.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kUndefined;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+2116 gives E2 84 96: the top 4 bits, then two groups of 6.
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Reads one character and moves pos past it. On failure pos stays where it was, so the caller must
// step on itself or stop. The end of the text also gives nullopt, so callers test for it
// beforehand.
std::optional<char32_t> nextUtf8(std::string_view text, size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = at(pos);
  if (b0 < 0x80) {
    ++pos;
    return char32_t(b0);
  }
  size_t length;
  char32_t c;
  char32_t minimum;
  if ((b0 & 0xE0) == 0xC0) {
    // `minimum` is the smallest value that needs this length. D0 90 starts with c = 0x10 and ends
    // as 0x410, which passes; C0 80 ends as 0, below 0x80, and is refused as overlong.
    length = 2, c = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, minimum = 0x10000;
  } else {
    // A continuation byte, or F8 and above, cannot start a character.
    return std::nullopt;
  }
  if (pos + length > text.size()) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    unsigned char b = at(pos + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  pos += length;
  return c;
}

Charset::~Charset() {
  // Null for single-byte and UTF-8 sets, which keep no converter open.
  if (converter_) iconv_close(iconv_t(converter_));
}

// `own`: the shop's page of that name, whose table is used as it is.
std::shared_ptr<const Charset> Charset::make(const std::string& iconvName, const CodePage* own) {
  static std::mutex cacheMutex;
  static std::map<std::string, std::shared_ptr<const Charset>> cache;
  // Held while a set is being built as well, so two threads asking for the same name cannot build
  // it twice.
  std::lock_guard lock(cacheMutex);
  // The hit may be a stored nullptr: a name iconv refused is remembered and not tried again.
  if (auto it = cache.find(iconvName); it != cache.end()) return it->second;

  // A plain new because the constructor is private, which std::make_shared cannot reach.
  std::shared_ptr<Charset> set(new Charset());
  set->name_ = iconvName;
  if (own) {
    set->singleByte_ = true;
    // Copying the built-in table keeps Charset and CodePage in agreement on these pages, whatever
    // the system's iconv thinks of them.
    for (int b = 0; b < 256; ++b) set->table_[b] = own->toUnicode(static_cast<unsigned char>(b));
  } else if (iconvName == "UTF-8") {
    set->utf8_ = true;
  } else {
    // Naming the byte order keeps iconv from writing a byte order mark, so one character comes out
    // as exactly four bytes.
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
      // Puts the converter back in its initial state, so that no byte is judged by what the one
      // before it left behind.
      iconv(probe, nullptr, nullptr, nullptr, nullptr);
      size_t r = iconv(probe, &ip, &il, &op, &ol);
      // EINVAL means the input ended inside a sequence, so this byte needs others after it. One
      // such byte settles the question and ends the loop.
      if (r == size_t(-1) && errno == EINVAL) {
        single = false;
      } else if (r == size_t(-1) || op - out != 4) {
        set->table_[b] = kUndefined;
      } else {
        // Joins the little-endian bytes: 10 04 00 00 becomes 0x0410. The last byte is widened to
        // unsigned first, since shifting it as an int could reach the sign bit.
        set->table_[b] = char32_t(uint8_t(out[0]) | uint8_t(out[1]) << 8 | uint8_t(out[2]) << 16 |
                                  uint32_t(uint8_t(out[3])) << 24);
      }
    }
    iconv_close(probe);
    set->singleByte_ = single;
    if (!single) {
      // The probe wrote UTF-32 for the table; text needs a second converter that writes UTF-8. The
      // set owns it and closes it in its destructor.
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
  return make(name, CodePage::byNumber(number));
}

std::shared_ptr<const Charset> Charset::byName(std::string_view text) {
  CpgName name = readCpgName(text);
  // A numbered name takes the same route as a driver byte, so "ANSI 1251" and byte 0xC9 end at the
  // same cached set.
  if (name.codePage) return byCodePage(name.codePage);
  if (name.other.empty()) return nullptr;
  return make(name.other, nullptr);
}

std::string Charset::toUtf8(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size() * 2);
  if (singleByte_) {
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      // The table is checked below 0x80 too, as a set read through iconv need not match ASCII
      // there.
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
        appendUtf8(out, kUndefined);
        // Steps a single byte, so a sequence cut short yields one U+FFFD for each of its bytes: E2
        // 82 at the end gives two.
        ++pos;
      }
    }
    return out;
  }
  // The set is shared through the cache and its converter has state, so one conversion runs at a
  // time. The single-byte and UTF-8 paths above only read and need no lock.
  std::lock_guard lock(mutex_);
  iconv_t cd = iconv_t(converter_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // iconv's signature wants a non-const pointer, though it does not write to the input.
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* op = buffer;
    size_t outLeft = sizeof buffer;
    size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
    out.append(buffer, size_t(op - buffer));
    if (r != size_t(-1)) continue;
    // The buffer is full but nothing is lost: iconv has advanced `in` and `inLeft`, the output was
    // appended above, and the next round goes on with an empty buffer.
    if (errno == E2BIG) continue;
    // A byte the set does not define, or a sequence cut short by the end of the field.
    appendUtf8(out, kUndefined);
    // iconv leaves `in` at the offending sequence; without stepping over a byte the loop would
    // meet the same error forever. The reset after it starts the next byte from a clean state.
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace platform
