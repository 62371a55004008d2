// The table object: a facade over the parts of one table (store/view/): the cursor over its
// view, the edit buffer with post and delete, the durability of its writes, the taking in of
// other programs' writes and the preparation of its tags. Here: opening and closing, the pack,
// and the passes and rows the windows read. A closed table keeps its records, tags and filter
// marks, and takes them again when it opens a file nobody changed meanwhile.
#include "store/table.h"

#include <algorithm>

#include "platform/files.h"
#include "store/dbf/field_codec.h"
#include "store/mdx/production_index.h"
#include "store/store_error.h"
#include "store/view/record_fields.h"
#include "store/view/table_parts.h"

namespace store {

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

TableParts::TableParts(TableDef definition, std::filesystem::path folder, const platform::Clock& c)
    : def(std::move(definition)), dir(std::move(folder)), clock(c),
      cursor(*this, def.defaultOrder, def.caseInsensitiveFilter) {}

Date TableParts::today() const {
  platform::DateTime now = clock.now();
  return Date{now.year, now.month, now.day};
}

void TableParts::requireOpen() const {
  if (!file) throw StoreError("Таблица «" + def.fileName + "» закрыта.");
}

int TableParts::requireField(std::string_view field) const {
  requireOpen();
  int i = file->fieldIndex(field);
  if (i < 0) throw StoreError("В таблице «" + def.fileName + "» нет поля «" + std::string(field) + "».");
  return i;
}

Table::Table(TableDef def, std::filesystem::path dir, const platform::Clock& clock)
    : parts_(std::make_unique<TableParts>(std::move(def), std::move(dir), clock)) {}

Table::~Table() = default;

const TableDef& Table::definition() const { return parts_->def; }
std::filesystem::path Table::filePath() const { return platform::findNoCase(parts_->dir, parts_->def.fileName); }

const std::vector<FieldInfo>& Table::fields() const {
  parts_->requireOpen();
  return parts_->file->fields();
}

void Table::setStorageOpener(StorageOpener opener) { parts_->opener = std::move(opener); }
void Table::setExclusive(bool exclusive) { parts_->exclusive = exclusive; }
bool Table::exclusive() const { return parts_->exclusive; }
bool Table::isOpen() const { return parts_->file != nullptr; }
const RecordStorage* Table::storage() const { return parts_->file.get(); }
int Table::fieldIndex(std::string_view field) const { return parts_->file ? parts_->file->fieldIndex(field) : -1; }

// --- open and close

void Table::open() {
  TableParts& p = *parts_;
  if (p.file) {
    p.outside.take(OutsideWrites::Check::Show);
    return;
  }
  p.tags.startReporting();
  const RecordStorage::Mode mode = p.exclusive ? RecordStorage::Mode::Exclusive : RecordStorage::Mode::Shared;
  if (p.def.secret && p.exclusive) {
    // The employees' password hashes: a shop made when these files were readable by all has
    // them kept from other users once the sign-in holds the table alone.
    platform::keepFromOthers(filePath());
    platform::keepFromOthers(ProductionIndex::pathFor(filePath()));
  }
  std::unique_ptr<TableParts::Kept> kept = std::move(p.kept);
  bool reused = false;
  try {
    if (kept) {
      reused = kept->file->reacquire(filePath(), mode);
      if (reused) p.tags.restore(*kept->tags);
      p.file = std::move(kept->file);
      kept.reset();  // a preparation of the records of before ends here, before they are read again
      if (!reused) {
        std::optional<std::string> read;
        const std::optional<uint32_t> lastRead = p.editor.lastRead();
        if (lastRead && *lastRead < p.file->recordCount()) read = std::string(p.file->recordBytes(*lastRead));
        p.file->reload();
        p.editor.noteReopened(read);
      }
    } else {
      p.file = p.opener ? p.opener(filePath(), mode) : DbfFile::open(filePath(), mode);
      p.editor.forgetReads();
    }
    p.tags.reportWork(0.2);
    p.cursor.forgetOrderField();
    p.tags.bindFields();
    if (!reused) {
      p.cursor.marks().clear();
      p.tags.clear();
      p.tags.prepare();
    } else if (!p.tags.preparingIndexFile()) {
      p.tags.attachIndexFile(p.tags.takeKeptIndexFile());
    }
    p.cursor.compileFilter();
    if (p.file->recordCount() < kPreparedAside) p.tags.finish();
  } catch (...) {
    p.tags.clear();
    p.cursor.marks().clear();
    p.file.reset();
    throw;
  }
  p.cursor.dropRange();
  p.editor.drop();
  p.cursor.setCurrent(std::nullopt);
  p.cursor.invalidateView();
  p.cursor.first();
  // Records kept from before: what others wrote since the closing comes in now.
  if (reused) p.outside.take(OutsideWrites::Check::Show);
  p.tags.reportWork(1);
  p.tags.deliverNotice();
}

void Table::close() {
  TableParts& p = *parts_;
  if (!p.file) return;
  p.editor.checkBrowseMode();
  // What the table held is kept while its files are the ones it leaves; a change that cannot
  // be put on the disk leaves nothing kept and is told once the table is closed. A
  // preparation still running goes on for the next opening.
  std::exception_ptr failure;
  try {
    // What another program wrote is taken in first: the records are then kept as the file
    // holds them, and what the program read of them before is still known at the next opening.
    p.outside.take(OutsideWrites::Check::Show);
  } catch (...) {
    failure = std::current_exception();
    if (!p.file) std::rethrow_exception(failure);
  }
  try {
    p.tags.keepIndexFile();
    if (p.file->release()) {
      p.kept = std::make_unique<TableParts::Kept>();
      p.kept->tags = p.tags.keep();
      p.kept->file = std::move(p.file);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!p.kept) {
    p.tags.forgetKeptIndexFile();
    p.cursor.marks().clear();
  }
  p.tags.closed();
  p.file.reset();
  p.cursor.close();
  p.syncs.closed();
  if (failure) std::rethrow_exception(failure);
}

// With nothing deleted the files stay as they are, byte for byte. Otherwise the file is
// written anew and every tag made keeps its order with the records renumbered. The tags not
// made yet, and the index file (from its old order, where it was kept current), are made for
// the packed records as an opening makes them.
void Table::pack() {
  TableParts& p = *parts_;
  p.requireOpen();
  p.editor.checkBrowseMode();
  p.outside.take(OutsideWrites::Check::Write);
  p.tags.startReporting();
  if (p.file->deletedCount() > 0) {
    std::unique_ptr<IndexBeforePack> before = p.tags.beforePack();
    p.file->pack(p.today(), &before->newNumber);
    p.editor.forgetReads();
    p.tags.reportWork(0.5);
    p.cursor.marks().clear();
    p.cursor.compileFilter();
    p.tags.renumber(before->newNumber);
    p.tags.prepare(std::move(before));
    if (p.file->recordCount() < kPreparedAside) p.tags.finish();
  }
  p.cursor.dropRange();
  p.cursor.setCurrent(std::nullopt);
  p.cursor.invalidateView();
  p.cursor.first();
  p.tags.reportWork(1);
  p.tags.deliverNotice();
}

// --- the view, forwarded to its cursor

void Table::setOrder(std::string_view field) { parts_->cursor.setOrder(field); }
const std::string& Table::order() const { return parts_->cursor.order(); }
void Table::setFilter(Filter filter) { parts_->cursor.setFilter(std::move(filter)); }
const Filter& Table::filter() const { return parts_->cursor.filter(); }
void Table::setFiltered(bool on) { parts_->cursor.setFiltered(on); }
bool Table::filtered() const { return parts_->cursor.filtered(); }
void Table::setCaseInsensitiveFilter(bool on) { parts_->cursor.setCaseInsensitive(on); }
bool Table::caseInsensitiveFilter() const { return parts_->cursor.caseInsensitive(); }
void Table::setRange(RangeBound start, std::optional<RangeBound> end) { parts_->cursor.setRange(start, end); }
void Table::cancelRange() { parts_->cursor.cancelRange(); }
bool Table::hasRange() const { return parts_->cursor.hasRange(); }

void Table::first() { parts_->cursor.first(); }
void Table::next() { parts_->cursor.step(1); }
void Table::prior() { parts_->cursor.step(-1); }
void Table::last() { parts_->cursor.last(); }
bool Table::eof() const { return parts_->cursor.eof(); }
bool Table::bof() const { return parts_->cursor.bof(); }

int Table::recordCount() const {
  parts_->requireOpen();
  return parts_->cursor.size();
}

bool Table::locate(std::string_view fields, const std::vector<Value>& values, LocateOptions options) {
  return parts_->cursor.locate(fields, values, options);
}

Bookmark Table::bookmark() const {
  if (!parts_->file || parts_->editor.state() == EditState::Insert) return {};
  return Bookmark{parts_->cursor.current()};
}

bool Table::gotoBookmark(const Bookmark& b) {
  if (b.empty()) return false;
  return parts_->cursor.gotoRecord(*b.record);
}

uint64_t Table::viewGeneration() const { return parts_->cursor.generation(); }

std::optional<uint32_t> Table::currentRecord() const {
  return parts_->editor.state() == EditState::Insert ? std::nullopt : parts_->cursor.current();
}

// --- editing, forwarded to the edit buffer

void Table::edit() { parts_->editor.edit(); }
void Table::append() { parts_->editor.append(); }
void Table::post() { parts_->editor.post(); }
void Table::cancel() { parts_->editor.cancel(); }
void Table::deleteRecord() { parts_->editor.deleteRecord(); }

bool Table::addToFields(const std::vector<std::pair<std::string_view, Amount>>& amounts, bool notBelowNothing) {
  TableParts& p = *parts_;
  p.requireOpen();
  p.editor.checkBrowseMode();
  if (!p.cursor.current()) throw StoreError("В таблице «" + p.def.fileName + "» нет текущей записи.");
  std::vector<std::pair<int, Amount>> byField;
  for (const auto& [name, amount] : amounts) {
    const int i = p.file->fieldIndex(name);
    if (i < 0) throw StoreError("В таблице «" + p.def.fileName + "» нет поля " + std::string(name) + ".");
    byField.emplace_back(i, amount);
  }
  p.tags.finish();
  const uint32_t record = *p.cursor.current();
  p.cursor.view();  // made now if it was not: the record's row is found as it leaves it
  const std::string old(p.file->recordBytes(record));
  if (!p.file->addToFields(record, byField, p.today(), notBelowNothing)) return false;
  p.cursor.marks().refresh(*p.file, record);
  p.tags.recordChanged(record, old);
  const int oldRow = p.cursor.leaveView(record, old);
  p.cursor.enterView(record);
  p.cursor.setCurrent(record);
  p.syncs.finishWrite(oldRow);
  return true;
}
EditState Table::state() const { return parts_->editor.state(); }
bool Table::modified() const { return parts_->editor.modified(); }
void Table::checkBrowseMode() { parts_->editor.checkBrowseMode(); }

std::string Table::text(std::string_view field) const {
  const int i = parts_->requireField(field);
  return fields::text(*parts_->file, parts_->editor.currentBytes(), i);
}

int64_t Table::integer(std::string_view field) const {
  const int i = parts_->requireField(field);
  return fields::integer(*parts_->file, parts_->editor.currentBytes(), i);
}

Amount Table::amount(std::string_view field) const {
  const int i = parts_->requireField(field);
  return fields::amount(*parts_->file, parts_->editor.currentBytes(), i);
}

std::optional<Date> Table::date(std::string_view field) const {
  const int i = parts_->requireField(field);
  return fields::date(*parts_->file, parts_->editor.currentBytes(), i, parts_->clock);
}

bool Table::isBlank(std::string_view field) const {
  const int i = parts_->requireField(field);
  return fields::isBlank(*parts_->file, parts_->editor.currentBytes(), i);
}

void Table::setText(std::string_view field, std::string_view text) {
  parts_->editor.requireEditing();
  parts_->editor.setText(parts_->requireField(field), text);
}

void Table::setInteger(std::string_view field, int64_t value) {
  parts_->editor.requireEditing();
  parts_->editor.setInteger(parts_->requireField(field), value);
}

void Table::setAmount(std::string_view field, Amount value) {
  parts_->editor.requireEditing();
  parts_->editor.setAmount(parts_->requireField(field), value);
}

void Table::setDate(std::string_view field, std::optional<Date> value) {
  parts_->editor.requireEditing();
  parts_->editor.setDate(parts_->requireField(field), value);
}

// --- durability and the index file's notices

void Table::setAfterPost(std::function<void()> handler) { parts_->syncs.setAfterPost(std::move(handler)); }
void Table::setIndexNoticeHandler(std::function<void(const std::string&)> handler) {
  parts_->tags.setNoticeHandler(std::move(handler));
}
void Table::flush() { parts_->syncs.flush(); }
void Table::holdSyncs(bool hold) { parts_->syncs.hold(hold); }
bool Table::syncsHeld() const { return parts_->syncs.held(); }
void Table::finishPreparation() { parts_->tags.finish(); }
void Table::setWorkProgress(std::function<void(double done)> progress) { parts_->tags.setProgress(std::move(progress)); }

// --- passes over the whole view

std::optional<std::string> Table::encodedText(std::string_view utf8) const {
  parts_->requireOpen();
  return parts_->file->codePage().fromUtf8(utf8);
}

bool Table::RecordReader::textIs(int field, const std::optional<std::string>& encoded) const {
  const FieldInfo& f = table_.parts_->file->fields()[size_t(field)];
  return encoded && codec::trimmedText(bytes_.substr(1 + f.offset, size_t(f.width))) == *encoded;
}

std::optional<Date> Table::RecordReader::date(int field) const {
  return fields::date(*table_.parts_->file, bytes_, field, table_.parts_->clock);
}
Amount Table::RecordReader::amount(int field) const { return fields::amount(*table_.parts_->file, bytes_, field); }

void Table::scan(const std::function<void(const RecordReader&)>& visit) const {
  const TableParts& p = *parts_;
  p.requireOpen();
  if (p.editor.state() == EditState::Insert || p.editor.state() == EditState::Edit)
    throw StoreError("Запись таблицы «" + p.def.fileName + "» правится.");
  p.cursor.scan(*this, visit);
}

// --- rows for grids

int Table::rowOfCurrent() const { return parts_->cursor.rowOfCurrent(); }

uint32_t Table::recordAtRow(int row) const {
  parts_->requireOpen();
  return parts_->cursor.recordAt(row);
}

bool Table::gotoRow(int row) { return parts_->cursor.gotoRow(row); }

std::string Table::textAt(int row, int fieldIndex) const {
  const TableParts& p = *parts_;
  uint32_t record = recordAtRow(row);
  if (fieldIndex < 0 || size_t(fieldIndex) >= p.file->fields().size()) return {};
  bool edited = p.editor.state() == EditState::Edit && p.cursor.current() && *p.cursor.current() == record;
  return fields::text(*p.file, edited ? p.editor.buffer() : p.file->recordBytes(record), fieldIndex);
}

}  // namespace store
