// Making a shop out of sight and moving it into place. The renames never replace anything:
// what appeared in the shop folder meanwhile is someone else's, and init refuses it.
#include "tools/shop_staging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "platform/durable_io.h"
#include "platform/files.h"
#include "platform/leftovers.h"
#include "platform/system_error_text.h"
#include "tools/setup_error.h"

namespace setup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMark = ".videoprokat-init-";
constexpr size_t kRandomLetters = 6;
constexpr const char* kBase = "Base";
constexpr const char* kRecountFile = "posldate.vip";

std::string inQuotes(const fs::path& p) { return "«" + p.string() + "»"; }

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// `name` is `prefix` followed by the random letters of a staging folder, and nothing else.
bool isStagingName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kRandomLetters || name.substr(0, prefix.size()) != prefix) return false;
  for (char c : name.substr(prefix.size()))
    if (!isAlnum(c)) return false;
  return true;
}

// The name of a staging folder beside the shop folder; none for ".", ".." and the root.
std::string besidePrefix(const fs::path& shopDir) {
  std::string name = shopDir.filename().string();
  if (name.empty() || name == "." || name == "..") return {};
  return "." + name + std::string(kMark);
}

fs::path folderOf(const fs::path& p) { return p.empty() ? fs::path(".") : p; }

bool sameFile(const fs::path& a, const fs::path& b) {
  struct stat x {}, y {};
  return ::lstat(a.c_str(), &x) == 0 && ::lstat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool isFile(const fs::path& p, const ShopStaging::FileId& id) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && st.st_dev == id.device && st.st_ino == id.inode;
}

ShopStaging::FileId idOf(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

bool sameFile(int fd, const fs::path& p) {
  struct stat x {}, y {};
  return ::fstat(fd, &x) == 0 && ::lstat(p.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// rename that fails with EEXIST rather than replace what is at `to`.
int renameNoReplace(const fs::path& from, const fs::path& to) {
  if (platform::durable::renameNoReplace(from, to) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system that cannot be asked not to replace: look first.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return platform::durable::rename(from, to);
}

void syncFolder(const fs::path& dir) {
  (void)platform::durable::syncFolder(folderOf(dir));
}

[[noreturn]] void appeared(const fs::path& shopDir, const fs::path& what) {
  throw SetupError("В папке " + inQuotes(shopDir) + " тем временем появился " + inQuotes(what.filename()) +
                   ": здесь уже есть магазин, а init ничего не перезаписывает. Выберите другую папку.");
}

[[noreturn]] void moveFailed(const fs::path& shopDir, int err) {
  throw SetupError("Не удалось перенести новый магазин в папку " + inQuotes(shopDir) + ": " +
                   platform::systemErrorText(err));
}

// A staging folder inside the shop folder that a kill left between posldate.vip and Base/.
void takeBackHalfMove(const fs::path& shopDir, const fs::path& staging) {
  struct stat st {};
  if (::lstat((staging / kBase).c_str(), &st) != 0) return;  // Base/ went in: the shop is whole
  if (sameFile(staging / kRecountFile, shopDir / kRecountFile)) platform::durable::unlink(shopDir / kRecountFile);
}

}  // namespace

void ShopStaging::sweepEarlier(const fs::path& shopDir) {
  try {
    std::error_code ec;
    if (const std::string prefix = besidePrefix(shopDir); !prefix.empty()) {
      for (fs::directory_iterator it(folderOf(shopDir.parent_path()), ec), end; !ec && it != end; it.increment(ec))
        if (isStagingName(it->path().filename().string(), prefix))
          platform::removeLeftover(it->path(), platform::LeftoverKind::Folder);
    }
    if (!fs::is_directory(shopDir, ec)) return;
    for (fs::directory_iterator it(shopDir, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path staging = it->path();
      if (!isStagingName(staging.filename().string(), kMark)) continue;
      platform::removeLeftover(staging, platform::LeftoverKind::Folder, [&](int) {
        takeBackHalfMove(shopDir, staging);
        return true;
      });
    }
  } catch (...) {
    // What cannot be swept now is swept by a later init.
  }
}

ShopStaging::ShopStaging(fs::path shopDir) : shopDir_(std::move(shopDir)) {
  std::error_code ec;
  inside_ = fs::is_directory(shopDir_, ec);
  const fs::path where = inside_ ? shopDir_ : folderOf(shopDir_.parent_path());
  const std::string prefix = inside_ ? std::string(kMark) : besidePrefix(shopDir_);
  if (prefix.empty()) throw SetupError("Для магазина нужна папка с именем, а не " + inQuotes(shopDir_) + ".");
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (size_t i = 0; i < kRandomLetters; ++i) name += kLetters[letter(random)];
    const fs::path candidate = where / name;
    // Inside a folder that is already there nobody else needs to look into the staging folder;
    // beside it the staging folder becomes the shop folder.
    if (platform::durable::makeFolder(candidate, inside_ ? 0700 : platform::kFolderMode) != 0) {
      if (errno == EEXIST) continue;
      throw SetupError("Не удалось создать папку " + inQuotes(candidate) + ": " + platform::systemErrorText(errno));
    }
    int fd = ::open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      int err = errno;
      ::rmdir(candidate.c_str());
      throw SetupError("Не удалось открыть папку " + inQuotes(candidate) + ": " + platform::systemErrorText(err));
    }
    if (!platform::markInUse(fd, candidate)) {  // swept by another init before it was marked
      ::close(fd);
      continue;
    }
    path_ = candidate;
    fd_ = fd;
    return;
  }
  throw SetupError("Не удалось создать временную папку для магазина в " + inQuotes(where) + ".");
}

ShopStaging::~ShopStaging() {
  if (!kept_) {
    takeBack();
    std::error_code ec;
    if (!movedWhole_) fs::remove_all(path_, ec);
  }
  if (fd_ >= 0) ::close(fd_);
}

void ShopStaging::moveIntoPlace(const std::function<void()>& between) {
  if (!inside_) {
    if (renameNoReplace(path_, shopDir_) != 0) {
      if (errno == EEXIST || errno == ENOTEMPTY) appeared(shopDir_.parent_path(), shopDir_);
      moveFailed(shopDir_, errno);
    }
    movedWhole_ = true;
    syncFolder(shopDir_.parent_path());
    return;
  }
  // posldate.vip first: alone it makes no shop that anyone could start working in, and the
  // staging folder keeps a link to it, which proves to a later sweep whose it is.
  const fs::path recount = shopDir_ / kRecountFile;
  recount_ = idOf(path_ / kRecountFile);
  if (platform::durable::link(path_ / kRecountFile, recount) == 0) {
    recountLinked_ = true;
  } else if (errno == EEXIST) {
    appeared(shopDir_, recount);
  } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == EMLINK) {
    // A file system without hard links (a FAT flash drive).
    if (renameNoReplace(path_ / kRecountFile, recount) != 0) {
      if (errno == EEXIST) appeared(shopDir_, recount);
      moveFailed(shopDir_, errno);
    }
  } else {
    moveFailed(shopDir_, errno);
  }
  recountPlaced_ = true;
  if (between) between();
  base_ = idOf(path_ / kBase);
  if (renameNoReplace(path_ / kBase, shopDir_ / kBase) != 0) {
    if (errno == EEXIST || errno == ENOTEMPTY) appeared(shopDir_, shopDir_ / kBase);
    moveFailed(shopDir_, errno);
  }
  baseMoved_ = true;
  syncFolder(shopDir_);
}

void ShopStaging::keep() {
  kept_ = true;
  std::error_code ec;
  if (inside_) fs::remove_all(path_, ec);  // only the link to posldate.vip is left in it
}

// Every step back checks that what it moves is still what was moved in.
void ShopStaging::takeBack() noexcept {
  if (movedWhole_) {
    if (sameFile(fd_, shopDir_) && platform::durable::rename(shopDir_, path_) == 0) movedWhole_ = false;
    return;
  }
  if (baseMoved_ && isFile(shopDir_ / kBase, base_) &&
      renameNoReplace(shopDir_ / kBase, path_ / kBase) == 0)
    baseMoved_ = false;
  if (recountPlaced_ && !baseMoved_ && isFile(shopDir_ / kRecountFile, recount_)) {
    const fs::path recount = shopDir_ / kRecountFile;
    if (recountLinked_) platform::durable::unlink(recount);
    else renameNoReplace(recount, path_ / kRecountFile);
    recountPlaced_ = false;
  }
}

}  // namespace setup
