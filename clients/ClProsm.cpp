// The window "Редактирование базы клиентов:", created once at start.
#include "clients/ClProsm.h"

TFormClProsm::TFormClProsm(const app::Services& services, app::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), windows_(windows) {
  setObjectName(QStringLiteral("FormClProsm"));
  setWindowTitle(QStringLiteral("Редактирование базы клиентов:"));
  setClientSize(631, 286);
}
