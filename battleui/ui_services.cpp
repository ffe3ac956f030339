// The battle interface's neighbours: the program's own calls where they exist, "none" otherwise.
#include "battleui/ui_services.h"

#include <algorithm>

#include "battleui/battleui.h"
#include "battleui/log.h"
#include "battleui/tut.h"
#include "battleui/ui_info.h"
#include "battleui/ui_lines.h"
#include "battleui/ui_panel.h"
#include "battleui/ui_roster.h"
#include "battleui/ui_view.h"
#include "battleui/ord.h"
#include "battleui/sel.h"
#include "data/db.h"
#include "data/game.h"
#include "data/game_types.h"
#include "data/setup.h"
#include "data/instance_types.h"
#include "map/map.h"
#include "map/map_types.h"
#include "platform/window/window.h"
#include "render/gfx_anim.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_marker.h"
#include "render/gfx_overlay.h"
#include "render/gfx_quad.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/view_frame.h"
#include "render/view_map.h"
#include "render/fx_aircraft.h"
#include "render/fx_effect.h"
#include "render/spr_bank.h"
#include "render/spr_pick.h"
#include "render/spr_soldier.h"
#include "render/spr_vehicle.h"
#include "render/view_display.h"
#include "render/view_overview.h"
#include "render/view_zoom.h"
#include "Tools/qd.h"
#include "shell/colour.h"
#include "shell/dlg.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/rnd.h"
#include "shell/snd.h"
#include "shell/ui_text.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/sim.h"
#include "sim/sim_tick.h"
#include "sim/sim_governor.h"
#include "sim/sim_support.h"
#include "shell/sndthread.h"
#include "platform/thread/thread.h"
#include "sim/team_position.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/team_status.h"

namespace {

// Connects the battle interface to the rest of the program through one table of function pointers.
// ui_DefaultServices fills the table, directly where a function already has the right signature
// and otherwise with the small adapters above it, which convert arguments and supply a neutral
// answer where a view, record or vehicle is absent. This one instance is built at program start,
// and ui_Services hands it out by reference, so a caller can replace single entries. The adapters
// hold no state of their own and read the current game, views and sprites at each call.
UiServices g_services = ui_DefaultServices();

// Null stands for a missing team, a side above 1, the no-vehicle index 255 or an index past the
// side's list, so callers need just one test.
const VehicleInstance* TeamVehicle(const TeamInstance* team) {
  if (!team || team->side > 1 || team->body.vehicle == 255) return nullptr;
  const auto& vehicles = g_units.vehicles[team->side];
  if (team->body.vehicle >= vehicles.size()) return nullptr;
  return &vehicles[team->body.vehicle];
}

void CursorPos(int32_t* x, int32_t* y) {
  InputPoint p;
  in_GetCursorPos(&p);
  *x = p.x;
  *y = p.y;
}
// The cursor is placed in the same coordinates it is read in, the input offset taken off again.
void SetCursorPos(int32_t x, int32_t y) {
  InputPoint p;
  in_GetCursorPos(&p);
  int wx = 0, wy = 0;
  pf::win_CursorPos(&wx, &wy);
  // The offset is the input position less the window position. If the input reads 330 where the
  // window says 300, asking for 100 places the window cursor at 70, which then reads back as 100.
  pf::win_SetCursorPos(x - (p.x - wx), y - (p.y - wy));
}
void ShowCursor(bool show) { pf::win_ShowCursor(show); }
uint32_t DoubleClickMs() { return pf::win_DoubleClickTime(); }
void PlaySound(int32_t n) { snd_Play(n, false); }

// The unit under the cursor: its team, and the soldier's index or -1 for a vehicle.
TeamInstance* Hovered(int32_t* unit) {
  // The unit is written even when nothing is hovered, so the pointer must not be null. Map presses
  // use the index to find the soldier's record.
  const AnimationObject* sprite = spr_HoveredSprite();
  *unit = sprite && sprite->soldier ? sprite->soldier->index : -1;
  return spr_HoveredTeam();
}
bool TeamAt(int32_t x, int32_t y) { return spr_PickTeamAtCursor(x, y, nullptr); }
OrderRecord* Marker(int32_t x, int32_t y) {
  OrderRecord* order = nullptr;
  // The out parameter is returned only when the pick succeeds, so a miss is always null.
  return spr_PickOrderMarker(x, y, &order) ? order : nullptr;
}
void MarkSoldiers(TeamInstance* team, bool on) { spr_MarkTeamSoldiers(team, on); }
// Both calls are made for the team, so its soldiers and its vehicle are selected together.
void SelectSprites(TeamInstance* team) {
  spr_SelectTeamSoldiers(team);
  spr_SelectTeamVehicle(team);
}
// The map pixel of the team's vehicle sprite; false without one.
bool VehicleSpritePos(TeamInstance* team, int32_t* x, int32_t* y) {
  // A missing team or sprite returns false and leaves x and y untouched.
  const AnimationObject* s = team ? spr_GetVehicleSprite(team_VehicleOf(*team)) : nullptr;
  if (!s) return false;
  *x = s->x, *y = s->y;
  return true;
}
// The unit a deployment drag holds, drawn at the map point: the soldier's frame in his class tint,
// or the vehicle's shadow frame with its hull (and turret) quads.
void DrawDeployedUnit(TeamInstance* team, int32_t unit, int32_t x, int32_t y) {
  if (!team || team->side > 1) return;
  // A unit of 0 or more is a soldier's index within the side; a negative one means the team's
  // vehicle.
  if (unit >= 0) {
    const AnimationObject* s = spr_GetSoldierSprite(unit, team->side);
    if (!s || !s->soldier) return;
    gfx_QueueSpriteFrameEx(s->spriteSet, s->frame, 2, x, y, 0, kNoOutline, int16_t(spr_SoldierTintIndex(*s->soldier)));
    return;
  }
  AnimationObject* v = spr_GetVehicleSprite(team_VehicleOf(*team));
  if (!v) return;
  // With a separate barrel the hull and the turret change places in the drawing order: normally
  // the hull is queued with 3 and the turret with 4, here the hull with 4 and the turret with 3.
  const bool barrel = v->vehicle && spr_HasSeparateBarrel(v->vehicle);
  gfx_QueueSpriteFrame(v->spriteSet, v->frame, 2, x, y, 0, kNoOutline);
  gfx_QueueTexturedQuad(v->hullQuad, barrel ? 4 : 3, x, y, gfx_DirectionRotation(int32_t(v->hullRotation)), 0);
  if (v->turretQuad)
    gfx_QueueTexturedQuad(v->turretQuad, barrel ? 3 : 4, x, y, gfx_DirectionRotation(int32_t(v->turretRotation)), 0);
}
void FacingMarker(bool defend, int32_t x, int32_t y, int32_t facing) {
  // view_FacingMarker takes the opposite sense of the flag, hence the negation. The marker is
  // drawn straight on the frame port, not through the draw list.
  if (const MapMarker* marker = view_FacingMarker(!defend)) marker->Draw(x, y, facing, gfx_ViewSurfaces().frame);
}
// Interface marks on the map go into the frame's draw list, the colour as the outline.
void QueueSprite(int32_t row, int32_t frame, int32_t depth, int32_t x, int32_t y, int32_t colour) {
  gfx_QueueSpriteFrame(row, frame, depth, x, y, 0, static_cast<uint16_t>(colour));
}
// Order lines are short-lived tracers of kind 200.
void OrderTracer(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour) {
  gfx_StartTracer(x0, y0, x1, y1, 0, colour, 200);
}

// The thick and pattern lines and the circles go straight into the frame's pixels; drawn outside the
// frame's own drawing (the targeting runs before the present locks the frame), they lock the pixels
// themselves. (The dotted line draws through the frame's port.)
template <class Draw>
void OnFramePixels(Draw draw) {
  DrawingPort* port = gfx_ViewSurfaces().frame;
  Surface* s = port ? &port->surface : nullptr;
  if (!s) return;
  // True only if the pixels were not available and this call locked them. A lock held by the
  // caller is then left for the caller to release; if locking fails, the drawing is skipped.
  const bool lockedHere = !s->pixels && dd_Lock(s) && s->pixels;
  if (s->pixels) draw(*s);
  if (lockedHere) {
    dd_Unlock(s);
    // Cleared after the unlock so that the next call sees an unlocked surface and locks again,
    // instead of writing through an old pointer.
    s->pixels = nullptr;
  }
}
void ThickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour) {
  // The surface argument is ignored because view_DrawThickLine finds the frame itself; the wrapper
  // is there for the lock around it.
  OnFramePixels([&](Surface&) { view_DrawThickLine(x0, y0, x1, y1, colour); });
}
void PatternLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                 int32_t kind) {
  OnFramePixels([&](Surface&) { view_DrawPatternLine(x0, y0, x1, y1, ax, ay, bx, by, kind); });
}
int32_t TeamFireValue(TeamInstance* team, int32_t cls) {
  // The class is held to the six bands 0 to 5, so 7 reads band 5 and -1 reads band 0. The team
  // must not be null.
  return team->firepowerBands[0][cls < 0 ? 0 : cls > 5 ? 5 : cls];
}

Rect ZoomedRect() {
  Rect r{};
  view_ZoomedOutRect(&r.left, &r.top, &r.right, &r.bottom);
  return r;
}
bool ZoomedClick(int32_t x, int32_t y, uint32_t flags) {
  // Without a zoomed view the click counts as not handled.
  return view_Zoomed() && view_Zoomed()->HandleClick(x, y, flags);
}
bool ZoomedCell(int32_t x, int32_t y, int16_t* tile, uint8_t* element) {
  // False leaves tile and element unwritten, so callers must check the result before using them.
  if (!view_Zoomed()) return false;
  view_Zoomed()->ScreenToPosition(x, y, tile, element);
  return true;
}
void ZoomedMap(int32_t x, int32_t y, int32_t* mx, int32_t* my) {
  *mx = x;
  *my = y;
  // Without a zoomed view the screen point itself is the answer, as already stored above.
  if (view_Zoomed()) view_Zoomed()->ScreenToMap(x, y, mx, my);
}
TeamInstance* ZoomedTeamAt(int32_t x, int32_t y) { return view_Zoomed() ? view_Zoomed()->TeamAtPoint(x, y) : nullptr; }
void Preview(TeamInstance* team, int16_t tile, uint8_t element) {
  if (view_Zoomed()) view_Zoomed()->SetMovePreview(team, tile, element);
}
void ClearPreview() {
  if (view_Zoomed()) view_Zoomed()->ClearMovePreview();
}
// An empty rectangle stands for no overview, so a point test against it fails.
Rect OverviewRect() { return view_Overview() ? view_Overview()->rect : Rect{0, 0, 0, 0}; }
bool OverviewClick(int32_t x, int32_t y, uint32_t flags) {
  return view_Overview() && view_Overview()->HandleClick(x, y, flags);
}
// The battle-screen redraw recomposes the overview map.
void RedrawOverview() {
  if (view_Overview()) view_Overview()->Redraw(true, true);
}
// The frame rate the battle's governor measures; without a governor no rate is below any.
bool FrameRateBelow(int32_t fps) {
  const BattleSpeedGovernor* g = sim_Governor();
  // The comparison is strict: a measured 9 is not below 9. With no governor the scroll step
  // therefore uses its smallest factor.
  return g && g->fps < fps;
}

// The table passes integers and the roster takes booleans, so any nonzero value counts as set.
void DrawRoster(int32_t a, int32_t b) { ui_DrawRosterBar(a != 0, b != 0); }
void DrawPanelRows(int32_t a, int32_t b) { ui_DrawTeamPanelRows(a != 0, b != 0); }
// A rebuild is the same drawing routine with both flags on.
void RebuildPanel() { ui_DrawTeamPanelRows(true, true); }
void ExpandImage(int32_t image) {
  // The button can be absent, in which case the image change is simply dropped.
  if (Gadget* b = ui_PanelButton(kPanelExpand)) gdg_SetImageSet(b, static_cast<uint32_t>(image));
}
void LayoutLines() { ui_LayoutMessageLines(false); }
void ChatKey(const InputEvent& e) { ui_ChatKey(e); }
void OpenChat() { ui_SetChatOpen(true); }
bool Shown(TeamInstance* team) { return ui_IsTeamShown(team); }
void PostSoundMessage(uint32_t message) {
  // The thread record and its thread are both tested, since either can be absent, for instance
  // before sound has started. The message goes out by number alone with both parameters zero.
  if (g_soundThread && g_soundThread->thread) pf::mq_Post(pf::thr_Queue(g_soundThread->thread), message, 0, 0);
}
void SetZoomed(bool on) {
  // The state lives in the game setup, so without one the request has no effect.
  if (GameSetup* s = game_Setup()) s->zoomedOut = on ? 1 : 0;
}
float UnitScale() { return 1.0f; }
void ZoomedTeamMarkers() {
  if (ZoomedOutView* z = view_Zoomed()) z->UpdateTeamMarkers();
}
// A team's circle is its command level (0..8).
int32_t CircleLevel(TeamInstance* team) { return team ? std::clamp<int32_t>(team->commandLevel, 0, 8) : 0; }
// A one-pixel circle inscribed in the box (midpoint steps), clipped to the view.
void PlotCircle(Surface& s, const Rect& box, int32_t colour) {
  const Rect& view = gfx_ViewSurfaces().screenView;
  // The clip is the overlap of the view and the surface, so no pixel is written outside the memory
  // even if the view rectangle is larger.
  const int32_t left = std::max(view.left, 0), top = std::max(view.top, 0);
  const int32_t right = std::min(view.right, s.width), bottom = std::min(view.bottom, s.height);
  const uint16_t pixel = qd_PaletteColor16(colour);
  // The pitch is in bytes and the pixels are 16 bits wide, so half of it is the step from one row
  // to the next.
  const int32_t row = s.pitch / 2;
  auto put = [&](int32_t x, int32_t y) {
    if (x >= left && x < right && y >= top && y < bottom) s.pixels[y * row + x] = pixel;
  };
  const int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  int32_t x = (box.right - box.left) / 2, y = 0, err = 1 - x;
  while (x >= y) {
    put(cx + x, cy + y), put(cx - x, cy + y), put(cx + x, cy - y), put(cx - x, cy - y);
    put(cx + y, cy + x), put(cx - y, cy + x), put(cx + y, cy - x), put(cx - y, cy - x);
    ++y;
    // A negative error means the next point is still inside the circle, so x stays; otherwise x
    // moves one pixel inward.
    if (err < 0) {
      err += 2 * y + 1;
    } else {
      --x;
      err += 2 * (y - x) + 1;
    }
  }
}
void DrawCircle(const Rect& box, int32_t colour) {
  // Uses the surface it is handed, unlike the line adapters, because PlotCircle writes the pixels
  // itself.
  OnFramePixels([&](Surface& s) { PlotCircle(s, box, colour); });
}
// The sequence the sprite shows now: the head of its main list.
int32_t SpriteAnimationId(const AnimationObject* sprite) {
  // An empty list or a missing sprite gives -1.
  return sprite && sprite->list1.head ? sprite->list1.head->id : -1;
}
AnimationObject* VehicleSpriteObject(TeamInstance* team) {
  return team ? spr_GetVehicleSprite(team_VehicleOf(*team)) : nullptr;
}
bool UnderFire(TeamInstance* team) { return team && team->underFire != 0; }
void UpdateVehiclePose(TeamInstance* team) { spr_UpdateVehiclePose(team); }
void SetOverviewVisible(bool on) {
  if (OverviewMap* map = view_Overview()) map->visible = on;
}
int32_t OverlayImageSet() { return kTerrainSpriteSlot; }
int32_t RequestAirStrike(int32_t side, int32_t x, int32_t y) {
  // The request narrows the side to one byte, so callers should pass 0 or 1.
  return COM_RequestAirStrike(static_cast<uint8_t>(side), x, y);
}
void RequestSupport2(int32_t side, int32_t x, int32_t y) { COM_RequestSupport2(static_cast<uint8_t>(side), x, y); }
void RequestSupport3(int32_t side, int32_t x, int32_t y) { COM_RequestSupport3(static_cast<uint8_t>(side), x, y); }
void CentreOnPoint(int16_t tile, uint8_t element) { ui_CentreOnPoint(tile, element, 1); }
// The unnamed argument is accepted to fit the table and ignored, as it is in TextWidth. The shadow
// flag chooses between two drawing routines that take the same position and colour.
void DrawText(const char* text, int32_t x, int32_t y, int32_t colour, int32_t, bool shadow) {
  if (shadow)
    ui_DrawShadowTextColour(text, x, y, colour);
  else
    ui_DrawShadowTextLow(text, x, y, colour);
}
int32_t TextWidth(const char* text, int32_t) { return ui_TextWidth(text); }

// A lesson gets the character code, or 0 for any other kind of event, so it still learns that
// something was pressed.
bool LessonKey(const InputEvent& e) { return tut_OnKey(e.kind == kInputChar ? static_cast<int32_t>(e.code) : 0); }
// The lesson says whether a target is acceptable, while the table asks whether it is refused, so
// the answer is turned round.
bool LessonRefusal(int32_t x, int32_t y) { return !tut_CheckStrikeTarget(x, y); }

bool HasAmmunition(TeamInstance* team) { return team && team_HasAmmunition(*team) != 0; }
bool InRange(TeamInstance* team, int32_t position) {
  // The position is narrowed to the 16-bit tile number that the team query works with.
  return team && team_HasWeaponInRange(*team, static_cast<int16_t>(position)) != 0;
}
bool ForKind(TeamInstance* team, int32_t kind, int32_t* range, int32_t order) {
  if (!team) return false;
  // The query writes a 16-bit reach, so a local receives it and is widened for the caller. It
  // starts at 0, and it is passed on even when no weapon is found. Range may be null; without a
  // team it is not written.
  int16_t reach = 0;
  const bool has = team_WeaponForFireKind(*team, kind, &reach, static_cast<int8_t>(order));
  if (range) *range = reach;
  return has;
}
// The weapon the team fires at a place with (fire kind 2: a mortar with high explosive); -1 none.
int32_t FireWeaponSlot(TeamInstance* team) {
  const WeaponInstance* w = team ? team_BestWeaponFor(*team, kWeapMortar, kAmmoHE) : nullptr;
  // The result is the weapon's own index field, so 0 is a valid answer and callers must compare
  // with -1.
  return w ? w->index : -1;
}
bool CanRout(TeamInstance* team, int16_t tile) { return team && team_CanRoutOffMapAt(*team, tile) != 0; }
// The cells where the sight line stops: the last seen and the last reached.
bool Sight(TeamInstance* team, TeamInstance* target, int16_t tile, uint8_t element, int16_t* a, uint8_t* ea, int16_t* b,
           uint8_t* eb) {
  *a = *b = tile;
  *ea = *eb = element;
  // Both result cells already hold the target cell at this point, so the caller has usable
  // positions even when there is no team and the answer is false.
  if (!team) return false;
  int32_t value = 0;
  return team_LineOfSight(*team, target, nullptr, 1, 1, tile, element, *a, *ea, *b, *eb, nullptr, value) != 0;
}
int32_t EffectClass(TeamInstance* team, int32_t distance, int32_t armour) {
  return team ? team_FirepowerAt(*team, static_cast<int16_t>(distance), armour) : 0;
}
// With no team to ask for, kind 2 is returned.
int32_t Armour(TeamInstance* team, TeamInstance* target) { return team ? team_TargetArmourKind(*team, target) : 2; }
int32_t FireValue(TeamInstance* team, int16_t tile, TeamInstance* target, int16_t targetTile) {
  return team ? team_FireValueAgainst(*team, tile, target, targetTile) : 0;
}
// The side is masked to its lowest bit, so the answer is always for one of the two sides.
int32_t SideMorale(int32_t side) { return team_SideCohesion(static_cast<uint8_t>(side & 1)); }
// The side's own defeat limit is the lower one; the warning for it is the graver one.
void MoraleLimits(int32_t side, int32_t* a, int32_t* b) {
  const GameRecord* record = game_Current();
  *a = *b = 0;
  // Both limits are already 0 here, so an absent record or a bad side yields zeros and not stale
  // values. The first output is the limit that MoraleWarnings tests first.
  if (!record || side < 0 || side > 1) return;
  *a = record->battle.morale_end2[side];
  *b = record->battle.morale_end1[side];
}
bool VehicleImmobilised(TeamInstance* team) {
  const VehicleInstance* v = TeamVehicle(team);
  return v && (v->condition & kVehImmobilized) != 0;
}
int32_t VehicleMovement(TeamInstance* team, int32_t which) {
  const VehicleInstance* v = TeamVehicle(team);
  // The stored type is a byte in which 255 means none; it is turned into -1 for the lookup. A
  // missing vehicle or type ends in a movement value of 0.
  const VehicleType* type = v ? g_units.Vehicle(v->body.vehicleType == 255 ? -1 : v->body.vehicleType) : nullptr;
  if (!type) return 0;
  // Selector 0 asks for mobility, and any other value for top speed.
  return which == 0 ? type->mobility : type->topSpeed;
}
uint8_t VehicleFacing(TeamInstance* team) {
  const VehicleInstance* v = TeamVehicle(team);
  // The hull's direction, taken from the first mount, decides while there is a vehicle; otherwise
  // the team's own facing is used. The team itself must not be null.
  return v ? static_cast<uint8_t>(map_FacingOfDirection(v->mounts[0].direction)) : team->facing;
}
// This changes only the team's stored facing. For a team with a vehicle, VehicleFacing goes on
// answering from the mount.
void SetFacing(TeamInstance* team, uint8_t facing) { team->facing = facing; }
void PlaceTeam(TeamInstance* team, int16_t tile, uint8_t element) { ord_PlaceTeam(team, tile, element); }

bool BlockHeld(int32_t column, int32_t row, int32_t side) {
  return COM_IsBlockHeldBySide(static_cast<int16_t>(column), static_cast<int16_t>(row), static_cast<uint8_t>(side));
}
void UseSupport(int32_t side, int32_t kind) {
  GameRecord* record = game_Current();
  if (!record || side < 0 || side > 1) return;
  BattleData& b = record->battle;
  // Kind 0 clears the air strike, 1 the barrage, and every other number the heavy support.
  // Clearing sets the side's availability to 0 instead of counting down.
  if (kind == 0)
    b.air_available[side] = 0;
  else if (kind == 1)
    b.barrage_available[side] = 0;
  else
    b.heavy_available[side] = 0;
}
// The heading the side's strike was given where it was placed (kept in the battle data).
int32_t SharedAirStrikeHeading(int32_t side) {
  const GameRecord* record = game_Current();
  // -1 is returned when there is no record or the side is not 0 or 1.
  if (!record || side < 0 || side > 1) return -1;
  return record->battle.air_field2[side];
}
int32_t BattleClock() { return sim_BattleClock(); }
bool BannerShown() {
  const StatusBanner* b = scr_Banner();
  return b && b->visible;
}

// The sender is looked up in the selection's own table at each call, so one installed there later
// is used at once. TeamFacing does the same with the orders' table.
void ScanDirection(TeamInstance* team, uint8_t facing) { sel_Services().sendScanDirection(team, facing); }
void TeamFacing(TeamInstance* team, int16_t tile, uint8_t element) {
  ord_Services().sendTeamFacing(team, tile, element);
}
// The strike and barrage messages of a network game; the network installs their senders, and
// outside one nothing is sent.
void SendAirStrike(int32_t, int32_t, int32_t) {}
void NoticeAirStrike(int32_t, int32_t, int32_t) {}
void SendSupportB(int32_t, int32_t) {}
void SendSupportC(int32_t, int32_t) {}

}  // namespace

UiServices ui_DefaultServices() {
  // The braces start every pointer as null, so an entry that is not assigned can be told from one
  // that is.
  UiServices s{};
  // Functions whose signature already fits are entered directly; the others go in through an
  // adapter from above.
  s.cursorPos = CursorPos;
  s.setCursorPos = SetCursorPos;
  s.showCursor = ShowCursor;
  s.anyButtonDown = in_AnyButtonDown;
  s.deleteDown = in_DeleteDown;
  s.escapeDown = in_EscapeDown;
  s.selectCursor = in_SelectCursor;
  s.forceCursorVisible = in_ForceCursorVisible;
  s.milliseconds = rnd_Milliseconds;
  s.doubleClickMs = DoubleClickMs;
  s.playSound = PlaySound;

  s.hoveredTeam = Hovered;
  s.teamAtPoint = TeamAt;
  s.pickOrderMarker = Marker;
  s.markTeamSoldiers = MarkSoldiers;
  // A lambda that passes on just the team and the flag, which gives the entry the two-argument
  // form of the table.
  s.markTeamVehicle = [](TeamInstance* team, bool on) { spr_MarkTeamVehicle(team, on); };
  s.clearSoldierMarks = spr_ClearSoldierSelection;
  s.selectTeamSprites = SelectSprites;
  s.vehicleSpritePos = VehicleSpritePos;
  s.drawDeployedUnit = DrawDeployedUnit;
  s.drawFacingMarker = FacingMarker;
  s.queueSprite = QueueSprite;
  s.startTracer = OrderTracer;
  s.drawThickLine = ThickLine;
  s.drawPatternLine = PatternLine;
  s.drawDottedLine = view_DrawDottedLine;

  s.zoomedShown = view_ZoomedOutShown;
  s.zoomedRect = ZoomedRect;
  s.zoomedHandleClick = ZoomedClick;
  s.zoomedTeamPosition = view_ZoomedTeamPosition;
  s.zoomedScreenToPosition = ZoomedCell;
  s.zoomedScreenToMap = ZoomedMap;
  s.zoomedTeamAtPoint = ZoomedTeamAt;
  s.setMovePreview = Preview;
  s.clearMovePreview = ClearPreview;
  s.overviewRect = OverviewRect;
  s.overviewHandleClick = OverviewClick;
  s.followCursorRect = view_FollowCursorRect;
  s.redrawOverview = RedrawOverview;
  s.frameUpdate = view_UpdateBattleFrame;
  s.framePresent = view_PresentBattleFrame;
  s.frameRateBelow = FrameRateBelow;

  s.teamPanelClick = ui_OnTeamPanelClick;
  s.rosterClick = ui_OnRosterClick;
  s.logViewClick = log_OnViewClick;
  s.infoBoxPressed = ui_InfoBoxPressed;
  s.dragInfoBox = ui_DragInfoBox;
  s.infoBoxRect = ui_InfoBoxRect;
  s.drawRosterBar = DrawRoster;
  s.drawTeamPanelRows = DrawPanelRows;
  s.rebuildTeamPanel = RebuildPanel;
  s.setExpandButtonImage = ExpandImage;
  s.layoutMessageLines = LayoutLines;
  s.expireMessageLines = ui_ExpireMessageLines;
  s.postTeamMessage = log_PostTeamMessage;
  s.chatOpen = ui_IsChatOpen;
  s.chatKey = ChatKey;
  s.openChatLine = OpenChat;
  s.isTeamShown = Shown;
  s.centreOnPoint = CentreOnPoint;
  s.drawText = DrawText;
  s.textWidth = TextWidth;

  s.postSoundMessage = PostSoundMessage;
  s.setZoomedShown = SetZoomed;
  s.zoomedUpdateTeamMarkers = ZoomedTeamMarkers;
  s.zoomedScale = UnitScale;
  s.spaceHeld = in_SpaceDown;
  s.circleLevel = CircleLevel;
  s.drawCircle = DrawCircle;
  s.spriteAnimationId = SpriteAnimationId;
  s.vehicleSprite = VehicleSpriteObject;
  s.teamAlarm = UnderFire;
  s.restoreHiddenOverlays = gfx_RestoreHiddenOverlays;
  s.invalidateDepth9Items = gfx_InvalidateDepth9Items;
  s.setOverviewVisible = SetOverviewVisible;
  s.updateVehiclePose = UpdateVehiclePose;
  s.overlayImageSet = OverlayImageSet;
  s.queueAnimObject = gfx_QueueAnimObject;

  // These entries are for lessons; the screen handlers ask IsTutorial() before most of them,
  // because a lesson may take a press or key away from the normal handling.
  s.lessonClick = tut_OnClick;
  s.lessonDeployAction = tut_IsDeployAction;
  s.lessonPlayerAction = tut_OnPlayerAction;
  s.lessonKey = LessonKey;
  s.lessonEnableOrderMenu = tut_EnableOrderMenu;
  s.lessonRefusesStrike = LessonRefusal;

  s.hasAmmunition = HasAmmunition;
  s.hasWeaponInRange = InRange;
  s.weaponForFireKind = ForKind;
  s.fireWeaponSlot = FireWeaponSlot;
  s.canRoutOffMapAt = CanRout;
  s.lineOfSight = Sight;
  s.fireEffectClass = EffectClass;
  s.targetArmourKind = Armour;
  s.fireValueAgainst = FireValue;
  s.rangeClass = COM_RangeClass;
  s.teamFireValue = TeamFireValue;
  s.sideMorale = SideMorale;
  s.moraleLimits = MoraleLimits;
  s.vehicleImmobilised = VehicleImmobilised;
  s.vehicleMovement = VehicleMovement;
  s.vehicleFacing = VehicleFacing;
  s.setTeamFacing = SetFacing;
  s.placeTeam = PlaceTeam;

  s.blockHeldBySide = BlockHeld;
  s.requestAirStrike = RequestAirStrike;
  s.requestSupport2 = RequestSupport2;
  s.requestSupport3 = RequestSupport3;
  s.useSupport = UseSupport;
  s.sharedAirStrikeHeading = SharedAirStrikeHeading;
  s.spawnEffect = fx_SpawnEffect;
  s.aircraftPass = fx_StartAircraftPass;
  s.battleClock = BattleClock;
  s.abortBattle = sim_AbortBattle;
  s.confirmInBattle = dlg_ConfirmInBattle;
  s.bannerShown = BannerShown;
  s.popupOpen = scr_IsPopupOpen;
  s.popupModal = scr_IsPopupModal;
  s.clickPopup = scr_ClickPopup;

  s.sendScanDirection = ScanDirection;
  s.sendTeamFacing = TeamFacing;
  s.sendAirStrike = SendAirStrike;
  s.noticeAirStrike = NoticeAirStrike;
  s.sendSupportB = SendSupportB;
  s.sendSupportC = SendSupportC;
  // Called after the defaults, so an entry it fills stands over one assigned above.
  ui_FillScreenNetServices(s);
  return s;
}

// The returned reference is the live table, and a change to it is seen by the next call through
// it. As the table is built during start-up, static initialisers in other source files cannot
// count on it being filled yet.
UiServices& ui_Services() { return g_services; }
