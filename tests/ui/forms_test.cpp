// Modal forms: Enter, Esc, the key preview, the show and close handlers; the progress dialog
// of long work.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QCloseEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <QMessageBox>

#include "tests/support/modal.h"
#include "ui/modal_form.h"
#include "ui/progress.h"
#include "ui/qt_dialogs.h"

namespace {

// Sends simulated keys and clicks to modal forms, the progress window and message boxes, then
// checks what came of them. Form keeps a log of button clicks, previewed key texts and show and
// close handler runs, which its tests compare after each sequence. The progress tests sleep
// between reports, because the window comes up by elapsed time and not by the number of reports.
// The message box test registers its callback before asking, since the question blocks until the
// box is answered.
class Form : public ui::ModalForm {
 public:
  Form() {
    setClientSize(300, 120);
    edit = new QLineEdit(this);
    ok = new QPushButton("OK", this);
    other = new QPushButton("Другая", this);
    cancel = new QPushButton("Отмена", this);
    ok->move(0, 40);
    other->move(100, 40);
    cancel->move(200, 40);
    setDefaultButton(ok);
    setCancelButton(cancel);
    connect(ok, &QPushButton::clicked, [this] { clicks << "ok"; });
    connect(other, &QPushButton::clicked, [this] { clicks << "other"; });
    // The click is logged before close(), so Esc through this button leaves both a "cancel" entry
    // and one FormClose.
    connect(cancel, &QPushButton::clicked, [this] { clicks << "cancel"; close(); });
  }
  QLineEdit* edit;
  QPushButton *ok, *other, *cancel;
  QStringList clicks, previewed;
  int shows = 0, closes = 0;

 protected:
  void FormShow() override { ++shows; }
  void FormClose() override { ++closes; }
  bool keyPreview(QKeyEvent* e) override {
    // Logged before the answer is given, so a swallowed x still shows in previewed although the
    // edit never receives it.
    previewed << e->text();
    return e->text() == "x";  // the window swallows x
  }
};

TEST(ModalForm, EnterPressesTheFocusedButtonOrTheDefaultOneAndEscTheCancelButton) {
  Form f;
  f.show();
  QApplication::setActiveWindow(&f);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  EXPECT_EQ(f.shows, 1);
  f.edit->setFocus();
  // The edit is no button, so Enter falls to the default one and logs "ok". With the focus on the
  // other button, the next Enter presses that one instead.
  QTest::keyClick(f.edit, Qt::Key_Return);
  f.other->setFocus();
  QTest::keyClick(f.other, Qt::Key_Return);
  QTest::keyClick(f.edit, Qt::Key_Escape);
  EXPECT_EQ(f.clicks, (QStringList{"ok", "other", "cancel"}));
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.closes, 1);
}

TEST(ModalForm, WithoutACancelButtonEscClosesTheWindowAndTheCloseBoxRunsFormCloseToo) {
  Form f;
  // With no cancel button Esc has nothing to press, so the form closes directly and clicks stays
  // empty.
  f.setCancelButton(nullptr);
  f.show();
  QTest::keyClick(f.edit, Qt::Key_Escape);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.closes, 1);
  EXPECT_TRUE(f.clicks.isEmpty());
  f.show();
  f.close();
  // The same form is shown and closed twice, once by Esc and once by close(); each round must run
  // both handlers again.
  EXPECT_EQ(f.shows, 2);
  EXPECT_EQ(f.closes, 2);
}

TEST(ModalForm, TheKeyPreviewSeesEveryKeyFirstAndMaySwallowIt) {
  Form f;
  f.show();
  QTest::keyClicks(f.edit, "abx");
  EXPECT_EQ(f.previewed, QStringList());  // off by default
  f.setKeyPreview(true);
  QTest::keyClicks(f.edit, "cxd");
  EXPECT_EQ(f.previewed, (QStringList{"c", "x", "d"}));
  // The first abx went in whole with the preview off; of cxd only c and d arrive, which gives
  // abxcd.
  EXPECT_EQ(f.edit->text(), "abxcd");
}

// Long work on the one thread: once its window is up, the user can neither close it nor reach
// any other window, by key or by mouse, until the work ends.
TEST(Progress, NoKeyNorClickEndsTheWorkOrReachesAnotherWindow) {
  QWidget owner;
  owner.resize(200, 100);
  auto* button = new QPushButton("Выдача", &owner);
  button->setGeometry(10, 10, 100, 30);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  owner.show();
  // The native window must exist before windowHandle() can be used on the owner below.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
  ui::Progress work(&owner, "Пересчет базы...");
  ui::ProgressWindow* window = nullptr;
  int refusals = 0;
  for (int i = 0; i <= 20; ++i) {
    // 21 rounds of 50 ms make a little over a second, so the window is missing in the early rounds
    // and present in the later ones.
    QThread::msleep(50);
    work.report(i, 20);
    window = qobject_cast<ui::ProgressWindow*>(QApplication::activeModalWidget());
    if (!window) continue;
    // The keyboard and the window manager, as they reach the windows.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QCloseEvent closeBox;
    QApplication::sendEvent(window->windowHandle(), &closeBox);
    // The button is a direct child of the owner, so its geometry is already in the owner's
    // coordinates and the click would land on its centre.
    QTest::mouseClick(owner.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
    QTest::keyClick(owner.windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(window->isVisible());
    ++refusals;
  }
  EXPECT_TRUE(work.wasShown());
  // Guards against a loop that skipped every round and so proved nothing; the low bound leaves
  // room for a slow start.
  EXPECT_GT(refusals, 3);
  EXPECT_EQ(clicks, 0);
  ASSERT_NE(window, nullptr);
  // The pointer comes from the last round, where 20 of 20 was reported.
  EXPECT_EQ(window->percent(), 100);
  EXPECT_EQ(window->text(), "Пересчет базы...");
  EXPECT_EQ(window->windowFlags() & Qt::WindowCloseButtonHint, 0);
}

TEST(Progress, AppearsOnlyForWorkLongerThanHalfASecond) {
  QWidget owner;
  owner.show();
  {
    // The inner scope destroys the quick progress before the slow one is made, so the two never
    // overlap.
    ui::Progress quick(&owner, "Быстро");
    for (int i = 0; i <= 10; ++i) quick.report(i, 10);
    EXPECT_FALSE(quick.wasShown());
  }
  ui::Progress slow(&owner, "Медленно");
  for (int i = 0; i <= 10; ++i) {
    // 11 rounds of 80 ms come to 880 ms, well past the half second.
    QThread::msleep(80);
    slow.report(i, 10);
  }
  EXPECT_TRUE(slow.wasShown());
}

// Qt's own boxes: Enter on a question presses its default button, which is No (Cancel) for a
// question that deletes.
TEST(QtDialogs, EnterOnAQuestionThatDeletesAnswersNo) {
  ui::QtDialogs dialogs;
  struct Case {
    const char* what;
    // Kept as a function so that the box opens only when the loop calls it, after the callback is
    // in place.
    std::function<bool()> ask;
    bool enterAnswers;
    QMessageBox::StandardButton byDefault;
  };
  const std::vector<Case> cases = {
      {"confirm", [&] { return dialogs.confirm(nullptr, "Записать?"); }, true, QMessageBox::Yes},
      {"confirmOkCancel", [&] { return dialogs.confirmOkCancel(nullptr, "Записать?"); }, true, QMessageBox::Ok},
      {"confirmDeletion", [&] { return dialogs.confirmDeletion(nullptr, "Удалить?"); }, false, QMessageBox::No},
      {"confirmDeletionOkCancel", [&] { return dialogs.confirmDeletionOkCancel(nullptr, "Delete record?"); }, false,
       QMessageBox::Cancel},
  };
  for (const Case& c : cases) {
    QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
    test::whenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      // Read while the box is still open, before Enter closes it. The captured variable outlives
      // the callback, which runs inside c.ask() below.
      shownDefault = box->standardButton(box->defaultButton());
      QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(c.ask(), c.enterAnswers) << c.what;
    EXPECT_EQ(shownDefault, c.byDefault) << c.what;
  }
}

}  // namespace
