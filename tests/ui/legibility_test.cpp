// The look that the window tests take at every window: each way a text can be lost is found,
// and a window that shows everything whole and clear passes.
#include "tests/support/legibility.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>

namespace {

// Builds small windows that each lose a text in one way and checks that the look reports that
// loss, then a sound window that must give no findings. Each Lost entry adds its controls before
// the window is shown, and the findings of four checks are joined into one list. Exactly one
// finding is wanted, so a builder must spoil one thing only: a second defect fails the case just
// as a missed one does. The last test pins the contrast ratio to known colour pairs.
struct Lost {
  const char* what;
  std::function<void(QWidget*)> build;  // puts the control into a 300 × 200 window
  const char* found;                    // a piece of what the look must say
};

// One cell under one heading, filling the 300 × 200 window. The width picks the defect: 30 cuts
// the heading or a phone, 70 cuts a longer text, and 400 makes the column wider than the grid
// itself.
QTableView* grid(QWidget* window, const QString& title, const QString& value, int width) {
  // The window owns the model, because setModel() does not take ownership of it.
  auto* model = new QStandardItemModel(1, 1, window);
  model->setHorizontalHeaderLabels({title});
  model->setItem(0, 0, new QStandardItem(value));
  auto* view = new QTableView(window);
  view->setModel(model);
  view->setGeometry(0, 0, 300, 200);
  // Has to follow setModel(), as there is no column to size before the view has its model.
  view->setColumnWidth(0, width);
  return view;
}

class LegibilityTest : public ::testing::TestWithParam<Lost> {};

TEST_P(LegibilityTest, FindsTheTextThatIsLost) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("Ввод даты"));
  window.resize(300, 200);
  GetParam().build(&window);
  window.show();
  // One name is a column heading and the other an object name; the cases below use both. Text
  // under these names is judged by its tip and by which end it shows, as the "no tip" and "shows
  // the end" cases expect.
  test::Legibility rules{.freeText = {"Название", "EditAdr"}};
  QStringList found = test::cutTexts(&window, rules) + test::faintTexts(&window) + test::unalignedValues(&window) +
                      test::cutTitle(&window);
  // An assertion that stops the test, so found[0] below is never read from an empty list.
  ASSERT_EQ(found.size(), 1) << GetParam().what << ":\n" << found.join("\n").toStdString();
  EXPECT_TRUE(found[0].contains(QString::fromUtf8(GetParam().found))) << found[0].toStdString();
}

// Sizes are fixed in pixels to force each loss. Siblings made later are stacked above earlier
// ones, so the line edit over x 40 to 99 hides part of the caption that spans 8 to 207.
INSTANTIATE_TEST_SUITE_P(
    Ways, LegibilityTest,
    ::testing::Values(
        Lost{"a caption too narrow",
             [](QWidget* w) { (new QLabel(QStringLiteral("Поступление"), w))->setGeometry(8, 8, 20, 16); },
             "caption «Поступление» needs"},
        Lost{"a caption under a control stacked above it",
             [](QWidget* w) {
               (new QLabel(QStringLiteral("Сумма задолженности:"), w))->setGeometry(8, 8, 200, 16);
               (new QLineEdit(w))->setGeometry(40, 6, 60, 21);
             },
             "is covered by"},
        Lost{"a button text too wide",
             [](QWidget* w) { (new QPushButton(QStringLiteral("Зарегистрировать"), w))->setGeometry(8, 8, 40, 25); },
             "button «Зарегистрировать»"},
        Lost{"a radio item squeezed",
             [](QWidget* w) { (new QRadioButton(QStringLiteral("по дате последней выдачи"), w))->setGeometry(8, 8, 60, 20); },
             "item «по дате последней выдачи»"},
        Lost{"a column heading cut",
             [](QWidget* w) { grid(w, QStringLiteral("Поступление"), QStringLiteral("1"), 30); },
             "heading «Поступление»"},
        Lost{"a phone cut in its column",
             [](QWidget* w) { grid(w, QStringLiteral("тел."), QStringLiteral("226-81-27"), 30); },
             "value of «тел.» «226-81-27»"},
        Lost{"free text cut with no tip",
             [](QWidget* w) { grid(w, QStringLiteral("Название"), QStringLiteral("Москва слезам не верит"), 70); },
             "no tip"},
        Lost{"columns wider than the grid",
             [](QWidget* w) { grid(w, QStringLiteral("Код"), QStringLiteral("1"), 400); },
             "columns"},
        Lost{"a value cut in its box",
             [](QWidget* w) {
               // Without an object name this box does not count as free text, so the cut itself is
               // the finding.
               auto* e = new QLineEdit(QStringLiteral("226-81-27 доб. 15"), w);
               e->setGeometry(8, 8, 50, 21);
             },
             "value «226-81-27 доб. 15»"},
        Lost{"free text that shows its end",
             [](QWidget* w) {
               auto* e = new QLineEdit(QStringLiteral("ул. Первомайская, д. 120, кв. 240"), w);
               // The name makes this free text, and the tip set below rules out the "no tip"
               // finding. What remains is the scroll position: a line edit given its text puts the
               // cursor at the end, so a 50 pixel box shows the tail of the address.
               e->setObjectName(QStringLiteral("EditAdr"));
               e->setGeometry(8, 8, 50, 21);
               e->setToolTip(e->text());
             },
             "shows the end"},
        Lost{"greyed text too faint",
             [](QWidget* w) {
               auto* e = new QLineEdit(QStringLiteral("1001"), w);
               QPalette p = e->palette();
               // Only the disabled colours are changed, so they take effect through
               // setEnabled(false) below. The box is wide enough for 1001, which leaves faintness
               // as the one defect.
               p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xbe, 0xbe, 0xbe));
               p.setColor(QPalette::Disabled, QPalette::Base, QColor(0xef, 0xef, 0xef));
               e->setPalette(p);
               e->setGeometry(8, 8, 100, 21);
               e->setEnabled(false);
             },
             "disabled text #bebebe on #efefef stands out 1.62:1"},
        Lost{"a value out of line with the values above it",
             [](QWidget* w) {
               // Two rows start their values at x 112 with widths 60 and 140, so they end at 112 +
               // 60 - 1 = 171 and 112 + 140 - 1 = 251. The second is the one expected in the
               // finding.
               for (auto [y, width] : {std::pair{8, 60}, std::pair{28, 140}}) {
                 auto* caption = new QLabel(QStringLiteral("Должников:"), w);
                 caption->setGeometry(8, y, 100, 16);
                 auto* value = new QLabel(QStringLiteral("34"), w);
                 value->setGeometry(112, y, width, 16);
                 caption->setBuddy(value);
               }
             },
             "ends at 251"},
        Lost{"a title too long for a title bar",
             [](QWidget* w) { w->setWindowTitle(QStringLiteral("Проверка Пользователя Проверка Пользователя")); },
             "title"}));

TEST(Legibility, AWindowThatShowsEverythingWholePasses) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("Ввод даты"));
  window.resize(300, 200);
  (new QLabel(QStringLiteral("Поступление"), &window))->setGeometry(8, 8, 120, 20);
  (new QPushButton(QStringLiteral("OK"), &window))->setGeometry(8, 40, 75, 25);
  (new QLineEdit(QStringLiteral("226-81-27"), &window))->setGeometry(8, 70, 100, 21);
  QTableView* view = grid(&window, QStringLiteral("Код"), QStringLiteral("000001"), 80);
  // grid() fills the whole window and would cover the controls made before it, so it is moved
  // below the line edit, which ends at y 90.
  view->move(0, 100);
  view->resize(300, 100);
  window.show();
  // Empty rules name no free text, so nothing here is judged by the free text rules.
  QStringList found = test::cutTexts(&window, {}) + test::faintTexts(&window) + test::cutTitle(&window);
  EXPECT_TRUE(found.isEmpty()) << found.join("\n").toStdString();
}

TEST(Legibility, ContrastIsTheRatioOfLuminances) {
  // The extremes of the scale: (1 + 0.05) / (0 + 0.05) = 21. The darker colour comes first here
  // and the lighter one first in the last check, so the order of the arguments must not matter.
  EXPECT_NEAR(test::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(test::contrastRatio(QColor(0x89, 0x89, 0x89), QColor(0xef, 0xef, 0xef)), 3.04, 0.01);  // greyed text as it was seen
  EXPECT_NEAR(test::contrastRatio(Qt::white, QColor(0x30, 0x8c, 0xc6)), 3.69, 0.01);
}

}  // namespace
