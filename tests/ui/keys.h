// Typing any text into a widget, Cyrillic included, which QTest::keyClicks takes only in ASCII.
#pragma once

#include <QString>
#include <QTest>

namespace test {

inline void typeText(QWidget* w, const QString& text) {
  for (QChar c : text)
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

}  // namespace test
