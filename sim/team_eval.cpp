// The team evaluation: stress from the balance of forces and the fire received, the team's own
// reactions to it, crews leaving damaged vehicles and the capture of victory locations.
#include "sim/team_eval.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/db.h"
#include "data/setup.h"
#include "map/map.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/readout.h"
#include "sim/sim.h"
#include "sim/sim_ai.h"
#include "sim/sim_end.h"
#include "sim/sim_eval.h"
#include "sim/sim_hook.h"
#include "sim/sim_queue.h"
#include "sim/sim_tick.h"
#include "sim/team_member.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/team_status.h"
#include "sim/team_think.h"
#include "sim/sim_text.h"
#include "sim/veh.h"
#include "sim/veh_move.h"

namespace {
// Text ids for Post, which formats them with the team's name; the capture messages at the end of
// the list use the same path.
constexpr int32_t kTextHoldsInsteadOfAssault = 28424;
constexpr int32_t kTextTakesCover = 28423;
constexpr int32_t kTextFallsBack = 28009;
constexpr int32_t kTextBreaks = 28420;
constexpr int32_t kTextRetakes = 28768;
constexpr int32_t kTextCaptures = 28767;
constexpr int32_t kTextSideLost = 28798;

bool IsActive(const TeamInstance& t) { return t.status <= 1 && t.body.teamType >= 0; }
bool IsCrewed(const TeamInstance& t) { return team_IsVehicleOrGunTeam(t); }

// Position of the mask's lowest set bit, so a counter can be moved down to bit 0: mask 0x38 gives
// 3. An empty mask gives 0 instead of looping for ever.
uint32_t Shift(uint32_t mask) {
  uint32_t s = 0;
  while (mask && !(mask & 1u)) mask >>= 1, ++s;
  return s;
}

// Index of the 3 by 3 tile block the team stands in, or -1 when it is off the map or no map is
// loaded. With 60 columns, tile 437 is row 7, column 17, so block 2 * 20 + 5 = 45.
int32_t BlockOf(const TeamInstance& t) {
  if (t.tile < 0 || g_mapHeader.columns <= 0) return -1;
  const int32_t columns = g_mapHeader.columns;
  const int32_t b = (t.tile / columns / 3) * (columns / 3) + (t.tile % columns) / 3;
  return b >= 0 && size_t(b) < g_mapBlocks.size() ? b : -1;
}
int32_t BlockSuppression(const TeamInstance& t) {
  const int32_t b = BlockOf(t);
  return b >= 0 && t.side < 2 ? g_mapBlocks[size_t(b)].suppression[t.side] : 0;
}

// The reaction counter shares stressBits with the stress counters. Zero means no reaction is
// running; team_MoraleReaction raises it when the team reacts and lets it fade afterwards.
uint32_t ReactionState(const TeamInstance& t) { return team_StressCounter(t.stressBits, kStressReaction); }
void SetReactionState(TeamInstance& t, uint32_t v) { team_SetStressCounter(t.stressBits, kStressReaction, v); }

bool ObeyFlag(uint8_t side) {
  const GameSetup* s = game_Setup();
  return s && side < 2 && s->ruleFlags[kRuleObey0 + side];
}

// The team's own order: the working order becomes code at the tile (no target team), marked as a
// reaction of its own so that team think carries it out.
void GiveOwnOrder(TeamInstance& t, int32_t code, int16_t tile, uint8_t element) {
  // The working order is set first, then the mark. team_MoraleReaction takes the mark off again
  // once it starts with a reaction counter of 0.
  team_SetWorkingOrder(t, code, tile, element);
  if (TeamStateExtra* x = team_Extra(t)) x->ownReaction = 1;
}

void Post(TeamInstance& t, int32_t text, int32_t colourClass, int32_t cue) {
  char line[256];
  sim_FormatName(line, sizeof line, text, t.nameCopy);
  sim_TeamMessage(&t, line, colourClass, cue);
}

// Null when no enemy is in sight. The index is written only on success past the first check, so a
// caller must preset it, as SurrenderInstead does with -1.
const TeamAwarenessEnemy* NearestInSight(const TeamInstance& t, int16_t* index) {
  const TeamAwareness* e = sim_TeamAwareness(t.side, t.index);
  if (!e || e->nearestInSight < 0) return nullptr;
  if (index) *index = e->nearestInSight;
  return sim_AwarenessOf(t.side, t.index, e->nearestInSight);
}

// Where a frightened team goes: the destination after the crew left a gun or a stuck vehicle under
// threat, else the retreat tile.
int16_t FallBackTarget(TeamInstance& t, int32_t threatAbove) {
  // Not a plain query: it can make the crew leave the vehicle. Call it only once the team is
  // certain to react, and only once per reaction.
  VehicleInstance* v = team_VehicleOf(t);
  const bool stuck =
      v && team_IsVehicleTeam(t) && (v->condition & kVehImmobilized) && t.underFire && v->threatRating > threatAbove;
  if (v && (team_IsGunTeam(t) || stuck)) {
    team_AbandonVehicle(*v);
    // Read after team_AbandonVehicle, so a destination set by that call is the one returned.
    return t.destTile;
  }
  return team_RetreatTile(t);
}

// Surrender to the nearest enemy team in sight instead of falling back.
bool SurrenderInstead(TeamInstance& t, int16_t target, int32_t distance) {
  // Callers must skip their own order when this returns true, or the surrender would be followed
  // by a move.
  if (!team_ShouldSurrender(t, target, distance)) return false;
  int16_t nearest = -1;
  NearestInSight(t, &nearest);
  team_Surrender(t, nearest);
  return true;
}
}  // namespace

// The mask must be one unbroken run of bits, since the value is only shifted down, not packed.
uint32_t team_StressCounter(uint32_t word, uint32_t mask) { return (word & mask) >> Shift(mask); }
void team_SetStressCounter(uint32_t& word, uint32_t mask, uint32_t value) {
  // The other counters in the word are kept. Bits of the value too high for the mask are dropped,
  // not clamped, so a value must fit its field.
  word = (word & ~mask) | ((value << Shift(mask)) & mask);
}

EvaluationState& sim_EvaluationState() {
  // Built on the first call and shared by all callers, who get a reference to the same object and
  // can change it.
  static EvaluationState state;
  return state;
}

// Weight of team u as felt by team t, falling with distance. Eight men of experience 128 give 4;
// at distance 130 the divisor is 130 / 64 + 1 = 3, which leaves 1. A crewed team of body value 20
// gives (4 + 20 + 5) / 3 = 9.
int16_t team_ForceWeight(const TeamInstance& t, const TeamInstance& u) {
  // The added 1 keeps the divisor from being 0 at close range.
  const int32_t k = map_PositionDistance(t.tile, int8_t(t.element), u.tile, int8_t(u.element), 1) / 64 + 1;
  const int32_t e = u.membersPresent * u.experience / 256;
  const int32_t w = IsCrewed(u) ? (e + t.body.value + 5) / k : e / k;
  return int16_t(w);
}

// Turns the balance of forces, the stress counters and the team's losses into teamStress, which
// team_MoraleReaction and team_CheckBailOut then read. It also uses up one step of each counter it
// applies, so an extra call would make stress fade sooner.
void team_AssessOdds(TeamInstance& t) {
  // Both sums start at 1, so a side without active teams still compares as a small force. The team
  // counts itself among its own.
  double own = 1, enemy = 1;
  for (uint8_t side = 0; side < 2; ++side)
    for (int16_t i = 0; i < g_units.teamCount[side] && size_t(i) < g_units.teams[side].size(); ++i) {
      const TeamInstance& u = g_units.teams[side][size_t(i)];
      if (!IsActive(u)) continue;
      (side == t.side ? own : enemy) += team_ForceWeight(t, u);
    }
  int32_t base = 0;
  // The wide margins are tested before the narrow ones. Own 10 against 4 passes 5 > 4 and sets 7;
  // against 6 it fails that but passes 7.5 > 6 and sets 3. Near balance neither counter is touched
  // and old values run down.
  if (own / 2 > enemy) {
    team_SetStressCounter(t.stressBits, kStressOutnumber, 7);
    team_SetStressCounter(t.stressBits, kStressOutnumbered, 0);
  } else if (enemy / 2 > own) {
    team_SetStressCounter(t.stressBits, kStressOutnumbered, 7);
    team_SetStressCounter(t.stressBits, kStressOutnumber, 0);
    // Weak command adds stress at once: level 1 gives (3 - 1) * 100 = 200, while level 3 and above
    // adds nothing.
    if (t.commandLevel < 3) base = (3 - t.commandLevel) * 100;
  } else if (0.75 * own > enemy) {
    team_SetStressCounter(t.stressBits, kStressOutnumber, 3);
    team_SetStressCounter(t.stressBits, kStressOutnumbered, 0);
  } else if (own < 0.75 * enemy) {
    team_SetStressCounter(t.stressBits, kStressOutnumbered, 3);
    team_SetStressCounter(t.stressBits, kStressOutnumber, 0);
    if (t.commandLevel < 3) base = (3 - t.commandLevel) * 50;
  }
  for (int i = 0; i < 8; ++i) {
    if (!(t.underFire & (1u << i))) continue;
    // The three directions opposite i. For i = 0 these are bits 3, 4 and 5, so fire from 0 and 4
    // together counts as encirclement, while fire from 0 and 2 does not.
    const uint8_t behind = uint8_t((1u << ((i + 3) % 8)) | (1u << ((i + 4) % 8)) | (1u << ((i + 5) % 8)));
    if (t.underFire & behind) team_SetStressCounter(t.stressBits, kStressEncircled, 3);
  }

  int32_t e = base;
  // Each non-zero counter adds its amount once and counts down by one.
  auto apply = [&](uint32_t& word, uint32_t mask, int32_t amount) {
    const uint32_t c = team_StressCounter(word, mask);
    if (c == 0) return;
    e = COM_BlendValue(e, amount);
    team_SetStressCounter(word, mask, c - 1);
  };
  const bool vehicleTeam = team_IsVehicleTeam(t);
  // Read before the counters are applied: applying the exposed counter lowers it, and a last step
  // of 1 would be gone by the time the team loss amount is chosen.
  const bool exposed = team_StressCounter(t.stressBits, kStressExposed) != 0;
  apply(t.stressBits, kStressAmbushed, 300);
  apply(t.stressBits, kStressOutnumbered, 100);
  apply(t.stressBits, kStressEncircled, 300);
  apply(t.stressBits, kStressGunAttack, 50);
  int32_t tank = 200;
  if (t.teamClass == 5 || t.teamClass >= 16) tank = vehicleTeam ? 50 : 100;
  apply(t.stressBits, kStressTankAttack, tank);
  // A vehicle team neither feels this counter nor runs it down here, yet it still raises the team
  // loss amount to 250.
  if (!vehicleTeam) apply(t.stressBits, kStressExposed, 150);
  apply(t.stressBits, kStressTeamLoss, exposed ? 250 : vehicleTeam ? 100 : 150);
  if (vehicleTeam) {
    if (const VehicleInstance* v = team_VehicleOf(t)) {
      if ((v->condition & kVehImmobilized) && v->scanMasks[1]) e = COM_BlendValue(e, 200);
      if (v->condition & kVehMinorDamage) e = COM_BlendValue(e, 100);
      if (v->bogState) e = COM_BlendValue(e, 50 * v->bogState);
    }
  }
  if (t.teamClass == 3) e = COM_BlendValue(e, 200);
  apply(t.stressBits, kStressAmbushing, -150);
  apply(t.stressBits, kStressOutnumber, -100);
  apply(t.stressBits2, kStress2VehicleKills, -200);
  apply(t.stressBits2, kStress2SoldierKills, -100);

  // With stress this low the team recovers. A routing team on foot stops only where cover toward
  // the enemy's edge exceeds 350, otherwise it keeps routing; a crewed one stops anywhere. A team
  // hiding against its given order goes over to taking cover.
  if (e < 50) {
    const uint8_t other = uint8_t(1 - t.side);
    const int8_t toward = other < 2 ? EdgeFacing[other] : -1;
    const int32_t cover = toward >= 0 && toward < 10 ? t.cover[toward] : 0;
    if (t.currentOrder.code == kOrderRoutTo) {
      if (!IsCrewed(t) && cover > 350)
        GiveOwnOrder(t, kOrderHideAt, t.tile, t.element);
      else if (IsCrewed(t))
        GiveOwnOrder(t, kOrderTakeCoverAt, t.tile, t.element);
    } else if (t.currentOrder.code == kOrderHideAt && t.newOrder.code != kOrderHideAt) {
      GiveOwnOrder(t, kOrderTakeCoverAt, t.tile, t.element);
    }
  }

  int32_t l = COM_BlendValue(e, t.side < 2 ? sim_ArmourBalance(t.side) : 0);
  const int32_t present = t.membersPresent;
  // Guards the divisions by present below. A team with nobody present gets no loss stress here.
  if (present > 0) {
    for (int slot = 0; slot < kTeamMemberSlots; ++slot) {
      // A slot that once had a member and is now empty counts as a loss. The share grows as the
      // team shrinks: 50 / 4 = 12 with four present, 25 with two.
      if (t.formerMembers[slot] >= 0 && t.body.members[slot] < 0) l = COM_BlendValue(l, 50 / present);
      const SoldierInstance* s = team_SoldierAt(t.side, t.body.members[slot]);
      if (!s) continue;
      // The health tests are separate, so a value that reaches both limits adds the share twice.
      if (s->health >= kIncapacitated) l += 50 / present;
      if (s->health >= kDead) l += 50 / present;
      if (s->moraleState < kMoraleBroken) l += (50 / present) * (4 - s->moraleState);
      if (s->condition != kCondGood) l += 20 / present;
    }
  }
  // Visibility scales the result: stress 200 becomes 40 at visibility 0 and 80 at visibility 1.
  t.teamStress = l * (t.visibility + 1) / 5;
}

// Checks the team's nerve against its stress and may replace its order. Higher levels mean
// stronger reactions, up to breaking at 6. team_AssessOdds must run first, as teamStress is read
// here.
void team_MoraleReaction(const GameSettings& /*settings*/, TeamInstance& t) {
  team_UpdateStatistics(t);
  TeamStateExtra* extra = team_Extra(t);
  const bool obey = ObeyFlag(t.side);
  const uint32_t before = ReactionState(t);
  // Under the obey rule a running reaction is cancelled and the team never reacts by itself.
  if (before == 0 || obey) {
    if (extra) extra->ownReaction = 0;
    SetReactionState(t, 0);
    if (obey) return;
  }
  const TeamAwarenessEnemy* nearest = NearestInSight(t, nullptr);
  // Without an enemy in sight the distance counts as 500, which makes the proximity term below 0.
  const int32_t c = nearest && nearest->distance <= 500 ? nearest->distance : 500;

  // An enemy at 100 adds (500 - 100) / 8 = 50, and experience 80 takes off 20, so 30 is blended
  // into the stress.
  int32_t d = COM_BlendValue(t.teamStress, (500 - c) / 8 - t.experience / 4);
  if (t.visibility == 0) d = COM_BlendValue(d, -100);
  if (!t.underFire) d = COM_BlendValue(d, -50);
  if (IsCrewed(t)) d = COM_BlendValue(d, -100);
  if (team_IsGunTeam(t) && c < 30) d = COM_BlendValue(d, 100);

  const int32_t h = COM_BlendValue(COM_BlendValue(t.cohesion, t.commandLevel * 30), t.leadership / 8);
  int32_t l = COM_CheckTrait(h, d);
  const int32_t m = team_MoraleLevel(t);
  // Cohesion can soften the result to the team's morale level but not worsen it. Cohesion 200
  // accepts rolls up to 250.
  if (m < l && COM_Roll1To511() <= t.cohesion * 5 / 4) l = m;

  const int32_t suppression = BlockSuppression(t);
  // Cases 4 to 6 post their message only when no reaction was running, so a team that stays
  // frightened does not repeat it.
  const bool quietBefore = before == 0 && t.status == 0;
  const int32_t current = t.currentOrder.code;
  bool reacted = false;
  switch (l) {
    case 3:
      if (t.newOrder.code == kOrderAssault && suppression > 20) {
        GiveOwnOrder(t, kOrderDefendAt, t.tile, t.element);
        sim_ReportTeamResult(&t, 6);
        Post(t, kTextHoldsInsteadOfAssault, 2, 29);
        SetReactionState(t, 3);
        reacted = true;
      }
      break;
    case 4:
      if (current != kOrderBreak && current != kOrderHideAt && current != kOrderTakeCoverAt &&
          (suppression > 20 || t.underFire)) {
        // A gun team gets its own tile as target, fails the next test and so keeps its order at
        // this level.
        const int16_t target = team_IsGunTeam(t) ? t.tile : team_FindCoverTile(t, t.tile, t.scanMask, nullptr);
        if (target != t.tile && target >= 0) {
          GiveOwnOrder(t, kOrderTakeCoverAt, target, 5);
          if (quietBefore) Post(t, kTextTakesCover, 2, 4);
          sim_ReportTeamResult(&t, 6);
          SetReactionState(t, 5);
          reacted = true;
        }
      }
      break;
    case 5:
      if (current != kOrderHideAt && current != kOrderBreak && (suppression > 10 || t.underFire)) {
        const int16_t target = FallBackTarget(t, 1);
        if (!SurrenderInstead(t, target, c)) {
          // Already ordered to that tile: the team goes to ground there instead of starting a new
          // move and route.
          if (target == t.executingOrder.tile) {
            GiveOwnOrder(t, IsCrewed(t) ? kOrderTakeCoverAt : kOrderHideAt, target, t.executingOrder.element);
          } else {
            GiveOwnOrder(t, kOrderMoveTo, target, 5);
            team_BuildRoute(t, target);
          }
          if (quietBefore) Post(t, kTextFallsBack, 2, 35);
          sim_ReportTeamResult(&t, 6);
        }
        // Set after a surrender too, so the reaction counts as running either way.
        SetReactionState(t, 7);
        reacted = true;
      }
      break;
    case 6: {
      VehicleInstance* v = team_VehicleOf(t);
      const int32_t threatAbove = v && (v->condition & kVehImmobilized) ? 1 : 20;
      const int16_t target = FallBackTarget(t, threatAbove);
      // Surrender is tried first, even for a team already breaking; such a team otherwise keeps
      // its present order and route.
      if (!SurrenderInstead(t, target, c) && current != kOrderBreak) {
        if (quietBefore) Post(t, kTextBreaks, 2, 35);
        GiveOwnOrder(t, kOrderBreak, target, 5);
        team_BuildRoute(t, target);
        sim_ReportTeamResult(&t, 5);
      }
      SetReactionState(t, 15);
      reacted = true;
      break;
    }
    default:
      if (ReactionState(t) == 0 && extra) extra->ownReaction = 0;
      break;
  }
  if (reacted) {
    t.commandLevelCopy = t.commandLevel;
    if (extra) ++extra->stageCounter;
  }

  // The reaction fades by at most one step a call, and only out of fire and near the destination.
  // The last step may go anywhere, so a team that never arrives is not held at 1.
  const uint32_t state = ReactionState(t);
  if (state != 0 && !t.underFire) {
    const int32_t toDestination = map_PositionDistance(t.tile, int8_t(t.element), t.destTile, int8_t(t.destElement), 0);
    if (toDestination <= 21 || state == 1) {
      // Command level 3 succeeds on remainders 0 to 2 of 9. Only if that fails is leadership
      // tried: band 4 gives one chance in 3.
      if (rnd_Next() % 9 - t.commandLevel < 0)
        SetReactionState(t, state - 1);
      else if (rnd_Next() % std::max<int32_t>(1, 7 - sim_ValueBand(t.leadership)) == 0)
        SetReactionState(t, state - 1);
    }
  }
}

void team_CheckBailOut(TeamInstance& t) {
  VehicleInstance* v = team_VehicleOf(t);
  if (!v || !(v->condition & (kVehMinorDamage | kVehImmobilized)) || (v->condition & kVehAbandoned)) return;
  // Only the worst result of the check, 6, lets the crew think of leaving.
  if (COM_CheckTrait(t.morale, t.teamStress) != 6) return;
  const bool immobile = v->condition & kVehImmobilized;
  bool bail = true;
  if (immobile && t.underFire && v->threatRating > 1) {
    // Otherwise the crew stays only if all three hold: no serious threat, able to move or shoot,
    // and some fighting value left. A mobile vehicle that is targeted with a threat of 25 is left.
    bail = true;
  } else if ((!v->targeted || v->threatRating <= 20) && (!immobile || veh_HasUsableWeapon(*v)) &&
             t.fightingValue != 0) {
    bail = false;
  }
  if (bail) team_AbandonVehicle(*v);
}

void team_CheckLocationCapture(GameRecord& record, TeamInstance& t) {
  if (t.teamClass == 4 || sim_BattleStarting() || t.status != 0 || t.side > 1) return;
  const int32_t block = BlockOf(t);
  if (block < 0) return;
  const uint8_t other = uint8_t(1 - t.side);
  MapBlock& b = g_mapBlocks[size_t(block)];
  const TeamInstance* enemy = nullptr;
  // The enemy teams are searched only when the block is marked as held by them; the first active
  // one found there is enough.
  if (b.held[other]) {
    for (int16_t i = 0; i < g_units.teamCount[other] && size_t(i) < g_units.teams[other].size() && !enemy; ++i) {
      const TeamInstance& u = g_units.teams[other][size_t(i)];
      if (IsActive(u) && BlockOf(u) == block) enemy = &u;
    }
  }
  bool captured = false;
  int32_t text = 0, cue = 0;
  // An enemy on the block prevents the capture unless his side owns the location; in that case it
  // becomes contested.
  if (sim_IsVictoryBlock(block, record) && !(enemy && !sim_VictoryBlockHeldBy(block, other, record))) {
    if (!enemy && sim_VictoryBlockHeldBy(block, t.side, record)) {
      b.held[other] = 0;
    } else {
      const int32_t k = sim_VictoryLocationIndex(block, record);
      captured = true;
      if (enemy) {
        text = kTextRetakes, cue = 37;
        // Owner 2 stands for neither side, since an enemy team is still on the block.
        sim_OnVictoryLocationChanged(t.side, k, 2);
      } else {
        for (int16_t row : t.body.members)
          if (SoldierInstance* s = team_SoldierAt(t.side, row)) ++s->tallies[kTallyMerit];
        if (record.resultCode == kResultRunning) {
          text = kTextCaptures, cue = 38;
          sim_OnVictoryLocationChanged(t.side, k, t.side);
        }
      }
    }
  }
  if (!enemy) b.held[other] = 0;
  // Both marks can be set at once while teams of both sides share the block.
  b.held[t.side] = 1;
  if (!captured) return;
  sim_CountVictoryLocationPoints(record, 1, nullptr, nullptr);
  const int32_t columns = g_mapHeader.columns / 3;
  // Avoids dividing by 0 on a map under three columns wide. The division undoes BlockOf: block 45
  // with 20 per row is column 5, row 2.
  if (columns > 0)
    sim_AiServices().captureVictoryLocation(int8_t(block % columns), int8_t(block / columns), int8_t(t.side));
  // A lost battle replaces the capture message and its cue, so only one message is posted.
  if (sim_SideHasLost(record, other, 0)) text = kTextSideLost, cue = 41;
  if (text) Post(t, text, 1, cue);
}

// One evaluation of a team. Statistics, cohesion and command are refreshed before the odds, and
// the odds before the reactions that read teamStress. Under the obey rule these steps are skipped
// and teamStress keeps its last value.
void team_Evaluate(GameRecord& record, TeamInstance& t) {
  if (IsActive(t)) {
    team_UpdateStatistics(t);
    team_UpdateCohesion(t);
    team_ShareWeaponLoad(t);
    sim_PushTeamToAi(t);
    team_UpdateCommand(t);
    if (IsCrewed(t)) team_RebuildCrew(t);
    team_UpdateFirepowerBands(t, 0, nullptr);
    team_UpdateFirepowerBands(t, 1, nullptr);
    if (ObeyFlag(t.side)) {
      SetReactionState(t, 0);
    } else {
      team_AssessOdds(t);
      team_MoraleReaction(record.settings, t);
      if (team_IsVehicleTeam(t)) team_CheckBailOut(t);
    }
    // Cleared only after the reactions have used it, and only when suppression is low and more
    // than 50 clock units have passed since the last fire. Until then the reaction cannot fade.
    if (BlockSuppression(t) < 10 && sim_TickState().clock - t.lastFireReceived > 50) t.underFire = 0;
    sim_OnTeamChanged(t);
    team_CheckLocationCapture(record, t);
  }
  // Outside the active test, so vehicles and guns of inactive teams are still evaluated.
  if (IsCrewed(t)) veh_Evaluate(t);
}
