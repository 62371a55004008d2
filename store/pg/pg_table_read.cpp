// A whole table read in ranges of row keys, side by side, in one snapshot. The helpers only
// ever read: each opens a read-only transaction on the exported snapshot, takes ranges until
// none is left and goes away; what a helper could not read, the snapshot's connection reads.
#include "store/pg/pg_table_read.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <exception>
#include <new>
#include <mutex>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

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

// Key range i of n over [first, last].
struct KeyRange {
  int64_t from, to;
};
KeyRange keyRange(int64_t first, int64_t last, int i, int n) {
  const __int128 span = __int128(last) - first + 1;
  return {int64_t(first + span * i / n), int64_t(first + span * (i + 1) / n - 1)};
}

// A range's rows, written from `out` on; their keys and versions.
struct RangeRows {
  uint32_t count = 0, deleted = 0;
  std::vector<int64_t> ids;
  std::vector<std::string> versions;
};
RangeRows writeRows(const Result& rows, const RowImage& image, char* out) {
  RangeRows r;
  const int n = rows.rows();
  r.ids.resize(size_t(n));
  r.versions.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    r.ids[size_t(i)] = idOf(rows.view(i, 0));
    r.versions[size_t(i)] = rows.view(i, 1);
    const bool deleted = rows.view(i, 2) == "t";
    r.deleted += deleted ? 1 : 0;
    image.write(rows, i, 3, deleted, out + size_t(i) * image.recordLength());
  }
  r.count = uint32_t(n);
  return r;
}

// The most memory set aside for a reading side by side: one record for every key from the
// first to the last. A table with larger gaps between its keys is read over its connection.
constexpr size_t kMostSetAside = size_t(8) << 30;

}  // namespace

TableImage imageOf(const Result& rows, const RowImage& image) {
  TableImage out;
  out.data.reset(size_t(rows.rows()) * image.recordLength());
  RangeRows r = writeRows(rows, image, out.data.data());
  out.count = r.count;
  out.deleted = r.deleted;
  out.ids = std::move(r.ids);
  out.versions = std::move(r.versions);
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
  const size_t length = image.recordLength();
  const __int128 keys = __int128(last) - first + 1;
  bool helped = plan.readers > 1 && keys >= plan.rowsForHelpers && keys * length <= kMostSetAside;
  if (helped) {
    // Each range's records go straight to their place among all the keys' places; the gaps
    // between the keys are closed up at the end.
    try {
      out.data.reset(size_t(keys) * length);
    } catch (const std::bad_alloc&) {
      helped = false;
    }
  }
  if (!helped) {
    TableImage all = imageOf(c.exec(select + " ORDER BY id"), image);
    snapshot.commit();
    all.seenFrom = std::move(out.seenFrom);
    all.packs = std::move(out.packs);
    return all;
  }
  const int readers = plan.readers;
  const int ranges = readers * std::max(1, plan.rangesPerReader);
  const std::string rangeSql = select + " WHERE id BETWEEN $1::bigint AND $2::bigint ORDER BY id";
  std::vector<std::optional<RangeRows>> parts(static_cast<size_t>(ranges));
  auto readRange = [&](Connection& on, int i) {
    const KeyRange k = keyRange(first, last, i, ranges);
    Result rows = on.exec(rangeSql, {Param(std::to_string(k.from)), Param(std::to_string(k.to))});
    if (rows.rows() > k.to - k.from + 1) throw StoreError("Таблица «" + table + "» вернула ключи записей дважды.");
    parts[size_t(i)] = writeRows(rows, image, out.data.data() + size_t(k.from - first) * length);
  };
  std::atomic<int> next{0};
  std::atomic<bool> stop{false};
  auto takeRanges = [&](Connection& on) {
    for (int i; !stop && (i = next++) < ranges;) readRange(on, i);
  };
  std::vector<std::thread> helpers;
  const std::string name = snapshotName(c.exec("SELECT pg_export_snapshot()").text(0, 0));
  for (int h = 1; h < readers; ++h)
    helpers.emplace_back([&c, &name, &takeRanges] {
      try {
        std::unique_ptr<Connection> own = c.sibling();
        own->exec(kReadOnlySnapshot);
        own->exec("SET TRANSACTION SNAPSHOT '" + name + "'");
        takeRanges(*own);
        own->exec("COMMIT");
      } catch (const std::exception&) {
        // Its range in hand stays unread: the snapshot's connection reads it below.
      }
    });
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
    if (!parts[size_t(i)]) readRange(c, i);
  snapshot.commit();

  // The records closed up in key order, behind one another.
  size_t count = 0;
  for (const auto& part : parts) count += part->count;
  out.ids.reserve(count);
  out.versions.reserve(count);
  for (int i = 0; i < ranges; ++i) {
    RangeRows& part = *parts[size_t(i)];
    const size_t from = size_t(keyRange(first, last, i, ranges).from - first);
    char* at = out.data.data() + size_t(out.count) * length;
    if (from != out.count && part.count) std::memmove(at, out.data.data() + from * length, size_t(part.count) * length);
    out.ids.insert(out.ids.end(), part.ids.begin(), part.ids.end());
    for (std::string& v : part.versions) out.versions.push_back(std::move(v));
    out.count += part.count;
    out.deleted += part.deleted;
    part = RangeRows();
  }
  // The places of keys that have no row are given back.
  const size_t used = size_t(out.count) * length, page = size_t(::sysconf(_SC_PAGESIZE));
  const size_t keep = (used + page - 1) / page * page, reserved = size_t(keys) * length;
  if (reserved > keep) ::madvise(out.data.data() + keep, reserved - keep, MADV_DONTNEED);
  out.data.shrink(used);
  return out;
}

}  // namespace

namespace {

// The reading on `on`, once more when its connection dropped and was made again, as a lone
// SELECT would be.
TableImage readAgainAfterADrop(Connection& on, const std::string& table, const std::string& select,
                               const RowImage& image, const ReadPlan& plan) {
  const uint64_t session = on.session();
  try {
    return readOnce(on, table, select, image, plan);
  } catch (const StoreError&) {
    if (on.session() == session || !on.idle()) throw;
  }
  return readOnce(on, table, select, image, plan);
}

}  // namespace

std::optional<TableImage> readInOneSnapshot(Connection& c, const std::string& table, const std::string& select,
                                            const RowImage& image, const ReadPlan& plan) {
  {
    // The tables may share the connection: another's statements wait for this reading's end.
    const auto held = c.hold();
    if (!c.idle()) return std::nullopt;
    bool large = false;
    if (plan.readers > 1) {
      Result keys = c.exec("SELECT ((SELECT max(id) FROM " + table + ") - (SELECT min(id) FROM " + table + ") + 1)::text");
      large = !keys.isNull(0, 0) && idOf(keys.view(0, 0)) >= plan.rowsForHelpers;
    }
    if (!large) return readAgainAfterADrop(c, table, select, image, plan);
  }
  // A large table is read over connections of the reading's own, the snapshot's among them:
  // the table's connection stays free for the other tables' readings meanwhile. Nothing of
  // this table is written while its own reading runs, so the rows are the ones it would show.
  std::unique_ptr<Connection> lead;
  try {
    lead = c.sibling();
  } catch (const StoreError&) {
    // None to be had: the table's connection takes the snapshot itself.
  }
  if (lead) return readAgainAfterADrop(*lead, table, select, image, plan);
  const auto held = c.hold();
  if (!c.idle()) return std::nullopt;
  return readAgainAfterADrop(c, table, select, image, plan);
}

}  // namespace store::pg
