// init for a database. The shop is made exactly as for a folder, in a temporary folder with a
// drive C: of its own, and copied in whole, so both kinds of shop start alike.
#include "tools/db_init.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/system_error_text.h"
#include "store/pg/pg_connection.h"
#include "store/pg/pg_schema.h"
#include "tools/copy_command.h"
#include "tools/setup_error.h"

namespace setup {

namespace fs = std::filesystem;

namespace {

class TempFolder {
 public:
  TempFolder() {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    std::string pattern = (tmp / "videoprokat-init-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw SetupError("Не удалось создать временную папку: " + platform::systemErrorText(errno));
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

NewShop initDatabaseShop(const std::string& uri, bool demo, const platform::Clock& clock) {
  {
    // Refused before passwords are made for a shop that will not be.
    store::pg::Connection c(uri);
    if (store::pg::holdsShop(c))
      throw SetupError("В базе данных «" + c.shown() + "» уже есть магазин, а init ничего не перезаписывает.");
  }
  TempFolder temp;
  NewShop shop = initShop(temp.path() / "shop", temp.path() / "C", demo, clock);
  shop.keptHiddenRecountDate.clear();
  copyFolderToDatabase(temp.path() / "shop", temp.path() / "C", uri, clock);
  return shop;
}

}  // namespace setup
