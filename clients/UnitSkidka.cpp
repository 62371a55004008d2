// The window "Просмотр накопительных скидок клиентов", created once at start.
#include "clients/UnitSkidka.h"

TFormSkidka::TFormSkidka(const app::Services& services, app::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), windows_(windows) {
  setObjectName(QStringLiteral("FormSkidka"));
  setWindowTitle(QStringLiteral("Просмотр накопительных скидок клиентов"));
  setClientSize(742, 473);
}
