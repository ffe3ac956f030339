// Unit picking, the soldiers' marks and tints, the hover label and the order markers.
#include "render/spr_pick.h"

#include <cstdlib>

#include "Tools/qd.h"
#include "base/net_role.h"
#include "render/view_ui.h"
#include "map/map.h"
#include "render/view_coords.h"
#include "data/db.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "render/gfx_anim.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_marker.h"
#include "render/gfx_overlay.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/spr_anim.h"
#include "render/spr_bank.h"
#include "render/spr_blit.h"
#include "render/spr_soldier.h"
#include "render/view_display.h"
#include "render/view_map.h"
#include "render/view_roof.h"
#include "shell/in.h"
#include "shell/snd.h"
#include "shell/ui_text.h"

namespace {

// Finds the sprite, team or order under the cursor and queues soldiers, the hover label and order
// markers for drawing. spr_UpdateHover turns the cursor into map pixels and keeps the sprite it
// finds in g_hovered; the label, the soldier marks and the next pick all start from that sprite.
// Picks go through FindAt and spr_TeamSpriteAt, and order picks and markers walk the list
// FirstOrder chooses. What the rest of the program must supply comes in through g_hooks, and an
// unset hook falls back to a default.
PickHooks g_hooks;
// Not owned here, but read through on later calls, so it must be cleared with spr_SetHoveredSprite
// before the sprite goes away.
AnimationObject* g_hovered = nullptr;
// The hit from before the latest update: the search tries its team first, and the roster is
// redrawn only when the new hit differs from it.
AnimationObject* g_previous = nullptr;
int32_t g_cursorX = 0, g_cursorY = 0;
// Counts labels queued, not time, so the blinking pauses while no label is shown.
int32_t g_labelBlink = 0;

// Offsets by rank for markers that share a target: the first sits on it, the next four on the
// diagonals and the last four straight to the sides.
constexpr int32_t kOrderMarkerX[9] = {0, -6, 6, -6, 6, -8, 0, 8, 0};
constexpr int32_t kOrderMarkerY[9] = {0, -6, -6, 6, 6, 0, -8, 0, 8};
// Reach from the centre, so the box is 16 map pixels on a side.
constexpr int32_t kWaypointPickBox = 8;
constexpr int32_t kMarkerDepth = 10;

// Tint numbers by team type class (rows) and weapon class (columns 2-3, 4-5, 6, 7, 8, 9-12, 13, other).
constexpr int8_t kTintRows[10][8] = {
    {1, 2, 0, 1, 1, 0, 0, 0},         {4, 5, 3, 4, 4, 3, 3, 3},         {7, 8, 6, 7, 7, 6, 6, 6},
    {10, 9, 9, 9, 9, 9, 9, 9},        {15, 16, 14, 15, 15, 14, 15, 14}, {18, 19, 17, 18, 18, 17, 18, 17},
    {21, 22, 20, 21, 21, 20, 21, 20}, {24, 23, 23, 24, 23, 23, 24, 23}, {12, 13, 11, 12, 11, 11, 11, 11},
    {26, 27, 25, 26, 25, 25, 25, 25},
};

// Folds the team type classes into the ten rows of kTintRows. A class without a row gives -1,
// which the caller must test before indexing.
int32_t TintRow(int32_t cls) {
  switch (cls) {
    case 0:
    case 1:
    case 2:
      return cls;
    case 3:
    case 14:
    case 15:
      return 3;
    case 4:
      return 4;
    case 5:
      return 5;
    case 6:
      return 6;
    case 7:
    case 16:
    case 17:
      return 7;
    case 8:
    case 10:
    case 11:
      return 8;
    case 9:
    case 12:
    case 13:
      return 9;
    default:
      return -1;
  }
}
// Any weapon class not listed, negative ones included, falls into column 7, so the result is
// always a valid column.
int32_t TintColumn(int32_t w) {
  if (w == 2 || w == 3) return 0;
  if (w == 4 || w == 5) return 1;
  if (w == 6) return 2;
  if (w == 7) return 3;
  if (w == 8) return 4;
  if (w >= 9 && w <= 12) return 5;
  if (w == 13) return 6;
  return 7;
}

const GameSetup* Setup() { return game_Setup(); }
// Without a setup the local side is 0, and DeploymentOver answers true.
uint8_t LocalSide() { return Setup() ? Setup()->localSide : 0; }
bool DeploymentOver() { return !Setup() || Setup()->battleStarted != 0; }
// An unset hook means no here, whereas the visibility tests below treat an unset hook as yes.
bool ShowEverything() { return g_hooks.showEverything && g_hooks.showEverything(); }
bool CloseUp() { return g_hooks.closeUp && g_hooks.closeUp(); }

bool TeamShown(const TeamInstance* t) { return !g_hooks.teamShown || g_hooks.teamShown(t); }
bool TeamShownOnMap(const TeamInstance* t) { return !g_hooks.teamShownOnMap || g_hooks.teamShownOnMap(t); }
bool SoldierShown(const SoldierInstance* s) { return !g_hooks.soldierShown || g_hooks.soldierShown(s); }

// Gives null for a bad side or index, so callers can pass numbers taken from unit records and test
// only the result.
TeamInstance* TeamAt(int32_t side, int32_t i) {
  if (side < 0 || side > 1 || i < 0 || size_t(i) >= g_units.teams[side].size()) return nullptr;
  return &g_units.teams[side][size_t(i)];
}
// Takes the smaller of the recorded count and the stored size, so TeamAt finds a team for each
// index below it. The side is not checked here and must be 0 or 1.
int32_t TeamCount(int32_t side) {
  return std::min<int32_t>(g_units.teamCount[side], int32_t(g_units.teams[side].size()));
}
// Member slots are passed in unchecked; a slot value outside the stored soldiers comes back as
// null and is skipped.
SoldierInstance* SoldierAt(int32_t side, int32_t i) {
  if (side < 0 || side > 1 || i < 0 || size_t(i) >= g_units.soldiers[side].size()) return nullptr;
  return &g_units.soldiers[side][size_t(i)];
}

// The value 255 marks a team without a vehicle.
bool HasVehicle(const TeamInstance& t) { return t.body.vehicle != 255; }
// Team classes whose vehicle is hit-tested first, and those whose crew rides inside.
bool VehicleClass(int32_t c) { return team_HasCrewedClass(c); }
// True when the soldiers have no sprites of their own to draw or pick, because the vehicle stands
// for them.
bool CrewInside(const TeamInstance& t) { return HasVehicle(t) && team_HasVehicleClass(t.teamClass); }

AnimationObject* VehicleSprite(const TeamInstance& t) {
  return g_hooks.vehicleSprite ? g_hooks.vehicleSprite(&t) : nullptr;
}

void TeamPixel(const TeamInstance& t, int32_t* x, int32_t* y) { map_PositionToPixel(t.tile, int8_t(t.element), x, y); }

// The order list walked by the picks and the markers.
OrderRecord* FirstOrder() {
  // Orders given during deployment are in the pending list and those of the running battle in the
  // active one. Picking, drawing and ranking all start here, so they see the same orders in the
  // same sequence.
  return DeploymentOver() ? view_UiServices().firstActive() : view_UiServices().firstPending();
}

// Either a current goal or waypoint goals will do. A team without an AI record has neither.
bool OrderHasGoals(const OrderRecord& o) {
  const ViewUiServices& s = view_UiServices();
  AiTeam* ai = s.teamAi(o.team);
  const bool goal = ai && s.currentGoal(ai);
  const bool waypoints = ai && s.waypointGoals(ai);
  return goal || waypoints;
}

// Marker hit test of area orders on their facing marker.
bool AreaOrderHit(const OrderRecord& o, int32_t mx, int32_t my) {
  const MapMarker* marker = view_FacingMarker(o.kind == kOrderHide);
  return marker && marker->HitTest(o.targetX, o.targetY, mx, my, o.facing);
}

// The box is half open: a point at 100 is hit from cursor 93 to 108.
bool Within(int32_t px, int32_t py, int32_t x, int32_t y) {
  const int32_t dx = px - x, dy = py - y;
  return dx >= -kWaypointPickBox && dx < kWaypointPickBox && dy >= -kWaypointPickBox && dy < kWaypointPickBox;
}

// The team of the earlier hit is tried first, so the hover does not jump between overlapping units
// while the cursor stays on one of them. After that the local side is searched before the other,
// and within a side the lowest team index wins.
AnimationObject* FindAt(int32_t mx, int32_t my, AnimationObject* first) {
  if (TeamInstance* team = spr_SpriteTeam(first))
    if (AnimationObject* hit = spr_TeamSpriteAt(mx, my, team)) return hit;
  const uint8_t local = LocalSide();
  for (int32_t k = 0; k < 2; ++k) {
    const int32_t side = k == 0 ? local : 1 - local;
    for (int32_t i = 0; i < TeamCount(side); ++i)
      if (AnimationObject* hit = spr_TeamSpriteAt(mx, my, TeamAt(side, i))) return hit;
  }
  return nullptr;
}

}  // namespace

void spr_SetPickHooks(const PickHooks& hooks) { g_hooks = hooks; }
const PickHooks& spr_PickHooks() { return g_hooks; }

AnimationObject* spr_HoveredSprite() { return g_hovered; }
// Passing null lets go of both kept sprites, so the next update does not read through either.
void spr_SetHoveredSprite(AnimationObject* sprite) {
  g_hovered = sprite;
  g_previous = nullptr;
}

// Works for soldier and vehicle sprites; one that belongs to neither, or whose side is above 1,
// has no team.
TeamInstance* spr_SpriteTeam(const AnimationObject* a) {
  if (!a) return nullptr;
  if (a->soldier) {
    const SoldierInstance& s = *a->soldier;
    return s.side <= 1 ? TeamAt(s.side, s.team) : nullptr;
  }
  if (a->vehicle) return a->vehicle->side <= 1 ? TeamAt(a->vehicle->side, a->vehicle->team) : nullptr;
  return nullptr;
}

void spr_UpdateHover() {
  InputPoint p;
  in_GetCursorPos(&p);
  g_cursorX = p.x;
  g_cursorY = p.y;
  g_previous = g_hovered;
  // Cleared before the checks below, so a rubber band or the zoomed-out view leaves nothing
  // hovered.
  g_hovered = nullptr;
  if (view_UiServices().rubberBandState() || view_ZoomedOutShown()) return;
  const Rect& view = view_Coords().screen;
  if (p.x >= view.left && p.x < view.right && p.y >= view.top && p.y < view.bottom) {
    int32_t mx = 0, my = 0;
    view_ScreenToMap(p.x, p.y, &mx, &my);
    // The search has not run yet, so this reports the team of the previous hit; spr_HoveredTeam
    // reports the current one.
    if (g_hooks.reportHoverUnit) g_hooks.reportHoverUnit(spr_SpriteTeam(g_previous));
    // The old hit goes in as the team to try first. Outside the map view the roster hook is asked
    // instead, in screen pixels.
    g_hovered = FindAt(mx, my, g_previous);
  } else if (g_hooks.rosterSpriteAt) {
    g_hovered = g_hooks.rosterSpriteAt(p.x, p.y);
  }
  if (g_hovered != g_previous && g_hooks.redrawRoster) g_hooks.redrawRoster();
}

// Asking also reports: each call passes the team to the hook, null included, and drawing the label
// makes such a call.
TeamInstance* spr_HoveredTeam() {
  TeamInstance* team = spr_SpriteTeam(g_hovered);
  if (g_hooks.reportHoverUnit) g_hooks.reportHoverUnit(team);
  return team;
}

bool spr_HitTestSprite(const AnimationObject* a, int32_t mx, int32_t my) {
  SpriteFrame f;
  if (!a || !spr_GetFrame(a->spriteSet, a->frame, &f)) return false;
  // The sprite's position is where its hot spot lies, so adding the hot spot gives frame
  // coordinates. With the sprite at x = 200 and hotX = 12, map column 195 is frame column 7.
  return spr_HitTestRle(mx - a->x + f.hotX, my - a->y + f.hotY, f.width, f.rows, f.rowTable);
}

// A vehicle is tested first by its hull rectangle. If that misses, the members are tested pixel by
// pixel in slot order, unless they ride inside.
AnimationObject* spr_TeamSpriteAt(int32_t mx, int32_t my, const TeamInstance* team) {
  if (!team || team->teamClass == -1) return nullptr;
  if (VehicleClass(team->teamClass) && HasVehicle(*team)) {
    AnimationObject* v = VehicleSprite(*team);
    // An abandoned vehicle is judged by its own sprite and the roofs, any other by whether its
    // team is shown.
    const bool visible =
        team->status == kTeamAbandoned ? v && !view_IsHiddenUnderRoof(LocalSide(), v) : TeamShown(team);
    Rect b{};
    if (v && visible && g_hooks.hullBounds && g_hooks.hullBounds(v, &b)) {
      // The hull bounds are relative to the vehicle's position, so they are moved to map pixels
      // before the cursor is compared.
      Rect r{b.left + v->x, b.top + v->y, b.right + v->x, b.bottom + v->y};
      if (CloseUp()) {
        const int32_t w = r.right - r.left, half = w / 2, quarter = w / 4;
        // The rectangle shrinks around its middle in close-up: one spanning columns 100 to 140 has
        // half 20 and quarter 10 and becomes 110 to 130.
        r = Rect{r.left + quarter, r.top + quarter, r.right - half + quarter, r.bottom - half + quarter};
      }
      if (mx >= r.left && mx < r.right && my >= r.top && my < r.bottom) return v;
    }
  }
  if (CrewInside(*team) || !TeamShown(team)) return nullptr;
  for (int32_t slot = 0; slot < kTeamMemberSlots; ++slot) {
    SoldierInstance* s = SoldierAt(team->side, team->body.members[slot]);
    if (!s || !SoldierShown(s)) continue;
    AnimationObject* sprite = spr_GetSoldierSprite(s->index, s->side);
    if (sprite && spr_HitTestSprite(sprite, mx, my)) return sprite;
  }
  return nullptr;
}

// Prefers the hovered sprite's team, as the hover search does, but leaves the hover itself
// unchanged. On a miss the out pointer receives null.
bool spr_PickTeamAtCursor(int32_t x, int32_t y, AnimationObject** out) {
  int32_t mx = 0, my = 0;
  view_ScreenToMap(x, y, &mx, &my);
  AnimationObject* hit = FindAt(mx, my, g_hovered);
  if (out) *out = hit;
  return hit != nullptr;
}

// Returns the first order in the list whose marker lies under the cursor. The out pointer is set
// to null at the start, so every failing path leaves it that way.
bool spr_PickOrderMarker(int32_t x, int32_t y, OrderRecord** out) {
  if (out) *out = nullptr;
  int32_t mx = 0, my = 0;
  view_ScreenToMap(x, y, &mx, &my);
  TeamInstance* selected = view_UiServices().selectedTeam();
  // While the zoomed-out view is on, only the selected team's orders are picked.
  const bool locked = view_ZoomedOutShown();
  if (locked && !selected) return false;
  const bool over = DeploymentOver();
  for (OrderRecord* o = FirstOrder(); o; o = o->next) {
    if (!o->team) continue;
    if (o->team->side != LocalSide() && !ShowEverything()) continue;
    if (locked && o->team != selected) continue;
    // Once the battle runs, orders whose team has no goals left are passed over. A network client
    // skips this check and can pick them.
    if (over && !net_IsClient() && !OrderHasGoals(*o)) continue;
    bool picked = false;
    // Kinds below kOrderDefend are picked by their points; defend and hide orders are tested
    // against the facing marker instead.
    if (o->kind >= 0 && o->kind < kOrderDefend) {
      // Waypoints can be grabbed only on the selected team's order, the same team whose waypoints
      // are drawn.
      if (o->team == selected && o->waypointCount > 0) {
        // Bounded by the array size as well as the count, and it stops at the first waypoint hit,
        // which is noted in the order as the grabbed one.
        for (int32_t i = 0; i < o->waypointCount && i < kOrderWaypoints && !picked; ++i)
          if (Within(o->waypoints[i].x, o->waypoints[i].y, mx, my)) {
            o->grabbedWaypoint = i;
            o->waypointGrabbed = 1;
            picked = true;
          }
      }
      if (!picked && Within(o->targetX, o->targetY, mx, my)) {
        picked = true;
        if (o->waypointCount > 0) {
          // A hit on the target of an order with waypoints grabs its last waypoint: with three of
          // them, index 2.
          o->grabbedWaypoint = std::min(o->waypointCount, kOrderWaypoints) - 1;
          o->waypointGrabbed = 1;
        }
      }
    } else if (o->kind == kOrderDefend || o->kind == kOrderHide) {
      picked = AreaOrderHit(*o, mx, my);
    }
    if (picked) {
      snd_Play(kOrderPickSound, false);
      if (out) *out = o;
      return true;
    }
  }
  return false;
}

void spr_DrawHoverLabel() {
  TeamInstance* team = spr_HoveredTeam();
  if (!team || !TeamShownOnMap(team)) return;
  const TeamType* type = g_units.Team(team->side, team->body.teamType);
  // Own teams show their name and others only the name of their type. An unknown type gives an
  // empty label.
  const char* text = team->side == LocalSide() ? team->body.name : type ? type->name : "";
  const bool closeUp = CloseUp();
  qd_SetFontFamily(1000);
  qd_SetFontSize(closeUp ? 14 : 12);
  int32_t w = ui_TextWidth(text);
  if (closeUp) w /= 2;
  int32_t ax = 0, ay = 0;
  // The team's map position stands in when the hook is unset or finds no centre.
  if (!g_hooks.teamCentre || !g_hooks.teamCentre(team, &ax, &ay)) TeamPixel(*team, &ax, &ay);
  if (ax < 0) return;
  const Rect& world = gfx_ViewSurfaces().world;
  // The label goes above the team if there is room, else below it. With world.top at 0, a team at
  // 40 gets its bottom edge at 20, while one at 30 gets it at 40.
  const int32_t bottom = world.top + 14 < ay - 20 ? ay - 20 : ay + 10;
  const Rect box{ax - w / 2, bottom - 12, ax - w / 2 + w, bottom};
  Rect fitted{};
  if (!view_FitRectInRect(world, box, &fitted)) return;
  // Three labels in one colour are followed by three in the other.
  const int32_t phase = g_labelBlink++ % 6;
  gfx_QueueText(fitted.left, fitted.bottom, text, int16_t(closeUp ? 14 : 12),
                uint16_t(phase < 3 ? kHoverLabelColourA : kHoverLabelColourB));
}

// Class 14 folds into row 3 and weapon class 5 into column 1, which gives tint 9. A class without
// a row gives tint 0.
int32_t spr_TintIndexFor(int32_t teamTypeClass, int32_t weaponClass) {
  const int32_t row = TintRow(teamTypeClass);
  return row < 0 ? 0 : kTintRows[row][TintColumn(weaponClass)];
}

// A soldier whose team or team type cannot be found is passed on as class -1 and so gets tint 0.
int32_t spr_SoldierTintIndex(const SoldierInstance& soldier) {
  const TeamInstance* team = soldier.side <= 1 ? TeamAt(soldier.side, soldier.team) : nullptr;
  const TeamType* type = team ? g_units.Team(team->side, team->body.teamType) : nullptr;
  return spr_TintIndexFor(type ? type->teamClass : -1, spr_SoldierWeaponClass(soldier));
}

// Queues the soldier with its marks, unless it rides in a vehicle, is not shown or is hidden under
// a roof.
void spr_QueueSoldier(AnimationObject* a) {
  if (!a || !a->soldier) return;
  SoldierInstance& s = *a->soldier;
  TeamInstance* team = TeamAt(s.side, s.team);
  if (team && CrewInside(*team)) return;
  if (!SoldierShown(&s) || view_IsHiddenUnderRoof(LocalSide(), a)) return;
  const int32_t depth = s.stance == 0 ? 1 : 2;
  // Stored in the sprite before it is queued, because the sprite itself is handed to the queue.
  a->depth = depth;
  if ((a->state & kAnimStateSelected) && a == g_hovered)
    gfx_QueueSpriteFrame(kTerrainSpriteSlot, kMarkHoveredSelected, 9, a->x, a->y, 0, kNoOutline);
  // The wait counter holds a sprite back for a few frames.
  const int32_t wait = a->aux7;
  // Only the local side's leaders get a mark, chosen by leadership: 5 and up gives 45, 4 gives 46,
  // 3 gives 47 and less gives 48. It is queued before the wait check, so the mark appears even
  // while its sprite is held back.
  if (team && team->side == LocalSide() && team->roles[0] == s.index) {
    const int32_t r = team->leadership;
    const int32_t mark = r >= 5 ? 45 : r == 4 ? 46 : r == 3 ? 47 : 48;
    gfx_QueueSpriteFrame(kTerrainSpriteSlot, mark, 0, a->x, a->y, 0, kNoOutline);
    if (wait > 0) return;
  }
  if (wait > 0) return;
  // Tinted, with the outline that marks the hovered team, the selection and the outline setting.
  gfx_QueueUnitTinted(a, 0, int16_t(spr_SoldierTintIndex(s)));
  gfx_QueueItemsOverUnit(a);
}

void spr_QueueAllSoldiers() {
  for (int32_t side = 0; side < 2; ++side) {
    // During deployment the other side's soldiers stay undrawn unless everything is to be shown.
    if (!(DeploymentOver() || side == LocalSide() || ShowEverything())) continue;
    for (size_t i = 0; i < g_units.soldiers[side].size(); ++i) {
      if (g_units.soldiers[side][i].state == -1) continue;
      spr_QueueSoldier(spr_GetSoldierSprite(int32_t(i), side));
    }
  }
}

// Chooses the marker's place in turn: beside a visible target team, at the team's own position for
// a hide order without a target, else at the order's target point. A target team that is not shown
// falls through to that point, so the marker does not follow it.
bool spr_PlaceOrderMarker(const OrderRecord* o, int32_t* x, int32_t* y) {
  if (!o) return false;
  if (TeamInstance* target = o->targetTeam; target && TeamShown(target)) {
    AnimationObject* v = HasVehicle(*target) && VehicleClass(target->teamClass) ? VehicleSprite(*target) : nullptr;
    if (v)
      *x = v->x, *y = v->y;
    else
      TeamPixel(*target, x, y);
    // The rank among the local side's orders on the same target.
    int32_t rank = 0;
    // Counting stops at the order itself, so each one gets its own rank and the markers fan out.
    // Rank 2 is moved by (6, -6); rank 9 starts the offsets again, shifted by 3, at (3, 3).
    for (const OrderRecord* p = FirstOrder(); p && p != o; p = p->next)
      if (p->targetTeam == target && p->team && p->team->side == LocalSide()) ++rank;
    *x += kOrderMarkerX[rank % 9] + (rank >= 9 ? 3 : 0);
    *y += kOrderMarkerY[rank % 9] + (rank >= 9 ? 3 : 0);
    return true;
  }
  if (!o->targetTeam && o->type == kOrderTypeHide && o->team) {
    TeamPixel(*o->team, x, y);
    // With a single member present the marker moves up and to the left by 5.
    if (o->team->membersPresent == 1) *x -= 5, *y -= 5;
    return true;
  }
  *x = o->targetX;
  *y = o->targetY;
  return true;
}

void spr_QueueOrderMarkers() {
  TeamInstance* selected = view_UiServices().selectedTeam();
  const int32_t mode = view_UiServices().targetingMode();
  OrderRecord* targeted = view_UiServices().targetOrder();
  // In these two modes the targeted order's waypoints are queued apart from the list walk below.
  if ((mode == 11 || mode == 12) && targeted && targeted->team == selected)
    for (int32_t i = 0; i < targeted->waypointCount && i < kOrderWaypoints; ++i)
      gfx_QueueSpriteFrame(kTerrainSpriteSlot, kMarkWaypointFirst + i, kMarkerDepth, targeted->waypoints[i].x,
                           targeted->waypoints[i].y, 0, kNoOutline);
  for (OrderRecord* o = FirstOrder(); o; o = o->next) {
    if (!o->team || (o->team->side != LocalSide() && !ShowEverything())) continue;
    if (o->kind == kOrderDefend || o->kind == kOrderHide) {
      // In mode 13 the selected team's area icon is left out.
      if (o->team == selected && mode == 13) continue;
      int32_t x = 0, y = 0;
      TeamPixel(*o->team, &x, &y);
      gfx_QueueIcon(o->kind == kOrderDefend ? 0 : 1, x, y, uint16_t(o->facing));
    } else if (o->team == selected && o->waypointCount > 0) {
      // The selected team's order shows its waypoints in place of its target marker. Orders of
      // other teams, and those without waypoints, take the branch below.
      for (int32_t i = 0; i < o->waypointCount && i < kOrderWaypoints; ++i)
        gfx_QueueSpriteFrame(kTerrainSpriteSlot, kMarkWaypointFirst + i, kMarkerDepth, o->waypoints[i].x,
                             o->waypoints[i].y, 0, kNoOutline);
    } else {
      int32_t x = 0, y = 0;
      if (spr_PlaceOrderMarker(o, &x, &y))
        gfx_QueueSpriteFrame(kTerrainSpriteSlot, o->marker, kMarkerDepth, x, y, 0, kNoOutline);
    }
  }
}

// Passes each vehicle and each soldier on foot of both sides to the building test, whether or not
// the unit is shown. The parameter is not used.
void spr_UpdateUnitRoofs(int32_t) {
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t i = 0; i < TeamCount(side); ++i) {
      TeamInstance* t = TeamAt(side, i);
      if (!t || t->teamClass == -1 || t->status == kTeamLeftMap) continue;
      if (HasVehicle(*t))
        if (AnimationObject* v = VehicleSprite(*t)) view_TestUnitInBuildings(side, v);
      // The members inside have no test of their own; the vehicle above has been tested for them.
      if (CrewInside(*t)) continue;
      for (int32_t slot = 0; slot < kTeamMemberSlots; ++slot) {
        SoldierInstance* s = SoldierAt(side, t->body.members[slot]);
        if (!s || s->state == 7 || s->state == 8) continue;
        if (AnimationObject* sprite = spr_GetSoldierSprite(s->index, side)) view_TestUnitInBuildings(side, sprite);
      }
    }
}
