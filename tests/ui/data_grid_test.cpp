// The data grid over real tables: it shows the table's current view, follows the current
// record, makes a clicked row current, and masks a column when told to.
#include "ui/data_grid.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/store/shop_fixture.h"
#include "tests/support/legibility.h"

namespace {

using testing_support::CassetteRow;

class DataGridTest : public ::testing::Test {
 protected:
  // The records are added out of code order, so a grid that showed them in file order would fail
  // the first test. Two of the five are out, one with a member and one on deposit.
  DataGridTest() : cass(store::cassetteTableDef(), shop.base(), shop.clock) {
    shop.addCassettes(cass, {{"004", "Матрица", "10", "боевики"},
                             {"001", "Ёжик в тумане", "5", "мультфильмы"},
                             {"003", "Брат", "10", "боевики", "0", "01.03.26", "К123"},
                             {"002", "Операция Ы", "10", "комедии"},
                             {"005", "Амели", "10", "новинки", "0", "01.03.26", "залог"}});
    // Adding leaves the last added record current, so the table is put back on "001", where the
    // tests expect to start.
    cass.first();
    // The number in each column is its width in characters.
    grid.bind(&cass, {{"BARCODE", "Код", 6}, {"NAME", "Название", 30}, {"MESTO", "Место", 10}});
    grid.resize(500, 300);
    grid.show();
  }

  // The codes the grid shows, top to bottom.
  std::vector<std::string> shownCodes() {
    std::vector<std::string> out;
    for (int r = 0; r < grid.model()->rowCount(); ++r)
      out.push_back(grid.model()->index(r, 0).data().toString().toStdString());
    return out;
  }
  // A row count other than one comes back as text, so a failed comparison says how many rows were
  // selected. The grid's current cell must lie in the selected row as well.
  std::string codeOfSelectedRow() {
    QModelIndexList rows = grid.selectionModel()->selectedRows();
    if (rows.size() != 1) return "<" + std::to_string(rows.size()) + " rows selected>";
    EXPECT_EQ(grid.currentIndex().row(), rows[0].row());
    return rows[0].data().toString().toStdString();
  }
  void clickRow(int row) {
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // grid itself.
    QRect cell = grid.visualRect(grid.model()->index(row, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  }

  // The order of these three members matters: the table is built from the shop's folder and clock,
  // and destruction runs backwards, so the grid goes before the table it is bound to.
  testing_support::ShopFixture shop;
  store::Table cass;
  ui::DataGrid grid;
};

TEST_F(DataGridTest, ShowsTheViewInItsOrderFilterAndRange) {
  EXPECT_EQ(shownCodes(), shop.codes(cass));
  // The line above compares the grid with the table's own answer. This list pins the answer
  // itself, so both cannot be wrong in the same way.
  EXPECT_EQ(shownCodes(), (std::vector<std::string>{"001", "002", "003", "004", "005"}));
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "Название");

  cass.setOrder("NAME");
  // sync makes the grid look at the table at once instead of at its next refresh of its own.
  grid.sync();
  EXPECT_EQ(shownCodes(), shop.codes(cass));
  EXPECT_EQ(shownCodes().front(), "005");  // Амели
  EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "Амели");

  cass.setCaseInsensitiveFilter(true);
  cass.setFilterText("Mesto='склад'");
  cass.setFiltered(true);
  grid.sync();
  // "003" is with a member and "005" on deposit, which leaves three of five.
  EXPECT_EQ(shownCodes().size(), 3u);
  EXPECT_EQ(shownCodes(), shop.codes(cass));

  cass.setFiltered(false);
  cass.setOrder("BARCODE");
  // The bounds are values of the current order's field, so the order goes back to BARCODE first.
  // Both ends belong to the range.
  cass.setRange({store::Value::text("002")}, store::RangeBound{store::Value::text("004")});
  grid.sync();
  EXPECT_EQ(shownCodes(), (std::vector<std::string>{"002", "003", "004"}));

  cass.close();
  grid.sync();
  // A closed table gives an empty grid, not an error.
  EXPECT_EQ(grid.model()->rowCount(), 0);
  cass.open();  // without the range, which a close drops
  grid.sync();
  EXPECT_EQ(shownCodes().size(), 5u);
}

TEST_F(DataGridTest, RefreshesByItselfWhileVisible) {
  cass.setOrder("NAME");
  // sync is not called in this test: qWaitFor runs the event loop for up to two seconds, and the
  // grid has to catch up by itself in that time.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownCodes() == shop.codes(cass); }, 2000));
  cass.locate("BARCODE", "003");
  EXPECT_TRUE(QTest::qWaitFor([&] { return codeOfSelectedRow() == "003"; }, 2000));
}

TEST_F(DataGridTest, FollowsTheCurrentRecordAndItsChanges) {
  grid.sync();
  EXPECT_EQ(codeOfSelectedRow(), "001");  // the first record after opening
  ASSERT_TRUE(cass.locate("BARCODE", "004"));
  grid.sync();
  EXPECT_EQ(codeOfSelectedRow(), "004");

  // An edit of the current record shows before it is posted, and stays after.
  cass.edit();
  cass.setText("NAME", "Матрица: перезагрузка");
  grid.sync();
  // Row 3 is "004", the fourth code in order. Its new name is still unposted here.
  EXPECT_EQ(grid.model()->index(3, 1).data().toString(), "Матрица: перезагрузка");
  cass.post();

  // A new record takes its place in the order and becomes current.
  shop.addCassettes(cass, {{"0035", "Брат 2"}});
  grid.sync();
  // Codes sort as text: "0035" follows its own prefix "003" and precedes "004", because 3 is less
  // than 4 at the third character.
  EXPECT_EQ(shownCodes(), (std::vector<std::string>{"001", "002", "003", "0035", "004", "005"}));
  EXPECT_EQ(codeOfSelectedRow(), "0035");

  cass.deleteRecord();
  grid.sync();
  EXPECT_EQ(shownCodes().size(), 5u);
  // Which record follows a deletion is the table's choice, and the grid only has to select the
  // same one.
  EXPECT_EQ(codeOfSelectedRow(), cass.text("BARCODE"));

  // A filter that leaves nothing: an empty grid with no selection.
  cass.setCaseInsensitiveFilter(true);
  cass.setFilterText("Mesto='нигде'");
  cass.setFiltered(true);
  grid.sync();
  EXPECT_EQ(grid.model()->rowCount(), 0);
  EXPECT_FALSE(grid.currentIndex().isValid());
}

TEST_F(DataGridTest, AClickOrAKeyMakesTheRowCurrent) {
  grid.sync();
  clickRow(3);
  EXPECT_EQ(cass.text("BARCODE"), "004");
  EXPECT_EQ(codeOfSelectedRow(), "004");

  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_Up);
  // The key starts from the clicked row, so Up leads from "004" to "003", and the table has moved
  // by the time keyClick returns.
  EXPECT_EQ(cass.text("BARCODE"), "003");
  QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(cass.text("BARCODE"), "005");

  // In another order the same row is another record.
  cass.setOrder("NAME");
  grid.sync();
  const std::string second = shop.codes(cass)[1];
  // The grid must match the table's view at the moment of the click, since a click on a row of an
  // outdated view moves nothing.
  grid.sync();
  clickRow(1);
  EXPECT_EQ(cass.text("BARCODE"), second);
}

TEST_F(DataGridTest, MovingOffAnEditedRecordPostsIt) {
  cass.edit();
  cass.setText("NAME", "Ёжик в тумане (1975)");
  grid.sync();  // as the grid's timer would, before anyone can click
  clickRow(4);
  EXPECT_EQ(cass.state(), store::EditState::Browse);
  EXPECT_EQ(cass.text("BARCODE"), "005");
  // A second table object reads the file from disk, so the new name is shown to be stored and not
  // merely held in memory by cass.
  store::Table reread(store::cassetteTableDef(), shop.base(), shop.clock);
  reread.open();
  ASSERT_TRUE(reread.locate("BARCODE", "001"));
  EXPECT_EQ(reread.text("NAME"), "Ёжик в тумане (1975)");
}

TEST_F(DataGridTest, AClickOnARowOfAViewThatChangedSinceMovesNothing) {
  grid.sync();
  cass.setOrder("NAME");  // the grid has not looked yet: its row 3 is still "004"
  clickRow(3);
  // "001" was current before the click. Neither the record the row showed nor the one at that
  // place in the new order has replaced it.
  EXPECT_EQ(cass.text("BARCODE"), "001");
  QCoreApplication::processEvents();
  // The grid catches up with the new order once events run, without a call to sync.
  EXPECT_EQ(shownCodes(), shop.codes(cass));
}

TEST_F(DataGridTest, ATableClosedOrShrunkBehindItsBackPaintsNothingStale) {
  grid.sync();
  cass.setCaseInsensitiveFilter(true);
  cass.setFilterText("Mesto='залог'");
  // One record is left in the view while the grid still counts five rows, so the reads and the
  // immediate repaint below ask for rows that no longer exist. They must come back as empty text.
  cass.setFiltered(true);
  EXPECT_EQ(grid.model()->index(4, 0).data().toString(), "");  // beyond the new view
  grid.viewport()->repaint();
  cass.close();
  EXPECT_EQ(grid.model()->index(0, 0).data().toString(), "");
  grid.viewport()->repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.model()->rowCount(), 0);
}

TEST_F(DataGridTest, DoubleClickAndEnterActivateTheRecord) {
  grid.sync();
  QSignalSpy activated(&grid, &ui::DataGrid::recordActivated);
  QRect cell = grid.visualRect(grid.model()->index(2, 1));
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
  // A double click is a series of mouse events, yet it must activate only once. The spy keeps
  // counting, so Enter brings the total to two.
  EXPECT_EQ(activated.count(), 1);
  EXPECT_EQ(cass.text("BARCODE"), "003");
  grid.setFocus();
  QTest::keyClick(&grid, Qt::Key_Return);
  EXPECT_EQ(activated.count(), 2);
}

TEST_F(DataGridTest, ColumnsAreAsWideAsTheirCharactersAndRowsOfOneHeight) {
  const int avg = grid.fontMetrics().averageCharWidth();
  EXPECT_GE(grid.columnWidth(1), 30 * avg);
  // With an average character 7 pixels wide, the column must be at least 210 and less than 225
  // pixels wide.
  EXPECT_LT(grid.columnWidth(1), 31 * avg + 8);
  EXPECT_EQ(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
  EXPECT_EQ(grid.rowHeight(0), grid.rowHeight(4));
}

// A column of characters is never narrower than its title; a text it cuts is cut at its end
// and shown whole in the tip of its cell, a text it shows whole has no tip.
TEST_F(DataGridTest, ACutTextShowsWholeInItsTipAndATitleIsNeverCut) {
  // Binding again replaces the columns. The first asks for 2 characters under a title of 11, and
  // the second gives 6 to a name of 13, so one tests the title and the other the cut text.
  grid.bind(&cass, {{"BARCODE", "Код кассеты", 2}, {"NAME", "Название", 6}});
  grid.sync();
  const QFontMetrics titles = grid.horizontalHeader()->fontMetrics();
  EXPECT_GT(grid.columnWidth(0), titles.horizontalAdvance(QStringLiteral("Код кассеты")));
  EXPECT_EQ(grid.textElideMode(), Qt::ElideRight);
  QModelIndex longTitle = grid.model()->index(0, 1), shortCode = grid.model()->index(0, 0);
  ASSERT_EQ(longTitle.data().toString(), "Ёжик в тумане");
  EXPECT_EQ(test::tipAt(grid.viewport(), grid.visualRect(longTitle).center()), "Ёжик в тумане");
  // The title has widened this column well beyond "001", so nothing is cut and the tip is empty.
  EXPECT_EQ(test::tipAt(grid.viewport(), grid.visualRect(shortCode).center()), QString());
}

TEST(DataGridEmployees, ADisabledGridMasksPasswordsAndTakesNoFocusNorClicks) {
  testing_support::ShopFixture shop;
  store::Table staff(store::employeeTableDef(), shop.base(), shop.clock);
  staff.open();
  for (const char* name : {"Администратор", "Иванова"}) {
    staff.append();
    staff.setText("FAM", name);
    staff.setText("PAROL", "hash-of-secret");
    staff.post();
  }
  staff.setOrder("FAM");
  staff.first();

  ui::DataGrid grid;
  const QString mask = QStringLiteral("**********");
  // The fourth item of a column turns the stored text into the shown one. This one ignores its
  // input, so the mask does not reveal the length of what is stored.
  grid.bind(&staff, {{"FAM", "Фамилия", 36}, {"PAROL", "Пароль", 23, [&](const QString&) { return mask; }}});
  grid.setEnabled(false);
  grid.resize(380, 129);
  grid.show();
  grid.sync();

  ASSERT_EQ(grid.model()->rowCount(), 2);
  EXPECT_EQ(grid.model()->index(0, 0).data().toString(), "Администратор");
  EXPECT_EQ(grid.model()->index(1, 0).data().toString(), "Иванова");
  EXPECT_EQ(grid.model()->index(0, 1).data().toString(), mask);
  EXPECT_EQ(grid.model()->index(1, 1).data().toString(), mask);

  grid.setFocus();
  // Qt gives no keyboard focus to a disabled widget.
  EXPECT_FALSE(grid.hasFocus());
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(1, 0)).center());
  // The click fell on the second row, yet the table stays on its first record.
  EXPECT_EQ(staff.text("FAM"), "Администратор");
}

}  // namespace
