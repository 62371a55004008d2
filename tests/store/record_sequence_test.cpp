// The blocks of record numbers behind every tag and view, against a plain vector: enough
// records that blocks split, empty out and go, with rows found by number and by halving.
#include "store/view/record_sequence.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using store::RecordSequence;

// Records kept in ascending order of their numbers, as a tag keeps them in key order.
void expectSame(const RecordSequence& s, const std::vector<uint32_t>& model) {
  ASSERT_EQ(s.size(), model.size());
  ASSERT_EQ(s.toVector(), model);
  for (size_t row : {size_t(0), model.size() / 3, model.size() / 2, model.size() - 1}) {
    if (row >= model.size()) continue;
    EXPECT_EQ(s.at(row), model[row]) << "row " << row;
  }
}

TEST(RecordSequence, FollowsInsertsAndErasesAtAnyRowThroughSplitsAndEmptiedBlocks) {
  std::mt19937 random(17);
  std::vector<uint32_t> model;
  for (uint32_t r = 0; r < 20000; ++r) model.push_back(2 * r);
  RecordSequence s(model);
  expectSame(s, model);
  uint32_t next = 1;
  for (int round = 0; round < 6; ++round) {
    // Grow: odd numbers go between, many into one stretch so that its blocks split.
    for (int i = 0; i < 6000; ++i) {
      uint32_t record = (round % 2 == 0 ? next % 9000 : uint32_t(random() % 40000)) | 1u;
      ++next;
      size_t row = s.partitionPoint([&](uint32_t r) { return r < record; });
      ASSERT_EQ(row, size_t(std::lower_bound(model.begin(), model.end(), record) - model.begin()));
      s.insert(row, record);
      model.insert(model.begin() + std::ptrdiff_t(row), record);
    }
    expectSame(s, model);
    // Shrink: a whole stretch goes, so that blocks empty out, then some rows at random.
    const size_t from = model.size() / 4;
    for (int i = 0; i < 5000; ++i) {
      s.erase(from);
      model.erase(model.begin() + std::ptrdiff_t(from));
    }
    for (int i = 0; i < 2000 && !model.empty(); ++i) {
      size_t row = random() % model.size();
      s.erase(row);
      model.erase(model.begin() + std::ptrdiff_t(row));
    }
    expectSame(s, model);
  }
  // At both ends, and down to nothing.
  s.insert(0, 0);
  model.insert(model.begin(), 0);
  s.insert(s.size(), 99999);
  model.push_back(99999);
  expectSame(s, model);
  size_t third = s.find(0, s.size(), [&](uint32_t r) { return r == model[model.size() / 3]; });
  EXPECT_EQ(third, model.size() / 3);
  EXPECT_EQ(s.find(10, 10, [](uint32_t) { return true; }), 10u);
  while (!model.empty()) {
    s.erase(model.size() - 1);
    model.pop_back();
  }
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.partitionPoint([](uint32_t) { return true; }), 0u);
  s.insert(0, 5);
  EXPECT_EQ(s.toVector(), std::vector<uint32_t>{5});
}

}  // namespace
