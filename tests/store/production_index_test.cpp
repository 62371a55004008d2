// The production index file beside each table: the layout a new table gets, a file that
// cannot be used rebuilt when the table opens, every post keeping it exactly right with
// few block writes, the pack regenerating it, and a table that works on without it when it
// cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "platform/files.h"
#include "store/dbf/dbf_file.h"
#include "store/mdx/mdx_file.h"
#include "store/shop_tables.h"
#include "store/table.h"
#include "tests/faults/child_process.h"
#include "tests/store/index_file_check.h"
#include "tests/store/shop_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using store::DbfFile;
using store::Table;
using store::TableDef;
using testing_support::indexPath;
using testing_support::indexProblems;
using testing_support::readBytes;
using testing_support::ShopFixture;
using testing_support::writeBytes;

uint32_t le32(const std::string& b, size_t off) {
  return uint32_t(uint8_t(b[off])) | uint32_t(uint8_t(b[off + 1])) << 8 | uint32_t(uint8_t(b[off + 2])) << 16 |
         uint32_t(uint8_t(b[off + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t off) { return uint16_t(uint8_t(b[off]) | uint8_t(b[off + 1]) << 8); }

// Byte 28 and the fields whose descriptor says they have a tag.
struct Claim {
  int flag = -1;
  std::vector<std::string> taggedFields;
  bool operator==(const Claim&) const = default;
};
Claim claimOf(const fs::path& table) {
  std::string b = readBytes(table);
  Claim c{uint8_t(b[28]), {}};
  for (size_t off = 32; off + 32 <= b.size() && b[off] != '\x0D'; off += 32)
    if (b[off + 31] == 1) c.taggedFields.push_back(std::string(b.data() + off, strnlen(b.data() + off, 11)));
  return c;
}
Claim claimsAll(const TableDef& def) {
  Claim c{1, {}};
  for (const store::TagDef& t : def.tags) c.taggedFields.push_back(t.field);
  return c;
}
std::ostream& operator<<(std::ostream& os, const Claim& c) {
  os << "flag " << c.flag << ", tagged:";
  for (const std::string& f : c.taggedFields) os << " " << f;
  return os;
}

std::string join(const std::vector<std::string>& problems) {
  std::string s;
  for (const std::string& p : problems) s += "\n  " + p;
  return s;
}

// --- the layout of a new table's index file

TEST(ProductionIndex, ANewTableHasItsIndexFileInTheDbaseLayoutAndClaimsIt) {
  testing_support::TempDir dir;
  const store::Date day{2024, 3, 15};
  struct Expected {
    const TableDef& def;
    const char* file;
    const char* name;  // in the header
  };
  const Expected tables[] = {{store::cassetteTableDef(), "CASS.MDX", "CASS"},
                             {store::clientTableDef(), "CLIENT.MDX", "CLIENT"},
                             {store::employeeTableDef(), "RABOTNIKI.MDX", "RABOTNIKI"}};
  for (const Expected& e : tables) {
    SCOPED_TRACE(e.file);
    store::createTable(e.def, dir.path(), day);
    ASSERT_TRUE(fs::exists(dir / e.file));
    EXPECT_EQ(claimOf(dir / e.def.fileName), claimsAll(e.def));
    EXPECT_EQ(join(indexProblems(dir.path(), e.def)), "");
    std::string b = readBytes(dir / e.file);
    EXPECT_EQ(uint8_t(b[0]), 2) << "dBASE IV";
    EXPECT_EQ(std::string(b.data() + 1, 3), "\x7C\x03\x0F") << "created 15.03.2024";
    EXPECT_EQ(std::string(b.data() + 4, 16), std::string(e.name) + std::string(16 - strlen(e.name), '\0'));
    EXPECT_EQ(le16(b, 20), 2) << "pages to a block";
    EXPECT_EQ(le16(b, 22), 1024) << "block size";
    EXPECT_EQ(uint8_t(b[24]), 1) << "production index";
    EXPECT_EQ(uint8_t(b[25]), 48);
    EXPECT_EQ(uint8_t(b[26]), 32);
    EXPECT_EQ(le16(b, 28), e.def.tags.size());
    EXPECT_EQ(uint8_t(b[31]), 0xC9) << "the table's language driver";
    EXPECT_EQ(size_t(le32(b, 32)) * 512, b.size()) << "pages in the file";
    EXPECT_EQ(le32(b, 36), 0u) << "no free blocks";
    EXPECT_EQ(std::string(b.data() + 44, 3), "\x7C\x03\x0F") << "last update";
    EXPECT_EQ(uint8_t(b[529]), 1);
    for (size_t t = 0; t < e.def.tags.size(); ++t) {
      const char* entry = b.data() + 544 + 32 * t;
      EXPECT_EQ(std::string(entry + 4, strnlen(entry + 4, 11)), e.def.tags[t].name);
      EXPECT_EQ(uint8_t(entry[15]), 0x10);
      EXPECT_EQ(uint8_t(entry[19]), 0x02);
      // An empty table: each tag's root is an empty leaf, its first and last leaf.
      uint32_t header = le32(b, 544 + 32 * t);
      const std::string h = b.substr(size_t(header) * 512, 1024);
      EXPECT_EQ(h[9], entry[20]) << "key type in the tag table and the tag header";
      EXPECT_EQ(std::string(h.data() + 24, strnlen(h.data() + 24, 220)), e.def.tags[t].field);
      uint32_t root = le32(h, 0);
      EXPECT_EQ(le32(b, size_t(root) * 512), 0u);
      EXPECT_EQ(le32(h, 248), root);
      EXPECT_EQ(le32(h, 252), root);
      EXPECT_EQ(uint8_t(h[246]), 0) << "no keys yet";
    }
  }
  // Key forms and sizes of the three key types, and the tree of the ten cassette tag names
  // (left, right and parent, numbered from 1) as each name in turn takes its place.
  struct TagLayout {
    char type;
    uint16_t keyLength, itemLength, keysPerBlock, dateFlag;
    uint8_t left, right, parent;
  };
  const TagLayout cassette[] = {
      {'C', 10, 16, 63, 0, 0, 2, 0},  {'C', 40, 44, 23, 0, 7, 3, 1},  {'N', 12, 16, 63, 0, 5, 4, 2},
      {'N', 12, 16, 63, 0, 0, 6, 3},  {'C', 30, 36, 28, 0, 0, 8, 3},  {'C', 20, 24, 42, 0, 0, 10, 4},
      {'N', 12, 16, 63, 0, 0, 9, 2},  {'D', 8, 12, 84, 1, 0, 0, 5},   {'C', 10, 16, 63, 0, 0, 0, 7},
      {'D', 8, 12, 84, 1, 0, 0, 6},
  };
  std::string b = readBytes(dir / "CASS.MDX");
  for (size_t t = 0; t < 10; ++t) {
    SCOPED_TRACE(store::cassetteTableDef().tags[t].name);
    const char* entry = b.data() + 544 + 32 * t;
    const std::string h = b.substr(size_t(le32(b, 544 + 32 * t)) * 512, 1024);
    const TagLayout& l = cassette[t];
    EXPECT_EQ(entry[20], l.type);
    EXPECT_EQ(uint8_t(h[8]), 0x10);
    EXPECT_EQ(le16(h, 12), l.keyLength);
    EXPECT_EQ(le16(h, 14), l.keysPerBlock);
    EXPECT_EQ(le16(h, 16), l.dateFlag);
    EXPECT_EQ(le16(h, 18), l.itemLength);
    EXPECT_EQ(uint8_t(entry[16]), l.left);
    EXPECT_EQ(uint8_t(entry[17]), l.right);
    EXPECT_EQ(uint8_t(entry[18]), l.parent);
  }
}

// --- opening

// A shop whose cassettes were posted through the store, then closed.
class IndexAtOpen : public ::testing::Test {
 public:
  void SetUp() override {
    Table t(store::cassetteTableDef(), fx.base(), fx.clock);
    std::vector<testing_support::CassetteRow> rows;
    for (int i = 0; i < 60; ++i)
      rows.push_back({std::to_string(100 + (i * 37) % 60), "Фильм " + std::to_string(i % 7), std::to_string(i % 5)});
    fx.addCassettes(t, rows);
    t.close();
  }
  fs::path index() const { return indexPath(fx.base(), store::cassetteTableDef()); }
  fs::path table() const { return fx.base() / "cass.DBF"; }

  // Opens the cassettes and says how many notices came.
  int openAndClose() {
    int notices = 0;
    Table t(store::cassetteTableDef(), fx.base(), fx.clock);
    t.setIndexNoticeHandler([&](const std::string&) { ++notices; });
    t.open();
    t.close();
    return notices;
  }

  ShopFixture fx;
};

TEST_F(IndexAtOpen, ACurrentIndexFileIsTakenAsItIsAndNotWritten) {
  ASSERT_EQ(join(indexProblems(fx.base(), store::cassetteTableDef())), "");
  struct stat before {};
  ASSERT_EQ(stat(index().c_str(), &before), 0);
  const std::string bytes = readBytes(index()), tableBytes = readBytes(table());
  EXPECT_EQ(openAndClose(), 0);
  struct stat after {};
  ASSERT_EQ(stat(index().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
  EXPECT_EQ(readBytes(index()), bytes);
  EXPECT_EQ(readBytes(table()), tableBytes);
}

// What another program, a crash or a restored copy may leave beside the table.
struct Spoil {
  const char* name;
  std::function<void(IndexAtOpen&)> apply;
};

TEST_F(IndexAtOpen, AnIndexFileThatDoesNotFitTheTableIsRebuiltWithoutAQuestion) {
  const std::string good = readBytes(index());
  const Spoil spoils[] = {
      {"missing", [](IndexAtOpen& f) { fs::remove(f.index()); }},
      {"empty", [](IndexAtOpen& f) { writeBytes(f.index(), ""); }},
      {"junk", [](IndexAtOpen& f) { writeBytes(f.index(), std::string(5000, 'x')); }},
      {"cut short", [&](IndexAtOpen& f) { writeBytes(f.index(), good.substr(0, good.size() / 2)); }},
      {"a page pointer out of the file",
       [&](IndexAtOpen& f) {
         std::string b = good;
         uint32_t header = le32(b, 544);
         b[size_t(header) * 512] = '\x7F';  // the first tag's root
         writeBytes(f.index(), b);
       }},
      {"a key changed",
       [&](IndexAtOpen& f) {
         std::string b = good;
         uint32_t root = le32(b, size_t(le32(b, 544)) * 512);
         b[size_t(root) * 512 + 12] ^= 1;
         writeBytes(f.index(), b);
       }},
      {"the table changed by a program that keeps no index",
       [](IndexAtOpen& f) {
         auto t = DbfFile::open(f.table(), DbfFile::Mode::Exclusive);
         std::string r(t->recordBytes(3));
         r.replace(1 + t->fields()[1].offset, 5, "ZZZZZ");
         t->writeRecord(3, r, store::Date{2026, 12, 21});
         t->sync();
       }},
      {"a record appended by a program that keeps no index",
       [](IndexAtOpen& f) {
         auto t = DbfFile::open(f.table(), DbfFile::Mode::Exclusive);
         t->appendRecord(t->blankRecord(), store::Date{2026, 12, 21});
         t->sync();
       }},
      {"an older copy put back",
       [](IndexAtOpen& f) {
         const std::string older = readBytes(f.index());
         Table t(store::cassetteTableDef(), f.fx.base(), f.fx.clock);
         t.open();
         t.locate("BARCODE", "105");
         t.edit();
         t.setText("MESTO", "1001");
         t.post();
         t.close();
         writeBytes(f.index(), older);
       }},
      {"the index of another table",
       [](IndexAtOpen& f) { fs::copy_file(f.fx.base() / "CLIENT.MDX", f.index(), fs::copy_options::overwrite_existing); }},
      {"other tags",
       [](IndexAtOpen& f) {
         auto t = DbfFile::open(f.table(), DbfFile::Mode::Shared);
         auto fewer = store::mdx::MdxFile::build(*t, {{"INDBARCODE", 0}, {"INDNAME", 1}}, "CASS", store::Date{2026, 12, 21});
         writeBytes(f.index(), fewer->bytes());
       }},
  };
  // The client table's index exists once its table has been opened.
  Table clients(store::clientTableDef(), fx.base(), fx.clock);
  clients.open();
  clients.close();
  for (const Spoil& s : spoils) {
    SCOPED_TRACE(s.name);
    s.apply(*this);
    const std::string left = fs::exists(index()) ? readBytes(index()) : std::string();
    EXPECT_EQ(openAndClose(), 0) << "no message for a rebuilt index";
    EXPECT_EQ(join(indexProblems(fx.base(), store::cassetteTableDef())), "");
    EXPECT_NE(readBytes(index()), left);
    EXPECT_EQ(claimOf(table()), claimsAll(store::cassetteTableDef()));
  }
}

// The windows close and reopen the same table object: it takes its index again without
// reading it only while neither file changed in between.
TEST_F(IndexAtOpen, ATableOpenedAgainChecksItsIndexAgainWhenEitherFileChangedMeanwhile) {
  Table t(store::cassetteTableDef(), fx.base(), fx.clock);
  t.open();
  t.close();
  const std::string bytes = readBytes(index());
  t.open();
  t.close();
  EXPECT_EQ(readBytes(index()), bytes);

  {  // another program edits a record in place, the file's size unchanged
    auto other = DbfFile::open(table(), DbfFile::Mode::Exclusive);
    std::string r(other->recordBytes(5));
    r.replace(1 + other->fields()[1].offset, 4, "ABCD");
    other->writeRecord(5, r, store::Date{2026, 12, 21});
  }
  t.open();
  t.close();
  EXPECT_EQ(join(indexProblems(fx.base(), store::cassetteTableDef())), "");

  writeBytes(index(), "not an index");
  t.open();
  t.close();
  EXPECT_EQ(join(indexProblems(fx.base(), store::cassetteTableDef())), "");
}

TEST_F(IndexAtOpen, TheIndexFileIsFoundWhateverTheCaseOfItsName) {
  fs::rename(index(), fx.base() / "Cass.mdx");
  EXPECT_EQ(openAndClose(), 0);
  EXPECT_TRUE(fs::exists(fx.base() / "Cass.mdx"));
  EXPECT_FALSE(fs::exists(fx.base() / "CASS.MDX")) << "no second index file";
  EXPECT_EQ(join(indexProblems(fx.base(), store::cassetteTableDef())), "");
}

// --- posts

// A table of wide text keys, so that a few hundred records make a deep tree whose leaves
// split, empty out and go back to the free list.
const TableDef& treeDef() {
  static const TableDef def{"tree.DBF",
                            {{"NAME", store::FieldType::Character, 100, 0},
                             {"PRICE", store::FieldType::Numeric, 9, 2},
                             {"DAY", store::FieldType::Date, 8, 0},
                             {"NOTE", store::FieldType::Character, 8, 0}},
                            {{"INDNAME", "NAME"}, {"INDPRICE", "PRICE"}, {"INDDAY", "DAY"}},
                            "NAME",
                            true,
                            true};
  return def;
}

TEST(ProductionIndexPosts, EveryPostLeavesTheIndexFileExactlyRight) {
  testing_support::TempDir dir;
  platform::SettableClock clock({2024, 3, 15, 10, 0, 0, 0});
  store::createTable(treeDef(), dir.path(), store::Date{2024, 3, 15});
  Table t(treeDef(), dir.path(), clock);
  int notices = 0;
  t.setIndexNoticeHandler([&](const std::string&) { ++notices; });
  t.open();
  t.setOrder("");
  std::mt19937 random(2024);
  auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  const char* names[] = {"", "Брат", "брат", "Ёлки", "Аватар", "Zorro", "123", "Яблоко", "Щит", "Эхо", "ABC", "abc"};
  const char* prices[] = {"", "0", "-1,5", "2", "2,5", "10", "100", "-100", "0,01", "99"};
  const char* days[] = {"", "01.03.04", "29.02.24", "31.12.99", "01.01.00", "15.03.24"};
  auto fill = [&] {
    t.setText("NAME", names[pick(12)]);
    t.setText("PRICE", prices[pick(10)]);
    t.setText("DAY", days[pick(6)]);
  };
  int deepest = 0;
  bool freed = false;
  auto freeListInUse = [&] { return le32(readBytes(dir / "TREE.MDX"), 36) != 0; };
  for (int step = 0; step < 700; ++step) {
    int op = pick(100);
    if (op < 40 || t.recordCount() < 5) {
      t.append();
      fill();
      t.post();
    } else if (op < 85) {
      t.gotoRow(pick(t.recordCount()));
      t.edit();
      if (pick(2)) t.setText("NAME", names[pick(12)]);
      if (pick(2)) t.setText("PRICE", prices[pick(10)]);
      if (pick(3) == 0) t.setText("DAY", days[pick(6)]);
      t.setText("NOTE", std::to_string(step));
      t.post();
    } else if (op < 92) {
      t.gotoRow(pick(t.recordCount()));
      t.deleteRecord();
    } else {
      // Every record of one name takes another: whole leaves empty out.
      std::string from = names[pick(12)], to = names[pick(12)];
      t.first();
      while (!t.eof()) {
        if (t.text("NAME") == from) {
          t.edit();
          t.setText("NAME", to);
          t.post();
          freed = freed || freeListInUse();
        }
        t.next();
      }
    }
    if (step % 50 == 49) {
      SCOPED_TRACE("after step " + std::to_string(step));
      ASSERT_EQ(join(indexProblems(dir.path(), treeDef())), "");
      auto index = store::mdx::MdxFile::parse(readBytes(dir / "TREE.MDX"));
      deepest = std::max(deepest, index->tags()[0].leafDepth);
    }
    freed = freed || freeListInUse();
  }
  EXPECT_EQ(notices, 0);
  EXPECT_GE(deepest, 2) << "the text tag grew inner levels";
  EXPECT_TRUE(freed) << "emptied leaves went to the free list";
}

// A shop of a few thousand cassettes written straight into the file, then opened once so
// that its index file is built.
void fillCassettes(const fs::path& base, int count, const platform::Clock& clock) {
  auto file = DbfFile::open(base / "cass.DBF", DbfFile::Mode::Exclusive);
  auto put = [&](std::string& r, const char* field, const std::string& value) {
    const store::FieldInfo& f = file->fields()[size_t(file->fieldIndex(field))];
    std::string v = value.substr(0, size_t(f.width));
    bool number = f.type == store::FieldType::Numeric;
    r.replace(1 + f.offset, size_t(f.width), number ? std::string(size_t(f.width) - v.size(), ' ') + v
                                                    : v + std::string(size_t(f.width) - v.size(), ' '));
  };
  for (int i = 0; i < count; ++i) {
    std::string r = file->blankRecord();
    put(r, "BARCODE", std::to_string(100000 + i));
    put(r, "NAME", "Title " + std::to_string(i % 997));
    put(r, "PRICE", std::to_string(10 + i % 40) + ".00");
    put(r, "SROK", std::to_string(1 + i % 3));
    put(r, "POLKA", i % 4 ? "shelf" : "new");
    put(r, "BRALI", std::to_string(i % 120));
    put(r, "POSTUP", "2003" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(1 + i % 12) + "15");
    put(r, "MESTO", i % 3 ? "\xF1\xEA\xEB\xE0\xE4" : std::to_string(1000 + i % 500));
    file->appendRecord(r, store::Date{2024, 3, 15});
  }
  file->sync();
  file.reset();
  Table t(store::cassetteTableDef(), base, clock);
  t.open();
}

TEST(ProductionIndexPosts, APostWritesOnlyTheBlocksOfTheKeysItChanged) {
  ShopFixture fx;
  fillCassettes(fx.base(), 3000, fx.clock);
  Table t(store::cassetteTableDef(), fx.base(), fx.clock);
  t.open();
  const fs::path index = fx.base() / "CASS.MDX";
  struct Case {
    const char* what;
    std::function<void()> post;
    size_t most;  // blocks a post may write: a leaf or two and the nodes above, the tag headers
  };
  const Case cases[] = {
      {"the mark of an issue: MESTO and VYDANO",
       [&] {
         ASSERT_TRUE(t.locate("BARCODE", "101234"));
         t.edit();
         t.setText("MESTO", "1001");
         t.setDate("VYDANO", store::Date{2026, 12, 21});
         t.post();
       },
       12},
      {"a count of rentals: BRALI",
       [&] {
         ASSERT_TRUE(t.locate("BARCODE", "102000"));
         t.edit();
         t.setInteger("BRALI", 81);
         t.post();
       },
       6},
      {"a new cassette: every tag takes its key",
       [&] {
         t.append();
         t.setText("BARCODE", "200000");
         t.setText("NAME", "Новая");
         t.post();
       },
       2 * 10 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = readBytes(index);
    c.post();
    const std::string after = readBytes(index);
    ASSERT_GE(after.size(), before.size());
    EXPECT_LE(after.size() - before.size(), 2 * 1024u) << "at most a split or two";
    size_t changed = 0;
    for (size_t off = 0; off < before.size(); off += 1024)
      if (before.compare(off, 1024, after, off, 1024) != 0) ++changed;
    EXPECT_GE(changed, 1u);
    EXPECT_LE(changed, c.most) << "of " << before.size() / 1024 << " blocks";
    EXPECT_EQ(join(indexProblems(fx.base(), store::cassetteTableDef())), "");
  }
}

// --- the pack

TEST(ProductionIndexPack, ThePackRegeneratesTheWholeFileForTheNewRecordNumbers) {
  ShopFixture fx;
  fillCassettes(fx.base(), 500, fx.clock);
  Table t(store::cassetteTableDef(), fx.base(), fx.clock);
  t.setExclusive(true);
  t.open();
  t.setOrder("");
  for (int i = 0; i < 40; ++i) {
    t.gotoRow(i * 7);
    t.deleteRecord();
  }
  for (int i = 0; i < 30; ++i) {  // moves that leave room in the leaves
    t.gotoRow(i * 11);
    t.edit();
    t.setText("NAME", "Переименована " + std::to_string(i));
    t.post();
  }
  t.pack();
  EXPECT_EQ(t.recordCount(), 460);
  EXPECT_EQ(claimOf(fx.base() / "cass.DBF"), claimsAll(store::cassetteTableDef()));
  // Byte for byte the file a fresh build of the packed table gives.
  std::string onDisk = readBytes(fx.base() / "CASS.MDX");
  t.close();
  auto packed = DbfFile::open(fx.base() / "cass.DBF", DbfFile::Mode::Shared);
  auto fresh = store::mdx::MdxFile::build(*packed, testing_support::indexTags(store::cassetteTableDef(), *packed),
                                          "CASS", store::Date{2026, 12, 21});
  EXPECT_TRUE(onDisk == fresh->bytes()) << "the packed table's index is not a fresh one";
  EXPECT_EQ(join(indexProblems(fx.base(), store::cassetteTableDef())), "");
}

// --- an index file that cannot be written

// Runs `body` as the user nobody with the test's files open to it, the table files writable
// by anyone, and the Base folder taking no new file.
faults::ChildResult asNobody(const fs::path& top, const std::function<int(std::string&)>& body) {
  for (const auto& e : fs::recursive_directory_iterator(top))
    fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
  fs::permissions(top, fs::perms::all, fs::perm_options::add);
  fs::permissions(top / "Base", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  return faults::runInChild([&](std::string& message) {
    if (!faults::dropRoot()) {
      message = "cannot become the user nobody";
      return 3;
    }
    return body(message);
  });
}

TEST(ProductionIndexFaults, InAFolderThatCannotTakeTheIndexFileTheTableWorksAndSaysSoOnce) {
  ShopFixture fx;  // tables without index files yet
  faults::ChildResult child = asNobody(fx.dir.path(), [&](std::string& message) {
    std::vector<std::string> notices;
    Table t(store::cassetteTableDef(), fx.base(), fx.clock);
    t.setIndexNoticeHandler([&](const std::string& n) { notices.push_back(n); });
    for (int round = 0; round < 3; ++round) {  // reopened as the windows do: one message only
      t.open();
      t.append();
      t.setText("BARCODE", std::to_string(round));
      t.post();
      t.close();
    }
    message = notices.empty() ? "" : notices.front();
    if (notices.size() != 1) return 1;
    if (message.find("CASS.MDX") == std::string::npos || !faults::hasCyrillic(message)) return 2;
    return 0;
  });
  fs::permissions(fx.base(), fs::perms::all, fs::perm_options::add);
  ASSERT_EQ(child.exitCode, 0) << child.message;
  EXPECT_FALSE(fs::exists(fx.base() / "CASS.MDX"));
  EXPECT_EQ(claimOf(fx.base() / "cass.DBF"), (Claim{0, {}})) << "no index may be claimed without its file";
  EXPECT_EQ(DbfFile::open(fx.base() / "cass.DBF", DbfFile::Mode::Shared)->recordCount(), 3u);
  // The folder takes files again: the next opening builds the index.
  Table t(store::cassetteTableDef(), fx.base(), fx.clock);
  t.open();
  t.close();
  EXPECT_EQ(join(indexProblems(fx.base(), store::cassetteTableDef())), "");
  EXPECT_EQ(claimOf(fx.base() / "cass.DBF"), claimsAll(store::cassetteTableDef()));
}

TEST(ProductionIndexFaults, AnIndexFileThatCannotGrowIsGivenUpAndThePostsStillReachTheTable) {
  ShopFixture fx;
  {
    Table t(store::cassetteTableDef(), fx.base(), fx.clock);
    t.open();
  }
  const uintmax_t indexSize = fs::file_size(fx.base() / "CASS.MDX");
  faults::ChildResult child = faults::runInChild([&](std::string& message) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
    rlimit limit{rlim_t(indexSize), rlim_t(indexSize)};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::string> notices;
    Table t(store::cassetteTableDef(), fx.base(), fx.clock);
    t.setIndexNoticeHandler([&](const std::string& n) { notices.push_back(n); });
    t.open();
    // Enough titles for the leaf of the NAME tag (23 keys) to split, which needs a new block.
    for (int i = 0; i < 40; ++i) {
      t.append();
      t.setText("BARCODE", std::to_string(i));
      t.setText("NAME", "Кассета " + std::to_string(i));
      t.post();
    }
    message = notices.empty() ? "no notice" : notices.front();
    return notices.size() == 1 ? 0 : 1;
  });
  ASSERT_EQ(child.exitCode, 0) << child.message;
  EXPECT_TRUE(faults::hasCyrillic(child.message)) << child.message;
  EXPECT_EQ(claimOf(fx.base() / "cass.DBF"), (Claim{0, {}}));
  EXPECT_EQ(DbfFile::open(fx.base() / "cass.DBF", DbfFile::Mode::Shared)->recordCount(), 40u);
  Table t(store::cassetteTableDef(), fx.base(), fx.clock);
  t.open();
  t.close();
  EXPECT_EQ(join(indexProblems(fx.base(), store::cassetteTableDef())), "");
  EXPECT_EQ(claimOf(fx.base() / "cass.DBF"), claimsAll(store::cassetteTableDef()));
}

}  // namespace

// --- a large table, whose tags and index file are made ready on other threads

// Twelve thousand cassettes written straight into the file, the titles in no order; every
// `deleteEvery`-th marked deleted (0: none).
void writeLargeCassettes(const fs::path& dir, int deleteEvery = 0) {
  const store::TableDef& def = store::cassetteTableDef();
  DbfFile::create(dir / def.fileName, def.fields, store::Date{2026, 12, 21});
  auto file = DbfFile::open(dir / def.fileName, DbfFile::Mode::Exclusive);
  std::mt19937 random(5);
  auto put = [&](std::string& r, int field, const std::string& text) {
    const store::FieldInfo& f = file->fields()[size_t(field)];
    std::string cell = text;
    cell.resize(size_t(f.width), ' ');
    r.replace(1 + f.offset, size_t(f.width), cell);
  };
  for (int i = 0; i < 12000; ++i) {
    std::string r = file->blankRecord();
    put(r, 0, std::to_string(100000 + (i * 7919) % 12000));
    put(r, 1, "Title " + std::to_string(random() % 5000));
    put(r, 2, std::to_string(10 + random() % 50));
    put(r, 8, i % 3 ? "sklad" : std::to_string(i));
    if (deleteEvery && i % deleteEvery == 0) r[0] = '*';
    file->appendRecord(r, store::Date{2026, 12, 21});
  }
  file->sync();
}

// Whatever comes first after the opening (an order, a locate, a post, a close and reopening,
// another program's write) finds the tags and the index file as a table of a few records
// finds them once open() returns.
TEST(LargeTable, TagsAndIndexFileMadeReadyBesideItsUseAgreeWithIt) {
  testing_support::TempDir dir;
  writeLargeCassettes(dir.path());
  platform::SettableClock clock({2026, 12, 21, 10, 0, 0, 0});
  const store::TableDef& def = store::cassetteTableDef();
  Table t(def, dir.path(), clock);
  t.open();
  t.close();  // the preparation goes on for the next opening
  t.open();
  t.setOrder("NAME");
  std::string before;
  for (int row = 0; row < t.recordCount(); row += 97) {
    std::string name = t.textAt(row, 1);
    EXPECT_LE(before, name) << "row " << row;
    before = name;
  }
  ASSERT_TRUE(t.locate("BARCODE", "100007"));
  t.edit();
  t.setText("NAME", "Aaa first");
  t.post();
  t.first();
  EXPECT_EQ(t.text("NAME"), "Aaa first");
  t.close();
  EXPECT_EQ(join(indexProblems(dir.path(), def)), "");
  EXPECT_EQ(claimOf(dir / def.fileName), claimsAll(def));

  // Another program writes the table while its preparation still runs: the reopening reads it.
  t.open();
  {
    auto other = DbfFile::open(dir / def.fileName, DbfFile::Mode::Shared);
    std::string r(other->recordBytes(3));
    std::string name = "Aab other";
    name.resize(size_t(other->fields()[1].width), ' ');
    r.replace(1 + other->fields()[1].offset, name.size(), name);
    other->writeRecord(3, r, store::Date{2026, 12, 21});
  }
  t.close();
  t.open();
  t.setOrder("NAME");
  t.first();
  EXPECT_EQ(t.text("NAME"), "Aaa first");
  t.next();
  EXPECT_EQ(t.text("NAME"), "Aab other");
  t.edit();
  t.setText("PRICE", "99");
  t.post();

  // The view of one card, as the issue window has it: the few records the MESTO tag holds.
  t.setOrder("BARCODE");
  t.setCaseInsensitiveFilter(true);
  t.setFilter(store::Filter::compare("MESTO", store::CompareOp::Equal, store::Value::text("300")));
  t.setFiltered(true);
  ASSERT_EQ(t.recordCount(), 1);
  EXPECT_EQ(t.text("BARCODE"), std::to_string(100000 + (300 * 7919) % 12000));
  t.edit();
  t.setText("MESTO", "sklad");
  t.post();
  EXPECT_EQ(t.recordCount(), 0);
  t.setFiltered(false);
  ASSERT_TRUE(t.locate("BARCODE", "100001"));
  t.edit();
  t.setText("MESTO", "300");
  t.post();
  t.setFiltered(true);
  ASSERT_EQ(t.recordCount(), 1);
  EXPECT_EQ(t.text("BARCODE"), "100001");
  t.close();
  EXPECT_EQ(join(indexProblems(dir.path(), def)), "");
}

// Packed at once after the opening (as the sign-in packs), then again once its tags are made:
// the tags and the index file follow the renumbered records both ways. The packed table's
// index file is made beside its use, as an opening's is.
TEST(LargeTable, APackRenumbersWhatIsMadeAndMakesTheRestForThePackedRecords) {
  testing_support::TempDir dir;
  writeLargeCassettes(dir.path(), 10);
  platform::SettableClock clock({2026, 12, 21, 10, 0, 0, 0});
  const store::TableDef& def = store::cassetteTableDef();
  Table t(def, dir.path(), clock);
  t.setExclusive(true);
  t.open();
  t.pack();
  EXPECT_EQ(t.recordCount(), 10800);
  t.setOrder("NAME");
  t.first();
  t.deleteRecord();
  t.setOrder("PRICE");
  t.last();
  const std::string dearest = t.text("PRICE");
  t.pack();
  EXPECT_EQ(t.recordCount(), 10799);
  t.last();
  EXPECT_EQ(t.text("PRICE"), dearest);
  t.finishPreparation();  // the index file, made anew for the packed records, is claimed then
  t.close();
  EXPECT_EQ(join(indexProblems(dir.path(), def)), "");
  EXPECT_EQ(claimOf(dir / def.fileName), claimsAll(def));
}
