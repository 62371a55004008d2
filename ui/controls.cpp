// Plain Qt controls; the object name is what tests and screen readers find them by.
#include "ui/controls.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

namespace ui {

namespace {

// Marks a label whose accessible name is made of its caption and itself.
constexpr char kPairedValue[] = "vpPairedValue";

// The caption is the sibling label whose buddy the value is, as Qt finds labelled-by.
QLabel* captionOf(const QLabel* value) {
  if (!value->parentWidget()) return nullptr;
  for (QLabel* l : value->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (l->buddy() == value) return l;
  return nullptr;
}

class PairedValue : public QAccessibleWidget {
 public:
  explicit PairedValue(QLabel* value) : QAccessibleWidget(value, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    auto* value = static_cast<QLabel*>(widget());
    if (t == QAccessible::Name) {
      const QLabel* caption = captionOf(value);
      return caption ? caption->text() + QLatin1Char(' ') + value->text() : value->text();
    }
    if (t == QAccessible::Value) return value->text();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* pairedValues(const QString&, QObject* object) {
  auto* l = qobject_cast<QLabel*>(object);
  return l && l->property(kPairedValue).toBool() ? new PairedValue(l) : nullptr;
}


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
  pairWithCaption(v, caption);
  return v;
}

void pairWithCaption(QLabel* value, QLabel* caption) {
  static const bool installed = (QAccessible::installFactory(pairedValues), true);
  (void)installed;
  value->setProperty(kPairedValue, true);
  caption->setBuddy(value);
  // Qt made the label's interface as it was made (setting its text tells the screen reader):
  // a plain label's, which is dropped for the one that pairs it.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(value))
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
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
