// The durability of a table's writes: every post on the disk when it returns, or, while the
// syncs are held, a batch of posts put on the disk together by the flush that ends it; and
// the write-back that runs after every post.
#pragma once

#include <functional>

namespace store {

struct TableParts;

class TableSyncs {
 public:
  explicit TableSyncs(TableParts& parts) : p_(parts) {}

  // A record was written and the view follows it: settle the current record, put the change
  // on the disk (unless the syncs are held), run the write-back.
  void finishWrite(int oldRow);
  void flush();
  void hold(bool on);
  bool held() const { return held_; }
  // The table closed: a batch ends with it.
  void closed() { held_ = false; }
  void setAfterPost(std::function<void()> handler) { afterPost_ = std::move(handler); }

 private:
  TableParts& p_;
  bool held_ = false;
  std::function<void()> afterPost_;
};

}  // namespace store
