// The client list: the members of the club with their statistics, orders, filters and
// searches. Its published operations find clients for the client editor and the issue window.
#pragma once

#include <QString>

#include "app/windows.h"
#include "ui/modal_form.h"

class TFormClient : public ui::ModalForm {
  Q_OBJECT
 public:
  TFormClient(const app::Services& services, app::Windows& windows, QWidget* parent);

  // Published operations.
  // Whether a client has the card number (whole value, any letter case); that client becomes
  // current. Opens the client table when closed and switches its filter off.
  bool PoiskNomer(const QString& card);
  // Whether a client has all four of surname, name, patronymic and passport number (whole
  // values, any letter case); that client becomes current. The filter is switched off.
  bool PoiskFam(const QString& familia, const QString& name, const QString& otchestvo,
                const QString& pasport);

 private:
  const app::Services& services_;
  app::Windows& windows_;
};
