// Field widths taken from the table file, for the typing limits and the checks of an editor.
#include "ui/field_boxes.h"

#include <algorithm>

#include <QLabel>
#include <QLineEdit>

#include "store/dbf/field_codec.h"
#include "ui/text_box.h"

namespace ui {

// Keeps each TextBox's starting limit, 0 for other kinds of box, before takeWidths changes it;
// boxes_, ownLimits_ and fields_ share one index.
FieldBoxes::FieldBoxes(std::vector<FieldBox> boxes) : boxes_(std::move(boxes)) {
  for (const FieldBox& b : boxes_) {
    auto* text = qobject_cast<TextBox*>(b.box);
    ownLimits_.push_back(text ? text->typingLimit() : 0);
  }
  fields_.resize(boxes_.size());
}

// May be called again for another table: limits are worked out from ownLimits_, so earlier widths
// don't add up. A closed table changes nothing.
void FieldBoxes::takeWidths(const store::Table& table) {
  if (!table.isOpen()) return;
  for (size_t i = 0; i < boxes_.size(); ++i) {
    int index = table.fieldIndex(boxes_[i].field);
    fields_[i] = index < 0 ? std::nullopt : std::optional(table.fields()[size_t(index)]);
    auto* text = qobject_cast<TextBox*>(boxes_[i].box);
    if (!text || ownLimits_[i] == 0) continue;
    bool character = fields_[i] && fields_[i]->type == store::FieldType::Character;
    // Only ever widens: with an own limit of 20, a character field of 30 gives 30 and one of 10
    // gives 20, leaving overlong text to firstMisfit.
    text->setTypingLimit(character ? std::max(ownLimits_[i], fields_[i]->width) : ownLimits_[i]);
  }
}

std::optional<FieldBoxes::Misfit> FieldBoxes::firstMisfit() const {
  for (size_t i = 0; i < boxes_.size(); ++i) {
    // No field found, or takeWidths not yet run: the box passes unchecked.
    if (!fields_[i]) continue;
    // «Телефон:» is named «Телефон» inside the refusal's quotes.
    QString shown = boxes_[i].caption->text().trimmed();
    while (shown.endsWith(QLatin1Char(':'))) shown.chop(1);
    // Trimmed again for a blank before the colon.
    std::string caption = shown.trimmed().toStdString();
    if (auto why = store::codec::widthRefusal(*fields_[i], boxes_[i].box->text().toStdString(), caption))
      return Misfit{boxes_[i].box, QString::fromStdString(*why)};
  }
  return std::nullopt;
}

}  // namespace ui
