// The progress of long work on the one GUI thread (the new day's recount, the pack at
// sign-in). Nothing but the work runs until it ends: its window is application-modal, has no
// close box and no Cancel, and Esc does nothing, so no other window takes a key or a click
// meanwhile. The window appears only when the work takes longer than half a second; until
// then the windows are kept painted, and what the user types waits, to be refused by the
// progress window once it is up.
#pragma once

#include <memory>

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class QLabel;
class QProgressBar;
class QWidget;

namespace ui {

// The window itself: it cannot be closed by the user, only by the end of the work.
class ProgressWindow final : public QDialog {
  Q_OBJECT
 public:
  ProgressWindow(QWidget* parent, const QString& text);
  void setPercent(int percent);
  int percent() const;
  QString text() const;

  void reject() override {}  // Esc: nothing

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* label_;
  QProgressBar* bar_;
};

class Progress {
 public:
  Progress(QWidget* parent, const QString& text);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Tells how far the work is; cheap enough to call for every record.
  void report(int done, int total);
  // True when the window has been shown at some point.
  bool wasShown() const { return shown_; }

 private:
  std::unique_ptr<ProgressWindow> window_;
  QElapsedTimer started_;
  QElapsedTimer lastLook_;  // since the events were last processed
  bool shown_ = false;
  int lastPercent_ = -1;
};

}  // namespace ui
