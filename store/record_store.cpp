// The shop's three table objects, the write-back after every post and the pack at sign-in.
#include "store/record_store.h"

#include <cstdio>
#include <exception>
#include <future>
#include <string>
#include <vector>

#include "store/dbf/dbf_file.h"
#include "store/shop_tables.h"

namespace store {

RecordStore::RecordStore(const std::filesystem::path& baseDir, const platform::Clock& clock)
    : table1_(cassetteTableDef(), baseDir, clock),
      table2_(clientTableDef(), baseDir, clock),
      table3_(employeeTableDef(), baseDir, clock) {
  for (Table* t : {&table1_, &table2_, &table3_}) t->setAfterPost([this] { writeBack(); });
}

void RecordStore::setStorage(const std::function<StorageOpener(const TableDef&)>& openerFor) {
  for (Table* t : {&table1_, &table2_, &table3_}) t->setStorageOpener(openerFor(t->definition()));
}

void RecordStore::setIndexNoticeHandler(const std::function<void(const std::string&)>& handler) {
  indexNotice_ = handler;
  for (Table* t : {&table1_, &table2_, &table3_}) t->setIndexNoticeHandler(handler);
}

// The three tables are read side by side: at a million records each reading takes a while.
// What a table has to tell of its index file meanwhile is told here, on this thread, once all
// three are open.
void RecordStore::openAll() {
  Table* tables[] = {&table1_, &table2_, &table3_};
  std::vector<std::string> notices[3];
  for (int i = 0; i < 3; ++i)
    tables[i]->setIndexNoticeHandler([&notices, i](const std::string& message) { notices[i].push_back(message); });
  std::exception_ptr failures[3];
  auto openOne = [&](int i) {
    try {
      tables[i]->open();
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  std::future<void> second = std::async(std::launch::async, openOne, 1);
  std::future<void> third = std::async(std::launch::async, openOne, 2);
  openOne(0);
  second.get();
  third.get();
  for (int i = 0; i < 3; ++i) tables[i]->setIndexNoticeHandler(indexNotice_);
  for (int i = 0; i < 3; ++i)
    for (const std::string& message : notices[i]) {
      if (indexNotice_) indexNotice_(message);
      else std::fprintf(stderr, "%s\n", message.c_str());
    }
  for (std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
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

namespace {

// Another dBASE program wrote to the table while its packed copy was made: the table is read
// afresh and packed again, a few times at most.
void packStartingOver(Table& t) {
  constexpr int kRounds = 5;
  for (int round = 1;; ++round) {
    try {
      t.pack();
      return;
    } catch (const PackOvertaken& e) {
      if (round >= kRounds)
        throw StoreError(std::string(e.what()) + " Сжатие не сделано, ничего не потеряно; закройте другую программу "
                                                 "и войдите снова.");
      t.close();
      t.open();
    }
  }
}

}  // namespace

void RecordStore::packAll(const std::function<void(int done, int total)>& progress) {
  Table* tables[] = {&table1_, &table2_, &table3_};
  // Each table's exclusive opening and pack, then its shared reopening: six steps of a hundred,
  // each table telling how far its opening or pack has come within its part of a step.
  constexpr int kSteps = 100, kTotal = 6 * kSteps;
  int base = 0;
  auto part = [&](Table* t, double from, double to) {
    if (!progress) return;
    t->setWorkProgress([&, from, to](double done) { progress(base + int((from + (to - from) * done) * kSteps), kTotal); });
  };
  auto step = [&](Table* t, const std::function<void()>& work) {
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
        part(t, 0, 0.5);
        t->open();
        part(t, 0.5, 1);
        if (!packHeld_) packStartingOver(*t);
      });
    }
    for (Table* t : tables) {
      step(t, [&] {
        t->close();
        t->setExclusive(false);
        part(t, 0, 1);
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
