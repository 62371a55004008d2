// The reading of a whole table into the image. A large table is read in ranges of its row
// keys over a few short-lived connections of the reading's own, all in the one snapshot the
// first of them exports, so the image is what one reading at one moment would give and the
// next look for other counters' writes starts from that moment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/pg/pg_connection.h"
#include "store/pg/pg_row_image.h"
#include "store/storage/record_memory.h"

namespace store::pg {

// How a table is read whole.
struct ReadPlan {
  int readers = 4;                // connections reading a large table at once
  int64_t rowsForHelpers = 20000;  // a table whose keys span fewer is read over its connection alone
  int rangesPerReader = 4;        // ranges of keys each reader takes in turn, so none waits long for another
};

// The records of a whole reading, in key order.
struct TableImage {
  RecordMemory data;
  std::vector<int64_t> ids;
  std::vector<std::string> versions;
  uint32_t count = 0, deleted = 0;
  // Where the next look starts (see PgStorage::Mark): the snapshot's oldest running
  // transaction, and the table's count of packs in it.
  std::string seenFrom, packs;
};

// The rows of a result (id, xmin::text, deleted, then the fields), in its order, as records;
// the mark is left to the caller.
TableImage imageOf(const Result& rows, const RowImage& image);

// The whole table in one snapshot with the snapshot's mark: a large one by `plan.readers`
// connections of the reading's own (the table's connection when none can be had), a small
// one by `c`, held meanwhile. nullopt when `c` has a transaction open (this table's or, on a
// shared connection, another's): its writes must show, so the caller reads on `c` itself. A
// helper that cannot connect or fails leaves its ranges to the others. Throws StoreError
// when the reading fails, or a row does not fit the record layout.
std::optional<TableImage> readInOneSnapshot(Connection& c, const std::string& table, const std::string& select,
                                            const RowImage& image, const ReadPlan& plan);

}  // namespace store::pg
