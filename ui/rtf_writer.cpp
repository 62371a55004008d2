// Every byte of the document is 7-bit: the code page's upper half goes out as \'hh, as
// word processors write it themselves.
#include "ui/rtf_writer.h"

#include <cstdio>

#include "platform/code_page.h"
#include "platform/files.h"

namespace ui {

namespace {

void appendHex(std::string& out, unsigned byte) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\'%02x", byte & 0xFFu);
  out += buf;
}

// Text of one line or of the font's name, escaped for RTF.
void appendText(std::string& out, const QString& text) {
  const platform::CodePage& page = platform::CodePage::windows1251();
  const std::u32string chars = text.toStdU32String();
  for (char32_t c : chars) {
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += char(c);
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c < 0x20 || c == 0x7F) {
      continue;  // other control characters have no place in a line
    } else if (c < 0x80) {
      out += char(c);
    } else if (int byte = page.fromUnicode(c); byte >= 0) {
      appendHex(out, unsigned(byte));
    } else {
      // \uN takes a signed 16-bit number; characters beyond it go as their UTF-16 halves.
      auto unicode = [&out](char16_t unit) {
        out += "\\u" + std::to_string(int(int16_t(unit))) + "?";
      };
      if (c > 0xFFFF) {
        char32_t v = c - 0x10000;
        unicode(char16_t(0xD800 + (v >> 10)));
        unicode(char16_t(0xDC00 + (v & 0x3FF)));
      } else {
        unicode(char16_t(c));
      }
    }
  }
}

}  // namespace

std::string rtfDocument(const QStringList& lines, const RtfFont& font) {
  // 204 is the Cyrillic character set of Windows fonts; 1049 the Russian language.
  std::string out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049{\\fonttbl{\\f0\\fnil\\fcharset204 ";
  appendText(out, font.family);
  out += ";}}\r\n";
  // Half-points: a pixel is three quarters of a point at 96 dots per inch.
  int halfPoints = font.pixels * 3 / 2;
  out += "\\viewkind4\\uc1\\pard\\f0\\fs" + std::to_string(halfPoints) + " ";
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\\par\r\n";
    appendText(out, lines[i]);
  }
  out += "\\par\r\n}\r\n";
  return out;
}

void saveRtf(const std::filesystem::path& path, const QStringList& lines, const RtfFont& font) {
  platform::writeFileAtomically(path, rtfDocument(lines, font));
}

}  // namespace ui
