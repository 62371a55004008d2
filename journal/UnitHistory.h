// The history viewer: the journal of a past day, read-only.
#pragma once

#include "app/windows.h"
#include "ui/modal_form.h"

class QPlainTextEdit;

class TFormHistory : public ui::ModalForm {
  Q_OBJECT
 public:
  TFormHistory(const app::Services& services, app::Windows& windows, QWidget* parent);

  // Shows the window modally with the text.
  void showText(const QString& text);

  QPlainTextEdit* Memo1 = nullptr;

 protected:
  void FormShow() override;

 private:
  const app::Services& services_;
  app::Windows& windows_;
  QString text_;
};
