// Soldier think: each slot whose action has been performed gets its next action here, in the
// order of urgency: out of action, team gone, surrendered, vehicle duty, morale, then the weapon
// or body decision; every decision ends with the fatigue check.
#include "sim/sol_think.h"

#include "data/db.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/sim_hook.h"
#include "sim/sim_queue.h"
#include "sim/sol.h"
#include "sim/sol_body.h"
#include "sim/sol_captive.h"
#include "sim/sol_step.h"
#include "sim/sol_weapon.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_state.h"
#include "sim/team_think.h"
#include "sim/veh_drive.h"
#include "sim/veh_gun.h"

namespace {

bool OutOfAction(const SoldierInstance& s) { return s.health >= kIncapacitated; }

// The soldier's death from a stun where he cannot lie down or on a marked tile.
void Die(SoldierInstance& s) {
  // The statistics are renewed after the health is written, so that the team is counted with the
  // man already dead.
  s.health = kDead;
  if (TeamInstance* t = sol_TeamOf(s)) team_UpdateStatistics(*t);
}

// The tile is checked against the map before it is used as an index; a soldier off the map counts
// as unmarked.
bool OnMarkedTile(const SoldierInstance& s) {
  return s.tile >= 0 && size_t(s.tile) < g_mapTiles.size() && (g_mapTiles[size_t(s.tile)].tile_flags & 0x10);
}

// An unknown element type counts as no room to lie down, which for a stunned standing or crouching
// soldier means death in sol_MoraleReaction.
bool CanLieProne(const SoldierInstance& s) {
  const ElementType* e = map_ElementTypeOf(map_ElementTypeAt(s.tile, s.element));
  return e && e->stance_move[0] != 0;
}

// Run when Broken and the threat is a vehicle team or infantry closer than 20, else Sneak.
int32_t BrokenGait(const SoldierInstance& s, const TeamInstance& t, const TeamInstance* q) {
  // For a Broken soldier facing infantry, a distance of 19 gives Run and 20 gives Sneak. A gun
  // team gives Sneak at any distance, and so does having no threat at all.
  if (s.moraleState != kMoraleBroken || !q) return kActionSneak;
  if (team_IsVehicleTeam(*q)) return kActionRun;
  const int16_t d = map_PositionDistance(t.tile, int8_t(t.element), q->tile, int8_t(q->element), 0);
  return !team_IsVehicleOrGunTeam(*q) && d < 20 ? kActionRun : kActionSneak;
}

// The slot the weapon slot holds while resting: the main weapon, else the next one the team can use.
uint8_t RestWeaponSlot(const SoldierInstance& s, const TeamInstance* t) {
  // Vehicle crews may hold only slots 0 and 1. Gun crews may also hold slot 2 or grenades but
  // never fall back to bare hands; 255 means nothing to hold.
  const bool vehicle = t && team_IsVehicleTeam(*t);
  const bool gun = t && team_IsGunTeam(*t);
  if (s.weapons[0] != -1) return 0;
  if (s.weapons[1] != -1) return 1;
  if (s.weapons[2] != -1 && !vehicle) return 2;
  // Grenades are judged by the rounds of kind 1 in stock, not by a weapon index as in the slots
  // before.
  if (s.stock[kGrenadeSlot][1] > 0 && !vehicle) return kGrenadeSlot;
  if (!vehicle && !gun) return kHandToHandSlot;
  return 255;
}

}  // namespace

// The pointer leads into g_units itself, so changes reach the real team. Side and index are both
// checked, and callers have to expect null.
TeamInstance* sol_TeamOf(const SoldierInstance& soldier) {
  if (soldier.side > 1 || soldier.team < 0) return nullptr;
  auto& teams = g_units.teams[soldier.side];
  return size_t(soldier.team) < teams.size() ? &teams[size_t(soldier.team)] : nullptr;
}

void sol_StartAction(SoldierInstance& soldier, int32_t slot, int32_t code, int32_t duration, int16_t tile,
                     uint8_t element, uint8_t facing) {
  ActionSlot& a = soldier.slots[slot & 1];
  a.code = code;
  a.duration = duration;
  a.elapsed = 0;
  // The count also rises when the same code is started again, so a restart leaves a trace although
  // the code stays equal.
  a.steps = int16_t(a.steps + 1);
  a.targetTile = tile;
  a.targetElement = element;
  a.targetFacing = facing;
}

int32_t sol_SlotWeaponType(const SoldierInstance& soldier, int32_t slot) {
  if (slot < 0 || slot >= kSoldierWeaponSlots) return -1;
  const WeaponInstance* w = sol_Weapon(soldier.weapons[slot]);
  return w ? w->weaponType : -1;
}

void sol_SetRest(SoldierInstance& soldier, int32_t slot) {
  ActionSlot& a = soldier.slots[slot & 1];
  // A soldier already at Rest keeps his elapsed time and only gets a new duration. Cowering is a
  // different code, so a cowering soldier starts afresh on each call.
  if (a.code != kActionRest) {
    a.elapsed = 0;
    a.steps = int16_t(a.steps + 1);
  }
  a.code = kActionRest;
  // With a physical value of 200 and a draw giving 7, the rest lasts 100 - 20 - 7 = 73.
  a.duration = 100 - soldier.body.physical / 10 - rnd_Next() % 20;
  a.targetTile = soldier.tile;
  a.targetElement = soldier.element;
  a.targetFacing = soldier.facing;
  if ((slot & 1) == kWeaponSlot) {
    FirePlan& plan = soldier.fire;
    // The plan stays untouched when the held weapon has run dry or there is no weapon, so those
    // two states survive the rest. Otherwise the weapon is picked again and the old soldier and
    // vehicle targets are dropped.
    const bool keep =
        (plan.slot < kSoldierWeaponSlots && soldier.weapons[plan.slot] != -1 && soldier.fireStatus == kFsNoAmmo) ||
        soldier.fireStatus == kFsNoWeapon;
    if (!keep) {
      plan.slot = RestWeaponSlot(soldier, sol_TeamOf(soldier));
      if (plan.slot != 255) {
        const WeaponInstance* w = sol_Weapon(soldier.weapons[plan.slot]);
        plan.ammoKind = w ? w->ammoLoaded : uint8_t(255);
        plan.fireMode = 0;
        plan.targetSoldier = -1;
        plan.targetVehicle = 255;
      }
    }
  }
  // This comes last because the test at the top compares with Rest, and the durations and targets
  // set above serve Cowering as well.
  if (soldier.condition == kCondCowered) a.code = kActionCowering;
}

void sol_CheckRest(SoldierInstance& soldier, int32_t slot) {
  ActionSlot& a = soldier.slots[slot & 1];
  // A soldier who is already resting needs the larger reserve before he acts again, so he does not
  // swing between resting and acting at one fatigue value.
  const int32_t k = soldier.legMode == kSeekResting ? 8 : 5;
  const int32_t c = a.code >= 0 && a.code < kSoldierActionCodes ? ActionFatigueTable[a.code] : 0;
  // The draw comes before the returns, so each call uses up at least this one random number
  // whatever the fatigue is.
  const int32_t draw = rnd_Next() % 50;
  // At fatigue 300 the reserve is 212. With k = 5 and an action cost of 40 the need is 200 plus
  // the draw: a draw of 12 lets him act, 13 makes him rest.
  if (512 - soldier.fatigue >= draw + k * c) return;
  if (soldier.moraleState < kMoraleBroken || soldier.moraleState > kMoraleFanatic) return;
  // Setting legMode below makes this condition false next time, so the crouch is asked for once,
  // and the larger factor 8 applies until some other decision changes legMode.
  if ((slot & 1) == kBodySlot && soldier.stance == 2 && soldier.legMode != kSeekResting) {
    sol_ChangeStance(soldier, 1);
    soldier.legMode = kSeekResting;
  }
  sol_SetRest(soldier, slot);
}

// Orders and the tile adjust the morale first, then a stun overrides everything, and only then
// does the morale state choose. A result of 0 passes the slot on to the normal decisions in
// sol_Think.
uint8_t sol_MoraleReaction(SoldierInstance& soldier, int32_t slot) {
  TeamInstance* t = sol_TeamOf(soldier);
  if (!t || team_IsVehicleTeam(*t)) return 0;
  const bool body = (slot & 1) == kBodySlot;
  const TeamInstance* q = team_FindThreateningEnemy(*t, &soldier, 1);

  // Morale is only ever lowered to Broken here, not raised. Holding is turned back into Staying,
  // so a broken soldier goes on to look for new cover instead of stepping toward the old one.
  if (t->currentOrder.code == kOrderBreak || OnMarkedTile(soldier)) {
    if (soldier.moraleState > kMoraleBroken) soldier.moraleState = kMoraleBroken;
    if (soldier.legMode != kSeekCover) soldier.legMode = kSeekStaying;
  }
  // This follows the lowering to Broken on purpose of order: under a rout order Routed is the
  // state that counts below.
  if (t->currentOrder.code == kOrderRoutTo) soldier.moraleState = kMoraleRouted;

  if (soldier.condition == kCondStunned) {
    if (OnMarkedTile(soldier)) {
      Die(soldier);
      return 1;
    }
    // Only the body slot changes posture or kills; the weapon slot just rests. Once he is prone,
    // the body rests too.
    if (body && soldier.stance != 0) {
      if (CanLieProne(soldier))
        sol_ChangeStance(soldier, 0);
      else
        Die(soldier);
      return 1;
    }
    sol_SetRest(soldier, slot);
    return 1;
  }

  switch (soldier.moraleState) {
    case kMoralePanicky:
      // With a route that leads home the reaction stands back, and the body is then moved by
      // sol_MoveByOrder.
      if (team_RouteLeadsHome(*t)) return 0;
      if (!body) {
        sol_SetRest(soldier, slot);
        return 1;
      }
      // Cover is tried first unless he is already heading for it or holding it; a running step
      // comes next, and Rest is the last resort. In each case the slot is decided.
      if (soldier.legMode != kSeekCover && soldier.legMode != kSeekHolding &&
          sol_SeekCover(soldier, kActionSneak, 0, 1, q, -1))
        return 1;
      if (sol_StartStep(soldier, kActionRun)) return 1;
      sol_SetRest(soldier, slot);
      return 1;
    case kMoraleRouted:
      if (!body)
        sol_SetRest(soldier, slot);
      else
        sol_Rout(soldier);
      return 1;
    case kMoraleBerserk: {
      TeamInstance* target = team_CurrentTargetTeam(*t);
      // A berserk soldier without a target turns Fanatic and is handled as a normal soldier in
      // this same call. The three low morale flags are cleared for the whole team.
      if (!target) {
        soldier.moraleState = kMoraleFanatic;
        t->moraleFlags &= ~7;
        return 0;
      }
      uint8_t acted = 0;
      // Only the team is given as the target; the soldier and vehicle from an earlier plan are
      // cleared so that they cannot be aimed at again.
      if (!body) {
        soldier.fire.targetTeam = target->index;
        soldier.fire.targetSide = target->side;
        soldier.fire.targetSoldier = -1;
        soldier.fire.targetVehicle = 255;
        acted = sol_ExecuteAction(soldier);
      } else if (soldier.tile != target->tile) {
        // The destination is renewed from the target's present position at each decision, so he
        // follows a team that moves. On the same tile no step is tried and he rests.
        soldier.coverTile = target->tile;
        soldier.coverElement = target->element;
        soldier.legMode = kSeekOnRoute;
        acted = sol_StartStep(soldier, kActionRun);
      }
      if (!acted) sol_SetRest(soldier, slot);
      return 1;
    }
    default:
      break;
  }

  const bool broken = soldier.moraleState == kMoraleBroken;
  if (!broken && soldier.condition != kCondCowered) return 0;
  if (!body) {
    // A soldier who is cowered but not broken may still use his weapon; only his body is sent to
    // cover.
    if (!broken) return 0;
    sol_SetRest(soldier, slot);
    // The status is set after sol_SetRest, which still reads the old one to decide whether the
    // fire plan is kept.
    soldier.fireStatus = kFsHiding;
    return 1;
  }
  if (team_RouteLeadsHome(*t)) return 0;
  if (soldier.legMode == kSeekCover || soldier.legMode == kSeekHolding)
    return sol_StartStep(soldier, BrokenGait(soldier, *t, q));
  // The team's destination is entered as his goal before the search for cover begins.
  soldier.coverTile = t->destTile;
  soldier.coverElement = t->destElement;
  if (!broken || !q) return sol_SeekCover(soldier, kActionSneak, 0, 0, nullptr, -1);
  return sol_SeekCover(soldier, BrokenGait(soldier, *t, q), 0, 1, q, -1);
}

// Both slots are decided separately, the weapon slot first in this function. Each stage runs only
// while nothing is decided, and Rest fills the slot when all stages decline.
void sol_Think(SoldierInstance* soldier, int32_t slot) {
  if (!soldier) return;
  SoldierInstance& s = *soldier;
  TeamInstance* t = sol_TeamOf(s);
  slot &= 1;

  if (slot == kWeaponSlot) {
    if (OutOfAction(s) || !t || t->status > kTeamLeftMap) {
      sol_SetRest(s, slot);
    } else if (sol_CaptiveThink(s, slot)) {
    } else {
      bool decided = false;
      if (t->body.vehicle != 255) {
        // Crew duty comes before morale and firing, and the hatch is set whatever the duty step
        // answered.
        const uint8_t duty = team_CrewDuty(s);
        veh_SetHatch(s);
        decided = duty != 0;
      }
      if (!decided) decided = sol_MoraleReaction(s, slot) != 0;
      if (!decided) {
        decided = sol_ExecuteAction(s) != 0;
        // He faces the way the weapon points while it aims or fires, even if the call decided
        // nothing new.
        const int32_t code = s.slots[1].code;
        if (code == kActionAim || code == kActionFire) s.facing = s.slots[1].targetFacing;
      }
      if (!decided) decided = sol_CollectAmmunition(s) != 0;
      if (!decided) sol_SetRest(s, slot);
    }
    sol_CheckRest(s, slot);
    return;
  }

  if (t && team_IsVehicleTeam(*t)) return;
  bool decided = false;
  if (OutOfAction(s)) {
    if (s.stance != 0)
      sol_ChangeStance(s, 0);
    else
      sol_SetRest(s, slot);
    decided = true;
  } else if (!t || t->status > kTeamLeftMap) {
    sol_SetRest(s, slot);
    decided = true;
  } else {
    decided = sol_CaptiveThink(s, slot) != 0;
    if (!decided) decided = sol_MoraleReaction(s, slot) != 0;
  }
  // Gun crews get only the reactions above in the body slot; orders to move and the fatigue check
  // below do not reach them.
  if (t && team_IsGunTeam(*t)) return;
  // Firing holds the body still unless the weapon type has flag 0x01. A weapon without a type
  // record counts as one that cannot be fired on the move.
  if (!decided && s.slots[1].code == kActionFire) {
    const WeaponType* wt = g_units.Weapon(sol_SlotWeaponType(s, s.fire.slot));
    if (!wt || !(wt->flags & 0x01)) {
      sol_SetRest(s, slot);
      decided = true;
    }
  }
  if (!decided && !sol_MoveByOrder(s)) sol_SetRest(s, slot);
  sol_CheckRest(s, slot);
}

uint8_t sol_CollectAmmunition(SoldierInstance& soldier) {
  TeamInstance* t = sol_TeamOf(soldier);
  if (t && team_IsVehicleOrGunTeam(*t)) return 0;
  // Per slot, 0 means no weapon, 1 a weapon that is broken or empty, and 1 + n a weapon with n
  // rounds. Three rounds in stock therefore give 4.
  int32_t need[4] = {};
  for (int slot = 0; slot < 4; ++slot) {
    const WeaponInstance* w = sol_Weapon(soldier.weapons[slot]);
    if (!w) continue;
    if (w->flags & (kWpnMalfunctioned | kWpnDestroyed)) {
      need[slot] = 1;
      continue;
    }
    need[slot] = 1;
    for (int k = 0; k < kAmmoKinds; ++k) need[slot] += soldier.stock[slot][k];
  }
  const bool wantsWeapon = need[0] == 1 || need[1] == 1 || need[2] == 1;
  if (soldier.ammoLevel >= 170 && !wantsWeapon) return 0;
  // Fallen enemies are searched only when none of the first three slots has a working weapon with
  // rounds, and then only for slot 1.
  const bool nothingToFeed = need[0] <= 1 && need[1] <= 1 && need[2] <= 1;
  const SoldierType* own = g_units.Soldier(soldier.body.soldierType);
  const int16_t loader = t ? t->roles[2] : -1, spotter = t ? t->roles[3] : -1;

  bool takenAny = false;
  for (uint8_t side = 0; side < 2; ++side) {
    if (side != soldier.side && !nothingToFeed) continue;
    for (SoldierInstance& f : g_units.soldiers[side]) {
      if (&f == &soldier || f.health < kIncapacitated || f.state < 0 || f.state > 5 || f.team < 0 || f.ammoLevel <= 0 ||
          f.tile < 0)
        continue;
      if (map_PositionDistance(soldier.tile, int8_t(soldier.element), f.tile, int8_t(f.element), 1) >= 9) continue;
      bool taken = false;
      for (int slot = 0; slot < 4; ++slot) {
        if (side != soldier.side && slot != 1) continue;
        WeaponInstance* fw = sol_Weapon(f.weapons[slot]);
        if (!fw) continue;
        const WeaponInstance* mine = sol_Weapon(soldier.weapons[slot]);
        // For the same weapon type, rounds move one by one up to the full load of his soldier
        // type. With a full load of 6, 2 in hand and 5 on the fallen man, he takes 4 and leaves 1.
        if (need[slot] > 0 && mine && mine->weaponType == fw->weaponType) {
          for (int k = 0; k < kAmmoKinds; ++k) {
            const int16_t full = own ? own->rounds[slot][k] : 0;
            while (f.stock[slot][k] > 0 && soldier.stock[slot][k] < full) {
              --f.stock[slot][k];
              ++soldier.stock[slot][k];
              taken = true;
            }
          }
          // The value 2 closes the slot to the weapon exchange below, even if no round was moved.
          need[slot] = 2;
        }
        // At most one weapon changes hands per call, and only if nothing was taken before; rounds
        // can still come from several men.
        if (takenAny || taken || need[slot] > 1) continue;
        if (fw->flags & (kWpnJammed | kWpnMalfunctioned | kWpnDestroyed)) continue;
        if (slot == 0 && (soldier.body.crewRole != 2 || soldier.index == loader || soldier.index == spotter ||
                          soldier.load >= 100 || f.load >= 100))
          continue;
        int32_t rounds = 0;
        for (int k = 0; k < kAmmoKinds; ++k) {
          soldier.stock[slot][k] = f.stock[slot][k];
          rounds += f.stock[slot][k];
          f.stock[slot][k] = 0;
        }
        // The weapon itself is taken only if at least one round came with it. The links run both
        // ways, so the soldier's slot and the weapon's owner must change together.
        if (rounds > 0) {
          if (WeaponInstance* old = sol_Weapon(soldier.weapons[slot])) {
            old->owner = -1;
            old->spare = soldier.tile;
          }
          soldier.weapons[slot] = fw->index;
          fw->owner = soldier.index;
          f.weapons[slot] = -1;
          taken = true;
        }
      }
      if (taken) {
        sol_UpdateLoad(soldier);
        sol_UpdateLoad(f);
        if (TeamInstance* ft = sol_TeamOf(f)) team_UpdateStatistics(*ft);
        takenAny = true;
      }
    }
  }
  if (!takenAny) return 0;
  // The old target of the slot is passed on, since collecting aims at nothing.
  sol_StartAction(soldier, kWeaponSlot, kActionAmmo, 100, soldier.slots[1].targetTile, soldier.slots[1].targetElement,
                  soldier.slots[1].targetFacing);
  soldier.fireStatus = kFsCollecting;
  return 1;
}

int32_t sol_InfluenceAt(const SoldierInstance& soldier) {
  const int16_t columns = g_mapHeader.columns;
  if (soldier.tile < 0 || columns < 3 || soldier.side > 1) return 0;
  // Blocks are 3 by 3 tiles. With 30 columns, tile 127 is row 4, column 7, which gives block 1 *
  // 10 + 2 = 12.
  const int32_t row = soldier.tile / columns, column = soldier.tile % columns;
  const size_t block = size_t((row / 3) * (columns / 3) + column / 3);
  return block < g_mapBlocks.size() ? g_mapBlocks[block].suppression[soldier.side] : 0;
}

TeamInstance* sol_ContactTeam(const TeamInstance& team, int16_t* distance) {
  // The distance is preset, so that each early return leaves a usable value with the null team.
  if (distance) *distance = 1000;
  if (team.side > 1) return nullptr;
  const TeamAwareness* a = sim_TeamAwareness(team.side, team.index);
  if (!a || a->nearestEnemy < 0) return nullptr;
  const uint8_t other = uint8_t(1 - team.side);
  auto& enemies = g_units.teams[other];
  if (size_t(a->nearestEnemy) >= enemies.size()) return nullptr;
  if (distance) {
    const TeamAwarenessEnemy* e = sim_AwarenessOf(team.side, team.index, a->nearestEnemy);
    *distance = e ? e->distance : 1000;
  }
  return &enemies[size_t(a->nearestEnemy)];
}
