// The cassette editor, opened from the catalogue: its checks in order, the duplicate code,
// the confirmation, what it writes, and the catalogue it leaves behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "catalog/Unit5.h"
#include "shop/shared_state.h"
#include "tests/catalog/catalog_fixture.h"
#include "tests/peers/peer_tools.h"
#include "tests/support/modal.h"
#include "ui/data_grid.h"
#include "ui/radio_group.h"
#include "ui/text_box.h"
#include "ui/up_down.h"

namespace {

using test::Cassette;
using test::CatalogFixture;
using Codes = std::vector<std::string>;

class CassetteEditor : public pg_test::OnBothEngines {};

// Opens the editor from the catalogue (a new cassette with `add`, else the current one by a
// double-click on the grid) and runs `act` on it.
void withEditor(CatalogFixture& f, TFormCass& c, bool add, const std::function<void(TForm5&)>& act) {
  // The work runs while the click that opened the editor has yet to return. If another window
  // comes up, the ASSERT skips `act` and onNextWindow closes that window.
  f.onNextWindow([&](QWidget* w) {
    auto* e = qobject_cast<TForm5*>(w);
    ASSERT_NE(e, nullptr) << "the editor did not come up";
    act(*e);
  }, [&] {
    // The double-click lands on the row the grid holds as current, so a test that has just moved
    // the table with locate calls sync on the grid first.
    if (add) c.Button2->click();
    else QTest::mouseDClick(c.DBGrid1->viewport(), Qt::LeftButton, {},
                            c.DBGrid1->visualRect(c.DBGrid1->currentIndex()).center());
  });
}

// Sets the boxes directly, which also reaches Edit4, read-only to the keyboard. `six` must hold at
// least six strings, as the index is not checked.
void fill(TForm5& e, const std::vector<QString>& six) {
  QLineEdit* boxes[] = {e.Edit1, e.Edit2, e.Edit3, e.Edit4, e.Edit5, e.Edit6};
  for (size_t i = 0; i < 6; ++i) boxes[i]->setText(six[i]);
}

TEST_P(CassetteEditor, RefusesTheFirstFaultyBoxInOrder) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "A1", .name = "Есть такая", .mesto = "0001"}});
  struct Case {
    std::vector<QString> boxes;  // code, title, price, period, shelf, studio
    const char* message;
    const char* focus;
  };
  const char* empty = "Заполните все поля!";
  const char* wrong = "Неверные данные!";
  const std::vector<Case> cases = {
      {{"", "", "", "", "", ""}, empty, "Edit1"},  // only the code box is reported
      {{"B1", "", "10", "1", "", ""}, empty, "Edit2"},
      {{"B1", "Фильм", "10", "1", "", ""}, empty, "Edit5"},
      {{"B1", "Фильм", "10", "1", "драмы", ""}, empty, "Edit6"},
      {{"B1", "Фильм", "", "1", "драмы", "Ленфильм"}, wrong, "Edit3"},
      {{"B1", "Фильм", "101", "1", "драмы", "Ленфильм"}, wrong, "Edit3"},
      {{"B1", "Фильм", "15,5", "1", "драмы", "Ленфильм"}, wrong, "Edit3"},
      {{"B1", "Фильм", "-1", "1", "драмы", "Ленфильм"}, wrong, "Edit3"},
      {{"B1", "Фильм", "100", "", "драмы", "Ленфильм"}, wrong, "Edit4"},
      {{"B1", "Фильм", "100", "31", "драмы", "Ленфильм"}, wrong, "Edit4"},
      // Letter case does not matter, nor that the shelf view hides the other cassette.
      {{"a1", "Фильм", "100", "30", "драмы", "Ленфильм"}, "Кассета с  таким кодом уже есть!", "Edit1"},
  };
  f.withCatalogue([&](TFormCass& c) {
    f.choose(0, 2);
    withEditor(f, c, true, [&](TForm5& e) {
      for (const Case& k : cases) {
        fill(e, k.boxes);
        f.dialogs.clear();
        e.Button1->click();
        EXPECT_EQ(f.dialogs.texts(), (Codes{k.message})) << k.boxes[0].toStdString() << "/" << k.boxes[2].toStdString();
        ASSERT_NE(e.focusWidget(), nullptr);
        EXPECT_EQ(e.focusWidget()->objectName(), k.focus) << k.message;
        EXPECT_TRUE(e.isVisible());
      }
      e.Button4->click();
    });
  });
  EXPECT_EQ(f.dialogs.unanswered(), 0);
  f.cassettes().setFiltered(false);
  EXPECT_EQ(f.cassettes().recordCount(), 1);
}

TEST_P(CassetteEditor, ANewCassetteIsConfirmedThenWrittenToTheShelfWithTodaysDate) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "A1", .name = "Старая"}, {.barcode = "Z9", .name = "Последняя"}});
  f.withCatalogue([&](TFormCass& c) {
    withEditor(f, c, true, [&](TForm5& e) {
      EXPECT_EQ(e.windowTitle(), "Ввод новых кассет");
      EXPECT_TRUE(e.Button2->isEnabled());
      EXPECT_EQ(e.focusWidget(), e.Edit1);
      EXPECT_EQ(e.Edit3->text(), "");   // the price starts empty
      EXPECT_EQ(e.Edit4->text(), "1");  // the period at one day
      EXPECT_EQ(e.Edit7->text(), "21.12.26");
      EXPECT_FALSE(e.Edit7->isEnabled());
      EXPECT_TRUE(e.Edit4->isReadOnly());
      // The catalogue's table is closed behind the editor, its grid empty.
      EXPECT_FALSE(f.cassettes().isOpen());
      c.DBGrid1->sync();
      EXPECT_EQ(c.DBGrid1->model()->rowCount(), 0);
      test::typeText(e.Edit1, "M5");
      test::typeText(e.Edit2, "Москва слезам не верит");
      test::typeText(e.Edit3, "100");
      e.UpDown1->stepUp();
      e.UpDown1->stepUp();
      test::typeText(e.Edit5, "мелодрамы");
      test::typeText(e.Edit6, "Мосфильм");
      f.dialogs.answerNo();
      e.Button1->click();
      EXPECT_EQ(f.dialogs.lastText(),
                "Подтвердите запись данных:\r\nкод M5\r\nназвание: Москва слезам не верит\r\n"
                "цена - 100 руб. за 3 сут.\r\nполка: мелодрамы\r\nстудия: Мосфильм");
      EXPECT_TRUE(e.isVisible());  // No writes nothing and keeps the typed values
      EXPECT_EQ(e.Edit2->text(), "Москва слезам не верит");
      f.dialogs.answerYes();
      e.Button1->click();
      EXPECT_FALSE(e.isVisible());
    });
    // The list is back in its view, on the new cassette.
    EXPECT_EQ(f.shown(), (Codes{"A1", "M5", "Z9"}));
    EXPECT_EQ(f.current(), "M5");
    EXPECT_EQ(c.LabelSumma->text(), "3");
  });
  store::Table& t = f.cassettes();
  t.close();
  t.open();
  ASSERT_TRUE(t.locate("BARCODE", "M5"));
  EXPECT_EQ(t.text("NAME"), "Москва слезам не верит");
  EXPECT_EQ(t.text("PRICE"), "100");
  EXPECT_EQ(t.text("SROK"), "3");
  EXPECT_EQ(t.text("POLKA"), "мелодрамы");
  EXPECT_EQ(t.text("STUDIA"), "Мосфильм");
  EXPECT_EQ(t.text("POSTUP"), "21.12.26");
  EXPECT_EQ(t.text("MESTO"), "склад");
  EXPECT_EQ(t.text("BRALI"), "0");
  EXPECT_TRUE(t.isBlank("VYDANO"));
}

// Without a mouse: Ctrl+Enter on the grid edits the current cassette (Enter alone only runs
// the quick search), and F9 shows the day's takings.
TEST_P(CassetteEditor, TheKeyboardEditsTheCurrentCassetteAndShowsTheTakings) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "E1", .name = "Первая"}, {.barcode = "E2", .name = "Вторая"}});
  shop::shared().DayCash = store::Amount::fromRoubles(75);
  f.withCatalogue([&](TFormCass& c) {
    ASSERT_TRUE(c.DBGrid1->hasFocus());
    QTest::keyClick(c.DBGrid1, Qt::Key_Down);
    QString code;
    f.onNextWindow([&](QWidget* w) {
      auto* e = qobject_cast<TForm5*>(w);
      ASSERT_NE(e, nullptr) << "the editor did not come up";
      code = e->Edit1->text();
      e->close();
    }, [&] { QTest::keyClick(c.DBGrid1, Qt::Key_Return, Qt::ControlModifier); });
    EXPECT_EQ(code, QString::fromStdString(f.current()));
    EXPECT_EQ(code, "E2");
    QTest::keyClick(c.DBGrid1, Qt::Key_F9);
    EXPECT_EQ(c.LabelSumma->text(), "75");
  });
}

TEST_P(CassetteEditor, EditingMayGiveAnotherCassettesCodeAndStaysOnTheEditedOne) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "E1", .name = "Первая", .price = "15", .srok = "2", .postup = "05.03.04"},
         {.barcode = "E2", .name = "Вторая"}});
  f.withCatalogue([&](TFormCass& c) {
    f.choose(1, 0);  // by title: Вторая, Первая
    ASSERT_TRUE(f.cassettes().locate("BARCODE", "E1"));
    c.DBGrid1->sync();
    withEditor(f, c, false, [&](TForm5& e) {
      EXPECT_EQ(e.windowTitle(), "Редактирование кассет");
      EXPECT_FALSE(e.Button2->isEnabled());
      QStringList values;
      for (QLineEdit* b : std::initializer_list<QLineEdit*>{e.Edit1, e.Edit2, e.Edit3, e.Edit4, e.Edit5, e.Edit6, e.Edit7}) values << b->text();
      EXPECT_EQ(values, (QStringList{"E1", "Первая", "15", "2", "боевики", "Мосфильм", "05.03.04"}));
      e.Edit1->setText("e2");
      e.Edit2->setText("Первая, исправленная");
      f.dialogs.answerYes();
      e.Button1->click();
      EXPECT_FALSE(e.isVisible());
    });
    // Back in the title order, on the first cassette of that code in any letter case: now
    // two share it.
    EXPECT_EQ(f.cassettes().order(), "NAME");
    EXPECT_EQ(f.current(), "E2");
    EXPECT_EQ(f.shown(), (Codes{"E2", "e2"}));
    ASSERT_TRUE(f.cassettes().locate("NAME", "Первая, исправленная"));
    EXPECT_EQ(f.current(), "e2");
    EXPECT_EQ(f.cassettes().text("POSTUP"), "05.03.04");  // the arrival date is never changed
    // "Очистить" is on again for the next new cassette.
    withEditor(f, c, true, [&](TForm5& e) {
      EXPECT_TRUE(e.Button2->isEnabled());
      e.Button4->click();
    });
  });
}

// Another program fixes a title while the administrator has the same cassette in the editor
// (python3-dbf beside the dBASE file, another counter on the database): the editor's save is
// refused with the message, and the catalogue shows the other program's fix.
TEST_P(CassetteEditor, ASaveOverAnotherProgramsEditIsRefusedAndTheirDataShown) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "S1", .name = "Первая"}, {.barcode = "S2", .name = "Вторая"}});
  f.withCatalogue([&](TFormCass& c) {
    ASSERT_TRUE(f.cassettes().locate("BARCODE", "S2"));
    c.DBGrid1->sync();
    withEditor(f, c, false, [&](TForm5& e) {
      if (f.onDatabase()) {
        std::unique_ptr<store::Table> other = f.tableOfItsOwn(store::cassetteTableDef());
        ASSERT_TRUE(other->locate("BARCODE", "S2"));
        other->edit();
        other->setText("NAME", "Вторая, исправленная");
        other->post();
      } else {
        peers::changeWithPythonDbf(f.cassettes().filePath(), {{1, {{"NAME", "Вторая, исправленная"}}}}, {});
      }
      e.Edit2->setText("Наша");
      f.dialogs.answerYes();
      e.Button1->click();
    });
    EXPECT_NE(f.dialogs.lastText().find("изменила другая программа"), std::string::npos) << f.dialogs.lastText();
    ASSERT_TRUE(f.cassettes().locate("BARCODE", "S2"));
    EXPECT_EQ(f.cassettes().text("NAME"), "Вторая, исправленная");
  });
  if (f.onDatabase()) {
    std::unique_ptr<store::Table> stored = f.tableOfItsOwn(store::cassetteTableDef());
    EXPECT_EQ(stored->recordCount(), 2);
    ASSERT_TRUE(stored->locate("BARCODE", "S2"));
    EXPECT_EQ(stored->text("NAME"), "Вторая, исправленная");
    return;
  }
  auto peer = peers::readWithPeer(peers::Reader::PythonDbf, f.cassettes().filePath());
  ASSERT_TRUE(peer);
  ASSERT_EQ(peer->live.size(), 2u);
  EXPECT_EQ(peer->live[1].at("NAME"), "Вторая, исправленная");
}

// The editor stays open after that refusal, showing the cassette as the other program left it:
// a second «Запомнить» writes what is shown then, never the values read before over the fix.
TEST_P(CassetteEditor, TheSaveAfterThatRefusalKeepsTheOtherProgramsEdit) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "S1", .name = "Первая"}});
  f.withCatalogue([&](TFormCass& c) {
    ASSERT_TRUE(f.cassettes().locate("BARCODE", "S1"));
    c.DBGrid1->sync();
    withEditor(f, c, false, [&](TForm5& e) {
      if (f.onDatabase()) {
        std::unique_ptr<store::Table> other = f.tableOfItsOwn(store::cassetteTableDef());
        ASSERT_TRUE(other->locate("BARCODE", "S1"));
        other->edit();
        other->setText("PRICE", "35");
        other->post();
      } else {
        peers::changeWithPythonDbf(f.cassettes().filePath(), {{0, {{"PRICE", "35"}}}}, {});
      }
      e.Edit5->setText("драма");
      f.dialogs.answerYes();
      e.Button1->click();
      ASSERT_TRUE(e.isVisible());
      EXPECT_EQ(e.Edit3->text(), "35");
      EXPECT_EQ(e.Edit5->text(), "боевики");  // the shelf as stored, not as typed
      e.Edit5->setText("драма");
      f.dialogs.answerYes();
      e.Button1->click();
    });
  });
  if (f.onDatabase()) {
    std::unique_ptr<store::Table> stored = f.tableOfItsOwn(store::cassetteTableDef());
    ASSERT_TRUE(stored->locate("BARCODE", "S1"));
    EXPECT_EQ(stored->integer("PRICE"), 35);
    EXPECT_EQ(stored->text("POLKA"), "драма");
    return;
  }
  auto peer = peers::readWithPeer(peers::Reader::PythonDbf, f.cassettes().filePath());
  ASSERT_TRUE(peer);
  ASSERT_EQ(peer->live.size(), 1u);
  EXPECT_EQ(peer->live[0].at("PRICE"), "35");
  EXPECT_EQ(peer->live[0].at("POLKA"), "драма");
}

TEST_P(CassetteEditor, ExitWritesNothingAndTheCatalogueIsBackOnTheCassette) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "X1", .name = "Один"}, {.barcode = "X2", .name = "Два"}, {.barcode = "X3", .name = "Три"}});
  for (const char* how : {"button", "esc", "close box"}) {
    f.withCatalogue([&](TFormCass& c) {
      ASSERT_TRUE(f.cassettes().locate("BARCODE", "X2"));
      c.DBGrid1->sync();
      withEditor(f, c, false, [&](TForm5& e) {
        e.Edit2->setText("Изменено");
        if (std::string(how) == "button") e.Button4->click();
        else if (std::string(how) == "esc") QTest::keyClick(e.Edit2, Qt::Key_Escape);
        else e.close();
      });
      EXPECT_TRUE(f.cassettes().isOpen()) << how;
      EXPECT_EQ(f.current(), "X2") << how;
      EXPECT_EQ(f.cassettes().text("NAME"), "Два") << how;
    });
  }
  EXPECT_TRUE(f.dialogs.shown().empty());
}

TEST_P(CassetteEditor, ClearEmptiesTheSixBoxesAndThePeriodMustBeChosenAgain) {
  CatalogFixture f(GetParam());
  f.withCatalogue([&](TFormCass& c) {
    withEditor(f, c, true, [&](TForm5& e) {
      fill(e, {"C1", "Фильм", "20", "3", "драмы", "Ленфильм"});
      e.Button2->click();
      for (QLineEdit* b : std::initializer_list<QLineEdit*>{e.Edit1, e.Edit2, e.Edit3, e.Edit4, e.Edit5, e.Edit6}) EXPECT_EQ(b->text(), "");
      EXPECT_EQ(e.Edit7->text(), "21.12.26");
      fill(e, {"C1", "Фильм", "20", "", "драмы", "Ленфильм"});
      e.Button1->click();
      EXPECT_EQ(f.dialogs.lastText(), "Неверные данные!");
      EXPECT_EQ(e.focusWidget(), e.Edit4);
      e.UpDown1->stepDown();  // the arrows bring a period back, within 1 to 5
      EXPECT_EQ(e.Edit4->text(), "1");
      for (int i = 0; i < 9; ++i) e.UpDown1->stepUp();
      EXPECT_EQ(e.Edit4->text(), "5");
      for (int i = 0; i < 40; ++i) e.UpDown2->stepUp();
      EXPECT_EQ(e.Edit3->text(), "30");
      f.dialogs.answerYes();
      e.Button1->click();
      EXPECT_FALSE(e.isVisible());
    });
  });
  ASSERT_TRUE(f.cassettes().locate("BARCODE", "C1"));
  EXPECT_EQ(f.cassettes().text("SROK"), "5");
  EXPECT_EQ(f.cassettes().text("PRICE"), "30");
}

TEST_P(CassetteEditor, TheBoxesAreNamedByTheirCaptionsAndHoldTheFieldWidths) {
  CatalogFixture f(GetParam());
  TForm5& e = *f.windows().Form5;
  EXPECT_EQ(e.Label1->buddy(), e.Edit1);
  EXPECT_EQ(e.Label4->buddy(), e.Edit4);
  EXPECT_EQ(e.Label7->buddy(), e.Edit7);
  EXPECT_EQ(e.Edit1->typingLimit(), 10);
  EXPECT_EQ(e.Edit2->typingLimit(), 40);
  EXPECT_EQ(e.Edit5->typingLimit(), 30);
  EXPECT_EQ(e.Edit6->typingLimit(), 20);
  EXPECT_EQ(e.size(), QSize(408, 210));
}

TEST_P(CassetteEditor, ADoubleClickOnAnEmptyViewOpensNothing) {
  CatalogFixture f(GetParam());
  f.add({{.barcode = "N1", .name = "На руках", .mesto = "0001"}});
  f.withCatalogue([&](TFormCass& c) {
    f.choose(0, 2);
    c.DBGrid1DblClick();
    EXPECT_EQ(QApplication::activeModalWidget(), &c);
  });
}

TEST_P(CassetteEditor, AValueTheTablesCannotHoldIsRefusedAndNothingIsWritten) {
  CatalogFixture f(GetParam());
  f.withCatalogue([&](TFormCass& c) {
    withEditor(f, c, true, [&](TForm5& e) {
      fill(e, {"U1", "Фильм \u2603", "20", "3", "драмы", "Ленфильм"});  // a snowman has no byte in Windows-1251
      f.dialogs.answerYes();
      e.Button1->click();
      EXPECT_TRUE(e.isVisible());
      ASSERT_EQ(f.dialogs.shown().size(), 2u);
      EXPECT_EQ(f.dialogs.shown().back().kind, test::BoxKind::Error);
      e.Button4->click();
    });
    EXPECT_EQ(f.cassettes().recordCount(), 0);
  });
}

VP_ON_BOTH_ENGINES(CassetteEditor);

}  // namespace
