// The window "Просмотр кассет", created once at start.
#include "catalog/UnitCass.h"

TFormCass::TFormCass(const app::Services& services, app::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), windows_(windows) {
  setObjectName(QStringLiteral("FormCass"));
  setWindowTitle(QStringLiteral("Просмотр кассет"));
  setClientSize(742, 471);
}
