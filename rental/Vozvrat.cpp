// The return. A member is not charged here (the new-day recount charges late days); a
// deposit is settled at once, its fine rung up and journalled. On a database the whole return
// is one transaction.
#include "rental/Vozvrat.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QString>

#include "platform/clock.h"
#include "rental/desk_rules.h"
#include "shop/shared_state.h"
#include "shop/shop_day.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "store/values/date.h"
#include "ui/dialogs.h"

namespace rental {
namespace {

const store::LocateOptions kExact{.caseInsensitive = true, .partialKey = false};

QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// What the return needs of the cassette, read before it goes back on the shelf.
struct Cassette {
  std::string holder;  // MESTO: "залог" or the holder's card number
  std::string name;
  int64_t price = 0;
  int64_t period = 0;
  std::optional<store::Date> issued;
};

class Return {
 public:
  Return(const shop::Services& services, shop::ShopDay& day, QWidget* parent)
      : services_(services), day_(day), parent_(parent) {}

  void run() {
    const QString typed = services_.dialogs.input(parent_, QStringLiteral("Возврат кассет"),
                                                  QStringLiteral("Введите номер кассеты"), QString());
    if (typed.isEmpty()) return;
    code_ = typed.toStdString();
    try {
      std::optional<Cassette> c = find();
      if (!c) return;
      if (day_.onDatabase()) return returnTogether(*c);
      const journal::Journal before = day_.Memo1();
      if (!journal(returnLines(*c))) return;
      if (!putBack(before)) return;
      if (c->holder == store::kDeposit) {
        settleDeposit(*c);
      } else {
        tellAboutMember(*c);
      }
    } catch (const std::exception& e) {
      services_.dialogs.error(parent_, q(e.what()));
    }
  }

 private:
  std::optional<Cassette> find() {
    store::Table& t1 = day_.Table1();
    t1.open();
    t1.setFiltered(false);
    t1.cancelRange();
    if (!t1.locate("BARCODE", code_, kExact)) {
      services_.dialogs.information(parent_, QStringLiteral("Такой кассеты нет!"));
      return std::nullopt;
    }
    if (t1.locate("BARCODE;MESTO", {store::Value::text(code_), store::Value::text(store::kOnShelf)}, kExact)) {
      services_.dialogs.information(parent_, QStringLiteral("Данная кассета уже на складе!"));
      return std::nullopt;
    }
    t1.locate("BARCODE", code_, kExact);
    return Cassette{t1.text("MESTO"), t1.text("NAME"), t1.integer("PRICE"), t1.integer("SROK"),
                    t1.date("VYDANO")};
  }

  // The lines go in together or not at all; false when they or the day file failed.
  bool journal(const std::vector<std::string>& lines) {
    journal::Journal& memo = day_.Memo1();
    const journal::Journal before = memo;
    try {
      for (const std::string& line : lines) memo.addEntry(line);
    } catch (const std::exception& e) {
      memo = before;
      services_.dialogs.error(parent_, q(e.what()));
      return false;
    }
    return day_.Save();
  }

  // The current cassette back on the shelf, posted; a failed post leaves no half-made edit.
  static void markOnShelf(store::Table& t1) {
    t1.edit();
    try {
      t1.setText("MESTO", store::kOnShelf);
      t1.setDate("VYDANO", std::nullopt);
      t1.post();
    } catch (...) {
      t1.cancel();
      throw;
    }
  }

  // False when another counter took the cassette back first. A put-back that failed takes
  // the return's lines out of the day file again: no return is journalled that did not happen.
  bool putBack(const journal::Journal& journalBefore) {
    store::Table& t1 = day_.Table1();
    try {
      markOnShelf(t1);
    } catch (const std::exception&) {
      day_.Memo1() = journalBefore;
      day_.Save();
      if (!onShelfNow()) throw;
      services_.dialogs.information(parent_, QStringLiteral("Данная кассета уже на складе!"));
      return false;
    }
    return true;
  }

  // The cassette as the shop's tables hold it now, read anew.
  bool onShelfNow() {
    try {
      store::Table& t1 = day_.Table1();
      t1.open();
      t1.setFiltered(false);
      t1.cancelRange();
      return t1.locate("BARCODE;MESTO", {store::Value::text(code_), store::Value::text(store::kOnShelf)}, kExact);
    } catch (const std::exception&) {
      return false;  // the put-back's own message says why
    }
  }

  // On a database the return is one transaction: the cassette back on the shelf, the member's
  // count of cassettes in hand lowered by the server (so another counter's change of the
  // member meanwhile is neither lost nor refusing it), a deposit's fine with its journal lines
  // and the counter's day file row commit together or not at all; DayCash and the journal are
  // as before a return that failed. What the cashier is told comes once it is written.
  void returnTogether(const Cassette& c) {
    shop::SharedState& shared = shop::shared();
    journal::Journal& memo = day_.Memo1();
    std::string journalBefore = memo.text();
    store::Amount cashBefore = shared.DayCash;
    std::optional<DepositSettlement> deposit;
    bool memberFound = false;
    try {
      day_.beginDeskTransaction();
      // Opening may first settle an earlier step the server had not told: what a failed
      // return puts back is the day as it stands after that, with the settled step in it.
      journalBefore = memo.text();
      cashBefore = shared.DayCash;
      if (!putBackTogether()) {
        day_.rollbackDeskTransaction();
        return;
      }
      for (const std::string& line : returnLines(c)) memo.addEntry(line);
      if (c.holder == store::kDeposit) {
        deposit = rental::settleDeposit(c.price, c.period, c.issued, today());
        if (deposit->lateDays > 0) {
          shared.DayCash = shared.DayCash + deposit->fine;
          for (const std::string& line : fineLines(*deposit)) memo.addEntry(line);
        }
      } else if ((memberFound = findMember(c))) {
        day_.Table2().addToFields({{"KASSET", store::Amount::fromRoubles(-1)}}, true);
      }
      day_.commitDeskTransaction();  // a copy on disk that failed is told; the return stands
    } catch (const std::exception& e) {
      shared.DayCash = cashBefore;
      memo.setText(journalBefore);
      day_.rollbackDeskTransaction();
      try {
        day_.Table1().open();  // the cassette's row as the database holds it
        if (day_.Table2().isOpen()) day_.Table2().open();
      } catch (const std::exception&) {
        // The next showing of the table tells what fails.
      }
      // A return whose outcome the server has not told yet is settled by the counter itself.
      services_.dialogs.error(parent_, day_.stepInDoubt() ? q(e.what())
                                                          : q(e.what()) + QStringLiteral("\nВозврат не записан: повторите его."));
      return;
    }
    if (deposit) {
      tellDeposit(*deposit);
    } else if (!memberFound) {
      services_.dialogs.information(parent_, unknownHolder(c));
    } else {
      tellBalance(c, day_.Table2());
    }
  }

  // The cassette back on the shelf inside the return's transaction. A cassette another
  // counter is busy with at this moment (its own return of it, an edit) is waited for a
  // little; false, told, when it turns out to be on the shelf already.
  bool putBackTogether() {
    store::Table& t1 = day_.Table1();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (;;) {
      try {
        markOnShelf(t1);
        return true;
      } catch (const store::RecordInUse&) {
        if (std::chrono::steady_clock::now() >= giveUp) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      } catch (const std::exception&) {
        if (!onShelfNow()) throw;
      }
      if (onShelfNow()) {
        services_.dialogs.information(parent_, QStringLiteral("Данная кассета уже на складе!"));
        return false;
      }
      if (!day_.Table1().locate("BARCODE", code_, kExact)) throw store::StoreError("Кассеты с номером " + code_ + " больше нет в базе.");
    }
  }

  // The journal's lines of a return and of a deposit's fine, the same on a folder and a database.
  std::vector<std::string> returnLines(const Cassette& c) const {
    return {"\r\nвозврат\t" + timeText(), "\t" + c.holder, "\t\t" + code_};
  }

  std::vector<std::string> fineLines(const DepositSettlement& s) const {
    return {"\r\nдолг за просрочку\t" + timeText(), "\t" + code_, "\t\t" + s.fine.text() + " руб."};
  }

  // What to give back of the deposit and what to ring up; true when there is a fine.
  bool tellDeposit(const DepositSettlement& s) {
    if (s.lateDays == 0) {
      services_.dialogs.information(parent_, QStringLiteral("Верните залог за кассету - 200 руб."));
      return false;
    }
    services_.dialogs.information(
        parent_, QStringLiteral("Кассета просрочена на  ") + QString::number(s.lateDays) +
                     QStringLiteral(" сут.!!!") + QStringLiteral("\r\n\r\n") +
                     QStringLiteral("из залога вернуть - ") + q(s.giveBack.text()) +
                     QStringLiteral("\r\n\r\n") + QStringLiteral("пробить в кассе - ") + q(s.fine.text()));
    return true;
  }

  void settleDeposit(const Cassette& c) {
    const DepositSettlement s = rental::settleDeposit(c.price, c.period, c.issued, today());
    if (!tellDeposit(s)) return;
    shop::SharedState& shared = shop::shared();
    shared.DayCash = shared.DayCash + s.fine;
    journal(fineLines(s));
  }

  // The holder's record current in the client table; false when there is none.
  bool findMember(const Cassette& c) {
    store::Table& t2 = day_.Table2();
    t2.open();
    t2.setFiltered(false);
    t2.cancelRange();
    // A blank place is no card number: it must not find a client whose card is blank.
    return !c.holder.empty() && t2.locate("NOMER", c.holder, kExact);
  }

  void tellAboutMember(const Cassette& c) {
    store::Table& t2 = day_.Table2();
    if (!findMember(c)) {
      services_.dialogs.information(parent_, unknownHolder(c));
    } else {
      countBack(t2);
      tellBalance(c, t2);
    }
    // Both tables stay open: at shop size opening them again (the indexes built anew) would
    // cost the next return or issue far more than the whole of this one.
  }

  void tellBalance(const Cassette& c, store::Table& t2) {
    const store::Amount balance = t2.amount("BALANS");
    if (balance >= store::Amount()) {
      services_.dialogs.information(parent_, QStringLiteral("Кассета - \"") + q(c.name) +
                                                 QStringLiteral("\" - возвращена."));
    } else {
      services_.dialogs.information(
          parent_, QStringLiteral("У клиента ") + q(t2.text("NOMER")) +
                       QStringLiteral(" долг, предложите погасить задолженность - ") +
                       q((-balance).text()) + QStringLiteral(" руб.") + QStringLiteral("\r\n\r\n") +
                       QStringLiteral("(проплата производится в экране просмотра клиентов)"));
    }
  }

  // The member has one cassette fewer in hand; a count never goes below nothing.
  void countBack(store::Table& t2) {
    const int64_t inHand = t2.integer("KASSET");
    if (inHand <= 0) return;
    t2.edit();
    try {
      t2.setInteger("KASSET", inHand - 1);
      t2.post();
    } catch (const std::exception& e) {
      t2.cancel();
      services_.dialogs.error(parent_, q(e.what()));  // the return stands; the count can be mended
    }
  }

  // The cassette is back; whose it was cannot be told, so no balance is reported.
  static QString unknownHolder(const Cassette& c) {
    const QString returned = QStringLiteral("Кассета - \"") + q(c.name) + QStringLiteral("\" - возвращена.");
    if (c.holder.empty())
      return returned + QStringLiteral("\r\n\r\nЗа кассетой не записан клиент, баланс не проверен.");
    return returned + QStringLiteral("\r\n\r\nКлиента с картой ") + q(c.holder) +
           QStringLiteral(" в базе нет, баланс не проверен.");
  }

  // The day the program started with: the day the day file and the takings belong to.
  store::Date today() const {
    const platform::DateTime now = services_.clock.now();
    if (auto d = store::parseShortDate(shop::shared().TodayStr, now.year)) return *d;
    return store::Date{now.year, now.month, now.day};
  }

  std::string timeText() const {
    const platform::DateTime now = services_.clock.now();
    return store::longTimeText(now.hour, now.minute, now.second);
  }

  const shop::Services& services_;
  shop::ShopDay& day_;
  QWidget* parent_;
  std::string code_;  // as typed: the journal keeps it so
};

}  // namespace

void returnCassette(const shop::Services& services, shop::ShopDay& day, QWidget* parent) {
  Return(services, day, parent).run();
}

}  // namespace rental
