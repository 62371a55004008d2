// The shop's day as the windows work with it: the three tables, the day's journal, its two
// places on disk and the save of the day file. The program makes one and hands it to every
// window that needs it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "journal/day_files.h"
#include "journal/journal.h"
#include "shop/services.h"
#include "store/record_store.h"

namespace store::pg {
class Connection;
class ConnectionSlot;
class Listener;
}

namespace shop {

class ShopDay {
 public:
  // The tables of the shop's Base/ folder (found whatever the case of its name), or of the
  // database a videoprokat.conf in the program folder names, not yet opened; the day file's
  // places under the program folder and the hidden folder.
  ShopDay(const std::filesystem::path& exeDir, const std::filesystem::path& driveC, const platform::Clock& clock);
  explicit ShopDay(const Services& services) : ShopDay(services.exeDir, services.driveC, services.clock) {}
  ~ShopDay();
  ShopDay(const ShopDay&) = delete;
  ShopDay& operator=(const ShopDay&) = delete;

  store::RecordStore& store() { return *store_; }
  store::Table& Table1() { return store_->cassettes(); }
  store::Table& Table2() { return store_->clients(); }
  store::Table& Table3() { return store_->employees(); }
  journal::Journal& Memo1() { return journal_; }
  const journal::Places& places() const { return places_; }
  // The counter's name from videoprokat.conf; empty for a shop in its folder.
  const std::string& counter() const { return counter_; }
  // Whether videoprokat.conf names a database (a broken file counts: the folder is not used).
  bool onDatabase() const { return onDatabase_; }
  // The one connection the three tables and the day file's row work over, on a database (null
  // otherwise): the new day's recount carries its debits and the recount date in one
  // transaction on it, the desk its issue.
  std::shared_ptr<store::pg::ConnectionSlot> clientsConnection() const { return connection_; }

  // The desk's transaction, on a database: the writes of the tables from beginDeskTransaction()
  // on, and the day file's row written by commitDeskTransaction(), go to the database together
  // or not at all (a counter killed or cut off meanwhile leaves nothing of them; other
  // counters' writes to rows it holds are refused at once). On a folder each post is on disk
  // as it is made and these do nothing, but commitDeskTransaction() saves the day file.
  // Opens it unless it is open; throws StoreError when the database cannot be reached.
  void beginDeskTransaction();
  bool inDeskTransaction() const;
  // Whether the transaction open now can still commit (false once the connection dropped or
  // one of its statements failed: nothing of it will be written).
  bool deskTransactionIntact() const;
  // Writes the journal with the takings (DayCash) into this counter's row of the day files
  // inside the transaction, commits, and then writes the two copies on disk as Save() does.
  // Throws StoreError when the database did not take it all: the transaction is over, nothing
  // of it is written, the tables take the database's rows back at their next look, and the
  // caller puts DayCash and the journal back. A COMMIT whose answer was lost with the
  // connection counts as written when the row, read again, holds this day file; when the row
  // cannot be read, the step is in doubt (below) and the message says so. Otherwise as
  // Save(): false when a copy on disk could not be written (told).
  // With BeforeCommit the two copies are written first, and a copy that fails rolls the
  // transaction back (told; false: nothing of it is in the database, as a folder's failed
  // save takes nothing); when the commit then fails, the caller, having put DayCash and the
  // journal back, saves the day again so that the copies lose it too.
  enum class DayCopies { AfterCommit, BeforeCommit };
  bool commitDeskTransaction(DayCopies copies = DayCopies::AfterCommit);
  // A step whose COMMIT got no answer and whose day row could not be read afterwards (the
  // server away) is in doubt: commitDeskTransaction() throws, the caller puts DayCash and the
  // journal back as for a failure, and this counter takes no desk step until it is settled.
  // Settling reads the day row again: holding the bytes sent, the step is taken into DayCash,
  // the journal and both copies on disk; otherwise it was not written. Told either way.
  // True when nothing is in doubt (any more). Never throws.
  bool settleStepInDoubt() noexcept;
  bool stepInDoubt() const { return inDoubt_.has_value(); }
  // Ends the transaction writing nothing of it; the tables read the rows it wrote afresh at
  // their next look. Never throws.
  void rollbackDeskTransaction() noexcept;
  // On a database: takes what the other counters committed into each open table (as its next
  // showing would), so the lists follow it; nothing while a record is being edited; and
  // settles a step in doubt. The program calls it a few times a second. Never throws.
  void takeOtherCountersChanges();

  // Writes the journal with the takings (DayCash) to both copies of today's day file, and on a
  // database to this counter's row of the day files there. False
  // when a copy could not be written: the error handler has told why and the caller goes no
  // further.
  bool Save();
  // Who tells a failed save to the cashier (the main window sets it to its error box).
  void setErrorHandler(std::function<void(const std::string&)> handler) { tellError_ = std::move(handler); }

 private:
  // Both copies of today's day file on disk; false, told, when one could not be written.
  bool saveCopiesOnDisk();
  void saveDayToDatabase(const std::string& dayFileName);
  // The statement that puts the day file's bytes into this counter's row.
  void writeDayRow(store::pg::Connection& c, const std::string& dayFileName, const std::string& bytes);
  // After a failed COMMIT: whether the row holds `bytes` all the same (the answer was lost),
  // holds something else (not written), or cannot be read now.
  enum class DayRow { Holds, Differs, Unknown };
  DayRow dayRowHolds(const std::string& dayFileName, const std::string& bytes) noexcept;
  void adoptStepInDoubt();

  // The step in doubt: the day row's bytes it sent, the journal and DayCash it gave, and those
  // it began from (the journal's text from line 2 on is what the step added to).
  struct InDoubt {
    std::string dayFileName, sent, journal, journalBefore;
    store::Amount cash, cashBefore;
  };
  std::optional<InDoubt> inDoubt_;
  std::string deskJournalBefore_;
  store::Amount deskCashBefore_;

  journal::Places places_;
  std::unique_ptr<store::RecordStore> store_;
  journal::Journal journal_;
  std::string counter_;
  bool onDatabase_ = false;
  std::shared_ptr<store::pg::ConnectionSlot> connection_;  // the tables' and the day file's row
  std::unique_ptr<store::pg::Listener> listener_;
  bool dayInDatabaseTold_ = false;
  std::function<void(const std::string&)> tellError_;
};

}  // namespace shop
