// The edit buffer: reads and writes of the current record's fields, and the post and delete
// that write it, refused when another program changed the record since it was read here.
#include "store/view/table_editor.h"

#include <cctype>

#include "store/dbf/field_codec.h"
#include "store/store_error.h"
#include "store/view/table_parts.h"

namespace store {

// Carries one record's bytes through an edit: edit() copies the current record into buffer_, or
// append() fills it with a blank one, the set methods encode values into it, and post() writes it
// out or cancel() discards it. While state_ is not Browse, currentBytes() answers from buffer_.
// Reads made while browsing are remembered in lastRead_ and readBefore_, so that post() and
// deleteRecord() can compare the record with what was seen here and refuse if it differs. A
// completed write also updates marks, tags and cursor, and ends in finishWrite().
void TableEditor::requireEditing() const {
  p_.requireOpen();
  if (state_ == EditState::Browse)
    throw StoreError("Запись таблицы «" + p_.def.fileName + "» не открыта для правки.");
}

// An edit in which no field was set is cancelled, not written, so an untouched append() leaves no
// record behind.
void TableEditor::checkBrowseMode() {
  if (state_ == EditState::Browse) return;
  if (modified_) post();
  else cancel();
}

void TableEditor::edit() {
  p_.requireOpen();
  if (state_ != EditState::Browse) return;
  const std::optional<uint32_t> current = p_.cursor.current();
  if (!current) throw StoreError("В таблице «" + p_.def.fileName + "» нет записи для правки.");
  buffer_ = std::string(p_.file->recordBytes(*current));
  // When the record changed outside after it was read here, the base is the older bytes while
  // buffer_ holds the present ones. The two differ, and that is how post() comes to refuse.
  editBase_ = readBefore_ && readBefore_->record == *current ? readBefore_->bytes : buffer_;
  state_ = EditState::Edit;
  modified_ = false;
}

void TableEditor::append() {
  p_.requireOpen();
  checkBrowseMode();
  // Taken after checkBrowseMode(), whose post() or cancel() may itself move the current record;
  // cancel() returns here.
  beforeInsert_ = p_.cursor.current();
  buffer_ = p_.file->blankRecord();
  state_ = EditState::Insert;
  modified_ = false;
  p_.cursor.changed();
}

void TableEditor::cancel() {
  if (state_ == EditState::Browse) return;
  if (state_ == EditState::Insert) p_.cursor.setCurrent(beforeInsert_);
  state_ = EditState::Browse;
  modified_ = false;
  buffer_.clear();
  p_.cursor.forgetRow();
  p_.cursor.changed();
}

void TableEditor::drop() {
  state_ = EditState::Browse;
  modified_ = false;
  buffer_.clear();
}

void TableEditor::post() {
  p_.requireOpen();
  if (state_ == EditState::Browse) return;
  p_.tags.finish();
  RecordStorage& file = *p_.file;
  TableCursor& cursor = p_.cursor;
  if (state_ == EditState::Edit) {
    // Taking in outside writes can end this edit, so state_ is tested again after each take()
    // before the current record is used.
    p_.outside.take(OutsideWrites::Check::Write);
    // Even a write within the clock tick of our own shows in the record itself.
    if (state_ == EditState::Edit && !p_.file->recordOnDiskIsOurs(*cursor.current()))
      p_.outside.take(OutsideWrites::Check::Force);
    // The whole record is compared, so another program's change to a field untouched here also
    // refuses the post.
    if (state_ != EditState::Edit || p_.file->recordBytes(*cursor.current()) != editBase_) refuseChanged();
  } else {
    p_.outside.take(OutsideWrites::Check::Write);
    if (state_ != EditState::Insert) refuseChanged();
  }
  ProductionIndex* index = p_.tags.indexFile();
  // During a batch the index file is not written here; TableSyncs::hold(false) calls
  // writePending() at the end.
  const bool writeIndex = !p_.syncs.held();
  uint32_t record;
  int oldRow;
  if (state_ == EditState::Edit) {
    record = *cursor.current();
    cursor.view();  // made now if it was not: the record's row is found as it leaves it
    // A copy, because writeRecord() replaces the stored bytes, while the index, tags and cursor
    // still need the old ones to find the record's former place.
    std::string old(file.recordBytes(record));
    if (index) {
      const std::string_view was = old;
      // Called before the data file is touched: if it throws, the record stays as it was and the
      // edit stays open.
      index->beforeChange(&was, buffer_);
    }
    file.writeRecord(record, buffer_, p_.today());
    if (index) index->recordWritten(record, old, p_.today(), writeIndex);
    cursor.marks().refresh(file, record);
    p_.tags.recordChanged(record, old);
    oldRow = cursor.leaveView(record, old);
    cursor.enterView(record);
  } else {
    oldRow = beforeInsert_ ? cursor.rowOf(*beforeInsert_) : 0;
    if (index) index->beforeChange(nullptr, buffer_);
    record = file.appendRecord(buffer_, p_.today());
    if (index) index->recordAppended(record, p_.today(), writeIndex);
    cursor.marks().refresh(file, record);
    p_.tags.recordAdded(record);
    cursor.enterView(record);
  }
  // The edit is closed before finishWrite(), which syncs and calls afterPost_: a post() made from
  // there returns at once instead of writing the record twice.
  state_ = EditState::Browse;
  modified_ = false;
  buffer_.clear();
  cursor.setCurrent(record);
  p_.syncs.finishWrite(oldRow);
}

void TableEditor::deleteRecord() {
  p_.requireOpen();
  // Deleting a record not yet appended only drops it.
  if (state_ == EditState::Insert) return cancel();
  checkBrowseMode();
  TableCursor& cursor = p_.cursor;
  if (!cursor.current()) throw StoreError("В таблице «" + p_.def.fileName + "» нет записи для удаления.");
  p_.tags.finish();
  uint32_t record = *cursor.current();
  // Copied before outside writes are taken in, since those may replace the stored bytes this is
  // compared with below.
  const std::string seen = readBefore_ && readBefore_->record == record ? readBefore_->bytes
                                                                         : std::string(p_.file->recordBytes(record));
  p_.outside.take(OutsideWrites::Check::Write);
  // The count is tested first, as records read afresh may be fewer and the number may no longer
  // exist.
  if (record >= p_.file->recordCount() || !p_.file->recordOnDiskIsOurs(record)) p_.outside.take(OutsideWrites::Check::Force);
  if (record >= p_.file->recordCount() || p_.file->recordBytes(record) != seen) refuseChanged();
  RecordStorage& file = *p_.file;
  cursor.setCurrent(record);
  int row = cursor.rowOfCurrent();
  // Done while the record's bytes are still as they were; if marking it deleted fails, the catch
  // puts it back in the tags.
  p_.tags.recordRemoved(record);
  try {
    file.setDeleted(record, true, p_.today());
  } catch (...) {
    p_.tags.recordAdded(record);
    throw;
  }
  cursor.marks().refresh(file, record);
  cursor.leaveView(record, file.recordBytes(record));
  cursor.setCurrent(std::nullopt);
  p_.syncs.finishWrite(row);
}

void TableEditor::refuseChanged() {
  if (state_ != EditState::Browse) cancel();
  // With the old bytes forgotten, the next edit() starts from the present record and its post can
  // succeed.
  readBefore_.reset();
  TableCursor& cursor = p_.cursor;
  if (!cursor.current() || !cursor.inView(*cursor.current())) cursor.settleAfterChange(0);
  cursor.changed();
  throw RecordChanged("Запись таблицы «" + p_.def.fileName +
                   "» изменила другая программа, пока её правили здесь. Правка не сохранена; "
                   "запись показана заново, с данными той программы.");
}

void TableEditor::noteChangedOutside(uint32_t record, std::string_view oldBytes) {
  // The program may be about to write values it read from the record as it was.
  if (lastRead_ == record && !(readBefore_ && readBefore_->record == record))
    readBefore_ = ReadBefore{record, std::string(oldBytes)};
}

void TableEditor::noteReadAfresh() {
  // Empty bytes equal no real record, so an edit or delete made before the record is read again is
  // refused.
  if (lastRead_) readBefore_ = ReadBefore{*lastRead_, {}};
}

void TableEditor::noteReopened(const std::optional<std::string>& read) {
  const RecordStorage& file = *p_.file;
  if (lastRead_ && !(readBefore_ && readBefore_->record == *lastRead_) &&
      (!read || *lastRead_ >= file.recordCount() || file.recordBytes(*lastRead_) != *read))
    readBefore_ = ReadBefore{*lastRead_, read.value_or(std::string())};
}

// --- fields

std::string_view TableEditor::currentBytes() const {
  // Reading the buffer leaves lastRead_ and readBefore_ alone; only reads of the stored record
  // count as seen.
  if (state_ != EditState::Browse) return buffer_;
  const std::optional<uint32_t> current = p_.cursor.current();
  if (p_.file && current) {
    lastRead_ = current;
    if (readBefore_ && readBefore_->record == *current) readBefore_.reset();  // read as it is now
    return p_.file->recordBytes(*current);
  }
  return {};
}

void TableEditor::setFieldBytes(int field, std::string_view bytes) {
  const FieldInfo& f = p_.file->fields()[size_t(field)];
  // The leading 1 skips the record's deletion mark: offset 10 and width 5 replace bytes 11 to 15.
  // `bytes` must be exactly the field's width, or every later field would shift.
  buffer_.replace(1 + f.offset, size_t(f.width), bytes);
  modified_ = true;
  p_.cursor.changed();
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

// Nothing is ever cut to fit: another shop's table may be narrower than ours.
void TableEditor::setText(int i, std::string_view text) {
  const FieldInfo& f = p_.file->fields()[size_t(i)];
  const platform::CodePage& page = p_.file->codePage();
  // Empty text counts as blank too.
  bool blank = text.find_first_not_of(' ') == std::string_view::npos;
  switch (f.type) {
    case FieldType::Character: {
      std::string bad;
      auto bytes = page.fromUtf8(text, &bad);
      if (!bytes)
        throw StoreError("Текст «" + std::string(text) + "» нельзя сохранить: знака «" + bad +
                         "» нет в кодировке Windows-" + std::to_string(page.number()) + ".");
      // Width is judged without padding, in code page bytes: "ab" with five trailing blanks fits a
      // width of 4, and the resize then drops only blanks.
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
      auto d = parseShortDate(text, p_.currentYear());
      if (!d) throw StoreError("«" + std::string(text) + "» — неверная дата (поле «" + f.name + "»).");
      return setFieldBytes(i, d->dbfText());
    }
    case FieldType::Logical: {
      // Only the first nonblank character counts: " yes" stores Y, and blank text stores "?". The
      // cast keeps toupper's argument from being negative.
      char c = blank ? '?' : char(std::toupper(uint8_t(text[text.find_first_not_of(' ')])));
      if (std::string_view("TFYN?").find(c) == std::string_view::npos)
        throw StoreError("«" + std::string(text) + "» — не логическое значение (поле «" + f.name + "»).");
      return setFieldBytes(i, std::string(1, c));
    }
    case FieldType::Memo: wrongType(f, "текст (поле примечаний не поддерживается)");
  }
}

void TableEditor::setInteger(int i, int64_t value) {
  const FieldInfo& f = p_.file->fields()[size_t(i)];
  if (f.type == FieldType::Numeric || f.type == FieldType::Float)
    return setFieldBytes(i, numberBytes(f, codec::Decimal::fromInteger(value), std::to_string(value)));
  // Goes through setText(), so the digits meet the same width check as typed text.
  if (f.type == FieldType::Character) return setText(i, std::to_string(value));
  wrongType(f, "число");
}

void TableEditor::setAmount(int i, Amount value) {
  const FieldInfo& f = p_.file->fields()[size_t(i)];
  if (f.type == FieldType::Numeric || f.type == FieldType::Float)
    return setFieldBytes(i, numberBytes(f, codec::Decimal::fromAmount(value), value.text()));
  if (f.type == FieldType::Character) return setText(i, value.text());
  wrongType(f, "сумму");
}

void TableEditor::setDate(int i, std::optional<Date> value) {
  const FieldInfo& f = p_.file->fields()[size_t(i)];
  if (f.type == FieldType::Date) {
    // Checked before dbfText() forms the stored text; nullopt skips the check and blanks the
    // field.
    if (value && !Date::isValid(value->year, value->month, value->day))
      throw StoreError("Неверная дата для поля «" + f.name + "».");
    return setFieldBytes(i, value ? value->dbfText() : std::string(8, ' '));
  }
  if (f.type == FieldType::Character) return setText(i, value ? value->shortText() : std::string());
  wrongType(f, "дату");
}

}  // namespace store
