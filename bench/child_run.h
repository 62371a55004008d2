// A benchmark's own program started again as a child process, its standard output read line by
// line: the start and the sign-in are measured in a fresh process each time, as the shop starts
// the program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// The shop folder a child run was started for, when `argv` is "PROGRAM FLAG FOLDER"; empty
// otherwise. A child with no platform chosen draws offscreen.
std::string childFolder(int argc, char** argv, const char* flag);
// This program's own file, to start it again as a child.
std::string ownProgram();

// One line of /proc/self/status in kilobytes ("VmHWM", "RssAnon", "RssFile"); -1 without it.
long statusKb(const char* name);

class ChildRun {
 public:
  ChildRun() = default;
  ~ChildRun();
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  // Starts `program` with the arguments after its name; false when it could not be started.
  bool start(const std::string& program, const std::vector<std::string>& arguments);
  // The next line the child prints, without its end; empty once its output has ended.
  std::string readLine();
  // Waits for the child to end: true when it exited with 0.
  bool succeeded();

 private:
  pid_t pid_ = 0;
  int out_ = -1;
};

}  // namespace bench
