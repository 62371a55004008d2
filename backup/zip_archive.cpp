// libarchive writes and reads the zip; the manifest is ours.
#include "backup/zip_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <deque>
#include <map>
#include <memory>
#include <set>

#include "backup/backup_error.h"

namespace backup {

namespace {

// Every entry together, unpacked: far above any shop's tables, far below a zip bomb.
constexpr int64_t kMaxUnpacked = int64_t(2) << 30;

std::string sha256Hex(std::string_view bytes) {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure and repeated calls are fine.
  if (sodium_init() < 0) throw BackupError("Не удалось подготовить проверку архива (libsodium).");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // High half of the byte first: 0xA7 becomes "a7". The manifest check compares these strings
    // exactly, so Sha256::hex must produce the same lower-case form.
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

// One line per file: 64 hex digits, two spaces, the name, a newline. readEntries cuts the line at
// these fixed positions, so the two must change together.
std::string manifestOf(const Snapshot& snapshot) {
  std::string text;
  for (const SnapshotFile& f : snapshot.files) text += sha256Hex(f.bytes) + "  " + f.name + "\n";
  return text;
}

// Names as an archive may carry them: relative, forward slashes, no "." or ".." parts, printable ASCII.
bool safeName(std::string_view name) {
  // A slash at either end is refused first; the loop then checks each part between slashes.
  // "Base/cass.DBF" gives "Base" and "cass.DBF", then start is 14, past the size of 13, and the
  // loop ends. "a//b" fails on its empty middle part.
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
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

// Called by libarchive with each finished block of the zip; client is the string given to
// archive_write_open. Returning the full length reports that everything was taken.
la_ssize_t appendToString(archive*, void* client, const void* buffer, size_t length) {
  static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
  return la_ssize_t(length);
}

// The library's text belongs to the archive object, so it is copied into the exception before
// unwinding frees that object. It may be null, hence the fallback.
[[noreturn]] void libraryFailed(archive* a) {
  const char* why = archive_error_string(a);
  throw BackupError(std::string("Не удалось записать архив: ") + (why ? why : "ошибка библиотеки libarchive") + ".");
}

void addEntry(archive* a, const std::string& name, std::string_view bytes, int64_t modified) {
  std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  archive_entry_set_pathname(entry.get(), name.c_str());
  // The size is set before the header is written, and exactly that many bytes must follow; a
  // shorter count from archive_write_data is treated as a failure.
  archive_entry_set_size(entry.get(), la_int64_t(bytes.size()));
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_mtime(entry.get(), time_t(modified), 0);
  if (archive_write_header(a, entry.get()) != ARCHIVE_OK) libraryFailed(a);
  if (!bytes.empty() && archive_write_data(a, bytes.data(), bytes.size()) != la_ssize_t(bytes.size())) libraryFailed(a);
}

}  // namespace

std::string writeArchive(const Snapshot& snapshot) {
  // Declared before the archive handle so that it is destroyed after it: freeing an archive that
  // is still open, as when an exception leaves early, may still write into this string.
  std::string out;
  std::unique_ptr<archive, WriteFree> a(archive_write_new());
  if (!a) throw BackupError("Не удалось записать архив: не хватает памяти.");
  if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK ||
      archive_write_set_options(a.get(), "zip:compression=deflate") != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(a.get(), 1) != ARCHIVE_OK ||
      archive_write_open(a.get(), &out, nullptr, appendToString, nullptr) != ARCHIVE_OK)
    libraryFailed(a.get());
  // The manifest has no time of its own and takes that of the newest file, so it depends on the
  // snapshot alone and not on the clock.
  int64_t newest = 0;
  for (const SnapshotFile& f : snapshot.files) newest = std::max(newest, f.modified);
  addEntry(a.get(), kManifestName, manifestOf(snapshot), newest);
  for (const SnapshotFile& f : snapshot.files) addEntry(a.get(), f.name, f.bytes, f.modified);
  // Closing writes the zip's central directory into out, so the string is a complete archive only
  // after this succeeds.
  if (archive_write_close(a.get()) != ARCHIVE_OK) libraryFailed(a.get());
  return out;
}

namespace {

// The same digest as sha256Hex, but fed piece by piece, so an entry need not be held whole in
// memory.
class Sha256 {
 public:
  Sha256() {
    if (sodium_init() < 0) throw BackupError("Не удалось подготовить проверку архива (libsodium).");
    crypto_hash_sha256_init(&state_);
  }
  void add(std::string_view bytes) {
    crypto_hash_sha256_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  // Finalising uses up the state: call it once, after the last add().
  std::string hex() {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state_, digest);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
      out += digits[b >> 4];
      out += digits[b & 15];
    }
    return out;
  }

 private:
  crypto_hash_sha256_state state_;
};

// ASCII is enough here, because safeName has already refused names with any other letters.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// The manifest is a line per file: far below this for any shop.
constexpr uint64_t kMaxManifest = 1 << 20;

// Every entry of an opened archive through the sinks, then the manifest's check.
void readEntries(archive* a, const std::string& label, const OpenSink& open, const LimitOf& limitOf,
                 uint64_t totalLimit) {
  // Builds the error and leaves the throw to the caller. Its text says that nothing was restored,
  // so code using the sinks must put nothing in place until readEntries has returned.
  auto damaged = [&](const std::string& why) -> BackupError {
    return BackupError("Архив «" + label + "» повреждён или не является копией магазина (" + why +
                       "); из него ничего не восстановлено.");
  };
  std::map<std::string, std::string> hashes;    // entry name -> its SHA-256
  std::map<std::string, std::string> noCase;    // lower-case name -> the name
  std::string manifest;
  bool haveManifest = false;
  uint64_t unpacked = 0;
  std::vector<char> buffer(65536);
  for (;;) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) break;
    // Warnings are refused along with errors: only a clean ARCHIVE_OK lets an entry through.
    if (rc != ARCHIVE_OK) {
      const char* why = archive_error_string(a);
      throw damaged(why ? why : "неверный заголовок");
    }
    const char* path = archive_entry_pathname(entry);
    std::string name = path ? path : "";
    if (!safeName(name)) throw damaged("недопустимое имя «" + name + "»");
    // Folder entries are refused too, so an archive may hold only regular files, with folders
    // appearing just as parts of their names.
    if (archive_entry_filetype(entry) != AE_IFREG) throw damaged("«" + name + "» не файл");
    if (archive_entry_is_encrypted(entry)) throw damaged("«" + name + "» зашифрован");
    const bool isManifest = name == kManifestName;
    // The manifest is kept out of hashes, since it does not list itself, so its repetition needs a
    // flag of its own.
    if (isManifest ? haveManifest : hashes.count(name) != 0)
      throw damaged(isManifest ? std::string("два списка файлов") : "файл «" + name + "» дважды");
    // On a disk that ignores case (a copy on a Windows share, a USB stick) the two would be one file.
    auto [same, fresh] = noCase.emplace(lowerAscii(name), name);
    if (!fresh)
      throw damaged("файлы «" + same->second + "» и «" + name + "» различаются только регистром букв");

    // open may return null to skip an entry's contents; the entry is still measured, hashed and
    // checked against the manifest.
    std::unique_ptr<EntrySink> sink = isManifest ? nullptr : open(name, int64_t(archive_entry_mtime(entry)));
    Sha256 sha;
    std::string head;
    uint64_t limit = isManifest ? kMaxManifest : 0;
    bool judged = isManifest;
    uint64_t size = 0;
    // Runs once per file, when the head is full or the entry has ended. No byte reaches the sink
    // before this: the head is held back, judged, then handed over. Without limitOf only the total
    // limit applies; a limit of 0 means the file is refused, with why as the reason.
    auto judge = [&] {
      EntryLimit l = limitOf ? limitOf(name, head) : EntryLimit{totalLimit, {}};
      if (l.bytes == 0) throw damaged("«" + name + "»: " + (l.why.empty() ? "не годится" : l.why));
      limit = l.bytes;
      judged = true;
      // size already counts the whole current piece, including what lies beyond the head, so an
      // oversized file is stopped before its sink gets anything.
      if (size > limit) throw damaged("«" + name + "» слишком большой");
      if (sink) sink->take(head);
    };
    for (;;) {
      la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
      if (n == 0) break;
      if (n < 0) {
        const char* why = archive_error_string(a);
        throw damaged("«" + name + "»: " + (why ? why : "ошибка чтения"));
      }
      std::string_view piece(buffer.data(), size_t(n));
      size += uint64_t(n);
      unpacked += uint64_t(n);
      // Counts the bytes really unpacked, over all entries and the manifest, and not the sizes the
      // archive declares.
      if (unpacked > totalLimit) throw damaged("распакованные файлы слишком велики для магазина");
      if (judged && size > limit) throw damaged("«" + name + "» слишком большой");
      sha.add(piece);
      if (isManifest) {
        manifest.append(piece);
      } else if (!judged) {
        // A piece may straddle the end of the head. If the head lacks 40 bytes and 65536 arrive,
        // 40 complete it, judge() passes the head on, and the other 65496 go straight to the sink,
        // in order.
        size_t want = std::min(piece.size(), kHeadBytes - head.size());
        head.append(piece.substr(0, want));
        if (head.size() == kHeadBytes) {
          judge();
          if (sink) sink->take(piece.substr(want));
        }
      } else if (sink) {
        sink->take(piece);
      }
    }
    // An entry shorter than kHeadBytes, an empty one included, has not been judged yet; its head
    // is then the whole file.
    if (!judged) judge();
    // finish() means only that this entry ended. The manifest is compared after all entries are
    // read, so a finished file may still be refused.
    if (sink) sink->finish();
    if (isManifest) {
      haveManifest = true;
    } else {
      hashes[name] = sha.hex();
    }
  }
  if (!haveManifest) throw damaged(std::string("нет списка файлов ") + kManifestName);

  // The manifest can be checked only now, because it may stand anywhere in the archive.
  std::set<std::string> listed;
  size_t pos = 0;
  while (pos < manifest.size()) {
    size_t end = manifest.find('\n', pos);
    if (end == std::string::npos) throw damaged("список файлов оборван");
    std::string_view line(manifest.data() + pos, end - pos);
    pos = end + 1;
    // 64 digits, two spaces and at least one character of name make 67; the name starts at
    // position 66.
    if (line.size() < 67 || line.substr(64, 2) != "  ") throw damaged("неверная строка списка файлов");
    std::string hash(line.substr(0, 64)), name(line.substr(66));
    auto it = hashes.find(name);
    if (it == hashes.end()) throw damaged("нет файла «" + name + "»");
    if (it->second != hash) throw damaged("файл «" + name + "» изменён");
    if (!listed.insert(name).second) throw damaged("файл «" + name + "» дважды в списке");
  }
  // Each listed name was found in hashes and none was repeated, so equal counts mean the two sets
  // are the same; a larger hashes means a file the manifest does not mention.
  if (listed.size() != hashes.size()) throw damaged("в архиве есть файлы вне списка");
}

[[noreturn]] void notOpened(archive* a, const std::string& label) {
  const char* why = archive_error_string(a);
  throw BackupError("Архив «" + label + "» повреждён или не является копией магазина (" +
                    (why ? why : "это не zip-архив") + "); из него ничего не восстановлено.");
}

// An entry kept whole in memory, for the snapshot readArchive gives.
class IntoSnapshot : public EntrySink {
 public:
  // Keeps a reference, so the SnapshotFile must outlive the sink and stay where it is.
  explicit IntoSnapshot(SnapshotFile& file) : file_(file) {}
  void take(std::string_view bytes) override { file_.bytes.append(bytes); }

 private:
  SnapshotFile& file_;
};

}  // namespace

Snapshot readArchive(std::string_view bytes, const std::string& label) {
  std::unique_ptr<archive, ReadFree> a(archive_read_new());
  if (!a) throw BackupError("Не удалось прочитать архив: не хватает памяти.");
  // The seekable reader starts from the central directory at the end: a cut archive fails at once.
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) notOpened(a.get(), label);
  // push_back on a deque leaves references to its elements valid, so the one held by an
  // IntoSnapshot is not disturbed as entries are added.
  std::deque<SnapshotFile> files;
  // The empty LimitOf leaves each file bounded by kMaxUnpacked, as all of them are together. Files
  // come out in archive order, without the manifest.
  readEntries(
      a.get(), label,
      [&](const std::string& name, int64_t modified) {
        files.push_back({name, {}, modified});
        return std::make_unique<IntoSnapshot>(files.back());
      },
      {}, kMaxUnpacked);
  Snapshot out;
  out.files.assign(std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  return out;
}

void readArchiveFile(const std::filesystem::path& archive, const std::string& label, const OpenSink& open,
                     const LimitOf& limitOf, uint64_t totalLimit) {
  // The parameter named archive hides the library's type, so the type has to be written as struct
  // archive here.
  std::unique_ptr<struct archive, ReadFree> a(archive_read_new());
  if (!a) throw BackupError("Не удалось прочитать архив: не хватает памяти.");
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_filename(a.get(), archive.c_str(), 65536) != ARCHIVE_OK) notOpened(a.get(), label);
  readEntries(a.get(), label, open, limitOf, totalLimit);
}

}  // namespace backup
