// Other programs' writes to an open table, taken in record by record, or the table read
// afresh when its records no longer line up with ours.
#include "store/view/outside_writes.h"

#include <algorithm>
#include <optional>
#include <string>

#include "store/view/table_parts.h"

namespace store {

// Before a write the index file is looked at too: a program may have rebuilt it, and then it
// is checked anew.
bool OutsideWrites::take(Check check) {
  RecordStorage& file = *p_.file;
  TableCursor& cursor = p_.cursor;
  const size_t most = std::max<size_t>(256, file.recordCount() / 64);
  std::optional<RecordStorage::OutsideChanges> changes = file.outsideChanges(most, check == Check::Force);
  // A post whose syncs are held writes nothing to the index file: its look waits for the end.
  const bool indexUnwritten = check == Check::Show || (check == Check::Write && p_.syncs.held());
  if (!changes && (indexUnwritten || !p_.tags.indexFile() || !p_.tags.indexFile()->changedOutside())) return false;
  p_.tags.finish();
  const bool indexStale = p_.tags.indexFile() && p_.tags.indexFile()->changedOutside();
  const int oldRow = cursor.viewMade() && p_.editor.state() != EditState::Insert ? cursor.rowOfCurrent() : -1;
  if (changes && changes->wholesale) {
    readAfresh();
  } else {
    // A stale image of the index file takes no keys: the file is checked against the
    // records once they are all in.
    if (indexStale) p_.tags.dropIndexFile();
    if (changes) {
      const size_t length = file.recordLength();
      const std::string_view changed = changes->changedBytes, appended = changes->appendedBytes;
      for (size_t i = 0; i < changes->changed.size(); ++i)
        takeRecord(changes->changed[i], changed.substr(i * length, length));
      for (size_t at = 0; at < appended.size(); at += length) takeAppend(appended.substr(at, length));
      file.takeHeader(*changes);
    }
    if (indexStale) {
      p_.tags.attachIndexFile(nullptr);
    } else if (ProductionIndex* index = p_.tags.indexFile(); index && !p_.syncs.held()) {
      index->writePending(p_.today());
      index->sync();
    }
  }
  cursor.changed();
  cursor.forgetRow();
  // The record being edited stays current whatever became of it: its post is refused.
  if (p_.editor.state() != EditState::Edit && (!cursor.current() || !cursor.inView(*cursor.current())))
    cursor.settleAfterChange(std::max(oldRow, 0));
  p_.tags.deliverNotice();
  return changes && changes->wholesale;
}

// One record another program changed: it follows as a post's record follows.
void OutsideWrites::takeRecord(uint32_t record, std::string_view bytes) {
  RecordStorage& file = *p_.file;
  const std::string old(file.recordBytes(record));
  p_.editor.noteChangedOutside(record, old);
  const bool wasLive = old[0] != '*', nowLive = bytes[0] != '*';
  if (wasLive && !nowLive) p_.tags.recordRemoved(record);
  file.takeRecord(record, bytes);
  if (ProductionIndex* index = p_.tags.indexFile()) index->recordWritten(record, old, p_.today(), false);
  p_.cursor.marks().refresh(file, record);
  if (nowLive) {
    if (!wasLive) p_.tags.recordAdded(record);
    else p_.tags.recordChanged(record, old);
  }
  p_.cursor.leaveView(record, old);
  p_.cursor.enterView(record);
}

void OutsideWrites::takeAppend(std::string_view bytes) {
  RecordStorage& file = *p_.file;
  const uint32_t record = file.takeAppended(bytes);
  if (ProductionIndex* index = p_.tags.indexFile()) index->recordAppended(record, p_.today(), false);
  p_.cursor.marks().refresh(file, record);
  if (!file.isDeleted(record)) p_.tags.recordAdded(record);
  p_.cursor.enterView(record);
}

// The storage no longer lines up with our records (another program packed the file, or put
// another in its place): it is read again as an opening reads it, its tags and index file
// made anew. An edit under way is dropped (its post is refused); an append goes on when the
// records keep their shape.
void OutsideWrites::readAfresh() {
  TableEditor& editor = p_.editor;
  TableCursor& cursor = p_.cursor;
  if (editor.state() == EditState::Edit) editor.cancel();
  editor.noteReadAfresh();
  const size_t length = p_.file->recordLength();
  try {
    p_.tags.clear();
    cursor.marks().clear();
    p_.file->reload();
    cursor.forgetOrderField();
    p_.tags.bindFields();
    p_.tags.prepare();
    cursor.compileFilter();
    if (p_.file->recordCount() < kPreparedAside) p_.tags.finish();
  } catch (...) {
    // Nothing of before can be trusted: the table is closed, and the next opening tells why.
    editor.drop();
    p_.tags.clear();
    cursor.marks().clear();
    p_.file.reset();
    cursor.clearView();
    throw;
  }
  if (editor.state() == EditState::Insert && p_.file->recordLength() != length) editor.cancel();
  cursor.invalidateView();
  if (cursor.current() && *cursor.current() >= p_.file->recordCount()) cursor.setCurrent(std::nullopt);
  editor.fitRecords(p_.file->recordCount());
}

}  // namespace store
