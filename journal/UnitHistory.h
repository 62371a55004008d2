// The history viewer: the journal of a past day, read-only.
#pragma once

#include "shop/services.h"
#include "shop/windows.h"
#include "ui/modal_form.h"

class QPlainTextEdit;

class TFormHistory : public ui::ModalForm {
  Q_OBJECT
 public:
  TFormHistory(const shop::Services& services, shop::Windows& windows, QWidget* parent);

  // Shows the window modally with the text.
  void showText(const QString& text);

  QPlainTextEdit* Memo1 = nullptr;

 protected:
  void FormShow() override;

 private:
  const shop::Services& services_;
  shop::Windows& windows_;
  QString text_;
};
