// DOS attributes that Samba itself stored: a Windows machine that marks a file hidden over the
// shop network leaves them in Samba's binary form, and a replacement of the file must keep them.
#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::readBytes;
using testing_support::writeBytes;

// user.DOSATTRIB as Samba 4 writes it: an empty hex text, version 5, info level 5, valid
// flags (attributes and creation time), the attributes, then the creation time.
const unsigned char kSambaHiddenSystemArchive[] = {
    0x00, 0x00, 0x05, 0x00, 0x05, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00,
    0x26, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3e, 0xd5, 0xde, 0xb1, 0x9d, 0x01,
};

TEST(DosAttributes, ReadFromSambasBinaryFormAndKeptAcrossReplacement) {
  testing_support::TempDir tmp;
  const auto file = tmp / "21.12.26.vip";
  writeBytes(file, "0");
  if (::setxattr(file.c_str(), "user.DOSATTRIB", kSambaHiddenSystemArchive,
                 sizeof kSambaHiddenSystemArchive, 0) != 0) {
    GTEST_SKIP() << "no user extended attributes here (errno " << errno << ")";
  }
  const unsigned want = platform::kHidden | platform::kSystem | platform::kArchive;
  EXPECT_EQ(platform::dosAttributes(file), want);
  platform::writeFileAtomically(file, "150");
  EXPECT_EQ(readBytes(file), "150");
  EXPECT_EQ(platform::dosAttributes(file), want) << "the replaced file lost its hidden mark";
}

}  // namespace
