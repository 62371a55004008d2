// Hears which of the shop's tables the other counters changed: the database tells every
// commit that changed one (LISTEN/NOTIFY), and the counter takes the changes into its open
// tables, so its lists show them within a moment without the cashier pressing anything.
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>

struct pg_conn;

namespace store::pg {

inline constexpr const char* kChangesChannel = "videoprokat_changes";

class Listener {
 public:
  // Connects when first polled; never throws.
  explicit Listener(std::string uri);
  // Gives up a connection still being made (at once: its thread is woken).
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The tables (cass, client, rabotniki) changed since the last poll, without waiting: the
  // counter's window polls it from its timer, so a server that is slow to answer or out of
  // reach never holds the window up. The connection and its LISTEN are made on a thread of
  // their own, handed over to the poll once listening; from then every table counts as
  // changed once, since what other counters wrote meanwhile was not heard. Empty while the
  // server cannot be reached.
  std::set<std::string> poll();

  // A connection is being made: the polls meanwhile return at once.
  bool connecting() const { return attempt_ != nullptr; }
  // It listens: another counter's commit is heard at the next poll.
  bool listening() const { return c_ != nullptr; }

 private:
  struct Attempt;
  void giveUpAttempt() noexcept;

  std::string uri_;
  pg_conn* c_ = nullptr;  // listening
  std::unique_ptr<Attempt> attempt_;  // being made on thread_
  std::thread thread_;
  // A server that could not be reached is tried again only after a pause.
  std::chrono::steady_clock::time_point nextTry_{};
};

}  // namespace store::pg
