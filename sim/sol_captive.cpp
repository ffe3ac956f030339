// Surrender and captivity. A surrendered soldier keeps his place in the soldier table with state 6;
// his team is led off to the captors' home zone while the enemy holds the ground, and freed when
// his own side comes back near.
#include "sim/sol_captive.h"

#include "data/db.h"
#include "data/game.h"
#include "map/map.h"
#include "sim/com_contest.h"
#include "sim/sim_ai.h"
#include "sim/sim_hook.h"
#include "sim/sim_queue.h"
#include "sim/sim_tick.h"
#include "sim/sol.h"
#include "sim/sol_step.h"
#include "sim/sol_think.h"
#include "sim/team_member.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_state.h"

namespace {

// Turns an active soldier into a prisoner, steers him while captive and takes soldiers off the
// map. Three shared values carry captivity: the soldier's state, his targetTeam (the captor team,
// -1 for none) and his team's current order, which switches between kOrderLedAway and
// kOrderRoutTo. sol_Surrender sets the first two; sol_CaptiveThink then updates captor, order and
// route in that sequence before it starts a step. sol_LeaveBattle reads targetTeam last, to tell a
// man led off from one who got away.
bool Active(const SoldierInstance& s) {
  return s.body.soldierType != 255 && s.health < kIncapacitated && s.state != kSoldierCaptive &&
         s.state != kSoldierLeftMap && s.state != kSoldierLedOff;
}
// Tiles are numbered row by row and contested in blocks of 3 by 3. With 60 columns, tile 425 is
// column 5, row 7, so block (1, 2). A team without a tile, or an empty map, counts as not held.
bool SideHolds(const TeamInstance& t, uint8_t side) {
  const int16_t columns = g_mapHeader.columns;
  if (t.tile < 0 || columns <= 0) return false;
  return COM_IsBlockHeldBySide(int16_t((t.tile % columns) / 3), int16_t((t.tile / columns) / 3), side);
}
int16_t TeamDistance(const TeamInstance& a, const TeamInstance& b) {
  return map_PositionDistance(a.tile, int8_t(a.element), b.tile, int8_t(b.element), 0);
}
// Stress level (bits 24..27) raised to at least 4 and the casualty marks 18..22 set.
void MarkSurrender(TeamInstance& t) {
  // The four-bit level is cleared before 4 goes in, since or-ing 4 onto a level of 3 would give 7.
  // Higher levels stay as they are.
  if (sol_StressLevel(t) < 4) t.stressBits = (t.stressBits & ~(0xFu << 24)) | (4u << 24);
  t.stressBits |= 0x1Fu << 18;
}

}  // namespace

// Integer halves round down: a zone of x 10..13 and y 4..7 on 60 columns gives row 5, column 11,
// tile 311.
int16_t sol_HomeZoneMiddle(uint8_t side) {
  const GameRecord* record = game_Current();
  if (!record || side > 1 || g_mapHeader.columns <= 0) return -1;
  const ExitRect& zone = record->exits[side];
  return int16_t(((zone.y1 + zone.y2) / 2) * g_mapHeader.columns + (zone.x1 + zone.x2) / 2);
}

// Does nothing for a man who is not active, so nobody is tallied twice. captorTeam indexes the
// enemy side's teams; an index outside that list skips only the prisoner tally.
void sol_Surrender(SoldierInstance& soldier, int16_t captorTeam, uint8_t noTeamUpdate) {
  SoldierInstance& s = soldier;
  if (!Active(s)) return;
  for (uint8_t slot = 0; slot <= 3; ++slot)
    if (WeaponInstance* w = sol_Weapon(s.weapons[slot])) sol_DropWeapon(s, *w, slot, 0);
  s.state = kSoldierCaptive;
  s.stance = 2;
  sol_SetRest(s, kBodySlot);
  sol_SetRest(s, kWeaponSlot);
  s.tallies[6] = int16_t(s.tallies[6] + 2);  // the surrender tally
  s.fire.slot = 255;
  s.slots[kWeaponSlot].code = kActionSurrender;
  s.targetTeam = captorTeam;
  const uint8_t enemy = uint8_t(1 - (s.side & 1));
  if (captorTeam >= 0 && size_t(captorTeam) < g_units.teams[enemy].size()) {
    const TeamInstance& captor = g_units.teams[enemy][size_t(captorTeam)];
    if (SoldierInstance* leader = team_SoldierAt(enemy, captor.roles[0]))
      leader->tallies[5] = int16_t(leader->tallies[5] + 1);  // the prisoner tally
  }
  if (!noTeamUpdate) {
    if (TeamInstance* t = sol_TeamOf(s)) {
      TeamInstance& own = *t;
      // The last man takes the whole team into captivity; otherwise he is split off so the rest
      // are not prisoners with him. The marks and the sound cue go to the team looked up before
      // the split.
      if (own.membersPresent <= 1)
        own.status = kTeamPrisoner;
      else
        team_SplitOff(own, s);
      MarkSurrender(own);
      sim_PlaySoundCue(10, &own);
    }
  }
  sim_OnSoldierAction(s.index, s.side, sim_TickState().clock, kWeaponSlot);
}

uint8_t sol_CaptiveThink(SoldierInstance& soldier, int32_t slot) {
  SoldierInstance& s = soldier;
  if (s.state != kSoldierCaptive) return 0;
  TeamInstance* t = sol_TeamOf(s);
  if ((slot & 1) == kWeaponSlot) {
    sol_SetRest(s, kWeaponSlot);
    if (t && t->currentOrder.code == kOrderLedAway) s.slots[kWeaponSlot].code = kActionSurrender;
    return 1;
  }
  if (!t) {
    sol_SetRest(s, kBodySlot);
    return 1;
  }
  const uint8_t enemy = uint8_t(1 - (t->side & 1));
  const bool ledAway = t->currentOrder.code == kOrderLedAway;
  const bool enemyHolds = SideHolds(*t, enemy);
  // A new captor is sought only while the team is routing home over ground its own side does not
  // hold. The first unstressed active enemy team nearer than 40 is taken, not the nearest one.
  if (enemyHolds || !ledAway) {
    if (!SideHolds(*t, t->side) && t->currentOrder.code == kOrderRoutTo) {
      for (const TeamInstance& e : g_units.teams[enemy]) {
        if (e.body.teamType == -1 || e.status != kTeamActive || sol_StressLevel(e) != 0) continue;
        if (TeamDistance(*t, e) >= 40) continue;
        s.targetTeam = e.index;
        break;
      }
    }
  } else {
    // Led away over ground the enemy does not hold, he loses his captor once a steady friendly
    // team, not itself heading home, is nearer than 20.
    for (const TeamInstance& f : g_units.teams[t->side]) {
      if (&f == t || f.body.teamType == -1 || f.status != kTeamActive || sol_StressLevel(f) > 1 ||
          (f.stressBits & kTeamHomewardBit))
        continue;
      if (TeamDistance(*t, f) >= 20) continue;
      s.targetTeam = -1;
      break;
    }
  }

  const bool captor = s.targetTeam >= 0;
  // The route is rebuilt only on a change of captor, an empty route or too little progress;
  // otherwise the existing one is followed.
  if ((!ledAway && captor) || t->waypointCount == 0 || s.coverNoProgress > 2) {
    team_BuildRoute(*t, sol_HomeZoneMiddle(enemy));
    t->currentOrder.code = kOrderLedAway;
    s.coverBestDistance = 999;
  } else if (ledAway && !captor) {
    team_BuildRoute(*t, sol_HomeZoneMiddle(t->side));
    t->currentOrder.code = kOrderRoutTo;
  } else if (s.waypoint >= 0 && s.waypoint < kTeamWaypoints) {
    const Waypoint& w = t->waypoints[s.waypoint];
    // At most one waypoint is passed per think, and the index stays below kTeamWaypoints so that
    // the read below remains inside the array.
    if (map_PositionDistance(s.tile, int8_t(s.element), w.tile, int8_t(w.element), 0) <= 5 &&
        s.waypoint < t->waypointCount && s.waypoint + 1 < kTeamWaypoints)
      ++s.waypoint;
  }
  if (s.waypoint >= 0 && s.waypoint < kTeamWaypoints) {
    const Waypoint& w = t->waypoints[s.waypoint];
    s.coverTile = w.tile;
    s.coverElement = w.element;
  }
  s.legMode = kSeekOnRoute;
  s.moraleState = kMoraleBroken;
  s.condition = kCondCowered;
  s.stance = 2;
  if (t->currentOrder.code == kOrderLedAway) {
    sol_StartStep(s, kActionMove);
    t->status = kTeamPrisoner;
  } else {
    sol_StartStep(s, kActionRun);
  }
  return 1;
}

uint8_t sol_InHomeZone(const SoldierInstance& soldier, int16_t tile) {
  const bool captive = soldier.state == kSoldierCaptive;
  if (!(soldier.health >= kIncapacitated || soldier.moraleState == kMoraleRouted || captive)) return 0;
  const GameRecord* record = game_Current();
  const int16_t columns = g_mapHeader.columns;
  if (!record || tile < 0 || columns <= 0 || soldier.side > 1) return 0;
  // Sides above 1 were refused above, so both forms of the index are 0 or 1. The zone's edges
  // count as inside.
  const ExitRect& zone = record->exits[captive ? 1 - soldier.side : soldier.side];
  const int16_t column = int16_t(tile % columns), row = int16_t(tile / columns);
  return column >= zone.x1 && column <= zone.x2 && row >= zone.y1 && row <= zone.y2 ? 1 : 0;
}

// The state must change before the members are scanned, or the leaving man would himself keep the
// team on the map.
void sol_LeaveBattle(SoldierInstance& soldier) {
  SoldierInstance& s = soldier;
  bool changed = false;
  if (Active(s)) {
    s.state = kSoldierLeftMap;
    changed = true;
  } else if (s.state == kSoldierCaptive && s.health <= kWounded) {
    s.state = s.targetTeam >= 0 ? kSoldierLedOff : kSoldierLeftMap;
    changed = true;
  }
  if (changed) map_ClearOccupant(s.tile, int8_t(s.element), 1);
  TeamInstance* t = sol_TeamOf(s);
  if (!t) return;
  if (t->membersPresent > 0) --t->membersPresent;
  // One active man, or one captive no worse than kWounded, keeps the team in the battle;
  // incapacitated men do not.
  for (int i = 0; i < kTeamMemberSlots; ++i) {
    const SoldierInstance* m = team_SoldierAt(t->side, t->body.members[i]);
    if (!m) continue;
    if (Active(*m) || (m->state == kSoldierCaptive && m->health <= kWounded)) return;
  }
  t->status = kTeamLeftMap;
  sim_ReportTeamResult(t, 11);
  if (t->ai) {
    sim_AiServices().deleteTeam(t->ai);
    // Cleared so that a later call for the same team does not delete the object twice.
    t->ai = nullptr;
  }
  sim_OnTeamMoved(*t);
}
