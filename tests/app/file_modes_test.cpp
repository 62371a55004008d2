// The rights of a shop's files and folders, made by init (in a folder that is there and in
// one it makes) and then worked in by the program (its start, a sign-in with its pack, the
// day file and posldate.vip in both places) under the umasks a shop meets: no other user may
// write any of them, nor read the employee table and its index file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/places.h"
#include "shop/shared_state.h"
#include "tests/app/program_fixture.h"
#include "tools/shop_folder.h"

namespace {

namespace fs = std::filesystem;

struct UmaskCase {
  const char* name;
  mode_t umask;
  friend void PrintTo(const UmaskCase& c, std::ostream* os) { *os << c.name; }
};

class ShopFileModes : public testing::TestWithParam<UmaskCase> {
 protected:
  void SetUp() override { saved_ = ::umask(GetParam().umask); }
  void TearDown() override { ::umask(saved_); }

 private:
  mode_t saved_ = 022;
};

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

bool isEmployeeFile(const fs::path& p) {
  const std::string name = p.filename().string();
  return name == "Rabotniki.DBF" || name == "RABOTNIKI.MDX";
}

TEST_P(ShopFileModes, NoOtherUserWritesAnyNorReadsTheEmployees) {
  test::ProgramFixture f(false, false);
  fs::remove_all(f.base());  // the fixture's own tables: init makes the shop here instead
  setup::NewShop shop = setup::initShop(f.exeDir(), f.driveC(), false, f.clock);
  ASSERT_EQ(shop.employees.size(), 1u);

  // What an older run under umask 000 or before the employees' rights were set left, and an
  // index file lost since.
  fs::permissions(f.base() / "cass.DBF", fs::perms(0666));
  fs::permissions(f.exeDir() / "posldate.vip", fs::perms(0666));
  fs::permissions(f.base() / "client.DBF", fs::perms(0640));
  fs::remove(f.base() / "CLIENT.MDX");
  fs::permissions(f.base() / "Rabotniki.DBF", fs::perms(0644));
  fs::permissions(f.base() / "RABOTNIKI.MDX", fs::perms(0644));
  fs::remove_all(f.driveC() / "WINDOWS");  // the program's start makes the hidden folders

  ASSERT_TRUE(f.create());
  f.form1().show();
  f.signIn(store::kAdministrator, std::string(shop.employees[0].password.view()));
  ASSERT_EQ(shop::shared().CurrentUser, store::kAdministrator) << f.dialogs.lastText();
  ASSERT_TRUE(fs::exists(f.hiddenDir() / "posldate.vip"));

  ASSERT_NE(f.hiddenDayFile(), "<none>");
  ASSERT_FALSE(fs::is_empty(f.exeDir() / "Backup"));  // the day's first sign-in wrote its archive
  // A shop folder that init makes itself, with a folder above it.
  setup::initShop(f.exeDir() / "more" / "shop", f.driveC(), false, f.clock);
  for (const auto& e : fs::recursive_directory_iterator(f.exeDir())) {
    if (e.path() == f.driveC()) continue;  // the test's stand-in for drive C: itself
    const mode_t mode = modeOf(e.path());
    EXPECT_EQ(mode & (S_IWGRP | S_IWOTH), 0u) << e.path() << " " << std::oct << mode;
    // The employee table and its index hold the password hashes, and so does every archive.
    if (isEmployeeFile(e.path()) || e.path().extension() == ".zip") {
      EXPECT_EQ(mode & 077, 0u) << e.path() << " " << std::oct << mode;
    }
  }
  // Rights an administrator chose are kept through the rewrites; only write for all goes.
  EXPECT_EQ(modeOf(f.base() / "client.DBF"), 0640u);
  EXPECT_EQ(modeOf(f.base() / "CLIENT.MDX"), 0640u);  // rebuilt, read by whom its table is read
  EXPECT_EQ(modeOf(f.base() / "cass.DBF"), 0644u);
  EXPECT_EQ(modeOf(f.exeDir() / "posldate.vip"), 0644u);
  if (GetParam().umask == 0) {
    EXPECT_EQ(modeOf(f.base() / "Rabotniki.DBF"), 0600u);
    EXPECT_EQ(modeOf(f.base() / "RABOTNIKI.MDX"), 0600u);
    EXPECT_EQ(modeOf(f.base()), 0755u);
    EXPECT_EQ(modeOf(f.hiddenDir()), 0755u);
  }
}

INSTANTIATE_TEST_SUITE_P(Umask, ShopFileModes,
                         testing::Values(UmaskCase{"Umask000", 0}, UmaskCase{"Umask022", 022}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
