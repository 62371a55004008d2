// The catalogue window: its statistics, the eight views with their sums, the current cassette
// across them, quick search, the takings, the delete and what closing leaves on the table.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "shop/shared_state.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/peers/peer_tools.h"
#include "tests/support/modal.h"
#include "tools/shop_records.h"
#include "ui/data_grid.h"
#include "ui/radio_group.h"

namespace {

using test::Cassette;
using test::CatalogFixture;
using Codes = std::vector<std::string>;

class CatalogueStatistics : public pg_test::OnBothEngines {};
class CatalogueWindow : public pg_test::OnBothEngines {};
class CatalogueViews : public pg_test::OnBothEngines {};
class CatalogueTakings : public pg_test::OnBothEngines {};
class CatalogueDelete : public pg_test::OnBothEngines {};
class CatalogueQuickSearch : public pg_test::OnBothEngines {};

struct Statistics {
  QString all, out, shelf, today, overdue, inView;
  bool operator==(const Statistics&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Statistics& s) {
  return os << "all " << s.all.toStdString() << ", out " << s.out.toStdString() << ", shelf "
            << s.shelf.toStdString() << ", today " << s.today.toStdString() << ", overdue "
            << s.overdue.toStdString() << ", in view " << s.inView.toStdString();
}
Statistics statistics(TFormCass& c) {
  return {c.LabelAll->text(),    c.LabelRuki->text(),  c.LabelSklad->text(),
          c.LabelVydano->text(), c.LabelProsr->text(), c.LabelSumma->text()};
}

TEST_P(CatalogueStatistics, AnEmptyTableShowsNoughtsEverywhere) {
  CatalogFixture f(GetParam());
  EXPECT_EQ(f.cass().LabelAll->text(), "0000");  // until first shown
  f.withCatalogue([&](TFormCass& c) {
    EXPECT_EQ(statistics(c), (Statistics{"0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(c.Label7->text(), "0000");  // no date view chosen yet
  });
}

TEST_P(CatalogueStatistics, CountsOutTodayAndOverdueInOnePass) {
  CatalogFixture f(GetParam());  // today is 21.12.26; every period here is one day
  f.add({{.barcode = "A1", .name = "На полке"},
         {.barcode = "A2", .name = "Залог просрочен", .mesto = "залог", .vydano = "10.12.26"},
         {.barcode = "A3", .name = "На руках без даты", .mesto = "0001"},
         {.barcode = "A4", .name = "Выдана сегодня", .mesto = "0002", .vydano = "21.12.26"},
         {.barcode = "A5", .name = "Вернули сегодня", .vydano = "21.12.26"},
         {.barcode = "A6", .name = "Срок сегодня", .mesto = "0003", .vydano = "20.12.26"},
         {.barcode = "A7", .name = "Срок вчера", .mesto = "0004", .vydano = "19.12.26"},
         {.barcode = "A8", .name = "Склад другими буквами", .mesto = "Склад"}});
  f.withCatalogue([&](TFormCass& c) {
    // Out: everything whose MESTO is not exactly "склад", "Склад" included. Overdue: the deposit
    // and the one due yesterday, never the one without a date nor the one due today.
    EXPECT_EQ(statistics(c), (Statistics{"8", "6", "2", "2", "2", "8"}));
    EXPECT_EQ(f.current(), "A1");
    // The "свободные" view ignores letter case, so "Склад" shows there as free.
    f.choose(0, 2);
    EXPECT_EQ(f.shown(), (Codes{"A1", "A5", "A8"}));
  });
}

TEST_P(CatalogueStatistics, ACassetteIsOverdueFromTheDayAfterItsDueDate) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "M1", .name = "Два дня", .srok = "2", .mesto = "0007", .vydano = "10.03.04"}});
  struct Case { int day; const char* overdue; };
  for (Case c : {Case{11, "0"}, Case{12, "0"}, Case{13, "1"}, Case{20, "1"}}) {
    f.clock.setDate(2004, 3, c.day);
    f.withCatalogue([&](TFormCass& w) { EXPECT_EQ(w.LabelProsr->text(), c.overdue) << "on " << c.day << ".03.04"; });
  }
}

TEST_P(CatalogueWindow, OnlyTheAdministratorEntersAndDeletes) {
  for (bool admin : {true, false}) {
    CatalogFixture f(admin, GetParam());
    f.add({{.barcode = "K1", .name = "Кино"}});
    f.withCatalogue([&](TFormCass& c) {
      EXPECT_EQ(c.Button2->isEnabled(), admin);
      EXPECT_EQ(c.Button4->isEnabled(), admin);
      EXPECT_TRUE(c.DBGrid1->hasFocus());
      EXPECT_FALSE(c.EditPoisk->isVisible());
      EXPECT_EQ(c.RadioGroup1->itemIndex(), 0);
      EXPECT_EQ(c.RadioGroup2->itemIndex(), 0);
      if (!admin) {
        c.DBGrid1DblClick();  // opens nothing for a cashier
        EXPECT_EQ(QApplication::activeModalWidget(), &c);
      }
    });
  }
}

TEST_P(CatalogueWindow, GridShowsTheTenColumnsWithTheirTitles) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "G1", .name = "Гроза", .price = "15", .polka = "драмы", .brali = "3",
          .postup = "05.03.04", .mesto = "0001", .vydano = "20.12.26"}});
  f.withCatalogue([&](TFormCass& c) {
    QAbstractItemModel* m = c.DBGrid1->model();
    QStringList titles, row;
    for (int col = 0; col < m->columnCount(); ++col) {
      titles << m->headerData(col, Qt::Horizontal).toString();
      row << m->index(0, col).data().toString();
    }
    EXPECT_EQ(titles, (QStringList{"Код", "Название", "Цена", "Срок", "Полка", "Студия", "Брали",
                                   "Поступление", "Место", "Дата выдачи"}));
    EXPECT_EQ(row, (QStringList{"G1", "Гроза", "15", "1", "драмы", "Мосфильм", "3", "05.03.04",
                                "0001", "20.12.26"}));
    EXPECT_EQ(c.DBGrid1->columnWidth(1), 251);
    EXPECT_EQ(c.size(), QSize(742, 471));
  });
}

// Cassettes for the views: today is 21.12.26.
std::vector<Cassette> viewShop() {
  return {{.barcode = "V1", .name = "Вий", .price = "10", .polka = "новинки", .brali = "81", .postup = "01.12.26"},
          {.barcode = "V2", .name = "Аватар", .price = "15", .brali = "80", .postup = "01.11.26",
           .mesto = "0001", .vydano = "21.12.26"},
          {.barcode = "V3", .name = "Бег", .price = "22,5", .polka = "Новинки", .brali = "5",
           .postup = "01.10.26", .mesto = "залог", .vydano = "15.12.26"},
          {.barcode = "V4", .name = "Гараж", .price = "30", .brali = "120", .postup = "01.09.26",
           .mesto = "0002", .vydano = "01.12.26"},
          {.barcode = "V5", .name = "Ёлки", .price = "7", .brali = "2", .postup = "01.08.26",
           .mesto = "0003"},  // out without a date of issue
          {.barcode = "V6", .name = "Дюна", .price = "12", .brali = "1", .postup = "01.07.26",
           .vydano = "21.12.26"}};  // issued today and already back
}

TEST_P(CatalogueViews, EachViewShowsItsCassettesAndCountsThem) {
  CatalogFixture f(GetParam());
  f.add(viewShop());
  struct Case {
    int view;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      {0, {"V1", "V2", "V3", "V4", "V5", "V6"}},
      {1, {"V1", "V4"}},  // taken more than 80 times; 80 is not worn
      {2, {"V1", "V6"}},
      {3, {"V2", "V3", "V4", "V5"}},
      {4, {"V3"}},
      {5, {"V1", "V3"}},  // the shelf in any letter case
      {6, {"V2"}},        // out and issued today: V6 came back
      {7, {"V4", "V3"}},  // by date of issue; the one out without a date is not there
  };
  f.withCatalogue([&](TFormCass& c) {
    for (const Case& k : cases) {
      f.choose(0, k.view);
      EXPECT_EQ(f.shown(), k.codes) << "view " << k.view;
      EXPECT_EQ(c.LabelSumma->text().toStdString(), std::to_string(k.codes.size())) << "view " << k.view;
    }
  });
}

TEST_P(CatalogueViews, TheDateViewsSumTheirPricesAndKeepTheSumUntilAnotherReplacesIt) {
  CatalogFixture f(GetParam());
  f.add(viewShop());
  f.withCatalogue([&](TFormCass& c) {
    f.choose(1, 6);  // by title, yet the date views list by date of issue
    EXPECT_EQ(c.Label7->text(), "15");
    f.choose(1, 7);
    EXPECT_EQ(c.Label7->text(), "52,5");
    EXPECT_EQ(f.shown(), (Codes{"V4", "V3"}));
    c.RadioGroup1->item(2)->click();  // another order re-applies the same view
    EXPECT_EQ(f.shown(), (Codes{"V4", "V3"}));
    f.choose(2, 3);
    EXPECT_EQ(c.Label7->text(), "52,5");
    f.choose(1, 0);  // all again, in the order chosen
    EXPECT_EQ(f.shown(), (Codes{"V2", "V3", "V1", "V4", "V6", "V5"}));
  });
  // The sum stays on show the next time the window opens; an empty date view sums to 0.
  f.clock.setDate(2027, 1, 5);
  f.withCatalogue([&](TFormCass& c) {
    EXPECT_EQ(c.Label7->text(), "52,5");
    f.choose(0, 6);
    EXPECT_EQ(c.Label7->text(), "0");
    EXPECT_EQ(c.LabelSumma->text(), "0");
  });
}

TEST_P(CatalogueViews, TheCurrentCassetteStaysWhereTheViewShowsIt) {
  CatalogFixture f(GetParam());
  f.add(viewShop());
  f.withCatalogue([&](TFormCass& c) {
    ASSERT_TRUE(f.cassettes().locate("BARCODE", "V3"));
    f.choose(1, 0);
    EXPECT_EQ(f.current(), "V3");
    f.choose(1, 4);  // the deposit view holds it
    EXPECT_EQ(f.current(), "V3");
    f.choose(1, 2);  // the free ones do not: the first of the view
    EXPECT_EQ(f.current(), "V1");
    EXPECT_EQ(c.DBGrid1->currentIndex().row(), 0);
    EXPECT_TRUE(c.DBGrid1->hasFocus());
  });
}

TEST_P(CatalogueTakings, AClickOnTheBareWindowShowsTheDaysTakingsUntilTheNextChoice) {
  CatalogFixture f(GetParam());
  f.add(viewShop());
  shop::shared().DayCash = store::Amount::fromUnits(2225000);  // 222,5
  f.withCatalogue([&](TFormCass& c) {
    QTest::mouseClick(c.Label6, Qt::LeftButton);
    QTest::mouseClick(c.DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(c.RadioGroup1, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(c.LabelSumma->text(), "6");
    QPoint bare(500, 450);
    ASSERT_EQ(c.childAt(bare), nullptr);
    QTest::mouseClick(&c, Qt::LeftButton, {}, bare);
    EXPECT_EQ(c.LabelSumma->text(), "222,5");
    f.choose(0, 3);
    EXPECT_EQ(c.LabelSumma->text(), "4");
  });
}

TEST_P(CatalogueDelete, AsksByCodeWithNoAsTheDefaultAndDeletesOnlyOnYes) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "D1", .name = "Первая"}, {.barcode = "D2", .name = "Вторая"}});
  f.withCatalogue([&](TFormCass& c) {
    ASSERT_TRUE(f.cassettes().locate("BARCODE", "D2"));
    f.dialogs.answerDefault();  // Enter on the question answers No
    c.Button4->click();
    EXPECT_EQ(f.dialogs.lastText(), "Удалить запись с кодом - D2");
    EXPECT_TRUE(f.dialogs.shown().back().defaultNo);
    EXPECT_EQ(f.shown(), (Codes{"D1", "D2"}));
    f.dialogs.answerYes();
    c.Button4->click();
    EXPECT_EQ(f.shown(), (Codes{"D1"}));
    EXPECT_EQ(c.LabelAll->text(), "2");  // the statistics wait for the next showing
  });
  // Gone from the file too: reopened, the table has one cassette.
  f.cassettes().close();
  f.cassettes().open();
  EXPECT_EQ(f.cassettes().recordCount(), 1);
  EXPECT_EQ(f.dialogs.unanswered(), 0);
}

// A delivery another program appends while the catalogue is open (python3-dbf beside the
// dBASE file, another counter on the database): a delete of another cassette keeps it, the
// next showing lists it, and the sign-in's pack after it keeps it too.
TEST_P(CatalogueDelete, KeepsACassetteAnotherProgramAppendedMeanwhile) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "D1", .name = "Первая"}, {.barcode = "D2", .name = "Вторая"}});
  f.withCatalogue([&](TFormCass& c) {
    if (f.onDatabase()) {
      setup::appendRecord(*f.tableOfItsOwn(store::cassetteTableDef()),
                          setup::CassetteRecord{.barcode = "D3", .name = "Доставка", .mesto = "склад"});
    } else {
      peers::changeWithPythonDbf(f.cassettes().filePath(), {},
                                 {{{"BARCODE", "D3"}, {"NAME", "Доставка"}, {"MESTO", "склад"}}});
    }
    ASSERT_TRUE(f.cassettes().locate("BARCODE", "D2"));
    f.dialogs.answerYes();
    c.Button4->click();
    EXPECT_EQ(f.shown(), (Codes{"D1", "D3"}));
  });
  f.form1().store().packAll();
  EXPECT_EQ(f.storedCodes(), (Codes{"D1", "D3"}));
}

TEST_P(CatalogueDelete, AnEmptyViewAsksNothing) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "E1", .name = "Одна", .mesto = "0001"}});
  f.withCatalogue([&](TFormCass& c) {
    f.choose(0, 2);  // nobody on the shelf
    c.Button4->click();
    EXPECT_TRUE(f.dialogs.shown().empty());
  });
  f.cassettes().setFiltered(false);
  EXPECT_EQ(f.cassettes().recordCount(), 1);
}

TEST_P(CatalogueWindow, ClosingDropsTheRangeAndPostsAPendingEdit) {
  CatalogFixture f(GetParam());
  f.add(viewShop());
  f.withCatalogue([&](TFormCass& c) {
    f.choose(1, 6);
    ASSERT_TRUE(f.cassettes().hasRange());
    f.cassettes().edit();
    f.cassettes().setText("POLKA", "комедии");
    QTest::keyClick(&c, Qt::Key_Escape);  // "Выход"
    EXPECT_FALSE(c.isVisible());
  });
  store::Table& t = f.cassettes();
  EXPECT_FALSE(t.hasRange());
  EXPECT_EQ(t.state(), store::EditState::Browse);
  EXPECT_EQ(t.order(), "VYDANO");  // order and filter stay as the window left them
  EXPECT_EQ(t.filterText(), "Mesto<>'склад'");
  t.close();
  t.setFiltered(false);
  t.open();
  ASSERT_TRUE(t.locate("BARCODE", "V2"));
  EXPECT_EQ(t.text("POLKA"), "комедии");
}

// Typing in the catalogue as a keyboard would, with the window active.
void type(TFormCass& c, const QString& text) {
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : c.DBGrid1;
  test::typeText(target, text);
}

TEST_P(CatalogueQuickSearch, TypingInTheGridFindsATitleInTheCurrentView) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "Q1", .name = "Аватар"},
         {.barcode = "Q2", .name = "МАТРИЦА", .mesto = "0001"},
         {.barcode = "Q3", .name = "Матрица 2"},
         {.barcode = "Q4", .name = "Мать"}});
  f.withCatalogue([&](TFormCass& c) {
    c.DBGrid1->setFocus();
    type(c, "мат");
    EXPECT_TRUE(c.EditPoisk->isVisible());
    EXPECT_EQ(c.EditPoisk->text(), "мат");
    type(c, "\r");
    EXPECT_FALSE(c.EditPoisk->isVisible());
    EXPECT_EQ(f.current(), "Q2");  // the first in code order, any letter case
    EXPECT_EQ(shop::shared().SearchText, "мат");
    EXPECT_TRUE(c.DBGrid1->hasFocus());

    f.choose(1, 2);  // by title, only the free ones: МАТРИЦА is hidden
    ASSERT_TRUE(f.cassettes().locate("BARCODE", "Q1"));
    type(c, "матрица\r");
    EXPECT_EQ(f.current(), "Q3");
    type(c, "матрицы\r");
    EXPECT_EQ(f.dialogs.lastText(), "Такой кассеты нет");
    EXPECT_EQ(f.current(), "Q3");
  });
}

TEST_P(CatalogueQuickSearch, OtherCharactersAbandonTheSearch) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "Q1", .name = "Аватар"}, {.barcode = "Q2", .name = "Ёлки"}});
  f.withCatalogue([&](TFormCass& c) {
    c.DBGrid1->setFocus();
    for (QString abandon : {QStringLiteral("\b"), QStringLiteral(","), QStringLiteral("ё")}) {
      type(c, "ав");
      type(c, abandon);
      EXPECT_FALSE(c.EditPoisk->isVisible()) << abandon.toStdString();
      EXPECT_EQ(c.EditPoisk->text(), "");
      EXPECT_TRUE(c.DBGrid1->hasFocus());
    }
    type(c, "ва\r");  // a fresh search, without what was typed before
    EXPECT_EQ(f.dialogs.lastText(), "Такой кассеты нет");
    f.dialogs.clear();
    type(c, "\r");  // Enter with no search only brings the focus to the grid
    EXPECT_TRUE(f.dialogs.shown().empty());
    EXPECT_EQ(f.current(), "Q1");
  });
}

TEST_P(CatalogueQuickSearch, ALetterTypedElsewhereOnlyBringsTheFocusBackToTheGrid) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "Q1", .name = "Аватар"}});
  f.withCatalogue([&](TFormCass& c) {
    for (QWidget* elsewhere : std::initializer_list<QWidget*>{c.RadioGroup2->item(3), c.Button3}) {
      elsewhere->setFocus();
      type(c, "а");
      EXPECT_FALSE(c.EditPoisk->isVisible()) << elsewhere->metaObject()->className();
      EXPECT_EQ(c.EditPoisk->text(), "");
      EXPECT_TRUE(c.DBGrid1->hasFocus());
    }
  });
}

// Qt's own type-ahead would jump to a row whose code begins with what was typed.
TEST_P(CatalogueQuickSearch, ACharacterThatIsNoSearchCharacterLeavesTheCurrentCassette) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "A1", .name = "Аватар"},
         {.barcode = "\"Q", .name = "Кавычка"},
         {.barcode = "[R", .name = "Скобка"},
         {.barcode = "ЁS", .name = "Ё"},
         {.barcode = "ёT", .name = "ё"}});
  f.withCatalogue([&](TFormCass& c) {
    QApplication::setActiveWindow(&c);
    ASSERT_TRUE(f.cassettes().locate("BARCODE", "A1"));
    c.DBGrid1->sync();
    const int row = c.DBGrid1->currentIndex().row();
    for (QString typed : {QStringLiteral("\""), QStringLiteral("["), QStringLiteral("Ё"), QStringLiteral("ё")}) {
      c.DBGrid1->setFocus();
      type(c, typed);
      EXPECT_EQ(f.current(), "A1") << typed.toStdString();
      EXPECT_EQ(c.DBGrid1->currentIndex().row(), row) << typed.toStdString();
      EXPECT_FALSE(c.EditPoisk->isVisible());
    }
  });
}

VP_ON_BOTH_ENGINES(CatalogueStatistics);
VP_ON_BOTH_ENGINES(CatalogueWindow);
VP_ON_BOTH_ENGINES(CatalogueViews);
VP_ON_BOTH_ENGINES(CatalogueTakings);
VP_ON_BOTH_ENGINES(CatalogueDelete);
VP_ON_BOTH_ENGINES(CatalogueQuickSearch);

}  // namespace
