// A shop table kept in PostgreSQL behind the record-storage seam: the table object (the view
// and the editor, unchanged) works over the database as over the dBASE file. Rows become the
// image's dBASE layout as they are read, and typed values again as they are written; each
// write is its own transaction unless a batch carries several.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "store/pg/pg_connection.h"
#include "store/pg/pg_row_image.h"
#include "store/pg/pg_table_read.h"
#include "store/storage/record_storage.h"
#include "store/table.h"

namespace store::pg {

class PgStorage final : public RecordStorage {
 public:
  // Reads the table's rows. Exclusive use takes the table's advisory lock, which only another
  // exclusive user holds (a second sign-in packing at the same moment): it is waited for, for
  // a while. Counters in shared use take none and see one another's writes. A large table is
  // read side by side as `plan` says. Throws StoreError.
  PgStorage(std::shared_ptr<Connection> connection, const TableDef& def, Mode mode, ReadPlan plan = {});
  ~PgStorage() override;

  std::string tableName() const override { return def_.fileName; }
  // A write to a row another counter holds in a transaction not yet ended (its issue under
  // way) is refused at once with RecordInUse instead of waiting for that transaction.
  void refuseHeldRows(bool on) { refuseHeld_ = on; }

  void writeRecord(uint32_t record, std::string_view bytes, const Date& today) override;
  uint32_t appendRecord(std::string_view bytes, const Date& today) override;
  void setDeleted(uint32_t record, bool deleted, const Date& today) override;
  // `field = field + amount` by the server, the row as it then is RETURNed into the image;
  // outside a transaction of the connection's it runs in one of its own, so that a sum too
  // wide for the field is refused before anything is committed.
  bool addToFields(uint32_t record, const std::vector<std::pair<int, Amount>>& amounts, const Date& today,
                   bool notBelowNothing = false) override;
  void sync() override;
  bool hasUnsyncedWrites() const override { return inBatch_ || batchLost_ || c_->inOuter(); }
  void setBatch(bool on) override { batch_ = on; }
  void pack(const Date& today, std::vector<uint32_t>* newNumber = nullptr) override;

  Mode mode() const override { return mode_; }
  bool release() override;
  bool reacquire(const std::filesystem::path& path, Mode mode) override;
  bool released() const override { return released_; }
  void reload() override;

  std::optional<OutsideChanges> outsideChanges(size_t most, bool force = false) override;
  void takeRecord(uint32_t record, std::string_view bytes) override;
  uint32_t takeAppended(std::string_view bytes) override;
  void takeHeader(const OutsideChanges& changes) override;
  bool recordOnDiskIsOurs(uint32_t record) const override;

  // The row key (id) of a record of the image, for statements of its own on the table, and
  // the row version (xmin) it was read or written at.
  int64_t rowKey(uint32_t record) const { return ids_.at(record); }
  const std::string& rowVersion(uint32_t record) const { return versions_.at(record); }

 private:
  void lock(Mode mode);
  void unlock();
  // Before a write under exclusive use: the lock still the session's, or refused in Russian.
  void keepExclusive();
  void beginWrite();
  // Runs a statement of a write; a failure inside a batch loses the whole batch (the server
  // rolled it back), which the image then no longer shows as written.
  Result write(const std::string& sql, const std::vector<Param>& params);
  void loseBatchOfAnEarlierSession();
  // One row of a result (its columns from `first` on, in field order) in the image's layout.
  std::string rowBytes(const Result& r, int row, int first, bool deleted) const;
  // The record as the statement's parameters: its deleted mark ($1), then its fields in order.
  std::vector<Param> rowParams(std::string_view bytes) const;
  [[noreturn]] void refuseChangedElsewhere(uint32_t record) const;
  // Notes a write inside the connection's outer transaction, so that the image can take the
  // server's rows back should it be rolled back.
  void noteOuterWrite(std::optional<uint32_t> record);
  // An outer transaction our writes went into has ended: when it was rolled back, the rows it
  // wrote are read again at the next look (the whole table after an append of it).
  void settleOuter();
  // Where the next look starts: the oldest transaction still running now (every one before
  // it has ended and is seen by the statements after this), and the table's count of packs.
  struct Mark {
    std::string seenFrom, packs, own;  // own: this connection's transaction, "" when none
  };
  Mark mark() const;
  // The record of a row key, if the image holds it.
  std::optional<uint32_t> recordOf(int64_t id);
  void addId(int64_t id);

  std::shared_ptr<Connection> c_;
  TableDef def_;
  std::string table_, columns_, selectRow_;
  Mode mode_;
  ReadPlan plan_;
  std::optional<RowImage> rowImage_;
  bool locked_ = false, released_ = false;
  bool batch_ = false, inBatch_ = false;
  bool batchLost_ = false;  // a batch failed: its sync() says so
  bool imageStale_ = false;  // and the records are read afresh at the next look
  uint64_t batchSession_ = 0;  // the connection's session the batch began in
  uint64_t wroteInOuter_ = 0;  // the connection's outer transaction our last writes went into
  std::vector<uint32_t> outerRecords_;  // the records written in it
  bool outerAppended_ = false;          // and whether it appended
  std::vector<int64_t> undone_;         // rows of a rolled-back outer transaction, read at the next look
  bool refuseHeld_ = false;
  std::vector<int64_t> ids_;           // the row key of each record
  bool idsInOrder_ = true;             // ids_ ascending (found by halving), else by idIndex_
  std::unordered_map<int64_t, uint32_t> idIndex_;  // made when first needed out of order
  std::string seenFrom_, packs_;       // the last look's mark, and the one its changes bring
  std::string pendingSeenFrom_;
  std::vector<std::string> versions_;  // the row version (xmin) each record was read or written at
  // What the last outsideChanges() found, taken in by takeRecord/takeAppended.
  std::vector<std::pair<int64_t, std::string>> pendingAppended_;  // id, version
  std::vector<std::pair<uint32_t, std::string>> pendingChanged_;      // record, version
};

// The opener a table is handed so that it keeps its records in the database behind `c`.
StorageOpener openerFor(std::shared_ptr<Connection> c, const TableDef& def);
// The same, over the slot's connection; `refuseHeldRows` as PgStorage::refuseHeldRows.
class ConnectionSlot;
StorageOpener openerFor(std::shared_ptr<ConnectionSlot> slot, const TableDef& def, bool refuseHeldRows);
// A connection to `uri` made when first needed (a server not reachable then is that step's
// StoreError, and the next one tries again), shared by whoever holds the slot.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::string uri) : uri_(std::move(uri)) {}
  std::shared_ptr<Connection> get() {
    std::lock_guard<std::mutex> one(making_);  // tables opened side by side share the one made
    if (!connection_) connection_ = std::make_shared<Connection>(uri_);
    return connection_;
  }
  bool made() const { return connection_ != nullptr; }

 private:
  std::string uri_;
  std::mutex making_;
  std::shared_ptr<Connection> connection_;
};

// The same over the slot's connection, made at the table's first opening.
StorageOpener openerFor(std::shared_ptr<ConnectionSlot> slot, const TableDef& def);
// Over a connection of the table's own to `uri`.
StorageOpener openerFor(const std::string& uri, const TableDef& def);

}  // namespace store::pg
