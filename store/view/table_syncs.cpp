// Putting a table's writes on the disk: after each post, or once for a batch.
#include "store/view/table_syncs.h"

#include <exception>

#include "store/store_error.h"
#include "store/view/table_parts.h"

namespace store {

// A deleted record keeps its keys in the index file, as dBASE keeps them until the pack.
void TableSyncs::finishWrite(int oldRow) {
  p_.cursor.changed();
  p_.cursor.forgetRow();
  p_.cursor.settleAfterChange(oldRow);
  if (!held_) {
    p_.file->sync();
    if (ProductionIndex* index = p_.tags.indexFile()) index->sync();
  }
  p_.tags.deliverNotice();
  if (afterPost_) afterPost_();
}

void TableSyncs::flush() {
  if (!p_.file || held_) return;
  p_.file->sync();
  if (ProductionIndex* index = p_.tags.indexFile()) index->sync();
  p_.tags.deliverNotice();
}

void TableSyncs::hold(bool on) {
  if (!p_.file || on == held_) return;
  held_ = on;
  p_.file->setBatch(on);
  if (!on) {
    // The batch's posts looked at the header and their own records only: every record is
    // compared once now, before the index file takes the batch's blocks.
    std::exception_ptr failure;
    try {
      // A table put in the table's place meanwhile never had the batch's writes.
      if (p_.outside.take(OutsideWrites::Check::Force))
        throw StoreError("Таблицу «" + p_.def.fileName + "» заменила другая программа, пока в неё записывались "
                         "изменения; последние из них могли не сохраниться.");
    } catch (...) {
      failure = std::current_exception();
    }
    if (p_.file) {
      if (ProductionIndex* index = p_.tags.indexFile()) index->writePending(p_.today());
      flush();
    }
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace store
