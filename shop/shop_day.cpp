// The shop's day: where its tables and day files are, and the save of the day file.
#include "shop/shop_day.h"

#include "platform/files.h"
#include "platform/places.h"
#include "shop/counter_conf.h"
#include "shop/shared_state.h"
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

bool ShopDay::Save() {
  SharedState& s = shared();
  try {
    journal::saveDayFile(places_, s.DayFileName, journal_, s.DayCash);
    return true;
  } catch (const std::exception& e) {
    if (tellError_) tellError_(e.what());
    return false;
  }
}

}  // namespace shop
