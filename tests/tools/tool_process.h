// Runs the built setup tool as the administrator would: arguments, an environment, standard
// input from a pipe or from a pseudo-terminal, and its output and exit code collected.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tools_test {

struct ToolResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out, err;
};

class ToolProcess {
 public:
  enum class Input { Pipe, Terminal };

  // `env` entries NAME=VALUE are added to (or replace those of) this process's environment.
  ToolProcess(const std::vector<std::string>& args, const std::vector<std::string>& env, Input input);
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  void write(std::string_view bytes);
  // Reads standard error until it holds `text`; false when the tool ends first.
  bool waitForError(std::string_view text);
  // Closes the input, collects the rest of the output and waits for the exit.
  ToolResult finish();
  // What the terminal showed (its echo); only with Input::Terminal, after finish().
  const std::string& terminalOutput() const { return terminal_; }

 private:
  bool pump(int timeoutMs);
  void closeInput();

  int pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1, master_ = -1;
  std::string outText_, errText_, terminal_;
};

// The whole run with `input` on a pipe.
ToolResult runTool(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   std::string_view input = {});

}  // namespace tools_test
