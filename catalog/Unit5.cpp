// The window "Редактирование кассет", created once at start.
#include "catalog/Unit5.h"

TForm5::TForm5(const app::Services& services, app::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), windows_(windows) {
  setObjectName(QStringLiteral("Form5"));
  setWindowTitle(QStringLiteral("Редактирование кассет"));
  setClientSize(408, 210);
}
