// Monitor read-outs of a soldier and its pieces: fixed labels, the simulation's values; nothing changes.
#include <cstdio>

#include "sim/sim_ui.h"
#include "data/db.h"
#include "data/instance_types.h"
#include "map/loc.h"
#include "map/map_types.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/readout.h"
#include "sim/sim_ai.h"
#include "sim/sol.h"
#include "sim/team_state.h"

namespace {

// Prints the state of soldiers, vehicles, teams and goals as short pieces of text on a monitor
// panel. A printer wraps the caller's panel and cursor in an Out, and the pieces go to
// sim_UiServices().monitorLine, where a flag of 0 leaves the line open and 1 closes it. The
// soldier, vehicle and team panels call the smaller printers for positions, facings, actions,
// goals and orders, so the order of the calls is the order on the screen. Codes become words
// through tables with a fallback for values outside them.
struct Out {
  MonitorPanel* panel;
  int32_t* cursor;
  void Put(const char* text, uint8_t eol = 0) const { sim_UiServices().monitorLine(text, panel, cursor, eol); }
  // A piece longer than 255 characters is cut by snprintf. The line stays open, so the caller must
  // close it. Variadic arguments are not converted to fit the format, which is why callers cast to
  // long for %ld.
  template <class... A>
  void Fmt(const char* format, A... args) const {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    Put(buffer);
  }
  void End() const { Put("", 1); }
};

// An index outside the table gives the fallback word. Callers whose codes start at 1 pass code -
// 1, so code 0 becomes -1 and also ends in the fallback.
const char* Word(const char* const* words, int count, int32_t i, const char* other) {
  return i >= 0 && i < count ? words[i] : other;
}

// The parameter is a reference to an array of exactly ten, so an array of another size does not
// compile.
void TenValues(const Out& o, const int32_t (&v)[10]) {
  for (int i = 0; i < 10; ++i) {
    // The slash sets the last two values apart from the first eight: v0, v1 and so on to v7, then
    // " / ", then v8, v9.
    if (i == 8)
      o.Put(" / ");
    else if (i > 0)
      o.Put(", ");
    o.Fmt("%3ld", long(v[i]));
  }
}

// The "Cover:" and "Protection:" lines of a unit.
void CoverLines(const Out& o, const int32_t (&cover)[10], const int32_t (&protection)[10]) {
  o.Put("Cover:        ");
  TenValues(o, cover);
  o.End();
  o.Put("Protection:   ");
  TenValues(o, protection);
  o.End();
}

void FacingBits(const Out& o, uint8_t bits) {
  char s[9];
  // Bit 0 comes first, so a mask of 0x05 prints "YNYNNNNN".
  for (int i = 0; i < 8; ++i) s[i] = (bits >> i) & 1 ? 'Y' : 'N';
  s[8] = 0;
  o.Put(s);
}

}  // namespace

void sim_MonitorPosition(int16_t tile, uint8_t element, MonitorPanel* panel, int32_t* cursor, uint8_t endOfLine) {
  // With no map loaded the column count may be 0; one column is assumed then, so the divisions
  // below stay defined.
  const int columns = g_mapHeader.columns > 0 ? g_mapHeader.columns : 1;
  // Tiles are numbered row by row and a block is 3 by 3 tiles. With 30 columns, tile 95 is column
  // 5, row 3, in block column 1, block row 1, and its block number is 1 + 1 * 10 = 11. Division
  // truncates toward zero, so tile -1 prints column -1, row 0 and block 0.
  const long col = tile % columns, row = tile / columns, bc = col / 3, br = row / 3;
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "T:%ld-%ld(%ld) E:%ld M:%ld-%ld(%ld)", col, row, long(tile), long(element), bc,
                br, bc + br * long(columns / 3));
  sim_UiServices().monitorLine(buffer, panel, cursor, endOfLine);
}

void sim_MonitorFacing(uint8_t facing, int32_t sub, MonitorPanel* panel, int32_t* cursor, uint8_t endOfLine) {
  static const char* const kFacings[8] = {" N", "NE", " E", "SE", " S", "SW", " W", "NW"};
  static const char* const kSubs[3] = {"-L", "-M", "-R"};
  const Out o{panel, cursor};
  // A facing from 8 to 254 prints no direction; the sub-position piece below still follows and
  // carries the end-of-line flag.
  if (facing < 8)
    o.Put(kFacings[facing]);
  else if (facing == 255)
    o.Put("xx");
  sim_UiServices().monitorLine(Word(kSubs, 3, sub, "  "), panel, cursor, endOfLine);
}

void sim_MonitorFireStatus(int32_t status, const FirePlan& fire, MonitorPanel* panel, int32_t* cursor,
                           uint8_t endOfLine) {
  // The words are padded to twelve characters, so the figures printed after them start in the same
  // column whatever the status.
  static const char* const kStatus[27] = {
      "None        ", "Aiming      ", "Loading     ", "Assisting   ", "Firing      ", "Firing Area ", "Firing Blind",
      "Resting     ", "No LOS      ", "Friendlies  ", "No Target   ", "Moving Prone", "Broken      ", "Suppressed  ",
      "Ambushing   ", "Hiding      ", "Bad Shot    ", "Moving      ", "In Building ", "No Weapon   ", "Repairing   ",
      "Open Ground ", "Wrong Facing", "Saving Ammo ", "Too Close   ", "Weapon Lost ", "No Ammo     "};
  const Out o{panel, cursor};
  // Status 28 lies past the table's last index, 26, and is handled on its own; 27 and other values
  // outside the table print "Unknown".
  o.Put(status == 28 ? "Steep Angle " : Word(kStatus, 27, status, "Unknown     "));
  // The last shot's figures: hit value, cover value, power and protection.
  const int32_t hit = fire.hitChance, cover = fire.shotRecord1, power = fire.effect, protection = fire.shotRecord2;
  const int32_t h = COM_ValueTo127(hit), c = COM_ValueTo127(cover);
  // Cover takes away its share of the hit value before the result is turned into a percentage.
  // With h = 96 and c = 64 this is 96 - 48 = 48, and 48 * 100 / 128 gives 37.
  const long hitPercent = long(h - h * c / 128) * 100 / 128;
  // The ratio score runs from 0 to 128, so this gives 0 to 100. Equal power and protection score
  // 64, or 50 percent; 300 against 200 scores 128, or 100 percent.
  const long killPercent = long(sim_RatioScore(power, protection)) * 100 / 128;
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, " Hn:%3ld - Ht(%3ld,%3ld-%3ld%%) - Kl(%3ld,%3ld-%3ld%%)",
                long(fire.lineObstruction), long(hit), long(cover), hitPercent, long(power), long(protection),
                killPercent);
  sim_UiServices().monitorLine(buffer, panel, cursor, endOfLine);
}

void sim_MonitorActionSlot(const SoldierInstance& s, int slot, uint8_t detail, MonitorPanel* panel, int32_t* cursor) {
  static const char* const kActions[21] = {"Rest   ",   "Cowering", "Turning", "Prone  ",    "Crouch ", "Stand  ",
                                           "Loader ",   "Spotter",  "Ammo   ", "Setting Up", "Aim    ", "Fire   ",
                                           "Surrender", "Load   ",  "Reload ", "Repair ",    "Drive  ", "Rotate ",
                                           "Sneak  ",   "Move   ",  "Run    "};
  const Out o{panel, cursor};
  // Any other slot prints nothing at all, and the check comes before the slot array is indexed.
  if (slot < 0 || slot > 1) return;
  const ActionSlot& a = s.slots[slot];
  o.Put(Word(kActions, 21, a.code - 1, "???    "));
  if (!detail) return;
  // The blanks remain when neither branch below has a detail to show, so the progress figures
  // still follow some filler.
  char text[128] = "                     ";  // 21 spaces
  // The slot is checked before it indexes the weapons, and a missing weapon leaves type null. A
  // non-null type therefore proves that both the slot and w can be used below.
  const WeaponInstance* w = s.fire.slot < kSoldierWeaponSlots ? sol_Weapon(s.weapons[s.fire.slot]) : nullptr;
  const WeaponType* type = w ? g_units.Weapon(w->weaponType) : nullptr;
  // Ammunition is shown for the hands only. Code 17, "Drive", is left out, so driving hands fall
  // through to the waypoint detail, as do hands without a known weapon type or with ammunition
  // kind 255.
  if (slot == 1 && a.code != 17 && type && s.fire.ammoKind != 255) {
    static const char* const kKinds[5] = {"AP", "HE", "HT", "SM", "SP"};
    // The unit database keeps no weapon names yet, so the name is left empty.
    const char* name = "";
    // A kind at or past kAmmoKinds has no stock entry to read, so the carried count is then 0.
    const long carried = s.fire.ammoKind < kAmmoKinds ? s.stock[s.fire.slot][s.fire.ammoKind] : 0;
    std::snprintf(text, sizeof text, " %s Ammo:%s(%ld-%ld)  ", name, Word(kKinds, 5, s.fire.ammoKind, "No"),
                  long(w->ammoInClip), carried);
  } else if (s.waypoint != 0) {
    // These values are printed when the side, team or waypoint number leads to no stored waypoint.
    // Waypoint 0 means none and does not get here.
    long wpTile = -1, wpElement = 255;
    // A side above 1 reads side 0's teams, which keeps the index within the two sides.
    const auto& teams = g_units.teams[s.side > 1 ? 0 : s.side];
    if (s.team >= 0 && size_t(s.team) < teams.size() && s.waypoint > 0 && s.waypoint < kTeamWaypoints) {
      wpTile = teams[size_t(s.team)].waypoints[s.waypoint].tile;
      wpElement = teams[size_t(s.team)].waypoints[s.waypoint].element;
    }
    std::snprintf(text, sizeof text, " WP %d, Map %d, Elem %d", int(s.waypoint), int(wpTile), int(wpElement));
  }
  o.Fmt("%s %ld of %ld    ", text, long(a.elapsed), long(a.duration));
}

void sim_MonitorGoal(const Goal* goal, MonitorPanel* panel, int32_t* cursor) {
  const Out o{panel, cursor};
  // The null test must come before the flags are read.
  if (!goal) return o.Put("NONE");
  if (!(goal->flags & kGoalValid)) return o.Put("INVD");
  // located tells whether form holds two %ld places. Forms without them are sent as plain text,
  // the others through Fmt with the block's column and row.
  struct Tag {
    int32_t type;
    const char* form;
    bool located;
  };
  static const Tag kTags[] = {{1, "TM %ld, %ld", true}, {2, "SM %ld, %ld", true}, {3, "WT", false},
                              {4, "FU %ld, %ld", true}, {5, "FS %ld, %ld", true}, {6, "HN %ld, %ld", true},
                              {7, "AB", false},         {8, "CM", false},         {12, "SF %ld, %ld", true}};
  for (const Tag& t : kTags) {
    if (t.type != goal->type) continue;
    if (!t.located) return o.Put(t.form);
    // A goal of a located type may have no location; column and row then print as -1.
    const long column = goal->location ? goal->location->blockColumn : -1;
    const long row = goal->location ? goal->location->blockRow : -1;
    return o.Fmt(t.form, column, row);
  }
  // Reached by valid goals whose type is not in the table, such as 9, 10 or 11.
  o.Put("??");
}

void sim_MonitorTeamOrder(const TeamOrder& order, MonitorPanel* panel, int32_t* cursor) {
  struct Name {
    int32_t code;
    const char* word;
  };
  static const Name kOrders[] = {{1, "Rest at "},       {2, "Rout to "},  {3, "Break "},    {4, "Hide at "},
                                 {5, "Take Cover at "}, {6, "Observe "},  {7, "Smoke at "}, {10, "Sneak to "},
                                 {11, "Defend at "},    {13, "Move to "}, {14, "Attack "},  {15, "Run to "},
                                 {16, "Assault "}};
  const Out o{panel, cursor};
  // The codes in the table are distinct, so at most one word is printed. An order code that is not
  // listed, such as 8, 9 or 12, prints no word but may still get a target or position below.
  for (const Name& n : kOrders)
    if (n.code == order.code) o.Put(n.word);
  // A target team is looked up only for "Attack" and "Assault", and only when its side and index
  // exist. It then takes the place of the position; otherwise the order's tile is printed, unless
  // that is -1, and an order with neither shows just its word.
  const TeamInstance* target = nullptr;
  if ((order.code == 14 || order.code == 16) && order.targetSide <= 1 && order.targetTeam >= 0 &&
      size_t(order.targetTeam) < g_units.teams[order.targetSide].size())
    target = &g_units.teams[order.targetSide][size_t(order.targetTeam)];
  if (target) {
    o.Put(target->body.name);
    o.Fmt("-%ld", long(target->index));
  } else if (order.tile != -1) {
    sim_MonitorPosition(order.tile, order.element, panel, cursor, 0);
  }
}

void sim_MonitorSoldier(const SoldierInstance& s, MonitorPanel* panel, int32_t* cursor) {
  const Out o{panel, cursor};
  const SoldierBody& b = s.body;
  o.Fmt("Name:         %s (%ld) - P:%ld, I:%ld, L:%ld, E:%ld, BM:%ld  M:%ld     ", b.name, long(s.index),
        long(b.physical), long(b.initiative), long(b.leadership), long(b.experience), long(b.baseMorale),
        long(s.morale));
  o.End();
  o.Put("Lc-Mo-Str-Ld: ");
  sim_MonitorPosition(s.tile, s.element, panel, cursor, 0);
  o.Fmt(" - %3ld - %3ld      ", long(s.morale), long(s.stress));
  o.End();
  o.Put("Hand Action:  ");
  // The action printer leaves its line open, so the single blank after it is what closes the line.
  sim_MonitorActionSlot(s, 1, 1, panel, cursor);
  o.Put(" ", 1);
  o.Put("Leg Action:   ");
  sim_MonitorActionSlot(s, 0, 1, panel, cursor);
  o.Put(" ", 1);
  // Morale state, condition and health are counted from 1, hence the - 1 at their look-ups, while
  // stance further down is counted from 0. A value outside its table prints nothing.
  static const char* const kMorale[7] = {"Routed ", "Panicky", "Broken ", "Normal ", "Heroic ", "Fanatic", "Berserk"};
  static const char* const kCondition[5] = {"Good      ", "Suppressed", "Pinned    ", "Cowered   ", "Stunned   "};
  o.Put("Cond-Stat:    ");
  o.Put(Word(kMorale, 7, s.moraleState - 1, ""));
  // holdCounters packs two counts of four bits. The high half is shown after the morale word and
  // the low half after the condition, so 0x35 prints (3) and then (5).
  o.Fmt(" (%d) - ", int((s.holdCounters >> 4) & 0x0F));
  o.Put(Word(kCondition, 5, s.condition - 1, ""));
  o.Fmt(" (%d)      ", int(s.holdCounters & 0x0F));
  o.End();
  static const char* const kHealth[4] = {"Healthy    ", "Wounded  ", "Incapped ", "Dead       "};
  static const char* const kStance[3] = {"Prone   ", "Crouched", "Standing"};
  o.Put("Hlt-Stn-Fac:  ");
  o.Put(Word(kHealth, 4, s.health - 1, ""));
  o.Put(" - ");
  o.Put(Word(kStance, 3, s.stance, ""));
  o.Put(" - ");
  // Sub-position -1 prints as two blanks, and the last argument closes the line.
  sim_MonitorFacing(s.facing, -1, panel, cursor, 1);
  o.Put("Hand Target:  ");
  sim_MonitorPosition(s.slots[1].targetTile, s.slots[1].targetElement, panel, cursor, 1);
  o.Put("  Fire Info:  ");
  sim_MonitorFireStatus(s.fireStatus, s.fire, panel, cursor, 1);
  o.Put("Leg Mode:     ");
  // Shared by the leg modes that name a place: label, cover position, then a tail of blanks where
  // one is wanted. The line stays open for the End after the switch.
  auto cover = [&](const char* label, const char* tail) {
    o.Put(label);
    sim_MonitorPosition(s.coverTile, s.coverElement, panel, cursor, 0);
    o.Put(tail);
  };
  switch (s.legMode) {
    case 1:
      o.Put("RESTING                   ");
      break;
    case 2:
      cover("MOVING TO ", "        ");
      break;
    case 3:
      o.Put("LOOKING FOR BETTER COVER   ");
      break;
    case 4:
      cover("MOVING TO COVER AT ", "");
      break;
    case 5:
      cover("IN COVER AT ", "");
      break;
    case 6:
      cover("IN BLIND COVER AT ", "");
      break;
    // Takes leg mode 0 and any value above 6.
    default:
      o.Put("WAITING                    ");
      break;
  }
  o.End();
  o.Fmt("Value %ld    ", long(s.value));
  o.End();
  o.Fmt("Enc-Fat-En:   %3ld (%3ld) - %3ld (%ld) - ", long(s.encumbrance), long(s.load), long(s.fatigue),
        long(s.exertion));
  FacingBits(o, s.coverFacingMask);
  o.Put("      ", 1);
  CoverLines(o, s.cover, s.protection);
}

void sim_MonitorVehicle(const VehicleInstance& v, MonitorPanel* panel, int32_t* cursor) {
  const Out o{panel, cursor};
  // As with teams, a side above 1 is read as side 0 to stay within the array.
  const auto& soldiers = g_units.soldiers[v.side > 1 ? 0 : v.side];
  // Gives null for a post whose index is negative or past the end of the side's soldier list, so
  // callers must test the result before using it.
  auto crewAt = [&](int post) -> const SoldierInstance* {
    const int16_t i = v.crew[post];
    return i >= 0 && size_t(i) < soldiers.size() ? &soldiers[size_t(i)] : nullptr;
  };
  // Counts the posts that have a soldier record. Health is not looked at, so wounded and dead crew
  // are counted too.
  long crew = 0;
  for (int p = 0; p < 7; ++p) crew += crewAt(p) ? 1 : 0;
  o.Fmt("Name-Crew-Lc: %s (%ld) - %ld - ", v.body.name, long(v.index), crew);
  sim_MonitorPosition(v.tile, v.element, panel, cursor, 0);
  o.Put("         ", 1);
  o.Put("Move To-Dest: ");
  sim_MonitorPosition(v.driveTile, v.driveElement, panel, cursor, 0);
  o.Put(" - ");
  sim_MonitorPosition(v.destTile, v.destElement, panel, cursor, 0);
  o.Fmt(" (%ld)   ", long(v.driveStep));
  o.End();
  // The instance keeps no separate drive direction; -1 stands for none.
  o.Fmt("Turret Dir: %ld to %ld,  Hull Dir: %ld to %ld,  Drive Dir: %ld      ", long(v.mounts[1].direction),
        long(v.mounts[1].wantedDirection), long(v.mounts[0].direction), long(v.mounts[0].wantedDirection), -1L);
  o.End();
  o.Put("Cond-Drv-Spd: ");
  // The condition is a set of bits. The chain tests the wreck states first and prints a single
  // word, so a burned-out vehicle that also has other bits set shows just "Burned Out". The lesser
  // states in the last branch can appear together, for example "Abandoned Immobilized".
  const uint8_t c = v.condition;
  if (c == 0)
    o.Put("Good        ");
  else if (c & kVehBurnedOut)
    o.Put("Burned Out");
  else if (c & kVehExploded)
    o.Put("Exploded");
  else if (c & kVehBurning)
    o.Put("Burning");
  else if (c & kVehDestroyed)
    o.Put("Destroyed");
  else {
    if (c & kVehAbandoned) o.Put("Abandoned ");
    if (c & kVehImmobilized) o.Put("Immobilized ");
    if (c & kVehMinorDamage) o.Put("Minor");
  }
  static const char* const kDrive[6] = {" - NONE        ", " - REVERSING   ", " - STOPPED     ",
                                        " - MOVING SLOW ", " - MOVING      ", " - MOVING FAST "};
  o.Put(Word(kDrive, 6, v.driveState, ""));
  o.Fmt(" - %ld     ", long(v.speed));
  o.Put("    ", 1);
  static const char* const kPosts[7] = {"Cmdr Action:  ", "Driver Act:   ", "Gunner Act:   ", "Loader Act:   ",
                                        "Assist Act:   ", "Ast Gun Act:  ", "Ast Ld Act:   "};
  static const char* const kHealth[4] = {"Healthy   ", "Wounded   ", "Incapacitated", "Dead      "};
  for (int p = 0; p < 7; ++p) {
    const SoldierInstance* s = crewAt(p);
    if (!s) continue;
    o.Put(kPosts[p]);
    // A post shows an action only if its soldier has a type, is below kIncapacitated and is not in
    // the states from kSoldierCaptive to kSoldierLedOff, both ends included. Otherwise the health
    // word takes its place.
    const bool active = s->body.soldierType != 255 && s->health < kIncapacitated &&
                        !(s->state >= kSoldierCaptive && s->state <= kSoldierLedOff);
    if (active) {
      sim_MonitorActionSlot(*s, 1, 1, panel, cursor);
      o.Put(" - ");
      o.Put(v.crewExposed[p] ? "Exp    " : "Cvd    ", 1);
    } else {
      o.Put(Word(kHealth, 4, s->health - 1, ""), 1);
    }
    // This stands outside the test for an active soldier, so the fire figures are printed for
    // casualties as well.
    if (s->fire.slot <= 2) {
      o.Put("  Fire Info:  ");
      sim_MonitorFireStatus(s->fireStatus, s->fire, panel, cursor, 1);
    }
  }
  CoverLines(o, v.cover, v.extraProtection);
  // The instance keeps no fire directions of its own; -1 stands for none.
  o.Fmt("Fire Dir Turret: %ld,  Hull:  %ld", -1L, -1L);
  o.Fmt("    Threat rating of %ld, dir %ld: ", long(v.threatRating), long(v.threatDirection));
  o.End();
  o.Put("     ", 1);
}

void sim_MonitorTeam(const TeamInstance& t, MonitorPanel* panel, int32_t* cursor) {
  const Out o{panel, cursor};
  o.Put("Team:         ");
  static const char* const kStatus[6] = {nullptr, nullptr, "Prisoner", "Abandoned", "Unknown", "Dead"};
  // An active team is shown by its own name. Other statuses use the table, where 2 to 5 have words
  // and anything above gives "Unknown".
  o.Put(t.status == kTeamActive || t.status == kTeamActive1 ? t.body.name : Word(kStatus, 6, t.status, "Unknown"));
  o.Fmt(" - (%ld)", long(t.index));
  struct Tag {
    int32_t first, last;
    const char* text;
  };
  // Classes are matched by ranges that do not overlap, so at most one tag appears: class 15 lies
  // in 13 to 21 and prints GNC. Class 8 and classes above 38 get no tag.
  static const Tag kTags[] = {{0, 2, " - CMD  "},   {3, 3, " - CRW  "},   {4, 4, " - SNP  "},   {5, 5, " - AT   "},
                              {6, 6, " - REC  "},   {7, 7, " - RFL  "},   {9, 9, " - ASL  "},   {10, 10, " - ENG  "},
                              {11, 11, " - MG   "}, {12, 12, " - MRT  "}, {13, 21, " - GNC  "}, {22, 38, " - TNK  "}};
  for (const Tag& g : kTags)
    if (t.teamClass >= g.first && t.teamClass <= g.last) o.Put(g.text);
  // Cohesion, strength and goals are shown only for a team with an AI record; any other team
  // prints "No Order".
  if (const AiTeam* a = t.ai) {
    o.Fmt("%ld, %ld %ld/%ld/%ld ", long(sim_AiServices().teamBlockColumn(a)), long(sim_AiServices().teamBlockRow(a)),
          long(sim_AiServices().teamCohesion(a)), long(sim_AiServices().teamStrength(a)),
          long(sim_AiServices().teamFullStrength(a)));
    if (t.stressed) o.Put("O");
    // The record keeps no arrival-blocking byte, so "P" never shows.
    if (a->flags & 1u) o.Put("S ");
    // The team's own goal stands before the colon and the head of the AI record's steps after it.
    // Either may be null, which prints as "NONE".
    sim_MonitorGoal(t.goal, panel, cursor);
    o.Put(":");
    sim_MonitorGoal(a->steps, panel, cursor);
    o.Fmt(" LT: %ld          ", long(sim_AiServices().second()));
  } else {
    o.Put("No Order      ");
  }
  o.End();
  // The last figure is bits 24 to 27 of stressBits, so 0x05000000 prints (5). The line stays open
  // for the current order that follows.
  o.Fmt("Num-Cmp-Act:  %ld - %ld  (%d)   ", long(t.membersPresent), long(t.arrivedCount),
        int((t.stressBits >> 24) & 0xF));
  sim_MonitorTeamOrder(t.currentOrder, panel, cursor);
  o.Put("       ", 1);
  o.Put("Orders:       ");
  sim_MonitorTeamOrder(t.newOrder, panel, cursor);
  o.Put("             ", 1);
  o.Put("Alt Orders:   ");
  sim_MonitorTeamOrder(t.fourthOrder, panel, cursor);
  o.Put("             ", 1);
  o.Put("Near-In-Seen: ");
  const TeamAwareness* aware = sim_TeamAwareness(t.side, t.index);
  // Without an awareness record the three indices are -1, and the loop below prints "<None>" for
  // them.
  const int16_t near[3] = {aware ? aware->nearestEnemy : int16_t(-1), aware ? aware->nearestInSight : int16_t(-1),
                           aware ? aware->nearestSeen : int16_t(-1)};
  // The mask keeps the result at 0 or 1 whatever the side value, so it can be used directly as an
  // index here and for the block's fire directions further down.
  const uint8_t enemySide = uint8_t(1 - (t.side & 1));
  for (int i = 0; i < 3; ++i) {
    const auto& enemies = g_units.teams[enemySide];
    // The awareness entry is looked up only for an index that is not negative. An enemy is printed
    // when that entry exists and the index is also within the enemy's team list.
    const TeamAwarenessEnemy* e = near[i] >= 0 ? sim_AwarenessOf(t.side, t.index, near[i]) : nullptr;
    if (e && size_t(near[i]) < enemies.size()) {
      const TeamInstance& q = enemies[size_t(near[i])];
      o.Fmt("%s-%d %ldm to ", q.body.name, int(q.index), long(e->distance));
      sim_MonitorFacing(e->facing, -1, panel, cursor, 0);
      o.Put(" - ");
    } else {
      o.Put(i < 2 ? "<None> - " : "<None>              ");
    }
  }
  o.End();
  o.Put("Scan-Arc-Obs: ");
  sim_MonitorFacing(t.facing, -1, panel, cursor, 0);
  static const char* const kArcs[5] = {" - 0   - ", " - 90  - ", " - 180 - ", " - 270 - ", " - 360 - "};
  static const char* const kVisibility[5] = {"Hidden   ", "Concealed", "Covered  ", "Seen     ", "Exposed  "};
  const TeamStateExtra* extra = team_Extra(t);
  // Arc codes start at 1: 1 is 0 degrees and 5 is 360. A missing extra record counts as 0, so it
  // prints "?" just as an unset arc does.
  o.Put(Word(kArcs, 5, (extra ? extra->scanArc : 0) - 1, " - ?   - "));
  o.Put(Word(kVisibility, 5, t.visibility, "Unknown  "));
  o.Fmt(" (%ld)    - CurWP %d", long(t.exposure), int(t.waypointIndex));
  o.End();
  o.Put("Loc-Dest-Supp: ");
  sim_MonitorPosition(t.tile, t.element, panel, cursor, 0);
  o.Put(" - ");
  sim_MonitorPosition(t.destTile, t.destElement, panel, cursor, 0);
  // The team's tile may give no block. Suppression and the area's fire directions then print as
  // zero and as eight N's.
  const MapBlock* block = sim_BlockOfTile(t.tile);
  o.Fmt(" - %d", int(block && t.side <= 1 ? block->suppression[t.side] : 0));
  o.End();
  o.Put("In-Area-Enmy: ");
  FacingBits(o, t.underFire);
  o.Put(" - ");
  FacingBits(o, block ? block->fire_direction[enemySide] : 0);
  o.Put(" - ");
  FacingBits(o, t.alertMask);
  o.Put("    ");
  o.Fmt("    Exp/Mor: %ld / %ld", long(t.experience), long(t.morale));
  o.End();
  CoverLines(o, t.cover, t.protection);
  o.Put("Stress Bd-Gd: ");
  struct Stress {
    uint32_t mask;
    const char* word;
  };
  // A mask covers a small field of stressBits, and any bit set in the field prints the word. The
  // gaps at 0x700 and 0x30000 are the favourable fields tested after the loop.
  static const Stress kBad[] = {{0x3u, "Gun Attack, "},     {0xCu, "Ambushed,   "},    {0x70u, "Outnumbered,"},
                                {0x3800u, "Tank Attack,"},  {0xC000u, "Encircled,  "}, {0xC0000u, "Exposed,    "},
                                {0x700000u, "Team Loss,  "}};
  bool bad = false;
  // Several troubles can be listed together: 0x14 has a bit in both 0xC and 0x70, so it prints
  // "Ambushed," and "Outnumbered,".
  for (const Stress& b : kBad)
    if (t.stressBits & b.mask) o.Put(b.word), bad = true;
  o.Put(bad ? " - " : "No Problem   - ");
  // Only one favourable word is shown, and outnumbering the enemy comes before ambushing when both
  // fields are set.
  if (t.stressBits & 0x700u)
    o.Put("Outnumber          ");
  else if (t.stressBits & 0x30000u)
    o.Put("Ambushing          ");
  else
    o.Put("Average            ");
  o.End();
  o.Fmt("Cohesion for Team/Side:  %ld / %ld   Command / Leadership:  %ld / %ld    ", long(t.cohesion),
        long(team_SideCohesion(t.side)), long(t.commandLevel), long(t.leadership));
  o.End();
}
