// The tags of an open table and its production index file: made ready on other threads for a
// large table while the table is already in use, kept across a close and a reopen of a file
// nobody changed, told of every record a post or another program changes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/mdx/mdx_file.h"
#include "store/mdx/production_index.h"
#include "store/view/table_index.h"

namespace store {

struct TableParts;

class TableTags {
 public:
  explicit TableTags(TableParts& parts);
  ~TableTags();
  TableTags(const TableTags&) = delete;
  TableTags& operator=(const TableTags&) = delete;

  // The field of each tag of the definition in the open file. Throws StoreError for a field
  // the file lacks.
  void bindFields();
  // Starts the making of the tags still missing (all, for records read afresh) and of the
  // index file. `packed` makes the index file anew after a pack.
  void prepare(std::unique_ptr<IndexBeforePack> packed = nullptr);
  // Waits for all of it and takes it on.
  void finish();
  bool preparing() const { return preparation_ != nullptr; }
  bool preparingIndexFile() const;
  // Takes the index file a closed table kept (or, with nullptr, checks the file anew).
  void attachIndexFile(std::unique_ptr<KeptIndex> kept);
  // Forgets every tag, the index file and what is kept of it.
  void clear();
  // The table closed: what is kept of the index file stays for the next opening.
  void closed();

  // The tag on the field, made if it was not yet; nullptr for a field without one.
  const TableIndex* forField(int field) const;
  const std::vector<std::unique_ptr<TableIndex>>& all() const { return indexes_; }
  ProductionIndex* indexFile() const { return productionIndex_.get(); }
  void dropIndexFile() { productionIndex_.reset(); }

  // A record changes: it leaves the tags (about to be deleted), enters them (appended or live
  // again), or its keys moved (`oldBytes` the whole record as it was).
  void recordRemoved(uint32_t record);
  void recordAdded(uint32_t record);
  void recordChanged(uint32_t record, std::string_view oldBytes);

  // The close keeps the tags and the work under way with the records; the opening takes them
  // again, when the records are still the ones closed with.
  struct Preparation;
  struct Kept {
    Kept();
    ~Kept();
    std::vector<std::unique_ptr<TableIndex>> indexes;
    std::unique_ptr<Preparation> preparation;  // destroyed first: its work reads the records
  };
  std::unique_ptr<Kept> keep();
  void restore(Kept& kept);
  // Before the table's file is released: what the next opening takes of the index file.
  void keepIndexFile();
  void forgetKeptIndexFile() { keptIndex_.reset(); }
  std::unique_ptr<KeptIndex> takeKeptIndexFile() { return std::move(keptIndex_); }

  // Before a pack: the tags and the index file work under way has made, the rest dropped.
  std::unique_ptr<IndexBeforePack> beforePack();
  // After it: every tag made keeps its order with the records renumbered.
  void renumber(const std::vector<uint32_t>& newNumber);

  // Tells the first failure of the index file; after the file works again a new one is told.
  void deliverNotice();
  void setNoticeHandler(std::function<void(const std::string&)> handler) { notice_ = std::move(handler); }
  // How far a long opening or pack has come, only forward.
  void setProgress(std::function<void(double)> progress) { progress_ = std::move(progress); }
  void startReporting() { reported_ = 0; }
  void reportWork(double done) const;

 private:
  std::vector<mdx::TagSpec> indexTags() const;
  const TableIndex* tagAt(size_t i) const;

  TableParts& p_;
  std::vector<int> tagFields_;  // the field of each tag
  mutable std::vector<std::unique_ptr<TableIndex>> indexes_;  // one per tag; empty while being made
  std::unique_ptr<ProductionIndex> productionIndex_;          // the index file beside the table
  std::unique_ptr<KeptIndex> keptIndex_;                      // kept across close and reopen
  mutable std::unique_ptr<Preparation> preparation_;          // destroyed before what its work reads
  std::function<void(const std::string&)> notice_;
  bool noticeGiven_ = false;
  std::function<void(double)> progress_;
  mutable double reported_ = 0;  // the share of the opening or pack told so far
};

}  // namespace store
