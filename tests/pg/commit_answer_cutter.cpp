/*
 * Relays bytes between clients of a temporary Unix socket and the test server's socket. One thread
 * accepts connections and gives each a thread of its own, which passes both directions until
 * either side closes, a COMMIT is cut or stop_ is set. The armed flags are shared by these
 * threads, so an atomic exchange lets just one connection take each arming.
 */
#include "tests/pg/commit_answer_cutter.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace pg_test {

namespace {

const char kSocket[] = "/.s.PGSQL.5432";

// Takes the text between "host=" and the next '&' or the end, undecoded: "host=/tmp/pg&user=x"
// gives "/tmp/pg".
std::string hostOf(const std::string& uri) {
  const size_t at = uri.find("host=");
  if (at == std::string::npos) throw std::runtime_error("the test server's URI names no host folder: " + uri);
  const size_t end = uri.find('&', at);
  return uri.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

sockaddr_un addressOf(const std::string& dir) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string path = dir + kSocket;
  // A path as long as sun_path is refused too, since the copy below includes the closing nul.
  if (path.size() >= sizeof a.sun_path) throw std::runtime_error("socket path too long: " + path);
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return a;
}

bool sendAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error instead of a SIGPIPE that would end the test process.
    const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

CommitAnswerCutter::CommitAnswerCutter(const std::string& serverUri) : serverDir_(hostOf(serverUri)) {
  char tmpl[] = "/tmp/vp-cut.XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("no temporary folder");
  dir_ = tmpl;
  listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a = addressOf(dir_);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 64) != 0)
    throw std::runtime_error("the go-between cannot listen in " + dir_);
  // Started last: the thread uses the listening socket, and clients can already queue on it.
  acceptor_ = std::thread([this] { acceptAll(); });
}

CommitAnswerCutter::~CommitAnswerCutter() {
  // The acceptor is joined first because it adds to pumps_; after that the vector no longer
  // changes and can be walked without the lock.
  stop_ = true;
  acceptor_.join();
  for (std::thread& t : pumps_) t.join();
  ::close(listener_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string CommitAnswerCutter::through(const std::string& uri) const {
  const std::string from = "host=" + serverDir_;
  const size_t at = uri.find(from);
  if (at == std::string::npos) throw std::runtime_error("not a URI of the test server: " + uri);
  return uri.substr(0, at) + "host=" + dir_ + uri.substr(at + from.size());
}

void CommitAnswerCutter::acceptAll() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 50 ms timeout bounds how long a quiet socket delays noticing stop_.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    if (refusing_) {
      ::close(client);
      continue;
    }
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = addressOf(serverDir_);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(client);
      if (server >= 0) ::close(server);
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pumps_.emplace_back([this, client, server] { pass(client, server); });
  }
}

// The client's bytes go on as they come (a COMMIT held back when so armed); the server's go on message by message (a type byte,
// then a big-endian length that counts itself), so that a COMMIT's CommandComplete can be
// held back whole.
void CommitAnswerCutter::pass(int client, int server) {
  std::string fromServer;
  char buf[65536];
  bool open = true;
  while (open && !stop_) {
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(p, 2, 50) <= 0) continue;
    if (p[0].revents) {
      const ssize_t n = ::recv(client, buf, sizeof buf, 0);
      // The client's COMMIT comes as one burst that opens with its Parse: 'P', the length, an
      // unnamed statement (a nul), "COMMIT" and a nul.
      static const char kCommit[] = {'\0', 'C', 'O', 'M', 'M', 'I', 'T', '\0'};
      // Five bytes, the type and the length, precede the statement name. The exchange comes last,
      // so other traffic leaves the flag armed.
      if (n > 5 + ssize_t{sizeof kCommit} && buf[0] == 'P' && std::memcmp(buf + 5, kCommit, sizeof kCommit) == 0 &&
          armedBefore_.exchange(false)) {
        ++cut_;
        open = false;
      } else {
        open = n > 0 && sendAll(server, buf, static_cast<size_t>(n));
      }
    }
    if (open && p[1].revents) {
      const ssize_t n = ::recv(server, buf, sizeof buf, 0);
      open = n > 0;
      if (open) fromServer.append(buf, static_cast<size_t>(n));
      size_t done = 0;
      while (open && fromServer.size() - done >= 5) {
        const auto* m = reinterpret_cast<const unsigned char*>(fromServer.data() + done);
        const uint32_t length = (uint32_t{m[1]} << 24) | (uint32_t{m[2]} << 16) | (uint32_t{m[3]} << 8) | m[4];
        // The length leaves out the type byte, so a whole message takes 1 + length bytes; an
        // incomplete one waits for the next recv.
        if (fromServer.size() - done < 1 + size_t{length}) break;
        // sizeof "COMMIT" is 7 with its nul, so the length must be 11.
        const bool commitAnswer = m[0] == 'C' && length == 4 + sizeof "COMMIT" &&
                                  std::memcmp(m + 5, "COMMIT", sizeof "COMMIT") == 0;
        // Messages ahead of this answer have already been sent on; it and whatever follows are
        // dropped.
        if (commitAnswer && armed_.exchange(false)) {
          ++cut_;
          open = false;
          break;
        }
        open = sendAll(client, fromServer.data() + done, 1 + size_t{length});
        done += 1 + size_t{length};
      }
      fromServer.erase(0, done);
    }
  }
  ::shutdown(client, SHUT_RDWR);
  ::shutdown(server, SHUT_RDWR);
  ::close(client);
  ::close(server);
}

}  // namespace pg_test
