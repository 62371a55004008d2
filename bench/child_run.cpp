// A benchmark's own program run again as a child process, read line by line.
#include "bench/child_run.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace bench {

std::string childFolder(int argc, char** argv, const char* flag) {
  if (argc != 3 || std::strcmp(argv[1], flag) != 0) return {};
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // Set before the caller builds its QApplication, which reads it; the final 1 overwrites, so a
  // variable that is set but empty is replaced too.
  if (platform == nullptr || *platform == '\0') setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return argv[2];
}

std::string ownProgram() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

long statusKb(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(name);
  // The colon must follow the name at once, so "VmHWM" matches "VmHWM:  5120 kB" but no longer
  // name; atol skips the blanks and stops at " kB", giving 5120.
  while (std::getline(in, line))
    if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  return -1;
}

// The pipe is closed before the wait: a child still printing then fails its write instead of
// blocking on a full pipe and hanging the wait.
ChildRun::~ChildRun() {
  if (out_ >= 0) close(out_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

bool ChildRun::start(const std::string& program, const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into `words`, which must stay unchanged until the spawn returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go, or readLine would never see the output end.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    pid_ = 0;
    return false;
  }
  out_ = out[0];
  return true;
}

// Read byte by byte, so nothing beyond the newline is lost between calls.
std::string ChildRun::readLine() {
  std::string line;
  char c;
  while (out_ >= 0 && read(out_, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

bool ChildRun::succeeded() {
  if (out_ >= 0) close(out_);
  out_ = -1;
  int status = 0;
  const bool waited = pid_ > 0 && waitpid(pid_, &status, 0) == pid_;
  // Already reaped: the destructor must not wait again, and a second call answers false.
  pid_ = 0;
  return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench
