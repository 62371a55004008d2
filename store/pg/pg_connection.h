// One connection to the shop's PostgreSQL database over libpq: statements always with their
// values as parameters (never spliced into the SQL text), results as owned objects,
// transactions that roll back unless committed. Failures are StoreError in Russian. A dropped
// connection is made again by itself (the URI may list a primary and its standby).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace store::pg {

// One value handed to a statement: text (or NULL); `binary` for bytea sent as raw bytes.
struct Param {
  std::optional<std::string> value;
  bool binary = false;

  Param() = default;  // NULL
  Param(std::string v) : value(std::move(v)) {}
  Param(const char* v) : value(std::string(v)) {}
  Param(std::optional<std::string> v) : value(std::move(v)) {}
  static Param bytes(std::string raw) {
    Param p(std::move(raw));
    p.binary = true;
    return p;
  }
};

class Result {
 public:
  explicit Result(pg_result* r) : r_(r) {}
  Result(Result&& other) noexcept : r_(other.r_) { other.r_ = nullptr; }
  Result& operator=(Result&&) = delete;
  ~Result();

  int rows() const;
  int columns() const;
  std::string columnName(int column) const;
  bool isNull(int row, int column) const;
  // The value as text (bytea columns in the server's hex form; see bytesAt).
  std::string text(int row, int column) const;
  // A bytea column's raw bytes.
  std::string bytesAt(int row, int column) const;
  // The value as text, without a copy: valid while the result lives.
  std::string_view view(int row, int column) const;
  // The server's tag of the statement done ("COMMIT", "ROLLBACK", "UPDATE 1").
  std::string commandTag() const;

 private:
  pg_result* r_;
};

// Whether a shop place named on the command line is a database (a postgresql:// or
// postgres:// URI) rather than a folder.
bool isDatabaseUri(std::string_view place);
// The URI as it may be shown or logged: a password written into it is replaced by "***".
std::string shownUri(std::string_view uri);

class Connection {
 public:
  // Connects (the password, when the URI names none, from ~/.pgpass or a service file, as
  // libpq reads them). Throws StoreError with a Russian message when the server cannot be
  // reached or refuses.
  explicit Connection(const std::string& uri);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one statement with its parameters ($1, $2, ...). Throws StoreError. Tables read
  // side by side on threads may share a connection: one statement runs at a time. When the
  // connection drops (the server stopped, a standby promoted in its place), a SELECT outside
  // a transaction runs again on the connection made anew; any other statement fails with a
  // Russian message and the connection is made again, retried with a short
  // back-off here and at each later statement until the server answers. A transaction the
  // drop cut short stays refused, as the server refuses an aborted one: every statement of it
  // fails without reaching the server, and its COMMIT reports that nothing of it was written,
  // so no step is ever half-written on the new connection.
  Result exec(const std::string& sql, const std::vector<Param>& params = {});

  // A statement of the session itself (a SET, a LISTEN): run now and after every reconnection.
  void keepForSession(const std::string& sql);
  // How many times the connection was made again after a drop.
  int reconnections() const { return int(session_ - 1); }
  // Counts the sessions this connection has had: a new one after each reconnection, which
  // has lost the transaction of the one before.
  uint64_t session() const { return session_; }

  const std::string& shown() const { return shown_; }
  // Whether no transaction is open on the connection (nor one a drop cut short still refused).
  bool idle() const;
  // Keeps the connection to the caller's thread while held: a transaction of several
  // statements (a table's read in one snapshot) that tables opened side by side on one
  // connection must not interleave.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> hold() const {
    return std::unique_lock<std::recursive_mutex>(statement_);
  }
  // Another connection to the same database with this one's session settings (its SETs): a
  // helper that reads beside it.
  std::unique_ptr<Connection> sibling() const;

  // A table's exclusive use: an advisory lock of the session, taken without waiting; whether
  // it was. The lock goes with the session, so a reconnection takes the held ones again at
  // once; one that another counter took meanwhile is lost to this connection until
  // retakeTableLock gets it back. Throws StoreError when the statement fails.
  bool tryTableLock(const std::string& table);
  // Whether the session holds the table's lock now (false once lost with a session).
  bool holdsTableLock(const std::string& table) const;
  // A lock lost with a session, tried for again without waiting; whether it is held now.
  bool retakeTableLock(const std::string& table);
  void unlockTable(const std::string& table);

  // One transaction around the writes of several steps (the new day's recount: its debits and
  // the recount date together): while it is open, the tables' writes on this connection go
  // into it and their syncs commit nothing; it commits or rolls back as a whole.
  void beginOuter();
  void commitOuter();
  void rollbackOuter() noexcept;
  bool inOuter() const { return outer_ != 0; }
  // Whether the outer transaction open now can still commit: false once its session ended or
  // a statement of it failed (the server then refuses the rest and rolls it back).
  bool outerIntact() const;
  // The outer transaction now open (0 when none), and whether the one of that number was
  // rolled back (or lost with its session) rather than committed.
  uint64_t outer() const { return outer_; }
  bool outerLost(uint64_t outer) const { return outer != 0 && lostOuters_.count(outer) != 0; }

 private:
  void connect();
  // Tries to connect again with a short back-off; whether the server answered.
  bool reconnect();
  // exec, where `readAgain` lets a SELECT outside a transaction that met a dropped connection
  // run once more on the new one. Never for the table locks: the reconnection itself has
  // taken the held ones again, and the server counts every taking.
  Result run(const std::string& sql, const std::vector<Param>& params, bool readAgain);
  // After a reconnection: the table locks of the session before, taken again.
  void retakeTableLocks() noexcept;
  // One lock statement on the session as it is now, outside exec's reconnections; whether it
  // answered true.
  bool lockStatement(const char* sql, const std::string& table) noexcept;
  [[noreturn]] void fail(const std::string& what, const std::string& sql, bool inTransaction, pg_result* r);
  pg_conn* c_ = nullptr;
  mutable std::recursive_mutex statement_;  // one statement at a time on the connection
  std::string uri_, shown_;
  std::vector<std::string> sessionSql_;
  bool lostTransaction_ = false;
  struct TableLock {
    int holders = 0;    // the tables of this connection that hold it (the server counts them too)
    bool lost = false;  // not held by the session now: another counter took it after a reconnection
  };
  std::map<std::string, TableLock> tableLocks_;
  uint64_t session_ = 1;
  uint64_t outer_ = 0, outers_ = 0, outerSession_ = 0;
  std::set<uint64_t> lostOuters_;  // the outer transactions rolled back (few: a cancelled step each)
};

// A transaction on a connection: BEGIN on construction, ROLLBACK on destruction unless
// commit() went through.
class Transaction {
 public:
  explicit Transaction(Connection& c, std::string_view begin = "BEGIN");
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& c_;
  bool open_ = true;
};

}  // namespace store::pg
