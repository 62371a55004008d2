// The conversion of a row's text values into the record layout, in place. Anything but plain
// ASCII and the page's two-byte characters goes through the code page's own conversion, so a
// value is refused exactly when the page cannot hold it.
#include "store/pg/pg_row_image.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "store/store_error.h"

namespace store::pg {

RowImage::RowImage(const std::vector<FieldInfo>& fields, size_t recordLength, const platform::CodePage& page,
                   std::string table)
    : fields_(fields), recordLength_(recordLength), page_(&page), table_(std::move(table)), twoByte_(0x800, 0) {
  // The lowest byte of a character, as the page's own search finds it.
  for (int b = 255; b >= 128; --b) {
    const char32_t c = page.toUnicode(static_cast<unsigned char>(b));
    if (c >= 0x80 && c < 0x800) twoByte_[c] = static_cast<unsigned char>(b);
  }
}

void RowImage::write(const Result& r, int row, int first, bool deleted, char* out) const {
  std::memset(out, ' ', recordLength_);
  out[0] = deleted ? '*' : ' ';
  for (size_t i = 0; i < fields_.size(); ++i) {
    const FieldInfo& f = fields_[i];
    const int col = first + int(i);
    if (r.isNull(row, col)) continue;
    const std::string_view v = r.view(row, col);
    char* at = out + 1 + f.offset;
    const size_t width = size_t(f.width);
    switch (f.type) {
      case FieldType::Numeric:
      case FieldType::Float:
        if (v.size() > width)
          throw StoreError("Число " + std::string(v) + " поля " + f.name + " таблицы «" + table_ + "» длиннее поля.");
        std::memcpy(at + width - v.size(), v.data(), v.size());
        break;
      case FieldType::Date: {
        // YYYY-MM-DD; anything else (a year past 9999, BC) leaves the date empty.
        char digits[8];
        size_t n = 0;
        bool fits = true;
        for (char ch : v) {
          if (ch == '-') continue;
          if (n == 8) {
            fits = false;
            break;
          }
          digits[n++] = ch;
        }
        if (fits && n == 8) std::memcpy(at, digits, 8);
        break;
      }
      default:
        writeText(f, v, at);
    }
  }
}

void RowImage::writeText(const FieldInfo& f, std::string_view utf8, char* out) const {
  const size_t width = size_t(f.width);
  size_t n = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[pos]);
    unsigned char byte = 0;
    if (b0 < 0x80) {
      byte = b0;
      ++pos;
    } else if ((b0 & 0xE0) == 0xC0 && pos + 1 < utf8.size() &&
               (static_cast<unsigned char>(utf8[pos + 1]) & 0xC0) == 0x80) {
      const char32_t c = char32_t(b0 & 0x1F) << 6 | (static_cast<unsigned char>(utf8[pos + 1]) & 0x3F);
      byte = twoByte_[c];  // 0 also for an overlong form (below U+0080), which the page's conversion refuses
      pos += 2;
    }
    if (byte == 0 || n == width) {
      // A character of three or four bytes, one the page lacks, malformed text, or too long.
      std::optional<std::string> encoded = page_->fromUtf8(utf8);
      if (!encoded || encoded->size() > width)
        throw StoreError("Значение поля " + f.name + " таблицы «" + table_ + "» в базе данных не умещается в поле.");
      std::memcpy(out, encoded->data(), encoded->size());
      std::memset(out + encoded->size(), ' ', width - encoded->size());
      return;
    }
    out[n++] = char(byte);
  }
}

}  // namespace store::pg
