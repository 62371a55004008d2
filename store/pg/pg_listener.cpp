// The listening connection. It only ever runs one fixed statement, LISTEN; everything else is
// reading what the server sends. The connection is made on a thread of its own with libpq's
// non-blocking connect, so that the thread can be woken and ended at once when the listener
// goes; the poll only ever looks whether it is done.
#include "store/pg/pg_listener.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>

namespace store::pg {

namespace {

using Clock = std::chrono::steady_clock;

// A connection not made within this is given up; the next one is tried after the pause.
constexpr std::chrono::seconds kConnectWait{10};
constexpr std::chrono::seconds kRetryPause{1};

const std::set<std::string>& shopTables() {
  static const std::set<std::string> all{"cass", "client", "rabotniki"};
  return all;
}

// Waits until the connection's socket is ready for `events`; false when the wait ran out, the
// attempt was given up (`wake` readable) or the socket is gone.
bool waitFor(pg_conn* c, short events, int wake, Clock::time_point giveUp) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fds[2] = {{PQsocket(c), events, 0}, {wake, POLLIN, 0}};
    if (fds[0].fd < 0) return false;
    const int n = ::poll(fds, 2, int(left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || fds[1].revents) return false;
    if (n > 0) return true;
  }
}

// A connection that listens on the changes channel, or null.
pg_conn* connectAndListen(const std::string& uri, int wake) {
  const auto giveUp = Clock::now() + kConnectWait;
  const char* keys[] = {"dbname", nullptr};
  const char* values[] = {uri.c_str(), nullptr};
  pg_conn* c = PQconnectStartParams(keys, values, 1);
  if (!c) return nullptr;
  auto failed = [c] {
    PQfinish(c);
    return static_cast<pg_conn*>(nullptr);
  };
  if (PQstatus(c) == CONNECTION_BAD) return failed();
  // As libpq asks: the first step is taken once the socket is writable.
  for (PostgresPollingStatusType s = PGRES_POLLING_WRITING; s != PGRES_POLLING_OK;) {
    if (!waitFor(c, s == PGRES_POLLING_WRITING ? POLLOUT : POLLIN, wake, giveUp)) return failed();
    s = PQconnectPoll(c);
    if (s == PGRES_POLLING_FAILED) return failed();
  }
  if (PQsetnonblocking(c, 1) != 0 || !PQsendQuery(c, (std::string("LISTEN ") + kChangesChannel).c_str()))
    return failed();
  for (int left; (left = PQflush(c)) != 0;)
    if (left < 0 || !waitFor(c, POLLOUT, wake, giveUp)) return failed();
  bool listens = false;
  for (;;) {
    while (!PQisBusy(c)) {
      PGresult* r = PQgetResult(c);
      if (!r) return listens ? c : failed();
      listens = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
    }
    if (!waitFor(c, POLLIN, wake, giveUp) || !PQconsumeInput(c)) return failed();
  }
}

}  // namespace

struct Listener::Attempt {
  std::mutex m;
  bool done = false;
  pg_conn* made = nullptr;  // listening; null when the attempt failed
  int wake[2] = {-1, -1};   // written to when the listener gives the attempt up

  ~Attempt() {
    if (made) PQfinish(made);
    for (int fd : wake)
      if (fd >= 0) ::close(fd);
  }
};

Listener::Listener(std::string uri) : uri_(std::move(uri)) {}

Listener::~Listener() {
  giveUpAttempt();
  if (c_) PQfinish(c_);
}

void Listener::giveUpAttempt() noexcept {
  if (thread_.joinable()) {
    const char wakeUp = 1;
    (void)!::write(attempt_->wake[1], &wakeUp, 1);
    thread_.join();
  }
  attempt_.reset();
}

std::set<std::string> Listener::poll() {
  const auto now = Clock::now();
  if (attempt_) {
    {
      std::lock_guard<std::mutex> lock(attempt_->m);
      if (!attempt_->done) return {};
      c_ = attempt_->made;
      attempt_->made = nullptr;
    }
    thread_.join();
    attempt_.reset();
    if (!c_) {
      nextTry_ = now + kRetryPause;
      return {};
    }
    // Listening from here on, the tables are looked at once: what came before LISTEN shows
    // in that look, what comes after is heard.
    return shopTables();
  }
  if (!c_) {
    if (now < nextTry_) return {};
    nextTry_ = now + kRetryPause;
    auto attempt = std::make_unique<Attempt>();
    if (::pipe2(attempt->wake, O_CLOEXEC) != 0) return {};
    try {
      thread_ = std::thread([a = attempt.get(), uri = uri_] {
        pg_conn* c = connectAndListen(uri, a->wake[0]);
        std::lock_guard<std::mutex> lock(a->m);
        a->made = c;
        a->done = true;
      });
    } catch (const std::system_error&) {
      return {};  // no thread to be had now: tried again after the pause
    }
    attempt_ = std::move(attempt);
    return {};
  }
  if (!PQconsumeInput(c_) || PQstatus(c_) != CONNECTION_OK) {
    // The server went away: the next poll begins a new connection.
    PQfinish(c_);
    c_ = nullptr;
    nextTry_ = now;
    return {};
  }
  std::set<std::string> changed;
  while (PGnotify* n = PQnotifies(c_)) {
    if (shopTables().count(n->extra)) changed.insert(n->extra);
    PQfreemem(n);
  }
  return changed;
}

}  // namespace store::pg
