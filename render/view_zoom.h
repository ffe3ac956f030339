// The zoomed-out view: the whole battlefield scaled into the battle-view panel, with tile marks,
// the map's title, the map points, an icon per visible team, the selected team's orders and the
// teams' names; it takes clicks and converts between screen points and map positions.
#pragma once
#include <cstdint>
#include <memory>

#include "render/gfx_marker.h"
#include "shell/dd.h"

struct DrawingPort;
struct TeamInstance;

inline constexpr int32_t kZoomedMarkersPerSide = 15;
inline constexpr int32_t kTileMarkPicture = 12, kTeamIconPicture = 16, kTeamHighlightPicture = 18;
inline constexpr int32_t kOrderMarkerPicture = 17, kWaypointIconPicture = 19;
inline constexpr int32_t kMapTitleSet = 352;
inline constexpr int32_t kZoomedOwnerSets[3] = {289, 291, 290};  // by owner 0, 1, 2
inline constexpr int32_t kZoomedNameColour = 0;
inline constexpr uint32_t kInputAlt = 0x100;

struct TeamMarker {
  uint8_t visible = 0;
  int32_t x = 0, y = 0;    // the icon's centre (screen)
  int32_t icon = 0;        // 0..5 or 20, 21, 23
  int32_t highlight = -1;  // -1 none, 0 selected, 1 in the selection
};

struct ZoomedOutView {
  DrawingPort* picture = nullptr;
  DrawingPort* target = nullptr;
  Rect onScreenRect{0, 0, 0, 0};
  Rect pictureRect{0, 0, 0, 0};
  float scale = 0;
  uint8_t on = 0;
  TeamMarker markers[2][kZoomedMarkersPerSide];
  std::unique_ptr<MarkerBitmap> teamIcons, highlight, tileMarks;
  TeamInstance* previewTeam = nullptr;
  int16_t previewTile = -1;
  uint8_t previewElement = 0;

  // The panel is the battle-view panel's screen rectangle.
  ZoomedOutView(DrawingPort* target, const Rect& panel);
  ~ZoomedOutView();
  ZoomedOutView(const ZoomedOutView&) = delete;
  ZoomedOutView& operator=(const ZoomedOutView&) = delete;

  void Layout(const Rect& panel);
  void RedrawPicture();
  void MarkAllTiles();
  void DrawLocationFlag(int32_t tile);
  void Draw(bool asked);
  void DrawOverlays();
  void UpdateTeamMarkers();
  void DrawTeamOrders(TeamInstance* team, int32_t x0, int32_t y0);
  void DrawTeamMarker(const TeamMarker& marker, int32_t side) const;
  Rect IconRect(const TeamMarker& marker) const;
  TeamInstance* TeamAtPoint(int32_t x, int32_t y) const;
  bool HandleClick(int32_t x, int32_t y, uint32_t flags);
  bool TeamPosition(const TeamInstance* team, int32_t* x, int32_t* y) const;
  void SetMovePreview(TeamInstance* team, int16_t tile, uint8_t element);
  void ClearMovePreview();
  void ScreenToPosition(int32_t x, int32_t y, int16_t* tile, uint8_t* element) const;
  void ScreenToMap(int32_t x, int32_t y, int32_t* mx, int32_t* my) const;
  void MapToScreen(int32_t mx, int32_t my, int32_t* x, int32_t* y) const;
  void MapRectToScreen(Rect* rect) const;

 private:
  void MarkTile(int32_t tile, int32_t frame);
  void PointOf(int16_t tile, uint8_t element, int32_t* x, int32_t* y) const;
};

// A tile's special flag: at least two of its elements are of a type with the building flag.
bool view_TileSpecial(int32_t tile);
// The icon of a team on the zoomed-out view.
int32_t view_TeamIcon(const TeamInstance& team);
