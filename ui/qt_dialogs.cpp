// Qt's own boxes behind the dialogs seam. Captions are the program's title, as the shop's
// staff know the boxes.
#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace ui {

namespace {

QString title() { return QApplication::applicationDisplayName(); }

// The width a window manager's title bar needs for `caption`: a bold face a size up from the
// dialog's, beside the icon and the close box.
int titleBarWidth(const QWidget& dialog, const QString& caption) {
  QFont bar = dialog.font();
  bar.setBold(true);
  bar.setPixelSize(QFontInfo(dialog.font()).pixelSize() + 2);
  return QFontMetrics(bar).horizontalAdvance(caption) + 96;
}

// A box sizes itself to its text: a short one («Delete record?») would leave the program's
// title cut in the bar. A spacer across the box's grid keeps it as wide as its title.
void keepTitleWhole(QMessageBox& box) {
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(titleBarWidth(box, box.windowTitle()) - 24, 0, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

void tell(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, title(), text, QMessageBox::Ok, parent);
  keepTitleWhole(box);
  box.exec();
}

// A question with two buttons: `yes` is the answer that goes on, `no` the one Esc gives;
// Enter presses `byDefault`.
bool ask(QWidget* parent, const QString& text, QMessageBox::StandardButton yes, QMessageBox::StandardButton no,
         QMessageBox::StandardButton byDefault) {
  QMessageBox box(QMessageBox::Question, title(), text, yes | no, parent);
  keepTitleWhole(box);
  box.setDefaultButton(byDefault);
  box.setEscapeButton(no);
  return box.exec() == yes;
}

}  // namespace

void QtDialogs::information(QWidget* parent, const QString& text) { tell(parent, QMessageBox::Information, text); }

bool QtDialogs::confirm(QWidget* parent, const QString& text) {
  return ask(parent, text, QMessageBox::Yes, QMessageBox::No, QMessageBox::Yes);
}

bool QtDialogs::confirmOkCancel(QWidget* parent, const QString& text) {
  return ask(parent, text, QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Ok);
}

bool QtDialogs::confirmDeletion(QWidget* parent, const QString& text) {
  return ask(parent, text, QMessageBox::Yes, QMessageBox::No, QMessageBox::No);
}

bool QtDialogs::confirmDeletionOkCancel(QWidget* parent, const QString& text) {
  return ask(parent, text, QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Cancel);
}

QString QtDialogs::input(QWidget* parent, const QString& caption, const QString& prompt,
                         const QString& defaultText) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(caption);
  dialog.setLabelText(prompt);
  dialog.setTextValue(defaultText);
  // Wide enough that a window manager shows the whole caption («Поиск по номеру карты») in
  // its title bar, in a bold face a size up from the dialog's, beside the icon and close box.
  // The dialog sizes itself to its answer box, which is made wide enough for that.
  const int barWidth = titleBarWidth(dialog, caption);
  if (auto* box = dialog.findChild<QLineEdit*>()) box->setMinimumWidth(barWidth - 24);  // less the margins
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.textValue();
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

bool QtDialogs::print(QWidget* parent, QPrinter& printer) {
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Печать"));
  return dialog.exec() == QDialog::Accepted;
}

void QtDialogs::error(QWidget* parent, const QString& text) { tell(parent, QMessageBox::Critical, text); }

}  // namespace ui
