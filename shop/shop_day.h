// The shop's day as the windows work with it: the three tables, the day's journal, its two
// places on disk and the save of the day file. The program makes one and hands it to every
// window that needs it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "journal/day_files.h"
#include "journal/journal.h"
#include "shop/services.h"
#include "store/record_store.h"

namespace store::pg {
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
  // The connection the client table works over, on a database (null otherwise): the new day's
  // recount carries its debits and the recount date in one transaction on it.
  std::shared_ptr<store::pg::ConnectionSlot> clientsConnection() const { return clientsConnection_; }
  // On a database: takes what the other counters committed into each open table (as its next
  // showing would), so the lists follow it; nothing while a record is being edited. The
  // program calls it a few times a second. Never throws.
  void takeOtherCountersChanges();

  // Writes the journal with the takings (DayCash) to both copies of today's day file, and on a
  // database to this counter's row of the day files there. False
  // when a copy could not be written: the error handler has told why and the caller goes no
  // further.
  bool Save();
  // Who tells a failed save to the cashier (the main window sets it to its error box).
  void setErrorHandler(std::function<void(const std::string&)> handler) { tellError_ = std::move(handler); }

 private:
  void saveDayToDatabase(const std::string& dayFileName);

  journal::Places places_;
  std::unique_ptr<store::RecordStore> store_;
  journal::Journal journal_;
  std::string counter_;
  bool onDatabase_ = false;
  std::shared_ptr<store::pg::ConnectionSlot> clientsConnection_;
  std::unique_ptr<store::pg::Listener> listener_;
  std::shared_ptr<store::pg::ConnectionSlot> journalConnection_;  // the day file's row
  bool dayInDatabaseTold_ = false;
  std::function<void(const std::string&)> tellError_;
};

}  // namespace shop
