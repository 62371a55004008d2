// Scripted answers for the dialogs seam.
#include "tests/support/scripted_dialogs.h"

#include <QPrinter>

namespace test {

void ScriptedDialogs::record(BoxKind kind, const QString& caption, const QString& text, bool defaultNo) {
  // The box is stored before the hook runs, so the hook already finds it in shown().
  shown_.push_back({kind, caption, text, defaultNo});
  // Callers look into their answer queue only after this returns, so the hook can still script the
  // answer to the very box it is told of.
  if (onShown_) onShown_(shown_.back());
}

std::vector<std::string> ScriptedDialogs::texts() const {
  std::vector<std::string> out;
  for (const ShownBox& b : shown_) out.push_back(b.utf8());
  return out;
}

void ScriptedDialogs::information(QWidget*, const QString& text) {
  record(BoxKind::Information, {}, text);
}

bool ScriptedDialogs::question(const QString& text, bool defaultNo) {
  record(BoxKind::Confirm, {}, text, defaultNo);
  // An exhausted script answers No even where the default button is Yes, unlike answerDefault().
  if (confirms_.empty()) { ++unanswered_; return false; }
  std::optional<bool> answer = confirms_.front();
  confirms_.pop_front();
  // With nullopt queued, confirm() passes defaultNo = false and gets true, while both deletion
  // questions pass true and get false.
  return answer.value_or(!defaultNo);
}

bool ScriptedDialogs::confirm(QWidget*, const QString& text) { return question(text, false); }

bool ScriptedDialogs::confirmDeletion(QWidget*, const QString& text) { return question(text, true); }

bool ScriptedDialogs::confirmDeletionOkCancel(QWidget*, const QString& text) { return question(text, true); }

QString ScriptedDialogs::input(QWidget*, const QString& caption, const QString& prompt,
                               const QString&) {
  record(BoxKind::Input, caption, prompt);
  // The caller sees the same empty string as for a scripted Cancel; only the unanswered count
  // tells them apart.
  if (inputs_.empty()) { ++unanswered_; return {}; }
  QString answer = inputs_.front();
  inputs_.pop_front();
  return answer;
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget*, const ui::SaveFileRequest& request) {
  record(BoxKind::SaveFile, request.title, request.proposedName);
  if (saves_.empty()) { ++unanswered_; return std::nullopt; }
  auto answer = saves_.front();
  saves_.pop_front();
  return answer;
}

bool ScriptedDialogs::print(QWidget*, QPrinter& printer) {
  record(BoxKind::Print, printer.docName(), {});
  if (prints_.empty()) { ++unanswered_; return false; }
  std::optional<QString> answer = prints_.front();
  prints_.pop_front();
  // A scripted cancel has already left the queue and leaves the printer's settings untouched.
  if (!answer) return false;
  // The caller's own printer is redirected, so its later painting goes into the scripted PDF.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(*answer);
  return true;
}

void ScriptedDialogs::error(QWidget*, const QString& text) { record(BoxKind::Error, {}, text); }

}  // namespace test
