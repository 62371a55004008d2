// Plain Qt controls; the object name is what tests and screen readers find them by.
#include "ui/controls.h"

#include <QLabel>
#include <QPushButton>

namespace ui {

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

}  // namespace ui
