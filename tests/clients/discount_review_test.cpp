// The review of accumulated discounts: opened by the hidden word, all clients by card, the
// entitled ones on request, and the client table edited in place through its grid.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/clients/clients_fixture.h"
#include "tests/support/modal.h"
#include "ui/data_grid.h"
#include "ui/edit_grid.h"
#include "ui/radio_group.h"

namespace {

using test::ClientsFixture;

enum Column { kCard = 0, kPhone = 4, kBalance = 5, kDiscount = 7, kWatched = 8, kPaid = 9 };

// What the grid shows in one column, top to bottom.
QStringList column(ui::EditGrid* grid, int c) {
  grid->sync();
  QStringList out;
  for (int r = 0; r < grid->model()->rowCount(); ++r) out << grid->model()->index(r, c).data().toString();
  return out;
}

// Puts the cursor on a cell and types into it as a keyboard would: the first key opens it.
void typeIntoCell(ui::EditGrid* grid, int row, int c, const QString& text) {
  QApplication::setActiveWindow(grid->window());
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(row, c));
  for (QChar ch : text) test::typeText(grid->cellEditor() ? static_cast<QWidget*>(grid->cellEditor()) : grid, QString(ch));
}

// The client as a second reader of the table sees it: what was stored.
std::string onDisk(ClientsFixture& f, const std::string& card, const char* field) {
  std::unique_ptr<store::Table> other = f.tableOfItsOwn(store::clientTableDef());
  if (!other->locate("NOMER", card)) return "<no client>";
  return other->text(field);
}

class Review : public pg_test::OnBothEngines {
 protected:
  void SetUp() override {
    OnBothEngines::SetUp();
    if (IsSkipped()) return;
    f.start();
    f.addClients({{.nomer = "3", .familia = "Власов", .skidka = "0", .balans = "-20", .kassnakop = "31"},
                  {.nomer = "1", .familia = "Антонов", .skidka = "5", .balans = "10", .kassnakop = "30"},
                  {.nomer = "2", .familia = "Борисов", .skidka = "0", .balans = "0", .kassnakop = ""},
                  {.nomer = "4", .familia = "Гусев", .skidka = "10", .balans = "-5", .summnakop = "150",
                   .kassnakop = "45"}});
  }
  // Opens the list and in it the review, and runs `act` on the review.
  void inReview(const std::function<void(TFormClient&, TFormSkidka&)>& act) {
    f.withList([&](TFormClient& l) {
      bool opened = false;
      f.cardSearch(l, "vorpen", [&](TFormSkidka& r) {
        opened = true;
        act(l, r);
      });
      EXPECT_TRUE(opened);
    });
  }

  ClientsFixture f{GetParam()};
};

TEST_P(Review, ShowsAllClientsByCardAndOnRequestOnlyTheEntitled) {
  inReview([&](TFormClient&, TFormSkidka& r) {
    EXPECT_EQ(column(r.DBGrid1, kCard), (QStringList{"1", "2", "3", "4"}));
    QStringList titles;
    for (int c = 0; c < r.DBGrid1->model()->columnCount(); ++c)
      titles << r.DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Карта", "Фамилия", "Имя", "Отчество", "телефон", "Баланс", "Кассет", "скидка",
                                   "Просмотрено кассет", "Накопленная сумма"}));
    r.Button2->click();  // 30 is not above 30, an empty count is none
    EXPECT_EQ(column(r.DBGrid1, kCard), (QStringList{"3", "4"}));
    EXPECT_EQ(column(r.DBGrid1, kPaid), (QStringList{"", "150"}));
  });
}

TEST_P(Review, TheListShowsWhatTheReviewLeftUntilAnItemIsPicked) {
  f.withList([&](TFormClient& l) {
    l.RadioGroup2->item(1)->click();  // "должников"
    f.cardSearch(l, "vorpen", [&](TFormSkidka& r) {
      EXPECT_EQ(column(r.DBGrid1, kCard), (QStringList{"1", "2", "3", "4"}));  // the filter is off here
      r.Button2->click();
    });
    EXPECT_EQ(l.RadioGroup2->itemIndex(), 1);
    EXPECT_EQ(f.cards(), (std::vector<std::string>{"3", "4"}));
    l.RadioGroup2->item(1)->click();
    EXPECT_EQ(f.cards(), (std::vector<std::string>{"3", "4"}));
    l.RadioGroup2->item(0)->click();
    EXPECT_EQ(f.cards(), (std::vector<std::string>{"1", "2", "3", "4"}));
  });
}

TEST_P(Review, AValueTypedInACellIsWrittenWhenTheCursorLeavesTheRow) {
  inReview([&](TFormClient&, TFormSkidka& r) {
    typeIntoCell(r.DBGrid1, 0, kDiscount, "15");
    ASSERT_TRUE(r.DBGrid1->isEditingCell());
    EXPECT_EQ(r.DBGrid1->cellEditor()->text(), "15");
    QTest::keyClick(r.DBGrid1->cellEditor(), Qt::Key_Return);  // into the record, not yet on disk
    QTest::qWait(10);  // Enter closes the cell once the editor has seen the key
    EXPECT_FALSE(r.DBGrid1->isEditingCell());
    EXPECT_EQ(column(r.DBGrid1, kDiscount)[0], "15");
    EXPECT_EQ(onDisk(f, "1", "SKIDKA"), "5");
    QTest::keyClick(r.DBGrid1, Qt::Key_Down);  // leaving the row posts it
    QTest::qWait(10);
    EXPECT_EQ(onDisk(f, "1", "SKIDKA"), "15");
    EXPECT_EQ(f.clients().state(), store::EditState::Browse);
    EXPECT_EQ(r.DBGrid1->currentIndex().row(), 1);
  });
  // The list shows the new discount.
  f.withList([&](TFormClient&) {
    ASSERT_TRUE(f.find("1"));
    EXPECT_EQ(f.clients().text("SKIDKA"), "15");
  });
}

TEST_P(Review, AValueTheFieldCannotTakeWholeIsRefusedAndTheCellStaysOpen) {
  inReview([&](TFormClient&, TFormSkidka& r) {
    // Each refusal names the column by its title, as the administrator sees it; a value the
    // field cannot hold whole is refused, never cut.
    for (auto [c, typed, message] :
         {std::tuple{int(kBalance), "abc", "«abc» — не число (поле «Баланс»)."},
          std::tuple{int(kBalance), "123456789012345", "Число «123456789012345» не помещается в поле «Баланс»."},
          std::tuple{int(kDiscount), "12,5", "«12,5» — не целое число (поле «скидка»)."},
          std::tuple{int(kWatched), "1e3", "«1e3» — не целое число (поле «Просмотрено кассет»)."},
          std::tuple{int(kPhone), "8-495-1234567",
                     "Текст «8-495-1234567» не помещается в поле «телефон»: в нём не больше 10 знаков."},
          std::tuple{int(kBalance), "1,00005",
                     "Число «1,00005» не помещается в поле «Баланс»: в нём не больше 4 знаков после запятой."}}) {
      SCOPED_TRACE(typed);
      f.dialogs.clear();
      typeIntoCell(r.DBGrid1, 1, c, typed);
      QTest::keyClick(r.DBGrid1->cellEditor(), Qt::Key_Return);
      QTest::qWait(10);
      ASSERT_EQ(f.dialogs.shown().size(), 1u);
      EXPECT_EQ(f.dialogs.shown()[0].kind, test::BoxKind::Error);
      EXPECT_EQ(f.dialogs.lastText(), message);
      ASSERT_TRUE(r.DBGrid1->isEditingCell());
      EXPECT_EQ(r.DBGrid1->cellEditor()->text(), typed);
      // Neither the keys nor the mouse take the cursor off the refused cell.
      QTest::keyClick(r.DBGrid1->cellEditor(), Qt::Key_Up);
      QPoint other = r.DBGrid1->visualRect(r.DBGrid1->model()->index(3, 0)).center();
      QTest::mouseClick(r.DBGrid1->viewport(), Qt::LeftButton, {}, other);
      QTest::qWait(10);
      EXPECT_TRUE(r.DBGrid1->isEditingCell());
      EXPECT_EQ(r.DBGrid1->currentIndex().row(), 1);
      EXPECT_FALSE(f.clients().modified());
      QTest::keyClick(r.DBGrid1->cellEditor(), Qt::Key_Escape);  // the change abandoned
      EXPECT_FALSE(r.DBGrid1->isEditingCell());
      EXPECT_TRUE(r.isVisible());
    }
  });
  EXPECT_EQ(onDisk(f, "2", "BALANS"), "0");
  EXPECT_EQ(onDisk(f, "2", "SKIDKA"), "0");
}

TEST_P(Review, AChangeStillBeingTypedWhenTheReviewClosesIsWrittenWhenTheListCloses) {
  f.withList([&](TFormClient& l) {
    f.cardSearch(l, "vorpen", [&](TFormSkidka& r) {
      typeIntoCell(r.DBGrid1, 1, kWatched, "77");
      r.Button1->click();
    });
    EXPECT_EQ(onDisk(f, "2", "KASSNAKOP"), "");  // the review neither posts nor drops it
    EXPECT_TRUE(f.clients().modified());
  });
  EXPECT_EQ(onDisk(f, "2", "KASSNAKOP"), "77");
}

TEST_P(Review, CtrlDeleteAsksFirst) {
  inReview([&](TFormClient&, TFormSkidka& r) {
    QApplication::setActiveWindow(&r);
    r.DBGrid1->setFocus();
    r.DBGrid1->setCurrentIndex(r.DBGrid1->model()->index(2, 1));
    f.dialogs.answerDefault();  // Enter on the question answers Cancel
    QTest::keyClick(r.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(f.dialogs.lastText(), "Delete record?");
    EXPECT_TRUE(f.dialogs.shown().back().defaultNo);
    EXPECT_EQ(column(r.DBGrid1, kCard), (QStringList{"1", "2", "3", "4"}));
    f.dialogs.answerYes();  // OK
    QTest::keyClick(r.DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(column(r.DBGrid1, kCard), (QStringList{"1", "2", "4"}));
  });
  EXPECT_EQ(onDisk(f, "3", "NOMER"), "<no client>");
}

TEST_P(Review, InsertAndMovingDownFromTheLastRowAddARowThatGetsOnlyWhatIsTyped) {
  inReview([&](TFormClient&, TFormSkidka& r) {
    ui::EditGrid* g = r.DBGrid1;
    QApplication::setActiveWindow(&r);
    g->setFocus();
    g->setCurrentIndex(g->model()->index(1, kCard));
    QTest::keyClick(g, Qt::Key_Insert);
    EXPECT_EQ(column(g, kCard), (QStringList{"1", "", "2", "3", "4"}));
    EXPECT_EQ(g->currentIndex().row(), 1);
    // Left unchanged, the new row goes when the focus leaves the grid.
    r.Button2->setFocus(Qt::TabFocusReason);
    QTest::qWait(10);
    EXPECT_EQ(column(g, kCard), (QStringList{"1", "2", "3", "4"}));

    g->setFocus();
    g->setCurrentIndex(g->model()->index(3, kCard));
    QTest::keyClick(g, Qt::Key_Down);  // below the last row: a new one at the end
    EXPECT_EQ(column(g, kCard), (QStringList{"1", "2", "3", "4", ""}));
    QTest::keyClick(g, Qt::Key_Down);  // an empty new row adds no second one
    EXPECT_EQ(g->model()->rowCount(), 5);
    typeIntoCell(g, 4, kCard, "0");
    QTest::keyClick(g->cellEditor(), Qt::Key_Return);
    QTest::qWait(10);
    QTest::keyClick(g, Qt::Key_Up);  // leaving the row writes the new client in its place
    QTest::qWait(10);
    EXPECT_EQ(column(g, kCard), (QStringList{"0", "1", "2", "3", "4"}));
  });
  EXPECT_EQ(onDisk(f, "0", "FAMILIA"), "");
  EXPECT_EQ(onDisk(f, "0", "BALANS"), "");  // only what was typed: no balance of a new member
  EXPECT_EQ(f.cards().size(), 5u);
}

TEST_P(Review, ClosedFromTheKeyboardItLeavesTheFocusOnTheListsGrid) {
  f.withList([&](TFormClient& l) {
    QApplication::setActiveWindow(&l);
    l.Button5->setFocus();
    f.cardSearch(l, "vorpen", [&](TFormSkidka& r) {
      QApplication::setActiveWindow(&r);
      QTest::keyClick(r.windowHandle(), Qt::Key_Escape);
    });
    EXPECT_EQ(l.focusWidget(), l.DBGrid1);
  });
}

VP_ON_BOTH_ENGINES(Review);

}  // namespace
