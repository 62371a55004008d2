// Qt's own boxes behind the dialogs seam. Captions are the program's title, as the shop's
// staff know the boxes.
#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace ui {

namespace {
QString title() { return QApplication::applicationDisplayName(); }
}  // namespace

void QtDialogs::information(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, title(), text, QMessageBox::Ok);
}

bool QtDialogs::confirm(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, title(), text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::confirmOkCancel(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, title(), text, QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

QString QtDialogs::input(QWidget* parent, const QString& caption, const QString& prompt,
                         const QString& defaultText) {
  bool ok = false;
  QString answer = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, defaultText, &ok);
  return ok ? answer : QString();
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const SaveFileRequest& request) {
  QFileDialog dialog(parent, request.title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters(request.filters);
  dialog.setDefaultSuffix(request.defaultExtension);
  QString folder = QFileInfo(request.initialFolder).isDir() ? request.initialFolder : QDir::homePath();
  dialog.setDirectory(folder);
  dialog.selectFile(request.proposedName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

void QtDialogs::error(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, title(), text, QMessageBox::Ok);
}

}  // namespace ui
