// The production index file. Each tag is a B+-tree: leaves hold (record, key) in key order,
// equal keys in record order; an inner node holds (child, greatest key under it) and one more
// child after its last entry. Every change keeps the file as dBASE leaves it: inner keys
// exactly the greatest key below, each node linked to the one before it on its level,
// emptied blocks on the free list. The bytes are the file mapped (or held, for a file read or
// built in memory); a block being changed is a copy of its own until it is written.
#include "store/mdx/mdx_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

#include "platform/system_error_text.h"
#include "store/mdx/mdx_bytes.h"
#include "store/mdx/mdx_format.h"
#include "store/view/radix_sort.h"
#include "store/store_error.h"

namespace store::mdx {
using namespace bytes;

// --- the bytes

MdxFile::~MdxFile() {
  // The descriptor is kept open as long as the object lives, because blocksWritten maps the file
  // again through mapFd_ when it outgrows the mapping.
  if (map_) ::munmap(map_, mapLength_);
  if (mapFd_ >= 0) ::close(mapFd_);
}

void MdxFile::useBytes(std::string bytes) {
  // base_ points into owned_, so whatever resizes or replaces owned_ must set base_ and size_
  // again, as blocksWritten does.
  owned_ = std::move(bytes);
  base_ = owned_.data();
  size_ = owned_.size();
}

// Mapped with room to grow: a block appended and written lies inside the mapping already.
void MdxFile::mapFile(int fd, size_t size) {
  const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  // A quarter of the size or 1 MiB is added, whichever is more, then rounded up to whole system
  // pages: a file of 100000 bytes with 4096-byte pages gives 1148576, rounded up to 1150976. Bytes
  // past the end of the file are mapped but must not be read until the file has grown, so size_,
  // not mapLength_, bounds every read.
  size_t length = (size + std::max<size_t>(size / 4, 1u << 20) + page - 1) / page * page;
  // The mapping must be shared: once a changed block is written to the file and its copy dropped,
  // block() reads the new bytes through this same mapping.
  void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) throw StoreError("Не удалось прочитать индексный файл: " + platform::systemErrorText(errno) + ".");
  // The old mapping goes only after the new one has succeeded, so a failure leaves the object as
  // it was. Pointers got earlier from key() or block() into the old mapping are dead from here on.
  if (map_) ::munmap(map_, mapLength_);
  map_ = at;
  mapLength_ = length;
  base_ = static_cast<const char*>(at);
  size_ = size;
}

void MdxFile::forgetReadPages() const {
  // The mapping is read-only, so there are no changes in it to lose. This lets PageReturner call
  // it from its own thread while a walk is reading. For a file held in memory it does nothing.
  if (map_) ::madvise(map_, mapLength_, MADV_DONTNEED);
}

// thread_ is the last member, so the mutex, the condition and done_ exist before the thread starts
// to use them. The file must outlive this object and must not be mapped anew meanwhile, since the
// thread reads map_ and mapLength_ without a lock shared with the file.
PageReturner::PageReturner(const MdxFile& file)
    : file_(file), thread_([this] {
        // wait_for returns false after 20 ms without done_, which gives the pages back and waits
        // again, and true once done_ is set, which ends the thread.
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; })) file_.forgetReadPages();
      }) {}

PageReturner::~PageReturner() {
  {
    // done_ is set under the mutex so that the change cannot fall between the thread's test of it
    // and its going to sleep, where the notification would be missed.
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  stop_.notify_one();
  thread_.join();
  // Gives back what the walk read after the thread's last round.
  file_.forgetReadPages();
}

// --- access

uint32_t MdxFile::get32(uint32_t page, size_t off) const { return rd32(block(page) + off); }
// Marks the block as changed even when the value is the same, so callers that want to spare a
// write compare first, as writeTagHeader does.
void MdxFile::put32(uint32_t page, size_t off, uint32_t v) { wr32(mutableBlock(page) + off, v); }

// Every change goes through here. The first one copies the block, notes its page in changed_ and
// makes block() answer with the copy. The copy stays where it is when dirty_ grows, since only the
// owning pointers move, so callers may hold the returned pointer while they change or allocate
// other blocks.
char* MdxFile::mutableBlock(uint32_t page) {
  const size_t b = page / 2;
  if (dirty_.size() <= b) dirty_.resize(std::max(b + 1, size_ / blockSize_ + 1));
  std::unique_ptr<char[]>& copy = dirty_[b];
  if (!copy) {
    changed_.push_back(page);
    const size_t length = page == 0 ? kHeaderSize : blockSize_;
    const size_t at = size_t(page) * kPageSize;
    copy.reset(new char[length]);
    std::memset(copy.get(), 0, length);
    // A block just allocated past the end of the file has no bytes to copy and starts as zeros.
    if (at < size_) std::memcpy(copy.get(), base_ + at, std::min(length, size_ - at));
  }
  return copy.get();
}

void MdxFile::blocksWritten(const std::vector<uint32_t>& pages) {
  size_t end = size_;
  for (uint32_t page : pages) end = std::max(end, size_t(page) * kPageSize + blockSize_);
  if (map_) {
    // The mapping is replaced only when the room left by mapFile is used up; otherwise moving
    // size_ is enough.
    if (end > mapLength_) mapFile(mapFd_, end);
    size_ = end;
  } else {
    // A file held in memory takes the blocks into its bytes.
    if (owned_.size() < end) owned_.resize(end, '\0');
    for (uint32_t page : pages)
      if (page / 2 < dirty_.size() && dirty_[page / 2])
        std::memcpy(owned_.data() + size_t(page) * kPageSize, dirty_[page / 2].get(), blockSize_);
    base_ = owned_.data();
    size_ = owned_.size();
  }
  // The header's copy also holds the tag table, which no change touches: the file has it.
  for (uint32_t page : pages)
    if (page / 2 < dirty_.size()) dirty_[page / 2].reset();
}

uint32_t MdxFile::nextOf(uint32_t page) const {
  // next_ lives only in memory; the file stores just the link back. It is indexed by page /
  // pagesPerBlock_, and a block beyond its end has no next node.
  size_t b = page / pagesPerBlock_;
  return b < next_.size() ? next_[b] : 0;
}

void MdxFile::setNext(uint32_t page, uint32_t next) {
  size_t b = page / pagesPerBlock_;
  if (next_.size() <= b) next_.resize(b + 1, 0);
  next_[b] = next;
}

uint32_t MdxFile::totalPages() const { return get32(0, kOffTotalPages); }
uint32_t MdxFile::previous(uint32_t page) const { return get32(page, kOffPrevious); }

uint32_t MdxFile::pointer(const Tag& tag, uint32_t page, size_t entry) const {
  return get32(page, nodeOffset(tag, entry));
}

const char* MdxFile::key(const Tag& tag, uint32_t page, size_t entry) const {
  return block(page) + nodeOffset(tag, entry) + 4;
}

void MdxFile::writeEntry(const Tag& tag, uint32_t page, size_t entry, uint32_t ptr, const char* k) {
  char* at = mutableBlock(page) + nodeOffset(tag, entry);
  wr32(at, ptr);
  std::memcpy(at + 4, k, tag.keyLength());
  // The bytes between the key and the end of the entry are zeroed: a key of 10 in an entry of 16
  // leaves 2 such bytes.
  std::memset(at + 4 + tag.keyLength(), 0, tag.itemLength - 4 - tag.keyLength());
}

void MdxFile::forEachEntry(size_t t, const std::function<void(uint32_t, const char*)>& f) const {
  const Tag& tag = tags_[t];
  // Follows next_ from leaf to leaf without touching the inner nodes. The key pointer leads into
  // the block itself, so the callback must copy what it wants to keep and must not change the tag.
  for (uint32_t page = tag.firstLeaf; page != 0;) {
    uint32_t n = keyCount(page);
    for (size_t i = 0; i < n; ++i) f(pointer(tag, page, i), key(tag, page, i));
    page = nextOf(page);
  }
}

int MdxFile::compareEntry(const Tag& tag, const char* keyA, uint32_t recordA, const char* keyB,
                          uint32_t recordB) const {
  // The record number breaks ties, so entries with one key still have a definite place: (K, 7)
  // comes before (K, 12).
  int c = tag.order.compare(keyA, keyB);
  if (c != 0) return c;
  return recordA < recordB ? -1 : recordA > recordB ? 1 : 0;
}

std::pair<const char*, uint32_t> MdxFile::greatest(const Tag& tag, uint32_t page, int depth) const {
  // The pointer after the last entry leads to the greatest child, so following it down to
  // leafDepth ends in the rightmost leaf under the node. An empty leaf gives a null key, which
  // descend counts as less than anything sought.
  for (; depth < tag.leafDepth; ++depth) page = pointer(tag, page, keyCount(page));
  uint32_t n = keyCount(page);
  if (n == 0) return {nullptr, 0};
  return {key(tag, page, n - 1), pointer(tag, page, n - 1)};
}

// The way from the root to the place of (key, record) in a leaf. An inner key equal to the
// key asks the greatest record under that child, since equal keys may span several leaves.
std::vector<MdxFile::Step> MdxFile::descend(const Tag& tag, const char* k, uint32_t record) const {
  // Gets one step for each level, leafDepth + 1 in all. The steps above the leaf tell insert and
  // remove which parent entry was followed, as nodes hold no link to their parent.
  std::vector<Step> path;
  uint32_t page = tag.root;
  for (int depth = 0; depth < tag.leafDepth; ++depth) {
    size_t lo = 0, hi = keyCount(page);
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      int c = tag.order.compare(key(tag, page, mid), k);
      if (c == 0) {
        // Say key K fills one leaf with records 1 to 12 and the next with 13 to 30. Looking for
        // (K, 20), the first child's inner key is equal, but its greatest record is 12, so the
        // search goes on to the right.
        auto [gk, gr] = greatest(tag, pointer(tag, page, mid), depth + 1);
        c = gk ? compareEntry(tag, gk, gr, k, record) : -1;
      }
      if (c < 0) lo = mid + 1;
      else hi = mid;
    }
    path.push_back({page, lo});
    page = pointer(tag, page, lo);
  }
  // Finds the first entry not less than the one sought; the index equals the key count when all
  // are less, so remove must test it before reading the entry.
  size_t lo = 0, hi = keyCount(page);
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (compareEntry(tag, key(tag, page, mid), pointer(tag, page, mid), k, record) < 0) lo = mid + 1;
    else hi = mid;
  }
  path.push_back({page, lo});
  return path;
}

// --- blocks

uint32_t MdxFile::allocateBlock() {
  uint32_t page;
  // The free list is kept twice, in freeStack_ and as a chain in the file, and both must change
  // together. The top of the stack is the page named in the header.
  if (!freeStack_.empty()) {
    page = freeStack_.back();
    freeStack_.pop_back();
    put32(0, kOffFirstFreePage, freeStack_.empty() ? 0 : freeStack_.back());
  } else {
    // A block beyond the end of the file lives in memory until it is written.
    page = totalPages();
    put32(0, kOffTotalPages, page + pagesPerBlock_);
  }
  // A reused block still holds its link in the free list, and zeros also make the block a valid
  // empty leaf.
  std::memset(mutableBlock(page), 0, blockSize_);
  setNext(page, 0);
  return page;
}

void MdxFile::freeBlock(uint32_t page) {
  std::memset(mutableBlock(page), 0, blockSize_);
  // A free block keeps the page of the next free one in the field where a node keeps its left
  // neighbour. A node must therefore be unlinked before it is freed, or its neighbours can no
  // longer be found.
  put32(page, kOffPrevious, freeStack_.empty() ? 0 : freeStack_.back());
  freeStack_.push_back(page);
  put32(0, kOffFirstFreePage, page);
}

void MdxFile::linkAfter(uint32_t left, uint32_t right) {
  // Read before setNext changes it. With no node after `left`, `right` keeps the zero that
  // allocateBlock gave it.
  uint32_t after = nextOf(left);
  put32(right, kOffPrevious, left);
  if (after != 0) {
    setNext(right, after);
    put32(after, kOffPrevious, right);
  }
  setNext(left, right);
}

void MdxFile::unlink(Tag& tag, uint32_t page, bool leaf) {
  // The left neighbour comes from the block and the right one from next_; both directions are
  // mended, for leaves and inner nodes alike. Only a leaf can move the ends of the tag's leaf
  // chain.
  uint32_t before = previous(page);
  uint32_t after = nextOf(page);
  if (before != 0) setNext(before, after);
  if (after != 0) put32(after, kOffPrevious, before);
  setNext(page, 0);
  if (leaf) {
    if (tag.firstLeaf == page) tag.firstLeaf = after;
    if (tag.lastLeaf == page) tag.lastLeaf = before;
  }
}

// --- insert

void MdxFile::insert(size_t t, const char* k, uint32_t record) {
  Tag& tag = tags_[t];
  changedTags_.insert(t);
  // descend enters the first child whose greatest entry is not below the new one, or the last
  // child, which has no key in its parent. With exact inner keys, an insert that splits nothing
  // therefore leaves every inner node as it is.
  std::vector<Step> path = descend(tag, k, record);
  const uint32_t leaf = path.back().page;
  const size_t pos = path.back().index, n = keyCount(leaf), item = tag.itemLength;
  if (n < tag.keysPerBlock) {
    char* b = mutableBlock(leaf);
    std::memmove(b + nodeOffset(tag, pos + 1), b + nodeOffset(tag, pos), (n - pos) * item);
    writeEntry(tag, leaf, pos, record, k);
    wr32(b + kOffKeyCount, uint32_t(n + 1));
    // A zero pointer after the last entry is what marks a node as a leaf for readStructure, so it
    // is written again after the entries have moved.
    if (nodeOffset(tag, n + 1) + 4 <= blockSize_) wr32(b + nodeOffset(tag, n + 1), 0);
  } else {
    // A full leaf splits in two; appending at the end of the last leaf leaves the old leaf
    // full, so keys that come in order fill their leaves.
    std::string entries(block(leaf) + nodeOffset(tag, 0), n * item);
    std::string added(item, '\0');
    wr32(added.data(), record);
    std::memcpy(added.data() + 4, k, tag.keyLength());
    entries.insert(pos * item, added);
    const size_t total = n + 1;
    // With 12 entries in a full leaf, an insert at place 5 makes 13, of which 6 stay and 7 go
    // right. An append at the end of the last leaf keeps 12 and sends only the new entry right.
    const size_t keep = pos == n && leaf == tag.lastLeaf ? n : total / 2;
    const uint32_t right = allocateBlock();
    char* lb = mutableBlock(leaf);
    // The entries were copied out above, so the leaf can be cleared whole; this also leaves the
    // zero pointer after its last entry.
    std::memset(lb + nodeOffset(tag, 0), 0, blockSize_ - nodeOffset(tag, 0));
    std::memcpy(lb + nodeOffset(tag, 0), entries.data(), keep * item);
    wr32(lb + kOffKeyCount, uint32_t(keep));
    char* rb = mutableBlock(right);
    std::memcpy(rb + nodeOffset(tag, 0), entries.data() + keep * item, (total - keep) * item);
    wr32(rb + kOffKeyCount, uint32_t(total - keep));
    linkAfter(leaf, right);
    if (tag.lastLeaf == leaf) tag.lastLeaf = right;
    tagPages_[t] += pagesPerBlock_;
    // The greatest key left in the old leaf. The right leaf takes over the key the parent already
    // held for the old one, as the greatest entry is now there.
    std::string separator(entries.data() + (keep - 1) * item + 4, tag.keyLength());
    insertIntoParent(tag, path, path.size() - 1, separator.data(), leaf, right);
  }
  hasKeys_[t] = 1;
  writeTagHeader(t);
}

// The node at path[level] was split into `left` (the old page) and `right`; the parent takes
// the separator, splitting in its turn when full. A split root grows the tree by a level.
void MdxFile::insertIntoParent(Tag& tag, std::vector<Step>& path, size_t level, const char* separator,
                               uint32_t left, uint32_t right) {
  const size_t item = tag.itemLength;
  if (level == 0) {
    uint32_t root = allocateBlock();
    // The new root names the left node by its greatest key and the right one by the bare last
    // pointer.
    writeEntry(tag, root, 0, left, separator);
    put32(root, nodeOffset(tag, 1), right);
    put32(root, kOffKeyCount, 1);
    tag.root = root;
    tag.leafDepth += 1;
    // `tag` must be a reference into tags_, not a copy, since its number is worked out from its
    // address.
    tagPages_[size_t(&tag - tags_.data())] += pagesPerBlock_;
    return;
  }
  const uint32_t parent = path[level - 1].page;
  const size_t i = path[level - 1].index, n = keyCount(parent);
  // An inner node holds one key fewer than a leaf: other readers take a node with a full
  // block of keys for a leaf.
  if (n + 1 < tag.keysPerBlock) {
    char* b = mutableBlock(parent);
    // Moves the entries from i on, and the last pointer with them (the extra 4 bytes). The old key
    // of entry i thus lands at i + 1, and once the pointer there is set to `right` it stands for
    // the right node.
    std::memmove(b + nodeOffset(tag, i + 1), b + nodeOffset(tag, i), (n - i) * item + 4);
    writeEntry(tag, parent, i, left, separator);
    wr32(b + nodeOffset(tag, i + 1), right);
    wr32(b + kOffKeyCount, uint32_t(n + 1));
    return;
  }
  // The full node is laid out in vectors with the new key and child in place, always with one
  // child more than keys.
  std::vector<uint32_t> children;
  std::vector<std::string> keys;
  for (size_t j = 0; j <= n; ++j) children.push_back(pointer(tag, parent, j));
  for (size_t j = 0; j < n; ++j) keys.emplace_back(key(tag, parent, j), tag.keyLength());
  keys.insert(keys.begin() + std::ptrdiff_t(i), std::string(separator, tag.keyLength()));
  children.insert(children.begin() + std::ptrdiff_t(i) + 1, right);
  const size_t m = keys.size();
  const bool appending = i == n && nextOf(parent) == 0;
  // With 12 keys and 13 children, keep is 6: the old node gets keys 0 to 5 and children 0 to 6,
  // key 6 goes up, and the sibling gets keys 7 to 11 and children 7 to 12. When appending, keep is
  // 10 and the sibling starts with one key and two children. Below 3 keys, m - 2 would leave the
  // old node none.
  const size_t keep = appending && m >= 3 ? m - 2 : m / 2;  // keys left in the old node
  const uint32_t sibling = allocateBlock();
  char* pb = mutableBlock(parent);
  std::memset(pb + nodeOffset(tag, 0), 0, blockSize_ - nodeOffset(tag, 0));
  for (size_t j = 0; j < keep; ++j) writeEntry(tag, parent, j, children[j], keys[j].data());
  put32(parent, nodeOffset(tag, keep), children[keep]);
  put32(parent, kOffKeyCount, uint32_t(keep));
  for (size_t j = keep + 1; j < m; ++j) writeEntry(tag, sibling, j - keep - 1, children[j], keys[j].data());
  put32(sibling, nodeOffset(tag, m - keep - 1), children[m]);
  put32(sibling, kOffKeyCount, uint32_t(m - keep - 1));
  linkAfter(parent, sibling);
  tagPages_[size_t(&tag - tags_.data())] += pagesPerBlock_;
  // keys[keep] is stored in neither half: it is the greatest key under the old node's last child,
  // so it is just what the level above needs. The steps above are still true, since no node there
  // has changed yet.
  insertIntoParent(tag, path, level - 1, keys[keep].data(), parent, sibling);
}

// --- remove

void MdxFile::remove(size_t t, const char* k, uint32_t record) {
  Tag& tag = tags_[t];
  std::vector<Step> path = descend(tag, k, record);
  const uint32_t leaf = path.back().page;
  const size_t pos = path.back().index, n = keyCount(leaf), item = tag.itemLength;
  // descend compares by value, but here the bytes must match too, so a key of equal value written
  // otherwise is not taken for this one. The test comes before any change, so a throw leaves the
  // tree as it was.
  if (pos >= n || pointer(tag, leaf, pos) != record || std::memcmp(key(tag, leaf, pos), k, tag.keyLength()) != 0)
    throw MdxError("в теге " + tag.name + " нет ключа записи " + std::to_string(record));
  changedTags_.insert(t);
  char* b = mutableBlock(leaf);
  std::memmove(b + nodeOffset(tag, pos), b + nodeOffset(tag, pos + 1), (n - pos - 1) * item);
  // Clearing the vacated last entry also puts the zero pointer after the entries that remain,
  // which keeps the node a leaf.
  std::memset(b + nodeOffset(tag, n - 1), 0, item);
  wr32(b + kOffKeyCount, uint32_t(n - 1));
  if (n > 1) {
    // Only losing the last entry changes the leaf's greatest key, which an ancestor may hold.
    if (pos == n - 1) {
      std::string greatest(key(tag, leaf, n - 2), tag.keyLength());
      replaceSeparator(tag, path, path.size() - 1, greatest.data());
    }
  } else if (leaf == tag.root) {
    // An empty root leaf stays in place, so a tag without keys still has a root, and it is both
    // first and last leaf.
    hasKeys_[t] = 0;
  } else {
    // The order matters: unlink reads the links that freeBlock wipes, and removeChild starts at
    // path.size() - 2, the leaf's parent.
    unlink(tag, leaf, true);
    freeBlock(leaf);
    tagPages_[t] -= pagesPerBlock_;
    removeChild(tag, path, path.size() - 2);
  }
  writeTagHeader(t);
}

// The node at path[level] has a new greatest key: the first ancestor that names it by an
// entry (not by its last pointer) takes the key.
void MdxFile::replaceSeparator(const Tag& tag, const std::vector<Step>& path, size_t level, const char* k) {
  for (size_t j = level; j-- > 0;) {
    // Where the path took the last pointer, the node has no key for that child and its own
    // greatest key changed as well, so the search goes one level up. If every step took the last
    // pointer, no key needs changing.
    const Step& s = path[j];
    if (s.index < keyCount(s.page)) {
      std::memcpy(mutableBlock(s.page) + nodeOffset(tag, s.index) + 4, k, tag.keyLength());
      return;
    }
  }
}

// The node at path[level] lost the child it was entered by. A node left without children
// leaves the tree in its turn; a root left with one child hands the root to it.
void MdxFile::removeChild(Tag& tag, std::vector<Step>& path, size_t level) {
  const uint32_t page = path[level].page;
  const size_t i = path[level].index, n = keyCount(page), item = tag.itemLength;
  char* b = mutableBlock(page);
  if (i < n) {
    // Entry i goes together with its key, and the extra 4 bytes carry the last pointer along. The
    // last child stays, so the node's greatest key is the same and no ancestor changes.
    std::memmove(b + nodeOffset(tag, i), b + nodeOffset(tag, i + 1), (n - i - 1) * item + 4);
    // Clears the key of the old last entry and the pointer after it, but not the 4 bytes before
    // that key, which are now the node's last pointer.
    std::memset(b + nodeOffset(tag, n - 1) + 4, 0, item);
    wr32(b + kOffKeyCount, uint32_t(n - 1));
  } else if (n == 0) {
    if (level == 0) {  // the last key of the tag went: the root is an empty leaf again
      std::memset(b, 0, blockSize_);
      tag.leafDepth = 0;
      tag.firstLeaf = tag.lastLeaf = page;
      hasKeys_[size_t(&tag - tags_.data())] = 0;
      return;
    }
    unlink(tag, page, false);
    freeBlock(page);
    tagPages_[size_t(&tag - tags_.data())] -= pagesPerBlock_;
    removeChild(tag, path, level - 1);
    return;
  } else {
    // The last entry's child becomes the last pointer; the node's greatest key is now its key.
    std::string greatest(key(tag, page, n - 1), tag.keyLength());
    std::memset(b + nodeOffset(tag, n - 1) + 4, 0, item);
    wr32(b + kOffKeyCount, uint32_t(n - 1));
    replaceSeparator(tag, path, level, greatest.data());
  }
  // A root with no keys still has one child, at pointer 0. That pointer must be read before
  // freeBlock clears the page.
  if (level == 0 && keyCount(page) == 0 && tag.leafDepth > 0) {
    uint32_t child = pointer(tag, page, 0);
    freeBlock(page);
    tagPages_[size_t(&tag - tags_.data())] -= pagesPerBlock_;
    tag.root = child;
    tag.leafDepth -= 1;
  }
}

// --- headers

void MdxFile::writeTagHeader(size_t t) {
  const Tag& tag = tags_[t];
  const uint32_t h = tag.headerPage;
  // Each field is compared first, so a header that stays the same is not copied or queued for
  // writing by this method.
  if (get32(h, kOffRoot) != tag.root) put32(h, kOffRoot, tag.root);
  if (get32(h, kOffTagPages) != tagPages_[t]) put32(h, kOffTagPages, tagPages_[t]);
  if (get32(h, kOffFirstLeaf) != tag.firstLeaf) put32(h, kOffFirstLeaf, tag.firstLeaf);
  if (get32(h, kOffLastLeaf) != tag.lastLeaf) put32(h, kOffLastLeaf, tag.lastLeaf);
  if (uint8_t(block(h)[kOffHasKeys]) != hasKeys_[t]) mutableBlock(h)[kOffHasKeys] = char(hasKeys_[t]);
}

// The copies stay in use after this call, and mutableBlock notes a page only when it makes a copy.
// The blocks handed out must therefore be written and passed to blocksWritten before the next
// change, or that change would not be listed again.
std::vector<uint32_t> MdxFile::takeChangedBlocks(const Date& today) {
  for (size_t t : changedTags_) {
    char* h = mutableBlock(tags_[t].headerPage);
    uint8_t serial = uint8_t(h[kOffSerial]);
    // The counter takes one byte and skips zero when it wraps: 7 becomes 8, and 255 becomes 1.
    h[kOffSerial] = char(serial >= 255 ? 1 : serial + 1);
  }
  changedTags_.clear();
  char date[3];
  putDate(date, today);
  // An index without changes keeps its date and gives an empty list. This comes before changed_ is
  // handed out, because touching the header may add page 0 to it.
  if (!changed_.empty() && std::memcmp(block(0) + kOffUpdated, date, 3) != 0)
    std::memcpy(mutableBlock(0) + kOffUpdated, date, 3);
  std::vector<uint32_t> out = std::move(changed_);
  changed_.clear();
  std::sort(out.begin(), out.end());
  return out;
}

// --- reading a file

void MdxFile::checkHeader() const {
  // Must come first, since the fields below are read straight from base_.
  if (size_ < kHeaderSize) throw MdxError("файл короче заголовка");
  const char* h = base_;
  if (uint8_t(h[kOffVersion]) != kVersion) throw MdxError("неизвестная версия");
  // A zero here would make later divisions by pagesPerBlock_ fail.
  if (pagesPerBlock_ == 0 || blockSize_ != pagesPerBlock_ * kPageSize) throw MdxError("неверный размер блока");
  uint32_t total = rd32(h + kOffTotalPages);
  // The product is taken in 64 bits, as 8388608 pages of 512 bytes already overflow 32. The file
  // may be longer than its page count says, but not shorter.
  if (total < kFirstBlockPage || uint64_t(total) * kPageSize > size_)
    throw MdxError("число страниц не совпадает с длиной файла");
  if (uint8_t(h[kOffTagEntryLength]) != kTagEntryLength || rd16(h + kOffTagsInUse) > kMaxTags)
    throw MdxError("неверная таблица тегов");
}

std::unique_ptr<MdxFile> MdxFile::parse(std::string bytes) {
  std::unique_ptr<MdxFile> f(new MdxFile());
  f->useBytes(std::move(bytes));
  // Bytes too short for a header leave both sizes zero, and checkHeader then reports the length.
  if (f->size_ >= kHeaderSize) {
    f->pagesPerBlock_ = rd16(f->base_ + kOffPagesPerBlock);
    f->blockSize_ = rd16(f->base_ + kOffBlockBytes);
  }
  f->checkHeader();
  f->readStructure();
  return f;
}

std::unique_ptr<MdxFile> MdxFile::map(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return nullptr;
    throw StoreError("Не удалось прочитать файл «" + path.string() + "»: " + platform::systemErrorText(errno) + ".");
  }
  std::unique_ptr<MdxFile> f(new MdxFile());
  // Handed over at once, so that the destructor closes the descriptor when anything below throws.
  f->mapFd_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw StoreError("Не удалось прочитать файл «" + path.string() + "»: это не файл.");
  if (size_t(st.st_size) < kHeaderSize) throw MdxError("файл короче заголовка");
  f->mapFile(fd, size_t(st.st_size));
  f->pagesPerBlock_ = rd16(f->base_ + kOffPagesPerBlock);
  f->blockSize_ = rd16(f->base_ + kOffBlockBytes);
  f->checkHeader();
  {
    PageReturner returner(*f);
    f->readStructure();
  }
  return f;
}

void MdxFile::attach(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw StoreError("Не удалось прочитать файл «" + path.string() + "»: " + platform::systemErrorText(errno) + ".");
  if (mapFd_ >= 0) ::close(mapFd_);
  mapFd_ = fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    throw StoreError("Не удалось прочитать файл «" + path.string() + "»: " + platform::systemErrorText(errno) + ".");
  // Only the source of the bytes changes here. The tags, next_ and the free list are not read
  // again, so they must already describe the file at `path`.
  owned_.clear();
  mapFile(fd, size_t(st.st_size));
}

void MdxFile::readStructure() {
  const uint32_t total = totalPages();
  std::vector<uint8_t> used(total, 0);
  next_.assign(total / pagesPerBlock_ + 1, 0);
  // Each page may be claimed once, by a tag header, a node or a free block. Besides catching
  // shared pages, this stops a loop in a tree or in the free list from running for ever. The sum
  // is taken in 64 bits so that a page number near the 32-bit limit cannot wrap round.
  auto claim = [&](uint32_t page) {
    if (page < kFirstBlockPage || uint64_t(page) + pagesPerBlock_ > total || (page - kFirstBlockPage) % pagesPerBlock_ != 0)
      throw MdxError("ссылка на страницу " + std::to_string(page) + " за пределами файла");
    for (uint32_t p = page; p < page + pagesPerBlock_; ++p) {
      if (used[p]) throw MdxError("страница " + std::to_string(page) + " использована дважды");
      used[p] = 1;
    }
  };
  const size_t tagCount = rd16(block(0) + kOffTagsInUse);
  for (size_t t = 0; t < tagCount; ++t) {
    const char* entry = block(0) + kOffTagTable + t * kTagEntryLength;
    uint32_t headerPage = rd32(entry + kOffEntryHeaderPage);
    claim(headerPage);
    const char* h = block(headerPage);
    char type = h[kOffTagKeyType];
    size_t keyLength = rd16(h + kOffKeyLength), keysPerBlock = rd16(h + kOffKeysPerBlock);
    size_t item = rd16(h + kOffItemLength);
    std::string name = trimmed(cString(entry + kOffEntryName, kTagNameSize));
    bool lengthOk = (type == 'C' && keyLength >= 1 && keyLength <= kMaxKeyLength) ||
                    (type == 'N' && keyLength == kNumberKeyLength) || (type == 'D' && keyLength == kDateKeyLength);
    if (!lengthOk) throw MdxError("тег " + name + ": неизвестный тип или длина ключа");
    // Together with the check of each node's key count in the walk, this keeps every entry, and
    // the pointer after the last one, inside the block.
    if (item < keyLength + 4 || keysPerBlock < 1 || kOffEntries + keysPerBlock * item + 4 > blockSize_)
      throw MdxError("тег " + name + ": неверная длина элемента");
    // A leafDepth of -1 means that no leaf has been met yet; the first one sets it and the others
    // must agree.
    Tag tag{name, trimmed(cString(h + kOffExpression, kExpressionSize)),
            KeyOrder(KeyType(type), keyLength), item, keysPerBlock, headerPage,
            rd32(h + kOffRoot), -1, 0, 0};
    std::vector<std::vector<uint32_t>> levels;
    // Depth first, left to right, so each level's nodes come in order.
    std::function<void(uint32_t, int)> walk = [&](uint32_t page, int depth) {
      if (depth > 64) throw MdxError("тег " + name + ": дерево слишком глубокое");
      claim(page);
      uint32_t n = keyCount(page);
      if (n > keysPerBlock) throw MdxError("тег " + name + ": переполненный узел");
      if (levels.size() <= size_t(depth)) levels.resize(size_t(depth) + 1);
      levels[size_t(depth)].push_back(page);
      // The pointer after the last entry tells a leaf (zero) from an inner node. An empty root
      // passes as a leaf at depth 0.
      if (pointer(tag, page, n) == 0) {
        if (tag.leafDepth < 0) tag.leafDepth = depth;
        else if (tag.leafDepth != depth) throw MdxError("тег " + name + ": листья на разной глубине");
        return;
      }
      for (size_t j = 0; j <= n; ++j) walk(pointer(tag, page, j), depth + 1);
    };
    walk(tag.root, 0);
    const std::vector<uint32_t>& leaves = levels[size_t(tag.leafDepth)];
    // The ends of the leaf chain and the next links are taken from the tree itself, not from the
    // header or the nodes' stored links, so a file that lacks those can still be walked in order.
    tag.firstLeaf = leaves.front();
    tag.lastLeaf = leaves.back();
    for (const std::vector<uint32_t>& level : levels)
      for (size_t j = 1; j < level.size(); ++j) setNext(level[j - 1], level[j]);
    tagPages_.push_back(rd32(h + kOffTagPages));
    hasKeys_.push_back(uint8_t(h[kOffHasKeys]));
    tags_.push_back(std::move(tag));
  }
  std::vector<uint32_t> chain;
  for (uint32_t page = get32(0, kOffFirstFreePage); page != 0; page = previous(page)) {
    claim(page);
    if (keyCount(page) != 0) throw MdxError("в свободном блоке " + std::to_string(page) + " есть ключи");
    chain.push_back(page);
  }
  // The chain is read from its first block, while the stack wants that block last: a list of 20,
  // 14, 8 becomes {8, 14, 20}, and allocateBlock takes 20 first.
  freeStack_.assign(chain.rbegin(), chain.rend());
}

}  // namespace store::mdx
