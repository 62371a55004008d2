// The recount of a sign-in with its note in the hidden folder, through the failures it must
// survive: a debit that cannot be written, a note that cannot be written, a recount date that
// cannot be replaced. Each due member is charged once, however often the sign-in comes back.
#include "rental/new_day_recount.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/places.h"
#include "tests/faults/child_process.h"
#include "tests/store/shop_fixture.h"
#include "tools/shop_records.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::writeBytes;

const store::Date kToday{2026, 12, 21};

class NewDayRecount : public ::testing::Test {
 protected:
  NewDayRecount() {
    places.programDir = shop.dir.path();
    places.hiddenDir = platform::hiddenDayDir(shop.dir / "C");
    fs::create_directories(places.hiddenDir);
    writeBytes(places.programDir / "posldate.vip", "20.12.26");
  }
  void addClient(const std::string& nomer, const std::string& balans) {
    store::Table& t = store.clients();
    t.open();
    setup::appendRecord(t, setup::ClientRecord{.nomer = nomer, .skidka = "", .kasset = "", .balans = balans});
  }
  // Held by `card`, priced 10, four days out on a period of one: late for the one day.
  void addLateCassette(const std::string& code, const std::string& card) {
    shop.addCassettes(store.cassettes(), {{.barcode = code, .name = "Фильм", .mesto = card, .vydano = "17.12.26"}});
  }
  std::string balance(const std::string& nomer) {
    store::Table t(store::clientTableDef(), shop.base(), shop.clock);
    t.open();
    EXPECT_TRUE(t.locate("NOMER", nomer)) << nomer;
    return t.text("BALANS");
  }
  // One sign-in's recount, as the main window runs it.
  rental::RecountResult signIn() {
    return rental::runNewDayRecount(store, places, kToday, journal::checkRecountDate(places, kToday));
  }

  testing_support::ShopFixture shop;
  store::RecordStore store{shop.base(), shop.clock};
  journal::Places places;
};

// A debit that does not fit the balance field stops the walk at its cassette: the debits
// before it stay, and once the administrator has mended the balance the next sign-in charges
// the rest, the first member not again.
TEST_F(NewDayRecount, AWalkStoppedByAFailedDebitIsFinishedAtTheNextSignIn) {
  addClient("1", "0");
  addClient("2", "-9999999995");
  addClient("3", "0");
  addLateCassette("1", "1");
  addLateCassette("2", "2");
  addLateCassette("3", "3");
  try {
    signIn();
    FAIL() << "no error";
  } catch (const rental::RecountStopped& e) {
    EXPECT_FALSE(e.debitsInDoubt);
    EXPECT_NE(std::string(e.what()).find("BALANS"), std::string::npos) << e.what();
  }
  EXPECT_EQ(balance("1"), "-10");
  EXPECT_EQ(balance("3"), "0");
  EXPECT_EQ(readBytes(places.programDir / "posldate.vip"), "20.12.26") << "the day is not done";
  EXPECT_TRUE(journal::recountMarkExists(places));

  store::Table& c = store.clients();
  ASSERT_TRUE(c.locate("NOMER", "2"));
  c.edit();
  c.setText("BALANS", "-100");
  c.post();
  rental::RecountResult r = signIn();
  EXPECT_EQ(r.charged, 3);
  EXPECT_EQ(balance("1"), "-10");
  EXPECT_EQ(balance("2"), "-110");
  EXPECT_EQ(balance("3"), "-10");
  EXPECT_EQ(readBytes(places.hiddenDir / "posldate.vip"), "21.12.26");
  EXPECT_FALSE(journal::recountMarkExists(places));
  EXPECT_EQ(signIn().charged, 0) << "a second sign-in the same day";
}

// Without the hidden folder the walk cannot keep its note: nobody is charged and the recount
// date stays, so that a later sign-in recounts the same days.
TEST_F(NewDayRecount, NoDebitIsMadeWhenItsNoteCannotBeWritten) {
  addClient("1", "0");
  addLateCassette("1", "1");
  fs::remove_all(places.hiddenDir);
  EXPECT_THROW(signIn(), journal::JournalError);
  EXPECT_EQ(balance("1"), "0");
  EXPECT_EQ(readBytes(places.programDir / "posldate.vip"), "20.12.26");
}

// The walk was begun on the 19th and cut short; on the 21st it is finished for its own day,
// then the 20th and 21st are recounted.
TEST_F(NewDayRecount, AWalkCutShortOnAnEarlierDayIsFinishedThenTodayIsRecounted) {
  addClient("1", "0");
  addClient("2", "0");
  addLateCassette("1", "1");
  addLateCassette("2", "2");
  journal::RecountMark begun;
  begun.day = store::Date{2026, 12, 19};
  begun.days = 1;
  begun.next = 1;  // the first cassette was charged on the 19th
  begun.charged = 1;
  journal::saveRecountMark(places, begun);
  rental::RecountResult r = signIn();
  EXPECT_EQ(r.charged, 2 + 2) << "the two walks' debits, the one before the cut included";
  EXPECT_EQ(balance("1"), "-20");  // the 20th and the 21st
  EXPECT_EQ(balance("2"), "-30");  // the 19th too
  EXPECT_EQ(readBytes(places.hiddenDir / "posldate.vip"), "21.12.26");
}

// The program folder's posldate.vip cannot be replaced but the hidden one can: the recount
// has charged the day, so the hidden copy (the one that wins) says today, and the note stays
// until both copies do; the next sign-in charges nobody again.
TEST_F(NewDayRecount, ARecountDateThatCannotBeReplacedLeavesTheDayChargedOnce) {
  addClient("1", "0");
  addLateCassette("1", "1");
  store.closeAll();
  // Root writes into read-only folders, so the recount runs as the user nobody.
  for (const auto& e : fs::recursive_directory_iterator(shop.dir.path()))
    fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
  for (fs::path p = places.hiddenDir; p != shop.dir.path().parent_path(); p = p.parent_path())
    fs::permissions(p, fs::perms::all, fs::perm_options::add);
  fs::permissions(places.programDir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  auto signInAsNobody = [&] {
    return faults::runAsNobody(places.programDir, X_OK, [&](std::string& message) {
      store::RecordStore s(shop.base(), shop.clock);
      try {
        rental::runNewDayRecount(s, places, kToday, journal::checkRecountDate(places, kToday));
      } catch (const journal::JournalError& e) {
        message = e.what();
        return e.file == places.programDir / "posldate.vip" ? 0 : 1;
      }
      message = "the write was not refused";
      return 2;
    });
  };
  for (int signIn = 0; signIn < 2; ++signIn) {
    faults::ChildResult child = signInAsNobody();
    ASSERT_EQ(child.exitCode, 0) << child.message;
    EXPECT_EQ(balance("1"), "-10");
    EXPECT_EQ(readBytes(places.hiddenDir / "posldate.vip"), "21.12.26");
    EXPECT_TRUE(journal::recountMarkExists(places));
  }
  fs::permissions(places.programDir, fs::perms::owner_all, fs::perm_options::add);
  signIn();
  EXPECT_EQ(balance("1"), "-10");
  EXPECT_EQ(readBytes(places.programDir / "posldate.vip"), "21.12.26");
  EXPECT_FALSE(journal::recountMarkExists(places));
}

}  // namespace
