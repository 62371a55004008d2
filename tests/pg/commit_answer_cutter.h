// A go-between for a test: the counter connects to the server through it, and when armed it
// drops the connection the moment the server answers a COMMIT, so the commit is made on the
// server and its answer never reaches the counter. Later connections pass as usual.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pg_test {

class CommitAnswerCutter {
 public:
  // Between the test server of `serverUri` (on a Unix socket, `host=FOLDER`) and its own
  // socket in a temporary folder of its own.
  explicit CommitAnswerCutter(const std::string& serverUri);
  ~CommitAnswerCutter();
  CommitAnswerCutter(const CommitAnswerCutter&) = delete;
  CommitAnswerCutter& operator=(const CommitAnswerCutter&) = delete;

  // `uri` (one of the test server's) to go through this go-between.
  std::string through(const std::string& uri) const;
  // The next COMMIT's answer is lost, with its connection.
  void arm() { armed_ = true; }
  // The next COMMIT itself is lost on its way to the server, with its connection.
  void armBeforeCommit() { armedBefore_ = true; }
  // New connections are closed at once while refusing (the server out of reach); those open
  // go on.
  void refuse(bool refusing) { refusing_ = refusing; }
  // How many COMMITs or their answers were lost so far.
  int cut() const { return cut_; }

 private:
  void acceptAll();
  void pass(int client, int server);

  std::string serverDir_, dir_;
  int listener_ = -1;
  std::atomic<bool> stop_{false}, armed_{false}, armedBefore_{false}, refusing_{false};
  std::atomic<int> cut_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> pumps_;
};

}  // namespace pg_test
