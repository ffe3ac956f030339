/*
 * Decides what the server tells its one peer about the battle, and in what form. The simulation
 * calls the net_Send functions, which mostly check the role and the pointer and pass on to a
 * net_Gate function; that one asks whether the peer may be told now, then hands over to a message
 * packer. Soldiers, teams, vehicles and weapons are compared with per-peer shadows, so unchanged
 * ones can be skipped or sent in a shorter form, and net_CreateShadows therefore runs ahead of the
 * full state. Orders travel both ways and share one byte layout between net_WriteOrder and
 * net_ReadOrder. net_InstallServices hooks these functions into the simulation and the battle
 * interface.
 */
#include "net/net_gate.h"

#include "ai/ai.h"
#include "battleui/ord.h"
#include "base/bytes.h"
#include "net/cmsg.h"
#include "ai/goal.h"
#include "battleui/ui_roster.h"
#include "battleui/sel.h"
#include "battleui/ui_services.h"
#include "data/db.h"
#include "data/game.h"
#include "data/setup.h"
#include "net/net.h"
#include "sim/com_contest.h"
#include "sim/sol_weapon.h"
#include "net/net_delta.h"
#include "net/net_link.h"
#include "net/net_msg.h"
#include "net/smsg.h"
#include "render/fx_effect.h"
#include "render/gfx_drawlist.h"
#include "render/spr_soldier.h"
#include "render/spr_vehicle.h"
#include "sim/readout.h"
#include "sim/sim.h"
#include "net/net.h"
#include "sim/com_contest.h"
#include "sim/sol_weapon.h"
#include "sim/sim_effect.h"
#include "sim/sim_support.h"
#include "sim/sim_tick.h"
#include "sim/sol.h"
#include "sim/sol_think.h"
#include "sim/team_query.h"
#include "sim/team_state.h"

namespace {
PeerRecord* Peer() { return net_Peer(); }

bool Connected() { return net_IsServer() && Peer()->connection != nullptr; }

// Without a set-up this is false, which net_DeploymentRuleApplies takes as deployment.
bool BattleStarted() {
  const GameSetup* s = game_Setup();
  return s && s->battleStarted;
}

// True for a vehicle or gun team that has a vehicle to its name: 255 in body.vehicle stands for
// none, and the lookup must succeed as well.
bool CrewedWeapon(const TeamInstance& team) {
  return team_IsVehicleOrGunTeam(team) && team.body.vehicle != 255 && team_VehicleOf(team) != nullptr;
}

// The soldier or team under the peer's stored hover or selection, checked against the arrays.
TeamInstance* StoredTeam(uint8_t side, int16_t index) {
  // The index has to lie below both the live team count and the array's size. An index of -1 or a
  // side of 255 gives null, which callers take as no team.
  if (side > 1 || index < 0 || index >= g_units.teamCount[side] || size_t(index) >= g_units.teams[side].size())
    return nullptr;
  return &g_units.teams[side][size_t(index)];
}

// During deployment the whole record goes without any comparison. Otherwise the comparison
// decides: a negative result asks for the full record, zero sends nothing, and a positive one
// sends a delta with the two masks.
void SendSoldierBy(SoldierInstance& soldier, bool deployment, uint8_t slot) {
  if (deployment) {
    smsg_SoldierFull(Peer(), soldier, 255);
    return;
  }
  // Refreshed first, so that the comparison sees the present values and not those of the last
  // send.
  net_SoldierDerivedValues(soldier, Peer());
  uint32_t masks[2];
  const int32_t n = net_CompareSoldier(soldier, Peer()->peerIndex, masks);
  if (n < 0)
    smsg_SoldierFull(Peer(), soldier, slot);
  else if (n > 0)
    smsg_SoldierDelta(Peer(), soldier, slot, n, masks[0], masks[1]);
}

// Follows the same three-way choice as SendSoldierBy, with three masks in place of two.
void SendTeamBy(TeamInstance& team, bool deployment) {
  if (deployment) {
    smsg_TeamFull(Peer(), team);
    return;
  }
  net_TeamDerivedValues(team, Peer());
  uint32_t masks[3];
  const int32_t n = net_CompareTeam(team, Peer()->peerIndex, masks);
  if (n < 0)
    smsg_TeamFull(Peer(), team);
  else if (n > 0)
    smsg_TeamDelta(Peer(), team, n, masks[0], masks[1], masks[2]);
}

void SendVehicleFull(VehicleInstance& vehicle) {
  // The layout is noted for this peer when the packer reports success. After a failed send it
  // still counts as changed, so net_GateVehicle tries the full record again.
  if (smsg_VehicleFull(Peer(), vehicle)) net_CopyVehicleLayout(Peer()->peerIndex, vehicle.side, vehicle.index);
}

// The side cohesion values the client was last sent.
int32_t g_sentBattleState[2] = {-1, -1};

void SendBattleStateNow(int32_t value0, int32_t value1) {
  // Returning here leaves g_sentBattleState alone, so values that were not sent are not taken for
  // known to the client.
  if (!Connected()) return;
  smsg_BattleState(Peer(), value0, value1);
  g_sentBattleState[0] = value0;
  g_sentBattleState[1] = value1;
}

// Sends soldiers, teams, vehicles and weapons in that order, then the cohesion values and the
// completion message. The gate is asked again for each side, so that unit records stop at the next
// group if it closes on the way.
void FullStateUnits() {
  for (int side = 0; side < 2 && net_UnitGateOpen(); ++side)
    for (SoldierInstance& s : g_units.soldiers[side]) smsg_SoldierFull(Peer(), s, 255);
  for (int side = 0; side < 2 && net_UnitGateOpen(); ++side)
    for (int32_t t = 0; t < g_units.teamCount[side] && size_t(t) < g_units.teams[side].size(); ++t)
      smsg_TeamFull(Peer(), g_units.teams[side][size_t(t)]);
  for (int side = 0; side < 2 && net_UnitGateOpen(); ++side)
    for (VehicleInstance& v : g_units.vehicles[side]) SendVehicleFull(v);
  if (net_UnitGateOpen())
    for (WeaponInstance& w : g_units.weapons) smsg_Weapon(Peer(), w);
  SendBattleStateNow(team_ComputeSideCohesion(0), team_ComputeSideCohesion(1));
  smsg_StateComplete(Peer());
}
}  // namespace

// The gate for unit data: a connected peer, its permission flag from net_SetBattleSendFlag, and an
// active battle. Messages that must also pass outside the battle test Connected alone.
bool net_UnitGateOpen() { return Connected() && (Peer()->flags & kPeerMaySendBattle) && sim_IsBattleActive(); }

// Holds until the battle starts, and after that while this side has begun and the other has not.
// As long as it holds, net_GateSoldier, net_GateTeam and net_GateVehicle send full records.
bool net_DeploymentRuleApplies() {
  const NetSessionState* st = net_State();
  return !BattleStarted() || (st->thisSideBegan && !st->otherSideBegan);
}

void net_SoldierDerivedValues(SoldierInstance& soldier, const PeerRecord* peer) {
  const uint8_t inHand = soldier.fire.slot;
  if (inHand < kSoldierWeaponSlots) {
    // A negative weapon index reads pool entry 0 instead of being skipped.
    const int16_t entry = soldier.weapons[inHand] < 0 ? 0 : soldier.weapons[inHand];
    if (size_t(entry) < g_units.weapons.size()) {
      // When the entry gives no value, syncWeaponValue keeps what it held before; a type of 0 is
      // passed over just like -1.
      const WeaponInstance& w = g_units.weapons[size_t(entry)];
      // The weapon's class -1 marks a free pool entry: it gives no value.
      if (w.weaponType > 0) soldier.syncWeaponValue = int8_t(w.lastFired);
    }
  }
  soldier.syncRounds = int16_t(sol_AmmoLeft(soldier));
  soldier.statusIcon = COM_SoldierStatusIcon(soldier, sol_TeamOf(soldier));
  // The outline colour depends on who is looking, so it is worked out for this peer's index, and
  // only while the peer has this marker mode on. Otherwise the old colour stays.
  if (peer && peer->markerModeB) {
    if (TeamInstance* team = sol_TeamOf(soldier))
      soldier.outlineColour =
          uint16_t(gfx_UnitMarkerColour(team, spr_GetSoldierSprite(soldier.index, soldier.side), peer->peerIndex));
  }
  soldier.statusCode = sol_StatusCode(soldier);
}

void net_TeamDerivedValues(TeamInstance& team, const PeerRecord* peer) {
  // The three goal fields are left as they were until the other side has begun.
  if (net_State()->otherSideBegan) {
    Goal* goal = team.ai ? ai_TeamCurrentGoal(team.ai) : nullptr;
    if (goal) {
      const int32_t type = goal_Type(goal);
      // A goal of type 5 with the smoke flag is shown as 13; without the flag it stays 5, and
      // other types pass unchanged.
      team.shownGoalType = type == 5 && goal_SmokeFlag(goal) ? 13 : type;
      team.speed = goal_Speed(goal);
      team.ordered = goal_IsOrdered(goal);
    } else {
      team.shownGoalType = -1;
      team.speed = 3;
      team.ordered = 1;
    }
  }
  // Before the battle starts the icon shows the team's order; afterwards it shows its combat
  // status.
  team.netStatusIcon = int16_t(BattleStarted() ? COM_TeamStatusIcon(team) : ui_TeamOrderIcon(&team));
  team.hasAmmunition = team_HasAmmunition(team);
  if (peer && peer->markerModeA) team.markerColour = uint16_t(gfx_UnitMarkerColour(&team, nullptr, peer->peerIndex));
  team.fireKind8 = team_WeaponForFireKind(team, 8, nullptr, 1) ? 1 : 0;
}

void net_GateSoldier(SoldierInstance& soldier) {
  if (net_UnitGateOpen()) SendSoldierBy(soldier, net_DeploymentRuleApplies(), 255);
}
// Passes over the deployment rule, so the soldier is compared even before the battle starts and
// may send nothing. The slot goes along with the message; callers without a particular slot pass
// 255.
void net_GateSoldierAction(SoldierInstance& soldier, uint8_t slot) {
  if (net_UnitGateOpen()) SendSoldierBy(soldier, false, slot);
}
void net_GateTeam(TeamInstance& team) {
  if (net_UnitGateOpen()) SendTeamBy(team, net_DeploymentRuleApplies());
}
void net_GateTeamDelta(TeamInstance& team) {
  if (net_UnitGateOpen()) SendTeamBy(team, false);
}

void net_GateVehicle(VehicleInstance& vehicle) {
  if (!net_UnitGateOpen()) return;
  const PeerRecord* peer = Peer();
  // The index test matters because -1 stands for no team: without it, a peer hovering over nothing
  // on this side would match a vehicle whose team is also -1.
  const bool hovered =
      peer->hoverSide == vehicle.side && peer->hoverTeamIndex >= 0 && peer->hoverTeamIndex == vehicle.team;
  // The short update needs all three: not hovered, past deployment, and a layout unchanged for
  // this peer. If one fails, the full record goes, which also renews the stored layout.
  if (!hovered && !net_DeploymentRuleApplies() &&
      net_VehicleLayoutChanged(peer->peerIndex, vehicle.side, vehicle.index) == 0)
    smsg_VehicleUpdate(Peer(), vehicle);
  else
    SendVehicleFull(vehicle);
}

void net_GateWeapon(WeaponInstance& weapon) {
  // Weapons have no delta form and ignore the deployment rule: a difference sends the whole entry,
  // and no difference sends nothing.
  if (net_UnitGateOpen() && net_CompareWeapon(weapon, Peer()->peerIndex) != 0) smsg_Weapon(Peer(), weapon);
}

void net_GateTeamRefresh(TeamInstance& team) {
  if (net_UnitGateOpen()) smsg_TeamRefresh(Peer(), team);
}

void net_GateBattleState(int32_t value0, int32_t value1) {
  if (net_UnitGateOpen()) SendBattleStateNow(value0, value1);
}

void net_SendChangedBattleState() {
  if (!net_IsServer() || !sim_IsSimulationRunning()) return;
  // The values the simulation last worked out; asking it to compute them again would change them.
  const int32_t value0 = team_SideCohesion(0), value1 = team_SideCohesion(1);
  // g_sentBattleState moves on only when the message really goes, so a change met by a closed gate
  // still differs at the next call and is sent then.
  if (value0 != g_sentBattleState[0] || value1 != g_sentBattleState[1]) net_GateBattleState(value0, value1);
}

void net_GateTeamMark(const TeamInstance& team) {
  if (Connected()) smsg_TeamMark(Peer(), team);
}

void net_GateSoldierHit(const SoldierInstance& soldier, int32_t kind, int32_t start, int32_t type) {
  if (net_UnitGateOpen()) smsg_SoldierHit(Peer(), soldier, kind, start, type);
}
void net_GateVehicleEvent(const VehicleInstance& vehicle, int32_t value, uint8_t previous, uint8_t now) {
  if (net_UnitGateOpen()) smsg_VehicleEvent(Peer(), vehicle, value, previous, now);
}
void net_GateEffect(int32_t index) {
  if (net_UnitGateOpen()) smsg_Effect(Peer(), index);
}
void net_GateTileEffect(const TileEffect& effect) {
  if (net_UnitGateOpen()) smsg_TileEffect(Peer(), effect);
}
void net_GateTeamMessage(const TeamInstance& team, const char* text1, const char* text2, int32_t tag, int32_t kind) {
  if (net_UnitGateOpen()) smsg_TeamMessage(Peer(), team, text1, text2, tag, kind);
}
void net_GateOrder(const OrderRecord& record) {
  if (net_UnitGateOpen()) smsg_Order(Peer(), record);
}
void net_GateOrderRemove(int8_t side, int16_t teamIndex, int32_t finished) {
  if (net_UnitGateOpen()) smsg_OrderRemove(Peer(), side, teamIndex, finished);
}
void net_GateOrderUpdate(int16_t teamIndex, int8_t side, int32_t goalType, int32_t code, int32_t quiet) {
  if (net_UnitGateOpen()) smsg_OrderUpdate(Peer(), teamIndex, side, goalType, code, quiet);
}
void net_GateClock() {
  if (!net_UnitGateOpen()) return;
  PeerRecord* peer = Peer();
  smsg_Clock(peer, sim_TickState().clock, team_ComputeSideCohesion(0), team_ComputeSideCohesion(1));
  // Raised once for each clock handed to the packer; a closed gate returns earlier and adds
  // nothing.
  peer->unackedClocks += 1;
}

// The battle-end data goes once the battle has stopped being active, where a unit gate would drop
// it: these two gates ask for the connection only (the battle's own owner changes pass the unit
// gate in net_SendMapPointOwner).
void net_GateMapPointOwner(uint8_t point, uint8_t owner) {
  if (Connected()) smsg_MapPointOwner(Peer(), point, owner);
}
void net_GateCampaignState() {
  if (Connected()) smsg_CampaignState(Peer());
}

void net_GateSound(int32_t type, int32_t side, int32_t x, int32_t y) {
  if (Connected()) smsg_Sound(Peer(), type, side, x, y);
}
void net_GateEffectValue(int32_t x, int32_t y, float angle, int32_t length) {
  if (Connected()) smsg_EffectValue(Peer(), x, y, angle, length);
}
void net_GateBattleRosterSoldier(const SoldierRecord& entry, uint8_t side, int16_t index) {
  if (Connected()) smsg_BattleRosterSoldier(Peer(), entry, side, index);
}
void net_GateBattleDataEnd() {
  if (Connected()) smsg_BattleDataEnd(Peer());
}
void net_GateAirStrike(int32_t x, int32_t y, int32_t heading) {
  if (Connected()) smsg_AirStrike(Peer(), x, y, heading);
}
void net_GateStrategicTurn(const uint8_t* block) {
  if (Connected()) smsg_StrategicTurn(Peer(), block);
}
void net_GateGameSetup() {
  if (Connected()) smsg_GameSetup(Peer());
}

// The packers check the connection themselves.
void net_GateGroupsReady() { smsg_GroupsReady(Peer()); }
void net_GateBattleBegun() { smsg_BattleBegun(Peer()); }
void net_GateCeasefire(uint8_t side, uint8_t kind) { smsg_Ceasefire(Peer(), side, kind); }
void net_GateGameStart() { smsg_GameStart(Peer()); }

// Sends the full state once per peer: kPeerFullStateSent turns further calls away. The unit counts
// go ahead of the records that they cover, and the shadows are made before FullStateUnits, whose
// vehicle sends already store a layout under this peer's index.
void net_SendFullState() {
  PeerRecord* peer = Peer();
  if (!Connected() || !(peer->flags & kPeerMaySendBattle) || (peer->flags & kPeerFullStateSent)) return;
  net_Trace("******* Sending Team Data\n");
  smsg_UnitCounts(peer);
  net_CreateShadows(peer->peerIndex);
  FullStateUnits();
  peer->flags |= kPeerFullStateSent;
}

// Does not look at kPeerFullStateSent, so it can repeat the full state on request.
// kPeerSkipUnitCounts holds for one call: it leaves out the counts and is then cleared.
void net_SendFullStateTo(PeerRecord* peer) {
  if (!peer || peer != Peer() || !Connected() || !sim_IsBattleActive()) return;
  if (!(peer->flags & kPeerSkipUnitCounts)) smsg_UnitCounts(peer);
  net_CreateShadows(peer->peerIndex);
  FullStateUnits();
  peer->flags &= ~kPeerSkipUnitCounts;
  peer->flags |= kPeerFullStateSent;
}

void net_SendTeamFacing(TeamInstance& team) {
  if (!net_IsServer()) return;
  net_GateTeam(team);
  if (CrewedWeapon(team))
    if (VehicleInstance* v = team_VehicleOf(team)) net_GateVehicle(*v);
  for (int16_t member : team.body.members)
    if (SoldierInstance* s = team_SoldierAt(team.side, member)) net_GateSoldier(*s);
  // The refresh comes last, after the team, its vehicle and its members have been through their
  // own gates.
  net_GateTeamRefresh(team);
}

void net_ResendClientTeams(PeerRecord* peer) {
  const GameSetup* s = game_Setup();
  if (!peer || !s || !net_UnitGateOpen()) return;
  // The client plays the side the server does not: a localSide of 0 gives 1, and anything else
  // gives 0.
  const uint8_t side = s->localSide == 0 ? 1 : 0;
  for (int32_t t = 0; t < g_units.teamCount[side] && size_t(t) < g_units.teams[side].size(); ++t)
    SendTeamBy(g_units.teams[side][size_t(t)], false);
}

void net_ResendClientSoldiers(PeerRecord* peer) {
  const GameSetup* s = game_Setup();
  if (!peer || !s || !net_UnitGateOpen()) return;
  const uint8_t side = s->localSide == 0 ? 1 : 0;
  // The deployment flag is false, so each soldier is compared and unchanged ones send nothing;
  // net_ResendClientTeams does the same for teams.
  for (SoldierInstance& soldier : g_units.soldiers[side]) SendSoldierBy(soldier, false, 255);
}

void net_SendTeamMembers(TeamInstance& team, PeerRecord* peer) {
  if (!peer || !net_UnitGateOpen()) return;
  for (int16_t member : team.body.members)
    if (SoldierInstance* s = team_SoldierAt(team.side, member)) SendSoldierBy(*s, false, 255);
}

// A null peer means the session's own peer record.
void net_SetBattleSendFlag(PeerRecord* peer) { (peer ? peer : Peer())->flags |= kPeerMaySendBattle; }

// ---- the session's battle services ----

void net_FlushBundle() {
  PeerRecord* peer = Peer();
  if (!net_IsServer() || !peer->bundle) return;
  if (peer->bundleLength > 0) smsg_Bundle(peer, peer->bundleLength, reinterpret_cast<const uint8_t*>(peer->bundle));
  // The length and the write pointer are rewound together, after the bundle has been sent. If one
  // were left behind, the next message would be stored at a place that does not match the length.
  peer->bundleLength = 0;
  peer->bundleWrite = reinterpret_cast<uint8_t*>(peer->bundle);
}

// Keeps the two teams the client is looking at up to date. Teams and members go through the
// comparison, while their vehicles are sent whole on every call.
void net_PeriodicUpdate() {
  if (!net_IsServer() || !net_UnitGateOpen()) return;
  PeerRecord* peer = Peer();
  TeamInstance* hovered = StoredTeam(peer->hoverSide, peer->hoverTeamIndex);
  if (hovered) {
    net_GateTeamDelta(*hovered);
    if (VehicleInstance* v = team_VehicleOf(*hovered)) smsg_VehicleFull(peer, *v);
  }
  if (TeamInstance* selected = StoredTeam(peer->selectedTeamSide, peer->selectedTeamIndex)) {
    // A team both hovered and selected was compared just above, so it is not compared again. Its
    // members still follow, because selection sends them and hovering does not.
    if (selected != hovered) net_GateTeamDelta(*selected);
    net_SendTeamMembers(*selected, peer);
    if (VehicleInstance* v = team_VehicleOf(*selected)) smsg_VehicleFull(peer, *v);
  }
}

void net_SendSound(int32_t type, int32_t side, int32_t x, int32_t y) {
  if (net_IsServer()) net_GateSound(type, side, x, y);
}

void net_SendBattleEnd() {
  if (Connected()) smsg_BattleEnd(Peer());
}

void net_SendCeasefire(uint8_t side, int16_t kind) {
  if (net_IsServer()) net_GateCeasefire(side, uint8_t(kind));
}

// The block passed in is ignored; the figures come from the current game's battle data, taken for
// the client's side.
void net_GateSupportAvailable(const SupportBlock*) {
  const GameSetup* s = game_Setup();
  const GameRecord* record = game_Current();
  if (!Connected() || !s || !record) return;
  const uint8_t side = s->localSide == 0 ? 1 : 0;
  const BattleData& bd = record->battle;
  smsg_SupportAvailable(Peer(), bd.air_available[side], bd.barrage_available[side], bd.heavy_available[side]);
}

// ---- the simulation's forwards ----

void net_SendSoldierState(SoldierInstance* soldier) {
  if (soldier && net_IsServer()) net_GateSoldier(*soldier);
}

void net_SendSoldierAction(int16_t soldier, uint8_t side, int32_t, int32_t slot) {
  // The slot indexes the soldier's action slots below, so anything but 0 or 1 is turned away
  // before that read.
  if (!net_IsServer() || slot < 0 || slot > 1) return;
  SoldierInstance* s = team_SoldierAt(side, soldier);
  // A change to Rest sends nothing; the tick's sweep of changed soldiers carries where it stopped.
  if (!s || s->slots[slot].code == 1) return;
  net_GateSoldierAction(*s, uint8_t(slot));
}

void net_SendSoldierHit(SoldierInstance* soldier, int32_t previousHealth, int32_t tick, int32_t flag) {
  // The arguments change names on the way, so their order is what counts: previousHealth arrives
  // as kind, tick as start and flag as type.
  if (soldier && net_IsServer()) net_GateSoldierHit(*soldier, previousHealth, tick, flag);
}

// Runs against the usual direction: in a network game the client reports its scan direction to the
// server, and on a server nothing is sent.
void net_SendScanDirection(TeamInstance* team) {
  const GameSetup* s = game_Setup();
  if (team && s && s->network && net_IsClient()) cmsg_NewScanDirection(*team);
}

void net_SendTeamMark(TeamInstance* team) {
  if (!team || !net_IsServer()) return;
  // The mark is brought up to date on the server even when no client is connected to hear of it.
  team->mark = team->abandonedVehicle;
  net_GateTeamMark(*team);
}

void net_SendTeamState(TeamInstance* team) {
  if (team && net_IsServer()) net_GateTeam(*team);
}

void net_SendTeamDelta(TeamInstance* team) {
  if (team && net_IsServer()) net_GateTeamDelta(*team);
}

void net_SendVehicleState(VehicleInstance* vehicle) {
  if (vehicle && net_IsServer()) net_GateVehicle(*vehicle);
}

void net_SendChangedVehicle(VehicleInstance* vehicle) {
  // The gate comes before the comparison because net_VehicleUpdateChanged also renews the shadow.
  // Asked behind a closed gate, it would record a change the client had not been sent.
  if (!vehicle || !net_IsServer() || !net_UnitGateOpen()) return;
  // Both are asked, so that the update's shadow keeps up when the crew or weapons changed too.
  const bool moved = net_VehicleUpdateChanged(*vehicle, Peer()->peerIndex);
  if (moved || net_VehicleLayoutChanged(Peer()->peerIndex, vehicle->side, vehicle->index)) net_GateVehicle(*vehicle);
}

void net_SendVehicleEvent(VehicleInstance* vehicle, int32_t hitPart, uint8_t condition, int32_t damageKind) {
  if (vehicle && net_IsServer()) net_GateVehicleEvent(*vehicle, hitPart, condition, uint8_t(damageKind));
}

void net_SendWeapon(WeaponInstance* weapon) {
  if (weapon && net_IsServer()) net_GateWeapon(*weapon);
}

void net_SendTeamMessage(TeamInstance* team, const char* text, int32_t colourClass) {
  // The team's name travels as the first text and the message itself as the second, with a tag of
  // 0.
  if (team && net_IsServer()) net_GateTeamMessage(*team, team->body.name, text, 0, colourClass);
}

void net_SendEffect(int32_t effect) {
  if (net_IsServer()) net_GateEffect(effect);
}

NetPacket net_PackTileEffect(const TileEffect& e) {
  // Fields start at offset 4, leaving the first four bytes to net_Packet. The last one, a 32-bit
  // value at 16, ends exactly at the length of 20; byte 7 is not filled, so that the effect sits
  // at 8.
  NetPacket p = net_Packet(SM_TILE_EFFECT, 20);
  le::PutI16(p.data + 4, e.tile);
  p.data[6] = e.element;
  le::PutI32(p.data + 8, e.effect);
  p.data[12] = e.level;
  p.data[13] = e.burn;
  p.data[14] = e.guardedBurn;
  p.data[15] = e.crater;
  le::PutI32(p.data + 16, e.dueTick);
  return p;
}

void net_SendTileEffect(const TileEffect& effect) {
  if (net_IsServer()) net_GateTileEffect(effect);
}

void net_SendAirStrike(int32_t x, int32_t y, int32_t heading) {
  if (net_IsServer()) net_GateAirStrike(x, y, heading);
}

void net_SendEffectValue(int32_t x, int32_t y, float angle, int32_t length) {
  if (net_IsServer()) net_GateEffectValue(x, y, angle, length);
}

void net_SendMapPointOwner(uint8_t side, int32_t location, int32_t) {
  // Points run from 0 to 15. The range is checked before the value is cut to a byte, since 256
  // would otherwise turn into point 0.
  if (!net_IsServer() || !net_UnitGateOpen() || location < 0 || location >= 16) return;
  net_GateMapPointOwner(uint8_t(location), side);
}

void net_SendDeadline(int32_t endTime) {
  if (Connected()) smsg_Deadline(Peer(), endTime);
}

// Announces a team added after the counts were sent. The new count goes first, then the team, its
// members and its vehicle, all as full records without comparison. A connection is enough here;
// the unit gate is not asked.
void net_RegisterNewTeam(TeamInstance* team) {
  if (!team || !net_IsServer() || !Connected() || team->side > 1) return;
  smsg_TeamCount(Peer(), team->side, g_units.teamCount[team->side]);
  smsg_TeamFull(Peer(), *team);
  for (int16_t member : team->body.members)
    if (SoldierInstance* s = team_SoldierAt(team->side, member)) smsg_SoldierFull(Peer(), *s, 255);
  if (VehicleInstance* v = team_VehicleOf(*team)) SendVehicleFull(*v);
}

void net_SendClock() {
  if (net_IsServer()) net_GateClock();
}

// ---- orders ----
namespace {
TeamInstance* TeamRef(int8_t side, int16_t index) {
  // The cast turns a side of -1 into 255, so one comparison refuses both negative and too large
  // sides. The index is held against the array's size, not the live team count.
  const uint8_t s = uint8_t(side);
  if (s > 1 || index < 0 || size_t(index) >= g_units.teams[s].size()) return nullptr;
  return &g_units.teams[s][size_t(index)];
}
// -1 and 255 name no team; anything else must name a team slot.
bool RefOk(int8_t side, int16_t index) { return index == -1 || TeamRef(side, index) != nullptr; }
// The order kinds a record may carry: the seven team orders, the cease-fire request and the
// deployment's kind 12.
bool KindOk(int32_t kind) {
  return (kind >= kOrderMove && kind <= kOrderHide) || kind == kOrderCeaseFire || kind == 12;
}

}  // namespace

void net_WriteOrder(const OrderRecord& r, uint8_t* msg, int32_t* length) {
  // The count is forced into the range from 0 to kOrderWaypoints, and the same n drives the loop
  // and the length below.
  const int32_t n = r.waypointCount < 0 ? 0 : r.waypointCount > kOrderWaypoints ? kOrderWaypoints : r.waypointCount;
  le::PutI32(msg + 4, r.kind);
  le::PutI32(msg + 8, r.teamClass);
  le::PutI32(msg + 12, r.grabbedWaypoint);
  msg[16] = r.waypointGrabbed;
  // The path team is named only when there are waypoints to go with it. A pointer means nothing to
  // the other side, so index and side are sent instead, with -1 and 255 for none.
  const bool path = r.pathTeam && n > 0;
  le::PutI16(msg + 18, path ? r.pathTeam->index : int16_t(-1));
  msg[20] = path ? r.pathTeam->side : 255;
  le::PutI32(msg + 24, r.targetX);
  le::PutI32(msg + 28, r.targetY);
  le::PutI16(msg + 32, r.marker);
  le::PutI16(msg + 34, r.markerFacing);
  le::PutI16(msg + 36, r.teamIndex);
  msg[38] = uint8_t(r.side);
  le::PutI16(msg + 40, r.targetTeamIndex);
  msg[42] = uint8_t(r.targetTeamSide);
  le::PutI16(msg + 44, r.reservedA);
  msg[46] = r.reservedB;
  msg[47] = r.element;
  msg[48] = r.facing;
  le::PutI32(msg + 52, r.type);
  le::PutI32(msg + 56, r.blockColumn);
  le::PutI32(msg + 60, r.blockRow);
  msg[64] = r.blockPlace;
  le::PutI16(msg + 66, r.reservedC);
  le::PutI16(msg + 68, r.reservedD);
  le::PutI16(msg + 70, r.moveStyle);
  le::PutI32(msg + 72, r.moveParam);
  le::PutI32(msg + 76, r.speed);
  le::PutI16(msg + 80, r.hideValue);
  msg[82] = r.reservedE;
  le::PutI32(msg + 88, n);
  for (int32_t i = 0; i < n; ++i) {
    le::PutI32(msg + 92 + 8 * i, r.waypoints[i].x);
    le::PutI32(msg + 96 + 8 * i, r.waypoints[i].y);
  }
  *length = 100 + 8 * n;
}

// Inverse of net_WriteOrder, offset for offset, so a change to one layout must be made in both.
// The kind, the waypoint count and the three team references are checked before r is first
// written, so a refused message leaves the record as it was.
bool net_ReadOrder(const uint8_t* msg, OrderRecord& r) {
  const int32_t n = le::I32(msg + 88);
  const int16_t pathIndex = le::I16(msg + 18), teamIndex = le::I16(msg + 36), targetIndex = le::I16(msg + 40);
  const int8_t pathSide = int8_t(msg[20]), side = int8_t(msg[38]), targetSide = int8_t(msg[42]);
  if (!KindOk(le::I32(msg + 4)) || n < 0 || n > kOrderWaypoints || !RefOk(pathSide, pathIndex) ||
      !RefOk(side, teamIndex) || !RefOk(targetSide, targetIndex))
    return false;
  r.kind = le::I32(msg + 4);
  r.teamClass = le::I32(msg + 8);
  r.grabbedWaypoint = le::I32(msg + 12);
  r.waypointGrabbed = msg[16];
  // Turns the index and side back into a pointer into this machine's own team arrays. An index of
  // -1 gives null whatever the side byte says.
  r.pathTeam = pathIndex == -1 ? nullptr : TeamRef(pathSide, pathIndex);
  r.targetX = le::I32(msg + 24);
  r.targetY = le::I32(msg + 28);
  r.marker = le::I16(msg + 32);
  r.markerFacing = le::I16(msg + 34);
  r.teamIndex = teamIndex;
  r.side = side;
  r.team = teamIndex == -1 ? nullptr : TeamRef(side, teamIndex);
  r.targetTeamIndex = targetIndex;
  r.targetTeamSide = targetSide;
  r.targetTeam = targetIndex == -1 ? nullptr : TeamRef(targetSide, targetIndex);
  r.reservedA = le::I16(msg + 44);
  r.reservedB = msg[46];
  // Values out of range are mended here, not refused: an element of 16 becomes 5, and a facing of
  // 9 is masked to 1.
  r.element = msg[47] <= 15 ? msg[47] : 5;
  r.facing = msg[48] & 7;
  r.type = le::I32(msg + 52);
  r.blockColumn = le::I32(msg + 56);
  r.blockRow = le::I32(msg + 60);
  r.blockPlace = msg[64];
  r.reservedC = le::I16(msg + 66);
  r.reservedD = le::I16(msg + 68);
  r.moveStyle = le::I16(msg + 70);
  r.moveParam = le::I32(msg + 72);
  r.speed = le::I32(msg + 76);
  r.hideValue = le::I16(msg + 80);
  r.reservedE = msg[82];
  r.waypointCount = n;
  for (int32_t i = 0; i < n; ++i) r.waypoints[i] = OrderPoint{le::I32(msg + 92 + 8 * i), le::I32(msg + 96 + 8 * i)};
  return true;
}

// The role picks the direction: a server passes the order through the unit gate, which may drop
// it, and a client sends it to the server.
void net_SendOrder(const OrderRecord* order) {
  if (!order) return;
  if (net_IsServer())
    net_GateOrder(*order);
  else if (net_IsClient())
    cmsg_Order(*order);
}

// Does nothing on a server, where net_SendOrder would have passed the order to the client.
void net_ClientSendOrder(const OrderRecord* order) {
  if (order && net_IsClient()) cmsg_Order(*order);
}

void net_SendOrderUpdate(int16_t teamIndex, int8_t side, int32_t goalType, int32_t code, int32_t quiet) {
  if (net_IsServer()) net_GateOrderUpdate(teamIndex, side, goalType, code, quiet);
}

void net_SendOrderRemove(int8_t side, int16_t teamIndex, uint8_t finished) {
  if (net_IsServer()) net_GateOrderRemove(side, teamIndex, finished);
}

void net_SendGameStart() {
  if (net_IsServer()) net_GateGameStart();
}

void net_ReportSelectedTeam(const TeamInstance* team) {
  const GameSetup* s = game_Setup();
  if (!net_IsClient() || !s || !s->battleStarted) return;
  if (team)
    cmsg_SelectedTeam(team->side, team->index);
  else
    cmsg_SelectedTeam(255, -1);
}

void net_ClientPlaceTeam(TeamInstance* team, int16_t tile, uint8_t element) {
  if (!team || !net_IsClient()) return;
  // Stored first, because the pose and animation updates below receive just the team and no
  // position.
  team->tile = tile;
  team->element = element;
  const bool crewed = CrewedWeapon(*team);
  if (crewed) spr_UpdateVehiclePose(team);
  // Soldier animations are skipped for crewed teams of a vehicle class alone; a crewed gun
  // therefore gets both the pose update and new animations.
  if (!(crewed && team_HasVehicleClass(team->teamClass))) spr_RepickTeamAnimations(team);
}

void net_InstallServices() {
  // The hooks are fetched, changed in one place and set again, so that those installed by others
  // survive.
  EffectHooks effects = sim_GetEffectHooks();
  effects.sendTileEffect = &net_SendTileEffect;
  sim_SetEffectHooks(effects);
  fx_SetFlameJetSender(&net_SendEffectValue);
  sel_Services().sendScanDirection = [](TeamInstance* team, uint8_t) { net_SendScanDirection(team); };
  UiServices& ui = ui_Services();
  ui.sendAirStrike = &cmsg_AirStrike;
  ui.noticeAirStrike = &net_SendAirStrike;
  ui.sendSupportB = &cmsg_SupportB;
  ui.sendSupportC = &cmsg_SupportC;
  OrderServices& s = ord_Services();
  s.isServer = [] { return net_IsServer(); };
  s.isClient = [] { return net_IsClient(); };
  s.sendOrder = &net_SendOrder;
  s.clientSendOrder = &net_ClientSendOrder;
  s.sendOrderUpdate = &net_SendOrderUpdate;
  s.sendOrderRemove = &net_SendOrderRemove;
  s.sendTeamDelta = [](TeamInstance* team) { net_SendTeamDelta(team); };
  s.sendVehicleState = [](VehicleInstance* vehicle) { net_SendVehicleState(vehicle); };
  // A server resends the team's present state and ignores the tile and element; a client has no
  // say over that state, so it sends both values as a request.
  s.sendTeamFacing = [](TeamInstance* team, int16_t tile, uint8_t element) {
    if (!team) return;
    if (net_IsServer())
      net_SendTeamFacing(*team);
    else if (net_IsClient())
      cmsg_TeamFacing(team->side, team->index, tile, element);
  };
  // Hands the team its own position, which moves nothing and merely refreshes its pose and
  // animations.
  s.clientUpdateTeamCell = [](TeamInstance* team) {
    if (team) net_ClientPlaceTeam(team, team->tile, team->element);
  };
}
