// libarchive writes and reads the zip; the manifest is ours.
#include "backup/zip_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <map>
#include <memory>
#include <set>

#include "backup/backup_error.h"

namespace backup {

namespace {

// Every entry together, unpacked: far above any shop's tables, far below a zip bomb.
constexpr int64_t kMaxUnpacked = int64_t(2) << 30;

// The result is 64 lowercase digits. sodium_init() may be called each time: it answers 1 when the
// library is already set up, and only a negative value is a failure.
std::string sha256Hex(std::string_view bytes) {
  if (sodium_init() < 0) throw BackupError("Не удалось подготовить проверку архива (libsodium).");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // High half first: the byte 0xA7 gives "a7".
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

std::string manifestOf(const Snapshot& snapshot) {
  std::string text;
  // readArchive() cuts these lines by position: digest at 0 to 63, two spaces, name from 66. It
  // also needs the line break after the last one.
  for (const SnapshotFile& f : snapshot.files) text += sha256Hex(f.bytes) + "  " + f.name + "\n";
  return text;
}

// Names as an archive may carry them: relative, forward slashes, no "." or ".." parts, printable ASCII.
bool safeName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  size_t start = 0;
  // With "Base/cass.DBF" (13 characters) the parts start at 0 and 5, then start becomes 14 and the
  // loop ends. "a//b" yields an empty part and is refused.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  // Refusing control characters also keeps line breaks out of names, which the manifest, read line
  // by line, could not carry.
  for (char c : name)
    if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F || c == '\\') return false;
  return true;
}

struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// `client` is the string given to archive_write_open(). Returning the full length tells libarchive
// that nothing is left to hand over again.
la_ssize_t appendToString(archive*, void* client, const void* buffer, size_t length) {
  static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
  return la_ssize_t(length);
}

// The text belongs to the archive, so it is copied into the exception before unwinding frees `a`.
[[noreturn]] void libraryFailed(archive* a) {
  const char* why = archive_error_string(a);
  throw BackupError(std::string("Не удалось записать архив: ") + (why ? why : "ошибка библиотеки libarchive") + ".");
}

// The size has to be set before the header is written. An empty file is a header alone, and a
// short write counts as a failure.
void addEntry(archive* a, const std::string& name, std::string_view bytes, int64_t modified) {
  std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), name.c_str());
  archive_entry_set_size(entry.get(), la_int64_t(bytes.size()));
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_mtime(entry.get(), time_t(modified), 0);
  if (archive_write_header(a, entry.get()) != ARCHIVE_OK) libraryFailed(a);
  if (!bytes.empty() && archive_write_data(a, bytes.data(), bytes.size()) != la_ssize_t(bytes.size())) libraryFailed(a);
}

}  // namespace

std::string writeArchive(const Snapshot& snapshot) {
  // Declared before `a` so that it outlives it: freeing an archive after an error may still call
  // appendToString().
  std::string out;
  std::unique_ptr<archive, WriteFree> a(archive_write_new());
  if (!a) throw BackupError("Не удалось записать архив: не хватает памяти.");
  // One byte in the last block turns off the padding that would otherwise fill the output up to a
  // whole block.
  if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
      archive_write_set_options(a.get(), "zip:compression=deflate") != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
      archive_write_open(a.get(), &out, nullptr, appendToString, nullptr) != ARCHIVE_OK)
    libraryFailed(a.get());
  // The manifest takes the time of the newest file, or 0 for an empty snapshot.
  int64_t newest = 0;
  for (const SnapshotFile& f : snapshot.files) newest = std::max(newest, f.modified);
  addEntry(a.get(), kManifestName, manifestOf(snapshot), newest);
  for (const SnapshotFile& f : snapshot.files) addEntry(a.get(), f.name, f.bytes, f.modified);
  if (archive_write_close(a.get()) != ARCHIVE_OK) libraryFailed(a.get());
  return out;
}

// Works in two stages: unpack every entry into memory, then hold the set against the manifest.
// Nothing is returned until both have passed.
Snapshot readArchive(std::string_view bytes, const std::string& label) {
  auto damaged = [&](const std::string& why) -> BackupError {
    return BackupError("Архив «" + label + "» повреждён или не является копией магазина (" + why +
                       "); из него ничего не восстановлено.");
  };
  std::unique_ptr<archive, ReadFree> a(archive_read_new());
  if (!a) throw BackupError("Не удалось прочитать архив: не хватает памяти.");
  // The seekable reader starts from the central directory at the end: a cut archive fails at once.
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    const char* why = archive_error_string(a.get());
    throw damaged(why ? why : "это не zip-архив");
  }
  // The map serves the manifest's lookups by name, `inOrder` keeps the archive's order for the
  // result. Each file's bytes are therefore held twice until the return.
  std::map<std::string, std::string> entries;
  std::vector<SnapshotFile> inOrder;
  std::string manifest;
  bool haveManifest = false;
  int64_t unpacked = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // Stricter than libarchive needs: a mere warning is refused too.
    if (rc != ARCHIVE_OK) {
      const char* why = archive_error_string(a.get());
      throw damaged(why ? why : "неверный заголовок");
    }
    const char* path = archive_entry_pathname(entry);
    std::string name = path ? path : "";
    if (!safeName(name)) throw damaged("недопустимое имя «" + name + "»");
    if (archive_entry_filetype(entry) != AE_IFREG) throw damaged("«" + name + "» не файл");
    if (archive_entry_is_encrypted(entry)) throw damaged("«" + name + "» зашифрован");
    std::string data;
    char buffer[65536];
    for (;;) {
      la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        const char* why = archive_error_string(a.get());
        throw damaged("«" + name + "»: " + (why ? why : "ошибка чтения"));
      }
      // Counts bytes really unpacked, over all entries and the manifest, not the sizes the headers
      // claim. Exactly 2147483648 passes; one more is refused before it is stored.
      unpacked += n;
      if (unpacked > kMaxUnpacked) throw damaged("слишком большой");
      data.append(buffer, size_t(n));
    }
    // Kept out of `entries`, since the manifest does not list itself and the final count would not
    // match.
    if (name == kManifestName) {
      if (haveManifest) throw damaged("два списка файлов");
      haveManifest = true;
      manifest = std::move(data);
      continue;
    }
    if (entries.count(name)) throw damaged("файл «" + name + "» дважды");
    entries[name] = data;
    // `data` is moved only after the map has its copy. The time is read now because the next
    // header call reuses the entry.
    inOrder.push_back({name, std::move(data), int64_t(archive_entry_mtime(entry))});
  }
  if (!haveManifest) throw damaged(std::string("нет списка файлов ") + kManifestName);

  std::set<std::string> listed;
  size_t pos = 0;
  while (pos < manifest.size()) {
    size_t end = manifest.find('\n', pos);
    if (end == std::string::npos) throw damaged("список файлов оборван");
    std::string_view line(manifest.data() + pos, end - pos);
    pos = end + 1;
    // 67 is 64 digits, two spaces and at least one character of name. Testing the length first
    // keeps substr() within the line.
    if (line.size() < 67 || line.substr(64, 2) != "  ") throw damaged("неверная строка списка файлов");
    std::string hash(line.substr(0, 64)), name(line.substr(66));
    auto it = entries.find(name);
    if (it == entries.end()) throw damaged("нет файла «" + name + "»");
    if (sha256Hex(it->second) != hash) throw damaged("файл «" + name + "» изменён");
    if (!listed.insert(name).second) throw damaged("файл «" + name + "» дважды в списке");
  }
  // Each listed name was found in `entries` and counted once, so equal sizes mean equal sets. Five
  // entries with four listed are refused here.
  if (listed.size() != entries.size()) throw damaged("в архиве есть файлы вне списка");
  Snapshot out;
  out.files = std::move(inOrder);
  return out;
}

}  // namespace backup
