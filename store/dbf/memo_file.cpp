// Memo files: the three block layouts, each memo read where its block starts.
#include "store/dbf/memo_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>

#include "platform/files.h"
#include "platform/system_error_text.h"
#include "store/store_error.h"

namespace store {
namespace {

// Memos are read from a file opened read-only, whose layout and block size are settled once in
// open, from the file's extension, its header and the table's version byte. read then turns a
// block number into a byte offset and decodes what stands there: a FoxPro block with a big-endian
// type and length, a dBASE IV block with its own marker and little-endian length, or bare text up
// to an end mark. Block 0 means no memo. Lengths are checked against the file before the text is
// read, and failures are thrown as StoreError.
constexpr size_t kHeaderSize = 512;
constexpr uint32_t kDbase3Block = 512;
constexpr size_t kOffDbase4BlockSize = 20;  // uint16, little-endian
constexpr size_t kOffFoxBlockSize = 6;      // uint16, big-endian
constexpr uint8_t kEndOfText = 0x1A;
// Limits what one memo can take in memory: a longer length in a block header is refused, and the
// search for an end mark stops here.
constexpr size_t kMaxMemo = size_t(1) << 30;

// The bytes go through uint8_t because char may be signed, and a byte from 0x80 up would otherwise
// spread its sign over the higher bits. The caller makes sure that four bytes exist at `o`.
uint32_t le32(const std::string& b, size_t o) {
  return uint32_t(uint8_t(b[o])) | uint32_t(uint8_t(b[o + 1])) << 8 | uint32_t(uint8_t(b[o + 2])) << 16 |
         uint32_t(uint8_t(b[o + 3])) << 24;
}
// The same with the highest byte first: 00 00 01 02 gives 258.
uint32_t be32(const std::string& b, size_t o) {
  return uint32_t(uint8_t(b[o])) << 24 | uint32_t(uint8_t(b[o + 1])) << 16 | uint32_t(uint8_t(b[o + 2])) << 8 |
         uint32_t(uint8_t(b[o + 3]));
}

std::string lowerExtension(const std::filesystem::path& p) {
  std::string e = p.extension().string();
  // tolower is undefined for negative values, hence the cast; lowering lets ".FPT" match as well.
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

}  // namespace

std::unique_ptr<MemoFile> MemoFile::open(const std::filesystem::path& path, uint8_t tableVersion) {
  std::unique_ptr<MemoFile> f(new MemoFile());
  f->path_ = path;
  // The descriptor belongs to the object from here on, so a throw further down still closes it
  // through the destructor.
  f->fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f->fd_ < 0)
    throw StoreError("Не удалось открыть файл примечаний «" + path.string() + "»: " +
                     platform::systemErrorText(errno) + ".");
  struct stat st {};
  if (::fstat(f->fd_, &st) == 0) f->size_ = uint64_t(st.st_size);
  std::string header = f->readAt(0, kHeaderSize);
  if (lowerExtension(path) == ".fpt") {
    f->format_ = Format::FoxPro;
    // Bytes 00 40 give blocks of 64. A header too short to hold the field counts as size 0.
    uint32_t size = header.size() >= 8 ? uint32_t(uint8_t(header[kOffFoxBlockSize])) << 8 |
                                              uint8_t(header[kOffFoxBlockSize + 1])
                                        : 0;
    f->blockSize_ = size == 0 ? 1 : size;  // SET BLOCKSIZE TO 0 means blocks of one byte
  } else if (tableVersion == 0x83) {
    f->format_ = Format::Dbase3;
    f->blockSize_ = kDbase3Block;
  } else {
    // Every other version lands here, including tables whose memos are bare text: read looks at
    // each block's marker, not at this format, to tell the two apart.
    f->format_ = Format::Dbase4;
    uint32_t size = header.size() >= 22 ? uint32_t(uint8_t(header[kOffDbase4BlockSize])) |
                                               uint32_t(uint8_t(header[kOffDbase4BlockSize + 1])) << 8
                                         : 0;
    f->blockSize_ = size == 0 ? kDbase3Block : size;
  }
  return f;
}

MemoFile::~MemoFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Returns fewer bytes than asked when the file ends first; that is no error here, so callers check
// the size before they index.
std::string MemoFile::readAt(uint64_t offset, size_t length) const {
  std::string bytes(length, '\0');
  long long got = platform::readFullyAt(fd_, bytes.data(), length, offset);
  if (got < 0)
    throw StoreError("Не удалось прочитать файл примечаний «" + path_.string() + "»: " +
                     platform::systemErrorText(errno) + ".");
  bytes.resize(size_t(got));
  return bytes;
}

void MemoFile::damaged(const std::string& why) const {
  throw StoreError("Файл примечаний «" + path_.string() + "» повреждён (" + why + ").");
}

std::optional<MemoFile::Memo> MemoFile::read(uint32_t block) const {
  if (block == 0) return std::nullopt;
  // Widened before multiplying: block 10000000 of 512 bytes starts at 5120000000, which does not
  // fit in 32 bits.
  const uint64_t start = uint64_t(block) * blockSize_;
  if (start >= size_) damaged("примечание в блоке " + std::to_string(block) + " за концом файла");
  const size_t available = size_t(std::min<uint64_t>(size_ - start, kMaxMemo));
  std::string head = readAt(start, std::min<size_t>(8, available));
  const bool dbase4Block = head.size() == 8 && uint8_t(head[0]) == 0xFF && uint8_t(head[1]) == 0xFF &&
                           uint8_t(head[2]) == 0x08 && uint8_t(head[3]) == 0x00;
  if (format_ == Format::FoxPro) {
    // Fewer than eight bytes cannot hold the block header, and `available - 8` below would wrap
    // around.
    if (head.size() < 8) return std::nullopt;
    uint32_t type = be32(head, 0), length = be32(head, 4);
    // The eight is taken from `available` rather than added to `length`, where a huge 32-bit value
    // would wrap and pass.
    if (length > available - 8)
      damaged("примечание в блоке " + std::to_string(block) + " длиннее, чем осталось до конца файла");
    // Type 1 is text; any other type is handed out as binary.
    return Memo{readAt(start + 8, length), type != 1};
  }
  if (dbase4Block) {
    // The length counts the eight bytes of the block's own header.
    uint32_t length = le32(head, 4);
    // A length under 8 is refused first, since `length - 8` would wrap. A length of 13 leaves five
    // bytes of text.
    if (length < 8 || length - 8 > available - 8)
      damaged("примечание в блоке " + std::to_string(block) + " длиннее, чем осталось до конца файла");
    std::string text = readAt(start + 8, length - 8);
    while (!text.empty() && (uint8_t(text.back()) == kEndOfText || text.back() == 0x1F)) text.pop_back();
    return Memo{std::move(text), false};
  }
  // dBASE III: the text runs on through the following blocks up to its end mark.
  std::string text;
  // A 700-byte memo takes two rounds: 512 bytes without a mark, then 188 more before the mark in
  // the second part.
  for (uint64_t at = start; at < size_ && text.size() < kMaxMemo; at += kDbase3Block) {
    std::string part = readAt(at, size_t(std::min<uint64_t>(kDbase3Block, size_ - at)));
    size_t end = part.find(char(kEndOfText));
    if (end != std::string::npos) return Memo{text + part.substr(0, end), false};
    text += part;
  }
  // Without an end mark, the text read up to the end of the file or the size limit is returned as
  // it is, not refused.
  return Memo{std::move(text), false};
}

}  // namespace store
