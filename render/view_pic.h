// The battle map's prepared pictures: the background (".bgm"), the overview picture (".ovm") and
// the medium map picture (".mmm"), their Temp copies, the 5-6-5 conversion, the ownership tint of
// deployment and the fit of the battle screen size to the map.
#pragma once
#include <cstdint>

#include "gen/ids.h"
#include "shell/dd.h"

struct DrawingPort;
struct GameFile;

// Picture kinds (file name formats "%s.bgm", "%s.ovm", "%s.mmm", "%s.rfm").
enum : int32_t { kPicBackground = 0, kPicOverview = 1, kPicMapPicture = 2, kPicRoofs = 3 };
inline constexpr int32_t kPicKinds = 4;
inline constexpr int32_t kPicHeadSize = 16;
inline constexpr const char* kPicTempName = "Temp";

// The 16-byte head of a picture file.
struct MapPictureHead {
  uint32_t unused = 0;
  uint32_t dataSize = 0;  // pixel bytes; a row is dataSize / height bytes
  uint32_t width = 0;
  uint32_t height = 0;
};
void view_DecodePictureHead(const uint8_t* bytes, MapPictureHead* head);  // kPicHeadSize bytes
void view_EncodePictureHead(const MapPictureHead& head, uint8_t* bytes);

// The file name of a picture of the map, read from the Temp copy except in the screen modes that
// show a map before its battle (7, 13, 23, 24), where the maps folder's own file is read. False
// when the map name is not plain. out holds at least 16 bytes.
bool view_PictureFileName(const char* mapName, int32_t kind, int32_t screenMode, char* out, int32_t* folder);

// Battle start: the four Temp copies deleted, then the map's files copied over them; a missing
// roof file is skipped, any other failure is fatal (text 30913). False after a fatal error.
bool view_CopyMapPicturesToTemp(const char* mapName);
// Opens the picture and reads its head; the file is left open after the head (caller disposes
// it). For the background the data size is the file size less the head.
bool view_OpenMapPicture(const char* name, int32_t kind, GameFile** file, MapPictureHead* head);

// The map background surface (null while none is loaded).
DrawingPort* view_MapBackground();
bool view_LoadMapBackground(const char* mapName);
bool view_ReloadMapBackground(bool full);
void view_FreeMapBackground();
// Deployment over: the background read again without the tint.
void view_RefreshMapPictures();

// The overview picture in a new surface (freed with gfx_FreeSurface); null when it cannot be opened.
DrawingPort* view_LoadOverviewPicture(const char* mapName);
bool view_LoadOverviewInto(DrawingPort* target, const char* mapName);
bool view_LoadMapPictureInto(DrawingPort* target, const char* mapName);

// Lowers the preferences ScreenX/ScreenY until the coming battle's background is larger than the
// wanted size; true when it then is, false when the background's head cannot be read.
bool view_FitScreenModeToMap(int32_t height, int32_t width);
// The step rule alone: the wanted size lowered against a picture size (1280 x 1024, 1024 x 768,
// 800 x 600); true when the picture is then at least as large.
bool view_FitScreenSize(int32_t pictureWidth, int32_t pictureHeight, int32_t* width, int32_t* height);

// Darkens the blocks of the rectangle held by the other side (3/8) or by neither (3/4), from the
// current battle's control grid, as seen by the local side.
void view_DrawOwnershipTint(DrawingPort* surface, const Rect& rect);
// Whether the tint is drawn now: not in a lesson, nor once deployment is over outside mode 13.
bool view_OwnershipTintShown();
// Packed-pixel scaling of each channel: 3/8 (level 0) or 3/4 (level 1).
uint16_t view_TintPixel(uint16_t pixel, int32_t level, bool is555);
