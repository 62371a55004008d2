// The RTF document the hit parade is saved as: 7-bit bytes, the Cyrillic code page and font
// declared, and a reader of another program sees the same lines.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/catalog/rtf_peer.h"
#include "tests/support/temp_dir.h"
#include "ui/rtf_writer.h"

namespace {

TEST(RtfWriter, WritesTheLinesInWindows1251WithTheCyrillicCodePageDeclared) {
  std::string doc = ui::rtfDocument({"Хит-парад:", "1. {A} \\ B\tё"}, {"MS Sans Serif", 16});
  EXPECT_EQ(doc,
            "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 MS Sans Serif;}}\r\n"
            "\\viewkind4\\uc1\\pard\\f0\\fs24 \\'d5\\'e8\\'f2-\\'ef\\'e0\\'f0\\'e0\\'e4:\\par\r\n"
            "1. \\{A\\} \\\\ B\\tab \\'b8\\par\r\n"
            "}\r\n");
  for (char c : doc) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "every byte is 7-bit";
}

TEST(RtfWriter, CharactersBeyondTheCodePageGoAsUnicodeAndReadBack) {
  testing_support::TempDir dir;
  std::filesystem::path file = dir / "doc.rtf";
  const QString line = QString::fromUtf8("Ψ € — «Ёлки»");
  std::string doc = ui::rtfDocument({line + QString::fromUtf8(" \U0001F3AC")}, {"Arial", 16});
  EXPECT_NE(doc.find("\\u936?"), std::string::npos);  // Ψ
  EXPECT_NE(doc.find("\\u-10180?\\u-8276?"), std::string::npos);  // a clapperboard, as its UTF-16 halves
  ui::saveRtf(file, {"Первая", line, "", "Последняя"}, {"Arial", 16});
  std::vector<std::string> text = test::rtfAsText(file);
  ASSERT_EQ(text.size(), 4u);
  EXPECT_EQ(text[0], "Первая");
  EXPECT_EQ(text[1], line.toStdString());
  EXPECT_EQ(text[2], "");
  EXPECT_EQ(text[3], "Последняя");
}

TEST(RtfWriter, AFileThatCannotBeWrittenThrows) {
  testing_support::TempDir dir;
  EXPECT_THROW(ui::saveRtf(dir / "нет" / "doc.rtf", {"x"}, {"Arial", 16}), platform::FileError);
}

}  // namespace
