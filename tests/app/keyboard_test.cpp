// The windows worked from the keyboard alone: focused buttons, Esc, and where the focus lands.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/Procat.h"
#include "catalog/UnitCass.h"
#include "clients/UnitClient.h"
#include "journal/UnitHistory.h"
#include "tests/app/program_fixture.h"
#include "tests/support/modal.h"
#include "ui/modal_form.h"

namespace {

using test::ProgramFixture;

struct ButtonCase {
  const char* window;  // object name
  const char* button;
  bool opensWindow;    // its handler shows a window of its own, closed again at once
};

// The two list windows see every key first (their quick search): the keys of a focused
// button must still reach it.
TEST(Keyboard, AFocusedButtonOfAListWindowAnswersEnterAndSpace) {
  ProgramFixture f;
  f.startAsAdministrator();
  const ButtonCase cases[] = {
      {"FormCass", "Button2", true},    {"FormCass", "Button4", false},   {"FormCass", "Button3", true},
      {"FormCass", "Button1", false},   {"FormClient", "Button5", false}, {"FormClient", "Button2", true},
      {"FormClient", "Button4", false}, {"FormClient", "Button1", false},
  };
  for (const ButtonCase& c : cases) {
    auto* window = f.form1().findChild<ui::ModalForm*>(c.window);
    ASSERT_NE(window, nullptr) << c.window;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
      const std::string what = std::string(c.window) + "." + c.button + (key == Qt::Key_Space ? " Space" : " Enter");
      int clicks = -1;
      test::whenModal([&](QWidget* w) {
        auto* b = w->findChild<QPushButton*>(c.button);
        ASSERT_NE(b, nullptr) << what;
        QApplication::setActiveWindow(w);
        b->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(b->hasFocus()) << what;
        QSignalSpy spy(b, &QPushButton::clicked);
        if (c.opensWindow) test::whenModal([](QWidget* opened) { opened->close(); });
        QTest::keyClick(w->windowHandle(), key);  // as the keyboard does: to whatever has the focus
        while (test::modalPending()) QTest::qWait(10);
        clicks = int(spy.count());
        if (w->isVisible()) w->close();
      });
      window->showModal();
      EXPECT_EQ(clicks, 1) << what;
    }
  }
}

// The two windows of the administrator that had no cancel button.
TEST(Keyboard, EscClosesTheHistoryViewerAndTheEmployeesWindow) {
  ProgramFixture f;
  f.startAsAdministrator();
  for (const char* name : {"FormHistory", "Form2"}) {
    bool closed = false;
    test::whenModal([&](QWidget* w) {
      EXPECT_EQ(w->objectName(), name);
      QApplication::setActiveWindow(w);
      QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
      closed = !w->isVisible();
      if (!closed) w->close();
    });
    if (std::string(name) == "Form2") {
      f.form1().Button3->click();
    } else {
      f.windows().FormHistory->showText(QStringLiteral("0\r\n"));
    }
    EXPECT_TRUE(closed) << name;
  }
  EXPECT_EQ(f.form1().Table3().order(), "");  // the employees window's close handler ran
}

}  // namespace
