// The picture library (".pix"): opened from the temporary folder, every picture made and released.
#include "Tools/pic.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::UseDisplay(false);
  fuzz::Put("Temp/f.pix", data, size);
  if (res_OpenPictureFile(file_GameFolder(kFolderTemp), "f.pix")) {
    const int32_t n = res_PictureCount();
    for (int32_t i = 0; i < n && i < 64; ++i)
      if (Handle h = res_LoadPicture(kResourcePict, i)) res_ReleaseResource(h);
  }
  res_FreePictures();
  return 0;
}
