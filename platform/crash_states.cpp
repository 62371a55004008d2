// The crash states of one recorded operation: every moment of it, with what was not yet
// flushed kept, lost, or kept in part, sector by sector, as a disk that loses power may.
#include "platform/crash_states.h"

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "platform/files.h"

namespace platform::crash {
namespace {

namespace fs = std::filesystem;

constexpr unsigned long long kSector = 512;

// A name with no slash gives "", the same name folderOf_ has for the root, so a flush of the root
// folder matches changes to top-level names in replay().
std::string parentOf(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// The slash after the prefix is required: "ab/c" is not under "a". A folder is not under itself
// either, so apply() tests name == op.from apart.
bool under(const std::string& name, const std::string& folder) {
  return name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0 && name[folder.size()] == '/';
}

// Never shortens the file. A write past the end leaves zeros in the gap: 2 bytes at offset 5 of a
// 3-byte file give 7 bytes, with bytes 3 and 4 zero.
void put(std::string& file, unsigned long long offset, std::string_view bytes) {
  if (file.size() < offset + bytes.size()) file.resize(size_t(offset + bytes.size()), '\0');
  std::copy(bytes.begin(), bytes.end(), file.begin() + std::ptrdiff_t(offset));
}

}  // namespace

Recorder::Op Recorder::change(Kind kind, int file, unsigned long long offset) {
  Op op;
  op.kind = kind;
  op.file = file;
  op.offset = offset;
  return op;
}

std::string CrashState::describe() const {
  return "сбой питания после " + std::to_string(happened) + " из " + std::to_string(recorded) +
         " изменений, на диске: " + kind;
}

// The snapshot is finished before the watcher is set, since the callbacks number new files by the
// size of initialBytes_ and look names up in live_.
Recorder::Recorder(const fs::path& root) : root_(fs::absolute(root).lexically_normal()) {
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root_).generic_string();
    // Asked first, because is_directory() and is_regular_file() follow a link to its target.
    if (it->is_symlink()) continue;
    if (it->is_directory()) {
      initial_.folders.insert(name);
    } else if (it->is_regular_file()) {
      // A file's number is its index in initialBytes_. It stays with the file through renames and
      // links, so data changes go by number while folder changes go by name.
      initial_.files[name] = int(initialBytes_.size());
      initialBytes_.push_back(readFile(it->path()).value_or(""));
    }
  }
  live_ = initial_;
  before_ = durable::setWatcher(this);
  listening_ = true;
}

Recorder::~Recorder() { stop(); }

// The destructor calls this again after an explicit stop(); the flag keeps that second call from
// putting before_ back over a watcher set in the meantime.
void Recorder::stop() {
  if (!listening_) return;
  durable::setWatcher(before_);
  listening_ = false;
}

size_t Recorder::syncs() const {
  return size_t(std::count_if(ops_.begin(), ops_.end(),
                              [](const Op& op) { return op.kind == Kind::Sync || op.kind == Kind::SyncFolder; }));
}

std::string Recorder::listing() const {
  std::map<int, std::string> names;
  for (const auto& [name, file] : initial_.files) names[file] = name;
  for (const Op& op : ops_)
    if (op.kind == Kind::Create) names[op.file] = op.to;
  std::ostringstream out;
  size_t i = 0;
  for (const Op& op : ops_) {
    out << ++i << ' ';
    switch (op.kind) {
      case Kind::Write: out << "write " << names[op.file] << " @" << op.offset << " +" << op.bytes.size(); break;
      case Kind::Truncate: out << "truncate " << names[op.file] << " " << op.offset; break;
      case Kind::Sync: out << "sync " << names[op.file]; break;
      case Kind::SyncFolder: out << "sync folder '" << op.to << "'"; break;
      case Kind::Create: out << "create " << op.to; break;
      case Kind::Link: out << "link " << op.from << " -> " << op.to; break;
      case Kind::Rename: out << "rename " << op.from << " -> " << op.to; break;
      case Kind::Unlink: out << "unlink " << op.to; break;
      case Kind::MakeFolder: out << "mkdir " << op.to; break;
    }
    out << '\n';
  }
  return out.str();
}

std::string Recorder::inside(const fs::path& path, bool* isRoot) const {
  const fs::path full = fs::absolute(path).lexically_normal();
  const fs::path rel = full.lexically_relative(root_);
  std::string name = rel.generic_string();
  if (!name.empty() && name.back() == '/') name.pop_back();
  if (isRoot) *isRoot = name == ".";
  if (name.empty() || name == "." || name.rfind("..", 0) == 0) return {};
  return name;
}

int Recorder::fileNamed(const std::string& name) {
  auto found = live_.files.find(name);
  if (found != live_.files.end()) return found->second;
  // Made by a change that went round the seam: taken as it is now, as if always there.
  const int file = int(initialBytes_.size());
  initialBytes_.push_back(readFile(root_ / name).value_or(""));
  // Entered in initial_ as well: with live_ alone, replay() would find no name for this number and
  // drop the file's writes.
  initial_.files[name] = file;
  live_.files[name] = file;
  return file;
}

void Recorder::opened(int fd, const fs::path& path, bool created, bool truncated) {
  bool isRoot = false;
  const std::string name = inside(path, &isRoot);
  // The system reuses descriptor numbers, so whatever this one meant before is forgotten, even
  // when the path turns out to be outside the root.
  fileOf_.erase(fd);
  folderOf_.erase(fd);
  if (isRoot || live_.folders.count(name)) {
    if (isRoot || !name.empty()) folderOf_[fd] = isRoot ? std::string() : name;
    return;
  }
  if (name.empty()) return;
  if (created) {
    // A created file gets a fresh number with no bytes and is left out of initial_, so replay()
    // shows it only in states where its Create is applied.
    const int file = int(initialBytes_.size());
    initialBytes_.emplace_back();
    Op op = change(Kind::Create, file);
    op.to = name;
    apply(live_, op);
    ops_.push_back(std::move(op));
    fileOf_[fd] = file;
    return;
  }
  std::error_code ec;
  if (fs::is_directory(root_ / name, ec)) return;  // a folder made round the seam
  const int file = fileNamed(name);
  fileOf_[fd] = file;
  if (truncated) ops_.push_back(change(Kind::Truncate, file, 0));
}

// A descriptor opened before the recording or outside the root has no entry and is passed over.
// The bytes are copied, since the caller's buffer need not outlive the call.
void Recorder::wrote(int fd, unsigned long long offset, std::string_view bytes) {
  auto f = fileOf_.find(fd);
  if (f == fileOf_.end() || bytes.empty()) return;
  Op op = change(Kind::Write, f->second, offset);
  op.bytes = std::string(bytes);
  ops_.push_back(std::move(op));
}

void Recorder::truncated(int fd, unsigned long long length) {
  auto f = fileOf_.find(fd);
  if (f != fileOf_.end()) ops_.push_back(change(Kind::Truncate, f->second, length));
}

// A flush of a file vouches for its data only. Its name needs a flush of the folder holding it,
// which arrives here through a descriptor opened on that folder.
void Recorder::synced(int fd) {
  if (auto f = fileOf_.find(fd); f != fileOf_.end()) {
    ops_.push_back(change(Kind::Sync, f->second));
  } else if (auto d = folderOf_.find(fd); d != folderOf_.end()) {
    Op op = change(Kind::SyncFolder);
    op.to = d->second;
    ops_.push_back(std::move(op));
  }
}

void Recorder::closed(int fd) {
  fileOf_.erase(fd);
  folderOf_.erase(fd);
}

void Recorder::renamed(const fs::path& from, const fs::path& to) {
  Op op = change(Kind::Rename);
  op.from = inside(from);
  op.to = inside(to);
  if (op.from.empty() || op.to.empty()) return;
  if (!live_.folders.count(op.from)) fileNamed(op.from);
  apply(live_, op);
  ops_.push_back(std::move(op));
}

void Recorder::linked(const fs::path& from, const fs::path& to) {
  Op op = change(Kind::Link);
  op.from = inside(from);
  op.to = inside(to);
  if (op.from.empty() || op.to.empty()) return;
  fileNamed(op.from);
  apply(live_, op);
  ops_.push_back(std::move(op));
}

// Descriptors still open on the file keep its number in fileOf_, so writes through them are still
// recorded; replay() drops them in states where no name leads to that number.
void Recorder::removed(const fs::path& path) {
  Op op = change(Kind::Unlink);
  op.to = inside(path);
  if (op.to.empty()) return;
  apply(live_, op);
  ops_.push_back(std::move(op));
}

void Recorder::madeFolder(const fs::path& path) {
  Op op = change(Kind::MakeFolder);
  op.to = inside(path);
  if (op.to.empty()) return;
  apply(live_, op);
  ops_.push_back(std::move(op));
}

// Keeps live_ in step while recording and rebuilds the layouts in replay(), so both follow the
// same rules. A name that is not there is passed over.
void Recorder::apply(Layout& layout, const Op& op) {
  switch (op.kind) {
    case Kind::Create:
      layout.files[op.to] = op.file;
      break;
    case Kind::Link:
      if (auto f = layout.files.find(op.from); f != layout.files.end()) layout.files[op.to] = f->second;
      break;
    case Kind::Unlink:
      layout.files.erase(op.to);
      break;
    case Kind::MakeFolder:
      layout.folders.insert(op.to);
      break;
    case Kind::Rename:
      if (auto f = layout.files.find(op.from); f != layout.files.end()) {
        // The number is copied out before the erase makes f invalid. The target's old entry is
        // overwritten: {"a": 1, "a.tmp": 3} becomes {"a": 3}, and file 1 vanishes unless another
        // name links to it.
        const int file = f->second;
        layout.files.erase(f);
        layout.files[op.to] = file;
      } else if (layout.folders.count(op.from)) {
        Layout moved;
        for (const auto& [name, file] : layout.files)
          moved.files[under(name, op.from) ? op.to + name.substr(op.from.size()) : name] = file;
        for (const std::string& name : layout.folders)
          moved.folders.insert(name == op.from || under(name, op.from) ? op.to + name.substr(op.from.size()) : name);
        layout = std::move(moved);
      }
      break;
    default:
      break;
  }
}

// Each state is built from initial_ and the log, not from the live folder. All chance comes from
// one generator, so the same log and seed draw the same states again.
size_t Recorder::replay(const fs::path& scratch,
                        const std::function<void(const fs::path& root, const CrashState& state)>& check,
                        unsigned randomStates, unsigned seed) const {
  std::mt19937 random(seed);
  std::set<size_t> seen;
  size_t checked = 0;
  const size_t n = ops_.size();
  for (size_t k = 0; k <= n; ++k) {
    // Which of the changes before the cut are surely on the disk: a file's writes once the
    // file was flushed after them; the folders' changes, kept in their order by the file
    // system's journal, up to the last one a flush of its folder came after.
    std::vector<bool> flushed(k, false);
    std::vector<size_t> folderOps;
    size_t folderFlushed = 0;
    for (size_t i = 0; i < k; ++i) {
      const Op& op = ops_[i];
      if (op.dataOp()) {
        // Only a flush after the change and before the cut counts: for write, sync, write with the
        // cut at 3, the first write is flushed and the second is not.
        for (size_t j = i + 1; j < k; ++j)
          if (ops_[j].kind == Kind::Sync && ops_[j].file == op.file) {
            flushed[i] = true;
            break;
          }
      } else if (op.folderOp()) {
        folderOps.push_back(i);
        // A rename changes two folders and is sure only once both have been flushed; for the other
        // changes b is the same as a.
        const std::string a = parentOf(op.to), b = op.kind == Kind::Rename ? parentOf(op.from) : a;
        bool syncedA = false, syncedB = false;
        for (size_t j = i + 1; j < k; ++j)
          if (ops_[j].kind == Kind::SyncFolder) {
            syncedA = syncedA || ops_[j].to == a;
            syncedB = syncedB || ops_[j].to == b;
          }
        // The count takes in the earlier changes too, as the journal keeps their order: create
        // a/x, create b/y, flush of b gives 2, though a was not flushed.
        if (syncedA && syncedB) folderFlushed = folderOps.size();
      }
    }
    // The last unflushed data change of each file, for the state where only it arrived.
    std::map<int, size_t> lastPending;
    for (size_t i = 0; i < k; ++i)
      if (ops_[i].dataOp() && !flushed[i]) lastPending[ops_[i].file] = i;

    struct Variant {
      std::string kind;
      size_t folderCount;
      int mode;  // 0 all, 1 none, 2 last, 3 scattered
    };
    // The third keeps every folder change but only the last unflushed data change of a file, so a
    // rename can be on the disk while earlier writes of the renamed file are missing.
    std::vector<Variant> variants = {{"всё", folderOps.size(), 0},
                                     {"ничего", folderFlushed, 1},
                                     {"последняя запись", folderOps.size(), 2}};
    for (unsigned r = 0; r < randomStates; ++r) {
      std::uniform_int_distribution<size_t> cut(folderFlushed, folderOps.size());
      variants.push_back({"вразброс " + std::to_string(r + 1), cut(random), 3});
    }

    for (const Variant& v : variants) {
      Layout layout = initial_;
      for (size_t i = 0; i < v.folderCount; ++i) apply(layout, ops_[folderOps[i]]);
      std::map<int, std::string> contents;
      for (const auto& [name, file] : layout.files) contents[file] = initialBytes_[size_t(file)];
      for (size_t i = 0; i < k; ++i) {
        const Op& op = ops_[i];
        if (!op.dataOp()) continue;
        auto c = contents.find(op.file);
        // The file has no name in this state: its creation was cut off, or its last name was
        // removed or replaced.
        if (c == contents.end()) continue;
        bool whole = flushed[i] || v.mode == 0 || (v.mode == 2 && lastPending[op.file] == i);
        if (!whole && v.mode != 3) continue;
        if (op.kind == Kind::Truncate) {
          if (whole || random() % 2) c->second.resize(size_t(op.offset), '\0');
          continue;
        }
        if (whole) {
          put(c->second, op.offset, op.bytes);
          continue;
        }
        // Torn: each sector the write touches reaches the disk or not, on its own.
        unsigned long long at = op.offset, end = op.offset + op.bytes.size();
        // 1000 bytes at offset 300 go in three pieces: 300 to 512, 512 to 1024 and 1024 to 1300. A
        // lost piece leaves the old bytes, or zeros when a later one extends the file past it.
        while (at < end) {
          unsigned long long next = std::min(end, (at / kSector + 1) * kSector);
          if (random() % 2)
            put(c->second, at, std::string_view(op.bytes).substr(size_t(at - op.offset), size_t(next - at)));
          at = next;
        }
      }

      std::string shape;
      for (const std::string& folder : layout.folders) shape += "D" + folder + '\n';
      for (const auto& [name, file] : layout.files)
        shape += "F" + name + '\n' + std::to_string(std::hash<std::string>{}(contents[file])) + '\n';
      if (!seen.insert(std::hash<std::string>{}(shape)).second) continue;

      std::error_code ec;
      fs::remove_all(scratch, ec);
      fs::create_directories(scratch);
      for (const std::string& folder : layout.folders) fs::create_directories(scratch / folder);
      for (const auto& [name, file] : layout.files) {
        fs::create_directories((scratch / name).parent_path());
        // Closed at the end of each pass, so the bytes are written out before check() opens the
        // files. Two names of one file become two separate files here.
        std::ofstream out(scratch / name, std::ios::binary | std::ios::trunc);
        out << contents[file];
      }
      check(scratch, CrashState{k, n, v.kind});
      ++checked;
    }
  }
  return checked;
}

}  // namespace platform::crash
