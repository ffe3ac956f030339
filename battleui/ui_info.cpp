// The unit info box: layout, placement, dragging, the rows and their change-tested drawing.
#include "battleui/ui_info.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>

#include "Tools/qd.h"
#include "battleui/ord_target.h"
#include "battleui/sel.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "battleui/ui_util.h"
#include "data/db.h"
#include "render/gfx_dirty.h"
#include "render/render.h"
#include "shell/gdg.h"
#include "shell/in.h"
#include "shell/pref.h"
#include "shell/scr.h"
#include "shell/ui_text.h"
#include "sim/com_contest.h"
#include "sim/readout.h"
#include "sim/sim_support.h"
#include "sim/sol.h"
#include "sim/sol_weapon.h"

using namespace battleui;

namespace {

// Keeps one box over the battle view in step with the selected team of the local side. Creation
// makes the list box, ui_InfoBoxButtons fills it with rows, and layout sizes and places the frame
// around them. Drawing then takes one of two paths: the whole box into the frame surface, or only
// the changed values straight onto the primary port. The choice rests on the dirty rectangles and
// on the drawn, drawnFlag and overlapped state, which the present hook and the drag code also
// change. The row callbacks look up their soldier or vehicle on each draw, so a row whose unit is
// gone draws nothing.
constexpr int32_t kTextStyle = 8;

InfoBoxState g;

UiServices& S() { return ui_Services(); }

ImageSize SizeOf(uint32_t set) {
  ImageSize s{0, 0};
  gdg_GetImageEntry(set, 0, &s);
  return s;
}

// The mask keeps the side at 0 or 1. A negative or out-of-range row, such as an empty member
// place, gives null.
SoldierInstance* Soldier(int side, int32_t row) {
  auto& v = g_units.soldiers[side & 1];
  return row >= 0 && static_cast<size_t>(row) < v.size() ? &v[static_cast<size_t>(row)] : nullptr;
}
VehicleInstance* Vehicle(int side, int32_t row) {
  auto& v = g_units.vehicles[side & 1];
  // Row 255 stands for no vehicle here, in addition to negative and out-of-range rows.
  return row >= 0 && row != 255 && static_cast<size_t>(row) < v.size() ? &v[static_cast<size_t>(row)] : nullptr;
}
const WeaponInstance* Weapon(int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < g_units.weapons.size() ? &g_units.weapons[static_cast<size_t>(i)] : nullptr;
}

// Counts members and former members whose row resolves, the same test ui_InfoBoxButtons uses to
// add rows, so the box height fits the rows.
int32_t SoldierCount(const TeamInstance& t) {
  int32_t n = 0;
  for (int16_t r : t.body.members) n += Soldier(t.side, r) != nullptr;
  for (int16_t r : t.formerMembers) n += Soldier(t.side, r) != nullptr;
  return n;
}

bool OnBoxSide(const TeamInstance* t) { return t && t->side == g.side; }

void Forget() {
  // Marks the last drawn place dirty so the view under it is repaired. Clearing the rectangle and
  // flag afterwards makes the overlap tests fall back to g.box.
  if (g.drawnFlag || g.drawn.right > g.drawn.left) gfx_AddDirtyRect(g.drawn);
  g.drawn = Rect{};
  g.drawnFlag = false;
}

// The rows' list box: the first gadget of the box's panel while the battle screen exists.
Gadget* List() {
  BattlePanel* p = ui_Screen().infoBox;
  Gadget* list = p && p->gadgets ? gdg_Get(p->gadgets, 0) : nullptr;
  // The kind is checked because kindData is cast to ListBoxState without a further test.
  return list && list->kind == kGadgetListBox ? list : nullptr;
}
ListBoxState* Rows() {
  Gadget* list = List();
  return list ? static_cast<ListBoxState*>(list->kindData) : nullptr;
}

// A row keeps the values it drew last in its owner words, so a pass redraws only what changed;
// its owner word is the framed mark of the soldier under the cursor.
constexpr int32_t kNotDrawn = INT32_MIN;
// Stores the new value even when a full pass forces the drawing, so the next partial pass compares
// against what is on screen.
bool Changed(ListBoxRow* r, int i, int32_t v, bool full) {
  const bool c = full || r->ownerWords[i] != v;
  r->ownerWords[i] = v;
  return c;
}

// The callbacks draw at the row's place in the box: the list's rectangle moved by the box's frame.
int32_t RowX(const Rect& rect) { return rect.left + g.box.left + 3; }
// The offset of 3 clears the three nested frames around the rows: with the box top at 400, a row
// at list position 36 is drawn at 439.
int32_t RowY(const Rect& rect) { return rect.top + g.box.top + 3; }

const TeamInstance* ShownTeam() {
  const TeamInstance* t = ui_SelectedTeam();
  return OnBoxSide(t) ? t : nullptr;
}

// Draws the vehicle's damage, gun mount and gun state, and returns 1 when something was drawn. In
// each test the assignment to drew comes last, so it is reached only when the picture is really
// due.
uint8_t ui_InfoBoxVehicleRow(ListBoxRow* r, int32_t x, int32_t y, bool full) {
  const TeamInstance* t = ShownTeam();
  const VehicleInstance* v = t ? Vehicle(t->side, r->value) : nullptr;
  DrawingPort* port = qd_CurrentPort();
  if (!v || !port) return 0;
  uint8_t drew = full ? 1 : 0;
  if (full) gdg_DrawImage(port, kInfoVehicleRowSet, x, y, 0, 0);
  if (Changed(r, 0, v->condition, full) && (drew = 1))
    gdg_DrawImage(port, static_cast<uint32_t>(ui_VehicleDamagePicture(v->condition)), x + 75, y + 3, 0, 0);
  // Type 255 means no type and is passed on as -1.
  const VehicleType* type = g_units.Vehicle(v->body.vehicleType == 255 ? -1 : v->body.vehicleType);
  bool guns = false;
  for (const auto& m : v->mounts) guns = guns || m.weapons[0] >= 0;
  // Both inputs of the picture go into one remembered value: drive state 2 with condition 4 gives
  // 516. A change in either one redraws the mount.
  if (VehicleTeam(t) && type && guns && Changed(r, 1, v->driveState * 256 + v->condition, full) && (drew = 1))
    gdg_DrawImage(port, static_cast<uint32_t>(ui_GunMountPicture(v->driveState, v->condition)), x + 149, y + 3, 0, 0);
  // The second mount's gun is preferred, and the first mount's is used only when the second has
  // none.
  const WeaponInstance* gun = Weapon(v->mounts[1].weapons[0] >= 0 ? v->mounts[1].weapons[0] : v->mounts[0].weapons[0]);
  // Destroyed wins over malfunctioned. A vehicle without a gun gets 276, the same as a working
  // gun.
  const int32_t state = gun && (gun->flags & kWpnDestroyed) ? 277 : gun && (gun->flags & kWpnMalfunctioned) ? 278 : 276;
  if (Changed(r, 2, state, full) && (drew = 1)) gdg_DrawImage(port, static_cast<uint32_t>(state), x + 3, y + 3, 0, 0);
  return drew;
}

// Soldier row, picture pass: role, weapon and ammunition, status and status code.
uint8_t ui_InfoBoxCrewRow(ListBoxRow* r, int32_t x, int32_t y, bool full) {
  const TeamInstance* t = ShownTeam();
  const SoldierInstance* s = t ? Soldier(t->side, r->value) : nullptr;
  DrawingPort* port = qd_CurrentPort();
  if (!s || !port) return 0;
  // A network client shows the synchronized values stored in the soldier, while other machines
  // compute them from the simulation state.
  const bool client = IsNetworkGame() && IsClient();
  uint8_t drew = full ? 1 : 0;
  if (full) gdg_DrawImage(port, kInfoSoldierRowSet, x, y, 0, 0);
  const int32_t role = s->body.crewRole;
  if (Changed(r, 0, role, full) && (drew = 1))
    gdg_DrawImage(port, static_cast<uint32_t>(ui_RolePicture(role, t->side)), x + 92, y + 3, 0, 0);
  // In state 6 the weapon and ammunition pictures are left out, and their remembered value isn't
  // touched.
  if (s->state != 6) {
    const uint8_t slot = s->fire.slot;
    const WeaponInstance* w = slot < 5 ? Weapon(s->weapons[slot]) : nullptr;
    // Weapon type, loaded flag and ammunition kind, each -1 when absent. The loaded flag picks no
    // picture, but takes part in the change test.
    const int32_t values[3] = {
        w ? w->weaponType : -1, w ? ((w->flags & kWpnLoaded) ? 1 : 0) : -1,
        client ? (s->syncWeaponSlot != 255 ? s->fire.ammoKind : -1) : (w && w->ammoLoaded != 255 ? w->ammoLoaded : -1)};
    if (Changed(r, 1, ui_SumValues(values, 3), full) && (drew = 1)) {
      if (values[0] >= 0)
        gdg_DrawImageKeyed(port, 217, x + 91, y + 17, static_cast<uint32_t>(values[0]));
      else
        gdg_DrawImageKeyed(port, 364, x + 91, y + 17, 0);
      if (values[2] >= 0)
        gdg_DrawImage(port, 50, x + 136, y + 18, static_cast<uint32_t>(values[2]), 0);
      else
        gdg_DrawImage(port, 1, x + 136, y + 18, 0, 0);
    }
  }
  const int32_t status = client ? s->statusIcon : COM_SoldierStatusIcon(*s, t);
  // The raw status is remembered, but a negative one is drawn as picture 0.
  if (Changed(r, 2, status, full) && (drew = 1))
    gdg_DrawImage(port, 183, x + 2, y + 18, static_cast<uint32_t>(std::max(0, status)), 0);
  const int32_t codePicture = ui_StatusCodePicture(client ? s->statusCode : sol_StatusCode(*s));
  // Changed runs before the range test, so -1 is remembered too, and the same code coming back
  // later counts as a change and is drawn again.
  if (Changed(r, 3, codePicture, full) && codePicture >= 0 && (drew = 1))
    gdg_DrawImage(port, static_cast<uint32_t>(codePicture), x + 158, y + 2, 0, 0);
  return drew;
}

// Soldier row, text pass (the list box has begun drawing): name, the hover frame, rounds left.
uint8_t ui_InfoBoxSoldierRow(ListBoxRow* r, int32_t x, int32_t y, bool full) {
  const TeamInstance* t = ShownTeam();
  const SoldierInstance* s = t ? Soldier(t->side, r->value) : nullptr;
  DrawingPort* port = qd_CurrentPort();
  if (!s || !port) return 0;
  const bool client = IsNetworkGame() && IsClient();
  uint8_t drew = full ? 1 : 0;
  qd_UseTextStyle(kTextStyle);
  if (full) ui_DrawText(s->body.name, x + 22, y + 12, 0);
  const bool under = ui_HoveredSoldier() == s;
  // The frame is drawn when the cursor enters the row or on a full pass, not on each pass while it
  // stays there.
  if (under && (!r->ownerWord || full) && (drew = 1))
    ui_FrameRectIndex(port, Rect{x + 1, y, x + r->width - 1, y + r->height}, 56);
  r->ownerWord = under ? 1 : 0;
  const int32_t rounds = client ? s->syncRounds : sol_AmmoLeft(*s);
  // Word 4 is separate from words 0 to 3 of the picture pass, because both passes work on the same
  // row.
  if (Changed(r, 4, rounds, full) && (drew = 1)) {
    // The old number is painted over first, otherwise the new digits would be drawn on top of it.
    qd_FillRectIndex(Rect{x + 162, y + 19, x + 188, y + 28}, 255, port);
    ui_DrawNumberPlain(rounds, x + 168, y + 28);
  }
  return drew;
}

uint8_t ui_InfoBoxTeamCb(ListBoxRow* r, const Rect& rect, int32_t full) {
  return ui_InfoBoxVehicleRow(r, RowX(rect), RowY(rect), full != 0);
}
// The vehicle row has no text, so its second pass reports that nothing was drawn.
uint8_t ui_InfoBoxFrameCb(ListBoxRow*, const Rect&, int32_t) { return 0; }
uint8_t ui_InfoBoxClickCb(ListBoxRow*, const Rect&, int32_t, int32_t) {
  S().playSound(kSoundPickUp);
  return 1;
}
uint8_t ui_InfoBoxVehicleCb(ListBoxRow* r, const Rect& rect, int32_t full) {
  return ui_InfoBoxCrewRow(r, RowX(rect), RowY(rect), full != 0);
}
uint8_t ui_InfoBoxSoldierCb(ListBoxRow* r, const Rect& rect, int32_t full) {
  return ui_InfoBoxSoldierRow(r, RowX(rect), RowY(rect), full != 0);
}

void DrawRows(DrawingPort* port, bool full) {
  ListBoxState* rows = Rows();
  if (!ShownTeam() || !port || !rows) return;
  // The same list box serves the frame surface and the screen, so its port is set before each
  // draw.
  rows->port = port;
  gdg_DrawListBox(List(), full ? 1 : 0);
}

// Whether a rectangle of the last frame's set, which this frame restores and copies from the frame
// surface, overlaps the box: the box must then be drawn into the frame.
bool KeptRectOverlapsBox() {
  int32_t n = 0;
  const Rect* kept = gfx_MergedDirtyRects(&n);
  // Tests against the place where the box was last drawn, or against its current rectangle when
  // nothing is recorded as drawn.
  const Rect& b = g.drawn.right > g.drawn.left ? g.drawn : g.box;
  for (int32_t i = 0; i < n; ++i)
    if (gfx_RectsOverlap(kept[i], b)) return true;
  return false;
}

}  // namespace

// Several bits may be set, and the first match in this order decides: 0x21 gives 273 because 0x20
// is tested before 0x01. No known bit gives 281.
int32_t ui_VehicleDamagePicture(uint8_t f) {
  if (f & (0x40 | 0x10)) return 266;
  if (f & 0x20) return 273;
  if (f & 0x08) return 272;
  if (f & 0x04) return 261;
  if (f & 0x02) return 275;
  if (f & 0x01) return 271;
  return 281;
}

int32_t ui_GunMountPicture(int32_t state, uint8_t flags) {
  // With this bit set only state 3 differs, so state 2 gives 274. Without the bit, state 2 gives
  // 279 and state 3 falls through to 280.
  if (flags & 0x04) return state == 3 ? 282 : 274;  // bit number 2
  return state == 1 ? 262 : state == 2 ? 279 : 280;
}

// The side matters for role 0 only. Roles without a case, such as 5, share the default picture.
int32_t ui_RolePicture(int32_t role, int32_t side) {
  switch (role) {
    case 0:
      return side == 0 ? 181 : 180;
    case 1:
      return 57;
    case 2:
      return 131;
    case 3:
      return 74;
    case 4:
      return 106;
    case 6:
    case 7:
      return 132;
    case 10:
      return 86;
    default:
      return 53;
  }
}

int32_t ui_StatusCodePicture(int32_t code) {
  static constexpr int32_t kPictures[17] = {113, 219, 127, 85,  192, 153, 79, 188, 165,
                                            152, 64,  184, 114, 91,  63,  92, 218};
  // Codes count from 1, so code 1 takes the first entry, 113, and code 17 the last, 218. Codes 0
  // and 18 give -1, meaning no picture.
  return code >= 1 && code <= 17 ? kPictures[code - 1] : -1;
}

void ui_CreateInfoBox() {
  // The frame's present asks whether the box may show and takes its rectangle out of the list.
  DirtyPresentHooks hooks;
  // The box may show only while the preference is on, a team is selected and no targeting is under
  // way.
  hooks.infoBoxMayShow = [] {
    return pref_GetValue(kPrefSoldierMon) != 0 && ui_SelectedTeam() && ord_TargetingMode() == kTmIdle;
  };
  hooks.trackInfoBoxDirty = ui_TrackInfoBoxDirty;
  gfx_SetDirtyPresentHooks(hooks);
  g = InfoBoxState{};
  g.side = LocalSide() & 1;
  g.mode = kInfoDockedCorner;
  // Room for ten soldier rows and a vehicle row, in the panel's own gadget list.
  BattlePanel* panel = ui_Screen().infoBox;
  if (!panel || !panel->gadgets) return;
  const ImageSize soldierRow = SizeOf(kInfoSoldierRowSet), vehicleRow = SizeOf(kInfoVehicleRowSet);
  // Sized for the largest case, with 11 extra pixels: row heights of 30 and 40 would give 300 + 10
  // + 40 + 1 = 351.
  const int32_t height = 10 * soldierRow.height + 10 + vehicleRow.height + 1;
  const int32_t width = std::max(soldierRow.width, vehicleRow.width);
  // The old list box is destroyed first, because List() expects the new one in place 0.
  if (Gadget* old = gdg_Get(panel->gadgets, 0)) gdg_Destroy(old);
  gdg_PutInList(gdg_CreateListBox(ui_Screen().mapSurface, Rect{0, 0, width, height}), panel->gadgets, 0);
}

void ui_InfoBoxButtons(TeamInstance* t) {
  Gadget* list = List();
  // For a team of the other side, or no team, the old rows stay, and ShownTeam keeps them from
  // being drawn.
  if (!OnBoxSide(t) || !list) return;
  gdg_ClearListBox(list);
  ListBoxState* rows = Rows();
  auto add = [&](uint32_t set, int32_t unit, ListBoxDraw pictures, ListBoxDraw texts, ListBoxClick click) {
    if (rows->rowCount >= kInfoBoxRows) return;
    gdg_AddListBoxRow(list, set, unit, pictures, texts, click);
    ListBoxRow& r = rows->rows[rows->rowCount - 1];
    // Marks each value as not drawn yet, so the first pass draws them all, even without the full
    // flag.
    std::fill(std::begin(r.ownerWords), std::end(r.ownerWords), kNotDrawn);
  };
  // The vehicle row must be added first, since g.vehicleRow is worked out from row 0 alone.
  if (VehicleOrGunTeam(t))
    add(kInfoVehicleRowSet, t->body.vehicle, ui_InfoBoxTeamCb, ui_InfoBoxFrameCb, ui_InfoBoxClickCb);
  for (const auto* list : {&t->body.members, &t->formerMembers})
    for (int16_t row : *list)
      if (Soldier(t->side, row)) add(kInfoSoldierRowSet, row, ui_InfoBoxVehicleCb, ui_InfoBoxSoldierCb, nullptr);
  g.rows = rows->rowCount;
  g.vehicleRow = g.rows > 0 && rows->rows[0].imageSet == kInfoVehicleRowSet;
}

void ui_LayoutInfoBox() {
  TeamInstance* t = ui_SelectedTeam();
  if (!t) return;
  const ImageSize soldierRow = SizeOf(kInfoSoldierRowSet), vehicleRow = SizeOf(kInfoVehicleRowSet);
  const int32_t base = VehicleOrGunTeam(t) ? vehicleRow.height : 0;
  const int32_t h = base + soldierRow.height * std::min(SoldierCount(*t), 10);
  // Equal heights mean that no soldier was counted. The box is then hidden, even when the team has
  // a vehicle.
  if (h == base) {
    Forget();
    g.shown = false;
    if (BattlePanel* p = ui_Screen().infoBox) p->visible = 0;
    return;
  }
  // The 6 pixels are the 3-pixel border on both sides.
  const int32_t width = std::max(soldierRow.width, vehicleRow.width) + 6, height = h + 6;
  ui_PlaceInfoBox(width, height);
  // Taking the second half as a remainder keeps odd sizes exact: a width of 201 gives -100 to 101.
  g.drag = Rect{-width / 2, -height / 2, width - width / 2, height - height / 2};
  g.shown = true;
  if (BattlePanel* p = ui_Screen().infoBox) {
    p->visible = 1;
    p->outer = g.box;
  }
}

void ui_PlaceInfoBox(int32_t width, int32_t height) {
  const Rect& v = ViewScreen();
  switch (g.mode) {
    case kInfoDockedCorner:
      g.box = Rect{v.right - width, v.bottom - height + 1, v.right, v.bottom + 1};
      break;
    case kInfoDockedBottom:
      // The left edge and the bottom stay fixed, so a taller box grows upwards.
      g.box = Rect{g.box.left, v.bottom - height + 1, g.box.left + width, v.bottom + 1};
      break;
    default:
      // With the view bottom at 480 and the box top at 300, a height of 150 ends at 450 and stays
      // put. A height of 200 would reach 500, so the box moves up to 281 and is docked.
      if (g.box.top + height < v.bottom) {
        g.box = Rect{g.box.left, g.box.top, g.box.left + width, g.box.top + height};
      } else {
        g.box = Rect{g.box.left, v.bottom - height + 1, g.box.left + width, v.bottom + 1};
        g.mode = kInfoDockedBottom;
      }
  }
}

void ui_RefreshInfoBox() {
  // Rebuilding the rows also resets their remembered values, so the draw below has to be a full
  // one.
  ui_InfoBoxButtons(ui_SelectedTeam());
  if (!S().zoomedShown()) ui_DrawInfoBox(true);
}

void ui_DrawInfoBox(bool force) {
  const TeamInstance* t = ui_SelectedTeam();
  if (!OnBoxSide(t) || !g.shown) return;
  if (gfx_DirtyRectMode() && gfx_DirtyCount() > 0 && !force && !g.drawnFlag) {
    // ui_InfoBoxCovered must be the first operand, because it also removes dirty rectangles that
    // lie inside the box.
    const bool covered = ui_InfoBoxCovered() || KeptRectOverlapsBox();
    const bool before = g.overlapped;
    g.overlapped = covered;
    // Both this pass and the one before must be free of overlap. After an overlap ends, the box is
    // therefore drawn whole once more before partial updates resume.
    if (!covered && !before) {
      DrawRows(scr_PrimaryPort(), false);
      return;
    }
  }
  DrawingPort* frame = ui_Screen().mapSurface;
  if (!frame) return;
  const Rect& b = g.box;
  ui_FrameRectIndex(frame, b, 245);
  ui_FrameRectIndex(frame, Rect{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1}, 240);
  ui_FrameRectIndex(frame, Rect{b.left + 2, b.top + 2, b.right - 2, b.bottom - 2}, 244);
  DrawRows(frame, true);
  gfx_AddDirtyRect(b);
  // Without dirty-rectangle mode the count goes back down by one after the add, but not below
  // zero.
  if (!gfx_DirtyRectMode()) gfx_SetDirtyCount(std::max(0, gfx_DirtyCount() - 1));
  g.drawn = b;
  g.drawnFlag = true;
  // A box docked in the corner ends one pixel below the view bottom, so its first whole draw
  // switches it here. From then on its left edge is kept when its width changes.
  if (b.bottom >= ViewScreen().bottom) g.mode = kInfoDockedBottom;
}

void ui_HideInfoBox() { Forget(); }

// The box drawn this frame is presented with the frame's rectangles; its rectangle is then kept out
// of the next frame's restore and copy, which would wipe it from the screen while only its changed
// values are redrawn there. When the box is all there is to present, it stays in the kept set and
// the drawn flag stays set, so the next frame draws it whole again.
void ui_TrackInfoBoxDirty() {
  if (!g.drawnFlag || !OnBoxSide(ui_SelectedTeam()) || gfx_DirtyCount() < 2) return;
  gfx_KeepOutOfNextFrame(g.drawn);
  // With the flag clear, the next ui_DrawInfoBox may take the path that redraws only changed
  // values.
  g.drawnFlag = false;
}

bool ui_InfoBoxCovered() {
  Rect* list = gfx_DirtyRects();
  int32_t n = gfx_DirtyCount();
  const Rect& b = g.drawn.right > g.drawn.left ? g.drawn : g.box;
  bool result = false;
  for (int32_t i = 0; i < n;) {
    const Rect& r = list[i];
    if (r.left >= b.left && r.right <= b.right && r.top >= b.top && r.bottom <= b.bottom) {
      // The last rectangle moves into the gap and i stays, so the moved one is tested next. From
      // three entries with the first inside the box, the third is examined at index 0.
      list[i] = list[--n];
      continue;
    }
    if (!result && gfx_RectsOverlap(r, b)) result = true;
    ++i;
  }
  gfx_SetDirtyCount(n);
  return result;
}

// True only for a right press inside a box that is shown and enabled. The press goes to the order
// code's timer and doesn't move the box itself.
bool ui_InfoBoxPressed(int32_t x, int32_t y, uint32_t flags) {
  if (!(flags & kModRightButton) || !g.shown || pref_GetValue(kPrefSoldierMon) == 0 || !ui_SelectedTeam()) return false;
  if (!Inside(g.box, x, y)) return false;
  ord_BeginPressTimer(x, y, flags, S().milliseconds(), -1, nullptr);
  return true;
}

void ui_DragInfoBox() {
  // Free mode makes later layouts keep the dragged position instead of docking the box again.
  g.mode = kInfoFree;
  int32_t x = 0, y = 0;
  S().cursorPos(&x, &y);
  if (x == g.lastX && y == g.lastY) return;
  // The box is centred on the cursor: offsets of -100 to 101 with the cursor at 300 give 200 to
  // 401.
  const Rect moved{g.drag.left + x, g.drag.top + y, g.drag.right + x, g.drag.bottom + y};
  Rect fitted{};
  if (view_FitRectInRect(ViewScreen(), moved, &fitted)) {
    Forget();
    g.box = fitted;
    // The position is remembered only after a move, so a failed fit is tried again on the next
    // call.
    g.lastX = x;
    g.lastY = y;
  }
}

const InfoBoxState& ui_InfoBox() { return g; }
Rect ui_InfoBoxRect() { return g.shown ? g.box : Rect{}; }
