// The shop's day: where its tables and day files are, and the save of the day file.
#include "shop/shop_day.h"

#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/places.h"
#include "shop/counter_conf.h"
#include "shop/shared_state.h"
#include "store/pg/pg_listener.h"
#include "store/pg/pg_schema.h"
#include "store/pg/pg_storage.h"
#include "store/shop_tables.h"
#include "store/store_error.h"

namespace fs = std::filesystem;

namespace shop {

namespace {

fs::path baseDir(const fs::path& exeDir) {
  fs::path base = platform::findNoCase(exeDir, "Base");
  return base.empty() ? exeDir / "Base" : base;
}

}  // namespace

ShopDay::ShopDay(const fs::path& exeDir, const fs::path& driveC, const platform::Clock& clock)
    : places_{exeDir, platform::hiddenDayDir(driveC)},
      store_(std::make_unique<store::RecordStore>(baseDir(exeDir), clock)) {
  // A counter of a shop on a database keeps its tables there; its day files stay its own.
  try {
    if (std::optional<CounterConf> conf = readCounterConf(exeDir)) {
      onDatabase_ = true;
      counter_ = conf->counter;
      // One connection for the three tables and the day file's row, so that one transaction
      // can carry an issue's cassettes, member and takings; the listener has its own. A
      // cassette another counter is giving out is refused at once, never waited for.
      connection_ = std::make_shared<store::pg::ConnectionSlot>(conf->database);
      listener_ = std::make_unique<store::pg::Listener>(conf->database);
      store_->setStorage([this](const store::TableDef& def) {
        return store::pg::openerFor(connection_, def, def.fileName == store::cassetteTableDef().fileName);
      });
    }
  } catch (const std::exception& e) {
    onDatabase_ = true;
    // Never the folder's tables in place of the database the file names: nothing opens, and
    // every opening says why.
    store_->setStorage([message = std::string(e.what())](const store::TableDef&) -> store::StorageOpener {
      return [message](const fs::path&, store::RecordStorage::Mode) -> std::unique_ptr<store::RecordStorage> {
        throw store::StoreError(message);
      };
    });
  }
}

ShopDay::~ShopDay() = default;

void ShopDay::takeOtherCountersChanges() {
  if (!listener_) return;
  store::Table* tables[] = {&Table1(), &Table2(), &Table3()};
  for (store::Table* t : tables)
    if (t->isOpen() && t->state() != store::EditState::Browse) return;  // the edit's own post looks
  for (const std::string& name : listener_->poll()) {
    for (store::Table* t : tables) {
      if (!t->isOpen() || store::pg::tableName(t->definition()) != name) continue;
      try {
        t->open();
      } catch (const std::exception&) {
        // Told by the next step that needs the table.
      }
    }
  }
}

bool ShopDay::Save() {
  SharedState& s = shared();
  try {
    journal::saveDayFile(places_, s.DayFileName, journal_, s.DayCash);
  } catch (const std::exception& e) {
    if (tellError_) tellError_(e.what());
    return false;
  }
  saveDayToDatabase(s.DayFileName);
  return true;
}

void ShopDay::writeDayRow(store::pg::Connection& c, const std::string& dayFileName, const std::string& bytes) {
  c.exec(
      "INSERT INTO day_file (counter, name, content) VALUES ($1, $2, $3) "
      "ON CONFLICT (counter, name) DO UPDATE SET content = EXCLUDED.content",
      {counter_, dayFileName, store::pg::Param::bytes(bytes)});
}

// The day file, whole, as the counter's row of the database's day files: every counter's
// journal and takings in one place. The two copies on disk are the day's record, so a server
// out of reach is told once and the work goes on; the next save writes the whole day again.
void ShopDay::saveDayToDatabase(const std::string& dayFileName) {
  if (!connection_) return;
  std::optional<std::string> bytes = platform::utf8ToCp1251(journal_.text());
  if (!bytes) return;
  try {
    std::shared_ptr<store::pg::Connection> c = connection_->get();
    // Inside a desk transaction the row waits for its commit; a save meanwhile (the sign-in's
    // own lines, say) goes with it.
    writeDayRow(*c, dayFileName, *bytes);
    dayInDatabaseTold_ = false;
  } catch (const std::exception& e) {
    if (!dayInDatabaseTold_ && tellError_)
      tellError_(std::string(e.what()) + "\nДневной файл записан на этом компьютере; в базу данных он попадёт при следующей записи.");
    dayInDatabaseTold_ = true;
  }
}

// --- the desk's transaction

void ShopDay::beginDeskTransaction() {
  if (!connection_ || inDeskTransaction()) return;
  connection_->get()->beginOuter();
}

bool ShopDay::inDeskTransaction() const {
  // The slot made no connection yet: nothing can be open on it.
  return connection_ && connection_->made() && connection_->get()->inOuter();
}

bool ShopDay::deskTransactionIntact() const { return inDeskTransaction() && connection_->get()->outerIntact(); }

void ShopDay::rollbackDeskTransaction() noexcept {
  if (inDeskTransaction()) connection_->get()->rollbackOuter();
}

bool ShopDay::commitDeskTransaction(DayCopies copies) {
  if (!inDeskTransaction()) return Save();
  SharedState& s = shared();
  if (copies == DayCopies::BeforeCommit) {
    try {
      journal::saveDayFile(places_, s.DayFileName, journal_, s.DayCash);
    } catch (const std::exception& e) {
      rollbackDeskTransaction();
      if (tellError_) tellError_(e.what());
      return false;
    }
  }
  journal_.setTakings(s.DayCash);
  std::optional<std::string> bytes = platform::utf8ToCp1251(journal_.text());
  if (!bytes) {
    rollbackDeskTransaction();
    throw store::StoreError("Журнал дня нельзя записать: в нём есть знак, которого нет в кодировке Windows-1251. Ничего не записано.");
  }
  std::shared_ptr<store::pg::Connection> c = connection_->get();
  try {
    writeDayRow(*c, s.DayFileName, *bytes);
    c->commitOuter();
  } catch (const std::exception&) {
    rollbackDeskTransaction();
    if (!dayRowHolds(s.DayFileName, *bytes)) throw;
    // The server committed it; only its answer was lost with the connection.
  }
  dayInDatabaseTold_ = false;
  if (copies == DayCopies::BeforeCommit) return true;
  try {
    journal::saveDayFile(places_, s.DayFileName, journal_, s.DayCash);
  } catch (const std::exception& e) {
    if (tellError_) tellError_(e.what());
    return false;
  }
  return true;
}

bool ShopDay::dayRowHolds(const std::string& dayFileName, const std::string& bytes) noexcept {
  try {
    store::pg::Result r = connection_->get()->exec(
        "SELECT content = $3 FROM day_file WHERE counter = $1 AND name = $2",
        {counter_, dayFileName, store::pg::Param::bytes(bytes)});
    return r.rows() == 1 && r.text(0, 0) == "t";
  } catch (const std::exception&) {
    return false;  // not known: counted as not written, as the message says
  }
}

}  // namespace shop
