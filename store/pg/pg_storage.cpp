// The PostgreSQL engine of the record store. A post on a record another counter changed
// since this one read it is refused by the server itself: every UPDATE names the row version
// (xmin) it was read at, so two counters can never both write over one reading.
#include "store/pg/pg_storage.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <map>
#include <unordered_map>

#include "store/pg/pg_schema.h"
#include "store/store_error.h"

namespace store::pg {

namespace {

// How long an exclusive opening waits for another counter's to end.
constexpr std::chrono::seconds kExclusiveWait{20};

std::string trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
  return std::string(s.substr(b, e - b));
}

// A numeric literal as an id array element list: "{1,2,3}".
std::string idArray(const std::vector<int64_t>& ids) {
  std::string a = "{";
  for (size_t i = 0; i < ids.size(); ++i) a += (i ? "," : "") + std::to_string(ids[i]);
  return a + "}";
}

}  // namespace

PgStorage::PgStorage(std::shared_ptr<Connection> connection, const TableDef& def, Mode mode, ReadPlan plan)
    : c_(std::move(connection)), def_(def), table_(pg::tableName(def)), columns_(pg::columnList(def)), mode_(mode),
      plan_(plan) {
  size_t offset = 0;
  for (const FieldDef& f : def_.fields) {
    FieldInfo info;
    static_cast<FieldDef&>(info) = f;
    info.offset = offset;
    offset += size_t(f.width);
    fields_.push_back(info);
  }
  recordLength_ = offset + 1;
  codePage_ = &platform::CodePage::windows1251();
  rowImage_.emplace(fields_, recordLength_, *codePage_, def_.fileName);
  selectRow_ = "SELECT id, xmin::text, deleted, " + columns_ + " FROM " + table_;
  lock(mode);
  try {
    reload();
  } catch (...) {
    unlock();
    throw;
  }
}

PgStorage::~PgStorage() {
  try {
    if (inBatch_) c_->exec("ROLLBACK");
    unlock();
  } catch (const std::exception&) {
    // The connection is gone, and with it the lock and any batch not committed.
  }
}

void PgStorage::lock(Mode mode) {
  mode_ = mode;
  if (mode != Mode::Exclusive) return;
  // Another counter's sign-in packing the table takes a moment: this one waits for it.
  const auto giveUp = std::chrono::steady_clock::now() + kExclusiveWait;
  for (;;) {
    if (c_->tryTableLock(table_)) break;
    if (std::chrono::steady_clock::now() >= giveUp)
      throw StoreError("Таблица «" + def_.fileName + "» занята другой кассой; повторите через минуту.");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  locked_ = true;
}

void PgStorage::unlock() {
  if (!locked_) return;
  locked_ = false;
  c_->unlockTable(table_);
}

// The lock is the session's: a reconnection takes it again, unless another counter's
// exclusive opening got it in between. Then no write of ours goes until it is ours again.
void PgStorage::keepExclusive() {
  if (!locked_ || c_->holdsTableLock(table_) || c_->retakeTableLock(table_)) return;
  throw StoreError("Таблица «" + def_.fileName +
                   "» тем временем занята другой кассой: связь с базой данных прерывалась, и другая касса "
                   "открыла таблицу для исключительной работы. Изменения не записаны; повторите, когда она закончит.");
}

std::string PgStorage::rowBytes(const Result& r, int row, int first, bool deleted) const {
  std::string bytes(recordLength_, ' ');
  rowImage_->write(r, row, first, deleted, bytes.data());
  return bytes;
}

std::vector<Param> PgStorage::rowParams(std::string_view bytes) const {
  std::vector<Param> params{Param(bytes[0] == '*' ? "true" : "false")};
  for (const FieldInfo& f : fields_) {
    std::string_view raw = bytes.substr(1 + f.offset, size_t(f.width));
    switch (f.type) {
      case FieldType::Numeric:
      case FieldType::Float: {
        std::string t = trimmed(raw);
        params.emplace_back(t.empty() ? Param() : Param(t));
        break;
      }
      case FieldType::Date: {
        std::optional<Date> d = parseDbfDate(raw);
        if (!d) {
          params.emplace_back();
          break;
        }
        params.emplace_back(dateText(*d));
        break;
      }
      default: {
        size_t n = raw.size();
        while (n > 0 && (raw[n - 1] == ' ' || raw[n - 1] == '\0')) --n;
        params.emplace_back(codePage_->toUtf8(raw.substr(0, n)));
      }
    }
  }
  return params;
}

void PgStorage::reload() {
  imageStale_ = false;
  undone_.clear();
  pendingAppended_.clear();
  pendingChanged_.clear();
  pendingSeenFrom_.clear();
  std::optional<TableImage> read = readInOneSnapshot(*c_, table_, selectRow_, *rowImage_, plan_);
  if (!read) {
    // Inside the connection's own transaction, whose writes the image must show.
    const Mark m = mark();
    read.emplace(imageOf(c_->exec(selectRow_ + " ORDER BY id"), *rowImage_));
    read->seenFrom = m.seenFrom;
    read->packs = m.packs;
  }
  seenFrom_ = std::move(read->seenFrom);
  packs_ = std::move(read->packs);
  data_ = std::move(read->data);
  ids_ = std::move(read->ids);
  idsInOrder_ = true;
  idIndex_.clear();
  versions_ = std::move(read->versions);
  deletedCount_ = read->deleted;
  recordCount_ = read->count;
}

void PgStorage::beginWrite() {
  keepExclusive();
  settleOuter();
  if (c_->inOuter()) {
    wroteInOuter_ = c_->outer();
    return;  // the outer transaction carries this write
  }
  if (batch_ && !inBatch_) {
    c_->exec("BEGIN");
    inBatch_ = true;
    batchSession_ = c_->session();
  }
  loseBatchOfAnEarlierSession();
}

// A batch whose session ended (the server restarted, the connection dropped) was rolled back
// by the server, whatever statements have succeeded since on the new session.
void PgStorage::loseBatchOfAnEarlierSession() {
  if (inBatch_ && c_->session() != batchSession_) {
    inBatch_ = false;
    batchLost_ = imageStale_ = true;
    // Ends the lost batch on the connection too, which refuses its writes until then.
    c_->exec("ROLLBACK");
  }
}

Result PgStorage::write(const std::string& sql, const std::vector<Param>& params) {
  try {
    return c_->exec(sql, params);
  } catch (const StoreError&) {
    if (inBatch_) {
      inBatch_ = false;
      batchLost_ = imageStale_ = true;
      try {
        c_->exec("ROLLBACK");
      } catch (const StoreError&) {
        // The connection is gone: the server has rolled the batch back itself.
      }
    }
    throw;
  }
}

void PgStorage::noteOuterWrite(std::optional<uint32_t> record) {
  if (!wroteInOuter_) return;
  if (record) outerRecords_.push_back(*record);
  else outerAppended_ = true;
}

void PgStorage::settleOuter() {
  if (!wroteInOuter_ || wroteInOuter_ == c_->outer()) return;
  if (c_->outerLost(wroteInOuter_)) {
    if (outerAppended_) {
      imageStale_ = true;  // rows of ours that are gone: the table is read afresh
    } else {
      for (uint32_t record : outerRecords_)
        if (record < recordCount_) undone_.push_back(ids_[record]);
    }
  }
  wroteInOuter_ = 0;
  outerRecords_.clear();
  outerAppended_ = false;
}

void PgStorage::refuseChangedElsewhere(uint32_t record) const {
  (void)record;
  throw RecordChanged("Запись таблицы «" + def_.fileName +
                   "» только что изменила другая касса; ваши изменения не записаны. Откройте запись заново.");
}

void PgStorage::writeRecord(uint32_t record, std::string_view bytes, const Date&) {
  if (record >= recordCount_ || bytes.size() != recordLength_) throw StoreError("Неверный номер записи таблицы.");
  beginWrite();
  std::vector<Param> params = rowParams(bytes);
  std::string sql = "UPDATE " + table_ + " SET deleted = $1";
  for (size_t i = 0; i < fields_.size(); ++i) sql += ", " + fields_[i].name + " = $" + std::to_string(i + 2);
  const size_t n = params.size();
  sql += " WHERE id = $" + std::to_string(n + 1) + " AND xmin::text = $" + std::to_string(n + 2);
  // The row locked here, or left alone when another transaction holds it: no waiting.
  if (refuseHeld_) sql += " AND id IN (SELECT id FROM " + table_ + " WHERE id = $" + std::to_string(n + 1) + " FOR UPDATE SKIP LOCKED)";
  sql += " RETURNING xmin::text";
  params.emplace_back(std::to_string(ids_[record]));
  params.emplace_back(versions_[record]);
  Result r = write(sql, params);
  if (r.rows() != 1) {
    if (refuseHeld_ && recordOnDiskIsOurs(record))
      throw RecordInUse("Запись таблицы «" + def_.fileName + "» сейчас занята другой кассой; ваши изменения не записаны.");
    refuseChangedElsewhere(record);
  }
  noteOuterWrite(record);
  versions_[record] = r.text(0, 0);
  deletedCount_ += (bytes[0] == '*' ? 1 : 0) - (isDeleted(record) ? 1 : 0);
  std::copy(bytes.begin(), bytes.end(), data_.data() + size_t(record) * recordLength_);
}

uint32_t PgStorage::appendRecord(std::string_view bytes, const Date&) {
  if (bytes.size() != recordLength_) throw StoreError("Неверная длина записи таблицы.");
  beginWrite();
  std::vector<Param> params = rowParams(bytes);
  std::string sql = "INSERT INTO " + table_ + " (deleted, " + columns_ + ") VALUES ($1";
  for (size_t i = 1; i < params.size(); ++i) sql += ", $" + std::to_string(i + 1);
  Result r = write(sql + ") RETURNING id, xmin::text", params);
  noteOuterWrite(std::nullopt);
  addId(std::stoll(r.text(0, 0)));
  versions_.push_back(r.text(0, 1));
  data_.append(bytes);
  if (bytes[0] == '*') ++deletedCount_;
  return recordCount_++;
}

bool PgStorage::addToFields(uint32_t record, const std::vector<std::pair<int, Amount>>& amounts, const Date&,
                            bool notBelowNothing) {
  if (record >= recordCount_) throw StoreError("Неверный номер записи таблицы.");
  beginWrite();
  std::string sql = "UPDATE " + table_ + " SET ";
  std::vector<Param> params;
  for (const auto& [field, amount] : amounts) {
    const FieldInfo& f = fields_.at(size_t(field));
    params.emplace_back(numericText(amount));
    const std::string sum = "coalesce(" + f.name + ", 0) + $" + std::to_string(params.size()) + "::numeric";
    sql += std::string(params.size() > 1 ? ", " : "") + f.name + " = " +
           (notBelowNothing ? "CASE WHEN " + sum + " >= 0 THEN " + sum + " ELSE " + f.name + " END" : sum);
  }
  params.emplace_back(std::to_string(ids_[record]));
  sql += " WHERE id = $" + std::to_string(params.size()) + " AND NOT deleted RETURNING id, xmin::text, deleted, " + columns_;
  const bool own = !c_->inOuter() && !inBatch_;
  std::optional<Transaction> t;
  if (own) t.emplace(*c_);
  Result r = write(sql, params);
  if (r.rows() != 1)
    throw StoreError("Записи таблицы «" + def_.fileName + "» больше нет: её удалила другая касса. Ничего не записано.");
  std::string bytes = rowBytes(r, 0, 3, false);  // a sum too wide for the field throws here, uncommitted
  if (t) t->commit();
  noteOuterWrite(record);
  versions_[record] = r.text(0, 1);
  std::copy(bytes.begin(), bytes.end(), data_.data() + size_t(record) * recordLength_);
  return true;
}

void PgStorage::setDeleted(uint32_t record, bool deleted, const Date& today) {
  if (record >= recordCount_) throw StoreError("Неверный номер записи таблицы.");
  std::string bytes(recordBytes(record));
  bytes[0] = deleted ? '*' : ' ';
  writeRecord(record, bytes, today);
}

void PgStorage::sync() {
  if (c_->inOuter()) return;  // durable when the outer transaction commits
  loseBatchOfAnEarlierSession();
  if (batchLost_) {
    batchLost_ = false;
    throw StoreError("Связь с базой данных прервалась посреди записи таблицы «" + def_.fileName +
                     "»: ни одна запись этой работы не сохранена. Повторите её, когда сервер снова работает.");
  }
  if (!inBatch_) return;  // every write outside a batch was committed as it was made
  try {
    write("COMMIT", {});
  } catch (const StoreError&) {
    batchLost_ = false;  // told now, by this failure
    throw;
  }
  inBatch_ = false;
}

void PgStorage::pack(const Date&, std::vector<uint32_t>* newNumber) {
  // As on the dBASE file: only the exclusive user packs, so that a counter signing in waits
  // for a pack under way rather than packing beside it.
  if (mode_ != Mode::Exclusive)
    throw StoreError("Таблицу «" + def_.fileName + "» можно сжать только при монопольном доступе.");
  if (deletedCount_ == 0) {
    if (newNumber) {
      newNumber->resize(recordCount_);
      for (uint32_t i = 0; i < recordCount_; ++i) (*newNumber)[i] = i;
    }
    return;
  }
  keepExclusive();
  std::vector<int64_t> gone, before = ids_;
  for (uint32_t i = 0; i < recordCount_; ++i)
    if (isDeleted(i)) gone.push_back(ids_[i]);
  c_->exec("DELETE FROM " + table_ + " WHERE deleted AND id = ANY($1::bigint[])", {idArray(gone)});
  reload();
  if (newNumber) {
    std::unordered_map<int64_t, uint32_t> now;
    for (uint32_t i = 0; i < recordCount_; ++i) now.emplace(ids_[i], i);
    newNumber->assign(before.size(), kGone);
    for (size_t i = 0; i < before.size(); ++i) {
      auto it = now.find(before[i]);
      if (it != now.end()) (*newNumber)[i] = it->second;
    }
  }
}

// The image is kept while the table is closed: at the next opening the look takes in what
// other counters wrote meanwhile, row by row, as for an open table (or reads it afresh).
bool PgStorage::release() {
  sync();
  unlock();
  released_ = true;
  return true;
}

bool PgStorage::reacquire(const std::filesystem::path&, Mode mode) {
  lock(mode);
  released_ = false;
  return true;
}

std::optional<RecordStorage::OutsideChanges> PgStorage::outsideChanges(size_t most, bool) {
  pendingAppended_.clear();
  pendingChanged_.clear();
  pendingSeenFrom_.clear();
  settleOuter();
  if (imageStale_) {
    OutsideChanges changes;
    changes.wholesale = true;  // writes of a lost batch are in the image but not on the server
    return changes;
  }
  // Only the rows written by transactions that had not ended at the last look (and by later
  // ones) are read; this connection's own transaction is left out, its writes are ours.
  const Mark m = mark();
  OutsideChanges changes;
  if (m.packs != packs_) {
    changes.wholesale = true;  // rows were removed (another counter packed the table)
    return changes;
  }
  // The rows of a rolled-back outer transaction of ours come again as the server holds them.
  const std::string undone = undone_.empty() ? std::string() : " OR id = ANY($" + std::string(m.own.empty() ? "2" : "3") + "::bigint[])";
  std::vector<Param> from{seenFrom_};
  if (!m.own.empty()) from.emplace_back(m.own);
  if (!undone_.empty()) from.emplace_back(idArray(undone_));
  Result rows = m.own.empty()
                    ? c_->exec(selectRow_ + " WHERE changed_by >= $1::xid8" + undone + " ORDER BY id", from)
                    : c_->exec(selectRow_ +
                                   " WHERE (changed_by >= $1::xid8 AND changed_by < $2::xid8) OR changed_by > $2::xid8" +
                                   undone + " ORDER BY id",
                               from);
  std::map<uint32_t, std::pair<std::string, std::string>> changed;  // by record: version, bytes
  size_t appended = 0;
  for (int i = 0; i < rows.rows(); ++i) {
    const int64_t id = std::stoll(rows.text(i, 0));
    std::string version = rows.text(i, 1);
    std::optional<uint32_t> record = recordOf(id);
    if (record && versions_[*record] == version) continue;  // as we read or wrote it
    if (record ? changed.size() >= most : appended >= most) {
      changes.wholesale = true;
      return changes;
    }
    std::string bytes = rowBytes(rows, i, 3, rows.text(i, 2) == "t");
    if (record) {
      changed[*record] = {std::move(version), std::move(bytes)};
    } else {
      ++appended;
      pendingAppended_.emplace_back(id, std::move(version));
      changes.appendedBytes += bytes;
    }
  }
  if (changed.empty() && appended == 0) {
    seenFrom_ = m.seenFrom;
    undone_.clear();
    return std::nullopt;
  }
  pendingSeenFrom_ = m.seenFrom;
  for (auto& [record, vb] : changed) {
    changes.changed.push_back(record);
    changes.changedBytes += vb.second;
    pendingChanged_.emplace_back(record, vb.first);
  }
  return changes;
}

PgStorage::Mark PgStorage::mark() const {
  Result r = c_->exec(
      "SELECT pg_snapshot_xmin(pg_current_snapshot())::text, "
      "(SELECT packs FROM table_packs WHERE name = $1)::text, "
      "coalesce(pg_current_xact_id_if_assigned()::text, '')",
      {table_});
  return {r.text(0, 0), r.text(0, 1), r.text(0, 2)};
}

std::optional<uint32_t> PgStorage::recordOf(int64_t id) {
  if (idsInOrder_) {
    auto end = ids_.begin() + recordCount_;
    auto it = std::lower_bound(ids_.begin(), end, id);
    if (it == end || *it != id) return std::nullopt;
    return uint32_t(it - ids_.begin());
  }
  if (idIndex_.empty())
    for (uint32_t i = 0; i < recordCount_; ++i) idIndex_.emplace(ids_[i], i);
  auto it = idIndex_.find(id);
  if (it == idIndex_.end()) return std::nullopt;
  return it->second;
}

// Appended rows come in key order, except one another counter appended before ours and
// committed after: the keys are then found by a map.
void PgStorage::addId(int64_t id) {
  if (idsInOrder_ && !ids_.empty() && ids_.back() >= id) {
    idsInOrder_ = false;
    idIndex_.clear();
  }
  if (!idsInOrder_ && !idIndex_.empty()) idIndex_.emplace(id, uint32_t(ids_.size()));
  ids_.push_back(id);
}

void PgStorage::takeRecord(uint32_t record, std::string_view bytes) {
  for (const auto& [r, version] : pendingChanged_)
    if (r == record) versions_[record] = version;
  deletedCount_ += (bytes[0] == '*' ? 1 : 0) - (isDeleted(record) ? 1 : 0);
  std::copy(bytes.begin(), bytes.end(), data_.data() + size_t(record) * recordLength_);
}

uint32_t PgStorage::takeAppended(std::string_view bytes) {
  if (pendingAppended_.empty()) throw StoreError("Неожиданная запись другой кассы.");
  addId(pendingAppended_.front().first);
  versions_.push_back(pendingAppended_.front().second);
  pendingAppended_.erase(pendingAppended_.begin());
  data_.append(bytes);
  if (bytes[0] == '*') ++deletedCount_;
  return recordCount_++;
}

void PgStorage::takeHeader(const OutsideChanges&) {
  undone_.clear();
  if (!pendingSeenFrom_.empty()) seenFrom_ = pendingSeenFrom_;
  pendingSeenFrom_.clear();
  pendingAppended_.clear();
  pendingChanged_.clear();
}

bool PgStorage::recordOnDiskIsOurs(uint32_t record) const {
  if (record >= recordCount_) return false;
  Result r = c_->exec("SELECT xmin::text FROM " + table_ + " WHERE id = $1", {std::to_string(ids_[record])});
  return r.rows() == 1 && r.text(0, 0) == versions_[record];
}

StorageOpener openerFor(std::shared_ptr<Connection> c, const TableDef& def) {
  return [c, def](const std::filesystem::path&, RecordStorage::Mode mode) -> std::unique_ptr<RecordStorage> {
    return std::make_unique<PgStorage>(c, def, mode);
  };
}

StorageOpener openerFor(std::shared_ptr<ConnectionSlot> slot, const TableDef& def) {
  return openerFor(std::move(slot), def, false);
}

StorageOpener openerFor(std::shared_ptr<ConnectionSlot> slot, const TableDef& def, bool refuseHeldRows) {
  return [slot, def, refuseHeldRows](const std::filesystem::path&, RecordStorage::Mode mode) -> std::unique_ptr<RecordStorage> {
    auto storage = std::make_unique<PgStorage>(slot->get(), def, mode);
    storage->refuseHeldRows(refuseHeldRows);
    return storage;
  };
}

StorageOpener openerFor(const std::string& uri, const TableDef& def) {
  return openerFor(std::make_shared<ConnectionSlot>(uri), def);
}

}  // namespace store::pg
