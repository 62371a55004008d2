// Temporary files and folders of our own programs, locked while they are in use, so that a
// leftover of a killed program can be told from one that another copy is writing right now.
#pragma once

#include <filesystem>
#include <functional>

namespace platform {

// For the maker of a temporary file or folder, right after creating it: takes the lock that
// marks it as in use (held until `fd` is closed), then checks that `path` still names the
// locked file. False when a sweep removed it between the creation and the lock: the caller
// closes `fd` and makes another one.
bool markInUse(int fd, const std::filesystem::path& path);

enum class LeftoverKind { File, Folder };

// Removes `path` when it is provably left over: a regular file (or a folder, with all it
// holds) that is no link, belongs to this user, and whose in-use lock nobody holds. The lock
// is held while it goes, so a maker that locks it afterwards sees it gone. `stillOurs`, when
// given, runs under that lock with the descriptor of `path` and may keep the file (false) or
// do last work first. Never throws; answers whether it was removed.
bool removeLeftover(const std::filesystem::path& path, LeftoverKind kind,
                    const std::function<bool(int fd)>& stillOurs = {}) noexcept;

}  // namespace platform
