// Key forms of the production index, byte for byte as dBASE IV writes them. A number key is
// packed decimal: byte 0 is 0x34 plus the count of digits before the point (less the zeros
// after the point of a number below 1), byte 1 the digit count shifted left by two with the
// low bit set (and 0x80 for a negative number), then up to twenty digits two to a byte, high
// half first. The digit count runs from the first digit of the whole part, or from the point
// when there is none, to the last digit that is not 0: 20 counts two, 0.05 two, 15.50 three.
// Zero has no digits: 0x34 0x01. A date key is the Julian day as a double; a blank date is
// the fixed value kBlankDateKey.
#include "store/mdx/mdx_keys.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "store/values/date.h"
#include "store/mdx/mdx_format.h"

namespace store::mdx {
namespace {

constexpr uint8_t kExponentBias = 0x34;
constexpr size_t kMaxDigits = 20;
constexpr size_t kMaxCountedDigits = 31;  // five bits of byte 1

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of a number field from its first significant digit to its last that is not 0
// (at most kMaxDigits are kept), how many of them stand before the point (negative: zeros
// between the point and the first digit), and the digit count the key gives (see above);
// false for a blank or unreadable field, and for zero.
bool significantDigits(std::string_view raw, bool& negative, char* digits, size_t& count, int& beforePoint,
                       size_t& counted) {
  size_t i = 0, n = raw.size();
  while (n > 0 && (raw[n - 1] == ' ' || raw[n - 1] == '\0')) --n;
  while (i < n && (raw[i] == ' ' || raw[i] == '\0')) ++i;
  negative = false;
  if (i < n && (raw[i] == '-' || raw[i] == '+')) negative = raw[i++] == '-';
  count = 0;
  beforePoint = 0;
  size_t significant = 0;  // digits up to the last one that is not 0
  size_t whole = 0;        // digits of the whole part from its first that is not 0
  size_t fraction = 0;     // digits after the point up to the last that is not 0
  size_t afterPoint = 0;
  bool point = false, any = false;
  for (; i < n; ++i) {
    char c = raw[i];
    if (isDigit(c)) {
      any = true;
      if (point) {
        ++afterPoint;
        if (c != '0') fraction = afterPoint;
      } else if (whole > 0 || c != '0') {
        ++whole;
      }
      if (count == 0 && c == '0') {
        if (point) --beforePoint;  // 0.05: the 5 stands one place after the point
        continue;
      }
      if (count < kMaxDigits) digits[count] = c;
      ++count;
      if (c != '0') significant = count;
      if (!point) ++beforePoint;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  count = std::min(significant, kMaxDigits);
  counted = std::min<size_t>(whole + fraction, kMaxCountedDigits);
  return any && count > 0;
}

bool isZeroNumber(const char* key) {
  for (size_t i = 2; i < kNumberKeyLength; ++i)
    if (key[i] != 0) return false;
  return true;
}

bool isNegativeNumber(const char* key) { return (uint8_t(key[1]) & 0x80) != 0 && !isZeroNumber(key); }

uint64_t orderedBits(double d) {
  if (d == 0) d = 0.0;
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}

double readDouble(const char* key) {
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | uint8_t(key[i]);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace

std::optional<KeyType> keyTypeOf(const FieldInfo& field) {
  switch (field.type) {
    case FieldType::Character:
      if (size_t(field.width) > kMaxKeyLength) return std::nullopt;
      return KeyType::Character;
    case FieldType::Numeric:
    case FieldType::Float: return KeyType::Numeric;
    case FieldType::Date: return KeyType::Date;
    default: return std::nullopt;
  }
}

size_t keyLengthOf(KeyType type, const FieldInfo& field) {
  switch (type) {
    case KeyType::Character: return size_t(field.width);
    case KeyType::Numeric: return kNumberKeyLength;
    case KeyType::Date: return kDateKeyLength;
  }
  return 0;
}

size_t itemLengthOf(size_t keyLength) { return (keyLength + 4 + 3) / 4 * 4; }

size_t keysPerBlockOf(size_t itemLength, size_t blockSize) { return (blockSize - kNodeOverhead) / itemLength; }

void numberKey(std::string_view raw, char* out) {
  std::memset(out, 0, kNumberKeyLength);
  bool negative;
  char digits[kMaxDigits];
  size_t count, counted;
  int beforePoint;
  if (!significantDigits(raw, negative, digits, count, beforePoint, counted)) {
    out[0] = char(kExponentBias);
    out[1] = 0x01;
    return;
  }
  out[0] = char(std::clamp(int(kExponentBias) + beforePoint, 0, 255));
  out[1] = char((counted << 2) | 0x01 | (negative ? 0x80 : 0));
  for (size_t i = 0; i < count; ++i) {
    uint8_t d = uint8_t(digits[i] - '0');
    out[2 + i / 2] = char(uint8_t(out[2 + i / 2]) | (i % 2 == 0 ? d << 4 : d));
  }
}

void dateKey(std::string_view raw, char* out) {
  auto date = parseDbfDate(raw);
  double julian = date ? double(date->julianDay()) : kBlankDateKey;
  uint64_t bits;
  std::memcpy(&bits, &julian, sizeof bits);
  for (int i = 0; i < 8; ++i) out[i] = char((bits >> (8 * i)) & 0xFF);
}

void makeKey(KeyType type, std::string_view fieldBytes, char* out) {
  switch (type) {
    case KeyType::Character:
      for (size_t i = 0; i < fieldBytes.size(); ++i) out[i] = fieldBytes[i] == '\0' ? ' ' : fieldBytes[i];
      return;
    case KeyType::Numeric: return numberKey(fieldBytes, out);
    case KeyType::Date: return dateKey(fieldBytes, out);
  }
}

std::string numberKeyText(const char* key) {
  if (isZeroNumber(key)) return "0";
  std::string digits;
  for (size_t i = 0; i < 2 * (kNumberKeyLength - 2); ++i) {
    uint8_t b = uint8_t(key[2 + i / 2]);
    digits.push_back(char('0' + (i % 2 == 0 ? b >> 4 : b & 0x0F)));
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  int beforePoint = int(uint8_t(key[0])) - int(kExponentBias);
  std::string text = isNegativeNumber(key) ? "-" : "";
  int count = int(digits.size());
  if (beforePoint <= 0) {
    text += "0." + std::string(size_t(-beforePoint), '0') + digits;
  } else if (beforePoint >= count) {
    text += digits + std::string(size_t(beforePoint - count), '0');
  } else {
    text += digits.substr(0, size_t(beforePoint)) + "." + digits.substr(size_t(beforePoint));
  }
  return text;
}

double dateKeyValue(const char* key) { return readDouble(key); }

int KeyOrder::compare(const char* a, const char* b) const {
  switch (type_) {
    case KeyType::Character: {
      int c = std::memcmp(a, b, keyLength_);
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case KeyType::Numeric: {
      int sa = isZeroNumber(a) ? 0 : isNegativeNumber(a) ? -1 : 1;
      int sb = isZeroNumber(b) ? 0 : isNegativeNumber(b) ? -1 : 1;
      if (sa != sb) return sa < sb ? -1 : 1;
      if (sa == 0) return 0;
      int c = int(uint8_t(a[0])) - int(uint8_t(b[0]));
      if (c == 0) c = std::memcmp(a + 2, b + 2, kNumberKeyLength - 2);
      c = c < 0 ? -1 : c > 0 ? 1 : 0;
      return sa < 0 ? -c : c;
    }
    case KeyType::Date: {
      double x = readDouble(a), y = readDouble(b);
      return x < y ? -1 : x > y ? 1 : 0;
    }
  }
  return 0;
}

size_t KeyOrder::orderKeyLength() const {
  switch (type_) {
    case KeyType::Character: return keyLength_;
    case KeyType::Numeric: return kNumberKeyLength;
    case KeyType::Date: return 8;
  }
  return 0;
}

void KeyOrder::orderKey(const char* key, unsigned char* out) const {
  switch (type_) {
    case KeyType::Character:
      std::memcpy(out, key, keyLength_);
      return;
    case KeyType::Numeric: {
      // Negative numbers first, with exponent and digits inverted so the larger magnitude
      // comes first; then zero; then positive numbers as they are.
      std::memset(out, 0, kNumberKeyLength);
      if (isZeroNumber(key)) {
        out[0] = 1;
        return;
      }
      bool negative = isNegativeNumber(key);
      out[0] = negative ? 0 : 2;
      out[1] = negative ? uint8_t(~uint8_t(key[0])) : uint8_t(key[0]);
      for (size_t i = 2; i < kNumberKeyLength; ++i) out[i] = negative ? uint8_t(~uint8_t(key[i])) : uint8_t(key[i]);
      return;
    }
    case KeyType::Date: {
      uint64_t bits = orderedBits(readDouble(key));
      for (int i = 0; i < 8; ++i) out[i] = uint8_t(bits >> (56 - 8 * i));
      return;
    }
  }
}

}  // namespace store::mdx
