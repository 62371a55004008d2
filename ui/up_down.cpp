// The up-down box: two arrow buttons stacked beside their buddy, repeating while held.
#include "ui/up_down.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

UpDown::UpDown(QLineEdit* buddy, int min, int max, int step, QWidget* parent)
    : QWidget(parent),
      buddy_(buddy),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)),
      min_(std::min(min, max)),
      max_(std::max(min, max)),
      step_(std::max(step, 1)),
      position_(std::clamp(0, min_, max_)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (auto [button, arrow, name] : {std::tuple{up_, Qt::UpArrow, QStringLiteral("Больше")},
                                     std::tuple{down_, Qt::DownArrow, QStringLiteral("Меньше")}}) {
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);  // the focus stays in the buddy, as with any spin box
    button->setAccessibleName(name);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    layout->addWidget(button);
  }
  connect(up_, &QToolButton::clicked, this, &UpDown::stepUp);
  connect(down_, &QToolButton::clicked, this, &UpDown::stepDown);
  if (buddy_) buddy_->installEventFilter(this);
}

void UpDown::setPosition(int position) {
  position_ = std::clamp(position, min_, max_);
  if (buddy_) buddy_->setText(QString::number(position_));
}

void UpDown::stepBy(int delta) {
  if (buddy_) {
    bool ok = false;
    int typed = buddy_->text().trimmed().toInt(&ok);
    if (ok) position_ = std::clamp(typed, min_, max_);
  }
  // Stepping within the limits, in 64 bits so that no limit near the ends of int wraps.
  setPosition(int(std::clamp<long long>(static_cast<long long>(position_) + delta, min_, max_)));
  emit stepped();
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buddy_ && event->type() == QEvent::KeyPress && isEnabled()) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
      if (key->key() == Qt::Key_Up) return stepUp(), true;
      if (key->key() == Qt::Key_Down) return stepDown(), true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ui
