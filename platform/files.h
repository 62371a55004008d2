// File services: whole-file replacement that a crash cannot tear, the rights of the files
// and folders we make, DOS attributes as Samba keeps them, and finding a file whatever the
// case of its name.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A failed file operation; what() names the file and the system's reason, in Russian.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Не удалось записать файл X: причина" built from errno.
[[noreturn]] void throwFileError(std::string_view action, const std::filesystem::path& path, int err);

// The rights of what the shop's programs create: only the owner writes, other local users
// at most read, and a secret file (the employees' password hashes) only its owner reads. The
// umask can take more away, never add.
inline constexpr unsigned kFileMode = 0644;
inline constexpr unsigned kSecretFileMode = 0600;
inline constexpr unsigned kFolderMode = 0755;

// The rights a rewritten file takes from the one it replaces: the same, except that a file
// every user could write (made under umask 000) is no longer writable by anyone but its owner.
unsigned keptMode(unsigned oldMode);
// The rights of a new file that holds what `file` holds (an index beside its table): read by
// whom `file` is read, written by the owner only. kFileMode when `file` cannot be seen.
unsigned companionMode(const std::filesystem::path& file);
// Takes every right of other users from a file of ours that a shop made before these rights
// were set left readable, through a link to it too; nothing for another user's file or a missing one.
void keepFromOthers(const std::filesystem::path& file);

// Makes the folder with kFolderMode; false (and no error) when it is there already.
bool createFolder(const std::filesystem::path& dir, std::error_code& ec);
// The same for the folder and each missing folder above it.
void createFolders(const std::filesystem::path& dir, std::error_code& ec);

// Replaces `path` whole: writes a temporary file beside it, flushes it to disk and renames it
// over the old one, so the file is either the old one or the new one, never half of either.
// Keeps the DOS attributes and the rights (see keptMode) the old file had; a new file gets
// `newFileMode`. The temporary file is ".NAME.tmp-PID-N-R", in use (platform/leftovers.h)
// while it is written. Throws FileError.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         unsigned newFileMode = kFileMode);
// The same for a file too large to hold whole: `produce` hands its bytes, piece after piece
// in file order, to the writer it is given.
void writeFileAtomically(const std::filesystem::path& path,
                         const std::function<void(const std::function<void(std::string_view)>& write)>& produce,
                         unsigned newFileMode = kFileMode);

// Removes the file, the folder's change on the disk when it returns; a file that is not
// there is no failure. Throws FileError.
void removeFile(const std::filesystem::path& path);

// The whole file, or nullopt when it does not exist. Throws FileError on other failures.
std::optional<std::string> readFile(const std::filesystem::path& path);

enum DosAttribute : unsigned {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kArchive = 0x20,
};

// Sets the attributes in the user.DOSATTRIB extended attribute that Samba reads, so the file
// shows as hidden to a Windows machine on the shop network. Skipped silently where the file
// system has no extended attributes. Throws FileError on other failures.
void setDosAttributes(const std::filesystem::path& path, unsigned attributes);
// The attributes stored for the file, 0 when none are stored or they cannot be read.
unsigned dosAttributes(const std::filesystem::path& path);

// Reads `length` bytes at `offset` of an open file into `into`, fewer only where the file
// ends; answers how many, or -1 with errno set when the system refuses.
long long readFullyAt(int fd, char* into, size_t length, unsigned long long offset);

// The entry of `dir` whose name equals `name` without regard to ASCII letter case (a table
// copied from another machine may be "CASS.DBF" or "cass.dbf"); the exact name is preferred.
// Returns dir / name when there is none.
std::filesystem::path findNoCase(const std::filesystem::path& dir, std::string_view name);

}  // namespace platform
