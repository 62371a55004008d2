// Forked children for the fault tests.
#include "tests/faults/child_process.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace faults {

// Forks a child that runs the body, sends its message back through a pipe and leaves by _exit,
// while the parent reads the pipe to its end, then waits and fills in the result. runAsNobody puts
// two steps ahead of the body, dropRoot and then an access check, each with its own exit code.
ChildResult runInChild(const std::function<int(std::string& message)>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string message;
    int code = 99;
    try {
      code = body(message);
    } catch (const std::exception& e) {
      message = std::string("unexpected exception: ") + e.what();
    } catch (...) {
      message = "unexpected exception";
    }
    size_t done = 0;
    while (done < message.size()) {
      ssize_t n = write(fds[1], message.data() + done, message.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    _exit(code);  // no exit handlers: the parent's test owns them
  }
  // With its own write end open, the parent would never see the end of the pipe and the read loop
  // would hang.
  close(fds[1]);
  ChildResult result;
  char buf[1024];
  // Read before waiting: a child whose message overfills the pipe blocks in write until it is
  // read, so waitpid first would hang both.
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.message.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

bool dropRoot() {
  if (geteuid() != 0) return true;
  // The user id goes last: once root is given up, the groups can no longer be changed.
  return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

ChildResult runAsNobody(const std::filesystem::path& reach, int how,
                        const std::function<int(std::string& message)>& body) {
  return runInChild([&](std::string& message) {
    if (!dropRoot()) {
      message = "cannot become the user nobody";
      return 3;
    }
    if (access(reach.c_str(), how) != 0) {
      message = "the test folder is out of reach of the user nobody (set TMPDIR to a folder it can enter)";
      return 4;
    }
    return body(message);
  });
}

// Looks for the UTF-8 pairs of Russian letters: А to п are D0 90 to D0 BF, р to я are D1 80 to D1
// 8F, Ё is D0 81 and ё is D1 91.
bool hasCyrillic(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
    if ((a == 0xD0 && b >= 0x90) || (a == 0xD1 && b <= 0x8F) || (a == 0xD0 && b == 0x81) || (a == 0xD1 && b == 0x91))
      return true;
  }
  return false;
}

}  // namespace faults
