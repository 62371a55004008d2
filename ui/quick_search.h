// The quick search of the list windows: typing in the grid opens a small search box over it,
// every further search character goes to the end of the box, Enter runs the search, and any
// other character (Backspace among them) abandons it. The window feeds it every typed key
// from its key preview and says what Enter does.
#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QKeyEvent;
class QLineEdit;

namespace ui {

class DataGrid;

class QuickSearch : public QObject {
  Q_OBJECT
 public:
  // `box` is the window's hidden search box; `run` gets the text when Enter is pressed.
  QuickSearch(DataGrid* grid, QLineEdit* box, std::function<void(const QString&)> run);

  // Digits, Latin letters, the Russian letters А to я (not Ё and ё) and the space.
  static bool isSearchCharacter(QChar c);

  // For every key the window previews; true when the key was swallowed.
  bool keyPress(QKeyEvent* event);
  // Clears and hides the box (also when it loses the focus).
  void abandon();
  QLineEdit* box() const { return box_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool pressesFocusedButton(const QKeyEvent* event);

  DataGrid* grid_;
  QLineEdit* box_;
  std::function<void(const QString&)> run_;
};

}  // namespace ui
