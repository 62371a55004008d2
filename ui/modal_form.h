// The windows shown over the main window: modal, fixed border, centred on the desktop, with a
// default button for Enter, a cancel button for Esc, and, for the windows that must see every
// typed character first, a key preview. FormShow runs at each showing, FormClose at each
// closing, whichever way the window closes.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QPushButton>

class QKeyEvent;

namespace ui {

class ModalForm : public QDialog {
  Q_OBJECT
 public:
  explicit ModalForm(QWidget* parent = nullptr);
  ~ModalForm() override;

  // The size of the window's inside; the border cannot be resized.
  void setClientSize(int width, int height);
  // Enter presses it wherever the focus is, unless the focus is on another button.
  void setDefaultButton(QPushButton* button);
  QPushButton* defaultButton() const { return defaultButton_; }
  // Esc presses it; without one, Esc closes the window.
  void setCancelButton(QPushButton* button);
  QPushButton* cancelButton() const { return cancelButton_; }
  // With key preview on, keyPreview() sees every key pressed in the window before the
  // focused control does.
  void setKeyPreview(bool on) { keyPreview_ = on; }

  // Shows the window modally and returns when it has closed.
  int showModal();
  // True between the start of FormShow and the end of FormClose.
  bool isShowing() const { return showing_; }

 protected:
  virtual void FormShow() {}
  virtual void FormClose() {}
  // Return true to swallow the key.
  virtual bool keyPreview(QKeyEvent*) { return false; }

  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool handleKey(QKeyEvent* event);

  QPointer<QPushButton> defaultButton_;
  QPointer<QPushButton> cancelButton_;
  bool keyPreview_ = false;
  bool showing_ = false;
  const QEvent* previewed_ = nullptr;  // the key press last previewed, while it travels up
  QPointer<QWidget> previewedBy_;      // the control it was previewed for
};

}  // namespace ui
