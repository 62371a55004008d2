// The window "Выдача кассет", created once at start.
#include "rental/Unit3.h"

TForm3::TForm3(const app::Services& services, app::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), windows_(windows) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Выдача кассет"));
  setClientSize(640, 440);
}
