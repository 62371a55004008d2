// The window "Выдача кассет": the cashier names a member by card (or "200" for a deposit),
// lists the cassettes one by one, each marked out at once, and registers the issue: the till,
// the journal, the member's record and the marks on the cassettes are right at every step.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shop/services.h"
#include "shop/shop_day.h"
#include "shop/windows.h"
#include "store/values/amount.h"
#include "ui/modal_form.h"

class QLabel;
class QLineEdit;
class QPushButton;
namespace ui { class DataGrid; }

class TForm3 : public ui::ModalForm {
  Q_OBJECT
 public:
  TForm3(const shop::Services& services, shop::ShopDay& day, shop::Windows& windows, QWidget* parent);

  // Handlers.
  void Button2Click();  // "ОК": the member, or a deposit
  void Button4Click();  // "Добавить в список"
  void Button3Click();  // "Зарегистрировать"
  void Button1Click();  // "Отмена"

  // Controls, by their names.
  QLabel* Label1 = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* Button2 = nullptr;
  ui::DataGrid* DBGrid1 = nullptr;
  QLabel* Label8 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QPushButton* Button4 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  ui::DataGrid* DBGrid2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button1 = nullptr;

  // The issue under way, reset at each showing.
  bool depositMode() const { return DepositMode; }
  const std::string& issueHolder() const { return IssueHolder; }
  const std::vector<std::string>& issueList() const { return IssueList; }
  store::Amount issueCost() const { return IssueCost; }
  bool issueRegistered() const { return IssueRegistered; }

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  enum class Step { CardEntry, Adding, ListClosed, Registered };
  // Says whose the entered card is in the cassette box's accessible description.
  void tellHolder(const QString& holder);
  void enterStep(Step step);
  void showCost();
  void refreshGrids();
  void refuse(const QString& message, QLineEdit* field);
  // `listDropped`: the message says that the issue's list is gone with its transaction.
  void storeFailed(const std::exception& e, bool listDropped = false);
  // The cassettes of this issue: those whose MESTO is the holder, any letter case.
  void showHoldersCassettes();
  enum class Registration { Declined, Saved, Unsaved };  // Unsaved: the day file failed
  Registration registerMember();
  Registration registerDeposit();
  // On a database: the issue's writes and takings committed with its marks, all or nothing.
  Registration registerTogether(store::Amount cash, store::Amount paid, const std::string& holderLine,
                                const std::function<void()>& writeMember);
  // Each listed cassette has been taken once more (its popularity); `strict`: a failure is
  // thrown rather than told.
  void countTakings(bool strict = false);
  // The journal's opening lines of the issue, then the day file; false when it failed.
  bool journalIssue(const std::string& holderLine);
  void addOpeningLines(const std::string& holderLine);
  void addClosingLines(store::Amount paid);  // the codes and what was paid
  bool listLostWithTransaction();
  void dropList();  // the transaction rolled back, the list emptied, the grids as stored
  void putListBack();

  const shop::Services& services_;
  shop::ShopDay& day_;
  shop::Windows& windows_;

  bool DepositMode = false;
  std::string IssueHolder;  // written into MESTO of each listed cassette
  std::vector<std::string> IssueList;  // BARCODE as stored, in the order added
  store::Amount IssueCost;
  bool IssueRegistered = false;
  bool JournalWhole = false;  // the registration wrote the issue's closing lines too
  bool DaySaved = false;      // and both copies of the day file took them
  bool ListDropped = false;   // a failed registration rolled the list back, not yet told
};
