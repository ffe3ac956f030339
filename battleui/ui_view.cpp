// Centring, team centres, what the local player may see, range circles, the clock text and the
// handlers of settings changed during a battle.
#include "battleui/ui_view.h"

#include <cstdio>

#include "Tools/qd.h"
#include "battleui/ord.h"
#include "battleui/ord_target.h"
#include "battleui/sel.h"
#include "battleui/ui_lines.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "battleui/ui_util.h"
#include "data/db.h"
#include "data/instance_types.h"
#include "map/map.h"
#include "platform/thread/thread.h"
#include "render/gfx_dirty.h"
#include "render/gfx_surface.h"
#include "render/render.h"
#include "render/spr_soldier.h"
#include "render/view_pic.h"
#include "shell/pref.h"
#include "shell/res.h"
#include "shell/snd.h"
#include "shell/sndthread.h"
#include "sim/sim.h"

using namespace battleui;

namespace {

// Answers the battle screen's view questions from shared state: the set-up record, g_units and the
// view surfaces. ui_IsSoldierShown judges single men and feeds ui_TeamCentre, while three team
// tests apply their own visibility thresholds for field, map and panel. Centring moves the world
// rectangle and the view coordinates together, because circles and routes are later placed against
// them. The settings handlers read the preference when called, so it must be stored first; they
// then redraw overlays or post to the sound thread.
constexpr int32_t kTeamGone = kTeamLeftMap;  // status 4: never shown

UiServices& S() { return ui_Services(); }

const GameSetup* Setup() { return game_Setup(); }
// The rule flags lie in pairs, one per side; masking the local side with 1 keeps the index inside
// the pair.
bool SeeEnemy() {
  const GameSetup* s = Setup();
  return s && s->ruleFlags[kRuleSeeEnemy0 + (s->localSide & 1)] != 0;
}
bool FullInfo() {
  const GameSetup* s = Setup();
  return s && s->ruleFlags[kRuleFullInfo0 + (s->localSide & 1)] != 0;
}
// Unlike BattleStarted(), a missing set-up record counts as not started here, so the tests below
// reveal less, not more.
bool Started() {
  const GameSetup* s = Setup();
  return s && s->battleStarted != 0;
}

// A soldier that is down or out: no weapon in hand, health state 3 or more, or state 6 to 8.
bool DownOrOut(const SoldierInstance& s) {
  bool armed = false;
  for (int16_t w : s.weapons) armed = armed || w >= 0;
  return !armed || s.health >= 3 || (s.state >= 6 && s.state <= 8);
}

// Without a running sound thread the switch is dropped, not kept for later.
void PostSwitch(uint32_t message, uintptr_t value) {
  if (!g_soundThread || !g_soundThread->thread) return;
  pf::mq_Post(pf::thr_Queue(g_soundThread->thread), message, value, 0);
}

}  // namespace

void ui_CentreOnPoint(int16_t tile, uint8_t element, int32_t) {
  int32_t x = 0, y = 0;
  map_PositionToPixel(tile, static_cast<int8_t>(element), &x, &y);
  Rect& world = gfx_ViewSurfaces().world;
  const Rect before = world;
  const int32_t w = world.right - world.left, h = world.bottom - world.top;
  // Snaps the corner to 40-pixel steps: with x = 1010 and w = 640, 690 becomes 680.
  int32_t left = (x - w / 2) / 40 * 40, top = (y - h / 2) / 40 * 40;
  const int32_t maxRight = view_MapWidth(), maxBottom = view_MapHeight();
  if (left + w > maxRight) left = maxRight - w;
  if (top + h > maxBottom) top = maxBottom - h;
  // Runs after the right and bottom limits: on a map narrower than the view those make left
  // negative, and this pins it back to 0.
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  world = Rect{left, top, left + w, top + h};
  // The same origin is held in two places; both must change together or map and screen points
  // disagree.
  view_Coords().mapLeft = left;
  view_Coords().mapTop = top;
  if (g_soundListener) g_soundListener->SetView(&world);
  // Kept rectangles describe the old position, so they are discarded only when the view really
  // moved.
  if (world.left != before.left || world.top != before.top) {
    gfx_SetDirtyRectMode(false);
    gfx_InvalidateKeptRects();
  }
}

void ui_CentreOnTeam(TeamInstance* team) {
  if (team) ui_CentreOnPoint(team->tile, team->element, 1);
}

// Leaves -1, -1 when no position is found, so callers must test for it.
void ui_TeamCentre(const TeamInstance* team, int32_t* x, int32_t* y) {
  *x = *y = -1;
  if (!team || team->side > 1) return;
  // A vehicle team without a sprite position falls through to the average of its soldiers.
  if (VehicleTeam(team) && S().vehicleSpritePos(const_cast<TeamInstance*>(team), x, y)) return;
  // Slot 0 sums shown men still in action, slot 1 those down or out.
  int64_t sx[2] = {0, 0}, sy[2] = {0, 0};
  int32_t n[2] = {0, 0};
  const auto& soldiers = g_units.soldiers[team->side];
  for (int16_t m : team->body.members) {
    if (m < 0 || static_cast<size_t>(m) >= soldiers.size()) continue;
    const AnimationObject* sprite = spr_GetSoldierSprite(m, team->side);
    if (!sprite) continue;
    const SoldierInstance& s = soldiers[static_cast<size_t>(m)];
    // The down test comes first, so such men are counted without asking ui_IsSoldierShown.
    const int g = DownOrOut(s) ? 1 : ui_IsSoldierShown(&s) ? 0 : -1;
    if (g < 0) continue;
    sx[g] += sprite->x;
    sy[g] += sprite->y;
    ++n[g];
  }
  // Fallen men count only when nobody else does: men at x 100, 110 and 120 with one down at 400
  // give 110, not 182.
  const int g = n[0] ? 0 : n[1] ? 1 : -1;
  if (g < 0) return;
  *x = static_cast<int32_t>(sx[g] / n[g]);
  *y = static_cast<int32_t>(sy[g] / n[g]);
}

bool ui_IsSoldierShown(const SoldierInstance* s) {
  if (!s || s->state == 7 || s->state == 8) return false;
  const bool own = s->side == LocalSide();
  // For both sides, a man at health 3 or more shows only while his sprite plays animation 84 to 95
  // and the preference is on; no sprite gives -1 and hides him.
  if (s->health >= 3) {
    const AnimationObject* sprite = spr_GetSoldierSprite(s->index, s->side);
    const int32_t id = sprite ? S().spriteAnimationId(sprite) : -1;
    return id >= 84 && id <= 95 && pref_GetValue(kPrefDrawKIA) != 0;
  }
  if (own) return !(s->state == 6 && s->targetTeam >= 0);
  if (SeeEnemy() && Started()) return true;
  return s->visibility >= 1;
}

bool ui_IsTeamShown(const TeamInstance* t) {
  if (!t || t->status == kTeamGone) return false;
  if (t->side == LocalSide()) return true;
  return t->status == kTeamPrisoner || (SeeEnemy() && Started()) || static_cast<int8_t>(t->visibility) >= 1;
}

// Stricter than ui_IsTeamShown: an enemy at visibility 1 passes there but fails here, while 3 or
// -2 passes once the battle has started.
bool ui_IsTeamShownOnMap(const TeamInstance* t) {
  if (!t) return false;
  if (t->side == LocalSide()) return true;
  if (SeeEnemy() && Started()) return true;
  if (!Started()) return false;
  const int8_t v = static_cast<int8_t>(t->visibility);
  return v >= 3 || v < -1;
}

// Needs exactly 4 or below -1, so 3 is enough for the map but not here. The full-information rule
// works even before the start.
bool ui_IsTeamShownInPanel(const TeamInstance* t) {
  if (!t) return false;
  if (t->side == LocalSide()) return true;
  if (FullInfo()) return true;
  if (!Started()) return false;
  const int8_t v = static_cast<int8_t>(t->visibility);
  return v == 4 || v < -1;
}

// Radius in map pixels: level 4 gives 30 * 5 = 150; a level outside 0 to 8 gives 0, which draws
// nothing.
int32_t ui_CircleRadius(int32_t level) {
  static constexpr int32_t kRadii[9] = {0, 15, 20, 25, 30, 35, 40, 45, 50};
  return level >= 0 && level <= 8 ? kRadii[level] * 5 : 0;
}

int32_t ui_CircleColour(int32_t level) {
  if (level <= 1) return 255;
  if (level == 2) return 24;
  if (level == 3) return 56;
  return 88;
}

void ui_DrawUnitCircles() {
  if (!S().spaceHeld() || ui_IsChatOpen() || S().popupOpen() || S().bannerShown()) return;
  const int32_t side = LocalSide() & 1;
  const GameSetup* setup = Setup();
  const bool zoomed = S().zoomedShown();
  const Rect& world = gfx_ViewSurfaces().world;
  for (TeamInstance& t : g_units.teams[side]) {
    if (t.status != 0) continue;
    const int32_t level = S().circleLevel(&t);
    int32_t r = ui_CircleRadius(level);
    // Doubling precedes both the scaling and the clipping test, so each sees the final map radius.
    if (setup && setup->zoomedOut) r *= 2;
    int32_t mx = 0, my = 0;
    TeamPixel(&t, &mx, &my);
    if (zoomed) {
      // At level 4 and a scale of 0.25, 150 becomes 37. The clipping below is skipped because the
      // whole-map view does not use the world rectangle.
      r = static_cast<int32_t>(r * S().zoomedScale());
    } else if (mx + r < world.left || mx - r > world.right || my + r < world.top || my - r > world.bottom) {
      continue;
    }
    int32_t sx = 0, sy = 0;
    // The empty branch is deliberate: a successful call has already filled sx and sy.
    if (zoomed && S().zoomedTeamPosition(&t, &sx, &sy)) {
    } else {
      view_MapToScreen(mx, my, &sx, &sy);
    }
    if (2 * r <= 1) continue;
    const Rect box{sx - r, sy - r, sx + r, sy + r};
    S().drawCircle(box, ui_CircleColour(level));
    gfx_AddDirtyRect(box);
  }
}

void ui_ReportHoverUnit(const TeamInstance* team) {
  if (S().reportHoverUnit) S().reportHoverUnit(team);
}

void ui_DrawSelectedRoute() {
  TeamInstance* team = ui_SelectedTeam();
  if (!CanAct(team) || !IsOwn(team) || S().zoomedShown()) return;
  const OrderRecord* order = ord_FindByTeam(ord_ActiveQueue(), team->side, team->index);
  if (!order || order->waypointCount <= 0) return;
  // A negative colour marks an order kind whose path is not drawn.
  const int32_t colour = ord_PathColour(order->kind);
  if (colour < 0) return;
  // While this order is re-targeted the targeting line draws its path.
  if (ord_Targeting().team == team && ord_TargetingMode() != kTmIdle) return;
  int32_t x = 0, y = 0;
  if (!(VehicleTeam(team) && S().vehicleSpritePos(team, &x, &y))) TeamPixel(team, &x, &y);
  ord_DrawPath(order, x, y, colour, ViewScreen());
}

// Takes tenths of a second: 37255 gives "1", "02" and "05". out must hold 32 characters and each
// part 8; the parts may be null.
void ui_FormatClockTenths(int32_t t, char* out, char* hours, char* minutes, char* seconds) {
  if (t < 0) t = 0;
  const int32_t h = t / 36000, m = (t - h * 36000) / 600, s = (t - h * 36000 - m * 600) / 10;
  char hp[8], mp[8], sp[8];
  std::snprintf(hp, sizeof hp, "%d", static_cast<int>(h));
  std::snprintf(mp, sizeof mp, m > 9 ? "%d" : "0%d", static_cast<int>(m));
  std::snprintf(sp, sizeof sp, s > 9 ? "%d" : "0%d", static_cast<int>(s));
  const char* pieces[3] = {hp, mp, sp};
  FormatPieces(out, 32, res_GetString(144), pieces, 3);
  if (hours) std::snprintf(hours, 8, "%s", hp);
  if (minutes) std::snprintf(minutes, 8, "%s", mp);
  if (seconds) std::snprintf(seconds, 8, "%s", sp);
}

void ui_ToggleOverlayA() {
  if (!sim_IsBattleActive()) return;
  if (pref_GetValue(kPrefDrawKIA) && Started())
    S().restoreHiddenOverlays();
  else
    view_ReloadMapBackground(true);
  // Comes after the possible background reload, so the trees are handled on top of the new
  // background.
  if (pref_GetValue(kPrefShowTrees) && Started()) S().invalidateDepth9Items();
}

// Mirror of ui_ToggleOverlayA: here the tree setting decides on the reload and the fallen are
// restored last.
void ui_ToggleOverlayB() {
  if (!sim_IsBattleActive()) return;
  if (pref_GetValue(kPrefShowTrees) && Started())
    S().invalidateDepth9Items();
  else
    view_ReloadMapBackground(true);
  if (pref_GetValue(kPrefDrawKIA) && Started()) S().restoreHiddenOverlays();
}

void ui_ToggleEffectsSound() { PostSwitch(kSndMsgEffects, pref_GetValue(kPrefPlaySounds) != 0); }
void ui_ToggleMusic() { PostSwitch(kSndMsgMusic, pref_GetValue(kPrefPlayMusic) != 0); }

void ui_ToggleExpandedViewCmd() {
  if (sim_IsBattleActive() && !S().zoomedShown()) ui_ToggleExpandedView(0);
}

void ui_ApplyOverviewSetting() { S().setOverviewVisible(pref_GetValue(kPrefInsetMap) != 0); }

// Ignored before the battle starts; the bank number travels as the message value.
void ui_AmbienceCmd(int32_t bank) {
  if (Started()) PostSwitch(kSndMsgVoices, static_cast<uintptr_t>(bank));
}
