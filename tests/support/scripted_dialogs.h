// The dialogs seam for tests: each box is answered from a script the test wrote beforehand,
// and every box shown is recorded with its kind, caption and text.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs.h"

namespace test {

enum class BoxKind { Information, Confirm, Input, SaveFile, Print, Error };

struct ShownBox {
  BoxKind kind;
  QString caption;  // the input box's caption, the save dialog's title, the printed document's name; empty for message boxes
  QString text;     // the message, the input prompt
  bool defaultNo = false;  // a question whose Enter answers No (or Cancel): one that deletes
  std::string utf8() const { return text.toStdString(); }
};

class ScriptedDialogs final : public ui::Dialogs {
 public:
  // Answers, used in order by the boxes that need one. A box with no answer left records
  // itself as unanswered and gets No / Cancel.
  void answerYes() { confirms_.push_back(true); }
  void answerNo() { confirms_.push_back(false); }
  // Enter pressed on the question: its default button answers.
  void answerDefault() { confirms_.push_back(std::nullopt); }
  void answerInput(const QString& text) { inputs_.push_back(text); }  // empty text = Cancel
  void answerSaveFile(std::optional<QString> path) { saves_.push_back(std::move(path)); }
  // The print dialog: printed into this PDF file, or cancelled (nothing).
  void answerPrint(std::optional<QString> pdfPath) { prints_.push_back(std::move(pdfPath)); }

  void information(QWidget* parent, const QString& text) override;
  bool confirm(QWidget* parent, const QString& text) override;
  bool confirmDeletion(QWidget* parent, const QString& text) override;
  bool confirmDeletionOkCancel(QWidget* parent, const QString& text) override;
  QString input(QWidget* parent, const QString& caption, const QString& prompt,
                const QString& defaultText) override;
  std::optional<QString> saveFile(QWidget* parent, const ui::SaveFileRequest& request) override;
  bool print(QWidget* parent, QPrinter& printer) override;
  void error(QWidget* parent, const QString& text) override;

  const std::vector<ShownBox>& shown() const { return shown_; }
  // The texts of all boxes shown, in order, as UTF-8 (handy with EXPECT_THAT).
  std::vector<std::string> texts() const;
  // The text of the last box, empty when none was shown.
  std::string lastText() const { return shown_.empty() ? std::string() : shown_.back().utf8(); }
  int unanswered() const { return unanswered_; }
  // Answers given but never asked for.
  bool allAnswersUsed() const { return confirms_.empty() && inputs_.empty() && saves_.empty() && prints_.empty(); }
  void clear() { shown_.clear(); }
  // Called with each box as it is shown, for tests that act while a box is up.
  void setOnShown(std::function<void(const ShownBox&)> f) { onShown_ = std::move(f); }

 private:
  void record(BoxKind kind, const QString& caption, const QString& text, bool defaultNo = false);
  bool question(const QString& text, bool defaultNo);

  std::deque<std::optional<bool>> confirms_;  // nullopt: the default button
  std::deque<QString> inputs_;
  std::deque<std::optional<QString>> saves_;
  std::deque<std::optional<QString>> prints_;
  std::vector<ShownBox> shown_;
  int unanswered_ = 0;
  std::function<void(const ShownBox&)> onShown_;
};

}  // namespace test
