// The table object: one shared view over a dBASE table (order, filter, range, current record,
// edit state) and the reads, writes and moves of the windows. The visible records of the
// view are materialised on demand, dropped when the view changes, and follow each written
// record by that record alone. A closed table keeps its records, tags and filter marks, and
// takes them again when it opens a file nobody changed meanwhile.
#include "store/table.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <future>
#include <semaphore>

#include "platform/files.h"
#include "store/field_codec.h"
#include "store/field_matcher.h"
#include "store/filter_marks.h"
#include "store/mdx_keys.h"
#include "store/production_index.h"
#include "store/store_error.h"
#include "store/table_index.h"
#include "store/text_fold.h"

namespace store {

struct Table::RangeKeys {
  TableIndex::Key start;
  std::optional<TableIndex::Key> end;
};

// The tags and the index file of a large table made ready on other threads while the table
// is already in use: they only read its records, and anything that writes them, or needs a
// tag, waits for what it needs first.
struct Table::Preparation {
  std::vector<std::future<std::unique_ptr<TableIndex>>> tags;  // by tag; taken once ready
  std::future<PreparedIndex> index;                            // not valid() when none is kept
};

struct Table::Kept {
  std::unique_ptr<RecordStorage> file;  // released: its records without its file
  std::vector<std::unique_ptr<TableIndex>> indexes;
  std::unique_ptr<Preparation> preparation;  // destroyed first: its work reads `file`
};

namespace {

// Tables up to this size are made ready before open() returns, on the calling thread.
constexpr uint32_t kPreparedAside = 10000;

// Sorting a tag makes its keys for a while (48 bytes a record): two at a time across every
// table keep the program's memory within bounds at a million records. Smaller tables sort
// all their tags at once.
std::counting_semaphore<2> sortsAtOnce(2);
constexpr uint32_t kSortsCounted = 200000;

std::vector<std::string> splitFieldList(std::string_view list) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t semi = list.find(';', pos);
    std::string_view part = list.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
    size_t b = part.find_first_not_of(' ');
    if (b != std::string_view::npos) names.emplace_back(trimRight(part.substr(b)));
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return names;
}

}  // namespace

void createTable(const TableDef& def, const std::filesystem::path& dir, const Date& today) {
  const unsigned mode = def.secret ? platform::kSecretFileMode : platform::kFileMode;
  DbfFile::create(dir / def.fileName, def.fields, today, mode);
  // LibreOffice, GDAL and the shapefile readers take the code page from a .cpg file beside
  // the table (LibreOffice ignores the language driver byte); it agrees with that byte.
  const std::string stem = std::filesystem::path(def.fileName).stem().string();
  platform::writeFileAtomically(dir / (stem + ".cpg"), "1251", mode);
  if (!def.productionIndex) return;
  // Opening the new table writes its index file, as any opening does for a table without one.
  platform::SettableClock clock(platform::DateTime{today.year, today.month, today.day, 0, 0, 0, 0});
  Table table(def, dir, clock);
  table.open();
  table.close();
}

Table::Table(TableDef def, std::filesystem::path dir, const platform::Clock& clock)
    : def_(std::move(def)), dir_(std::move(dir)), clock_(clock),
      order_(def_.defaultOrder), caseInsensitive_(def_.caseInsensitiveFilter) {}

Table::~Table() = default;

std::filesystem::path Table::filePath() const { return platform::findNoCase(dir_, def_.fileName); }

const std::vector<FieldInfo>& Table::fields() const {
  requireOpen();
  return file_->fields();
}

Date Table::today() const {
  platform::DateTime now = clock_.now();
  return Date{now.year, now.month, now.day};
}

int Table::currentYear() const { return clock_.now().year; }

void Table::requireOpen() const {
  if (!file_) throw StoreError("Таблица «" + def_.fileName + "» закрыта.");
}

void Table::requireEditing() const {
  requireOpen();
  if (state_ == EditState::Browse)
    throw StoreError("Запись таблицы «" + def_.fileName + "» не открыта для правки.");
}

int Table::fieldIndex(std::string_view field) const { return file_ ? file_->fieldIndex(field) : -1; }

int Table::requireField(std::string_view field) const {
  requireOpen();
  int i = file_->fieldIndex(field);
  if (i < 0)
    throw StoreError("В таблице «" + def_.fileName + "» нет поля «" + std::string(field) + "».");
  return i;
}

// --- open and close

void Table::open() {
  if (file_) {
    takeOutsideChanges(Check::Show);
    return;
  }
  reported_ = 0;
  const RecordStorage::Mode mode = exclusive_ ? RecordStorage::Mode::Exclusive : RecordStorage::Mode::Shared;
  if (def_.secret && exclusive_) {
    // The employees' password hashes: a shop made when these files were readable by all has
    // them kept from other users once the sign-in holds the table alone.
    platform::keepFromOthers(filePath());
    platform::keepFromOthers(ProductionIndex::pathFor(filePath()));
  }
  std::unique_ptr<Kept> kept = std::move(kept_);
  try {
    bool reused = false;
    if (kept) {
      reused = kept->file->reacquire(filePath(), mode);
      if (reused) {
        indexes_ = std::move(kept->indexes);
        preparation_ = std::move(kept->preparation);
      }
      file_ = std::move(kept->file);
      kept.reset();  // a preparation of the records of before ends here, before they are read again
      if (!reused) {
        std::optional<std::string> read;
        if (lastRead_ && *lastRead_ < file_->recordCount()) read = std::string(file_->recordBytes(*lastRead_));
        file_->reload();
        if (lastRead_ && !(readBefore_ && readBefore_->record == *lastRead_) &&
            (!read || *lastRead_ >= file_->recordCount() || file_->recordBytes(*lastRead_) != *read))
          readBefore_ = ReadBefore{*lastRead_, read.value_or(std::string())};
      }
    } else {
      file_ = opener_ ? opener_(filePath(), mode) : DbfFile::open(filePath(), mode);
      lastRead_.reset();
      readBefore_.reset();
    }
    reportWork(0.2);
    orderField_ = -1;
    tagFields_.clear();
    for (const TagDef& tag : def_.tags) tagFields_.push_back(requireField(tag.field));
    if (!reused) {
      marks_.clear();
      keptIndex_.reset();
      indexes_.clear();
      prepare();
    } else if (!(preparation_ && preparation_->index.valid())) {
      attachProductionIndex(std::move(keptIndex_));
    }
    compileFilter();
    if (file_->recordCount() < kPreparedAside) finishPreparation();
  } catch (...) {
    preparation_.reset();
    productionIndex_.reset();
    keptIndex_.reset();
    indexes_.clear();
    marks_.clear();
    file_.reset();
    throw;
  }
  range_.reset();
  rangeKeys_.reset();
  state_ = EditState::Browse;
  modified_ = false;
  current_.reset();
  invalidateView();
  first();
  reportWork(1);
  deliverIndexNotice();
}

void Table::close() {
  if (!file_) return;
  checkBrowseMode();
  // What the table held is kept while its files are the ones it leaves; a change that cannot
  // be put on the disk leaves nothing kept and is told once the table is closed. A
  // preparation still running goes on for the next opening.
  std::exception_ptr failure;
  try {
    // What another program wrote is taken in first: the records are then kept as the file
    // holds them, and what the program read of them before is still known at the next opening.
    takeOutsideChanges(Check::Show);
  } catch (...) {
    failure = std::current_exception();
    if (!file_) std::rethrow_exception(failure);
  }
  try {
    if (productionIndex_) keptIndex_ = productionIndex_->keep();
    productionIndex_.reset();
    if (file_->release()) {
      kept_ = std::make_unique<Kept>();
      kept_->indexes = std::move(indexes_);
      kept_->preparation = std::move(preparation_);
      kept_->file = std::move(file_);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!kept_) {
    keptIndex_.reset();
    marks_.clear();
  }
  preparation_.reset();
  productionIndex_.reset();
  file_.reset();
  indexes_.clear();
  range_.reset();
  rangeKeys_.reset();
  current_.reset();
  view_.clear();
  viewValid_ = false;
  eof_ = bof_ = true;
  syncsHeld_ = false;
  ++generation_;
  if (failure) std::rethrow_exception(failure);
}

// --- other programs' writes

// Other dBASE programs write our tables without asking for a lock: before a window shows a
// table and before each write of ours, the file is looked at (one stat and its header), and
// what another program appended or changed is taken in, the tags, the index file, the filter
// marks and the view following each record as they follow a post. Before a write the index
// file is looked at too: a program may have rebuilt it, and then it is checked anew.
bool Table::takeOutsideChanges(Check check) {
  const size_t most = std::max<size_t>(256, file_->recordCount() / 64);
  std::optional<RecordStorage::OutsideChanges> changes = file_->outsideChanges(most, check == Check::Force);
  // A post whose syncs are held writes nothing to the index file: its look waits for the end.
  const bool indexUnwritten = check == Check::Show || (check == Check::Write && syncsHeld_);
  if (!changes && (indexUnwritten || !productionIndex_ || !productionIndex_->changedOutside())) return false;
  finishPreparation();
  const bool indexStale = productionIndex_ && productionIndex_->changedOutside();
  const int oldRow = viewValid_ && state_ != EditState::Insert ? rowOfCurrent() : -1;
  if (changes && changes->wholesale) {
    readAfresh();
  } else {
    // A stale image of the index file takes no keys: the file is checked against the
    // records once they are all in.
    if (indexStale) productionIndex_.reset();
    if (changes) {
      const size_t length = file_->recordLength();
      const std::string_view changed = changes->changedBytes, appended = changes->appendedBytes;
      for (size_t i = 0; i < changes->changed.size(); ++i)
        takeOutsideRecord(changes->changed[i], changed.substr(i * length, length));
      for (size_t at = 0; at < appended.size(); at += length) takeOutsideAppend(appended.substr(at, length));
      file_->takeHeader(*changes);
    }
    if (indexStale) {
      attachProductionIndex(nullptr);
    } else if (productionIndex_ && !syncsHeld_) {
      productionIndex_->writePending(today());
      productionIndex_->sync();
    }
  }
  ++generation_;
  currentRowCache_ = -1;
  // The record being edited stays current whatever became of it: its post is refused.
  if (state_ != EditState::Edit && (!current_ || !inView(*current_))) settleAfterChange(std::max(oldRow, 0));
  deliverIndexNotice();
  return changes && changes->wholesale;
}

// One record another program changed: it follows as a post's record follows.
void Table::takeOutsideRecord(uint32_t record, std::string_view bytes) {
  const std::string old(file_->recordBytes(record));
  // The program may be about to write values it read from the record as it was.
  if (lastRead_ == record && !(readBefore_ && readBefore_->record == record)) readBefore_ = ReadBefore{record, old};
  const bool wasLive = old[0] != '*', nowLive = bytes[0] != '*';
  if (wasLive && !nowLive)
    for (const auto& index : indexes_) index->remove(record);
  file_->takeRecord(record, bytes);
  if (productionIndex_) productionIndex_->recordWritten(record, old, today(), false);
  marks_.refresh(*file_, record);
  if (nowLive) {
    for (const auto& index : indexes_) {
      const FieldInfo& f = file_->fields()[size_t(index->field())];
      if (!wasLive) index->add(record);
      else if (file_->fieldBytes(record, index->field()) != std::string_view(old).substr(1 + f.offset, size_t(f.width)))
        index->update(record, old);
    }
  }
  leaveView(record, old);
  enterView(record);
}

void Table::takeOutsideAppend(std::string_view bytes) {
  const uint32_t record = file_->takeAppended(bytes);
  if (productionIndex_) productionIndex_->recordAppended(record, today(), false);
  marks_.refresh(*file_, record);
  if (!file_->isDeleted(record))
    for (const auto& index : indexes_) index->add(record);
  enterView(record);
}

// The file no longer lines up with our records (another program packed it, or put another
// file in its place): it is read again as an opening reads it, its tags and index file made
// anew. An edit under way is dropped (its post is refused); an append goes on when the
// records keep their shape.
void Table::readAfresh() {
  if (state_ == EditState::Edit) cancel();
  if (lastRead_) readBefore_ = ReadBefore{*lastRead_, {}};
  const size_t length = file_->recordLength();
  try {
    preparation_.reset();
    productionIndex_.reset();
    keptIndex_.reset();
    indexes_.clear();
    marks_.clear();
    file_->reload();
    orderField_ = -1;
    tagFields_.clear();
    for (const TagDef& tag : def_.tags) tagFields_.push_back(requireField(tag.field));
    prepare();
    compileFilter();
    if (file_->recordCount() < kPreparedAside) finishPreparation();
  } catch (...) {
    // Nothing of before can be trusted: the table is closed, and the next opening tells why.
    state_ = EditState::Browse;
    modified_ = false;
    buffer_.clear();
    preparation_.reset();
    productionIndex_.reset();
    indexes_.clear();
    marks_.clear();
    file_.reset();
    current_.reset();
    view_.clear();
    viewValid_ = false;
    eof_ = bof_ = true;
    ++generation_;
    throw;
  }
  if (state_ == EditState::Insert && file_->recordLength() != length) cancel();
  invalidateView();
  if (current_ && *current_ >= file_->recordCount()) current_.reset();
  if (beforeInsert_ && *beforeInsert_ >= file_->recordCount()) beforeInsert_.reset();
}

// The record was changed by another program since it was read here: nothing is written, and
// the record shows that program's data.
void Table::refuseChanged() {
  if (state_ != EditState::Browse) cancel();
  readBefore_.reset();
  if (!current_ || !inView(*current_)) settleAfterChange(0);
  ++generation_;
  throw StoreError("Запись таблицы «" + def_.fileName +
                   "» изменила другая программа, пока её правили здесь. Правка не сохранена; "
                   "запись показана заново, с данными той программы.");
}

// Only forward: the steps of an opening or a pack may tell their shares in any order.
void Table::reportWork(double done) const {
  if (!workProgress_ || done <= reported_) return;
  reported_ = done;
  workProgress_(done);
}

// The tags the index file holds: every tag on a field dBASE can index (not logical or memo
// fields); their names must fit the file's ten letters.
std::vector<mdx::TagSpec> Table::indexTags() const {
  std::vector<mdx::TagSpec> tags;
  for (size_t i = 0; i < def_.tags.size(); ++i) {
    const TagDef& tag = def_.tags[i];
    int field = tagFields_[i];
    if (!mdx::keyTypeOf(file_->fields()[size_t(field)])) continue;
    bool nameOk = !tag.name.empty() && tag.name.size() <= 10 &&
                  std::all_of(tag.name.begin(), tag.name.end(), [](char c) { return c > ' ' && uint8_t(c) < 0x7F; });
    if (!nameOk) throw StoreError("Имя индекса «" + tag.name + "» таблицы «" + def_.fileName + "» длиннее десяти латинских букв.");
    tags.push_back({tag.name, field});
  }
  if (tags.size() > 47) tags.resize(47);
  return tags;
}

// Starts the making of the tags still missing (all, for records read afresh) and of the index
// file: on other threads for a large table, a few sorts at a time; when first needed for a
// small one, and for one that holds deleted records (the sign-in's pack is about to renumber
// it). `packed` makes the index file anew after a pack.
void Table::prepare(std::unique_ptr<IndexBeforePack> packed) {
  preparation_ = std::make_unique<Preparation>();
  indexes_.resize(tagFields_.size());
  const bool aside = file_->recordCount() >= kPreparedAside && file_->deletedCount() == 0;
  const std::launch how = aside ? std::launch::async : std::launch::deferred;
  const RecordStorage& file = *file_;
  const Collation& collation = Collation::of(file.codePage());
  const int ordered = order_.empty() ? -1 : file.fieldIndex(order_);
  for (size_t i = 0; i < tagFields_.size(); ++i) {
    const int field = tagFields_[i];
    if (indexes_[i]) {
      preparation_->tags.emplace_back();
      continue;
    }
    // The tag of the table's order is wanted at once, by the first record: it is made on this
    // thread when asked for, ahead of the others.
    if (field == ordered) {
      preparation_->tags.push_back(std::async(std::launch::deferred, [&file, &collation, field] {
        return std::make_unique<TableIndex>(file, field, collation);
      }));
      continue;
    }
    const bool counted = file.recordCount() >= kSortsCounted;
    preparation_->tags.push_back(std::async(how, [&file, &collation, field, counted] {
      if (counted) sortsAtOnce.acquire();
      struct Release {
        bool counted;
        ~Release() {
          if (counted) sortsAtOnce.release();
        }
      } release{counted};
      return std::make_unique<TableIndex>(file, field, collation);
    }));
  }
  productionIndex_.reset();
  if (def_.productionIndex && file.dbaseFile()) {
    std::vector<mdx::TagSpec> tags = indexTags();
    const DbfFile& dbf = *file.dbaseFile();
    if (file.writable() && !tags.empty())
      preparation_->index = std::async(how, [&dbf, tags, day = today(), packed = std::shared_ptr<IndexBeforePack>(std::move(packed))] {
        return ProductionIndex::prepare(dbf, tags, day, packed.get());
      });
  }
}

const TableIndex* Table::tagAt(size_t i) const {
  if (!indexes_[i]) indexes_[i] = preparation_->tags[i].get();
  return indexes_[i].get();
}

// Waits for whatever the preparation still makes and takes it on: every tag, and the index
// file (whose byte 28 only this thread writes).
void Table::finishPreparation() {
  if (!preparation_) return;
  for (size_t i = 0; i < indexes_.size(); ++i) {
    tagAt(i);
    reportWork(0.2 + 0.5 * double(i + 1) / double(indexes_.size()));
  }
  if (preparation_->index.valid()) {
    PreparedIndex prepared = preparation_->index.get();
    productionIndex_ = std::make_unique<ProductionIndex>(*file_->dbaseFile(), indexTags(), std::move(prepared));
  }
  preparation_.reset();
  reportWork(1);
  deliverIndexNotice();
}

// The records are the ones the table closed with, so the index file it kept is taken again
// without reading it, while that file has not changed either.
void Table::attachProductionIndex(std::unique_ptr<KeptIndex> kept) {
  productionIndex_.reset();
  if (!def_.productionIndex || !file_->dbaseFile()) return;
  productionIndex_ = std::make_unique<ProductionIndex>(*file_->dbaseFile(), indexTags(), today(), std::move(kept),
                                                      [this](double done) { reportWork(0.7 + 0.3 * done); });
}

// Tells the first failure of the index file; after the file works again a new failure is
// told again.
void Table::deliverIndexNotice() {
  if (!productionIndex_) return;
  std::optional<std::string> notice = productionIndex_->takeNotice();
  if (!notice) {
    if (productionIndex_->active()) indexNoticeGiven_ = false;
    return;
  }
  if (indexNoticeGiven_) return;
  indexNoticeGiven_ = true;
  if (indexNotice_) indexNotice_(*notice);
  else std::fprintf(stderr, "%s\n", notice->c_str());
}

void Table::compileFilter() {
  if (!file_) return;
  if (filter_.empty()) marks_.deselect();
  else marks_.select(*file_, filter_, caseInsensitive_, currentYear());
}

// --- order, filter, range

const TableIndex* Table::orderIndex() const {
  if (order_.empty() || !file_) return nullptr;
  if (orderField_ < 0) orderField_ = file_->fieldIndex(order_);
  return indexForField(orderField_);
}

void Table::setOrder(std::string_view field) {
  std::string name;
  if (!field.empty()) {
    auto tag = std::find_if(def_.tags.begin(), def_.tags.end(),
                            [&](const TagDef& t) { return equalsIgnoreCase(t.field, field); });
    if (tag == def_.tags.end())
      throw StoreError("Таблицу «" + def_.fileName + "» нельзя упорядочить по полю «" +
                       std::string(field) + "»: у него нет индекса.");
    name = tag->field;
  }
  if (name == order_) return;
  if (file_) checkBrowseMode();
  order_ = name;
  orderField_ = -1;
  range_.reset();
  rangeKeys_.reset();
  if (file_) {
    invalidateView();
    eof_ = bof_ = false;
    if (!current_) first();
  }
}

void Table::setFilter(Filter filter) {
  if (file_) checkBrowseMode();
  Filter old = std::move(filter_);
  filter_ = std::move(filter);
  try {
    compileFilter();
  } catch (...) {
    filter_ = std::move(old);
    compileFilter();
    throw;
  }
  if (file_ && filtered_) {
    invalidateView();
    first();
  }
}

void Table::setFiltered(bool on) {
  if (file_) checkBrowseMode();
  filtered_ = on;
  if (file_) {
    invalidateView();
    first();
  }
}

void Table::setCaseInsensitiveFilter(bool on) {
  if (on == caseInsensitive_) return;
  if (file_) checkBrowseMode();
  caseInsensitive_ = on;
  compileFilter();
  if (file_ && filtered_) {
    invalidateView();
    first();
  }
}

void Table::setRange(RangeBound start, std::optional<RangeBound> end) {
  requireOpen();
  const TableIndex* index = orderIndex();
  if (!index) throw StoreError("Диапазон таблицы «" + def_.fileName + "» задаётся только по индексу.");
  checkBrowseMode();
  auto keys = std::make_unique<RangeKeys>();
  auto startKey = index->makeKey(start.key, currentYear());
  if (!startKey) throw StoreError("Неверное начало диапазона таблицы «" + def_.fileName + "».");
  keys->start = *startKey;
  if (end) {
    auto endKey = index->makeKey(end->key, currentYear());
    if (!endKey) throw StoreError("Неверный конец диапазона таблицы «" + def_.fileName + "».");
    keys->end = *endKey;
  }
  range_ = Range{std::move(start), std::move(end)};
  rangeKeys_ = std::move(keys);
  invalidateView();
  first();
}

void Table::cancelRange() {
  if (!range_) return;
  if (file_) checkBrowseMode();
  range_.reset();
  rangeKeys_.reset();
  if (file_) {
    invalidateView();
    if (!current_) first();
  }
}

// --- the view

void Table::invalidateView() {
  viewValid_ = false;
  view_.clear();
  currentRowCache_ = -1;
  ++generation_;
}

const RecordSequence& Table::view() const {
  if (viewValid_) return view_;
  std::vector<uint32_t> rows;
  const std::vector<uint8_t>* passes = filtered_ && marks_.selected() ? &passMarks() : nullptr;
  std::optional<std::vector<uint32_t>> few =
      passes ? equalityCandidates(file_->recordCount() / 512)(filter_) : std::nullopt;
  if (few) {
    // An equality a tag answers with a handful of records (the issue window's card): the view
    // is those, put in order; sorting more would cost more than a walk of the whole order.
    for (uint32_t r : *few)
      if (inView(r)) rows.push_back(r);
    const TableIndex* index = orderIndex();
    std::sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return index ? index->less(a, b) : a < b; });
  } else if (const TableIndex* index = orderIndex()) {
    const RecordSequence& order = index->order();
    size_t lo = 0, hi = order.size();
    if (rangeKeys_) {
      lo = index->lowerBound(order, rangeKeys_->start, !range_->start.inclusive);
      if (rangeKeys_->end) hi = std::max(lo, index->lowerBound(order, *rangeKeys_->end, range_->end->inclusive));
    }
    rows.reserve(passes ? (hi - lo) / 4 : hi - lo);
    order.forEach(lo, hi, [&](uint32_t r) {
      if (!passes || (*passes)[r]) rows.push_back(r);
    });
  } else {
    uint32_t n = file_->recordCount();
    rows.reserve(passes ? n / 4 : n);
    if (passes) {  // the filter's marks already leave deleted records out
      for (uint32_t r = 0; r < n; ++r)
        if ((*passes)[r]) rows.push_back(r);
    } else if (file_->deletedCount() == 0) {
      for (uint32_t r = 0; r < n; ++r) rows.push_back(r);
    } else {
      for (uint32_t r = 0; r < n; ++r)
        if (!file_->isDeleted(r)) rows.push_back(r);
    }
  }
  view_ = RecordSequence(rows);
  viewValid_ = true;
  currentRowCache_ = -1;
  return view_;
}

// For a filter that asks a text field with a tag to equal a text, the records the tag holds
// under that key: letter case and Ё are ignored by the tag's order, so they are all the records
// that can pass, and only they need be read.
FilterMarks::Candidates Table::equalityCandidates(size_t most) const {
  return [this, most](const Filter& f) -> std::optional<std::vector<uint32_t>> {
    if (f.op() != CompareOp::Equal || f.constant().kind() != Value::Kind::Text) return std::nullopt;
    const int field = file_->fieldIndex(f.field());
    if (field < 0 || file_->fields()[size_t(field)].type != FieldType::Character) return std::nullopt;
    const TableIndex* tag = indexForField(field);
    if (!tag) return std::nullopt;
    auto key = tag->makeKey(f.constant(), currentYear());
    if (!key) return std::vector<uint32_t>{};
    const RecordSequence& order = tag->order();
    const size_t lo = tag->lowerBound(order, *key, false), hi = tag->lowerBound(order, *key, true);
    if (hi - lo > most) return std::nullopt;  // so many that a pass in the file's order is quicker
    std::vector<uint32_t> records;
    records.reserve(hi - lo);
    order.forEach(lo, hi, [&](uint32_t r) { records.push_back(r); });
    return records;
  };
}

const std::vector<uint8_t>& Table::passMarks() const {
  return marks_.passes(*file_, marks_.made() ? FilterMarks::Candidates() : equalityCandidates(file_->recordCount() / 8));
}

// Whether the record as the file holds it now belongs to the view: live, through the filter,
// within the range.
bool Table::inView(uint32_t record) const {
  if (file_->deletedCount() > 0 && file_->isDeleted(record)) return false;
  if (filtered_ && marks_.selected() && !passMarks()[record]) return false;
  if (rangeKeys_) {
    const TableIndex* index = orderIndex();
    int c = index->compare(record, rangeKeys_->start);
    if (range_->start.inclusive ? c < 0 : c <= 0) return false;
    if (rangeKeys_->end) {
      c = index->compare(record, *rangeKeys_->end);
      if (range_->end->inclusive ? c > 0 : c >= 0) return false;
    }
  }
  return true;
}

// A record is about to change or has changed: it leaves the view from the row its bytes of
// before (`oldBytes`) gave it. Answers that row, or -1 when it was not in the view; a view not
// yet made has nothing to follow.
int Table::leaveView(uint32_t record, std::string_view oldBytes) {
  if (!viewValid_) return -1;
  const TableIndex* index = orderIndex();
  size_t row = index ? index->lowerBoundAsWas(view_, record, oldBytes)
                     : view_.partitionPoint([&](uint32_t r) { return r < record; });
  currentRowCache_ = -1;
  if (row < view_.size() && view_.at(row) == record) {
    view_.erase(row);
    return int(row);
  }
  return -1;
}

// The record as it is now takes its row in the view when it belongs there.
void Table::enterView(uint32_t record) {
  if (!viewValid_ || !inView(record)) return;
  const TableIndex* index = orderIndex();
  size_t row = index ? index->lowerBoundRecord(view_, record)
                     : view_.partitionPoint([&](uint32_t r) { return r < record; });
  view_.insert(row, record);
  currentRowCache_ = -1;
}

int Table::recordCount() const {
  requireOpen();
  return int(view().size());
}

// The row of a record in the view, or -1: the view is in the order's key order, so halving
// finds it.
int Table::rowOf(uint32_t record) const {
  const RecordSequence& v = view();
  const TableIndex* index = orderIndex();
  size_t pos = index ? index->lowerBoundRecord(v, record)
                     : v.partitionPoint([&](uint32_t r) { return r < record; });
  return pos < v.size() && v.at(pos) == record ? int(pos) : -1;
}

int Table::rowOfCurrent() const {
  if (!file_ || !current_ || state_ == EditState::Insert) return -1;
  const RecordSequence& v = view();
  if (currentRowCache_ >= 0 && size_t(currentRowCache_) < v.size() && v.at(size_t(currentRowCache_)) == *current_)
    return currentRowCache_;
  currentRowCache_ = rowOf(*current_);
  return currentRowCache_;
}

void Table::moveToRow(int row) {
  const RecordSequence& v = view();
  current_ = v.at(size_t(row));
  currentRowCache_ = row;
}

// After a record changed or left the view: the changed record stays current when the view
// still shows it, otherwise the one now at its old row.
void Table::settleAfterChange(int oldRow) {
  const RecordSequence& v = view();
  eof_ = bof_ = false;
  if (current_ && inView(*current_)) return;
  if (v.empty()) {
    current_.reset();
    eof_ = bof_ = true;
    return;
  }
  moveToRow(std::clamp(oldRow, 0, int(v.size()) - 1));
}

// --- moving

void Table::first() {
  requireOpen();
  checkBrowseMode();
  const RecordSequence& v = view();
  bof_ = true;
  eof_ = v.empty();
  if (v.empty()) current_.reset();
  else moveToRow(0);
}

void Table::last() {
  requireOpen();
  checkBrowseMode();
  const RecordSequence& v = view();
  eof_ = true;
  bof_ = v.empty();
  if (v.empty()) current_.reset();
  else moveToRow(int(v.size()) - 1);
}

void Table::next() { step(1); }
void Table::prior() { step(-1); }

// One step through the view; onto the first record when the current one has left the view.
// Stepping past an end stays on the last (first) record and raises eof (bof).
void Table::step(int delta) {
  requireOpen();
  checkBrowseMode();
  const RecordSequence& v = view();
  if (v.empty()) {
    eof_ = bof_ = true;
    return;
  }
  int row = rowOfCurrent();
  int target = row < 0 ? 0 : row + delta;
  if (target >= 0 && size_t(target) < v.size()) {
    moveToRow(target);
    eof_ = bof_ = false;
  } else if (delta > 0) {
    eof_ = true;
  } else {
    bof_ = true;
  }
}

bool Table::locate(std::string_view fields, const std::vector<Value>& values, LocateOptions options) {
  requireOpen();
  checkBrowseMode();
  std::vector<std::string> names = splitFieldList(fields);
  if (names.empty() || names.size() != values.size())
    throw StoreError("Поиск в таблице «" + def_.fileName + "»: полей и значений должно быть поровну.");
  std::vector<FieldMatcher> matchers;
  matchers.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i)
    matchers.emplace_back(*file_, requireField(names[i]), CompareOp::Equal, values[i],
                          options.caseInsensitive, options.partialKey, currentYear());

  const RecordSequence& v = view();
  size_t begin = 0, end = v.size();
  // When the view is ordered by the first field, the matches lie together: find them by halving.
  const TableIndex* index = orderIndex();
  bool found = false;
  if (!(index && index->field() == matchers[0].field()) && locateThroughTag(matchers, values, options, found))
    return found;
  if (index && index->field() == matchers[0].field()) {
    if (auto key = index->makeKey(values[0], currentYear())) {
      size_t prefix = options.partialKey && index->isText() ? key->prefixLimit : SIZE_MAX;
      begin = index->lowerBound(v, *key, false, prefix);
      end = index->lowerBound(v, *key, true, prefix);
    }
  }
  size_t row = v.find(begin, end, [&](uint32_t r) {
    std::string_view bytes = file_->recordBytes(r);
    return std::all_of(matchers.begin(), matchers.end(), [&](const FieldMatcher& m) { return m.matches(bytes); });
  });
  if (row == end) return false;
  moveToRow(int(row));
  eof_ = bof_ = false;
  return true;
}

const TableIndex* Table::indexForField(int field) const {
  for (size_t i = 0; i < tagFields_.size(); ++i)
    if (tagFields_[i] == field) return tagAt(i);
  return nullptr;
}

// Locate by a field that has an index of its own though the view is in another order: the
// index gives the few candidates, and the one that comes first in the view wins. Answers
// false when no located field has an index or the candidates are too many to be quicker
// than a walk through the view.
bool Table::locateThroughTag(const std::vector<FieldMatcher>& matchers, const std::vector<Value>& values,
                             const LocateOptions& options, bool& found) {
  const RecordSequence& v = view();
  const TableIndex* order = orderIndex();
  for (size_t i = 0; i < matchers.size(); ++i) {
    const TableIndex* tag = indexForField(matchers[i].field());
    if (!tag) continue;
    auto key = tag->makeKey(values[i], currentYear());
    if (!key) continue;
    size_t prefix = options.partialKey && tag->isText() ? key->prefixLimit : SIZE_MAX;
    const RecordSequence& candidates = tag->order();
    size_t b = tag->lowerBound(candidates, *key, false, prefix), e = tag->lowerBound(candidates, *key, true, prefix);
    if (e - b > v.size() / 16 + 16) return false;
    // The candidate that comes first in the view: compared by the view's order, its row is
    // looked up once.
    std::optional<uint32_t> best;
    candidates.forEach(b, e, [&](uint32_t r) {
      std::string_view bytes = file_->recordBytes(r);
      if (!std::all_of(matchers.begin(), matchers.end(), [&](const FieldMatcher& m) { return m.matches(bytes); }))
        return;
      if (!inView(r)) return;
      if (!best || (order ? order->less(r, *best) : r < *best)) best = r;
    });
    int row = best ? rowOf(*best) : -1;
    found = row >= 0;
    if (found) {
      moveToRow(row);
      eof_ = bof_ = false;
    }
    return true;
  }
  return false;
}

Bookmark Table::bookmark() const {
  if (!file_ || state_ == EditState::Insert) return {};
  return Bookmark{current_};
}

bool Table::gotoBookmark(const Bookmark& b) {
  if (b.empty()) return false;
  requireOpen();
  checkBrowseMode();
  uint32_t record = *b.record;
  if (record >= file_->recordCount() || !inView(record)) return false;
  current_ = record;
  currentRowCache_ = -1;
  eof_ = bof_ = false;
  return true;
}

// --- editing

void Table::checkBrowseMode() {
  if (state_ == EditState::Browse) return;
  if (modified_) post();
  else cancel();
}

void Table::edit() {
  requireOpen();
  if (state_ != EditState::Browse) return;
  if (!current_) throw StoreError("В таблице «" + def_.fileName + "» нет записи для правки.");
  buffer_ = std::string(file_->recordBytes(*current_));
  editBase_ = readBefore_ && readBefore_->record == *current_ ? readBefore_->bytes : buffer_;
  state_ = EditState::Edit;
  modified_ = false;
}

void Table::append() {
  requireOpen();
  checkBrowseMode();
  beforeInsert_ = current_;
  buffer_ = file_->blankRecord();
  state_ = EditState::Insert;
  modified_ = false;
  ++generation_;
}

void Table::cancel() {
  if (state_ == EditState::Browse) return;
  if (state_ == EditState::Insert) current_ = beforeInsert_;
  state_ = EditState::Browse;
  modified_ = false;
  buffer_.clear();
  currentRowCache_ = -1;
  ++generation_;
}

void Table::post() {
  requireOpen();
  if (state_ == EditState::Browse) return;
  finishPreparation();
  if (state_ == EditState::Edit) {
    takeOutsideChanges(Check::Write);
    // Even a write within the clock tick of our own shows in the record itself.
    if (state_ == EditState::Edit && !file_->recordOnDiskIsOurs(*current_)) takeOutsideChanges(Check::Force);
    if (state_ != EditState::Edit || file_->recordBytes(*current_) != editBase_) refuseChanged();
  } else {
    takeOutsideChanges(Check::Write);
    if (state_ != EditState::Insert) refuseChanged();
  }
  uint32_t record;
  int oldRow;
  if (state_ == EditState::Edit) {
    record = *current_;
    view();  // made now if it was not: the record's row is found as it leaves it
    std::string old(file_->recordBytes(record));
    if (productionIndex_) {
      const std::string_view was = old;
      productionIndex_->beforeChange(&was, buffer_);
    }
    file_->writeRecord(record, buffer_, today());
    if (productionIndex_) productionIndex_->recordWritten(record, old, today(), !syncsHeld_);
    marks_.refresh(*file_, record);
    for (const auto& index : indexes_) {
      const FieldInfo& f = file_->fields()[size_t(index->field())];
      if (file_->fieldBytes(record, index->field()) != std::string_view(old).substr(1 + f.offset, size_t(f.width)))
        index->update(record, old);
    }
    oldRow = leaveView(record, old);
    enterView(record);
  } else {
    oldRow = beforeInsert_ ? rowOf(*beforeInsert_) : 0;
    if (productionIndex_) productionIndex_->beforeChange(nullptr, buffer_);
    record = file_->appendRecord(buffer_, today());
    if (productionIndex_) productionIndex_->recordAppended(record, today(), !syncsHeld_);
    marks_.refresh(*file_, record);
    for (const auto& index : indexes_) index->add(record);
    enterView(record);
  }
  state_ = EditState::Browse;
  modified_ = false;
  buffer_.clear();
  current_ = record;
  finishWrite(oldRow);
}

void Table::deleteRecord() {
  requireOpen();
  // Deleting a record not yet appended only drops it.
  if (state_ == EditState::Insert) return cancel();
  checkBrowseMode();
  if (!current_) throw StoreError("В таблице «" + def_.fileName + "» нет записи для удаления.");
  finishPreparation();
  uint32_t record = *current_;
  const std::string seen = readBefore_ && readBefore_->record == record ? readBefore_->bytes
                                                                         : std::string(file_->recordBytes(record));
  takeOutsideChanges(Check::Write);
  if (record >= file_->recordCount() || !file_->recordOnDiskIsOurs(record)) takeOutsideChanges(Check::Force);
  if (record >= file_->recordCount() || file_->recordBytes(record) != seen) refuseChanged();
  current_ = record;
  int row = rowOfCurrent();
  for (const auto& index : indexes_) index->remove(record);
  try {
    file_->setDeleted(record, true, today());
  } catch (...) {
    for (const auto& index : indexes_) index->add(record);
    throw;
  }
  marks_.refresh(*file_, record);
  leaveView(record, file_->recordBytes(record));
  current_.reset();
  finishWrite(row);
}

// A record was written and the view follows it: settle the current record, put the change on
// the disk (unless the syncs are held), run the write-back.
// A deleted record keeps its keys in the index file, as dBASE keeps them until the pack.
void Table::finishWrite(int oldRow) {
  ++generation_;
  currentRowCache_ = -1;
  settleAfterChange(oldRow);
  if (!syncsHeld_) {
    file_->sync();
    if (productionIndex_) productionIndex_->sync();
  }
  deliverIndexNotice();
  if (afterPost_) afterPost_();
}

// With nothing deleted the files stay as they are, byte for byte. Otherwise the file is
// written anew and every tag made keeps its order with the records renumbered: the pack keeps
// the live records in their order, so no key is compared again. The tags not made yet, and
// the index file (from its old order, where it was kept current), are made for the packed
// records as an opening makes them.
void Table::pack() {
  requireOpen();
  checkBrowseMode();
  takeOutsideChanges(Check::Write);
  reported_ = 0;
  if (file_->deletedCount() > 0) {
    // Work not begun is not wanted now; work under way is waited for and taken.
    std::unique_ptr<IndexBeforePack> before = std::make_unique<IndexBeforePack>();
    if (preparation_) {
      for (size_t i = 0; i < indexes_.size(); ++i) {
        auto& tag = preparation_->tags[i];
        if (!indexes_[i] && tag.valid() && tag.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
          indexes_[i] = tag.get();
      }
      auto& index = preparation_->index;
      if (index.valid() && index.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) {
        PreparedIndex prepared = index.get();
        before->image = std::move(prepared.image);
      }
      preparation_.reset();
    }
    if (productionIndex_) before->image = productionIndex_->giveUp();
    productionIndex_.reset();
    file_->pack(today(), &before->newNumber);
    lastRead_.reset();
    readBefore_.reset();
    reportWork(0.5);
    marks_.clear();
    compileFilter();
    const Collation& collation = Collation::of(file_->codePage());
    for (auto& index : indexes_)
      if (index) index = std::make_unique<TableIndex>(*file_, index->field(), collation, index->renumbered(before->newNumber));
    prepare(std::move(before));
    if (file_->recordCount() < kPreparedAside) finishPreparation();
  }
  range_.reset();
  rangeKeys_.reset();
  current_.reset();
  invalidateView();
  first();
  reportWork(1);
  deliverIndexNotice();
}

void Table::flush() {
  if (!file_ || syncsHeld_) return;
  file_->sync();
  if (productionIndex_) productionIndex_->sync();
  deliverIndexNotice();
}

void Table::holdSyncs(bool hold) {
  if (!file_ || hold == syncsHeld_) return;
  syncsHeld_ = hold;
  file_->setBatch(hold);
  if (!hold) {
    // The batch's posts looked at the header and their own records only: every record is
    // compared once now, before the index file takes the batch's blocks.
    std::exception_ptr failure;
    try {
      // A file put in the table's place meanwhile never had the batch's writes.
      if (takeOutsideChanges(Check::Force))
        throw StoreError("Таблицу «" + def_.fileName + "» заменила другая программа, пока в неё записывались "
                         "изменения; последние из них могли не сохраниться.");
    } catch (...) {
      failure = std::current_exception();
    }
    if (file_) {
      if (productionIndex_) productionIndex_->writePending(today());
      flush();
    }
    if (failure) std::rethrow_exception(failure);
  }
}

// --- fields

std::string_view Table::currentBytes() const {
  if (state_ != EditState::Browse) return buffer_;
  if (file_ && current_) {
    lastRead_ = current_;
    if (readBefore_ && readBefore_->record == *current_) readBefore_.reset();  // read as it is now
    return file_->recordBytes(*current_);
  }
  return {};
}

std::string Table::fieldText(std::string_view recordBytes, int field) const {
  if (recordBytes.empty()) return {};
  const FieldInfo& f = file_->fields()[size_t(field)];
  std::string_view raw = recordBytes.substr(1 + f.offset, size_t(f.width));
  switch (f.type) {
    case FieldType::Numeric:
    case FieldType::Float: {
      auto d = codec::numberOf(raw);
      return d ? d->text(',') : std::string();
    }
    case FieldType::Date: {
      auto d = parseDbfDate(raw);
      return d ? d->shortText() : std::string();
    }
    default:
      return file_->codePage().toUtf8(codec::trimmedText(raw));
  }
}

std::string Table::text(std::string_view field) const { return fieldText(currentBytes(), requireField(field)); }

int64_t Table::integer(std::string_view field) const {
  int i = requireField(field);
  std::string_view bytes = currentBytes();
  if (bytes.empty()) return 0;
  const FieldInfo& f = file_->fields()[size_t(i)];
  std::optional<codec::Decimal> d;
  if (f.type == FieldType::Numeric || f.type == FieldType::Float) {
    d = codec::numberOf(bytes.substr(1 + f.offset, size_t(f.width)));
    if (!d) return 0;
  } else {
    std::string t = fieldText(bytes, i);
    if (t.empty()) return 0;
    d = codec::Decimal::parse(t, ',');
    if (!d) throw StoreError("Поле «" + f.name + "» («" + t + "») не число.");
  }
  auto n = d->roundedInteger();
  if (!n) throw StoreError("Число в поле «" + f.name + "» слишком велико.");
  return *n;
}

Amount Table::amount(std::string_view field) const { return amountIn(currentBytes(), requireField(field)); }

Amount Table::amountIn(std::string_view bytes, int i) const {
  if (bytes.empty()) return Amount();
  const FieldInfo& f = file_->fields()[size_t(i)];
  bool numeric = f.type == FieldType::Numeric || f.type == FieldType::Float;
  if (numeric) {
    Amount::Parsed p = Amount::parse(codec::trimmedText(bytes.substr(1 + f.offset, size_t(f.width))), '.');
    if (p.amount) return *p.amount;
    if (p.error == Amount::ParseError::OutOfRange)
      throw StoreError("Сумма в поле «" + f.name + "» выходит за допустимые пределы.");
    return Amount();
  }
  std::string t = fieldText(bytes, i);
  Amount::Parsed p = Amount::parse(t, ',');
  if (p.amount) return *p.amount;
  if (p.error == Amount::ParseError::OutOfRange)
    throw StoreError("Сумма в поле «" + f.name + "» выходит за допустимые пределы.");
  if (p.error == Amount::ParseError::NotANumber && !numeric)
    throw StoreError("Поле «" + f.name + "» («" + t + "») не сумма.");
  return Amount();
}

std::optional<Date> Table::date(std::string_view field) const { return dateIn(currentBytes(), requireField(field)); }

std::optional<Date> Table::dateIn(std::string_view bytes, int i) const {
  if (bytes.empty()) return std::nullopt;
  const FieldInfo& f = file_->fields()[size_t(i)];
  if (f.type == FieldType::Date) return parseDbfDate(bytes.substr(1 + f.offset, size_t(f.width)));
  std::string t = fieldText(bytes, i);
  if (t.empty()) return std::nullopt;
  auto d = parseShortDate(t, currentYear());
  if (!d) throw StoreError("Поле «" + f.name + "» («" + t + "») не дата.");
  return d;
}

bool Table::isBlank(std::string_view field) const {
  int i = requireField(field);
  std::string_view bytes = currentBytes();
  if (bytes.empty()) return true;
  const FieldInfo& f = file_->fields()[size_t(i)];
  std::string_view raw = bytes.substr(1 + f.offset, size_t(f.width));
  switch (f.type) {
    case FieldType::Numeric:
    case FieldType::Float: return !codec::numberOf(raw);
    case FieldType::Date: return !parseDbfDate(raw);
    default: return codec::trimmedText(raw).empty();
  }
}

void Table::setFieldBytes(int field, std::string_view bytes) {
  const FieldInfo& f = file_->fields()[size_t(field)];
  buffer_.replace(1 + f.offset, size_t(f.width), bytes);
  modified_ = true;
  ++generation_;
}

namespace {

std::string numberBytes(const FieldInfo& f, const codec::Decimal& d, const std::string& shown) {
  auto bytes = codec::formatNumber(f, d);
  if (!bytes)
    throw StoreError(codec::numberRefusal(f, d, shown, f.name).value_or("Число «" + shown + "» не помещается в поле «" + f.name + "»."));
  return *bytes;
}

[[noreturn]] void wrongType(const FieldInfo& f, const char* what) {
  throw StoreError(std::string("В поле «") + f.name + "» нельзя записать " + what + ".");
}

}  // namespace

void Table::setText(std::string_view field, std::string_view text) {
  requireEditing();
  int i = requireField(field);
  const FieldInfo& f = file_->fields()[size_t(i)];
  bool blank = text.find_first_not_of(' ') == std::string_view::npos;
  switch (f.type) {
    case FieldType::Character: {
      std::string bad;
      auto bytes = file_->codePage().fromUtf8(text, &bad);
      if (!bytes)
        throw StoreError("Текст «" + std::string(text) + "» нельзя сохранить: знака «" + bad +
                         "» нет в кодировке Windows-" + std::to_string(file_->codePage().number()) + ".");
      // A value is never cut to the field: another shop's table may be narrower than ours.
      if (codec::trimmedText(*bytes).size() > size_t(f.width))
        throw StoreError(codec::widthRefusal(f, text, f.name).value_or("Текст не помещается в поле «" + f.name + "»."));
      bytes->resize(size_t(f.width), ' ');
      setFieldBytes(i, std::move(*bytes));
      return;
    }
    case FieldType::Numeric:
    case FieldType::Float: {
      if (blank) return setFieldBytes(i, std::string(size_t(f.width), ' '));
      auto d = codec::Decimal::parse(text, ',');
      if (!d) throw StoreError("«" + std::string(text) + "» — не число (поле «" + f.name + "»).");
      return setFieldBytes(i, numberBytes(f, *d, std::string(text)));
    }
    case FieldType::Date: {
      if (blank) return setFieldBytes(i, std::string(8, ' '));
      auto d = parseShortDate(text, currentYear());
      if (!d) throw StoreError("«" + std::string(text) + "» — неверная дата (поле «" + f.name + "»).");
      return setFieldBytes(i, d->dbfText());
    }
    case FieldType::Logical: {
      char c = blank ? '?' : char(std::toupper(uint8_t(text[text.find_first_not_of(' ')])));
      if (std::string_view("TFYN?").find(c) == std::string_view::npos)
        throw StoreError("«" + std::string(text) + "» — не логическое значение (поле «" + f.name + "»).");
      return setFieldBytes(i, std::string(1, c));
    }
    case FieldType::Memo: wrongType(f, "текст (поле примечаний не поддерживается)");
  }
}

void Table::setInteger(std::string_view field, int64_t value) {
  requireEditing();
  int i = requireField(field);
  const FieldInfo& f = file_->fields()[size_t(i)];
  if (f.type == FieldType::Numeric || f.type == FieldType::Float)
    return setFieldBytes(i, numberBytes(f, codec::Decimal::fromInteger(value), std::to_string(value)));
  if (f.type == FieldType::Character) return setText(field, std::to_string(value));
  wrongType(f, "число");
}

void Table::setAmount(std::string_view field, Amount value) {
  requireEditing();
  int i = requireField(field);
  const FieldInfo& f = file_->fields()[size_t(i)];
  if (f.type == FieldType::Numeric || f.type == FieldType::Float)
    return setFieldBytes(i, numberBytes(f, codec::Decimal::fromAmount(value), value.text()));
  if (f.type == FieldType::Character) return setText(field, value.text());
  wrongType(f, "сумму");
}

void Table::setDate(std::string_view field, std::optional<Date> value) {
  requireEditing();
  int i = requireField(field);
  const FieldInfo& f = file_->fields()[size_t(i)];
  if (f.type == FieldType::Date) {
    if (value && !Date::isValid(value->year, value->month, value->day))
      throw StoreError("Неверная дата для поля «" + f.name + "».");
    return setFieldBytes(i, value ? value->dbfText() : std::string(8, ' '));
  }
  if (f.type == FieldType::Character) return setText(field, value ? value->shortText() : std::string());
  wrongType(f, "дату");
}

// --- passes over the whole view

std::optional<std::string> Table::encodedText(std::string_view utf8) const {
  requireOpen();
  return file_->codePage().fromUtf8(utf8);
}

bool Table::RecordReader::textIs(int field, const std::optional<std::string>& encoded) const {
  const FieldInfo& f = table_.file_->fields()[size_t(field)];
  return encoded && codec::trimmedText(bytes_.substr(1 + f.offset, size_t(f.width))) == *encoded;
}

std::optional<Date> Table::RecordReader::date(int field) const { return table_.dateIn(bytes_, field); }
Amount Table::RecordReader::amount(int field) const { return table_.amountIn(bytes_, field); }

void Table::scan(const std::function<void(const RecordReader&)>& visit) const {
  requireOpen();
  if (state_ == EditState::Insert || state_ == EditState::Edit) throw StoreError("Запись таблицы «" + def_.fileName + "» правится.");
  const uint32_t n = file_->recordCount();
  const RecordSequence& v = view();
  if (v.size() < n / 4) {
    // A view of a few records: just they, put in the file's order.
    std::vector<uint32_t> records = v.toVector();
    std::sort(records.begin(), records.end());
    // The records are far apart in a large table: each is asked of the memory a few records
    // ahead of its visit, so that the walk does not wait on one record at a time.
    constexpr size_t kAhead = 16;
    const size_t length = file_->recordLength();
    for (size_t i = 0; i < records.size(); ++i) {
      if (i + kAhead < records.size()) {
        const char* ahead = file_->recordBytes(records[i + kAhead]).data();
        for (size_t at = 0; at < length; at += 64) __builtin_prefetch(ahead + at);
      }
      visit(RecordReader(*this, file_->recordBytes(records[i])));
    }
    return;
  }
  for (uint32_t r = 0; r < n; ++r)
    if (inView(r)) visit(RecordReader(*this, file_->recordBytes(r)));
}

// --- rows for grids

uint32_t Table::recordAtRow(int row) const {
  requireOpen();
  return view().at(size_t(row));
}

bool Table::gotoRow(int row) {
  requireOpen();
  checkBrowseMode();
  const RecordSequence& v = view();
  if (row < 0 || size_t(row) >= v.size()) return false;
  moveToRow(row);
  eof_ = bof_ = false;
  return true;
}

std::string Table::textAt(int row, int fieldIndex) const {
  uint32_t record = recordAtRow(row);
  if (fieldIndex < 0 || size_t(fieldIndex) >= file_->fields().size()) return {};
  bool edited = state_ == EditState::Edit && current_ && *current_ == record;
  return fieldText(edited ? std::string_view(buffer_) : file_->recordBytes(record), fieldIndex);
}

}  // namespace store
