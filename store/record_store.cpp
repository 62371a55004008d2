// The shop's three table objects, the write-back after every post and the pack at sign-in.
#include "store/record_store.h"

#include "store/shop_tables.h"

namespace store {

RecordStore::RecordStore(const std::filesystem::path& baseDir, const platform::Clock& clock)
    : table1_(cassetteTableDef(), baseDir, clock),
      table2_(clientTableDef(), baseDir, clock),
      table3_(employeeTableDef(), baseDir, clock) {
  for (Table* t : {&table1_, &table2_, &table3_}) t->setAfterPost([this] { writeBack(); });
}

void RecordStore::setIndexNoticeHandler(const std::function<void(const std::string&)>& handler) {
  for (Table* t : {&table1_, &table2_, &table3_}) t->setIndexNoticeHandler(handler);
}

void RecordStore::openAll() {
  table1_.open();
  table2_.open();
  table3_.open();
}

void RecordStore::closeAll() {
  table1_.close();
  table2_.close();
  table3_.close();
}

void RecordStore::writeBack() {
  table1_.flush();
  table2_.flush();
  table3_.flush();
}

void RecordStore::packAll(const std::function<void(int done, int total)>& progress) {
  Table* tables[] = {&table1_, &table2_, &table3_};
  // Each table's exclusive opening and pack, then its shared reopening, in steps of a
  // hundredth of the table's share.
  constexpr int kSteps = 100, kTotal = 6 * kSteps;
  int base = 0;
  auto report = [&](double done) {
    if (progress) progress(base + int(done * kSteps), kTotal);
  };
  auto step = [&](Table* t, const std::function<void()>& work) {
    t->setWorkProgress(progress ? std::function<void(double)>(report) : nullptr);
    try {
      work();
    } catch (...) {
      t->setWorkProgress(nullptr);
      throw;
    }
    t->setWorkProgress(nullptr);
    base += kSteps;
    if (progress) progress(base, kTotal);
  };
  try {
    for (Table* t : tables) {
      step(t, [&] {
        t->close();
        t->setExclusive(true);
        t->open();
        if (!packHeld_) t->pack();
      });
    }
    for (Table* t : tables) {
      step(t, [&] {
        t->close();
        t->setExclusive(false);
        t->open();
      });
    }
  } catch (...) {
    // Another program holds a table: give back what we hold exclusively and stay as we were.
    for (Table* t : tables) {
      if (t->exclusive()) t->close();
      t->setExclusive(false);
    }
    throw;
  }
}

}  // namespace store
