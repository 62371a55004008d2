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
      // A connection of each table's own: the three are opened side by side.
      clientsConnection_ = std::make_shared<store::pg::ConnectionSlot>(conf->database);
      listener_ = std::make_unique<store::pg::Listener>(conf->database);
      journalConnection_ = std::make_shared<store::pg::ConnectionSlot>(conf->database);
      store_->setStorage([this, uri = conf->database](const store::TableDef& def) {
        return def.fileName == store::clientTableDef().fileName
                   ? store::pg::openerFor(clientsConnection_, def)
                   : store::pg::openerFor(uri, def);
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

// The day file, whole, as the counter's row of the database's day files: every counter's
// journal and takings in one place. The two copies on disk are the day's record, so a server
// out of reach is told once and the work goes on; the next save writes the whole day again.
void ShopDay::saveDayToDatabase(const std::string& dayFileName) {
  if (!journalConnection_) return;
  std::optional<std::string> bytes = platform::utf8ToCp1251(journal_.text());
  if (!bytes) return;
  try {
    journalConnection_->get()->exec(
        "INSERT INTO day_file (counter, name, content) VALUES ($1, $2, $3) "
        "ON CONFLICT (counter, name) DO UPDATE SET content = EXCLUDED.content",
        {counter_, dayFileName, store::pg::Param::bytes(*bytes)});
    dayInDatabaseTold_ = false;
  } catch (const std::exception& e) {
    if (!dayInDatabaseTold_ && tellError_)
      tellError_(std::string(e.what()) + "\nДневной файл записан на этом компьютере; в базу данных он попадёт при следующей записи.");
    dayInDatabaseTold_ = true;
  }
}

}  // namespace shop
