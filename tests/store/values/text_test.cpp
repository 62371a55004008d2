// Letter case and sort order: Latin and Cyrillic without regard to case, Ё with Е, and the
// byte-level fold and weights of each code page.
#include <gtest/gtest.h>

#include <iterator>

#include "platform/code_page.h"
#include "store/values/collation.h"
#include "store/values/text_fold.h"

namespace {

using platform::CodePage;
using store::Collation;

// The rows that map to themselves guard the edges of the letter ranges: [ follows Z, ß follows Þ,
// and × stands at U+00D7 among the capitals À to Þ, where a plain shift by 0x20 would turn it into
// ÷ (U+00F7).
TEST(TextFold, LowerChar) {
  struct Case {
    char32_t upper, lower;
  } cases[] = {{U'A', U'a'}, {U'Z', U'z'}, {U'А', U'а'}, {U'Я', U'я'}, {U'Ё', U'ё'},
               {U'Ў', U'ў'}, {U'Ґ', U'ґ'}, {U'Ї', U'ї'}, {U'À', U'à'}, {U'Þ', U'þ'},
               {U'×', U'×'}, {U'a', U'a'}, {U'я', U'я'}, {U'1', U'1'}, {U'[', U'['},
               {U'ß', U'ß'}, {U'€', U'€'}};
  for (const Case& c : cases) EXPECT_EQ(store::lowerChar(c.upper), c.lower) << uint32_t(c.upper);
}

TEST(TextFold, FoldAndCompare) {
  // One call mixes one-byte and two-byte letters with digits, blanks and a hyphen, so a fold that
  // loses its place in the UTF-8 text shows up at once.
  EXPECT_EQ(store::foldCase("ЁЛКА Ёлка MATRIX Матрица-2 ÀB"), "ёлка ёлка matrix матрица-2 àb");
  EXPECT_TRUE(store::equalsIgnoreCase("Склад", "СКЛАД"));
  EXPECT_TRUE(store::equalsIgnoreCase("Ёжик", "ёЖИК"));
  EXPECT_TRUE(store::equalsIgnoreCase("Terminator 2: Судный день", "TERMINATOR 2: СУДНЫЙ ДЕНЬ"));
  EXPECT_FALSE(store::equalsIgnoreCase("ёжик", "ежик"));  // Ё is its own letter when matching
  EXPECT_FALSE(store::equalsIgnoreCase("Склад", "Склад "));
  EXPECT_FALSE(store::equalsIgnoreCase("Склад", "Скла"));
  EXPECT_TRUE(store::equalsIgnoreCase("", ""));

  EXPECT_TRUE(store::startsWithIgnoreCase("Иванов Пётр", "ИВАНОВ П"));
  EXPECT_TRUE(store::startsWithIgnoreCase("Иванов", ""));
  EXPECT_FALSE(store::startsWithIgnoreCase("Иван", "Иванов"));
  // A prefix that ends inside a character does not match half of it.
  EXPECT_FALSE(store::startsWithIgnoreCase("Я", std::string("\xD0", 1)));

  // Malformed bytes compare as themselves, equal only to the same bytes.
  const std::string broken = "ab\xFF\xD0";
  // The last byte, 0xD0, opens a two-byte character that never ends. The fold must keep it and
  // must not read past the end, while the ASCII letters before it still fold.
  EXPECT_EQ(store::foldCase("AB\xFF\xD0"), broken);
  EXPECT_TRUE(store::equalsIgnoreCase("AB\xFF\xD0", broken));
  EXPECT_FALSE(store::equalsIgnoreCase("ab\xFE\xD0", broken));
}

TEST(TextFold, TrimRight) {
  EXPECT_EQ(store::trimRight("Матрица   "), "Матрица");
  // The explicit length of 7 keeps the two zero bytes in the string; built from the bare literal
  // it would stop at the first of them. Zero bytes and blanks are trimmed in any mixture.
  EXPECT_EQ(store::trimRight(std::string("abc \0\0 ", 7)), "abc");
  EXPECT_EQ(store::trimRight("  a b  "), "  a b");
  EXPECT_EQ(store::trimRight("   "), "");
}

// The result is dereferenced unchecked, so pass only text that Windows-1251 can hold.
std::string cp1251(const char* utf8) { return *platform::utf8ToCp1251(utf8); }

TEST(Collation, FoldsEachPagesLetters) {
  const Collation& c1251 = Collation::of(CodePage::windows1251());
  // Equal addresses show that a page has one shared table, not a new one for each call.
  EXPECT_EQ(&c1251, &Collation::of(CodePage::windows1251()));
  EXPECT_TRUE(c1251.equalFolded(cp1251("СКЛАД Ёлка ABC"), cp1251("склад ёлка abc")));
  EXPECT_FALSE(c1251.equalFolded(cp1251("ёлка"), cp1251("елка")));
  EXPECT_FALSE(c1251.equalFolded(cp1251("склад"), cp1251("склад ")));
  EXPECT_TRUE(c1251.startsWithFolded(cp1251("Иванов Пётр"), cp1251("иВАНОВ")));
  EXPECT_FALSE(c1251.startsWithFolded(cp1251("Иван"), cp1251("Иванов")));
  EXPECT_EQ(c1251.fold(0x98), 0x98);  // the undefined byte stays itself

  // Every byte of three pages is checked against lowerChar, so the byte tables cannot drift from
  // the Unicode fold. In Windows-1251, for example, byte 0xC0 is А and а is 0xE0, so fold(0xC0)
  // must read back as а.
  for (const CodePage* page : {&CodePage::windows1251(), &CodePage::dos866(), &CodePage::windows1252()}) {
    const Collation& c = Collation::of(*page);
    for (int b = 0; b < 256; ++b) {
      char32_t u = page->toUnicode(static_cast<unsigned char>(b));
      char32_t folded = page->toUnicode(c.fold(static_cast<unsigned char>(b)));
      // A negative result means the page has no byte for the small letter; such a byte is expected
      // to fold to itself.
      int lowerByte = page->fromUnicode(store::lowerChar(u));
      EXPECT_EQ(folded, lowerByte >= 0 ? store::lowerChar(u) : u) << page->number() << " byte " << b;
    }
  }
  const Collation& c866 = Collation::of(CodePage::dos866());
  EXPECT_TRUE(c866.equalFolded(*CodePage::dos866().fromUtf8("ЁЖИК"), *CodePage::dos866().fromUtf8("ёжик")));
  const Collation& c1252 = Collation::of(CodePage::windows1252());
  EXPECT_TRUE(c1252.equalFolded(*CodePage::windows1252().fromUtf8("ÉTÉ"), *CodePage::windows1252().fromUtf8("été")));
}

TEST(Collation, SortsAsARussianReaderExpects) {
  // Each word sorts strictly before every later one.
  const char* const ordered[] = {
      "", "007", "123", "Abc", "abd", "ABE", "Zorro", "Дом", "Ёж", "ёлка", "Ель", "ЕЛЬНИК",
      "Жук", "Эхо", "Яблоко",
  };
  for (const CodePage* page : {&CodePage::windows1251(), &CodePage::dos866()}) {
    const Collation& c = Collation::of(*page);
    auto cmp = [&](const char* a, const char* b) {
      return c.compareWeights(*page->fromUtf8(a), *page->fromUtf8(b));
    };
    // All 105 pairs are compared in both directions, not just neighbours, so an order that is not
    // transitive or not symmetric fails too. Ёж, ёлка, Ель stand in this order only if Ё weighs as
    // Е: then ж < л decides the first pair and к < ь the second.
    for (size_t i = 0; i < std::size(ordered); ++i)
      for (size_t j = i + 1; j < std::size(ordered); ++j) {
        EXPECT_LT(cmp(ordered[i], ordered[j]), 0) << page->number() << " " << ordered[i] << " < " << ordered[j];
        EXPECT_GT(cmp(ordered[j], ordered[i]), 0) << page->number() << " " << ordered[j] << " > " << ordered[i];
      }
    EXPECT_EQ(cmp("Ель", "ель"), 0);
    // Weights join what the fold keeps apart: ёлка and елка are unequal under equalFolded but sort
    // as one word, so a zero here does not mean that the texts match.
    EXPECT_EQ(cmp("Ёлка", "елка"), 0);
    EXPECT_EQ(cmp("ель", "ель  "), 0);  // trailing blanks weigh nothing
    EXPECT_LT(cmp("ель", "ель1"), 0);
    EXPECT_GT(c.compareWeights("ab", std::string("ab\x01")), 0);  // control bytes sort below blanks
  }
  const Collation& c1251 = Collation::of(CodePage::windows1251());
  EXPECT_EQ(c1251.weight(0), 0);
  for (int b = 1; b < 256; ++b) {
    char32_t u = CodePage::windows1251().toUnicode(static_cast<unsigned char>(b));
    // Since trailing blanks weigh nothing, a longer word sorts after its own beginning only if its
    // next letter or digit outweighs a blank, as in ель before ель1. The last range is the
    // Cyrillic block, which also takes in letters outside А to я.
    bool letterOrDigit = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                         (u >= 0x400 && u <= 0x4FF);
    if (letterOrDigit) {
      EXPECT_LT(c1251.weight(' '), c1251.weight(static_cast<unsigned char>(b))) << b;
    }
  }
}

}  // namespace
