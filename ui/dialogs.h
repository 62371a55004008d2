// The one seam through which every window asks the user something or tells them something:
// message boxes, the input box, the save-file dialog and the print dialog. The program uses QtDialogs; tests
// use a scripted implementation that answers each box and records what it said.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

namespace ui {

// What a save-file dialog proposes.
struct SaveFileRequest {
  QString title;              // "Сохранение хит-парада"
  QString proposedName;       // "Хит-парад"
  QString defaultExtension;   // "rtf", added when the typed name has none
  QStringList filters;        // "*.rtf"
  QString initialFolder;      // used when it exists
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // An information box with one OK button.
  virtual void information(QWidget* parent, const QString& text) = 0;
  // A confirmation box with Yes and No; true only for Yes (No, Esc and the close box: false).
  virtual bool confirm(QWidget* parent, const QString& text) = 0;
  // A question with OK and Cancel buttons; true only for OK. Put as a confirmation where the
  // two kinds of box are not told apart (the scripted boxes of the tests).
  virtual bool confirmOkCancel(QWidget* parent, const QString& text) { return confirm(parent, text); }
  // A question that deletes something: as confirm, but Enter on the box answers No, so a
  // second Enter never deletes; only Yes does.
  virtual bool confirmDeletion(QWidget* parent, const QString& text) { return confirm(parent, text); }
  // The same with OK and Cancel, Cancel the answer of Enter.
  virtual bool confirmDeletionOkCancel(QWidget* parent, const QString& text) {
    return confirmOkCancel(parent, text);
  }
  // An input box; Cancel yields the empty text.
  virtual QString input(QWidget* parent, const QString& caption, const QString& prompt,
                        const QString& defaultText) = 0;
  // The chosen file's full path, nothing when cancelled.
  virtual std::optional<QString> saveFile(QWidget* parent, const SaveFileRequest& request) = 0;
  // The print dialog over `printer`: the printer, its pages and copies chosen; false when
  // cancelled. A seam with no printer behind it prints nothing.
  virtual bool print(QWidget* parent, QPrinter& printer) {
    (void)parent;
    (void)printer;
    return false;
  }
  // An error box: what went wrong with a table, a file or an input, with one OK button.
  virtual void error(QWidget* parent, const QString& text) = 0;
};

}  // namespace ui
