// Keys of the production index: the packed decimals and Julian days dBASE reads, read back as
// values, and ordered by value whatever bytes a writer chose for equal numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "store/mdx_keys.h"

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

TEST(MdxKeys, NumbersArePackedDecimalsOfTheirSignificantDigits) {
  const NumberCase cases[] = {
      {"   15.50", bytesOf({0x36, 0x0D, 0x15, 0x50}), "15.5"},
      {"   -1.75", bytesOf({0x35, 0x8D, 0x17, 0x50}), "-1.75"},
      {"     100", bytesOf({0x37, 0x05, 0x10}), "100"},
      {"    0.05", bytesOf({0x33, 0x05, 0x50}), "0.05"},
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

TEST(MdxKeys, DatesAreJulianDayNumbersAndABlankDateIsZero) {
  auto julian = [](std::string_view field) {
    std::string key(8, '\0');
    store::mdx::dateKey(field, key.data());
    return store::mdx::dateKeyValue(key.data());
  };
  EXPECT_EQ(julian("20000101"), 2451545.0);
  EXPECT_EQ(julian("19991231"), 2451544.0);
  EXPECT_EQ(julian("20240301"), 2460371.0);
  EXPECT_EQ(julian("        "), 0.0);
  EXPECT_EQ(julian("00000000"), 0.0);
  KeyOrder order(KeyType::Date, 8);
  std::string blank(8, '\0'), early(8, '\0'), late(8, '\0');
  store::mdx::dateKey("        ", blank.data());
  store::mdx::dateKey("19991231", early.data());
  store::mdx::dateKey("20000101", late.data());
  EXPECT_LT(order.compare(blank.data(), early.data()), 0);
  EXPECT_LT(order.compare(early.data(), late.data()), 0);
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
