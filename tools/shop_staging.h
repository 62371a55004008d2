// The folder a new shop is made in before it is moved into place, so that a killed init
// leaves either no shop or a whole one. For a shop folder that does not exist yet it lies
// beside it (".NAME.videoprokat-init-XXXXXX") and becomes the shop folder by one rename; in
// a folder that exists already it lies inside (".videoprokat-init-XXXXXX"), and posldate.vip
// then Base/ are moved out of it into the shop folder. It is marked in use while init runs
// (platform/leftovers.h), so the next init of the same folder can sweep what a kill left.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>

namespace setup {

class ShopStaging {
 public:
  struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
  };

  // Removes the staging folders that earlier, killed inits of `shopDir` left, and only those.
  // A move cut short between its two steps is taken back: the posldate.vip it put into the
  // shop folder goes, provably the one it moved (the staging folder still holds it as a hard
  // link, and still holds Base/). Never throws.
  static void sweepEarlier(const std::filesystem::path& shopDir);

  // A new staging folder for `shopDir` (whose parent folder exists). Throws SetupError.
  explicit ShopStaging(std::filesystem::path shopDir);
  // Unless kept: takes back a move into place and removes the staging folder with all in it.
  ~ShopStaging();
  ShopStaging(const ShopStaging&) = delete;
  ShopStaging& operator=(const ShopStaging&) = delete;

  // Where the shop is made: Base/ and posldate.vip go in here.
  const std::filesystem::path& path() const { return path_; }

  // Moves the shop into place. `between` runs between the two steps of a move into an existing
  // folder. Throws SetupError, with nothing moved, when the shop folder meanwhile got a Base
  // or posldate.vip (or, for a new one, came to exist) or a rename fails.
  void moveIntoPlace(const std::function<void()>& between);
  // The shop stays where it was moved: removes what is left of the staging folder.
  void keep();

 private:
  void takeBack() noexcept;

  std::filesystem::path shopDir_;
  std::filesystem::path path_;
  bool inside_ = false;  // the shop folder existed: staging inside it, two steps to move
  int fd_ = -1;          // holds the in-use lock
  bool movedWhole_ = false;
  bool recountPlaced_ = false, recountLinked_ = false, baseMoved_ = false;
  FileId recount_, base_;  // what was moved into an existing folder
  bool kept_ = false;
};

}  // namespace setup
