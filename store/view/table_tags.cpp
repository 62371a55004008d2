// The making of a table's tags and index file, on other threads for a large table, and their
// following of every changed record.
#include "store/view/table_tags.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <semaphore>

#include "store/mdx/mdx_keys.h"
#include "store/store_error.h"
#include "store/view/table_parts.h"

namespace store {

// The tags and the index file of a large table made ready on other threads while the table
// is already in use: they only read its records, and anything that writes them, or needs a
// tag, waits for what it needs first.
struct TableTags::Preparation {
  std::vector<std::future<std::unique_ptr<TableIndex>>> tags;  // by tag; taken once ready
  std::future<PreparedIndex> index;                            // not valid() when none is kept
};

TableTags::Kept::Kept() = default;
TableTags::Kept::~Kept() = default;

namespace {

// Sorting a tag makes its keys for a while (48 bytes a record): two at a time across every
// table keep the program's memory within bounds at a million records. Smaller tables sort
// all their tags at once.
std::counting_semaphore<2> sortsAtOnce(2);
constexpr uint32_t kSortsCounted = 200000;

}  // namespace

TableTags::TableTags(TableParts& parts) : p_(parts) {}
TableTags::~TableTags() = default;

void TableTags::bindFields() {
  tagFields_.clear();
  for (const TagDef& tag : p_.def.tags) tagFields_.push_back(p_.requireField(tag.field));
}

void TableTags::clear() {
  preparation_.reset();
  productionIndex_.reset();
  keptIndex_.reset();
  indexes_.clear();
}

void TableTags::closed() {
  preparation_.reset();
  productionIndex_.reset();
  indexes_.clear();
}

bool TableTags::preparingIndexFile() const { return preparation_ && preparation_->index.valid(); }

// Only forward: the steps of an opening or a pack may tell their shares in any order.
void TableTags::reportWork(double done) const {
  if (!progress_ || done <= reported_) return;
  reported_ = done;
  progress_(done);
}

// The tags the index file holds: every tag on a field dBASE can index (not logical or memo
// fields); their names must fit the file's ten letters.
std::vector<mdx::TagSpec> TableTags::indexTags() const {
  std::vector<mdx::TagSpec> tags;
  const RecordStorage& file = *p_.file;
  for (size_t i = 0; i < p_.def.tags.size(); ++i) {
    const TagDef& tag = p_.def.tags[i];
    int field = tagFields_[i];
    if (!mdx::keyTypeOf(file.fields()[size_t(field)])) continue;
    bool nameOk = !tag.name.empty() && tag.name.size() <= 10 &&
                  std::all_of(tag.name.begin(), tag.name.end(), [](char c) { return c > ' ' && uint8_t(c) < 0x7F; });
    if (!nameOk)
      throw StoreError("Имя индекса «" + tag.name + "» таблицы «" + p_.def.fileName + "» длиннее десяти латинских букв.");
    tags.push_back({tag.name, field});
  }
  if (tags.size() > 47) tags.resize(47);
  return tags;
}

// On other threads for a large table, a few sorts at a time; when first needed for a small
// one, and for one that holds deleted records (the sign-in's pack is about to renumber it).
// The index file is the dBASE file's alone: another engine keeps its own indexes.
void TableTags::prepare(std::unique_ptr<IndexBeforePack> packed) {
  preparation_ = std::make_unique<Preparation>();
  indexes_.resize(tagFields_.size());
  const RecordStorage& file = *p_.file;
  const bool aside = file.recordCount() >= kPreparedAside && file.deletedCount() == 0;
  const std::launch how = aside ? std::launch::async : std::launch::deferred;
  const Collation& collation = Collation::of(file.codePage());
  const std::string& order = p_.cursor.order();
  const int ordered = order.empty() ? -1 : file.fieldIndex(order);
  for (size_t i = 0; i < tagFields_.size(); ++i) {
    const int field = tagFields_[i];
    if (indexes_[i]) {
      preparation_->tags.emplace_back();
      continue;
    }
    // The tag of the table's order is wanted at once, by the first record: it is made on this
    // thread when asked for, ahead of the others.
    if (field == ordered) {
      preparation_->tags.push_back(std::async(std::launch::deferred, [&file, &collation, field] {
        return std::make_unique<TableIndex>(file, field, collation);
      }));
      continue;
    }
    const bool counted = file.recordCount() >= kSortsCounted;
    preparation_->tags.push_back(std::async(how, [&file, &collation, field, counted] {
      if (counted) sortsAtOnce.acquire();
      struct Release {
        bool counted;
        ~Release() {
          if (counted) sortsAtOnce.release();
        }
      } release{counted};
      return std::make_unique<TableIndex>(file, field, collation);
    }));
  }
  productionIndex_.reset();
  if (p_.def.productionIndex && file.dbaseFile()) {
    std::vector<mdx::TagSpec> tags = indexTags();
    const DbfFile& dbf = *file.dbaseFile();
    if (file.writable() && !tags.empty())
      preparation_->index = std::async(how, [&dbf, tags, day = p_.today(), packed = std::shared_ptr<IndexBeforePack>(std::move(packed))] {
        return ProductionIndex::prepare(dbf, tags, day, packed.get());
      });
  }
}

const TableIndex* TableTags::tagAt(size_t i) const {
  if (!indexes_[i]) indexes_[i] = preparation_->tags[i].get();
  return indexes_[i].get();
}

const TableIndex* TableTags::forField(int field) const {
  for (size_t i = 0; i < tagFields_.size(); ++i)
    if (tagFields_[i] == field) return tagAt(i);
  return nullptr;
}

// Waits for whatever the preparation still makes and takes it on: every tag, and the index
// file (whose byte 28 only this thread writes).
void TableTags::finish() {
  if (!preparation_) return;
  for (size_t i = 0; i < indexes_.size(); ++i) {
    tagAt(i);
    reportWork(0.2 + 0.5 * double(i + 1) / double(indexes_.size()));
  }
  if (preparation_->index.valid()) {
    PreparedIndex prepared = preparation_->index.get();
    productionIndex_ = std::make_unique<ProductionIndex>(*p_.file->dbaseFile(), indexTags(), std::move(prepared));
  }
  preparation_.reset();
  reportWork(1);
  deliverNotice();
}

// The records are the ones the table closed with, so the index file it kept is taken again
// without reading it, while that file has not changed either.
void TableTags::attachIndexFile(std::unique_ptr<KeptIndex> kept) {
  productionIndex_.reset();
  if (!p_.def.productionIndex || !p_.file->dbaseFile()) return;
  productionIndex_ = std::make_unique<ProductionIndex>(*p_.file->dbaseFile(), indexTags(), p_.today(), std::move(kept),
                                                      [this](double done) { reportWork(0.7 + 0.3 * done); });
}

void TableTags::deliverNotice() {
  if (!productionIndex_) return;
  std::optional<std::string> notice = productionIndex_->takeNotice();
  if (!notice) {
    if (productionIndex_->active()) noticeGiven_ = false;
    return;
  }
  if (noticeGiven_) return;
  noticeGiven_ = true;
  if (notice_) notice_(*notice);
  else std::fprintf(stderr, "%s\n", notice->c_str());
}

void TableTags::recordRemoved(uint32_t record) {
  for (const auto& index : indexes_) index->remove(record);
}

void TableTags::recordAdded(uint32_t record) {
  for (const auto& index : indexes_) index->add(record);
}

void TableTags::recordChanged(uint32_t record, std::string_view oldBytes) {
  const RecordStorage& file = *p_.file;
  for (const auto& index : indexes_) {
    const FieldInfo& f = file.fields()[size_t(index->field())];
    if (file.fieldBytes(record, index->field()) != oldBytes.substr(1 + f.offset, size_t(f.width)))
      index->update(record, oldBytes);
  }
}

std::unique_ptr<TableTags::Kept> TableTags::keep() {
  auto kept = std::make_unique<Kept>();
  kept->indexes = std::move(indexes_);
  kept->preparation = std::move(preparation_);
  return kept;
}

void TableTags::restore(Kept& kept) {
  indexes_ = std::move(kept.indexes);
  preparation_ = std::move(kept.preparation);
}

void TableTags::keepIndexFile() {
  if (productionIndex_) keptIndex_ = productionIndex_->keep();
  productionIndex_.reset();
}

// Work not begun is not wanted now; work under way is waited for and taken.
std::unique_ptr<IndexBeforePack> TableTags::beforePack() {
  std::unique_ptr<IndexBeforePack> before = std::make_unique<IndexBeforePack>();
  if (preparation_) {
    for (size_t i = 0; i < indexes_.size(); ++i) {
      auto& tag = preparation_->tags[i];
      if (!indexes_[i] && tag.valid() && tag.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
        indexes_[i] = tag.get();
    }
    auto& index = preparation_->index;
    if (index.valid() && index.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) {
      PreparedIndex prepared = index.get();
      before->image = std::move(prepared.image);
    }
    preparation_.reset();
  }
  if (productionIndex_) before->image = productionIndex_->giveUp();
  productionIndex_.reset();
  return before;
}

// The pack keeps the live records in their order, so no key is compared again.
void TableTags::renumber(const std::vector<uint32_t>& newNumber) {
  const Collation& collation = Collation::of(p_.file->codePage());
  for (auto& index : indexes_)
    if (index) index = std::make_unique<TableIndex>(*p_.file, index->field(), collation, index->renumbered(newNumber));
}

}  // namespace store
