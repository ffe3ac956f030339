// The picture library "QVImages.pix": its entry table kept in memory with the file open, and
// pictures made from it as handles of a record with the picture's frame and surface.
#pragma once
#include <cstdint>
#include <vector>

#include "Tools/qd.h"
#include "shell/dd.h"
#include "shell/file.h"

constexpr uint32_t kResourcePict = 0x50494354;  // "PICT"
constexpr const char* kPictureLibraryName = "QVImages.pix";
constexpr int32_t kPixHeaderSize = 12;
constexpr int32_t kPixEntrySize = 48;

// The block of a picture handle.
struct Picture {
  int16_t size = 0;
  Rect frame{};       // (0, 0, width, height)
  Surface surface{};  // off-screen, white source key
};

// Start-up: makes the game's folders, then opens the library (fatal text 7 on failure).
void res_OpenPictureLibrary();
// Opens the library file of that name in a folder; false when it cannot be opened or read.
bool res_OpenPictureFile(DirectoryRef* folder, const char* name);
// A new picture for the number; never null (a missing picture is fatal).
Handle res_GetPicture(int32_t number);
Handle res_LoadPicture(uint32_t type, int32_t number);
bool res_MakePictureSurface(int32_t number, Surface* surface);
bool res_ReleaseResource(Handle handle);
void res_RestorePictures();
bool res_FreePictures();
int32_t res_PictureCount();  // entries in the open library; 0 when none is open
int32_t res_LoadedPictureCount();
Picture* res_PictureOf(Handle handle);  // null for null

// The library's codec, shared with the data kit: pictures of 5-5-5 pixels.
struct PixPicture {
  char name[32] = {};
  int32_t width = 0, height = 0;
  std::vector<uint16_t> pixels;  // width x height, rows from the top
};
std::vector<uint8_t> res_EncodePictureFile(const std::vector<PixPicture>& pictures);
