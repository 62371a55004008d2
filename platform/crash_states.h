// For tests of what a power cut leaves: records every change one operation makes to the files
// under a folder (through platform/durable_io.h), then lays out, one after another, the folders
// a power cut at each moment of it may leave, for the test to open and check.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/durable_io.h"

namespace platform::crash {

// One folder a power cut may leave.
struct CrashState {
  size_t happened = 0;  // the recorded changes made before the power went
  size_t recorded = 0;  // all of them: happened == recorded is a cut after the operation returned
  // What reached the disk of what was not yet flushed: "всё" (as a kill leaves it), "ничего"
  // (only what was flushed), "последняя запись", or "вразброс N" (sectors of 512 bytes kept
  // or lost at random, folder changes cut at a random point).
  std::string kind;
  bool afterReturn() const { return happened == recorded; }
  std::string describe() const;
};

class Recorder : public durable::Watcher {
 public:
  // Takes the files under `root` as they are (all of them on the disk) and listens until
  // stop() or the end.
  explicit Recorder(const std::filesystem::path& root);
  ~Recorder() override;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  void stop();

  size_t recorded() const { return ops_.size(); }
  // The recorded changes, one a line, for a failure's message.
  std::string listing() const;
  // How many of the recorded changes were flushes of a file or a folder.
  size_t syncs() const;

  // Lays out each distinct state in `scratch` (emptied first) and calls `check` with it; the
  // layout has the recorded folder's shape under `scratch`. `randomStates` scattered states
  // are tried for each moment. Answers the number of distinct states checked.
  size_t replay(const std::filesystem::path& scratch,
                const std::function<void(const std::filesystem::path& root, const CrashState& state)>& check,
                unsigned randomStates = 4, unsigned seed = 1) const;

  // durable::Watcher
  void opened(int fd, const std::filesystem::path& path, bool created, bool truncated) override;
  void wrote(int fd, unsigned long long offset, std::string_view bytes) override;
  void truncated(int fd, unsigned long long length) override;
  void synced(int fd) override;
  void closed(int fd) override;
  void renamed(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void linked(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void removed(const std::filesystem::path& path) override;
  void madeFolder(const std::filesystem::path& path) override;

 private:
  enum class Kind { Write, Truncate, Sync, SyncFolder, Create, Link, Rename, Unlink, MakeFolder };
  struct Op {
    Kind kind = Kind::Write;
    int file = -1;  // Write, Truncate, Sync, Create
    unsigned long long offset = 0;  // Write; the length for Truncate
    std::string bytes;
    std::string from, to;  // names relative to the root; Create and MakeFolder use `to`
    bool dataOp() const { return kind == Kind::Write || kind == Kind::Truncate; }
    bool folderOp() const {
      return kind == Kind::Create || kind == Kind::Link || kind == Kind::Rename || kind == Kind::Unlink ||
             kind == Kind::MakeFolder;
    }
  };
  static Op change(Kind kind, int file = -1, unsigned long long offset = 0);
  struct Layout {
    std::map<std::string, int> files;  // name -> file
    std::set<std::string> folders;
  };

  // The name relative to the root, or empty when the path is outside it (or is the root).
  std::string inside(const std::filesystem::path& path, bool* isRoot = nullptr) const;
  int fileNamed(const std::string& name);
  static void apply(Layout& layout, const Op& op);

  std::filesystem::path root_;
  bool listening_ = false;
  durable::Watcher* before_ = nullptr;
  std::vector<std::string> initialBytes_;  // by file
  Layout initial_, live_;
  std::map<int, int> fileOf_;          // open descriptor -> file
  std::map<int, std::string> folderOf_;  // open descriptor of a folder -> its name ("" the root)
  std::vector<Op> ops_;
};

}  // namespace platform::crash
