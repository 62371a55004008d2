// The reading of a whole table over several connections in one snapshot, against the real
// server: it gives the image a reading over the table's connection alone gives, byte for byte
// with the same row keys and versions, and another counter's writes committed while it reads
// are either in the image or found by the next look, never lost.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "store/pg/pg_storage.h"
#include "store/shop_tables.h"
#include "store/store_error.h"
#include "tests/pg/pg_fixture.h"

namespace pg_test {
namespace {

using store::pg::Connection;
using store::pg::PgStorage;
using store::pg::ReadPlan;

constexpr ReadPlan kSideBySide{4, 0, 3};  // helpers even for a small table, three ranges each
constexpr ReadPlan kAlone{1, 0, 1};

class TableReadTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(run({"init", uri(), "--demo"}).exitCode, 0);
    // Cassettes of every kind of value: Cyrillic, quotes, characters of three UTF-8 bytes,
    // empty fields, deleted records, and gaps in the row keys.
    db().exec(
        "INSERT INTO cass (barcode, name, price, srok, polka, studia, brali, postup, mesto, vydano, deleted) "
        "SELECT 'П' || g, 'Фильм «' || g || '» — № ' || g, CASE WHEN g % 9 = 0 THEN NULL ELSE g % 500 + 0.5 END, "
        "g % 7, CASE WHEN g % 11 = 0 THEN NULL ELSE 'Полка ' || g % 40 END, 'Мосфильм', g % 100, "
        "date '2020-01-01' + g, CASE WHEN g % 3 = 0 THEN 'склад' ELSE (1000 + g % 90)::text END, "
        "CASE WHEN g % 3 = 0 THEN NULL ELSE date '2026-12-01' + g % 30 END, g % 13 = 0 "
        "FROM generate_series(1, 3000) g");
    db().exec("DELETE FROM cass WHERE id % 17 = 0");
  }

  std::unique_ptr<PgStorage> read(const ReadPlan& plan, std::shared_ptr<Connection> c = nullptr) {
    if (!c) c = std::make_shared<Connection>(uri());
    return std::make_unique<PgStorage>(c, store::cassetteTableDef(), PgStorage::Mode::Shared, plan);
  }
};

// Every record's bytes, row key and version the same, in the same order.
void expectSameImage(const PgStorage& a, const PgStorage& b) {
  ASSERT_EQ(a.recordCount(), b.recordCount());
  EXPECT_EQ(a.deletedCount(), b.deletedCount());
  for (uint32_t r = 0; r < a.recordCount(); ++r) {
    ASSERT_EQ(a.recordBytes(r), b.recordBytes(r)) << "record " << r;
    ASSERT_EQ(a.rowKey(r), b.rowKey(r)) << "record " << r;
    ASSERT_EQ(a.rowVersion(r), b.rowVersion(r)) << "record " << r;
  }
}

// What a table does at its next showing: the look for other counters' writes, taken in.
// Answers whether it found any.
bool lookAndTake(PgStorage& s) {
  std::optional<PgStorage::OutsideChanges> changes = s.outsideChanges(SIZE_MAX);
  if (!changes) return false;
  if (changes->wholesale) {
    s.reload();
    return true;
  }
  const size_t length = s.recordLength();
  for (size_t i = 0; i < changes->changed.size(); ++i)
    s.takeRecord(changes->changed[i], std::string_view(changes->changedBytes).substr(i * length, length));
  for (size_t at = 0; at < changes->appendedBytes.size(); at += length)
    s.takeAppended(std::string_view(changes->appendedBytes).substr(at, length));
  s.takeHeader(*changes);
  return true;
}

// The record of a row key (the last one when none).
uint32_t recordOfKey(const PgStorage& s, int64_t key) {
  uint32_t r = 0;
  while (r + 1 < s.recordCount() && s.rowKey(r) != key) ++r;
  return r;
}

// The NAME field of the record as the image holds it, blanks trimmed, in UTF-8.
std::string nameOf(const PgStorage& s, uint32_t record) {
  std::string_view name = s.fieldBytes(record, s.fieldIndex("NAME"));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return s.codePage().toUtf8(name);
}

TEST_F(TableReadTest, ReadSideBySideTheImageIsTheOneReadAlone) {
  db().exec("DELETE FROM cass WHERE id BETWEEN 700 AND 1900");  // ranges of keys without a row
  auto sideBySide = read(kSideBySide), alone = read(kAlone);
  ASSERT_GT(alone->recordCount(), 1900u);
  EXPECT_GT(alone->deletedCount(), 100u);
  EXPECT_EQ(alone->rowKey(alone->recordCount() - 1), std::stoll(value("SELECT max(id) FROM cass")));
  EXPECT_EQ(nameOf(*alone, alone->recordCount() - 1), "Фильм «3000» — № 3000");
  EXPECT_EQ(alone->fieldBytes(alone->recordCount() - 1, alone->fieldIndex("PRICE")),
            value("SELECT lpad(price::text, 8) FROM cass WHERE id = (SELECT max(id) FROM cass)"));
  EXPECT_EQ(alone->fieldBytes(alone->recordCount() - 1, alone->fieldIndex("POSTUP")),
            value("SELECT to_char(postup, 'YYYYMMDD') FROM cass WHERE id = (SELECT max(id) FROM cass)"));
  expectSameImage(*sideBySide, *alone);
  EXPECT_FALSE(lookAndTake(*sideBySide));  // the look right after finds nothing new

  // Inside a transaction of the connection's own the table is read there, its writes shown.
  auto c = std::make_shared<Connection>(uri());
  c->exec("BEGIN");
  c->exec("UPDATE cass SET name = 'Своя правка' WHERE id = (SELECT min(id) FROM cass)");
  auto inTransaction = read(kSideBySide, c);
  EXPECT_EQ(nameOf(*inTransaction, 0), "Своя правка");
  c->exec("ROLLBACK");
  EXPECT_EQ(inTransaction->recordCount(), alone->recordCount());
  for (uint32_t r = 1; r < alone->recordCount(); ++r) ASSERT_EQ(inTransaction->recordBytes(r), alone->recordBytes(r));

  // A record appended after such a reading lands after the others, in the image and on the server.
  std::string added = sideBySide->blankRecord();
  added.replace(1, 6, "N-0001");
  const uint32_t at = sideBySide->appendRecord(added, {});
  EXPECT_EQ(at, alone->recordCount());
  EXPECT_EQ(sideBySide->recordBytes(at), added);
  expectSameImage(*sideBySide, *read(kAlone));
}

TEST_F(TableReadTest, AValueTheRecordCannotHoldIsRefusedHoweverTheTableIsRead) {
  db().exec("UPDATE cass SET name = 'Фильм 中' WHERE id = (SELECT max(id) FROM cass)");
  for (const ReadPlan& plan : {kSideBySide, kAlone}) {
    try {
      read(plan);
      ADD_FAILURE() << "read with " << plan.readers << " readers";
    } catch (const store::StoreError& e) {
      EXPECT_NE(std::string(e.what()).find("не умещается"), std::string::npos) << e.what();
    }
  }
}

// The server ended the table's session (a restart, an administrator) before the opening: the
// connection is made again and the table read whole, as a lone SELECT is run again.
TEST_F(TableReadTest, ATableOpensOverAConnectionTheServerCutMeanwhile) {
  auto alone = read(kAlone);
  for (const ReadPlan& plan : {kSideBySide, kAlone}) {
    auto c = std::make_shared<Connection>(uri());
    const std::string pid = c->exec("SELECT pg_backend_pid()").text(0, 0);
    EXPECT_EQ(value("SELECT pg_terminate_backend($1::int)", {pid}), "t");
    std::unique_ptr<PgStorage> reopened;
    ASSERT_NO_THROW(reopened = read(plan, c)) << plan.readers << " readers";
    EXPECT_EQ(c->reconnections(), 1);
    expectSameImage(*reopened, *alone);
  }
}

// Another counter writes all the while the table is read: one transaction at a time giving the
// first and the last cassette the same BRALI, renaming one in between, appending one, marking one
// deleted; a third began before them and commits only after the reading. The table is read
// twice at once over one connection. Each image shows every transaction whole or not at all,
// and once the writer has stopped, the next look makes it the image a reading now gives.
TEST_F(TableReadTest, WritesCommittedDuringTheReadingAreInTheImageOrFoundByTheNextLook) {
  const int64_t first = std::stoll(value("SELECT min(id) FROM cass")), last = std::stoll(value("SELECT max(id) FROM cass"));
  int roundsWrittenDuring = 0;
  for (int round = 0; round < 30; ++round) {
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::thread writer([&] {
      Connection other(uri());
      for (int k = 1; !stop; ++k) {
        store::pg::Transaction t(other);
        const std::string n = std::to_string(round * 100000 + k);
        other.exec("UPDATE cass SET brali = $1::int % 1000 WHERE id = $2 OR id = $3",
                   {n, std::to_string(first), std::to_string(last)});
        const std::string middle = std::to_string(first + (k * 37) % (last - first));
        other.exec("UPDATE cass SET name = 'Правка ' || $1 WHERE id = $2", {n, middle});
        if (k % 5 == 0) other.exec("INSERT INTO cass (barcode, name) VALUES ($1, 'Новая')", {"Н" + n});
        if (k % 7 == 0) other.exec("UPDATE cass SET deleted = NOT deleted WHERE id = $1", {middle});
        t.commit();
        ++commits;
      }
    });
    // A transaction begun before the others' and committed after the reading.
    Connection slow(uri());
    store::pg::Transaction late(slow);
    slow.exec("UPDATE cass SET name = 'Медленная' WHERE id = $1", {std::to_string(first + 1 + round)});
    while (commits < 3) std::this_thread::yield();
    const int before = commits;
    // Two tables over one connection, read at once on two threads as a counter's start does.
    auto shared = std::make_shared<Connection>(uri());
    std::unique_ptr<PgStorage> images[2];
    std::thread beside([&] {
      try {
        images[1] = read(kSideBySide, shared);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
    images[0] = read(kSideBySide, shared);
    beside.join();
    if (commits > before) ++roundsWrittenDuring;
    late.commit();
    stop = true;
    writer.join();
    for (auto& image : images) {
      ASSERT_TRUE(image);
      const int brali = image->fieldIndex("BRALI");
      ASSERT_EQ(image->rowKey(0), first);
      ASSERT_EQ(image->rowKey(recordOfKey(*image, last)), last);
      ASSERT_EQ(image->fieldBytes(0, brali), image->fieldBytes(recordOfKey(*image, last), brali))
          << "the first and the last cassette from different moments";
    }
    // Taken in, the later writes make each image the one a reading now gives.
    const auto now = read(kAlone);
    for (auto& image : images) {
      EXPECT_TRUE(lookAndTake(*image));  // the writes after the reading's snapshot at least
      expectSameImage(*image, *now);
    }
    if (HasFatalFailure()) return;
  }
  EXPECT_GE(roundsWrittenDuring, 3) << "the writer never committed while the table was read";
}

}  // namespace
}  // namespace pg_test
