// The hit parade, built from the catalogue's popularity order: it walks back from the last
// cassette, so the one issued most often comes first.
#include "catalog/UnitHit.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTextEdit>

#include "shop/shop_day.h"
#include "ui/fonts.h"
#include "ui/rtf_writer.h"

namespace {
// Fills an editable text with titles read from the end of Table1's order and writes it out as RTF.
// The constructor lays out a heading and blank places, FormShow puts current titles into them, and
// Button1Click saves what the box then holds, the user's edits included. The box itself is the
// only store of the list, so both split its text into lines.
constexpr int kPlaces = 20;
}  // namespace

TFormHit::TFormHit(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent)
    : ui::ModalForm(parent), services_(services), day_(day), windows_(windows) {
  setObjectName(QStringLiteral("FormHit"));
  setWindowTitle(QStringLiteral("Хит-парад"));
  setFont(ui::pixelFont(QStringLiteral("MS Sans Serif"), 11));
  setClientSize(550, 506);
  RichEdit1 = new QTextEdit(this);
  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  // Only plain text is read back from the box, so pasted formatting would be lost on saving
  // anyway.
  RichEdit1->setAcceptRichText(false);
  RichEdit1->setFont(ui::pixelFont(QStringLiteral("MS Sans Serif"), 16));
  RichEdit1->setGeometry(8, 8, 534, 424);
  RichEdit1->setAccessibleName(QStringLiteral("Хит-парад"));
  QStringList lines{QStringLiteral("Хит-парад:")};
  // With the heading at index 0 this makes 21 lines, so place n sits at index n, as FormShow
  // expects.
  for (int i = 0; i < kPlaces; ++i) lines << QString();
  RichEdit1->setPlainText(lines.join(QLatin1Char('\n')));
  Button1 = new QPushButton(QStringLiteral("Сохранить"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(64, 444, 185, 50);
  Button2 = new QPushButton(QStringLiteral("Отмена"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(301, 444, 185, 50);
  setDefaultButton(Button1);
  setCancelButton(Button2);
  connect(Button1, &QPushButton::clicked, this, &TFormHit::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TFormHit::Button2Click);
  SaveDialog1 = ui::SaveFileRequest{
      .title = QStringLiteral("Сохранение хит-парада"),
      .proposedName = QStringLiteral("Хит-парад"),
      .defaultExtension = QStringLiteral("rtf"),
      .filters = {QStringLiteral("*.rtf")},
      .initialFolder = QString::fromStdString((services_.driveC / "Мои документы").string())};
}

// Lines 1 to 20 are rewritten and whatever else the user wrote stays; a box the user cut
// short gets its lines back first.
void TFormHit::FormShow() {
  store::Table& t1 = day_.Table1();
  QStringList lines = RichEdit1->toPlainText().split(QLatin1Char('\n'));
  while (lines.size() <= kPlaces) lines << QString();
  // A store error ends the loop partway: the places filled so far still reach the box, and the
  // later ones keep their former text.
  try {
    t1.open();
    t1.last();
    for (int n = 1; n <= kPlaces; ++n) {
      lines[n] = QString::number(n) + QStringLiteral(". ") + QString::fromStdString(t1.text("NAME"));
      t1.prior();
    }
  } catch (const std::exception& e) {
    services_.dialogs.error(this, QString::fromStdString(e.what()));
  }
  RichEdit1->setPlainText(lines.join(QLatin1Char('\n')));
  Button1->setFocus();
}

void TFormHit::Button1Click() {
  std::optional<QString> chosen = services_.dialogs.saveFile(this, SaveDialog1);
  if (!chosen) return;
  QString file = *chosen;
  // A bare "top" becomes "top.rtf", while "top.txt" keeps its own suffix.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".") + SaveDialog1.defaultExtension;
  try {
    ui::saveRtf(file.toStdString(), RichEdit1->toPlainText().split(QLatin1Char('\n')),
                ui::RtfFont{.family = RichEdit1->font().family(), .pixels = 16});
  } catch (const std::exception&) {
    services_.dialogs.error(this, QStringLiteral("Cannot create file %1").arg(file));
    // The window stays open with the edited text, so another name can be tried.
    return;
  }
  close();
}

void TFormHit::Button2Click() { close(); }
