// The dialogs seam as the program shows it: Qt's message boxes, input box and save dialog and print dialog.
#pragma once

#include "ui/dialogs.h"

namespace ui {

class QtDialogs final : public Dialogs {
 public:
  void information(QWidget* parent, const QString& text) override;
  bool confirm(QWidget* parent, const QString& text) override;
  bool confirmOkCancel(QWidget* parent, const QString& text) override;
  bool confirmDeletion(QWidget* parent, const QString& text) override;
  bool confirmDeletionOkCancel(QWidget* parent, const QString& text) override;
  QString input(QWidget* parent, const QString& caption, const QString& prompt,
                const QString& defaultText) override;
  std::optional<QString> saveFile(QWidget* parent, const SaveFileRequest& request) override;
  bool print(QWidget* parent, QPrinter& printer) override;
  void error(QWidget* parent, const QString& text) override;
};

}  // namespace ui
