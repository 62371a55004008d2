// The parts a table object is made of, each doing one job, and what they share: the table's
// definition, its clock and its storage. The parts reach each other through this.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "store/storage/record_storage.h"
#include "store/table.h"
#include "store/view/outside_writes.h"
#include "store/view/table_cursor.h"
#include "store/view/table_editor.h"
#include "store/view/table_syncs.h"
#include "store/view/table_tags.h"

namespace store {

// Tables up to this size are made ready before open() returns, on the calling thread.
constexpr uint32_t kPreparedAside = 10000;

struct TableParts {
  TableParts(TableDef definition, std::filesystem::path folder, const platform::Clock& c);

  TableDef def;
  std::filesystem::path dir;
  const platform::Clock& clock;
  StorageOpener opener;  // empty: the dBASE file in the folder
  bool exclusive = false;

  std::unique_ptr<RecordStorage> file;  // the open table's; destroyed after the parts
  // A closed table's records and tags, taken again at the next opening of a file nobody
  // changed meanwhile.
  struct Kept {
    std::unique_ptr<RecordStorage> file;   // released: its records without its file
    std::unique_ptr<TableTags::Kept> tags;  // destroyed first: its work reads `file`
  };
  std::unique_ptr<Kept> kept;

  TableTags tags{*this};
  TableCursor cursor;
  TableEditor editor{*this};
  TableSyncs syncs{*this};
  OutsideWrites outside{*this};

  Date today() const;
  int currentYear() const { return clock.now().year; }
  void requireOpen() const;
  int requireField(std::string_view field) const;
};

}  // namespace store
