// The three table objects of the shop, shared by every window for the whole run, with the
// write-back that follows every post and the pack at sign-in.
#pragma once

#include <filesystem>
#include <functional>

#include "platform/clock.h"
#include "store/table.h"

namespace store {

class RecordStore {
 public:
  // `baseDir` is the shop's Base/ folder. Every post or delete of any table runs writeBack().
  RecordStore(const std::filesystem::path& baseDir, const platform::Clock& clock);

  Table& cassettes() { return table1_; }  // Table1
  Table& clients() { return table2_; }    // Table2
  Table& employees() { return table3_; }  // Table3

  // Hands each table the storage `openerFor` makes for its definition (a database's in place
  // of the dBASE files of Base/), before the tables first open.
  void setStorage(const std::function<StorageOpener(const TableDef&)>& openerFor);

  // The three tables, read side by side; the first failure is thrown once all were tried.
  void openAll();
  void closeAll();

  // Writes the changes of Table1, Table2, then Table3 to disk; a closed table is skipped.
  void writeBack();

  // Hears the notice of a production index file that could not be written, from any of the
  // three tables (see Table::setIndexNoticeHandler).
  void setIndexNoticeHandler(const std::function<void(const std::string&)>& handler);

  // The pack of each sign-in: each table opened exclusively and packed (its indexes rebuilt),
  // then all three closed and reopened shared. When one cannot be had exclusively, throws
  // StoreError; the tables held exclusively are closed and every table is left in shared mode.
  // `progress` (may be empty) hears (done, total) as the work goes on, within each table too
  // (its reading, its tags, its index file), for a progress dialog.
  void packAll(const std::function<void(int done, int total)>& progress = {});
  // While held, packAll takes each table under exclusive use as ever but removes nothing, so
  // that record numbers stay as they are (an unfinished recount's note names records by them).
  void holdPack(bool hold) { packHeld_ = hold; }

 private:
  Table table1_;
  Table table2_;
  Table table3_;
  bool packHeld_ = false;
  std::function<void(const std::string&)> indexNotice_;
};

}  // namespace store
