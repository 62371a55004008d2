// A whole table read in ranges of row keys, side by side, in one snapshot. The helpers only
// ever read: each opens a read-only transaction on the exported snapshot, takes ranges until
// none is left and goes away; whatever a helper could not read the table's connection reads.
#include "store/pg/pg_table_read.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "store/store_error.h"

namespace store::pg {

namespace {

constexpr const char* kReadOnlySnapshot = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

int64_t idOf(std::string_view text) {
  int64_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size())
    throw StoreError("Ключ записи «" + std::string(text) + "» из базы данных не число.");
  return id;
}

// The name pg_export_snapshot() gave, checked before it goes into SET TRANSACTION SNAPSHOT
// (which takes no parameter): hexadecimal digits and dashes only.
std::string snapshotName(const std::string& name) {
  if (name.empty() || name.find_first_not_of("0123456789ABCDEFabcdef-") != std::string::npos)
    throw StoreError("База данных назвала снимок для чтения таблицы непонятно: «" + name + "».");
  return name;
}

// Key range i of n over [first, last], as the statement's two parameters.
std::vector<Param> rangeParams(int64_t first, int64_t last, int i, int n) {
  const __int128 span = __int128(last) - first + 1;
  const int64_t from = int64_t(first + span * i / n), to = int64_t(first + span * (i + 1) / n - 1);
  return {Param(std::to_string(from)), Param(std::to_string(to))};
}

}  // namespace

TableImage imageOf(const Result& rows, const RowImage& image) {
  TableImage out;
  const int n = rows.rows();
  const size_t length = image.recordLength();
  out.data.reset(size_t(n) * length);
  out.ids.resize(size_t(n));
  out.versions.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    out.ids[size_t(i)] = idOf(rows.view(i, 0));
    out.versions[size_t(i)] = rows.view(i, 1);
    const bool deleted = rows.view(i, 2) == "t";
    out.deleted += deleted ? 1 : 0;
    image.write(rows, i, 3, deleted, out.data.data() + size_t(i) * length);
  }
  out.count = uint32_t(n);
  return out;
}

namespace {

TableImage readOnce(Connection& c, const std::string& table, const std::string& select, const RowImage& image,
                    const ReadPlan& plan) {
  Transaction snapshot(c, kReadOnlySnapshot);
  // The mark of the snapshot itself: every transaction older than its oldest running one
  // has ended and is in it; whatever it does not show, the next look reads.
  Result head = c.exec(
      "SELECT pg_snapshot_xmin(pg_current_snapshot())::text, "
      "(SELECT packs FROM table_packs WHERE name = $1)::text, "
      "(SELECT min(id) FROM " + table + ")::text, (SELECT max(id) FROM " + table + ")::text",
      {table});
  TableImage out;
  out.seenFrom = head.text(0, 0);
  out.packs = head.text(0, 1);
  if (head.isNull(0, 2)) {
    snapshot.commit();
    return out;  // no rows
  }
  const int64_t first = idOf(head.view(0, 2)), last = idOf(head.view(0, 3));
  const bool helped = plan.readers > 1 && __int128(last) - first + 1 >= plan.rowsForHelpers;
  const int readers = helped ? plan.readers : 1;
  const int ranges = helped ? readers * std::max(1, plan.rangesPerReader) : 1;
  const std::string rangeSql = select + " WHERE id BETWEEN $1::bigint AND $2::bigint ORDER BY id";

  std::vector<std::optional<TableImage>> parts(static_cast<size_t>(ranges));
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  auto takeRanges = [&](Connection& on) {
    for (int i; !stop && (i = next++) < ranges;) parts[size_t(i)] = imageOf(on.exec(rangeSql, rangeParams(first, last, i, ranges)), image);
  };
  std::vector<std::thread> helpers;
  std::string name;
  if (helped) {
    name = snapshotName(c.exec("SELECT pg_export_snapshot()").text(0, 0));
    for (int h = 1; h < readers; ++h)
      helpers.emplace_back([&c, &name, &takeRanges] {
        try {
          std::unique_ptr<Connection> own = c.sibling();
          own->exec(kReadOnlySnapshot);
          own->exec("SET TRANSACTION SNAPSHOT '" + name + "'");
          takeRanges(*own);
          own->exec("COMMIT");
        } catch (const std::exception&) {
          // Its range in hand stays unread: the table's connection reads it below.
        }
      });
  }
  auto joinHelpers = [&] {
    for (std::thread& h : helpers) h.join();
    helpers.clear();
  };
  try {
    takeRanges(c);
  } catch (...) {
    stop = true;
    joinHelpers();
    throw;
  }
  joinHelpers();
  for (int i = 0; i < ranges; ++i)
    if (!parts[size_t(i)]) parts[size_t(i)] = imageOf(c.exec(rangeSql, rangeParams(first, last, i, ranges)), image);
  snapshot.commit();

  if (ranges == 1) {
    TableImage& only = *parts[0];
    only.seenFrom = std::move(out.seenFrom);
    only.packs = std::move(out.packs);
    return std::move(only);
  }
  size_t count = 0;
  for (const auto& part : parts) count += part->count;
  const size_t length = image.recordLength();
  out.data.reset(count * length);
  out.ids.reserve(count);
  out.versions.reserve(count);
  for (auto& part : parts) {
    std::memcpy(out.data.data() + size_t(out.count) * length, part->data.data(), size_t(part->count) * length);
    out.ids.insert(out.ids.end(), part->ids.begin(), part->ids.end());
    for (std::string& v : part->versions) out.versions.push_back(std::move(v));
    out.count += part->count;
    out.deleted += part->deleted;
    part.reset();
  }
  return out;
}

}  // namespace

std::optional<TableImage> readInOneSnapshot(Connection& c, const std::string& table, const std::string& select,
                                            const RowImage& image, const ReadPlan& plan) {
  // The snapshot's transaction is this thread's alone, though the tables share the connection.
  const std::unique_lock<std::recursive_mutex> oneAtATime = c.hold();
  if (!c.idle()) return std::nullopt;
  const uint64_t session = c.session();
  try {
    return readOnce(c, table, select, image, plan);
  } catch (const StoreError&) {
    // A connection that dropped and was made again reads once more, as a lone SELECT would.
    if (c.session() == session || !c.idle()) throw;
  }
  return readOnce(c, table, select, image, plan);
}

}  // namespace store::pg
