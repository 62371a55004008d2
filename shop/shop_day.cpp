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

const char kStepInDoubt[] =
    "Сервер не ответил, записана ли эта операция. Касса узнает это сама, когда сервер снова "
    "ответит, и скажет; до тех пор выдача, платежи и возвраты на этой кассе не принимаются.";
const char kBlockedByDoubt[] =
    "Касса ещё не знает, записана ли её прошлая операция: сервер не отвечает. Ничего не "
    "записано; повторите, когда сервер ответит.";

// The journal from line 2 on (line 1 is the takings).
std::string body(const std::string& text) {
  const size_t end = text.find("\r\n");
  return end == std::string::npos ? std::string() : text.substr(end + 2);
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
  settleStepInDoubt();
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
  if (!saveCopiesOnDisk()) return false;
  saveDayToDatabase(shared().DayFileName);
  return true;
}

bool ShopDay::saveCopiesOnDisk() {
  SharedState& s = shared();
  try {
    journal::saveDayFile(places_, s.DayFileName, journal_, s.DayCash);
  } catch (const std::exception& e) {
    if (tellError_) tellError_(e.what());
    return false;
  }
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
  // The row in doubt is the only witness of whether that step was written: left as it is.
  if (!settleStepInDoubt()) return;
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
  if (!settleStepInDoubt()) throw store::StoreError(kBlockedByDoubt);
  connection_->get()->beginOuter();
  deskJournalBefore_ = journal_.text();
  deskCashBefore_ = shared().DayCash;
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
  } catch (const std::exception& e) {
    rollbackDeskTransaction();
    switch (dayRowHolds(s.DayFileName, *bytes)) {
      case DayRow::Holds:
        break;  // the server committed it; only its answer was lost with the connection
      case DayRow::Differs:
        throw;
      case DayRow::Unknown:
        inDoubt_ = InDoubt{s.DayFileName, *bytes, journal_.text(), deskJournalBefore_, s.DayCash, deskCashBefore_};
        throw store::StoreError(std::string(e.what()) + "\n" + kStepInDoubt);
    }
  }
  dayInDatabaseTold_ = false;
  if (copies == DayCopies::BeforeCommit) return true;
  return saveCopiesOnDisk();
}

ShopDay::DayRow ShopDay::dayRowHolds(const std::string& dayFileName, const std::string& bytes) noexcept {
  try {
    store::pg::Result r = connection_->get()->exec(
        "SELECT content = $3 FROM day_file WHERE counter = $1 AND name = $2",
        {counter_, dayFileName, store::pg::Param::bytes(bytes)});
    return r.rows() == 1 && r.text(0, 0) == "t" ? DayRow::Holds : DayRow::Differs;
  } catch (const std::exception&) {
    return DayRow::Unknown;
  }
}

bool ShopDay::settleStepInDoubt() noexcept {
  if (!inDoubt_) return true;
  const DayRow row = dayRowHolds(inDoubt_->dayFileName, inDoubt_->sent);
  if (row == DayRow::Unknown) return false;
  try {
    if (row == DayRow::Holds) {
      adoptStepInDoubt();
    } else {
      inDoubt_.reset();
      if (tellError_) tellError_("Операция, о которой сервер не ответил, не записана: повторите её.");
    }
  } catch (const std::exception& e) {
    inDoubt_.reset();
    if (tellError_) tellError_(std::string("Операция, о которой сервер не ответил, записана в базе данных, но касса не смогла учесть её: ") + e.what() + "\nСообщите администратору.");
  }
  return true;
}

// The step is in the database: its journal lines go after whatever the journal took
// meanwhile, and its takings onto DayCash as it stands, so nothing is counted twice or lost.
void ShopDay::adoptStepInDoubt() {
  const InDoubt d = std::move(*inDoubt_);
  inDoubt_.reset();
  SharedState& s = shared();
  if (d.dayFileName != s.DayFileName)
    throw store::StoreError("она из дня «" + d.dayFileName + "», а касса уже в другом дне.");
  const std::string sentBody = body(d.journal), beforeBody = body(d.journalBefore);
  std::string lines = sentBody.compare(0, beforeBody.size(), beforeBody) == 0 ? sentBody.substr(beforeBody.size()) : sentBody;
  std::string text = journal_.text();
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") != 0) text += "\r\n";
  const store::Amount cash = s.DayCash + (d.cash - d.cashBefore);
  journal_.setText(text + lines);
  s.DayCash = cash;
  journal_.setTakings(s.DayCash);
  if (Save() && tellError_) tellError_("Операция, о которой сервер не ответил, записана: касса и дневной файл её учли.");
}

}  // namespace shop
