// Runs a piece of a test in a forked child, for the faults a child can suffer alone: a kill,
// a file size limit, the rights of an unprivileged user.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace faults {

struct ChildResult {
  int exitCode = -1;    // -1 when the child did not exit by itself
  int signal = 0;       // the signal that ended it, 0 when it exited
  std::string message;  // what the child sent back
};

// Runs `body` in a child; its return value is the exit code and `message` goes back to the
// parent. The child never returns into the test.
ChildResult runInChild(const std::function<int(std::string& message)>& body);

// In a child: when running as root, becomes the user nobody so that file permissions apply.
// False when that fails.
bool dropRoot();

// Runs `body` in a child as the user nobody (when running as root), once nobody is seen to
// reach `reach` with `how` (access(2): X_OK for a folder, R_OK for a file). Exit code 3 when
// the user cannot be changed, 4 when the test folder is out of nobody's reach.
ChildResult runAsNobody(const std::filesystem::path& reach, int how,
                        const std::function<int(std::string& message)>& body);

// True when `text` holds a Cyrillic letter: the store's messages are Russian.
bool hasCyrillic(const std::string& text);

}  // namespace faults
