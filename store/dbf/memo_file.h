// The memo file beside a table of another origin, read only: dBASE III and dBASE IV .DBT
// files and the .FPT files of FoxPro and Visual FoxPro. A memo field of the table holds the
// number of the block its text starts in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace store {

class MemoFile {
 public:
  enum class Format {
    Dbase3,  // .DBT, 512-byte blocks, the text ends with 0x1A
    Dbase4,  // .DBT, the block size in the header, each memo FF FF 08 00 and its length
    FoxPro,  // .FPT, big-endian: the block size in the header, each memo its type and length
  };

  // Opens `path` (Format from its extension and, for a .DBT, from the table's version byte).
  // Throws StoreError when it cannot be read.
  static std::unique_ptr<MemoFile> open(const std::filesystem::path& path, uint8_t tableVersion);
  ~MemoFile();
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;

  struct Memo {
    std::string bytes;
    bool binary = false;  // a picture or object of FoxPro, not text
  };
  // The memo starting at `block`; nullopt for block 0 (no memo). A block past the end of the
  // file, or one whose length runs past it, is a damaged file: StoreError naming the block.
  std::optional<Memo> read(uint32_t block) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  MemoFile() = default;
  std::string readAt(uint64_t offset, size_t length) const;
  [[noreturn]] void damaged(const std::string& why) const;

  std::filesystem::path path_;
  int fd_ = -1;
  uint64_t size_ = 0;
  Format format_ = Format::Dbase3;
  uint32_t blockSize_ = 512;
};

}  // namespace store
