// The listening connection. It only ever runs one fixed statement, LISTEN; everything else is
// reading what the server sends.
#include "store/pg/pg_listener.h"

#include <libpq-fe.h>

namespace store::pg {

Listener::~Listener() {
  if (c_) PQfinish(c_);
}

bool Listener::connect() {
  if (c_) PQfinish(c_);
  const char* keys[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {"3", uri_.c_str(), nullptr};
  c_ = PQconnectdbParams(keys, values, 1);
  if (!c_ || PQstatus(c_) != CONNECTION_OK) return false;
  PGresult* r = PQexec(c_, (std::string("LISTEN ") + kChangesChannel).c_str());
  const bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
  if (r) PQclear(r);
  return ok && PQsetnonblocking(c_, 1) == 0;
}

std::set<std::string> Listener::poll() {
  static const std::set<std::string> kAll{"cass", "client", "rabotniki"};
  if (!c_ || PQstatus(c_) != CONNECTION_OK) {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextTry_) return {};
    nextTry_ = now + std::chrono::seconds(15);
    if (!connect()) return {};
    return kAll;
  }
  std::set<std::string> changed;
  if (!PQconsumeInput(c_)) {
    // The server went away: the next poll connects again and counts everything as changed.
    PQfinish(c_);
    c_ = nullptr;
    return {};
  }
  while (PGnotify* n = PQnotifies(c_)) {
    if (kAll.count(n->extra)) changed.insert(n->extra);
    PQfreemem(n);
  }
  return changed;
}

}  // namespace store::pg
