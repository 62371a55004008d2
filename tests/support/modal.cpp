// Polls for the next modal window with a short timer, on the GUI thread.
#include "tests/support/modal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ui/progress.h"

namespace test {

namespace {
int pending = 0;
}

void whenModal(std::function<void(QWidget*)> act, int timeoutMs) {
  ++pending;
  QPointer<QWidget> before = QApplication::activeModalWidget();
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [=]() {
    QWidget* now = QApplication::activeModalWidget();
    // A progress dialog of long work comes and goes by itself: it is not the window awaited.
    bool isNew = now && now != before.data() && now->isVisible() && !qobject_cast<ui::ProgressWindow*>(now);
    if (!isNew && clock->elapsed() < timeoutMs) return;
    timer->stop();
    timer->deleteLater();
    --pending;
    if (isNew) act(now);
  });
  timer->start();
}

bool modalPending() { return pending > 0; }

}  // namespace test

#include <QKeyEvent>
#include <QTest>

namespace test {

void typeText(QWidget* widget, const QString& text) {
  for (QChar ch : text) {
    if (ch.unicode() < 0x80) {
      QTest::keyClick(widget, ch.toLatin1());
      continue;
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
  }
}

}  // namespace test
