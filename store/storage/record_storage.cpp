// The part of record storage every engine shares: finding a field of the image by name.
#include "store/storage/record_storage.h"

#include "store/values/text_fold.h"

namespace store {

int RecordStorage::fieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (equalsIgnoreCase(fields_[i].name, name)) return int(i);
  return -1;
}

}  // namespace store
