// "Новинки": the date prompt's answer, the new arrivals on the current filter, the hit parade
// of 00.00.00 and the RTF document it is saved as.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "catalog/UnitDate.h"
#include "catalog/UnitHit.h"
#include "shop/shared_state.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/catalog/rtf_peer.h"
#include "tests/support/modal.h"
#include "ui/date_box.h"
#include "ui/radio_group.h"

namespace {

using test::Cassette;
using test::CatalogFixture;
using Codes = std::vector<std::string>;

class NewArrivals : public pg_test::OnBothEngines {};
class HitParade : public pg_test::OnBothEngines {};

// Presses "Новинки" and types `digits` (six of them) into the date prompt, then Enter.
void askArrivals(CatalogFixture& f, TFormCass& c, const char* digits) {
  f.onNextWindow([&](QWidget* w) {
    auto* d = qobject_cast<TDataDlg*>(w);
    ASSERT_NE(d, nullptr) << "the date prompt did not come up";
    d->MaskEdit1->setCursorPosition(0);
    QTest::keyClicks(d->MaskEdit1, digits);
    QTest::keyClick(d->MaskEdit1, Qt::Key_Return);
  }, [&] { c.Button3->click(); });
}

std::vector<Cassette> arrivals() {
  return {{.barcode = "P1", .name = "Февраль", .postup = "15.02.04"},
          {.barcode = "P2", .name = "Март", .postup = "01.03.04", .mesto = "0001", .vydano = "01.12.26"},
          {.barcode = "P3", .name = "Середина марта", .postup = "10.03.04"},
          {.barcode = "P4", .name = "Без даты", .postup = ""},
          {.barcode = "P5", .name = "Этот год", .postup = "01.01.26", .mesto = "0002", .vydano = "21.12.26"}};
}

TEST_P(NewArrivals, TheAnswerIsCheckedAsTheDeskExpects) {
  struct Case {
    const char* typed;
    std::vector<std::string> shown;  // empty: the list is left as it was
    const char* message;             // empty: nothing said
  };
  const std::vector<Case> cases = {
      {"010304", {"P2", "P3", "P5"}, ""},  // oldest arrival first, none without a date
      {"320104", {}, ""},                  // a day above 31 ends it silently
      {"151304", {}, ""},                  // so does a month above 12
      {"000304", {}, "'00.03.04' is not a valid date"},
      {"300204", {}, "'30.02.04' is not a valid date"},
  };
  for (const Case& k : cases) {
    CatalogFixture f(GetParam());
    f.add(arrivals());
    f.withCatalogue([&](TFormCass& c) {
      askArrivals(f, c, k.typed);
      if (k.shown.empty()) {
        EXPECT_EQ(f.shown(), (Codes{"P1", "P2", "P3", "P4", "P5"})) << k.typed;
        EXPECT_FALSE(f.cassettes().hasRange());
      } else {
        EXPECT_EQ(f.shown(), k.shown) << k.typed;
        EXPECT_EQ(f.current(), k.shown.front());
      }
      if (*k.message) EXPECT_EQ(f.dialogs.texts(), (Codes{k.message})) << k.typed;
      else EXPECT_TRUE(f.dialogs.shown().empty()) << k.typed;
      EXPECT_EQ(c.LabelSumma->text(), "5");  // the count and the radio groups stay as they were
      EXPECT_EQ(c.RadioGroup1->itemIndex(), 0);
    });
  }
}

TEST_P(NewArrivals, KeepTheFilterOfTheViewButNotItsRangeAndEndWithTheWindow) {
  CatalogFixture f(GetParam());
  f.add(arrivals());
  f.withCatalogue([&](TFormCass& c) {
    f.choose(0, 6);  // issued today: only P5
    askArrivals(f, c, "010304");
    EXPECT_EQ(f.shown(), (Codes{"P2", "P5"}));  // out, whatever the date of issue
    EXPECT_EQ(c.RadioGroup2->itemIndex(), 6);
    f.choose(0, 2);  // the next choice drops the arrivals
    EXPECT_EQ(f.shown(), (Codes{"P1", "P3", "P4"}));
    askArrivals(f, c, "010304");
    EXPECT_EQ(f.shown(), (Codes{"P3"}));
  });
  EXPECT_FALSE(f.cassettes().hasRange());
  // A cancelled prompt changes nothing.
  f.withCatalogue([&](TFormCass& c) {
    f.onNextWindow([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, [&] { c.Button3->click(); });
    EXPECT_EQ(f.shown().size(), 5u);
    EXPECT_TRUE(f.dialogs.shown().empty());
  });
}

// Cassettes issued 1 to n times, their titles saying how often.
std::vector<Cassette> popular(int n) {
  std::vector<Cassette> out;
  for (int i = 1; i <= n; ++i) {
    std::string code = (i < 10 ? "H0" : "H") + std::to_string(i);
    out.push_back({.barcode = code, .name = "Фильм " + std::to_string(i), .brali = std::to_string(i),
                   .mesto = i % 2 ? "склад" : "0001"});
  }
  return out;
}

// Asks for the hit parade and lets `act` work on it; closes it if `act` left it open.
void withHitParade(CatalogFixture& f, TFormCass& c, const std::function<void(TFormHit&)>& act) {
  (void)f;
  bool shown = false;
  test::whenModal([&](QWidget* w) {
    auto* d = qobject_cast<TDataDlg*>(w);
    if (!d) {
      ADD_FAILURE() << "the date prompt did not come up";
      return w->close(), void();
    }
    d->MaskEdit1->setCursorPosition(0);
    QTest::keyClicks(d->MaskEdit1, "000000");
    QTest::keyClick(d->MaskEdit1, Qt::Key_Return);
    // The prompt has closed; the hit parade comes up once the catalogue's handler goes on.
    test::whenModal([&](QWidget* h) {
      shown = true;
      auto* hit = qobject_cast<TFormHit*>(h);
      if (hit) {
        QApplication::setActiveWindow(hit);
        act(*hit);
      } else {
        ADD_FAILURE() << "the hit parade did not come up";
      }
      if (h->isVisible()) h->close();
    });
  });
  c.Button3->click();
  EXPECT_TRUE(shown);
}

QStringList lines(TFormHit& h) { return h.RichEdit1->toPlainText().split('\n'); }

TEST_P(HitParade, ListsTheTwentyMostIssuedWholeTableWhateverTheViewWas) {
  CatalogFixture f(GetParam());
  f.add(popular(25));
  f.withCatalogue([&](TFormCass& c) {
    f.choose(1, 2);  // a filter before: the hit parade is still built from every cassette
    askArrivals(f, c, "010126");
    withHitParade(f, c, [&](TFormHit& h) {
      QStringList l = lines(h);
      ASSERT_EQ(l.size(), 21);
      EXPECT_EQ(l[0], "Хит-парад:");
      EXPECT_EQ(l[1], "1. Фильм 25");
      EXPECT_EQ(l[2], "2. Фильм 24");
      EXPECT_EQ(l[20], "20. Фильм 6");
      EXPECT_EQ(h.size(), QSize(550, 506));
      h.Button2->click();
    });
    EXPECT_EQ(c.RadioGroup1->itemIndex(), 4);
    EXPECT_EQ(c.RadioGroup2->itemIndex(), 0);
    EXPECT_EQ(c.LabelSumma->text(), "25");
    EXPECT_EQ(f.current(), "H05");  // where the walk ended
  });
}

TEST_P(HitParade, AFewCassettesFillTheRestWithTheLeastIssuedAndTheUsersTextStays) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "T1", .name = "Редко", .brali = "1"},
         {.barcode = "T2", .name = "Чаще всех", .brali = "9"},
         {.barcode = "T3", .name = "Средне", .brali = "5"}});
  f.withCatalogue([&](TFormCass& c) {
    withHitParade(f, c, [&](TFormHit& h) {
      QStringList l = lines(h);
      ASSERT_EQ(l.size(), 21);
      EXPECT_EQ(l.mid(1, 4), (QStringList{"1. Чаще всех", "2. Средне", "3. Редко", "4. Редко"}));
      EXPECT_EQ(l[20], "20. Редко");
      // The user cuts the list short and adds a line of their own.
      h.RichEdit1->setPlainText("Наш хит-парад:\n1. x\nЗвоните!");
      h.Button2->click();
    });
    withHitParade(f, c, [&](TFormHit& h) {
      QStringList l = lines(h);
      ASSERT_EQ(l.size(), 21);
      EXPECT_EQ(l[0], "Наш хит-парад:");
      EXPECT_EQ(l[1], "1. Чаще всех");
      EXPECT_EQ(l[2], "2. Средне");  // "Звоните!" was line 2: it is rewritten
      EXPECT_EQ(l[20], "20. Редко");
      QTest::keyClick(h.RichEdit1, Qt::Key_Escape);
      EXPECT_FALSE(h.isVisible());
    });
  });
}

std::string readFile(const std::filesystem::path& p) { return testing_support::readBytes(p); }

TEST_P(HitParade, SavesAnRtfDocumentThatAnotherProgramReadsInRussian) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "S1", .name = "Ирония судьбы", .brali = "3"}, {.barcode = "S2", .name = "Кин-дза-дза!", .brali = "7"}});
  std::filesystem::path folder = f.dir / "документы";
  std::filesystem::create_directory(folder);
  f.withCatalogue([&](TFormCass& c) {
    withHitParade(f, c, [&](TFormHit& h) {
      h.RichEdit1->append("{Звоните} \\ 8-800");
      f.dialogs.answerSaveFile(std::nullopt);  // a cancelled dialog leaves the window open
      h.Button1->click();
      EXPECT_TRUE(h.isVisible());
      f.dialogs.answerSaveFile(QString::fromStdString((folder / "Хит-парад").string()));
      h.RichEdit1->moveCursor(QTextCursor::End);
      QTest::keyClick(h.RichEdit1, Qt::Key_Return);  // Enter in the box is a new line, not "Сохранить"
      EXPECT_TRUE(h.isVisible());
      h.Button1->click();
      EXPECT_FALSE(h.isVisible());
    });
    EXPECT_EQ(f.dialogs.shown().back().caption, "Сохранение хит-парада");
    EXPECT_EQ(f.dialogs.shown().back().text, "Хит-парад");
  });
  std::filesystem::path saved = folder / "Хит-парад.rtf";
  ASSERT_TRUE(std::filesystem::exists(saved));
  std::string bytes = readFile(saved);
  EXPECT_EQ(bytes.rfind("{\\rtf1\\ansi\\ansicpg1251", 0), 0u);
  EXPECT_NE(bytes.find("\\fcharset204"), std::string::npos);
  std::vector<std::string> text = test::rtfAsText(saved);
  ASSERT_GE(text.size(), 22u);
  EXPECT_EQ(text[0], "Хит-парад:");
  EXPECT_EQ(text[1], "1. Кин-дза-дза!");
  EXPECT_EQ(text[2], "2. Ирония судьбы");
  EXPECT_EQ(text[20], "20. Ирония судьбы");
  EXPECT_NE(std::find(text.begin(), text.end(), "{Звоните} \\ 8-800"), text.end());
}

TEST_P(HitParade, AFileWithItsOwnExtensionIsReplacedAndAPlaceThatCannotBeWrittenIsTold) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "S1", .name = "Ирония судьбы"}});
  std::filesystem::path file = f.dir / "hits.doc";
  testing_support::writeBytes(file, "old");
  std::vector<std::filesystem::path> unwritable = {f.dir / "нет такой папки" / "Хит-парад",
                                                   file / "Хит-парад"};  // a file where a folder should be
  std::filesystem::path locked = f.dir / "закрыто";
  std::filesystem::create_directory(locked);
  if (::geteuid() != 0) {  // the administrator of the machine writes anywhere
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    unwritable.push_back(locked / "Хит-парад");
  }
  f.withCatalogue([&](TFormCass& c) {
    withHitParade(f, c, [&](TFormHit& h) {
      for (const std::filesystem::path& place : unwritable) {
        QString target = QString::fromStdString(place.string());
        f.dialogs.answerSaveFile(target);
        h.Button1->click();
        EXPECT_TRUE(h.isVisible()) << place;
        EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Error);
        EXPECT_EQ(f.dialogs.lastText(), ("Cannot create file " + target + ".rtf").toStdString());
      }
      f.dialogs.answerSaveFile(QString::fromStdString(file.string()));
      h.Button1->click();
      EXPECT_FALSE(h.isVisible());
    });
  });
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_TRUE(std::filesystem::is_empty(locked));
  EXPECT_FALSE(std::filesystem::exists(f.dir / "hits.doc.rtf"));
  EXPECT_EQ(test::rtfAsText(file).at(1), "1. Ирония судьбы");
}

VP_ON_BOTH_ENGINES(NewArrivals);
VP_ON_BOTH_ENGINES(HitParade);

}  // namespace
