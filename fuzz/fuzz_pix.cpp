// The picture library (".pix"): opened from the temporary folder over a small library opened first,
// which a file that does not open must leave in use; every picture made and released.
#include <cstdlib>

#include "Tools/pic.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::UseDisplay(false);
  static const bool ready = [] {
    std::vector<PixPicture> two(2);
    two[0] = PixPicture{{}, 2, 1, {1, 2}};
    two[1] = PixPicture{{}, 1, 3, {3, 4, 5}};
    const std::vector<uint8_t> bytes = res_EncodePictureFile(two);
    fuzz::Put("Temp/fixture.pix", bytes.data(), bytes.size());
    return true;
  }();
  (void)ready;
  if (!res_OpenPictureFile(file_GameFolder(kFolderTemp), "fixture.pix")) std::abort();
  fuzz::Put("Temp/f.pix", data, size);
  if (res_OpenPictureFile(file_GameFolder(kFolderTemp), "f.pix")) {
    const int32_t n = res_PictureCount();
    for (int32_t i = 0; i < n && i < 64; ++i)
      if (Handle h = res_LoadPicture(kResourcePict, i)) res_ReleaseResource(h);
  } else if (res_PictureCount() != 2) {
    std::abort();  // a library that did not open replaced the one in use
  }
  res_FreePictures();
  return 0;
}
