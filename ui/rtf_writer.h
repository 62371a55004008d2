// A document of plain lines as RTF that word processors open with Cyrillic intact: the text
// in Windows-1251, the code page and a Cyrillic font declared.
#pragma once

#include <filesystem>
#include <string>

#include <QString>
#include <QStringList>

namespace ui {

struct RtfFont {
  QString family;   // e.g. "MS Sans Serif"
  int pixels = 16;  // the height on a screen of 96 dots per inch
};

// One paragraph per line. Characters Windows-1251 holds are written as its bytes; any other
// is written as its Unicode number with a "?" for readers that know only the code page.
std::string rtfDocument(const QStringList& lines, const RtfFont& font);

// Writes the document over `path` whole (an existing file is replaced). Throws
// platform::FileError when the file cannot be written.
void saveRtf(const std::filesystem::path& path, const QStringList& lines, const RtfFont& font);

}  // namespace ui
