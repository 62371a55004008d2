// Qt's progress dialog shows itself after its minimum duration once values come in.
#include "ui/progress.h"

#include <cstdint>

#include <QProgressDialog>

namespace ui {

Progress::Progress(QWidget* parent, const QString& text)
    : dialog_(std::make_unique<QProgressDialog>(text, QString(), 0, 100, parent)) {
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->setMinimumDuration(500);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setCancelButton(nullptr);  // the work must run to its end: nothing half-done
  dialog_->setValue(0);
}

Progress::~Progress() = default;

void Progress::report(int done, int total) {
  int percent = total > 0 ? static_cast<int>(int64_t(done) * 100 / total) : 100;
  if (percent == lastPercent_) return;
  lastPercent_ = percent;
  dialog_->setValue(percent);  // also processes events once the dialog is up
  if (dialog_->isVisible()) shown_ = true;
}

}  // namespace ui
