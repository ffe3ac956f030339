// Multi-selection, hot-key groups, order and deployment copies.
#include "battleui/sel.h"

#include <algorithm>

#include "battleui/battleui.h"
#include "battleui/ord.h"
#include "data/db.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/map_types.h"
#include "render/gfx_anim.h"
#include "render/gfx_marker.h"
#include "render/spr_soldier.h"
#include "render/spr_vehicle.h"
#include "render/view_map.h"
#include "shell/in.h"
#include "sim/team_state.h"

namespace {

constexpr int32_t kTilePixels = 40;
constexpr int32_t kEdgeMargin = 41;   // kept off the ordering side's own map edge
constexpr int32_t kDeployMargin = 5;  // kept off every map edge by deployment copies

// Null until sel_CreateGroups runs and again after sel_DestroyGroups, so functions that need the
// groups test it first. It owns heap copies of sets: the current selection and the numbered
// groups. No two of these slots share a set, so changing one leaves the others as they were.
SelectionGroups* g_groups = nullptr;
// Starts out filled with the defaults below, so an entry can be called before another module
// installs its own. The defaults that draw look entries up here at call time, so replacing
// viewSurface alone is enough to make them draw.
SelectionServices g_services = sel_DefaultServices();

TeamInstance* NoTeam() { return nullptr; }
void NoSelect(TeamInstance*) {}
// The battle screen's selected team: an index into the local side's teams.
TeamInstance* SelectedOwnTeam() {
  const GameSetup* s = game_Setup();
  const int32_t side = s ? s->localSide : 0;
  const int32_t index = sel_SelectedTeam();
  // The index comes from the screen and may be negative or past the end of the side's team list;
  // both give null, which callers treat as nothing selected.
  if (side > 1 || index < 0 || static_cast<size_t>(index) >= g_units.teams[side].size()) return nullptr;
  return &g_units.teams[side][static_cast<size_t>(index)];
}
void CentreOn(TeamInstance* team) {
  if (team) ui_CentreOnTeam(team);
}
bool CannotFire(TeamInstance*) { return false; }
void NoDeploy(TeamInstance*, int32_t, int32_t) {}
void NoScan(TeamInstance*, uint8_t) {}
bool NoAmmunition(TeamInstance*) { return false; }
bool NoWeaponInRange(TeamInstance*, int32_t) { return false; }
// Soldier sprites come from the battle view's table; vehicle sprites are not offered yet.
bool UnitSprite(bool vehicle, int32_t index, int32_t side, int32_t* x, int32_t* y) {
  if (vehicle) return false;
  const AnimationObject* sprite = spr_GetSoldierSprite(index, side);
  if (!sprite) return false;
  *x = sprite->x;
  *y = sprite->y;
  return true;
}
bool NoMarker(TeamInstance*, int32_t*, int32_t*) { return false; }
Rect NoRect() { return Rect{0, 0, 0, 0}; }
Surface* NoSurface() { return nullptr; }
void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour) {
  // Without a view surface, as with the default service, nothing is drawn.
  if (Surface* s = g_services.viewSurface()) gfx_DrawLine(x0, y0, x1, y1, colour, s);
}
void DrawFrame(const Rect& rect, int32_t colour) {
  if (Surface* s = g_services.viewSurface()) gfx_DrawFrameRect(rect, colour, s);
}

// Non-null from sel_BeginRubberBand until sel_FreeRubberBand; null means no band is being drawn,
// and tracking, collecting and drawing then do nothing.
RubberBand* g_band = nullptr;

// Accepts null, so callers can pass an empty slot or a missing selection straight in.
bool IsActive(const TeamInstance* t) { return t && t->status == 0; }

int32_t LocalSide() {
  const GameSetup* s = game_Setup();
  return s ? s->localSide : 0;
}
bool BattleStarted() {
  const GameSetup* s = game_Setup();
  // With no setup the battle counts as started, so copied Defend and Hide orders do not turn teams
  // at once.
  return !s || s->battleStarted != 0;
}

// The caller owns the returned set. sel_SetCurrentSelection copies what it is given, so the caller
// must still delete it afterwards.
SelectionSet* NewSetOf(TeamInstance* team) {
  auto* set = new SelectionSet;
  set->teams[set->count++] = team;
  return set;
}

// Frees the slot's old set, then stores a fresh copy, or null when there is nothing to copy. The
// source must not be the set already in the slot, because that one is deleted before the copy is
// made.
void Replace(SelectionSet*& slot, const SelectionSet* with) {
  delete slot;
  slot = with ? new SelectionSet(*with) : nullptr;
}

// Walks from the end because new members are appended, so the active team added last wins. The set
// must not be null; a set with no active member gives null.
TeamInstance* LastActive(const SelectionSet* set) {
  for (int32_t i = set->count - 1; i >= 0; --i)
    if (IsActive(set->teams[i])) return set->teams[i];
  return nullptr;
}

// Keeps the selected team when it is an active member of the set, else selects the set's last active one.
void SelectFrom(const SelectionSet* set) {
  TeamInstance* selected = g_services.selectedTeam();
  if (IsActive(selected) && sel_SetContains(set, selected)) return;
  if (TeamInstance* last = LastActive(set)) g_services.selectTeam(last);
}

// Drops the inactive members; a set left with none is deleted.
void Purge(SelectionSet*& set) {
  // The set is passed by reference so that deleting it also nulls the owner's pointer.
  // sel_RecallGroup and sel_PurgeGroups test that pointer again after the call.
  if (!set) return;
  sel_SetCompact(set);
  if (set->count == 0) {
    delete set;
    set = nullptr;
  }
}

// The map's pixel rectangle.
Rect MapPixels() {
  // Negative map sizes count as 0, which gives an empty rectangle. A map of 10 columns and 8 rows
  // gives 0, 0, 400, 320.
  return Rect{0, 0, std::max<int32_t>(g_mapHeader.columns, 0) * kTilePixels,
              std::max<int32_t>(g_mapHeader.rows, 0) * kTilePixels};
}

// Clones the whole record, then changes what must differ for the new team. The callers here set
// any further fields and hand the copy to ord_Submit.
OrderRecord* CopyFor(const OrderRecord* order, TeamInstance* member) {
  OrderRecord* copy = ord_New();
  *copy = *order;
  // The copied links would still point at the source order's neighbours, so they are cut before
  // the record is used by itself.
  copy->next = copy->prev = nullptr;
  copy->reservedE = 0;
  ord_SetTeam(copy, member);
  return copy;
}

// Turns a member at once to the order's facing while the battle has not started.
void FaceAtOnce(TeamInstance* member, uint8_t facing) {
  member->facing = facing;
  // A client does not place the team itself: it sets the facing locally, sends the direction and
  // stops here.
  if (ord_Services().isClient()) {
    g_services.sendScanDirection(member, facing);
    return;
  }
  ord_Services().placeTeam(member, member->tile, member->element);
  if (ord_Services().isServer()) ord_Services().sendTeamFacing(member, member->tile, member->element);
  // Set a second time so that the order's facing stands whatever the placement did to it.
  member->facing = facing;
}

}  // namespace

void sel_FaceAtOnce(TeamInstance* team, uint8_t facing) { FaceAtOnce(team, facing); }

SelectionServices sel_DefaultServices() {
  // Callers use the entries without testing for null, so each one gets a working default. An entry
  // added to the struct needs one here too.
  SelectionServices s{};
  s.selectedTeam = SelectedOwnTeam;
  s.selectTeam = NoSelect;
  s.centreOnTeam = CentreOn;
  s.canFire = CannotFire;
  s.teamUnderCursor = NoTeam;
  s.tryDeploy = NoDeploy;
  s.sendScanDirection = NoScan;
  s.hasAmmunition = NoAmmunition;
  s.hasWeaponInRange = NoWeaponInRange;
  s.unitSpritePos = UnitSprite;
  s.zoomedTeamPosition = NoMarker;
  s.zoomedScreenRect = NoRect;
  s.viewSurface = NoSurface;
  s.drawLine = DrawLine;
  s.drawFrameRect = DrawFrame;
  s.drawSelectedVehicleBoxes = spr_DrawSelectedVehicleBoxes;
  return s;
}
SelectionServices& sel_Services() { return g_services; }

// ---- Sets ----

void sel_SetCompact(SelectionSet* set) {
  // Packs in place and keeps the order, which LastActive depends on. With an inactive second
  // member, A, B, C becomes A, C, null and the count drops from 3 to 2.
  int32_t kept = 0;
  for (int32_t i = 0; i < set->count; ++i)
    if (IsActive(set->teams[i])) set->teams[kept++] = set->teams[i];
  for (int32_t i = kept; i < set->count; ++i) set->teams[i] = nullptr;
  set->count = kept;
}

void sel_SetRemove(SelectionSet* set, const TeamInstance* team) {
  // Blanks every slot holding the team, then lets the compaction close the gaps. The compaction
  // also drops any other member that has become inactive.
  for (int32_t i = 0; i < set->count; ++i)
    if (set->teams[i] == team) set->teams[i] = nullptr;
  sel_SetCompact(set);
}

bool sel_SetContains(const SelectionSet* set, const TeamInstance* team) {
  if (!set || !team) return false;
  return std::find(set->teams, set->teams + set->count, team) != set->teams + set->count;
}

bool sel_SetHasActive(SelectionSet* set) {
  for (int32_t i = 0; i < set->count; ++i)
    if (IsActive(set->teams[i])) return true;
  // Reached when no member is active, so this compaction leaves the set empty with a count of 0.
  sel_SetCompact(set);
  return false;
}

void sel_WrapSet(SelectionHolder* holder, const SelectionSet* set) {
  delete holder->set;
  holder->set = set ? new SelectionSet(*set) : nullptr;
}
void sel_FreeSet(SelectionHolder* holder) {
  delete holder->set;
  holder->set = nullptr;
}

// ---- Groups and the multi-selection ----

void sel_CreateGroups() {
  // Frees any earlier groups and band first, so calling this again starts afresh without leaking.
  sel_DestroyGroups();
  g_groups = new SelectionGroups;
  g_groups->tint.qd_BuildTintTable(0, 0, 0, 0.2f);
}

void sel_DestroyGroups() {
  // Comes before the test for groups because a band can exist without them.
  sel_FreeRubberBand();
  if (!g_groups) return;
  for (SelectionSet*& g : g_groups->groups) Replace(g, nullptr);
  Replace(g_groups->current, nullptr);
  delete g_groups;
  g_groups = nullptr;
}

SelectionGroups* sel_Groups() { return g_groups; }

void sel_SetCurrentSelection(const SelectionSet* set) {
  if (!g_groups) return;
  Replace(g_groups->current, set);
  // Group 0 gets its own copy of the new selection. Later Shift-clicks that add to or remove from
  // the current set do not change it.
  Replace(g_groups->groups[0], set);
}

bool sel_IsInSelection(const TeamInstance* team) { return g_groups && sel_SetContains(g_groups->current, team); }

void sel_SelectInSet() {
  if (g_groups && g_groups->current) SelectFrom(g_groups->current);
}

void sel_ClearSelection() {
  // Group 0 is left alone, so recalling it can bring back the selection that was just cleared.
  if (g_groups) Replace(g_groups->current, nullptr);
}

void sel_StoreGroup(int32_t n) {
  if (!g_groups || !g_groups->current || n < 0 || n >= kSelectionGroups) return;
  SelectionSet* current = g_groups->current;
  // Inactive teams are dropped from the live selection itself, not just from the stored copy. If
  // none remain, the selection is cleared and group n keeps what it held.
  sel_SetCompact(current);
  if (current->count == 0) {
    sel_ClearSelection();
    return;
  }
  // A team belongs to at most one of the groups 1..9; group 0 is exempt.
  if (n >= 1) {
    for (int32_t k = 1; k < kSelectionGroups; ++k) {
      if (k == n || !g_groups->groups[k]) continue;
      // Storing a team in group 3 while it is in group 5 takes it out of 5. A group emptied this
      // way stays as a set of count 0 until a purge deletes it.
      for (int32_t i = 0; i < current->count; ++i) sel_SetRemove(g_groups->groups[k], current->teams[i]);
    }
  }
  Replace(g_groups->groups[n], current);
}

void sel_RecallGroup(int32_t n) {
  if (!g_groups || n < 0 || n >= kSelectionGroups) return;
  SelectionSet*& group = g_groups->groups[n];
  if (!group) return;
  Purge(group);
  if (!group) return;
  // The selection becomes a copy, so later changes to it do not alter the stored group.
  Replace(g_groups->current, group);
  SelectFrom(group);
}

bool sel_GroupKey(const InputEvent& event) {
  // The return value tells whether the key was used; false leaves it to other handlers.
  if (event.code < '0' || event.code > '9' || !g_groups) return false;
  const int32_t n = static_cast<int32_t>(event.code - '0');
  // A digit arrives as a character; with Ctrl as a key-down event.
  if (event.modifiers & kModCtrl) {
    if (event.kind != kInputKeyDown) return false;
    // Ctrl with a digit counts as used even when there is no selection to store.
    if (g_groups->current) sel_StoreGroup(n);
    return true;
  }
  if (event.kind != kInputChar || !g_groups->groups[n]) return false;
  TeamInstance* before = g_services.selectedTeam();
  sel_RecallGroup(n);
  TeamInstance* after = g_services.selectedTeam();
  // If the recall left the same team selected, as when the digit is pressed twice, the view
  // centres on that team.
  if (after && after == before) g_services.centreOnTeam(after);
  return true;
}

// Returns false for a null team, for a Shift-click that removes a member, and for a Shift-click
// refused because the team is inactive or the map is zoomed out. Other clicks give true.
bool sel_ClickTeam(TeamInstance* team, uint32_t flags, bool select) {
  if (!team) return false;
  const bool own = team->side == LocalSide();
  const bool member = sel_IsInSelection(team);
  SelectionSet* current = g_groups ? g_groups->current : nullptr;
  // A Shift-click on another side's team skips this branch and is handled as a plain click.
  if ((flags & kModShift) && own) {
    if (!IsActive(team) || view_CoordServices().zoomedOutShown()) return false;
    if (current) {
      if (member) {
        sel_SetRemove(current, team);
        return false;
      }
      if (current->count < kSelectionMax) current->teams[current->count++] = team;
      // Shift-clicks change the set but leave the selected team as it was.
      return true;
    }
    SelectionSet* alone = NewSetOf(team);
    sel_SetCurrentSelection(alone);
    delete alone;
    return true;
  }
  // A plain click on a member keeps the whole selection, so the player can switch the selected
  // team within it. A click on a team outside replaces it, or just clears it when the team is
  // inactive or not the player's own.
  if (!member) {
    sel_ClearSelection();
    if (own && IsActive(team)) {
      SelectionSet* alone = NewSetOf(team);
      sel_SetCurrentSelection(alone);
      delete alone;
    }
  }
  if (select && own) g_services.selectTeam(team);
  return true;
}

void sel_PurgeGroups() {
  if (!g_groups) return;
  for (SelectionSet*& g : g_groups->groups) Purge(g);
  Purge(g_groups->current);
  if (!g_groups->current) return;
  // Unlike SelectFrom, this leaves an active selected team alone even when it is not in the
  // selection.
  if (!IsActive(g_services.selectedTeam())) {
    if (TeamInstance* last = LastActive(g_groups->current)) g_services.selectTeam(last);
  }
}

// ---- Rubber band ----

namespace {

// Both edges are included, since the band's corners are points inside it.
bool InBand(const Rect& r, int32_t x, int32_t y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

bool CrewInside(const TeamInstance& t) { return team_HasVehicleClass(t.teamClass); }

// Whether the team's point (vehicle, or any member soldier) lies in the band.
bool TeamInBand(TeamInstance& team, const Rect& r) {
  int32_t x = 0, y = 0;
  // The zoomed-out position is a screen point, so it is converted to map pixels before the test;
  // the band's rectangle is in map pixels.
  if (view_CoordServices().zoomedOutShown()) {
    if (!g_services.zoomedTeamPosition(&team, &x, &y)) return false;
    view_ScreenToMap(x, y, &x, &y);
    return InBand(r, x, y);
  }
  // A team with a vehicle is judged by the vehicle alone and its soldiers are not tested. 255
  // means that it has none, and the soldiers are then tried.
  if (CrewInside(team) && team.body.vehicle != 255)
    return g_services.unitSpritePos(true, team.body.vehicle, team.side, &x, &y) && InBand(r, x, y);
  for (int16_t member : team.body.members) {
    // A negative entry is an empty member slot.
    if (member < 0) continue;
    if (g_services.unitSpritePos(false, member, team.side, &x, &y) && InBand(r, x, y)) return true;
  }
  return false;
}

}  // namespace

RubberBand* sel_RubberBandState() { return g_band; }

void sel_BeginRubberBand(int32_t x, int32_t y) {
  if (!g_band) g_band = new RubberBand;
  *g_band = RubberBand{};
  // The anchor is stored in map pixels, so it stays on the same ground if the view scrolls during
  // the drag.
  view_ScreenToMap(x, y, &g_band->anchorX, &g_band->anchorY);
  g_band->cornerX = g_band->anchorX;
  g_band->cornerY = g_band->anchorY;
}

void sel_TrackRubberBand() {
  if (!g_band) return;
  InputPoint cursor{0, 0};
  in_GetCursorPos(&cursor);
  const Rect bounds = view_CoordServices().zoomedOutShown() ? g_services.zoomedScreenRect() : view_Coords().screen;
  // The rectangles' right and bottom are exclusive.
  view_ClampToRange(&cursor.x, &cursor.y, Rect{bounds.left, bounds.top, bounds.right - 1, bounds.bottom - 1});
  RubberBand& b = *g_band;
  view_ScreenToMap(cursor.x, cursor.y, &b.cornerX, &b.cornerY);
  // With no width or no height the band is a line or a point. It then collects no teams and is
  // drawn as a single line.
  b.degenerate = b.cornerX == b.anchorX || b.cornerY == b.anchorY ? 1 : 0;
  // The drag can go in any direction, so the corners are sorted. Anchor 300, 200 and corner 120,
  // 260 give 120, 200, 300, 260.
  b.rect = Rect{std::min(b.anchorX, b.cornerX), std::min(b.anchorY, b.cornerY), std::max(b.anchorX, b.cornerX),
                std::max(b.anchorY, b.cornerY)};
  // Collecting only appends, so the set must be emptied first or teams from the previous call
  // would stay in it.
  b.set = SelectionSet{};
  if (!b.degenerate) sel_CollectRubberBand();
}

void sel_CollectRubberBand() {
  if (!g_band) return;
  const int32_t side = LocalSide();
  // Any other side would index outside the two team lists.
  if (side < 0 || side > 1) return;
  SelectionSet& set = g_band->set;
  for (TeamInstance& team : g_units.teams[side]) {
    if (set.count >= kSelectionMax) break;
    if (team.status != 0) continue;
    if (TeamInBand(team, g_band->rect)) set.teams[set.count++] = &team;
  }
}

namespace {

constexpr int32_t kBandColour = 255;

// Replaces every pixel of the rectangle (clipped to the surface) through the tint table.
void TintRect(Surface* surface, const Rect& r, const TintTable& tint) {
  // A failed lock returns before any pixel is touched and without an unlock.
  if (!tint.table || !dd_Lock(surface)) return;
  const Rect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, surface->width),
               std::min(r.bottom, surface->height)};
  // In 555 mode a pixel uses 15 bits, so the top bit is masked off before the value serves as a
  // table index.
  const uint32_t mask = dd_Is555() ? 0x7FFFu : 0xFFFFu;
  for (int32_t y = c.top; y < c.bottom; ++y) {
    // The pitch is in bytes and a pixel takes two, so a pitch of 1280 advances 640 pixels per row.
    uint16_t* row = surface->pixels + static_cast<ptrdiff_t>(y) * (surface->pitch / 2);
    for (int32_t x = c.left; x < c.right; ++x) {
      const uint32_t index = row[x] & mask;
      // A value beyond the end of the table leaves the pixel unchanged.
      if (index < tint.size) row[x] = tint.table[index];
    }
  }
  dd_Unlock(surface);
}

}  // namespace

void sel_DrawRubberBand() {
  if (!g_band || !g_groups) return;
  Surface* surface = g_services.viewSurface();
  if (!surface) return;
  const Rect& v = view_Coords().screen;
  // The view's right and bottom are exclusive, so this is the last pixel a line may use on each
  // side.
  const Rect inner{v.left, v.top, v.right - 1, v.bottom - 1};
  const RubberBand& b = *g_band;
  if (b.degenerate) {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    view_MapToScreen(b.anchorX, b.anchorY, &x0, &y0);
    view_MapToScreen(b.cornerX, b.cornerY, &x1, &y1);
    view_ClampToRange(&x0, &y0, inner);
    view_ClampToRange(&x1, &y1, inner);
    g_services.drawLine(x0, y0, x1, y1, kBandColour);
    return;
  }
  Rect screen = b.rect;  // corners included
  view_MapRectToScreen(&screen);
  Rect clipped{};
  // The corners belong to the band, while clipping and tinting take an exclusive right and bottom.
  // Columns 10 to 19 therefore become 10 to 20, a width of 10.
  if (view_ClipRectToView(Rect{screen.left, screen.top, screen.right + 1, screen.bottom + 1}, &clipped))
    TintRect(surface, clipped, g_groups->tint);
  if (view_CoordServices().zoomedOutShown()) {
    g_services.drawFrameRect(screen, kBandColour);
  } else {
    // Each edge that lies within the view, drawn clamped to it.
    const int32_t top = std::clamp(screen.top, inner.top, inner.bottom);
    const int32_t bottom = std::clamp(screen.bottom, inner.top, inner.bottom);
    const int32_t left = std::clamp(screen.left, inner.left, inner.right);
    const int32_t right = std::clamp(screen.right, inner.left, inner.right);
    auto within = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    // The test uses the unclamped edge. An edge that lies off the view is skipped, not drawn along
    // the view's border, so a band reaching past the view does not look closed there.
    if (within(screen.left, inner.left, inner.right))
      g_services.drawLine(screen.left, top, screen.left, bottom, kBandColour);
    if (within(screen.right, inner.left, inner.right))
      g_services.drawLine(screen.right, top, screen.right, bottom, kBandColour);
    if (within(screen.top, inner.top, inner.bottom))
      g_services.drawLine(left, screen.top, right, screen.top, kBandColour);
    if (within(screen.bottom, inner.top, inner.bottom))
      g_services.drawLine(left, screen.bottom, right, screen.bottom, kBandColour);
  }
  g_services.drawSelectedVehicleBoxes();
}

void sel_DrawSelectionMarks() {
  if (g_groups && g_groups->current) g_services.drawSelectedVehicleBoxes();
}

void sel_FreeRubberBandSet() {
  // Forgets the collected teams but keeps the band and its anchor, unlike sel_FreeRubberBand,
  // which deletes the band.
  if (g_band) g_band->set = SelectionSet{};
}
void sel_FreeRubberBand() {
  delete g_band;
  g_band = nullptr;
}

// ---- Order menu entries ----

namespace {

// A team without a crewed vehicle moves; one with a vehicle needs it undamaged and able to drive.
bool TeamCanMove(const TeamInstance& team) {
  const bool crewed = team_HasCrewedClass(team.teamClass);
  const VehicleInstance* v = team_VehicleOf(team);
  // A crewed class with no vehicle is treated like a team on foot.
  if (!crewed || !v) return true;
  if (v->condition & 0x2) return false;
  const VehicleType* type = g_units.Vehicle(v->body.vehicleType);
  // An unknown vehicle type, or a top speed below 1, counts as unable to drive.
  return type && type->topSpeed >= 1;
}

}  // namespace

void sel_AllowedOrders(uint8_t* allowed) {
  // The caller's array needs kOrderHide + 1 entries. With no selection they all stay 0.
  for (int i = 0; i <= kOrderHide; ++i) allowed[i] = 0;
  if (!g_groups || !g_groups->current) return;
  const SelectionSet& set = *g_groups->current;
  for (int32_t i = 0; i < set.count; ++i) {
    TeamInstance* t = set.teams[i];
    if (!t) continue;
    // The result is a union: one member able to carry out an order is enough to offer it for the
    // whole selection.
    if (TeamCanMove(*t)) allowed[kOrderMove] = allowed[kOrderMoveFast] = allowed[kOrderSneak] = 1;
    if (g_services.hasAmmunition(t)) allowed[kOrderFire] = 1;
    if (g_services.hasWeaponInRange(t, -1)) allowed[kOrderSmoke] = 1;
  }
  allowed[kOrderDefend] = allowed[kOrderHide] = 1;
}

// ---- Orders and deployment moves ----

void sel_CopyOrderToSelection(TeamInstance* team, const OrderRecord* order, bool exitAllowed) {
  // An order given to a team outside the selection stays with that team alone.
  if (!g_groups || !g_groups->current || !sel_SetContains(g_groups->current, team)) return;
  sel_CopyOrderToTeams(team, order, exitAllowed);
}

void sel_CopyOrderToTeams(TeamInstance* team, const OrderRecord* order, bool exitAllowed) {
  if (!g_groups || !g_groups->current || order->kind < 0 || order->kind > kOrderHide) return;
  // Submitting can run lesson hooks; walk a copy of the members.
  const SelectionSet members = *g_groups->current;
  for (int32_t i = 0; i < members.count; ++i) {
    TeamInstance* member = members.teams[i];
    // The ordering team is skipped because the order being copied is its own.
    if (!member || member == team) continue;
    switch (order->kind) {
      case kOrderFire: {
        OrderRecord* copy = CopyFor(order, member);
        const bool canFire = g_services.canFire(member);
        ord_SetMarker(copy, canFire ? kMarkerFirePlaceKind2 : kMarkerFirePlace);
        TeamInstance* under = g_services.teamUnderCursor();
        if (under && under->side != member->side && !canFire) {
          ord_SetTargetTeam(copy, under);
          ord_SetMarker(copy, kMarkerFireTeam);
        }
        ord_Submit(copy);
        break;
      }
      case kOrderSmoke:
        ord_Submit(CopyFor(order, member));
        break;
      case kOrderDefend:
      case kOrderHide: {
        OrderRecord* copy = CopyFor(order, member);
        if (!BattleStarted()) FaceAtOnce(member, order->facing);
        ord_Submit(copy);
        break;
      }
      default:
        // The remaining kinds go to a place, so each member gets a shifted target and the teams
        // keep their formation instead of meeting at one point.
        sel_CopyOrderWithOffset(member, team, order, exitAllowed);
        break;
    }
  }
}

void sel_CopyOrderWithOffset(TeamInstance* member, TeamInstance* team, const OrderRecord* order, bool exitAllowed) {
  OrderRecord* copy = CopyFor(order, member);
  Rect area = MapPixels();
  // Unless leaving the map is allowed, targets stop short of the ordering side's own edge: the
  // right one for side 0, the left one otherwise. On a map 400 pixels wide, side 0 is held to x
  // 359.
  if (!exitAllowed) {
    if (team->side == 0)
      area.right -= kEdgeMargin;
    else
      area.left += kEdgeMargin;
    area.bottom -= 1;
  }
  int32_t mx = 0, my = 0, tx = 0, ty = 0;
  ord_CellToPixel(member->tile, member->element, &mx, &my);
  ord_CellToPixel(team->tile, team->element, &tx, &ty);
  // The member's offset from the ordering team is carried over to the target. A member at 300, 200
  // with the team at 260, 180 is offset by 40, 20, so a target of 500, 400 becomes 540, 420.
  const int32_t dx = mx - tx;
  const int32_t dy = my - ty;
  int32_t x = order->targetX + dx;
  int32_t y = order->targetY + dy;
  view_ClampToRange(&x, &y, area);
  ord_SetTarget(copy, x, y);
  // The count is limited to the array's size, so a bad value cannot run the loop past its end.
  const int32_t points = std::clamp(copy->waypointCount, 0, kOrderWaypoints);
  for (int32_t i = 0; i < points; ++i) {
    copy->waypoints[i].x += dx;
    copy->waypoints[i].y += dy;
    // Each point is clamped by itself, so near a map edge the formation is squeezed but the order
    // still goes through.
    view_ClampToRange(&copy->waypoints[i].x, &copy->waypoints[i].y, area);
  }
  ord_Submit(copy);
}

void sel_DeployMoveSelection(TeamInstance* team, int16_t oldTile, uint8_t oldElement) {
  if (g_groups && g_groups->current) sel_MoveSelectionAlong(team, oldTile, oldElement);
}

void sel_MoveSelectionAlong(TeamInstance* team, int16_t oldTile, uint8_t oldElement) {
  if (!g_groups || !g_groups->current || !team) return;
  // A client's own team has not moved yet: the drop cell is the remembered click.
  const bool client = ord_Services().isClient();
  const int16_t anchorTile = client ? ord_GetClickTile() : team->tile;
  const uint8_t anchorElement = client ? ord_GetClickElement() : team->element;
  int32_t ax = 0, ay = 0, ox = 0, oy = 0;
  // Without pixel positions for both the old and the new cell there is no movement to pass on, so
  // no member is moved.
  if (!ord_CellToPixel(anchorTile, anchorElement, &ax, &ay) || !ord_CellToPixel(oldTile, oldElement, &ox, &oy)) return;
  Rect area = MapPixels();
  area = Rect{area.left + kDeployMargin, area.top + kDeployMargin, area.right - kDeployMargin,
              area.bottom - kDeployMargin};
  // Deploying goes through a service that could change the selection, so the loop walks a copy.
  const SelectionSet members = *g_groups->current;
  for (int32_t i = 0; i < members.count; ++i) {
    TeamInstance* member = members.teams[i];
    if (!member || member == team) continue;
    int32_t mx = 0, my = 0;
    if (!ord_CellToPixel(member->tile, member->element, &mx, &my)) continue;
    // Moves the member by the same distance as the dragged team. If that team went from 200, 200
    // to 260, 220, a member at 240, 200 is tried at 300, 220.
    int32_t x = ax + mx - ox;
    int32_t y = ay + my - oy;
    view_ClampToRange(&x, &y, area);
    g_services.tryDeploy(member, x, y);
  }
}

void sel_NoOp() {}
