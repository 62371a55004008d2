// The window "Просмотр клиентов", created once at start.
#include "clients/UnitClient.h"

TFormClient::TFormClient(const app::Services& services, app::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), windows_(windows) {
  setObjectName(QStringLiteral("FormClient"));
  setWindowTitle(QStringLiteral("Просмотр клиентов"));
  setClientSize(742, 473);
}
