// Plain Qt controls; the object name is what tests and screen readers find them by.
#include "ui/controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

namespace ui {

namespace {

// The platform's style, but for the character a password box shows (Fusion draws a dot).
class StarPasswordStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

QLabel* label(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(geometry);
  return l;
}

QLabel* valueLabel(QWidget* parent, const char* name, QLabel* caption, int width, const QString& initial) {
  QRect c = caption->geometry();
  QLabel* v = label(parent, name, initial, QRect(c.right() + 4, c.y(), width, c.height()));
  v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return v;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(geometry);
  return b;
}

void showAsPassword(QLineEdit* box) {
  auto* style = new StarPasswordStyle;
  style->setParent(box);  // lives as long as the box
  box->setStyle(style);
  box->setEchoMode(QLineEdit::Password);
}

}  // namespace ui
