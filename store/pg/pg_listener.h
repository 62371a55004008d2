// Hears which of the shop's tables the other counters changed: the database tells every
// commit that changed one (LISTEN/NOTIFY), and the counter takes the changes into its open
// tables, so its lists show them within a moment without the cashier pressing anything.
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>

struct pg_conn;

namespace store::pg {

inline constexpr const char* kChangesChannel = "videoprokat_changes";

class Listener {
 public:
  // Connects when first polled; never throws.
  explicit Listener(std::string uri) : uri_(std::move(uri)) {}
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The tables (cass, client, rabotniki) changed since the last poll, without waiting. After
  // the connection was (re)made every table counts as changed, since what came meanwhile was
  // not heard. Empty while the server cannot be reached.
  std::set<std::string> poll();

 private:
  bool connect();
  std::string uri_;
  pg_conn* c_ = nullptr;
  // A server that cannot be reached is tried again only now and then: each try may wait
  // for the connection's timeout, and the counter's window waits with it.
  std::chrono::steady_clock::time_point nextTry_{};
};

}  // namespace store::pg
