// The window "Хит-парад", created once at start.
#include "catalog/UnitHit.h"

TFormHit::TFormHit(const app::Services& services, app::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), windows_(windows) {
  setObjectName(QStringLiteral("FormHit"));
  setWindowTitle(QStringLiteral("Хит-парад"));
  setClientSize(550, 506);
}
