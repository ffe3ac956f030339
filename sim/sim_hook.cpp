// The simulation's hooks to the display, the network and the AI; team results and team messages.
#include "gen/ids.h"
#include "sim/sim_hook.h"

#include <cstdio>

#include "ai/ai.h"
#include "ai/ai_ui.h"
#include "ai/ai_deploy.h"
#include "ai/ai_start.h"
#include "ai/goal.h"
#include "battleui/log.h"
#include "battleui/battleui.h"
#include "battleui/ui_monitor.h"
#include "battleui/tut.h"
#include "battleui/ord_target.h"
#include "battleui/ord.h"
#include "data/db.h"
#include "data/game.h"
#include "data/setup.h"
#include "map/loc.h"
#include "map/map.h"
#include "map/map_hooks.h"
#include "net/net.h"
#include "render/fx_effect.h"
#include "render/gfx_overlay.h"
#include "render/spr_soldier.h"
#include "render/spr_vehicle.h"
#include "render/view_display.h"
#include "render/view_map.h"
#include "render/view_zoom.h"
#include "shell/app.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/snd.h"
#include "sim/fort.h"
#include "sim/sim.h"
#include "sim/sim_ai.h"
#include "sim/sim_net.h"
#include "sim/sim_ui.h"
#include "sim/sol.h"
#include "sim/veh_foot.h"
#include "sim/sol_fire.h"
#include "sim/sim_queue.h"
#include "sim/sim_tick.h"
#include "sim/team_order.h"
#include "sim/team_query.h"
#include "sim/team_state.h"

namespace {

// Goal result of each team result reason 0..14 (reason 8 depends on the re-evaluate bit).
constexpr int32_t kReasonResult[kTeamResultCount] = {0, 2, 4, 1, 13, 15, 14, 16, 3, 18, 19, 21, 23, 26, 10};
constexpr uint32_t kReevaluateBit = 1u << 23;
constexpr int32_t kReasonFireGoalEnded = 8;
// Reason 11 is handled apart from the others in sim_ReportTeamResult: it touches the goal or the
// AI record but leaves the team's order and waypoints as they are.
constexpr int32_t kReasonLeft = 11;

// Sound number of each cue 0..51; -1 plays nothing.
constexpr int32_t kCueSound[52] = {
    0,  1,  2,  3,  5,  9,  11, 13, 14, 17, 20, 22,  27,  // 0..12
    28, 29, 30, 31, 32, 33, 34, 43, 46, 50, 54, 55,  57,  // 13..25
    58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 70, 72,  73,  // 26..38
    74, 76, 80, 88, 89, 77, -1, 93, 96, 97, 95, 100, 94,  // 39..51
};
constexpr size_t kMessageSize = 256;

// Falls back to side 0 when there is no game setup, so callers need no null check.
uint8_t LocalSide() {
  const GameSetup* setup = game_Setup();
  return setup ? setup->localSide : 0;
}

bool BattleStarted() {
  const GameSetup* setup = game_Setup();
  return setup && setup->battleStarted != 0;
}

bool IsMoveOrder(int32_t code) { return code == kOrderRunTo || code == kOrderMoveTo || code == kOrderSneakTo; }

}  // namespace

// The table is built on the first call and returned by reference, so an entry replaced by one
// caller stays replaced for all later ones. Designated initialisers must keep the declaration
// order of the struct's fields, so a new entry goes in at the matching place.
SimAiServices& sim_AiServices() {
  static SimAiServices s = {
      .tick = ai_Tick,
      .supportKind0Arrived = ai_SupportKind0Arrived,
      .supportKind1Arrived = ai_SupportKind1Arrived,
      .supportKind2Arrived = ai_SupportKind2Arrived,
      .battleStart = ai_BattleStart,
      .second = ai_Second,
      .newTeam = ai_NewTeam,
      .deleteTeam = ai_DeleteTeam,
      .teamInstanceOf = ai_TeamInstanceOf,
      .teamCurrentGoal = ai_TeamCurrentGoal,
      .teamBlockColumn = ai_TeamBlockColumn,
      .teamBlockRow = ai_TeamBlockRow,
      .teamCohesion = ai_TeamCohesion,
      .teamStrength = ai_TeamStrength,
      .teamFullStrength = ai_TeamFullStrength,
      .setTeamStrength = ai_SetTeamStrength,
      .setTeamFullStrength = ai_SetTeamFullStrength,
      .setTeamFacing = ai_SetTeamFacing,
      .addVictoryLocation = ai_AddVictoryLocation,
      .captureVictoryLocation = ai_CaptureVictoryLocation,
      .bestDeployBlock = ai_BestDeployBlock,
      .facingToNearestZone = ai_FacingToNearestZone,
      .goalNextNew = goal_NextNew,
      .goalReport = goal_Report,
      .goalOwner = goal_Owner,
      .goalFacing = goal_Facing,
      .goalPlace = goal_Place,
      .goalCopyWaypoints = goal_CopyWaypoints,
  };
  return s;
}

// Returns a pointer to the element inside g_units, not a copy, so changes made through it change
// the battle's team.
TeamInstance* sim_TeamAt(uint8_t side, int16_t index) {
  if (side > 1 || index < 0) return nullptr;
  auto& teams = g_units.teams[side];
  return size_t(index) < teams.size() ? &teams[size_t(index)] : nullptr;
}

// Reason 8 is decided before the table is read, so its table entry is not used: the bit in
// stressBits picks kResultTypeChanged or kResultFailed. Other reasons index the table, for example
// 2 gives 4 and 11 gives 21. A reason outside 0..14 counts as kResultCancelled.
int32_t sim_GoalResultOfReason(const TeamInstance& team, int32_t reason) {
  if (reason == kReasonFireGoalEnded) return (team.stressBits & kReevaluateBit) ? kResultTypeChanged : kResultFailed;
  return reason >= 0 && reason < kTeamResultCount ? kReasonResult[reason] : kResultCancelled;
}

// Works in two stages: first the goal gets the translated result and the team takes over whatever
// goal goal_Report returns, then the team's own order is ended if nothing speaks for keeping it. A
// team without a goal skips the first stage, but its order can still end.
void sim_ReportTeamResult(TeamInstance* team, int32_t reason) {
  if (!team) return;
  TeamInstance& t = *team;
  const int32_t code = sim_GoalResultOfReason(t, reason);
  if (t.goal) {
    t.goal = goal_Report(t.goal, code);
    if (reason == kReasonLeft) return;
  } else if (reason == kReasonLeft) {
    // With reason 11 and no current goal, the result goes to the AI record's first waypoint goal
    // instead. If it has none either, the record is deleted, and the pointer must be cleared with
    // it because the other hooks test team.ai before using it.
    if (t.ai) {
      if (Goal* first = ai_TeamWaypointGoals(t.ai)) {
        t.goal = goal_Report(first, code);
      } else {
        ai_DeleteTeam(t.ai);
        t.ai = nullptr;
      }
    }
    return;
  }
  // Defend and hide orders outlive any result, since they hold a position and do not finish.
  const int32_t working = t.executingOrder.code;
  if (working == kOrderDefendAt || working == kOrderHideAt) return;
  // Reason 0 in the middle of a route is only a waypoint reached. With waypointCount 3 the order
  // goes on at waypointIndex 2 and ends at waypointIndex 3. Any other reason ends the route at
  // once.
  if (t.waypointIndex < t.waypointCount && reason == 0) return;
  t.waypointCount = 0;
  // A move that was broken off leaves the team ordered to where it stands now. In the other cases
  // the stored destination is kept as the place of the empty order.
  if (reason != 0 && IsMoveOrder(working))
    team_SetOrder(t, kOrderNone, t.tile, t.element, nullptr, 0, 0);
  else
    team_SetOrder(t, kOrderNone, t.destTile, t.destElement, nullptr, 0, 0);
}

// ---- Team hooks ----
// The network forwards here send only on the server of a network game; a single machine and a
// client skip them.

void team_EndFireGoal(TeamInstance& team) {
  // The goal is judged by the order it translates to, so attack and smoke goals are both caught. A
  // null goal translates to kOrderNone and nothing is reported.
  const int32_t order = sim_GoalToTeamOrder(team.goal);
  if (order == kOrderAttack || order == kOrderSmokeAt) sim_ReportTeamResult(&team, kReasonFireGoalEnded);
}

// The tick's name for the waypoint hook.
void team_OnWaypointAdvanced(TeamInstance* team) {
  if (team) sim_OnWaypointReached(*team);
}

void sim_OnWaypointReached(TeamInstance& team) {
  // The report may change the team's goal, order and waypoints, so it comes before the send, and
  // the client receives the team as the report left it.
  if (goal_IsValid(team.goal)) sim_ReportTeamResult(&team, 0);
  if (net_IsServer()) net_SendTeamDelta(&team);
}

void sim_OnTeamStateChanged(TeamInstance& team) {
  const bool inactive = team.status > kTeamActive1 || team.body.teamType == -1;
  if (inactive && team.ai) {
    // The goal has to hear its result while the AI record still exists, so the report precedes the
    // destruction. Clearing the pointer afterwards also makes a second call for the same inactive
    // team skip this block.
    sim_ReportTeamResult(&team, 1);
    if (team.ai) ai_DestroyTeam(team.ai, kRemoveContact);
    team.ai = nullptr;
  }
  if (net_IsServer()) net_SendTeamState(&team);
}

void sim_PushTeamToAi(TeamInstance& team) {
  AiTeam* ai = team.ai;
  if (!ai) return;
  ai_SetTeamStrength(ai, team_StrengthValue(team, 1), team_StrengthValue(team, 0));
  ai_SetTeamCohesion(ai, team.cohesion);
  // A team without extra state is rated 0, as if it had no ammunition.
  const TeamStateExtra* extra = team_Extra(team);
  ai_SetTeamRating(ai, extra ? extra->ammunitionLevel : 0);
  ai_SetTeamMemberCount(ai, team.membersPresent);
}

// A team without a tile is not pushed, so its AI record keeps the last known location. The
// location object is created on the first push that finds none and is reused afterwards.
void sim_PushTeamPositionToAi(TeamInstance& team) {
  AiTeam* ai = team.ai;
  if (!ai || team.tile < 0) return;
  if (!ai->location) ai->location = new MapLocation;
  ai_TeamMoved(ai, team.tile, team.element);
}

void team_SetClass(TeamInstance& team, int32_t teamClass) {
  // The test reads the old class, so it must run before the assignment below. The message goes out
  // whenever class 12 is set anew, even to 12 again, and the cue -1 keeps it silent.
  if (team.teamClass == 12) {
    char text[kMessageSize];
    res_StrCopyN(text, res_GetString(kTextLeftPost), int32_t(kMessageSize) - 1);
    // The last byte is set by hand so that the text is terminated however long the resource string
    // was.
    text[kMessageSize - 1] = 0;
    sim_TeamMessage(&team, text, 2, -1);
  }
  team.teamClass = teamClass;
  if (team.ai) ai_SetTeamType(team.ai, teamClass == 0 ? 17 : 1);
  spr_RepickTeamAnimations(&team);
}

void team_SetAiSplitState(TeamInstance& team, int32_t flag) {
  if (team.ai) ai_SetTeamSplitState(team.ai, flag == 1 ? 1 : 0);
}

void team_SetAiMobility(TeamInstance& team, int32_t value) {
  if (team.ai) ai_SetTeamMobility(team.ai, value);
}

void sim_NotifyTeamAttacked(TeamInstance& firing, TeamInstance* target, int16_t tile) {
  if (!firing.ai) return;
  // A target team without an AI record is not reported at all; the tile is used only when there is
  // no target team.
  if (target) {
    if (target->ai) ai_OnFired(firing.ai, target->ai);
  } else {
    ai_OnFiredAtLocation(firing.ai, tile);
  }
}

// The index test comes first: with waypointCount 3, waypointIndex must be at least 2. After that
// only a move or self-directed goal with a location can still say no, by lying in another block
// than the team's destination. Where that comparison cannot be made, the index alone decides.
bool team_AtRouteEnd(const TeamInstance& team) {
  if (team.waypointIndex < team.waypointCount - 1) return false;
  const Goal* goal = team.ai ? ai_TeamCurrentGoal(team.ai) : nullptr;
  if (!goal || (goal->type != kGoalMove && goal->type != kGoalSelfDirected) || !goal->location) return true;
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0 || team.destTile < 0) return true;
  // A block is 3 by 3 tiles. On a map of 60 columns, tile 1234 is column 34, row 20, which gives
  // block column 11, block row 6.
  const int32_t destColumn = (team.destTile % columns) / 3, destRow = (team.destTile / columns) / 3;
  return goal->location->blockColumn == destColumn && goal->location->blockRow == destRow;
}

void sim_OnTeamChanged(TeamInstance& team) {
  if (net_IsServer()) net_SendTeamState(&team);
}
void sim_OnTeamMoved(TeamInstance& team) {
  if (net_IsServer()) net_SendTeamDelta(&team);
}
void sim_SendTeamIfServer(TeamInstance& team) {
  if (net_IsServer()) net_SendTeamDelta(&team);
}
void sim_RegisterNewTeam(TeamInstance& team) {
  if (net_IsServer()) net_RegisterNewTeam(&team);
}
void sim_SendTeamMark(TeamInstance& team) {
  if (net_IsServer()) net_SendTeamMark(&team);
}

// ---- Soldier, vehicle and weapon hooks ----

void sim_OnSoldierAction(int16_t soldier, uint8_t side, int32_t tick, int32_t slot) {
  SoldierInstance* s = team_SoldierAt(side, soldier);
  if (!s || slot < 0 || slot > 1) return;
  const int32_t action = s->slots[slot].code;
  // For these two actions the state of the team's vehicle is sent as well, and ahead of the
  // soldier's action.
  if (action == 17 || action == 18) {
    if (TeamInstance* team = sim_TeamAt(side, s->team))
      if (VehicleInstance* vehicle = team_VehicleOf(*team); vehicle && net_IsServer()) net_SendVehicleState(vehicle);
  }
  if (net_IsServer()) net_SendSoldierAction(soldier, side, tick, slot);
  // Runs on every machine, not just the server, because each one animates its own display.
  spr_OnSoldierActionChanged(soldier, side, float(tick), slot);
}

// Neither the battle view nor the network mirror keeps a block's suppression value, and the
// simulation does not listen: there is no one to tell.
void sim_NotifyBlockSuppression(int16_t, int16_t) {}

// The tick's name for the action hook.
void sim_OnActionSlot(int16_t soldier, uint8_t side, int32_t clock, int32_t slot) {
  sim_OnSoldierAction(soldier, side, clock, slot);
}

void sim_OnSoldierHealthChanged(SoldierInstance& soldier, int32_t previousHealth, int32_t tick, int32_t flag) {
  TeamInstance* team = sim_TeamAt(soldier.side, soldier.team);
  // Members of a vehicle team get neither the hit message nor the hit animation. A soldier whose
  // team cannot be found still gets both.
  if (!team || !team_IsVehicleTeam(*team)) {
    if (net_IsServer()) net_SendSoldierHit(&soldier, previousHealth, tick, flag);
    spr_StartSoldierHitAnimation(&soldier, previousHealth, float(tick), flag);
  }
  // Judged by the health before the hit, so further hits on a soldier already at kIncapacitated or
  // beyond are not reported to the AI.
  if (previousHealth < kIncapacitated && team && team->ai) ai_OnTeamHit(team->ai);
}

void sim_OnSoldierChanged(SoldierInstance& soldier) {
  if (net_IsServer()) net_SendSoldierState(&soldier);
}
void sim_OnWeaponChanged(WeaponInstance& weapon) {
  if (net_IsServer()) net_SendWeapon(&weapon);
}

void sim_OnVehicleChanged(VehicleInstance& vehicle) {
  if (net_IsServer()) net_SendVehicleState(&vehicle);
  TeamInstance* team = sim_TeamAt(vehicle.side, vehicle.team);
  if (team && team->ai) ai_SetTeamFacing(team->ai, map_FacingOfDirection(vehicle.mounts[0].direction));
}

void sim_OnVehicleStateChanged(VehicleInstance& vehicle, int32_t hitPart, int32_t damageKind) {
  if (net_IsServer()) net_SendVehicleEvent(&vehicle, hitPart, vehicle.condition, damageKind);
  fx_VehicleStateEffect(&vehicle, hitPart, vehicle.condition, damageKind);
}

void sim_OnVehicleCondition(VehicleInstance& vehicle, uint8_t damageKind) {
  // Logged only when the new damage kind is greater than the present condition value: at condition
  // 2, kind 2 stays silent and kind 4 is logged.
  if (damageKind > vehicle.condition) log_VehicleDamageMessage(&vehicle, damageKind);
}

// ---- Map, effect and battle hooks ----

void sim_ShowMapEffect(int32_t effect) {
  fx_ShowMapEffect(effect);
  if (net_IsServer()) net_SendEffect(effect);
}

void sim_OnVictoryLocationChanged(uint8_t side, int32_t location, int32_t state) {
  if (net_IsServer()) net_SendMapPointOwner(side, location, state);
}

void sim_OnTileChanged(int16_t tile, uint8_t redraw, int32_t flag) {
  // The zoomed-out view is repainted only if it exists and a redraw was asked for, but the tile's
  // movement costs are refreshed on every call.
  if (ZoomedOutView* zoomed = view_Zoomed(); zoomed && redraw) zoomed->DrawLocationFlag(tile);
  map_RefreshTileCosts(tile, uint8_t(flag));
}

// Counts the burning tiles of the block that holds the given tile. On a map of 60 columns, tile
// 1234 lies in block 11, 6, so rows 18..20 and columns 33..35 are examined.
void sim_ReportBlockBurning(int16_t tile) {
  const int32_t columns = g_mapHeader.columns;
  if (columns <= 0 || tile < 0 || size_t(tile) >= g_mapTiles.size()) return;
  const int8_t blockColumn = int8_t((tile % columns) / 3), blockRow = int8_t((tile / columns) / 3);
  // The block's centre and its eight places are its nine tiles.
  int32_t burning = 0;
  for (int row = blockRow * 3; row < blockRow * 3 + 3; ++row)
    for (int column = blockColumn * 3; column < blockColumn * 3 + 3; ++column) {
      const size_t t = size_t(row * columns + column);
      // The size check keeps an incomplete last block row from reading past the end of the tile
      // table.
      if (t < g_mapTiles.size() && (g_mapTiles[t].tile_flags & 0x10)) ++burning;
    }
  // Three burning tiles of the nine make the block a hazard. The call is made with false as well,
  // so the mark goes away once the fire has died down to two.
  ai_SetBlockHazard(blockColumn, blockRow, burning > 2);
}

void sim_PlayImpactSoundAt(int16_t tile, uint8_t element) {
  if (tile < 0) return;
  int32_t x = 0, y = 0;
  map_PositionToPixel(tile, int8_t(element), &x, &y);
  snd_PlayAt(kSoundArmourRing, x, y);
}

void sim_AddFortificationMark(uint8_t flag, int16_t tile, uint8_t element, uint8_t direction) {
  if (tile < 0) return;
  int32_t x = 0, y = 0;
  map_PositionToPixel(tile, int8_t(element), &x, &y);
  // A set flag uses item 165 and ignores the direction; otherwise the direction selects the item,
  // for example 3 gives 169.
  gfx_AddOverlayItem(3, flag ? 165 : 166 + direction, -5, x, y);
}

void fort_ShowOverlay(int32_t kind, int16_t tile, uint8_t element, uint8_t facing) {
  sim_AddFortificationMark(kind == 1 ? 1 : 0, tile, element, facing);
}

void sim_NotifyFirstContact() { ai_OnFirstContact(); }
void sim_RunAiPeriodic() { ai_PeriodicUpdate(); }
void sim_ResetAi() { ai_Reset(); }
void sim_OnTick() { net_SendClock(); }

void sim_SendChangedUnits() {
  // Nothing is sent during deployment, nor by a client or a single machine.
  if (!net_IsServer() || sim_TickState().deployment) return;
  for (int side = 0; side < 2; ++side) {
    for (int32_t t = 0; t < g_units.teamCount[side] && size_t(t) < g_units.teams[side].size(); ++t)
      net_SendTeamDelta(&g_units.teams[side][size_t(t)]);
    for (SoldierInstance& s : g_units.soldiers[side]) net_SendSoldierState(&s);
    for (VehicleInstance& v : g_units.vehicles[side]) net_SendChangedVehicle(&v);
  }
  // Weapons sit in one table shared by both sides, so they are sent once, outside the side loop.
  for (WeaponInstance& w : g_units.weapons) net_SendWeapon(&w);
}
// The tick's name for the periodic forward.
void sim_ReportClock() { sim_OnTick(); }

namespace {
// 0 stands for nothing sent yet, so a deadline of 0 is not sent while this is 0.
int32_t g_lastSentEndTime = 0;
}

void sim_SendEndTimeIfChanged() {
  const int32_t end = sim_Deadline();
  if (end == g_lastSentEndTime) return;
  if (net_IsServer()) net_SendDeadline(end);
  // Remembered on machines that send nothing too, so the comparison above works alike everywhere.
  g_lastSentEndTime = end;
}

void sim_ForgetSentEndTime() { g_lastSentEndTime = 0; }

// The tick's name for the end-time forward.
void sim_PublishDeadline() { sim_SendEndTimeIfChanged(); }

namespace {
YieldStatistics g_yield;
}

YieldStatistics& sim_YieldStatistics() { return g_yield; }

// Measures the work between two yield points without the wait inside them, because the reference
// is taken again at the end. With a reference of 1000 and a clock of 1040 the interval is 40; if
// the wait lasts until 1056, the next interval starts there. The first call has no reference and
// counts as 0.
void sim_YieldPoint() {
  const uint32_t now = rnd_Milliseconds();
  g_yield.last = g_yield.reference ? now - g_yield.reference : 0;
  g_yield.total += g_yield.last;
  ++g_yield.count;
  g_yield.average = g_yield.total / g_yield.count;
  const GameRecord* record = game_Current();
  // The frame wait happens only while the battle is running; otherwise the call just updates the
  // statistics.
  if (record && record->resultCode == kResultRunning) {
    app_NoteBusy();
    app_WaitNextFrame();
  }
  g_yield.reference = rnd_Milliseconds();
}

// ---- Messages and cues ----

void sim_TeamMessage(TeamInstance* team, const char* text, int32_t colourClass, int32_t cue) {
  if (!team || !text) return;
  // Teams in status kTeamActive1, teams kept out and messages before the battle starts are dropped
  // entirely, sound included.
  if (team->status == kTeamActive1 || team->body.keptOut == 1 || !BattleStarted()) return;
  const bool local = team->side == LocalSide();
  const bool prisoner = team->status == kTeamPrisoner;
  char prefixed[kMessageSize];
  // Text too long for the buffer is cut here and still terminated. The unprefixed text is passed
  // on at its full length.
  std::snprintf(prefixed, sizeof prefixed, "%s%s", res_GetString(kTextEnemyPrefix), text);
  // The local player reads about his own teams without the prefix, and about enemy teams only once
  // they are prisoners, with it.
  if (local || prisoner) log_PostTeamMessage(team, local ? text : prefixed, colourClass);
  if (net_IsServer()) {
    // The mirror image for the client: a team that is not local here is the client's own and goes
    // without the prefix, while a local team is sent only as a prisoner, with it.
    if (!local)
      net_SendTeamMessage(team, text, colourClass);
    else if (prisoner)
      net_SendTeamMessage(team, prefixed, colourClass);
  }
  sim_PlaySoundCue(cue, team);
}

// The tick's name for team messages (its last argument is a cue as well).
void team_PostMessage(TeamInstance* team, const char* message, int32_t flag, int32_t cue) {
  sim_TeamMessage(team, message, flag, cue);
}

int32_t sim_CueSound(int32_t cue) { return cue >= 0 && cue < 52 ? kCueSound[cue] : -1; }

void sim_PlaySoundCue(int32_t cue, const TeamInstance* team) {
  const int32_t sound = sim_CueSound(cue);
  // A cue of -1, or one without a sound, ends here, which is how callers ask for a silent message.
  if (sound < 0 || !team || team->tile < 0) return;
  int32_t x = 0, y = 0;
  map_PositionToPixel(team->tile, int8_t(team->element), &x, &y);
  snd_PlaySideAt(sound, team->side, x, y);
}

// The message is posted about the enemy vehicle team, not the soldier's, so that sim_TeamMessage
// routes it to that team's owner. Soldiers of vehicle and gun teams cause none.
void sim_ReportArmourTargeted(SoldierInstance& soldier, int16_t enemyTeam) {
  TeamInstance* team = sim_TeamAt(soldier.side, soldier.team);
  if (!team || team_IsVehicleOrGunTeam(*team)) return;
  TeamInstance* enemy = enemyTeam == -1 ? nullptr : sim_TeamAt(uint8_t(1 - soldier.side), enemyTeam);
  // Class 5 teams are judged by the team alone, and only while the vehicle's identified field is
  // 0. The return below keeps them out of the weapon test, so one call never posts two messages.
  if (team->teamClass == 5 && enemyTeam != -1) {
    if (enemy && team_IsVehicleTeam(*enemy)) {
      const VehicleInstance* vehicle = team_VehicleOf(*enemy);
      if (vehicle && vehicle->identified == 0) sim_TeamMessage(enemy, res_GetString(kTextEnemyAntiTankTeam), 1, -1);
    }
    return;
  }
  const uint8_t slot = soldier.fire.slot;
  const WeaponInstance* weapon = slot < kSoldierWeaponSlots ? sol_Weapon(soldier.weapons[slot]) : nullptr;
  const WeaponType* type = weapon ? g_units.Weapon(weapon->weaponType) : nullptr;
  // For other teams the weapon in the soldier's firing slot decides: its type must carry flag 0x20
  // and the enemy must be a vehicle team.
  if (type && enemy && (type->flags & 0x20) && team_IsVehicleTeam(*enemy))
    sim_TeamMessage(enemy, res_GetString(kTextEnemyAntiTankWeapon), 1, -1);
}

MapSimServices& map_SimServices() {
  static MapSimServices s = {
      .battleStarting = sim_BattleStarting,
      .battleSettingUp = sim_BattleSettingUp,
      .yieldPoint = sim_YieldPoint,
      .onTileChanged = sim_OnTileChanged,
      .sideCohesion = team_SideCohesion,
      .battleList = fort_BattleList,
      .elementTypeAt = fort_ElementTypeAt,
      .lineOfSight = team_LineOfSight,
      .fireValueAgainst = team_FireValueAgainst,
      .nextActiveMember = team_NextActiveMember,
      .firepowerAt = sol_FirepowerAt,
      .canStandAt = veh_CanStandAt,
  };
  return s;
}

MapAiServices& map_AiServices() {
  static MapAiServices s = {
      .firstTeam = ai_FirstTeam,
      .nextVictoryLocation = ai_NextVictoryLocation,
      .movementClassOf = ai_MovementClassOf,
      .typeOfMovementClass = ai_TypeOfMovementClass,
      .yieldTimeSlice = ai_YieldTimeSlice,
  };
  return s;
}

MapViewServices& map_ViewServices() {
  static MapViewServices s = {
      .worldOrigin = view_WorldOrigin,
      .pointInView = view_PointInView,
      .drawThickLine = view_DrawThickLine,
  };
  return s;
}

SimNetServices& sim_NetServices() {
  static SimNetServices s = {
      .service = net_Service,
      .flushBundle = net_FlushBundle,
      .periodicUpdate = net_PeriodicUpdate,
      .gateSupportAvailable = net_GateSupportAvailable,
      .syncGameSpeed = net_SyncGameSpeed,
  };
  return s;
}

SimUiServices& sim_UiServices() {
  static SimUiServices s = {
      .dispatchPending = ord_DispatchPending,
      .dropStaleOrders = ord_DropStaleOrders,
      .placeTeamKeepFacing = ord_PlaceTeamKeepFacing,
      .onBarrageVolley = tut_OnBarrageVolley,
      .monitorLine = ui_MonitorLine,
  };
  return s;
}

AiUiServices& ai_UiServices() {
  static AiUiServices s = {
      .postTeamMessage = log_PostTeamMessage,
      .reportOutcome = ord_ReportOutcome,
      .showAirStrike = ord_ShowAirStrike,
      .holdLessonTeamGoal = tut_HoldLessonTeamGoal,
  };
  return s;
}
