// The character sets: every byte of the shop's three pages survives a trip through UTF-8,
// characters a page lacks are refused by name, the names and driver bytes tables carry pick the
// right page, and the sets of other machines' tables read as what they are.
#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace {

using platform::Charset;
using platform::CodePage;

// The addresses matter as well as the pages: the lookups further down are checked by comparing
// pointers with these same objects.
const CodePage* const kPages[] = {&CodePage::windows1251(), &CodePage::dos866(),
                                  &CodePage::windows1252()};

TEST(CodePage, EveryDefinedByteRoundTrips) {
  for (const CodePage* page : kPages) {
    std::string bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop. Bytes the page leaves undefined decode to U+FFFD and are skipped, as they cannot be
    // written back.
    for (int b = 0; b < 256; ++b)
      if (page->toUnicode(static_cast<unsigned char>(b)) != 0xFFFD) bytes += char(b);
    std::string utf8 = page->toUtf8(bytes);
    auto back = page->fromUtf8(utf8);
    ASSERT_TRUE(back) << page->number();
    EXPECT_EQ(*back, bytes) << page->number();
  }
}

// Fixed byte values catch what the round trip cannot: a table with two letters swapped would still
// return every byte unchanged.
TEST(CodePage, KnownBytes) {
  EXPECT_EQ(platform::utf8ToCp1251("Кассета Ёё №"), "\xCA\xE0\xF1\xF1\xE5\xF2\xE0 \xA8\xB8 \xB9");
  EXPECT_EQ(platform::cp1251ToUtf8("\xCA\xE0\xF1\xF1\xE5\xF2\xE0 \xA8\xB8 \xB9"), "Кассета Ёё №");
  EXPECT_EQ(CodePage::dos866().toUtf8("\x8A\xA0\xE1\xF1"), "Касё");
  EXPECT_EQ(CodePage::windows1252().fromUtf8("café €"), "caf\xE9 \x80");
}

// The mapping is one-way here: 0x98 reads as the replacement character, but that character has no
// byte, so text holding it is refused rather than turned back into 0x98.
TEST(CodePage, UndefinedByteDecodesButCannotBeWritten) {
  const CodePage& cp1251 = CodePage::windows1251();
  EXPECT_EQ(cp1251.toUnicode(0x98), U'\uFFFD');
  EXPECT_EQ(cp1251.toUtf8("\x98"), "\uFFFD");
  EXPECT_EQ(cp1251.fromUnicode(0xFFFD), -1);
  EXPECT_FALSE(cp1251.fromUtf8("\uFFFD"));
}

// The first character the page lacks is the one named: for "цена 5€ и 😀" in code page 866 that is
// "€", not the emoji after it. It is given back whole, as its full UTF-8 sequence and not as a
// single byte.
TEST(CodePage, RefusesWhatThePageLacksAndNamesIt) {
  struct Case {
    const CodePage* page;
    const char* text;
    const char* bad;  // nullptr: the page holds it
  } cases[] = {
      {&CodePage::windows1251(), "ёлка €", nullptr},
      {&CodePage::dos866(), "ёлка", nullptr},
      {&CodePage::dos866(), "цена 5€ и 😀", "€"},
      {&CodePage::windows1252(), "Señor ёлка", "ё"},
      {&CodePage::windows1251(), "улыбка 😀", "😀"},
      {&CodePage::windows1252(), "😀", "😀"},
      {&CodePage::dos866(), "😀", "😀"},
      {&CodePage::windows1251(), "é", "é"},
  };
  for (const Case& c : cases) {
    // A starting value no case expects, so a refusal that leaves `bad` unset fails the comparison.
    std::string bad = "untouched";
    auto bytes = c.page->fromUtf8(c.text, &bad);
    if (c.bad) {
      EXPECT_FALSE(bytes) << c.page->number() << " " << c.text;
      EXPECT_EQ(bad, c.bad) << c.page->number() << " " << c.text;
    } else {
      ASSERT_TRUE(bytes) << c.page->number() << " " << c.text;
      EXPECT_EQ(c.page->toUtf8(*bytes), c.text);
    }
  }
}

TEST(CodePage, RefusesMalformedUtf8) {
  const char* cases[] = {
      "\xD0",              // cut short
      "abc\xD0 ",          // lead byte then no continuation
      "\x80",              // lone continuation byte
      "\xC0\xAF",          // overlong '/'
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xFF",
  };
  for (const char* text : cases) {
    // Starts empty, so finding it filled shows that malformed input is reported too, not only
    // refused.
    std::string bad;
    EXPECT_FALSE(CodePage::windows1251().fromUtf8(text, &bad)) << testing::PrintToString(text);
    EXPECT_FALSE(bad.empty());
  }
}

TEST(CodePage, Utf8Helpers) {
  std::string s;
  // One character for each UTF-8 length, 1, 2, 3 and 4 bytes, so `s` is 10 bytes long and `pos`
  // must end at 10.
  for (char32_t c : {U'A', U'ё', U'€', U'😀'}) platform::appendUtf8(s, c);
  EXPECT_EQ(s, "Aё€😀");
  size_t pos = 0;
  std::u32string decoded;
  while (auto c = platform::nextUtf8(s, pos)) decoded += *c;
  EXPECT_EQ(decoded, U"Aё€😀");
  EXPECT_EQ(pos, s.size());

  // A lead byte with its continuation cut off gives no character and leaves `pos` where it was.
  // The end of the text gives no character either, so a caller tells the two apart by comparing
  // `pos` with the size.
  std::string cut = "\xD1";
  pos = 0;
  EXPECT_FALSE(platform::nextUtf8(cut, pos));
  EXPECT_EQ(pos, 0u);
}

TEST(CodePage, LanguageDriverBytes) {
  EXPECT_EQ(CodePage::forLanguageDriver(0xC9), &CodePage::windows1251());
  EXPECT_EQ(CodePage::forLanguageDriver(0x26), &CodePage::dos866());
  EXPECT_EQ(CodePage::forLanguageDriver(0x65), &CodePage::dos866());
  EXPECT_EQ(CodePage::forLanguageDriver(0x57), &CodePage::windows1252());
  EXPECT_EQ(CodePage::forLanguageDriver(0x03), &CodePage::windows1252());
  // Other drivers of Windows-1252 name it too.
  EXPECT_EQ(CodePage::forLanguageDriver(0x58), &CodePage::windows1252());
  // Pages the shop reads but does not write, and no page at all.
  for (unsigned char unknown : {0x00, 0x01, 0x02, 0x64, 0xC8, 0x7A, 0xFF})
    EXPECT_EQ(CodePage::forLanguageDriver(unknown), nullptr) << int(unknown);
  // A table written by us names its page so that it reads back the same.
  for (const CodePage* page : kPages)
    EXPECT_EQ(CodePage::forLanguageDriver(page->languageDriver()), page);
}

TEST(CodePage, CpgNames) {
  struct Case {
    const char* name;
    const CodePage* page;
  } cases[] = {
      {"CP1251", &CodePage::windows1251()},
      {"CP1251\r\n", &CodePage::windows1251()},
      {"  1251 ", &CodePage::windows1251()},
      {"windows-1251\n", &CodePage::windows1251()},
      {"ANSI 1251", &CodePage::windows1251()},
      {"cp866", &CodePage::dos866()},
      {"866", &CodePage::dos866()},
      {"IBM866", &CodePage::dos866()},
      {"1252", &CodePage::windows1252()},
      {"Cp1252", &CodePage::windows1252()},
      {"WINDOWS-1252", &CodePage::windows1252()},
      {"UTF-8", nullptr},
      {"", nullptr},
      {"OEM 866", &CodePage::dos866()},
      {"CP 1251", nullptr},
      {"12511", nullptr},
      {"8859-5", nullptr},
      {"CP99999999999", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(CodePage::byName(c.name), c.page) << '"' << c.name << '"';
}

// One table of driver bytes serves the shop's pages and the ones it only reads.
TEST(LanguageDriver, CodePages) {
  struct Case {
    uint8_t driver;
    int page;
  } cases[] = {{0x00, 0}, {0x01, 437}, {0x02, 850}, {0x03, 1252}, {0x26, 866}, {0x57, 1252},
               {0x64, 852}, {0x65, 866}, {0x7A, 936}, {0xC8, 1250}, {0xC9, 1251}, {0xFF, 0}};
  for (const Case& c : cases) EXPECT_EQ(platform::codePageOfLanguageDriver(c.driver), c.page) << int(c.driver);
}

TEST(CpgFile, Names) {
  struct Case {
    const char* text;
    int page;
    const char* other;
  } cases[] = {
      {"UTF-8\r\n", 65001, ""},     {"utf8", 65001, ""},         {"ANSI 1251", 1251, ""},
      {"OEM 866", 866, ""},         {"IBM437", 437, ""},         {"MS-932", 932, ""},
      {" 1250 ", 1250, ""},         {"88595", 0, "ISO-8859-5"},  {"8859-5", 0, "ISO-8859-5"},
      {"ISO-8859-1", 0, "ISO-8859-1"}, {"iso_8859-5", 0, "ISO-8859-5"},
      {"big5", 0, "BIG5"},          {"", 0, ""},                 {"\r\n", 0, ""},
      // Too long to be a number is a name no converter knows, never a failure of its own.
      {"CP99999999999", 0, "CP99999999999"},
  };
  for (const Case& c : cases) {
    platform::CpgName name = platform::readCpgName(c.text);
    EXPECT_EQ(name.codePage, c.page) << '"' << c.text << '"';
    EXPECT_EQ(name.other, c.other) << '"' << c.text << '"';
  }
}

TEST(Charset, ShopPagesReadFromTheirOwnTables) {
  for (const CodePage* page : kPages) {
    auto set = Charset::byCodePage(page->number());
    ASSERT_TRUE(set) << page->number();
    EXPECT_EQ(set->name(), "CP" + std::to_string(page->number()));
    ASSERT_TRUE(set->singleByte());
    for (int b = 0; b < 256; ++b)
      EXPECT_EQ(set->character(uint8_t(b)), page->toUnicode(uint8_t(b))) << page->number() << " " << b;
  }
  EXPECT_EQ(Charset::byName("ANSI 1251"), Charset::byCodePage(1251));
  EXPECT_EQ(Charset::byName("OEM 866")->toUtf8("\x8A\xA0\xE1\xF1"), "Касё");
}

TEST(Charset, OtherSetsThroughTheLibrary) {
  auto iso = Charset::byName("8859-5");
  ASSERT_TRUE(iso);
  EXPECT_EQ(iso->name(), "ISO-8859-5");
  EXPECT_TRUE(iso->singleByte());
  EXPECT_EQ(iso->toUtf8("\xBA\xD0\xE1"), "Кас");

  auto big5 = Charset::byName("BIG5");
  ASSERT_TRUE(big5);
  EXPECT_FALSE(big5->singleByte());
  EXPECT_EQ(big5->toUtf8("\xA4\xA4"), "中");
  // A sequence cut short by the end of the field.
  EXPECT_EQ(big5->toUtf8("a\xA4"), "a\uFFFD");

  auto utf8 = Charset::byName("UTF-8");
  ASSERT_TRUE(utf8);
  EXPECT_EQ(utf8->toUtf8("ё\xFFж"), "ё\uFFFDж");

  auto dos437 = Charset::byCodePage(platform::codePageOfLanguageDriver(0x01));
  ASSERT_TRUE(dos437);
  EXPECT_EQ(dos437->toUtf8("\x82"), "é");
}

TEST(Charset, UnknownNamesGiveNone) {
  for (const char* name : {"", "  ", "NO-SUCH-SET", "12511", "CP99999999999", "CP0"})
    EXPECT_FALSE(Charset::byName(name)) << '"' << name << '"';
  EXPECT_FALSE(Charset::byCodePage(0));
  EXPECT_FALSE(Charset::byCodePage(895));  // Kamenický: no converter here
}

}  // namespace
