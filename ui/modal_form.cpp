// Modal forms. Enter and Esc are handled here rather than by QDialog, so that a window's own
// button handlers run (QDialog would only accept or reject).
#include "ui/modal_form.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

#include "ui/placement.h"

namespace ui {

ModalForm::ModalForm(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  qApp->installEventFilter(this);
}

ModalForm::~ModalForm() {
  if (qApp) qApp->removeEventFilter(this);
}

void ModalForm::setClientSize(int width, int height) { setFixedSize(width, height); }

void ModalForm::setDefaultButton(QPushButton* button) {
  defaultButton_ = button;
  if (button) button->setDefault(true);
}

void ModalForm::setCancelButton(QPushButton* button) { cancelButton_ = button; }

int ModalForm::showModal() { return exec(); }

void ModalForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;  // the window coming back from minimised is no new showing
  centreOnDesktop(this);
  showing_ = true;
  FormShow();
}

void ModalForm::done(int result) {
  if (showing_) {
    showing_ = false;
    FormClose();
  }
  QDialog::done(result);
}

bool ModalForm::handleKey(QKeyEvent* event) {
  if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return false;
  switch (event->key()) {
    case Qt::Key_Escape:
      if (!cancelButton_) {
        close();  // a window without a cancel button closes as its close box would close it
      } else if (cancelButton_->isEnabled() && cancelButton_->isVisible()) {
        cancelButton_->click();
      }
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      auto* focused = qobject_cast<QPushButton*>(focusWidget());
      QPushButton* target = focused ? focused : defaultButton_.data();
      if (target && target->isEnabled() && target->isVisible()) {
        target->click();
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

void ModalForm::keyPressEvent(QKeyEvent* event) {
  if (!handleKey(event)) QDialog::keyPressEvent(event);
}

bool ModalForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease) previewed_ = nullptr;  // that key press is over
  if (event->type() != QEvent::KeyPress || !keyPreview_ || !isVisible()) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return false;
  // A key the control ignores goes on to its parents, past this filter again: it is the
  // same press, previewed once.
  if (event == previewed_ && previewedBy_ && widget->isAncestorOf(previewedBy_)) return false;
  previewed_ = event;
  previewedBy_ = widget;
  return keyPreview(static_cast<QKeyEvent*>(event));
}

}  // namespace ui
