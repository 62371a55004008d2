// The libpq side of the database engine. Every statement goes through PQexecParams, so a
// quote, a percent sign or an underscore in a value is only ever a character of that value.
#include "store/pg/pg_connection.h"

#include <libpq-fe.h>

#include <cctype>
#include <chrono>
#include <exception>
#include <thread>

#include "store/store_error.h"

namespace store::pg {

namespace {

// The server's own words, for the administrator, after the Russian message: one line.
std::string detail(const char* message) {
  std::string d = message ? message : "";
  while (!d.empty() && (d.back() == '\n' || d.back() == ' ')) d.pop_back();
  for (char& ch : d)
    if (ch == '\n') ch = ' ';
  return d.empty() ? std::string() : " (" + d + ")";
}

// The statement's first word in capitals: BEGIN, COMMIT, SELECT...
std::string firstWord(const std::string& sql) {
  std::string w = sql.substr(0, sql.find_first_of(" ;"));
  for (char& ch : w) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return w;
}

// Whether a failed statement lost the connection: libpq saw it close (its own errors carry no
// SQLSTATE), or the server said it was shutting down or refusing connections.
bool connectionLost(pg_conn* c, pg_result* r) {
  if (!c || PQstatus(c) != CONNECTION_OK || !r) return true;
  const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
  if (!state || !*state) return true;
  const std::string code = state;
  return code.starts_with("08") || code == "57P01" || code == "57P02" || code == "57P03";
}

}  // namespace

Result::~Result() {
  if (r_) PQclear(r_);
}
int Result::rows() const { return PQntuples(r_); }
int Result::columns() const { return PQnfields(r_); }
std::string Result::columnName(int column) const { return PQfname(r_, column); }
bool Result::isNull(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
std::string Result::text(int row, int column) const {
  return std::string(PQgetvalue(r_, row, column), size_t(PQgetlength(r_, row, column)));
}

std::string Result::bytesAt(int row, int column) const {
  size_t n = 0;
  unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r_, row, column)), &n);
  if (!raw) throw StoreError("Не хватает памяти для данных из базы данных.");
  std::string out(reinterpret_cast<const char*>(raw), n);
  PQfreemem(raw);
  return out;
}

std::string_view Result::view(int row, int column) const {
  return std::string_view(PQgetvalue(r_, row, column), size_t(PQgetlength(r_, row, column)));
}
std::string Result::commandTag() const { return r_ ? PQcmdStatus(r_) : ""; }

bool isDatabaseUri(std::string_view place) {
  return place.starts_with("postgresql://") || place.starts_with("postgres://");
}

std::string shownUri(std::string_view uri) {
  std::string out(uri);
  // scheme://user:password@host...: what lies between the user's ':' and the '@'.
  size_t start = out.find("://");
  if (start != std::string::npos) {
    start += 3;
    size_t end = out.find_first_of("/?", start);
    if (end == std::string::npos) end = out.size();
    size_t at = out.rfind('@', end);
    if (at != std::string::npos && at >= start) {
      size_t colon = out.find(':', start);
      if (colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // ...?password=... or &password=...
  for (size_t p = out.find("password="); p != std::string::npos; p = out.find("password=", p + 1)) {
    if (p == 0 || (out[p - 1] != '?' && out[p - 1] != '&')) continue;
    size_t e = out.find('&', p);
    out.replace(p + 9, e == std::string::npos ? std::string::npos : e - p - 9, "***");
  }
  return out;
}

Connection::Connection(const std::string& uri) : uri_(uri), shown_(shownUri(uri)) {
  // Dates always travel as YYYY-MM-DD, whatever the server's own style.
  sessionSql_.push_back("SET DateStyle = ISO, YMD");
  connect();
}

Connection::~Connection() {
  if (c_) PQfinish(c_);
}

void Connection::connect() {
  if (c_) PQfinish(c_);
  // A waiting limit unless the URI sets its own; the text always travels as UTF-8.
  const char* keys[] = {"connect_timeout", "dbname", "client_encoding", nullptr};
  const char* values[] = {"10", uri_.c_str(), "UTF8", nullptr};
  c_ = PQconnectdbParams(keys, values, 1);
  if (!c_) throw StoreError("Не хватает памяти для подключения к базе данных.");
  if (PQstatus(c_) != CONNECTION_OK) {
    std::string why = detail(PQerrorMessage(c_));
    PQfinish(c_);
    c_ = nullptr;
    throw StoreError("Не удалось подключиться к базе данных «" + shown_ +
                     "»: сервер недоступен, остановлен или не принял вход" + why + ".");
  }
  for (const std::string& sql : sessionSql_) {
    pg_result* r = PQexec(c_, sql.c_str());
    const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string why = detail(r ? PQresultErrorMessage(r) : PQerrorMessage(c_));
    if (r) PQclear(r);
    if (!ok) {
      PQfinish(c_);
      c_ = nullptr;
      throw StoreError("База данных «" + shown_ + "» не приняла настройку подключения" + why + ".");
    }
  }
}

bool Connection::reconnect() {
  // A promoted standby takes a moment to accept writes; a server that is simply gone is tried
  // again at the next statement, so the cashier never waits long here.
  static constexpr int kPauseMs[] = {0, 200, 500, 1000};
  for (int pause : kPauseMs) {
    if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    try {
      connect();
      ++session_;
      retakeTableLocks();
      return true;
    } catch (const StoreError&) {
      // the server is not back yet
    }
  }
  return false;
}

bool Connection::idle() const {
  std::lock_guard<std::recursive_mutex> one(statement_);
  return c_ && PQstatus(c_) == CONNECTION_OK && PQtransactionStatus(c_) == PQTRANS_IDLE && !lostTransaction_ && !outer_;
}

// Made on a helper's thread while the table's thread holds this connection: it takes no
// lock, and reads only what a connection keeps from its making (the URI, the session's SETs).
std::unique_ptr<Connection> Connection::sibling() const {
  auto other = std::make_unique<Connection>(uri_);
  for (size_t i = 1; i < sessionSql_.size(); ++i)  // the first, the date style, every connection has
    if (firstWord(sessionSql_[i]) == "SET") other->keepForSession(sessionSql_[i]);
  return other;
}

namespace {
constexpr const char* kTryLock = "SELECT pg_try_advisory_lock(20220, $1::regclass::oid::int)";
constexpr const char* kUnlock = "SELECT pg_advisory_unlock(20220, $1::regclass::oid::int)";
}  // namespace

bool Connection::lockStatement(const char* sql, const std::string& table) noexcept {
  if (!c_) return false;
  const char* values[] = {table.c_str()};
  pg_result* r = PQexecParams(c_, sql, 1, nullptr, values, nullptr, nullptr, 0);
  const bool yes = r && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && std::string_view(PQgetvalue(r, 0, 0)) == "t";
  if (r) PQclear(r);
  return yes;
}

// Right after the new session began, before any table's next statement: the gap in which
// another counter could take a table from us is as short as it can be.
void Connection::retakeTableLocks() noexcept {
  for (auto& [table, lock] : tableLocks_) {
    lock.lost = !lockStatement(kTryLock, table);
    // The server counts a session's takings of one lock: each holder's own again.
    for (int i = 1; !lock.lost && i < lock.holders; ++i) lockStatement(kTryLock, table);
  }
}

bool Connection::tryTableLock(const std::string& table) {
  auto it = tableLocks_.find(table);
  if (it != tableLocks_.end() && it->second.lost && !retakeTableLock(table)) return false;
  if (run(kTryLock, {table}, false).text(0, 0) != "t") return false;
  ++tableLocks_[table].holders;
  return true;
}

bool Connection::holdsTableLock(const std::string& table) const {
  auto it = tableLocks_.find(table);
  return it != tableLocks_.end() && it->second.holders > 0 && !it->second.lost;
}

bool Connection::retakeTableLock(const std::string& table) {
  auto it = tableLocks_.find(table);
  if (it == tableLocks_.end()) return false;
  TableLock& lock = it->second;
  if (!lock.lost) return lock.holders > 0;
  if (run(kTryLock, {table}, false).text(0, 0) != "t") return false;
  for (int i = 1; i < lock.holders; ++i) run(kTryLock, {table}, false);
  lock.lost = false;
  return true;
}

void Connection::unlockTable(const std::string& table) {
  auto it = tableLocks_.find(table);
  if (it == tableLocks_.end()) return;
  const bool held = !it->second.lost;
  if (--it->second.holders <= 0) tableLocks_.erase(it);
  if (held) run(kUnlock, {table}, false);
}

void Connection::keepForSession(const std::string& sql) {
  exec(sql);
  sessionSql_.push_back(sql);
}

void Connection::fail(const std::string& what, const std::string& sql, bool inTransaction, pg_result* r) {
  std::string why = detail(r ? PQresultErrorMessage(r) : c_ ? PQerrorMessage(c_) : nullptr);
  if (why.empty() && c_) why = detail(PQerrorMessage(c_));
  const bool lost = connectionLost(c_, r);
  if (r) PQclear(r);
  if (lost) {
    const std::string word = firstWord(sql);
    // The server rolled back whatever transaction the connection had; its statements still to
    // come must not run by themselves on the new connection.
    if (inTransaction && word != "COMMIT" && word != "ROLLBACK" && word != "END") lostTransaction_ = true;
    const bool back = reconnect();
    const std::string after = back ? " Связь восстановлена, повторите." :
                                     " Касса подключится сама, когда сервер снова будет доступен.";
    if (word == "COMMIT" || word == "END")
      throw StoreError("Связь с базой данных «" + shown_ +
                       "» прервалась в момент записи: проверьте, записано ли последнее действие, прежде чем "
                       "повторять его." + after + why);
    throw StoreError("Связь с базой данных «" + shown_ + "» прервана: " + what +
                     " не выполнено, ничего из этого действия не записано." + after + why);
  }
  throw StoreError("База данных «" + shown_ + "» отказала: " + what + " не выполнено" + why + ".");
}

Result Connection::exec(const std::string& sql, const std::vector<Param>& params) { return run(sql, params, true); }

Result Connection::run(const std::string& sql, const std::vector<Param>& params, bool readAgain) {
  std::lock_guard<std::recursive_mutex> one(statement_);
  const std::string word = firstWord(sql);
  if (lostTransaction_ && word != "SELECT" && word != "SET" && word != "SHOW" && word != "LISTEN") {
    // What is left of a transaction the drop cut short: its writes are refused until its end
    // (or a new BEGIN, its owner having moved on), so none of them runs by itself.
    if (word == "ROLLBACK") {
      lostTransaction_ = false;
      return Result(nullptr);
    }
    const bool ends = word == "COMMIT" || word == "END" || word == "BEGIN";
    if (ends) lostTransaction_ = false;
    if (word != "BEGIN") throw StoreError("Связь с базой данных «" + shown_ +
                     "» прерывалась во время действия: оно не выполнено, ничего из него не записано. Повторите его.");
  }
  // An outer transaction whose session ended is over on the server: none of its later writes
  // may run by itself, outside any transaction, on the session made since.
  if (outer_ && session_ != outerSession_ && word != "SELECT" && word != "SET" && word != "SHOW" &&
      word != "LISTEN" && word != "ROLLBACK" && word != "COMMIT")
    throw StoreError("Связь с базой данных «" + shown_ +
                     "» прерывалась во время действия: оно не выполнено, ничего из него не записано. Повторите его.");
  if (!c_ || PQstatus(c_) != CONNECTION_OK) {
    if (word == "ROLLBACK") return Result(nullptr);  // the server rolled it back with the connection
    if (!reconnect())
      throw StoreError("Нет связи с базой данных «" + shown_ +
                       "»: действие не выполнено. Касса подключится сама, когда сервер снова будет доступен.");
  }
  const PGTransactionStatusType before = PQtransactionStatus(c_);
  const bool inTransaction = before == PQTRANS_INTRANS || before == PQTRANS_INERROR;
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  values.reserve(params.size());
  for (const Param& p : params) {
    values.push_back(p.value ? p.value->c_str() : nullptr);
    lengths.push_back(p.value ? int(p.value->size()) : 0);
    formats.push_back(p.binary ? 1 : 0);
  }
  pg_result* r = PQexecParams(c_, sql.c_str(), int(params.size()), nullptr, values.data(), lengths.data(),
                              formats.data(), 0);
  ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && readAgain && !inTransaction && word == "SELECT" &&
      connectionLost(c_, r)) {
    // A read outside any transaction changed nothing: it runs again on the new connection, so
    // a table's first look after the server came back finds what changed meanwhile instead
    // of failing once.
    const std::string why = detail(r ? PQresultErrorMessage(r) : PQerrorMessage(c_));
    if (r) PQclear(r);
    if (!reconnect())
      throw StoreError("Нет связи с базой данных «" + shown_ +
                       "»: действие не выполнено. Касса подключится сама, когда сервер снова будет доступен." + why);
    return run(sql, params, false);
  }
  if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) fail("запрос " + word, sql, inTransaction, r);
  return Result(r);
}

void Connection::beginOuter() {
  std::lock_guard<std::recursive_mutex> one(statement_);
  exec("BEGIN");
  outer_ = ++outers_;
  outerSession_ = session_;
}

bool Connection::outerIntact() const {
  std::lock_guard<std::recursive_mutex> one(statement_);
  return outer_ != 0 && session_ == outerSession_ && !lostTransaction_ && c_ && PQstatus(c_) == CONNECTION_OK &&
         PQtransactionStatus(c_) == PQTRANS_INTRANS;
}

void Connection::commitOuter() {
  std::lock_guard<std::recursive_mutex> one(statement_);
  const uint64_t outer = outer_;
  outer_ = 0;
  // A session that ended took the transaction with it: a COMMIT on the new one commits nothing.
  if (session_ != outerSession_) {
    lostOuters_.insert(outer);
    lostTransaction_ = false;  // the transaction cut short ends here
    throw StoreError("Связь с базой данных «" + shown_ + "» прервалась посреди работы: ничего из неё не сохранено.");
  }
  std::string tag;
  try {
    tag = exec("COMMIT").commandTag();
  } catch (...) {
    lostOuters_.insert(outer);
    throw;
  }
  // A transaction one of whose statements failed is rolled back by its COMMIT: the server
  // answers ROLLBACK, and nothing of the work is written.
  if (tag != "COMMIT") {
    lostOuters_.insert(outer);
    throw StoreError("База данных «" + shown_ + "» не записала работу: один из её шагов не выполнен, ничего из неё не сохранено.");
  }
}

void Connection::rollbackOuter() noexcept {
  std::lock_guard<std::recursive_mutex> one(statement_);
  if (!outer_) return;
  lostOuters_.insert(outer_);
  outer_ = 0;
  try {
    exec("ROLLBACK");
  } catch (const std::exception&) {
    // The connection is gone: the server rolled the transaction back itself.
  }
}

Transaction::Transaction(Connection& c, std::string_view begin) : c_(c) { c_.exec(std::string(begin)); }

Transaction::~Transaction() {
  if (!open_) return;
  try {
    c_.exec("ROLLBACK");
  } catch (const std::exception&) {
    // The connection is gone: the server rolled the transaction back itself.
  }
}

void Transaction::commit() {
  Result done = c_.exec("COMMIT");
  open_ = false;
  if (done.commandTag() != "COMMIT")
    throw StoreError("База данных «" + c_.shown() + "» не записала работу: один из её шагов не выполнен, ничего из неё не сохранено.");
}

}  // namespace store::pg
