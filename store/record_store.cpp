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
  try {
    int done = 0;
    for (Table* t : tables) {
      t->close();
      t->setExclusive(true);
      t->open();
      t->pack();
      if (progress) progress(++done, 3);
    }
    for (Table* t : tables) {
      t->close();
      t->setExclusive(false);
      t->open();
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
