// fork and exec of the setup tool with pipes (and a pseudo-terminal when asked), read with
// poll so that neither side blocks the other.
#include "tests/tools/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tools_test {

namespace {

// Long enough for a slow sanitizer build; only a hung tool ever waits this long.
constexpr int kPatienceMs = 120000;

void makePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

bool readSome(int& fd, std::string& into) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    into.append(buf, size_t(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  close(fd);  // EOF, or EIO from a pty whose other side has gone
  fd = -1;
  return false;
}

}  // namespace

ToolProcess::ToolProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         Input input) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const std::string& ours : env) {
      if (entry.substr(0, entry.find('=') + 1) == ours.substr(0, ours.find('=') + 1)) replaced = true;
    }
    if (!replaced) environment.emplace_back(entry);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int inPipe[2] = {-1, -1}, outPipe[2], errPipe[2];
  int slave = -1;
  if (input == Input::Terminal) {
    if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
  } else {
    makePipe(inPipe);
  }
  makePipe(outPipe);
  makePipe(errPipe);

  // A tool that stops reading early must not kill the test with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    std::signal(SIGPIPE, SIG_DFL);
    if (input == Input::Terminal) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, STDIN_FILENO);
    } else {
      dup2(inPipe[0], STDIN_FILENO);
    }
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (input == Input::Terminal) {
    close(slave);
  } else {
    close(inPipe[0]);
    in_ = inPipe[1];
  }
  close(outPipe[1]);
  close(errPipe[1]);
  out_ = outPipe[0];
  err_ = errPipe[0];
}

ToolProcess::~ToolProcess() {
  for (int fd : {in_, out_, err_, master_}) {
    if (fd >= 0) close(fd);
  }
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void ToolProcess::write(std::string_view bytes) {
  int fd = master_ >= 0 ? master_ : in_;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;  // the tool has gone; its exit code tells the rest
    bytes.remove_prefix(size_t(n));
  }
}

bool ToolProcess::pump(int timeoutMs) {
  pollfd fds[3];
  int* owners[3];
  std::string* sinks[3];
  nfds_t n = 0;
  for (auto [fd, sink] : {std::pair{&out_, &outText_}, std::pair{&err_, &errText_}, std::pair{&master_, &terminal_}}) {
    if (*fd < 0) continue;
    fds[n] = pollfd{*fd, POLLIN, 0};
    owners[n] = fd;
    sinks[n] = sink;
    ++n;
  }
  if (n == 0) return false;
  int r = poll(fds, n, timeoutMs);
  if (r <= 0) return r < 0 && errno == EINTR;
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].revents) readSome(*owners[i], *sinks[i]);
  }
  return true;
}

bool ToolProcess::waitForError(std::string_view text) {
  while (errText_.find(text) == std::string::npos) {
    if (err_ < 0 || !pump(kPatienceMs)) return false;
  }
  return true;
}

void ToolProcess::closeInput() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

ToolResult ToolProcess::finish() {
  closeInput();
  // The pty master stays open until the tool is gone: closing it would hang up the tool.
  while (out_ >= 0 || err_ >= 0) {
    if (!pump(kPatienceMs)) break;
  }
  ToolResult result;
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
    pid_ = -1;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  if (master_ >= 0) {
    fcntl(master_, F_SETFL, O_NONBLOCK);
    char buf[4096];
    ssize_t k;
    while ((k = read(master_, buf, sizeof buf)) > 0) terminal_.append(buf, size_t(k));
  }
  result.out = outText_;
  result.err = errText_;
  return result;
}

ToolResult runTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   std::string_view input) {
  ToolProcess p(args, env, ToolProcess::Input::Pipe);
  p.write(input);
  return p.finish();
}

}  // namespace tools_test
