// Keys of the production index: the packed decimals and Julian days dBASE reads, read back as
// values, and ordered by value whatever bytes a writer chose for equal numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/mdx/mdx_keys.h"

namespace {

using store::mdx::KeyOrder;
using store::mdx::KeyType;

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string numberKey(std::string_view field) {
  std::string key(12, '\0');
  store::mdx::numberKey(field, key.data());
  return key;
}

std::string bytesOf(std::initializer_list<int> values) {
  std::string s(12, '\0');
  size_t i = 0;
  for (int v : values) s[i++] = char(v);
  return s;
}

struct NumberCase {
  std::string field;  // the bytes of a numeric field
  std::string key;
  const char* text;   // as the key reads back
};

// The digit count in byte 1 runs from the first digit of the whole part (or from the point)
// to the last digit that is not 0, as dBASE counts it: 20 has two digits, 0.05 two, 15.50
// three. A writer that finds keys by value and then by their bytes (xbase64 does) misses
// every key whose count differs from its own.
TEST(MdxKeys, NumbersArePackedDecimalsWithTheDigitCountDbaseGives) {
  const NumberCase cases[] = {
      {"   15.50", bytesOf({0x36, 0x0D, 0x15, 0x50}), "15.5"},
      {"   -1.75", bytesOf({0x35, 0x8D, 0x17, 0x50}), "-1.75"},
      {"     100", bytesOf({0x37, 0x0D, 0x10}), "100"},
      {"   20.00", bytesOf({0x36, 0x09, 0x20}), "20"},
      {"  -20.00", bytesOf({0x36, 0x89, 0x20}), "-20"},
      {"    1200", bytesOf({0x38, 0x11, 0x12}), "1200"},
      {"  100.05", bytesOf({0x37, 0x15, 0x10, 0x00, 0x50}), "100.05"},
      {"       5", bytesOf({0x35, 0x05, 0x50}), "5"},
      {"    0.05", bytesOf({0x33, 0x09, 0x50}), "0.05"},
      {"    0.50", bytesOf({0x34, 0x05, 0x50}), "0.5"},
      {" -0.0001", bytesOf({0x31, 0x91, 0x10}), "-0.0001"},
      {"  0012.3", bytesOf({0x36, 0x0D, 0x12, 0x30}), "12.3"},
      {"-99999999999.9999", bytesOf({0x3F, 0xBD, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x90}), "-99999999999.9999"},
      // Zero has no digits, however it is written; so have blank and unreadable fields
      // (dBASE takes them for 0).
      {"    0.00", bytesOf({0x34, 0x01}), "0"},
      {"   -0.00", bytesOf({0x34, 0x01}), "0"},
      {"        ", bytesOf({0x34, 0x01}), "0"},
      {"********", bytesOf({0x34, 0x01}), "0"},
      {std::string("\0\0\0\0", 4), bytesOf({0x34, 0x01}), "0"},
  };
  for (const NumberCase& c : cases) {
    std::string key = numberKey(c.field);
    EXPECT_EQ(hex(key), hex(c.key)) << "«" << c.field << "»";
    EXPECT_EQ(store::mdx::numberKeyText(key.data()), c.text) << "«" << c.field << "»";
  }
}

TEST(MdxKeys, NumbersAreOrderedByValueAndEqualValuesMatchWhateverTheirDigitCount) {
  const char* ascending[] = {"-1000", "-2.5", "-2", "-0.05", "0", "0.05", "0.5", "2", "2.5", "10", "1000"};
  KeyOrder order(KeyType::Numeric, 12);
  std::vector<std::string> keys;
  for (const char* v : ascending) keys.push_back(numberKey(v));
  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t j = 0; j < keys.size(); ++j) {
      int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(order.compare(keys[i].data(), keys[j].data()), expected) << ascending[i] << " vs " << ascending[j];
      unsigned char a[12], b[12];
      order.orderKey(keys[i].data(), a);
      order.orderKey(keys[j].data(), b);
      int bytes = std::memcmp(a, b, 12);
      EXPECT_EQ(bytes < 0 ? -1 : bytes > 0 ? 1 : 0, expected) << "order bytes of " << ascending[i] << " vs " << ascending[j];
    }
  }
  // Free Pascal's TDbf counts the digits of -1.75 as four (a whole byte's worth); it is the
  // same number.
  std::string tdbf = bytesOf({0x35, 0x91, 0x17, 0x50});
  EXPECT_EQ(order.compare(tdbf.data(), numberKey("-1.75").data()), 0);
  EXPECT_EQ(store::mdx::numberKeyText(tdbf.data()), "-1.75");
}

TEST(MdxKeys, DatesAreJulianDayNumbersAndABlankDateComesAfterEveryDate) {
  auto key = [](std::string_view field) {
    std::string k(8, '\0');
    store::mdx::dateKey(field, k.data());
    return k;
  };
  auto julian = [&](std::string_view field) { return store::mdx::dateKeyValue(key(field).data()); };
  EXPECT_EQ(julian("20000101"), 2451545.0);
  EXPECT_EQ(julian("19991231"), 2451544.0);
  EXPECT_EQ(julian("20240301"), 2460371.0);
  // The value dBASE keys a blank date with, as little-endian IEEE bytes.
  EXPECT_EQ(hex(key("        ")), "00 00 00 f3 ff ff 13 42");
  EXPECT_EQ(julian("00000000"), store::mdx::kBlankDateKey);
  KeyOrder order(KeyType::Date, 8);
  std::string blank = key("        "), early = key("19991231"), late = key("20000101"), far = key("99991231");
  EXPECT_LT(order.compare(early.data(), late.data()), 0);
  EXPECT_LT(order.compare(far.data(), blank.data()), 0);
  unsigned char a[8], b[8];
  order.orderKey(far.data(), a);
  order.orderKey(blank.data(), b);
  EXPECT_LT(std::memcmp(a, b, 8), 0);
}

TEST(MdxKeys, TextKeysAreTheFieldBlankPaddedAndOrderedByTheirBytes) {
  std::string key(6, '?');
  store::mdx::makeKey(KeyType::Character, std::string_view("\xC1\xF0\0\0  ", 6), key.data());
  EXPECT_EQ(key, "\xC1\xF0    ") << "NULs a writer left are blanks in the key";
  KeyOrder order(KeyType::Character, 6);
  // Windows-1251: capital letters before small ones, Latin before Cyrillic.
  EXPECT_LT(order.compare("ZEBRA ", "\xC0\xC1\xC2   "), 0);
  EXPECT_LT(order.compare("\xDF     ", "\xE0     "), 0);
  EXPECT_LT(order.compare("AB    ", "ABC   "), 0);
}

}  // namespace
