// Test helpers: fake neighbours of the battle screen, the targeting and the order menu, recording
// what they were asked and answering what a test sets.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/render/render_fixture.h"
#include "battle_fixture.h"
#include "battleui/battleui.h"
#include "battleui/ord.h"
#include "battleui/ord_menu.h"
#include "battleui/ord_target.h"
#include "battleui/sel.h"
#include "battleui/ui_screen.h"
#include "battleui/ui_services.h"
#include "data/db.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/map_types.h"
#include "shell/in.h"
#include "render/gfx_surface.h"
#include "render/view_map.h"

namespace uitest {

// One recorded call: the name the fake gave it and the arguments it chose to keep, in its own
// order. Flags are stored as 0 or 1, and the list is empty for a call without arguments, such as
// "cursorVisible".
struct Line {
  std::string what;
  std::vector<int32_t> v;
};

// Both halves of the fake neighbours: the fields up to the call list are answers a test sets, the
// two lists are what the code under test did. The fakes put in place by Install capture nothing
// and reach this record through F, so a changed field takes effect at the next call.
struct Fakes {
  int32_t cursorX = 0, cursorY = 0;
  bool button = false, del = false, esc = false;
  // Stands still until a test moves it, so the time between two clicks is whatever the test says.
  uint32_t now = 1000;
  int32_t clock = 0;
  TeamInstance* hovered = nullptr;
  int32_t hoveredUnit = -1;
  OrderRecord* marker = nullptr;
  bool zoomed = false;
  Rect zoomedRect{0, 0, 0, 0};
  bool ammunition = true, inRange = true, weaponKind = true;
  int32_t weaponSlot = 0;
  bool rout = false, seen = true, blockHeld = true, client = false, server = false, banner = false;
  int16_t blockTile = -1;  // -1: the line is blocked at the target itself
  // By default the morale lies above both limits, 500 against 100 and 200.
  int32_t heading = 7, effectClass = 5, morale = 500, limitA = 100, limitB = 200;
  bool lessonRefuses = false, tutorialTakes = false;
  std::vector<Line> calls;
  std::vector<std::string> texts;
  // Compares whole names, so a misspelled one counts 0 just like a call that was not made.
  int Count(const std::string& what) const {
    int n = 0;
    for (const Line& c : calls) n += c.what == what;
    return n;
  }
  // Searches from the newest call back and gives null if there is none. The pointer leads into the
  // call list, so use it before anything else is recorded: a growing vector may move its lines.
  const Line* Last(const std::string& what) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->what == what) return &*it;
    return nullptr;
  }
  std::vector<int32_t> Sounds() const {
    std::vector<int32_t> s;
    for (const Line& c : calls)
      if (c.what == "sound") s.push_back(c.v[0]);
    return s;
  }
};

// Set only while a UiTest runs. A fake called outside that time would go through a null pointer.
inline Fakes* F = nullptr;

inline void Install() {
  UiServices& s = ui_Services();
  // The defaults come first, so an entry not replaced below keeps the program's own answer.
  s = ui_DefaultServices();
  s.cursorPos = [](int32_t* x, int32_t* y) { *x = F->cursorX, *y = F->cursorY; };
  s.setCursorPos = [](int32_t x, int32_t y) { F->calls.push_back({"setCursor", {x, y}}); };
  s.showCursor = [](bool on) { F->calls.push_back({"showCursor", {on}}); };
  s.anyButtonDown = [] { return F->button; };
  s.deleteDown = [] { return F->del; };
  s.escapeDown = [] { return F->esc; };
  s.selectCursor = [](int32_t n) { F->calls.push_back({"cursor", {n}}); };
  s.forceCursorVisible = [] { F->calls.push_back({"cursorVisible", {}}); };
  s.milliseconds = [] { return F->now; };
  s.doubleClickMs = []() -> uint32_t { return 500; };
  s.playSound = [](int32_t n) { F->calls.push_back({"sound", {n}}); };
  // The unit is written even when no team is hovered; a test that sets a team must set the unit
  // too or it stays -1.
  s.hoveredTeam = [](int32_t* unit) {
    *unit = F->hoveredUnit;
    return F->hovered;
  };
  // The point is ignored. The same field answers here and in hoveredTeam, so the two cannot
  // disagree.
  s.teamAtPoint = [](int32_t, int32_t) { return F->hovered != nullptr; };
  s.pickOrderMarker = [](int32_t, int32_t) { return F->marker; };
  // Reads the team's index, so this fake and the two other marking fakes need a team that is not
  // null.
  s.markTeamSoldiers = [](TeamInstance* t, bool on) { F->calls.push_back({"markSoldiers", {t->index, on}}); };
  s.markTeamVehicle = [](TeamInstance* t, bool on) { F->calls.push_back({"markVehicle", {t->index, on}}); };
  // Records nothing, so a test cannot count these calls.
  s.clearSoldierMarks = [] {};
  s.selectTeamSprites = [](TeamInstance* t) { F->calls.push_back({"selectSprites", {t->index}}); };
  s.drawDeployedUnit = [](TeamInstance*, int32_t, int32_t x, int32_t y) { F->calls.push_back({"dragUnit", {x, y}}); };
  s.drawFacingMarker = [](bool defend, int32_t x, int32_t y, int32_t f) {
    F->calls.push_back({"facingMarker", {defend, x, y, f}});
  };
  s.queueSprite = [](int32_t row, int32_t frame, int32_t depth, int32_t x, int32_t y, int32_t colour) {
    F->calls.push_back({"sprite", {row, frame, depth, x, y, colour}});
  };
  s.startTracer = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t c) {
    F->calls.push_back({"tracer", {x0, y0, x1, y1, c}});
  };
  s.drawThickLine = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t c) {
    F->calls.push_back({"thick", {x0, y0, x1, y1, c}});
  };
  s.drawPatternLine = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                         int32_t k) {
    F->calls.push_back({"pattern", {x0, y0, x1, y1, ax, ay, bx, by, k}});
  };
  s.drawDottedLine = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t c) {
    F->calls.push_back({"dotted", {x0, y0, x1, y1, c}});
  };
  s.zoomedShown = [] { return F->zoomed; };
  s.zoomedRect = [] { return F->zoomedRect; };
  // A fixed factor of 4 that takes no account of the zoomed rectangle: (100, 50) becomes (400,
  // 200).
  s.zoomedScreenToMap = [](int32_t x, int32_t y, int32_t* mx, int32_t* my) { *mx = x * 4, *my = y * 4; };
  s.setMovePreview = [](TeamInstance*, int16_t tile, uint8_t e) { F->calls.push_back({"preview", {tile, e}}); };
  s.clearMovePreview = [] { F->calls.push_back({"previewOff", {}}); };
  // The text goes into a list shared with drawText, so messages and drawn texts stand there in the
  // order they came. A null team is recorded as -1.
  s.postTeamMessage = [](TeamInstance* t, const char* text, int32_t c) {
    F->texts.push_back(text);
    F->calls.push_back({"message", {t ? t->index : -1, c}});
  };
  s.drawText = [](const char* text, int32_t x, int32_t y, int32_t c, int32_t size, bool) {
    F->texts.push_back(text);
    F->calls.push_back({"text", {x, y, c, size}});
  };
  // Six pixels a character at any size, so "MOVE" is 24 wide.
  s.textWidth = [](const char* text, int32_t) { return static_cast<int32_t>(std::string(text).size()) * 6; };
  s.centreOnPoint = [](int16_t tile, uint8_t e) { F->calls.push_back({"centre", {tile, e}}); };
  s.lessonRefusesStrike = [](int32_t, int32_t) { return F->lessonRefuses; };
  s.lessonPlayerAction = [](int32_t, TeamInstance*) { return F->tutorialTakes; };
  s.hasAmmunition = [](TeamInstance*) { return F->ammunition; };
  s.hasWeaponInRange = [](TeamInstance*, int32_t) { return F->inRange; };
  s.weaponForFireKind = [](TeamInstance*, int32_t, int32_t*, int32_t) { return F->weaponKind; };
  s.fireWeaponSlot = [](TeamInstance*) { return F->weaponSlot; };
  s.canRoutOffMapAt = [](TeamInstance*, int16_t) { return F->rout; };
  // Unblocked, both result points are the target with its own element. With blockTile 57 the first
  // is tile 57 and the second 58, both with element 5. The returned visibility is set apart from
  // this, so a test has to make the two agree.
  s.lineOfSight = [](TeamInstance*, TeamInstance*, int16_t tile, uint8_t e, int16_t* a, uint8_t* ea, int16_t* b,
                     uint8_t* eb) {
    *a = *b = F->blockTile >= 0 ? F->blockTile : tile;
    *ea = *eb = F->blockTile >= 0 ? 5 : e;
    if (F->blockTile >= 0) *b = static_cast<int16_t>(F->blockTile + 1);
    return F->seen;
  };
  s.fireEffectClass = [](TeamInstance*, int32_t, int32_t) { return F->effectClass; };
  s.sideMorale = [](int32_t) { return F->morale; };
  s.moraleLimits = [](int32_t, int32_t* a, int32_t* b) { *a = F->limitA, *b = F->limitB; };
  s.vehicleImmobilised = [](TeamInstance*) { return false; };
  s.blockHeldBySide = [](int32_t c, int32_t r, int32_t side) {
    F->calls.push_back({"blockHeld", {c, r, side}});
    return F->blockHeld;
  };
  s.requestAirStrike = [](int32_t side, int32_t x, int32_t y) {
    F->calls.push_back({"airRequest", {side, x, y}});
    return F->heading;
  };
  s.requestSupport2 = [](int32_t side, int32_t x, int32_t y) { F->calls.push_back({"support2", {side, x, y}}); };
  s.requestSupport3 = [](int32_t side, int32_t x, int32_t y) { F->calls.push_back({"support3", {side, x, y}}); };
  s.useSupport = [](int32_t side, int32_t kind) { F->calls.push_back({"used", {side, kind}}); };
  // The fourth argument is dropped, so the recorded v[3] is the fifth one and v[4] the sixth.
  s.spawnEffect = [](int32_t k, int32_t x, int32_t y, int32_t, int32_t d, int32_t st) {
    F->calls.push_back({"effect", {k, x, y, d, st}});
  };
  s.aircraftPass = [](int32_t x, int32_t y, int32_t side, int32_t h) {
    F->calls.push_back({"aircraft", {x, y, side, h}});
  };
  s.battleClock = [] { return F->clock; };
  s.bannerShown = [] { return F->banner; };
  s.popupOpen = [] { return false; };
  s.popupModal = [] { return false; };
  s.sendAirStrike = [](int32_t x, int32_t y, int32_t h) { F->calls.push_back({"cmsgAir", {x, y, h}}); };
  s.sendSupportB = [](int32_t x, int32_t y) { F->calls.push_back({"cmsgB", {x, y}}); };
  s.sendSupportC = [](int32_t x, int32_t y) { F->calls.push_back({"cmsgC", {x, y}}); };
  OrderServices& o = ord_Services();
  o = ord_DefaultServices();
  o.isClient = [] { return F->client; };
  o.isServer = [] { return F->server; };
  // Moves the team at once by writing its position, so a test can read the outcome from the team
  // itself.
  o.placeTeam = [](TeamInstance* t, int16_t tile, uint8_t e) {
    t->tile = tile;
    t->element = e;
  };
  // The selection and the view coordinates get their defaults, not fakes. A test that wants
  // another answer replaces the entry after SetUp, as the lesson tests do with selectTeam.
  sel_Services() = sel_DefaultServices();
  view_CoordServices() = view_DefaultCoordServices();
}

// A 20 x 20 map, teams of both sides with an AI record, a 800 x 462 battle view at (0, 0) scrolled to
// the map's origin, and the fakes installed. Team i stands on tile 42 + i x 5.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rendertest::UseDisplay(true);  // with the installation's texts
    map_InitAngleTables();
    // Has to come before Install and the set-up calls after it, since any fake they reach reads
    // its answers through F.
    F = &fakes;
    testbattle::MakeBattle(20, 20, 4, 42, 5);
    // 400 is 20 x 20; the count and the tile list have to agree with the map size given to
    // MakeBattle.
    g_mapHeader.tileCount = 400;
    g_mapTiles.assign(400, MapTile{});
    // Only makes the pointer non-null: it leads to the team itself and must not be read as an AI
    // record. A test that needs its fields puts in a real AiTeam, as the lesson tests do for team
    // 1.
    for (auto& side : g_units.teams)
      for (auto& t : side) t.ai = reinterpret_cast<AiTeam*>(&t);
    Install();
    view_SetMapExtent(20, 20);
    view_Coords() = BattleViewCoords{};
    view_Coords().screen = Rect{0, 0, 800, 462};
    gfx_ViewSurfaces().world = Rect{0, 0, 800, 462};
    view_SetMapExtent(20, 20);
    ord_CreateQueues();
    ord_ResetTargeting();
    ord_Targeting() = TargetingState{};
    ord_CreateOrderMenu();
  }
  void TearDown() override {
    ord_ResetTargeting();
    ord_FreeOrderMenu();
    // Orders and the selection refer to teams, so both are dropped while the battle still exists.
    ord_ClearQueues();
    sel_Deselect();
    sel_DestroyGroups();
    testbattle::FreeBattle();
    g_mapTiles.clear();
    g_mapHeader.tileCount = 0;
    // All service tables go back to their defaults before F is cleared, so that no fake is left to
    // be called without its record.
    ord_Services() = ord_DefaultServices();
    sel_Services() = sel_DefaultServices();
    view_CoordServices() = view_DefaultCoordServices();
    ui_Services() = ui_DefaultServices();
    res_CloseLibrary();  // opened by the display set-up; left open it would outlive the tests
    F = nullptr;
  }
  // The index is not checked, and the pointer holds only until the side's team list is rebuilt,
  // for example by another MakeBattle.
  TeamInstance* Team(int side, int i) { return &g_units.teams[side][static_cast<size_t>(i)]; }
  // The screen point of a team (the view is at the map's origin).
  void TeamPoint(const TeamInstance* t, int32_t* x, int32_t* y) {
    map_PositionToPixel(t->tile, static_cast<int8_t>(t->element), x, y);
  }
  // A member, so each test starts with the default answers and empty lists, as the framework
  // builds a new fixture object for every test.
  Fakes fakes;
};

}  // namespace uitest
