// The client list window.
#include "clients/UnitClient.h"

#include "app/Procat.h"
#include "store/value.h"

TFormClient::TFormClient(const app::Services& services, app::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), windows_(windows) {
  setObjectName(QStringLiteral("FormClient"));
  setWindowTitle(QStringLiteral("Просмотр клиентов"));
  setClientSize(742, 473);
}

bool TFormClient::PoiskNomer(const QString& card) {
  store::Table& t2 = windows_.Form1->Table2();
  t2.open();
  t2.setFiltered(false);
  // The card is handed to the store as a value: every character of it is an ordinary one.
  return t2.locate("NOMER", store::Value::text(card.toStdString()),
                   {.caseInsensitive = true, .partialKey = false});
}

bool TFormClient::PoiskFam(const QString& familia, const QString& name, const QString& otchestvo,
                           const QString& pasport) {
  store::Table& t2 = windows_.Form1->Table2();
  t2.open();
  t2.setFiltered(false);
  return t2.locate("Familia; Name; Otchestvo;Pasport;",
                   {store::Value::text(familia.toStdString()), store::Value::text(name.toStdString()),
                    store::Value::text(otchestvo.toStdString()), store::Value::text(pasport.toStdString())},
                   {.caseInsensitive = true, .partialKey = false});
}
