// A record's fields read as the windows take them: text, numbers, amounts and dates out of
// the image's bytes, whatever engine keeps the records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "store/values/amount.h"
#include "store/values/date.h"
#include "store/storage/record_storage.h"

namespace store::fields {

// `bytes` is a whole record (deletion flag first), empty for no record: then empty text, 0
// and no date. The clock reads the century of short date text in a character field.
std::string text(const RecordStorage& file, std::string_view bytes, int field);
Amount amount(const RecordStorage& file, std::string_view bytes, int field);
std::optional<Date> date(const RecordStorage& file, std::string_view bytes, int field, const platform::Clock& clock);
int64_t integer(const RecordStorage& file, std::string_view bytes, int field);
bool isBlank(const RecordStorage& file, std::string_view bytes, int field);

}  // namespace store::fields
