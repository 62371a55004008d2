// The work calls report() from deep inside a loop: the events are processed there, a few
// dozen times a second at most.
#include "ui/progress.h"

#include <cstdint>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace ui {

namespace {
constexpr int kShowAfterMs = 500;
constexpr int kLookEveryMs = 50;  // besides every new percent
}  // namespace

ProgressWindow::ProgressWindow(QWidget* parent, const QString& text)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      label_(new QLabel(text, this)),
      bar_(new QProgressBar(this)) {
  setObjectName(QStringLiteral("Progress"));
  setWindowTitle(QApplication::applicationDisplayName());
  setWindowModality(Qt::ApplicationModal);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setAccessibleName(text);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(bar_);
  setMinimumWidth(320);
}

void ProgressWindow::setPercent(int percent) { bar_->setValue(percent); }

int ProgressWindow::percent() const { return bar_->value(); }

QString ProgressWindow::text() const { return label_->text(); }

// The close box and Alt+F4: the work goes on to its end.
void ProgressWindow::closeEvent(QCloseEvent* event) { event->ignore(); }

// Esc, Enter and every other key: nothing.
void ProgressWindow::keyPressEvent(QKeyEvent* event) { event->accept(); }

Progress::Progress(QWidget* parent, const QString& text) : window_(std::make_unique<ProgressWindow>(parent, text)) {
  started_.start();
  lastLook_.start();
}

Progress::~Progress() = default;

void Progress::report(int done, int total) {
  const int percent = total > 0 ? static_cast<int>(int64_t(done) * 100 / total) : 100;
  if (percent == lastPercent_ && lastLook_.elapsed() < kLookEveryMs) return;
  lastPercent_ = percent;
  lastLook_.restart();
  window_->setPercent(percent);
  if (!window_->isVisible() && started_.elapsed() >= kShowAfterMs) {
    window_->show();  // application-modal from here: every other window refuses input
    shown_ = true;
  }
  // Before the window is up no key or click is delivered at all: it waits in the queue, and
  // the modal window refuses it once it is shown.
  QCoreApplication::processEvents(window_->isVisible() ? QEventLoop::AllEvents
                                                       : QEventLoop::ExcludeUserInputEvents);
}

}  // namespace ui
