// The production index file built anew from a table's records: every tag sorted, its leaves
// filled but for an eighth and the levels above laid out after them, written whole.
#include "store/mdx/mdx_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>

#include "platform/system_error_text.h"
#include "store/mdx/mdx_bytes.h"
#include "store/mdx/mdx_format.h"
#include "store/store_error.h"
#include "store/view/radix_sort.h"

namespace store::mdx {

using namespace bytes;

namespace {

// How a tag of a new file lies: its header block, then its leaves, then each level above,
// up to the root. Leaves are filled but for an eighth, so that the posts of a day after the
// pack mostly find room in the leaf they go to; records and children are shared out evenly.
struct TagLayout {
  KeyType type;
  size_t keyLength, item, perBlock, fill;
  uint32_t headerPage = 0;
  std::vector<size_t> levelNodes;  // nodes of each level, the leaves first
  uint32_t firstPageOf(size_t level) const {
    uint32_t page = headerPage + kPagesPerBlock;
    for (size_t l = 0; l < level; ++l) page += uint32_t(levelNodes[l]) * kPagesPerBlock;
    return page;
  }
  size_t nodes() const {
    size_t n = 0;
    for (size_t c : levelNodes) n += c;
    return n;
  }
};

// Items shared out evenly among `groups`: how many the g-th takes.
size_t share(size_t items, size_t groups, size_t g) { return items / groups + (g < items % groups ? 1 : 0); }

// The records (from 0) in the order of a tag's keys, equal keys in record order: a radix sort
// of the keys' first sixteen order bytes, then the runs that agree there but not further on
// sorted again. The keys live only while the sort runs.
std::vector<uint32_t> sortForTag(const DbfFile& table, int field, KeyType type, size_t keyLength) {
  const uint32_t n = table.recordCount();
  KeyOrder order(type, keyLength);
  const size_t width = order.orderKeyLength();
  SortItems items(n);
  {
    std::string key(keyLength, '\0');
    std::vector<unsigned char> orderKey(width);
    for (uint32_t r = 0; r < n; ++r) {
      makeKey(type, table.fieldBytes(r, field), key.data());
      order.orderKey(key.data(), orderKey.data());
      items[r] = sortItem(orderKey.data(), width, 0, r);
      if (width > 16) items[r].tail = tailDigest(orderKey.data() + 16, width - 16, ' ');
    }
  }
  radixSort(items);
  if (width > 16) {
    auto tailOf = [&](uint32_t r, std::string& key, std::vector<unsigned char>& out) {
      key.resize(keyLength);
      out.resize(width);
      makeKey(type, table.fieldBytes(r, field), key.data());
      order.orderKey(key.data(), out.data());
    };
    std::string ka, kb;
    std::vector<unsigned char> oa, ob;
    auto cmp = [&](uint32_t a, uint32_t b) {
      tailOf(a, ka, oa);
      tailOf(b, kb, ob);
      return std::memcmp(oa.data() + 16, ob.data() + 16, width - 16);
    };
    sortTails(items, [&](uint32_t a, uint32_t b) { return cmp(a, b) < 0; },
              [&](uint32_t a, uint32_t b) { return cmp(a, b) == 0; });
  }
  std::vector<uint32_t> records(n);
  for (uint32_t i = 0; i < n; ++i) records[i] = items[i].record;
  return records;
}

}  // namespace

std::unique_ptr<MdxFile> MdxFile::build(const DbfFile& table, const std::vector<TagSpec>& specs,
                                        std::string_view tableName, const Date& today) {
  std::string bytes;
  auto f = write(table, specs, tableName, today, [&](std::string_view piece) { bytes.append(piece); });
  f->useBytes(std::move(bytes));
  return f;
}

std::unique_ptr<MdxFile> MdxFile::write(const DbfFile& table, const std::vector<TagSpec>& specs,
                                        std::string_view tableName, const Date& today,
                                        const std::function<void(std::string_view)>& out,
                                        const OrderOf& orderOf, const std::function<void(double)>& progress) {
  std::unique_ptr<MdxFile> f(new MdxFile());
  f->blockSize_ = kBlockSize;
  f->pagesPerBlock_ = kPagesPerBlock;
  const uint32_t n = table.recordCount();

  // Every page of the file is known before the first is written.
  std::vector<TagLayout> layouts;
  uint32_t nextPage = kFirstBlockPage;
  for (const TagSpec& wanted : specs) {
    const FieldInfo& field = table.fields()[size_t(wanted.field)];
    TagLayout lay;
    lay.type = *keyTypeOf(field);
    lay.keyLength = keyLengthOf(lay.type, field);
    lay.item = itemLengthOf(lay.keyLength);
    lay.perBlock = keysPerBlockOf(lay.item, kBlockSize);
    lay.fill = lay.perBlock - std::max<size_t>(1, lay.perBlock / 8);
    lay.headerPage = nextPage;
    size_t count = std::max<size_t>(1, (n + lay.fill - 1) / lay.fill);
    lay.levelNodes.push_back(count);
    while (count > 1) {
      count = (count + lay.fill - 1) / lay.fill;
      lay.levelNodes.push_back(count);
    }
    nextPage += uint32_t(1 + lay.nodes()) * kPagesPerBlock;
    layouts.push_back(std::move(lay));
  }
  const uint32_t totalPages = nextPage;
  f->next_.assign(totalPages / kPagesPerBlock + 1, 0);

  // The file header and the tag table.
  std::vector<std::string> names;
  for (const TagSpec& wanted : specs) names.push_back(upperAscii(wanted.name));
  {
    std::string header(kHeaderSize, '\0');
    char* h = header.data();
    NameTree tree = nameTree(names);
    for (size_t t = 0; t < specs.size(); ++t) {
      char* e = h + kOffTagTable + t * kTagEntryLength;
      wr32(e + kOffEntryHeaderPage, layouts[t].headerPage);
      std::memcpy(e + kOffEntryName, names[t].data(), std::min(names[t].size(), kTagNameSize - 1));
      e[kOffEntryKeyFormat] = char(kEntryKeyFormat);
      e[kOffEntryLeft] = char(tree.left[t]);
      e[kOffEntryRight] = char(tree.right[t]);
      e[kOffEntryParent] = char(tree.parent[t]);
      e[kOffEntryReserved] = char(kEntryReserved);
      e[kOffEntryKeyType] = char(layouts[t].type);
    }
    h[kOffVersion] = char(kVersion);
    putDate(h + kOffCreated, today);
    std::string name = upperAscii(tableName).substr(0, kTableNameSize - 1);
    std::memcpy(h + kOffTableName, name.data(), name.size());
    wr16(h + kOffPagesPerBlock, uint16_t(kPagesPerBlock));
    wr16(h + kOffBlockBytes, uint16_t(kBlockSize));
    h[kOffProduction] = 1;
    h[kOffTagSlots] = char(kTagSlots);
    h[kOffTagEntryLength] = char(kTagEntryLength);
    wr16(h + kOffTagsInUse, uint16_t(specs.size()));
    h[kOffLanguageDriver] = char(table.languageDriver());
    wr32(h + kOffTotalPages, totalPages);
    putDate(h + kOffUpdated, today);
    h[kOffTagFlag] = 1;
    out(header);
  }

  // The blocks go out a megabyte at a time.
  std::string buffer;
  auto newBlock = [&]() -> char* {
    if (buffer.size() >= (1u << 20)) {
      out(buffer);
      buffer.clear();
    }
    buffer.resize(buffer.size() + kBlockSize, '\0');
    return buffer.data() + buffer.size() - kBlockSize;
  };

  // The tags' orders: given, or sorted here a few tags ahead of the one being written.
  auto sortTag = [&](size_t t) {
    const TagLayout& lay = layouts[t];
    return sortForTag(table, specs[t].field, lay.type, lay.keyLength);
  };
  std::vector<std::future<std::vector<uint32_t>>> ahead(specs.size());
  // A few tags ahead at a million records, where each sort's keys weigh; all at once below.
  const size_t kAhead = n >= 200000 ? 3 : specs.size();
  auto startSort = [&](size_t t) {
    if (orderOf || t >= specs.size()) return;
    ahead[t] = std::async(n < 10000 ? std::launch::deferred : std::launch::async, sortTag, t);
  };
  for (size_t t = 0; t < std::min(kAhead, specs.size()); ++t) startSort(t);

  std::string key;
  for (size_t t = 0; t < specs.size(); ++t) {
    const TagLayout& lay = layouts[t];
    std::vector<uint32_t> order = orderOf ? orderOf(t) : ahead[t].get();
    startSort(t + kAhead);
    if (order.size() != n) throw MdxError("тег " + names[t] + ": порядок не на все записи");
    const FieldInfo& field = table.fields()[size_t(specs[t].field)];
    key.assign(lay.keyLength, '\0');
    auto keyOf = [&](uint32_t r) {
      makeKey(lay.type, table.fieldBytes(r, specs[t].field), key.data());
      return key.data();
    };
    Tag tag{names[t], upperAscii(field.name), KeyOrder(lay.type, lay.keyLength),
            lay.item, lay.perBlock, lay.headerPage, 0, int(lay.levelNodes.size()) - 1, 0, 0};
    tag.firstLeaf = lay.firstPageOf(0);
    tag.lastLeaf = tag.firstLeaf + uint32_t(lay.levelNodes[0] - 1) * kPagesPerBlock;
    tag.root = lay.firstPageOf(lay.levelNodes.size() - 1);

    {  // the tag header
      char* h = newBlock();
      wr32(h + kOffRoot, tag.root);
      wr32(h + kOffTagPages, uint32_t(lay.nodes()) * kPagesPerBlock);
      h[kOffTagFlags] = char(kTagFlagsBase);
      h[kOffTagKeyType] = char(lay.type);
      h[kOffTagMark] = char(kTagMark);
      wr16(h + kOffKeyLength, uint16_t(lay.keyLength));
      wr16(h + kOffKeysPerBlock, uint16_t(lay.perBlock));
      wr16(h + kOffSecondKeyType, lay.type == KeyType::Date ? 1 : 0);
      wr16(h + kOffItemLength, uint16_t(lay.item));
      h[kOffSerial] = 1;
      std::memcpy(h + kOffExpression, tag.expression.data(), std::min(tag.expression.size(), kExpressionSize - 1));
      h[kOffHasKeys] = char(n > 0 ? 1 : 0);
      wr32(h + kOffFirstLeaf, tag.firstLeaf);
      wr32(h + kOffLastLeaf, tag.lastLeaf);
      putDate(h + kOffTagCreated, today);
      h[kOffSingleField] = 1;
    }
    // The leaves, then each level above: a node's entry names a node below and its greatest
    // key, the key of the last record under it.
    std::vector<uint32_t> greatest;  // of each node of the level just written
    size_t at = 0;
    uint32_t page = lay.firstPageOf(0);
    for (size_t l = 0; l < lay.levelNodes[0]; ++l, page += kPagesPerBlock) {
      const size_t count = share(n, lay.levelNodes[0], l);
      char* b = newBlock();
      wr32(b + kOffKeyCount, uint32_t(count));
      wr32(b + kOffPrevious, l == 0 ? 0 : page - kPagesPerBlock);
      for (size_t i = 0; i < count; ++i) {
        uint32_t r = order[at + i];
        char* e = b + kOffEntries + i * lay.item;
        wr32(e, r + 1);
        std::memcpy(e + 4, keyOf(r), lay.keyLength);
      }
      at += count;
      greatest.push_back(count ? order[at - 1] : 0);
      if (l + 1 < lay.levelNodes[0]) f->setNext(page, page + kPagesPerBlock);
    }
    for (size_t level = 1; level < lay.levelNodes.size(); ++level) {
      const size_t below = lay.levelNodes[level - 1], groups = lay.levelNodes[level];
      const uint32_t firstBelow = lay.firstPageOf(level - 1);
      std::vector<uint32_t> upper;
      size_t child = 0;
      page = lay.firstPageOf(level);
      for (size_t g = 0; g < groups; ++g, page += kPagesPerBlock) {
        const size_t count = share(below, groups, g);
        char* b = newBlock();
        wr32(b + kOffKeyCount, uint32_t(count - 1));
        wr32(b + kOffPrevious, g == 0 ? 0 : page - kPagesPerBlock);
        for (size_t i = 0; i + 1 < count; ++i) {
          char* e = b + kOffEntries + i * lay.item;
          wr32(e, firstBelow + uint32_t(child + i) * kPagesPerBlock);
          std::memcpy(e + 4, keyOf(greatest[child + i]), lay.keyLength);
        }
        wr32(b + kOffEntries + (count - 1) * lay.item, firstBelow + uint32_t(child + count - 1) * kPagesPerBlock);
        upper.push_back(greatest[child + count - 1]);
        child += count;
        if (g + 1 < groups) f->setNext(page, page + kPagesPerBlock);
      }
      greatest = std::move(upper);
    }
    f->tagPages_.push_back(uint32_t(lay.nodes()) * kPagesPerBlock);
    f->hasKeys_.push_back(n > 0 ? 1 : 0);
    f->tags_.push_back(std::move(tag));
    if (progress) progress(double(t + 1) / double(specs.size()));
  }
  if (!buffer.empty()) out(buffer);
  return f;
}

}  // namespace store::mdx
