// A production index file: read and taken apart, or built anew from a table; the B-tree of
// each tag changed key by key, with the blocks each change touched remembered so that only
// they go back to the disk. The engine's files are mapped into memory, not read: the pages a
// walk read are given back after it, and a changed block is held apart until it is written.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "store/values/date.h"
#include "store/dbf/dbf_file.h"
#include "store/mdx/mdx_keys.h"

namespace store::mdx {

// An index file that cannot be read, or a change that does not fit the tree (a key that is
// not there); the message says what.
class MdxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A tag of an index to build: its name (up to ten letters) and the field it keys on.
struct TagSpec {
  std::string name;
  int field = 0;
};

// A tag as the file describes it, with what the walk of its tree found.
struct Tag {
  std::string name;
  std::string expression;
  KeyOrder order;
  size_t itemLength = 0;
  size_t keysPerBlock = 0;
  uint32_t headerPage = 0;
  uint32_t root = 0;
  int leafDepth = 0;                          // levels above the leaves
  uint32_t firstLeaf = 0, lastLeaf = 0;
  size_t keyLength() const { return order.keyLength(); }
};

class MdxFile {
 public:
  ~MdxFile();
  MdxFile(const MdxFile&) = delete;
  MdxFile& operator=(const MdxFile&) = delete;

  // Takes a file's bytes apart: header, tag table, tag headers and every tag's tree (pages
  // inside the file, every leaf at one depth, no page in two places), and the free list.
  // Throws MdxError.
  static std::unique_ptr<MdxFile> parse(std::string bytes);
  // The same for the file at `path`, mapped rather than read. Throws MdxError, and StoreError
  // for a file that cannot be opened (nullptr when there is none).
  static std::unique_ptr<MdxFile> map(const std::filesystem::path& path);

  // A new index of the tags over every record of the table (deleted ones too, as dBASE keeps
  // them until the pack), named after `tableName`, built in memory.
  static std::unique_ptr<MdxFile> build(const DbfFile& table, const std::vector<TagSpec>& tags,
                                        std::string_view tableName, const Date& today);
  // The same written as it is made, through `write` in file order, without holding the file:
  // attach() then maps what was written. `orderOf(t)`, asked for one tag after another, gives
  // tag t's records (from 0, each record of the table once) in the tag's key order; without
  // it each tag is sorted here. `progress` hears the share of the tags written.
  using OrderOf = std::function<std::vector<uint32_t>(size_t tag)>;
  static std::unique_ptr<MdxFile> write(const DbfFile& table, const std::vector<TagSpec>& tags,
                                        std::string_view tableName, const Date& today,
                                        const std::function<void(std::string_view)>& write,
                                        const OrderOf& orderOf = {},
                                        const std::function<void(double)>& progress = {});
  // Maps the file write() wrote. Throws StoreError.
  void attach(const std::filesystem::path& path);

  // The file as it was read, mapped or last written (changes not yet written left out).
  std::string_view bytes() const { return std::string_view(base_, size_); }
  size_t blockSize() const { return blockSize_; }
  uint32_t pagesPerBlock() const { return pagesPerBlock_; }
  uint32_t totalPages() const;
  const std::vector<Tag>& tags() const { return tags_; }

  // Node access by page number.
  uint32_t keyCount(uint32_t page) const { return get32(page, 0); }
  uint32_t previous(uint32_t page) const;
  uint32_t pointer(const Tag& tag, uint32_t page, size_t entry) const;
  const char* key(const Tag& tag, uint32_t page, size_t entry) const;
  const char* block(uint32_t page) const {
    const size_t b = page / 2;  // pages come two to a block in every file we change
    if (b < dirty_.size() && dirty_[b]) return dirty_[b].get();
    return base_ + size_t(page) * 512;
  }

  // The leaf entries of a tag in order: record number (from 1) and key.
  void forEachEntry(size_t tag, const std::function<void(uint32_t record, const char* key)>& f) const;
  // A mapped file gives back the pages it has read so far (a check, the walk of a pack):
  // they stay in the system's cache and are read again when next wanted.
  void forgetReadPages() const;

  // Changes of one tag: record numbers from 1. remove throws MdxError when the entry is not
  // in the tree.
  void insert(size_t tag, const char* key, uint32_t record);
  void remove(size_t tag, const char* key, uint32_t record);
  // Dates the file and counts a change in the header of every tag changed since the last
  // call; then hands out the first pages of the blocks changed since then, in file order.
  std::vector<uint32_t> takeChangedBlocks(const Date& today);
  // Those blocks are in the file now: a mapped file reads them there again.
  void blocksWritten(const std::vector<uint32_t>& pages);

 private:
  struct Step {
    uint32_t page;
    size_t index;  // the child taken, or the entry's place in a leaf
  };

  MdxFile() = default;
  void useBytes(std::string bytes);
  void mapFile(int fd, size_t size);
  uint32_t get32(uint32_t page, size_t off) const;
  void put32(uint32_t page, size_t off, uint32_t v);
  char* mutableBlock(uint32_t page);
  size_t nodeOffset(const Tag& tag, size_t entry) const { return 8 + entry * tag.itemLength; }
  uint32_t nextOf(uint32_t page) const;
  void setNext(uint32_t page, uint32_t next);
  int compareEntry(const Tag& tag, const char* keyA, uint32_t recordA, const char* keyB, uint32_t recordB) const;
  // The greatest entry under a node at `depth`: its key and record.
  std::pair<const char*, uint32_t> greatest(const Tag& tag, uint32_t page, int depth) const;
  std::vector<Step> descend(const Tag& tag, const char* key, uint32_t record) const;
  void writeEntry(const Tag& tag, uint32_t page, size_t entry, uint32_t pointer, const char* key);
  uint32_t allocateBlock();
  void freeBlock(uint32_t page);
  void linkAfter(uint32_t left, uint32_t right);
  void unlink(Tag& tag, uint32_t page, bool leaf);
  void insertIntoParent(Tag& tag, std::vector<Step>& path, size_t level, const char* separator,
                        uint32_t left, uint32_t right);
  void removeChild(Tag& tag, std::vector<Step>& path, size_t level);
  void replaceSeparator(const Tag& tag, const std::vector<Step>& path, size_t level, const char* key);
  void writeTagHeader(size_t tag);
  void readStructure();
  void checkHeader() const;

  // The file's bytes: held (owned_), or mapped from mapFd_; size_ of them are the file.
  const char* base_ = nullptr;
  size_t size_ = 0;
  std::string owned_;
  int mapFd_ = -1;
  void* map_ = nullptr;
  size_t mapLength_ = 0;
  // Blocks changed in memory and not yet in the file, by block (page / 2; the header's copy
  // is the whole 2048 bytes of pages 0 to 3); empty while none is.
  std::vector<std::unique_ptr<char[]>> dirty_;

  size_t blockSize_ = 0;
  uint32_t pagesPerBlock_ = 0;
  std::vector<Tag> tags_;
  std::vector<uint32_t> tagPages_;  // pages of each tag's nodes, as its header says
  std::vector<uint8_t> hasKeys_;
  std::vector<uint32_t> freeStack_;  // the free list, its first block last
  std::vector<uint32_t> next_;       // by block: the next node on its level, 0 for none
  std::vector<uint32_t> changed_;  // first pages of the blocks changed since the last take
  std::set<size_t> changedTags_;
};

// Gives back, every few milliseconds while a walk of a whole mapped file runs, the pages it
// has read: the file stays mapped and a page read again comes from the system's cache, so the
// walk of a large index file never holds more than a little of it.
class PageReturner {
 public:
  explicit PageReturner(const MdxFile& file);
  ~PageReturner();
  PageReturner(const PageReturner&) = delete;
  PageReturner& operator=(const PageReturner&) = delete;

 private:
  const MdxFile& file_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace store::mdx
