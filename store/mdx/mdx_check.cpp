// The index checker: the file's header and tag table, then each tag's tree walked from its
// root with the table's records beside it.
#include "store/mdx/mdx_check.h"

#include <cstring>
#include <functional>
#include <future>
#include <optional>

#include "store/mdx/mdx_format.h"
#include "store/values/text_fold.h"

namespace store::mdx {
namespace {

// Compares an index file with its table and returns what disagrees as a list of messages, empty
// when nothing was found. checkIndex makes a Checker for one call of run, which goes from the
// header to the tag list, the name tree, each tag's key tree and last the ownership of blocks.
// Later steps lean on earlier ones: tags are walked only when the header and tag definitions
// raised no problem, and blocks are accounted for only when nothing at all did. Strict rules ask
// for the exact layout and key bytes; otherwise keys need only compare equal and much of the
// bookkeeping is skipped.
constexpr size_t kEnough = 20;  // problems worth telling

// Bytes go through uint8_t first, since a signed char of 0xFF would widen to 0xFFFFFFFF and spoil
// the higher bytes. The bytes 34 12 00 00 give 0x1234.
uint32_t rd32(const char* p) {
  return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
         uint32_t(uint8_t(p[3])) << 24;
}
uint16_t rd16(const char* p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }

class Checker {
 public:
  Checker(const MdxFile& index, const DbfFile& table, const CheckRules& rules)
      : index_(index), table_(table), rules_(rules) {}

  // To be called once: the problems are moved out at the end. The name tree is checked after
  // tagSpecs has made its list, so a fault there does not keep the tags from being walked.
  std::vector<std::string> run() {
    checkHeader();
    std::vector<TagSpec> specs = tagSpecs();
    if (problems_.empty() && rules_.strict) checkTagTable();
    // The tags only read the file and the records, so at shop scale they are checked side
    // by side.
    std::vector<TagResult> results(specs.size());
    if (table_.recordCount() < 10000) {
      for (size_t t = 0; t < specs.size(); ++t) results[t] = checkTag(t, specs[t]);
    } else {
      std::vector<std::future<TagResult>> jobs;
      // Each job writes only to its own TagResult, and specs, captured by reference, outlives the
      // jobs. If a get throws, the futures' destructors still wait for the remaining threads
      // before specs goes.
      for (size_t t = 0; t < specs.size(); ++t)
        jobs.push_back(std::async(std::launch::async, [this, t, &specs] { return checkTag(t, specs[t]); }));
      for (size_t t = 0; t < specs.size(); ++t) results[t] = jobs[t].get();
    }
    // Merged in tag order, so the messages do not depend on which thread ended first. The limit
    // applies again here: of two tags with 15 problems each, all of the first and five of the
    // second are kept.
    for (TagResult& r : results) {
      for (std::string& p : r.problems) problem(std::move(p));
      pages_.insert(pages_.end(), r.pages.begin(), r.pages.end());
    }
    if (rules_.strict && problems_.empty()) checkPages();
    return std::move(problems_);
  }

 private:
  // Holds the pointer the index gave for the key, not a copy, so it is good only while the index
  // lives.
  struct Entry {
    const char* key = nullptr;
    uint32_t record = 0;
  };
  struct Span {  // the least and the greatest entry under a node
    Entry least, greatest;
  };
  struct TagResult {
    std::vector<std::string> problems;
    std::vector<uint32_t> pages;  // the tag's header and nodes
  };

  void problem(std::string what) {
    if (problems_.size() < kEnough) problems_.push_back(std::move(what));
  }

  const char* header() const { return index_.block(0); }

  void checkHeader() {
    const char* h = header();
    uint8_t driver = uint8_t(h[kOffLanguageDriver]);
    // Without strict rules a driver byte of 0 is accepted for any table; another value must still
    // match.
    if (driver != table_.languageDriver() && (rules_.strict || driver != 0))
      problem("язык индекса не совпадает с языком таблицы");
    if (!rules_.strict) return;
    if (h[kOffProduction] != 1) problem("индекс не помечен рабочим");
    if (uint8_t(h[kOffTagSlots]) != kTagSlots) problem("неверное число мест в таблице тегов");
    if (index_.pagesPerBlock() != kPagesPerBlock) problem("неверный размер блока");
    // Widened before multiplying, so that a large page count cannot wrap in 32 bits.
    if (uint64_t(index_.totalPages()) * kPageSize != index_.bytes().size()) problem("длина файла не совпадает с числом страниц");
    if (h[kOffTagFlag] != 1) problem("нет отметки в байте 529");
    if (!rules_.tableName.empty()) {
      char expected[kTableNameSize] = {};
      // The name is cut to leave a closing zero and the whole field is compared, padding included.
      // Case counts too: MdxFile::write stores the name in upper case, so the rules must give it
      // that way.
      std::memcpy(expected, rules_.tableName.data(), std::min(rules_.tableName.size(), kTableNameSize - 1));
      if (std::memcmp(h + kOffTableName, expected, kTableNameSize) != 0) problem("индекс назван по другой таблице");
    }
  }

  // The tags to check: those of the rules (which the file must have), else those of the file.
  std::vector<TagSpec> tagSpecs() {
    const std::vector<Tag>& tags = index_.tags();
    std::vector<TagSpec> specs;
    // Tags are matched by position, so the rules must list them in the file's order. The counts
    // must agree, or the loop below would index past one of the lists.
    if (!rules_.tags.empty()) {
      if (tags.size() != rules_.tags.size()) {
        problem("в индексе " + std::to_string(tags.size()) + " тегов вместо " + std::to_string(rules_.tags.size()));
        return {};
      }
      specs = rules_.tags;
    } else {
      for (const Tag& tag : tags) {
        int field = table_.fieldIndex(tag.expression);
        if (field < 0) {
          problem("тег " + tag.name + ": ключ «" + tag.expression + "» не поле таблицы");
          return {};
        }
        specs.push_back({tag.name, field});
      }
    }
    for (size_t t = 0; t < specs.size(); ++t) {
      const Tag& tag = tags[t];
      const FieldInfo& field = table_.fields()[size_t(specs[t].field)];
      auto type = keyTypeOf(field);
      if (!equalsIgnoreCase(tag.name, specs[t].name)) problem("тег " + tag.name + " вместо " + specs[t].name);
      if (!equalsIgnoreCase(tag.expression, field.name)) problem("тег " + tag.name + ": ключ «" + tag.expression + "»");
      // The test of type comes first because the rest dereferences it. checkTag relies on this
      // match when it compares a tag's key length of bytes straight from the field.
      if (!type || tag.order.type() != *type || tag.keyLength() != keyLengthOf(*type, field))
        problem("тег " + tag.name + ": тип или длина ключа не подходят к полю");
      else if (rules_.strict && (tag.itemLength != itemLengthOf(tag.keyLength()) ||
                                 tag.keysPerBlock != keysPerBlockOf(tag.itemLength, index_.blockSize())))
        problem("тег " + tag.name + ": неверная длина элемента");
    }
    // Problems from checkHeader count here too, so a bad header also leaves no tags to walk.
    if (!problems_.empty()) return {};
    return specs;
  }

  void checkTagTable() {
    const std::vector<Tag>& tags = index_.tags();
    const char* h = header();
    for (size_t t = 0; t < tags.size(); ++t) {
      const char* e = h + kOffTagTable + t * kTagEntryLength;
      if (uint8_t(e[kOffEntryKeyFormat]) != kEntryKeyFormat || uint8_t(e[kOffEntryReserved]) != kEntryReserved ||
          e[kOffEntryKeyType] != char(tags[t].order.type()))
        problem("тег " + tags[t].name + ": неверная запись в таблице тегов");
    }
    // The tree of names: each link leads to a smaller name on the left, a not smaller one on
    // the right, the parent links back, and every tag hangs from the first.
    std::vector<int> seen(tags.size(), 0);
    // low and high are the bounds inherited from the ancestors, null where there is none. Low is
    // inclusive and high is not, since nameTree sends an equal name to the right: under M, the
    // left side takes names below M and the right side M and above.
    std::function<void(size_t, const std::string*, const std::string*)> visit =
        [&](size_t t, const std::string* low, const std::string* high) {
          // Stopping at a tag already visited ends the recursion when the links form a loop.
          if (seen[t]++) {
            problem("дерево имён тегов замкнуто");
            return;
          }
          const std::string& name = tags[t].name;
          if ((low && name < *low) || (high && !(name < *high))) problem("дерево имён тегов не упорядочено");
          const char* e = h + kOffTagTable + t * kTagEntryLength;
          for (size_t side : {kOffEntryLeft, kOffEntryRight}) {
            // Links count tags from 1, so 3 means tags[2], and 0 means no child.
            size_t child = uint8_t(e[side]);
            if (child == 0) continue;
            if (child > tags.size()) {
              problem("дерево имён тегов ссылается мимо таблицы");
              continue;
            }
            const char* ce = h + kOffTagTable + (child - 1) * kTagEntryLength;
            if (uint8_t(ce[kOffEntryParent]) != t + 1) problem("тег " + tags[child - 1].name + ": неверный родитель");
            if (side == kOffEntryLeft) visit(child - 1, low, &name);
            else visit(child - 1, &name, high);
          }
        };
    if (!tags.empty()) {
      if (h[kOffTagTable + kOffEntryParent] != 0) problem("у первого тега есть родитель");
      visit(0, nullptr, nullptr);
      for (size_t t = 0; t < tags.size(); ++t)
        if (!seen[t]) problem("тег " + tags[t].name + " не в дереве имён");
    }
  }

  TagResult checkTag(size_t t, const TagSpec& wanted) const {
    TagResult result;
    // Hides the member of the same name, so that tags checked on several threads do not write to
    // the shared list.
    auto problem = [&](std::string what) {
      if (result.problems.size() < kEnough) result.problems.push_back(std::move(what));
    };
    const Tag& tag = index_.tags()[t];
    const FieldInfo& field = table_.fields()[size_t(wanted.field)];
    const KeyType type = tag.order.type();
    const uint32_t records = table_.recordCount();
    std::vector<uint8_t> found(records, 0);
    // Pages by depth, each level from left to right as the walk meets them; the check of the
    // previous links depends on that order.
    std::vector<std::vector<uint32_t>> levels;
    std::string expected(tag.keyLength(), '\0');
    // Kept across leaves, so the order is also checked between the last entry of one leaf and the
    // first of the next.
    std::optional<Entry> last;
    uint32_t entries = 0, nodes = 0;
    int leafDepth = -1;
    const std::string where = "тег " + tag.name + ": ";

    // Goes down depth first and returns the range of keys under the page, which the parent
    // compares with its separators. nullopt means an empty leaf or a walk given up.
    std::function<std::optional<Span>(uint32_t, int)> walk = [&](uint32_t page, int depth) -> std::optional<Span> {
      if (result.problems.size() >= kEnough) return std::nullopt;
      ++nodes;
      if (levels.size() <= size_t(depth)) levels.resize(size_t(depth) + 1);
      levels[size_t(depth)].push_back(page);
      const uint32_t n = index_.keyCount(page);
      // An inner node with n keys has n + 1 children, so slot n holds a page; in a leaf that slot
      // is 0.
      const bool leaf = index_.pointer(tag, page, n) == 0;
      if (leaf) {
        if (leafDepth < 0) leafDepth = depth;
        Span span;
        for (size_t i = 0; i < n; ++i) {
          Entry e{index_.key(tag, page, i), index_.pointer(tag, page, i)};
          if (e.record < 1 || e.record > records) {
            problem(where + "запись " + std::to_string(e.record) + " за пределами таблицы");
            return std::nullopt;
          }
          if (found[e.record - 1]++) problem(where + "запись " + std::to_string(e.record) + " дважды");
          std::string_view bytes = table_.fieldBytes(e.record - 1, wanted.field);
          bool same = type == KeyType::Character && std::memcmp(bytes.data(), e.key, tag.keyLength()) == 0;
          if (!same) {  // text with NULs, numbers and dates: the key the field makes
            makeKey(type, bytes, expected.data());
            same = rules_.strict ? std::memcmp(expected.data(), e.key, tag.keyLength()) == 0
                                 : tag.order.compare(expected.data(), e.key) == 0;
          }
          if (!same) problem(where + "ключ записи " + std::to_string(e.record) + " не совпадает с полем " + field.name);
          if (last) {
            int c = tag.order.compare(last->key, e.key);
            // Equal keys must stand in rising record order: record 5 followed by record 3 under
            // the same key is reported.
            if (c > 0 || (c == 0 && last->record >= e.record))
              problem(where + "запись " + std::to_string(e.record) + " не на своём месте");
          }
          last = e;
          if (i == 0) span.least = e;
          span.greatest = e;
          ++entries;
        }
        // Allowed only for a root that is itself a leaf, as in the index of an empty table; a
        // parent reports an empty child.
        if (n == 0) return std::nullopt;
        return span;
      }
      if (rules_.strict && n + 1 > tag.keysPerBlock) problem(where + "во внутреннем узле слишком много ключей");
      std::optional<Span> span;
      std::optional<Span> before;
      for (size_t j = 0; j <= n; ++j) {
        std::optional<Span> child = walk(index_.pointer(tag, page, j), depth + 1);
        if (!child) {
          problem(where + "пустой узел внутри дерева");
          return std::nullopt;
        }
        if (j < n) {
          const char* separator = index_.key(tag, page, j);
          if (rules_.strict) {
            // MdxFile::write copies the greatest key below into the separator, so strict rules
            // want the same bytes. Otherwise a separator may be greater than the keys on its left,
            // but not less.
            if (std::memcmp(separator, child->greatest.key, tag.keyLength()) != 0)
              problem(where + "ключ внутреннего узла не равен наибольшему ключу под ним");
          } else if (tag.order.compare(separator, child->greatest.key) < 0) {
            problem(where + "ключ внутреннего узла меньше ключей под ним");
          }
        }
        // Equality is allowed because a run of equal keys may cross nodes: leaves A B and B C have
        // the separator B, which is also the least key on the right.
        if (before && j > 0 && tag.order.compare(index_.key(tag, page, j - 1), child->least.key) > 0)
          problem(where + "ключ внутреннего узла больше ключей справа");
        if (!span) span = child;
        else span->greatest = child->greatest;
        before = child;
      }
      return span;
    };
    walk(tag.root, 0);
    if (result.problems.size() >= kEnough) return result;
    if (entries != records)
      problem(where + std::to_string(entries) + " ключей на " + std::to_string(records) + " записей");
    if (!rules_.strict) return result;
    const char* h = index_.block(tag.headerPage);
    for (const std::vector<uint32_t>& level : levels)
      for (size_t j = 0; j < level.size(); ++j)
        if (index_.previous(level[j]) != (j == 0 ? 0 : level[j - 1])) {
          problem(where + "неверная ссылка на предыдущий узел у страницы " + std::to_string(level[j]));
          break;
        }
    const std::vector<uint32_t>& leaves = levels[size_t(leafDepth)];
    if (rd32(h + kOffFirstLeaf) != leaves.front() || rd32(h + kOffLastLeaf) != leaves.back())
      problem(where + "неверные первый или последний лист");
    // The tag's header block is not counted: a root over three leaves makes four nodes, so four
    // blocks' worth of pages.
    if (rd32(h + kOffTagPages) != nodes * index_.pagesPerBlock()) problem(where + "неверный размер тега");
    if (uint8_t(h[kOffHasKeys]) != (entries > 0 ? 1 : 0)) problem(where + "неверная отметка о ключах");
    if (uint8_t(h[kOffTagFlags]) != kTagFlagsBase || h[kOffTagKeyType] != char(type) ||
        rd16(h + kOffSecondKeyType) != (type == KeyType::Date ? 1 : 0) || h[kOffForFlag] != 0)
      problem(where + "неверный заголовок тега");
    for (const std::vector<uint32_t>& level : levels)
      for (uint32_t page : level) result.pages.push_back(page);
    result.pages.push_back(tag.headerPage);
    return result;
  }

  // Every block of the file is a tag header, a node, or on the free list.
  void checkPages() {
    std::vector<uint32_t> free;
    // The free list is threaded through the same field that links a node to the previous one. The
    // length test ends the loop if the list runs in a circle.
    for (uint32_t page = rd32(header() + kOffFirstFreePage); page != 0; page = index_.previous(page)) {
      free.push_back(page);
      if (free.size() > index_.totalPages()) break;
    }
    std::vector<uint8_t> owner(index_.totalPages(), 0);
    for (uint32_t page : pages_) owner[page] = 1;
    for (uint32_t page : free) owner[page] = 1;
    // Owners are marked at a block's first page only, so the scan steps by whole blocks. It stops
    // at the first block without an owner.
    for (uint32_t page = kFirstBlockPage; page < index_.totalPages(); page += index_.pagesPerBlock())
      if (!owner[page]) {
        problem("блок " + std::to_string(page) + " ничей");
        return;
      }
  }

  const MdxFile& index_;
  const DbfFile& table_;
  const CheckRules& rules_;
  std::vector<std::string> problems_;
  std::vector<uint32_t> pages_;  // tag headers and nodes of the tags checked
};

}  // namespace

std::vector<std::string> checkIndex(const MdxFile& index, const DbfFile& table, const CheckRules& rules) {
  return Checker(index, table, rules).run();
}

}  // namespace store::mdx
