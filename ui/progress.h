// A progress dialog for long work on the one GUI thread: it appears only when the work takes
// longer than half a second, and keeps the window painted meanwhile.
#pragma once

#include <memory>

#include <QString>

class QProgressDialog;
class QWidget;

namespace ui {

class Progress {
 public:
  Progress(QWidget* parent, const QString& text);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Tells how far the work is; cheap enough to call for every record.
  void report(int done, int total);
  // True when the dialog has been shown at some point.
  bool wasShown() const { return shown_; }

 private:
  std::unique_ptr<QProgressDialog> dialog_;
  bool shown_ = false;
  int lastPercent_ = -1;
};

}  // namespace ui
