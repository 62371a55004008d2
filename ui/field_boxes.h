// Edit boxes over fields of a table whose widths the table file fixes: a shop's table made by
// another program may be wider or narrower than ours, and no value is ever cut to fit it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "store/table.h"

class QLabel;
class QLineEdit;

namespace ui {

struct FieldBox {
  QLineEdit* box;
  QLabel* caption;    // names the field in a refusal, as the user sees it
  std::string field;  // the table's field, any case
};

class FieldBoxes {
 public:
  explicit FieldBoxes(std::vector<FieldBox> boxes);

  // Takes the fields of an open table (a closed one leaves the last widths taken): a text
  // box over a wider field lets as much be typed as the field holds.
  void takeWidths(const store::Table& table);

  // The first box whose text its field cannot hold whole, with the refusal naming the box by
  // its caption; nullopt when every value fits.
  struct Misfit {
    QLineEdit* box;
    QString message;
  };
  std::optional<Misfit> firstMisfit() const;

 private:
  std::vector<FieldBox> boxes_;
  std::vector<int> ownLimits_;                // each text box's limit as built, 0 for none
  std::vector<std::optional<store::FieldInfo>> fields_;  // as the table file has them
};

}  // namespace ui
