// Steps, turning and posture of the body slot, and the scan for enemies next to the soldier.
// A step goes one element toward the destination; when the straight way is bad, the facings to
// either side are tried, preferring the side a one-tile detour would open.
#include "sim/sol_step.h"

#include "data/db.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/sim_queue.h"
#include "sim/sol.h"
#include "sim/sol_captive.h"
#include "sim/sol_choice.h"
#include "sim/sol_exposure.h"
#include "sim/sol_think.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_query.h"
#include "sim/team_state.h"

namespace {

// Moves a soldier's body slot toward the position in coverTile and coverElement. sol_StartStep
// first lets sol_ScanCloseThreat replace that destination, then either settles the soldier there
// or picks a neighbouring element and asks sol_ChoosePosture for the stance to enter it with. A
// change of stance or facing goes before the step, so one step can take several calls; the chosen
// element waits in stepTile, stepElement and stepMark meanwhile. The last two positions are
// remembered against pacing back and forth, and coverNoProgress loosens the tests after repeated
// failures.
const ElementType* ElementAt(int16_t tile, uint8_t element) {
  if (tile < 0 || size_t(tile) >= g_mapTiles.size() || element > 15) return nullptr;
  return map_ElementTypeOf(map_ElementTypeAt(tile, element));
}
uint8_t Flags(int16_t tile, uint8_t element) {
  const ElementType* e = ElementAt(tile, element);
  return e ? e->flags : 0;
}
uint8_t Flags2(int16_t tile, uint8_t element) {
  const ElementType* e = ElementAt(tile, element);
  return e ? e->flags2 : 0;
}
// An unknown element or a stance outside 0 to 2 counts as forbidden.
bool Allows(int16_t tile, uint8_t element, int stance) {
  const ElementType* e = ElementAt(tile, element);
  return e && stance >= 0 && stance < 3 && e->stance_move[stance] != 0;
}
bool Resting(int32_t code) { return code == kActionRest || code == kActionCowering; }
// The second addition handles negative input: -1 becomes 7, where a plain remainder would stay -1.
uint8_t Wrap(int32_t f) { return uint8_t(((f % 8) + 8) % 8); }
int8_t AiType(const TeamInstance& t) {
  const TeamType* type = g_units.Team(t.side, t.body.teamType);
  return type ? int8_t(type->aiKind) : 0;
}
// The hint is reset to 255 before the call, so 255 afterwards means that no particular stance was
// named.
int32_t StepTime(SoldierInstance& s, int32_t gait, int16_t tile, uint8_t element, uint8_t& hint) {
  int32_t values = 0;
  hint = 255;
  return sol_StepTime(s, gait, tile, element, hint, values);
}
void ShiftPrevious(SoldierInstance& s) {
  // The older entry must be overwritten first, or both entries would end up holding the current
  // position.
  s.positionB = s.positionA;
  s.elementB = s.elementA;
  s.positionA = s.tile;
  s.elementA = s.element;
}
bool IsPrevious(const SoldierInstance& s, int16_t tile, uint8_t element) {
  return (tile == s.positionA && element == s.elementA) || (tile == s.positionB && element == s.elementB);
}

}  // namespace

// Values other than 1 and 2 mean prone. A result of 0 says only that nothing new was started: the
// soldier has the stance already, or the change is under way.
uint8_t sol_ChangeStance(SoldierInstance& soldier, uint8_t stance) {
  const uint8_t st = stance == 1 || stance == 2 ? stance : 0;
  const int32_t code = st == 1 ? kActionCrouch : st == 2 ? kActionStand : kActionProne;
  ActionSlot& body = soldier.slots[kBodySlot];
  if (body.code == code || soldier.stance == st) return 0;
  int32_t extra = 0;
  if (code == kActionCrouch && soldier.stance == 0) extra = 10;
  if (code == kActionStand) extra = soldier.stance == 0 ? 14 : 4;
  // Lower initiative takes longer. With initiative 256 the base is 2 + 2 = 4, so rising from prone
  // to standing takes 18 and from a crouch 8.
  sol_StartAction(soldier, kBodySlot, code, ((512 - soldier.body.initiative) >> 7) + extra + 2, soldier.tile,
                  soldier.element, soldier.facing);
  return 1;
}

// Turns one eighth per call, so a wide turn needs repeated calls. Facing -1 lets the weapon slot
// decide: resting hands follow the watched facings, busy hands their own target facing.
uint8_t sol_TurnToward(SoldierInstance& soldier, int32_t facing) {
  int32_t c = facing;
  if (c == -1) {
    const TeamInstance* t = sol_TeamOf(soldier);
    if (Resting(soldier.slots[kWeaponSlot].code)) {
      uint8_t mask = t ? t->scanMask : 0;
      // The soldier's own mask stands in for an empty team mask, except under a defend or hide
      // order, where he takes the team's facing instead.
      if (!mask && !(t && (t->newOrder.code == kOrderDefendAt || t->newOrder.code == kOrderHideAt)))
        mask = soldier.restMask;
      if (mask && t)
        c = sol_ChooseRestFacing(*t, soldier.facing, mask);
      else
        c = t ? t->facing : soldier.facing;
    } else {
      c = soldier.slots[kWeaponSlot].targetFacing;
    }
  }
  if (c < 0 || c > 7 || c == soldier.facing) return 0;
  // Takes the shorter way round, and upward when both are equal. From 7 to 1 the difference is 2,
  // so the next facing is 0; from 1 to 6 it is 5, so the turn also goes to 0, but downward.
  const int32_t diff = (c - soldier.facing + 8) % 8;
  const uint8_t next = Wrap(soldier.facing + (diff <= 4 ? 1 : -1));
  ActionSlot& body = soldier.slots[kBodySlot];
  if (body.code == kActionTurning && body.targetFacing == next) return 0;
  // Prone, each eighth takes 5. Otherwise the eighth that completes the turn takes 0 and those
  // before it 3.
  const int32_t duration = soldier.stance == 0 ? 5 : next == c ? 0 : 3;
  sol_StartAction(soldier, kBodySlot, kActionTurning, duration, soldier.tile, soldier.element, next);
  return 1;
}

uint8_t sol_ChooseRestFacing(const TeamInstance& team, uint8_t facing, uint8_t mask) {
  // Drawn before the first return, so each call advances the generator by one, whichever facing
  // results.
  const bool clockwise = (rnd_Next() & 1) != 0;
  if (facing < 8 && (mask & (1u << facing))) return facing;
  if (team.side <= 1) {
    const TeamAwareness* a = sim_TeamAwareness(team.side, team.index);
    // The nearest enemy's facing is returned even when the mask does not contain it.
    if (a && a->nearestEnemy >= 0)
      if (const TeamAwarenessEnemy* e = sim_AwarenessOf(team.side, team.index, a->nearestEnemy); e && e->facing < 8)
        return e->facing;
  }
  const uint8_t home = team.side <= 1 ? Wrap(EdgeFacing[1 - team.side]) : 0;
  if (mask & (1u << home)) return home;
  // Walks round from home to the first facing in the mask. With home 0 and facings 3 and 6
  // allowed, clockwise gives 3 and the other way 6. An empty mask runs through all eight and
  // leaves the facing unchanged.
  uint8_t f = home;
  for (int i = 0; i < 8; ++i) {
    f = Wrap(f + (clockwise ? 1 : -1));
    if (mask & (1u << f)) return f;
  }
  return facing;
}

uint8_t sol_CheckDetours(int16_t tile, uint8_t element, int16_t destinationTile, uint8_t facing, uint8_t& cw,
                         uint8_t& ccw) {
  uint8_t* out[2] = {&cw, &ccw};
  for (int i = 0; i < 2; ++i) {
    *out[i] = 0;
    int16_t t = tile;
    uint8_t e = 5;
    // cw tests the facing one higher and ccw the one lower: for facing 0 these are 1 and 7. A
    // detour is open only if both legs, into the side tile and on to the destination tile, have a
    // positive move cost.
    if (map_StepPosition(int8_t(Wrap(facing + (i == 0 ? 1 : -1))), t, e, 0) != 1) continue;
    *out[i] =
        map_MoveCostBetween(0, tile, t, int8_t(element), 5) > 0 && map_MoveCostBetween(0, t, destinationTile, 5, 5) > 0
            ? 1
            : 0;
  }
  return uint8_t(cw | ccw);
}

// Returns 0 for prone, 1 for crouching and 2 for standing. A first choice by order, cover or
// influence is corrected by later rules that override earlier ones, so their order matters. It
// reads soldier.counter, which sol_ScanCloseThreat must have refreshed.
uint8_t sol_ChoosePosture(const TeamInstance& team, SoldierInstance& soldier, int32_t kind, int16_t tile,
                          uint8_t element) {
  if (soldier.state == kSoldierCaptive) return 2;
  const int32_t activity = team.currentOrder.code;
  const bool sneakOrHide = activity == kOrderSneakTo || activity == kOrderHideAt;
  const bool watches = team.scanMask != 0;
  const int32_t influence = sol_InfluenceAt(soldier);
  const bool running = kind == kActionRun;
  int32_t p;
  if (((soldier.moraleState == kMoralePanicky || soldier.condition == kCondCowered) &&
       soldier.legMode != kSeekOnRoute) ||
      (sneakOrHide && soldier.legMode != kSeekHolding) || (activity != kOrderRunTo && (Flags2(tile, element) & 0x08))) {
    p = 0;
  } else if (soldier.condition == kCondStunned) {
    return 0;
  } else {
    // A soldier of a watching team who seeks cover or sneaks starts from prone; the others start
    // from the team's goal posture. A code outside 0 to 2 counts as standing.
    p = !watches || (soldier.legMode != kSeekCover && kind != kActionSneak) ? team_GoalPostureCode(team) : 0;
    if (p < 0 || p > 2) p = 2;
  }

  bool coverCheck = false;
  int32_t r;
  if (running) {
    r = (!watches && influence < 10) || team.status == kTeamPrisoner ? 2 : 1;
  } else {
    int32_t best = 0;
    r = p;
    // Tries the stances from p down to prone, adding up protection and cover over the facings he
    // scans. The result survives only for kind 1, which sol_StartStep passes on arrival, and not
    // under a sneak or hide order; other moves set r afresh below.
    for (int32_t q = p; q >= 0; --q) {
      int32_t g = 0, h = 0;
      for (uint8_t f = 0; f < 8; ++f) {
        if (!(soldier.scanMask & (1u << f))) continue;
        int32_t prot = 0, cov = 0;
        sol_ElementProtection(soldier, tile, element, uint8_t(q), f, 0, prot, cov);
        g += prot;
        h += cov;
      }
      // Small products are lifted to 1 while there is protection: 100 * 3 / 512 would be 0 and
      // could not beat the starting value.
      const int32_t m = g > 0 ? std::max(g * h / 512, 1) : std::max(g * h / 512, g);
      if (!Allows(tile, element, q)) continue;
      const bool present = q == soldier.stance;
      // A different stance must win by more than a sixteenth, which prevents needless changes.
      // Against a best of 160 it needs more than 170, while the present stance needs only more
      // than 160.
      if (present ? m > best : m > best + best / 16) {
        best = m;
        r = q;
      }
    }
    if (sneakOrHide) {
      r = 0;
      coverCheck = true;
    } else if (kind != 1) {
      const bool strong = watches || influence > 19 || team.alertMask != 0;
      // With both masks empty and no sneaking, influence 5 gives standing, 15 a crouch, and 25
      // prone unless the element has flag 0x04.
      if (watches || influence > 9 || team.alertMask != 0 || kind == kActionSneak) {
        if (strong) {
          if (Flags(tile, element) & 0x04) {
            r = 1;
          } else {
            r = 0;
            coverCheck = true;
          }
        } else {
          r = 1;
        }
      } else {
        r = 2;
      }
    } else if (r == 0) {
      coverCheck = true;
    }
  }

  // Cowered, stunned or panicky soldiers and sneaking teams skip this check, since it can raise
  // prone to a crouch.
  if (coverCheck && activity != kOrderSneakTo && soldier.condition != kCondCowered &&
      soldier.condition != kCondStunned && soldier.moraleState > kMoralePanicky) {
    const ElementType* here = ElementAt(tile, element);
    if (here && (here->flags & 0x10) && here->cover_kind == 1 && tile == soldier.tile && element == soldier.element) {
      r = 1;
    } else {
      // A neighbour of height 2 or more with flag 0x04 allows a crouch. One scanned facing without
      // it that is watched, alerted or under a hide order forces prone and ends the search,
      // whatever the facings before it offered.
      for (uint8_t f = 0; f < 8; ++f) {
        if (!(soldier.scanMask & (1u << f))) continue;
        int16_t nt = tile;
        uint8_t ne = element;
        if (map_StepPosition(int8_t(f), nt, ne, 1) != 1) continue;
        const ElementType* e = ElementAt(nt, ne);
        if (e && (e->flags & 0x04) && e->height >= 2) {
          r = 1;
        } else if (((team.scanMask | team.alertMask) & (1u << f)) || activity == kOrderHideAt) {
          r = 0;
          break;
        }
      }
    }
  }

  // Only a runner may stay upright when his condition is not good.
  if (!running && soldier.condition != kCondGood && r == 2) r = 1;

  const int32_t hands = soldier.slots[kWeaponSlot].code;
  if ((hands == kActionAim || hands == kActionFire) && !team_IsVehicleOrGunTeam(team)) {
    const int32_t legs = soldier.slots[kBodySlot].code;
    const bool restOrCrouch = Resting(legs) || legs == kActionCrouch;
    // Firing from slot 0 turns standing into a crouch while the legs rest or crouch, but leaves
    // prone alone.
    if (soldier.fire.slot == 0 && r != 0 && restOrCrouch) r = 1;
    const WeaponType* wt = g_units.Weapon(sol_SlotWeaponType(soldier, soldier.fire.slot));
    // A weapon with flag 0x04 does the reverse: it lifts prone to a crouch and leaves standing
    // alone.
    if (wt && (wt->flags & 0x04) && restOrCrouch && r != 2) r = 1;
  }
  if (r == 2 && activity == kOrderAttack && soldier.fire.targetTeam < 0) r = 0;
  // Comes last so that it overrides every prone result reaching this point: with an enemy closer
  // than 10, or while bounding, he crouches.
  if (r == 0 && (soldier.counter < 10 || soldier.bounding)) r = 1;
  return uint8_t(r);
}

// Returns 0 when the soldier has no team, a stored step was dropped or no neighbour was found, and
// 1 otherwise, even if the call only turned him or changed his stance.
uint8_t sol_StartStep(SoldierInstance& soldier, int32_t gait) {
  TeamInstance* team = sol_TeamOf(soldier);
  if (!team) return 0;
  SoldierInstance& s = soldier;
  ActionSlot& body = s.slots[kBodySlot];
  if (gait != kActionSneak && sol_InfluenceAt(s) > 20) gait = kActionRun;
  // Must run before the arrival test, because it may move coverTile and coverElement, and before
  // the posture choice, which uses the distance it stores.
  s.closeThreat = sol_ScanCloseThreat(s);

  if (s.tile == s.coverTile && s.element == s.coverElement) {
    s.legMode = kSeekHolding;
    // One thing at a time: stance first, then facing, and rest only when neither needs a change.
    if (!sol_ChangeStance(s, sol_ChoosePosture(*team, s, 1, s.tile, s.element)) && !sol_TurnToward(s, -1))
      sol_SetRest(s, kBodySlot);
    ShiftPrevious(s);
    return 1;
  }

  int32_t t = 0;
  uint8_t hint = 255;
  bool stayed = false;
  int16_t stepTile = -1;
  uint8_t stepElement = 255, stepFacing = 0;
  if (s.stepTile != -1) {
    t = StepTime(s, gait, s.stepTile, s.stepElement, hint);
    // A stored step that has become impassable is dropped, so the next call searches again. After
    // more than two failures it is kept and given a time of 5.
    if (t <= 0 && s.coverNoProgress <= 2) {
      s.stepTile = -1;
      s.stepElement = 255;
      s.stepMark = 255;
      return 0;
    }
    if (t <= 0) t = 5;
    stepTile = s.stepTile;
    stepElement = s.stepElement;
    stepFacing = s.stepMark;
  } else {
    FacingSide side = 0;
    int32_t n = map_FacingBetween(s.tile, int8_t(s.element), s.coverTile, int8_t(s.coverElement), side);
    if (n > 7) n = s.facing;
    uint8_t cw = 0, ccw = 0;
    sol_CheckDetours(s.tile, s.element, s.coverTile, uint8_t(n), cw, ccw);
    // A single open detour fixes the side tried first; with both or none open, chance decides.
    int32_t sense = cw && !ccw ? 1 : ccw && !cw ? -1 : (rnd_Next() & 1) ? -1 : 1;
    const uint8_t destFlags = Flags(s.coverTile, s.coverElement);
    const uint8_t hereFlags = Flags(s.tile, s.element);
    const int8_t aiType = AiType(*team);
    bool found = false;
    int32_t bestValue = 0, bestTime = 0, lastU = 0;
    for (int32_t i = 1; i <= 7;) {
      // The first two tries compete on value; from the third on, the search ends as soon as it has
      // a candidate.
      if (i >= 3 && found) break;
      int16_t nt = s.tile;
      uint8_t ne = s.element;
      const bool onMap = map_StepPosition(int8_t(n), nt, ne, 1) == 1;
      // A neighbour with move cost 0 is passed over until three searches have failed.
      if (onMap &&
          !(map_MoveCostBetween(aiType, s.tile, nt, int8_t(s.element), int8_t(ne)) == 0 && s.coverNoProgress < 3)) {
        uint8_t need = 255;
        const int32_t time = StepTime(s, gait, nt, ne, need);
        // Odd facings weigh in at 45/64 of their time, so 64 counts as 45. This affects only the
        // comparison; the step itself still takes the full time.
        int32_t u = (n & 1) ? (45 * time) >> 6 : time;
        const uint8_t flags = Flags(nt, ne);
        if (flags & 0x08) u /= 2;
        lastU = u;
        const bool destination = nt == s.coverTile && ne == s.coverElement;
        // Keeps zero out of the division below. If the destination itself cannot be entered and
        // the hint names no other stance, the soldier stays where he is.
        if (u == 0) {
          if ((need == s.stance || need == 255) && destination) {
            s.legMode = kSeekStaying;
            stayed = true;
            break;
          }
        } else {
          const int16_t d = map_PositionDistance(s.tile, int8_t(s.element), nt, int8_t(ne), 0);
          int32_t score = sol_ScorePosition(*team, &s, nullptr, s.tile, s.element, nt, ne, s.scanMask, team->alertMask,
                                            d, 0, 0, 0, 0, 0, 0, 0);
          // From here u and score are weights: raising u makes a neighbour less attractive,
          // raising score more so.
          if ((destFlags & 0x80) && !(flags & 0x80)) u *= 4;
          if (Flags2(nt, ne) & 0x08) u *= 8;
          if ((flags & 0x10) && (hereFlags & 0x10)) score *= 4;
          if (i == 1) score *= 2;
          if (flags & 0x08) score *= 2;
          if (s.condition != kCondGood) score *= s.condition + 1;
          // The destination wins at once, without a comparison and even if it is one of the
          // previous positions.
          if (destination) {
            found = true;
            stepTile = nt;
            stepElement = ne;
            stepFacing = uint8_t(n);
            bestTime = time;
            break;
          }
          // A score of 400 at weight 20 gives 20; straight ahead the doubled score gives 40.
          const int32_t value = score / u;
          if ((!found || value > bestValue) && !IsPrevious(s, nt, ne)) {
            found = true;
            bestValue = value;
            stepTile = nt;
            stepElement = ne;
            stepFacing = uint8_t(n);
            bestTime = time;
          }
        }
      }
      // Swings to alternating sides with growing strides. From facing 0 with sense 1 it tries 0,
      // 1, 7, 2, 6, 3, 5, so straight back is left out.
      if ((!cw && !ccw) || (found && s.coverNoProgress <= 2)) {
        n = Wrap(n + sense * i);
        sense = -sense;
        i += 1;
      } else {
        FacingSide sub = -1;
        // With a detour open and no candidate yet, or after repeated failures, the search turns
        // steadily to one side instead and counts double, which leaves at most four tries.
        n = map_TurnFacing(int8_t(n), sub, cw && (sense == 1 || !ccw) ? 1 : 0);
        i += 2;
      }
    }
    if (!found) {
      // The count carries over to later calls, where it relaxes the tests for impassable steps.
      s.coverNoProgress = int16_t(s.coverNoProgress + 1);
      (void)lastU;  // every passable neighbour was a previous position, or none could be entered
      if (stayed) ShiftPrevious(s);
      return 0;
    }
    s.stepTile = stepTile;
    s.stepElement = stepElement;
    s.stepMark = stepFacing;
    t = bestTime;
  }

  uint8_t result = 1;
  // When a stance change starts, the step waits; the stored element is taken up again on a later
  // call.
  if (!sol_ChangeStance(s, sol_ChoosePosture(*team, s, gait, stepTile, stepElement))) {
    if (gait != body.code || stepTile != body.targetTile || stepElement != body.targetElement) {
      const int32_t hands = s.slots[kWeaponSlot].code;
      // The facing has to match before the legs move. A prone soldier busy with his weapon under
      // an attack order then rests instead of crawling on.
      if (sol_TurnToward(s, stepFacing)) {
      } else if ((hands == kActionAim || hands == kActionFire || hands == kActionLoad) && s.stance == 0 &&
                 team->currentOrder.code == kOrderAttack) {
        sol_SetRest(s, kBodySlot);
      } else {
        // Changing gait toward the same element keeps the time already spent; a new target or a
        // start from rest begins a new step.
        const bool restart = Resting(body.code) || stepTile != body.targetTile || stepElement != body.targetElement;
        body.code = gait;
        body.duration = t;
        body.targetTile = stepTile;
        body.targetElement = stepElement;
        body.targetFacing = stepFacing;
        if (restart) {
          body.steps = int16_t(body.steps + 1);
          body.elapsed = 0;
        }
      }
    }
  }
  // The position is recorded only while the body sneaks, moves or runs, so a turn or a stance
  // change does not push out the history.
  if (body.code >= kActionSneak && body.code <= kActionRun) ShiftPrevious(s);
  return result;
}

// Returns 1 only when it has replaced the soldier's destination. It also leaves the distance to
// the nearest enemy in counter, where 200 stands for none found.
uint8_t sol_ScanCloseThreat(SoldierInstance& soldier) {
  SoldierInstance& s = soldier;
  s.counter = 200;
  s.adjacentSoldier = -1;
  TeamInstance* team = sol_TeamOf(s);
  if (!team || s.body.soldierType == 255 || s.health >= kIncapacitated || s.state < 0 || s.state > 5) return 0;
  int16_t contactDistance = 1000;
  TeamInstance* m = sol_ContactTeam(*team, &contactDistance);
  if (m && contactDistance >= 30) m = nullptr;
  // Measured from the team's destination, not from the soldier, so the vehicle tests below judge
  // where the team is heading.
  const int16_t w =
      m ? map_PositionDistance(team->destTile, int8_t(team->destElement), m->tile, int8_t(m->element), 0) : 0;
  const bool vehicleContact = m && team_IsVehicleTeam(*m);
  bool intercept = false;
  int16_t pointTile = -1;
  uint8_t pointElement = 255;

  // The morale roll stands last, so it is made only when grenades, team class and a distance of 7
  // to 15 already fit and the soldier is below heroic.
  if (vehicleContact && (s.stock[kGrenadeSlot][1] > 0 || s.stock[kGrenadeSlot][4] > 0) && team->teamClass != 5 &&
      team->teamClass != 10 && w > 6 && w < 16 && (s.moraleState >= kMoraleHeroic || COM_Roll1To511() < s.morale)) {
    const VehicleInstance* v = team_VehicleOf(*m);
    const TeamAwarenessEnemy* e = sim_AwarenessOf(team->side, team->index, m->index);
    if (v && e && map_FacingOfDirection(v->mounts[0].direction) != int8_t(e->facing)) {
      s.counter = 8;
      intercept = true;
      // Aims for a point half the distance w along the line to the vehicle: 6 for a distance of
      // 12.
      map_PositionAlongLine(s.tile, int8_t(s.element), m->tile, int8_t(m->element), int16_t(w / 2), pointTile,
                            pointElement);
    }
  }
  if (!intercept && m) {
    if (!vehicleContact) {
      uint8_t cursor = 0;
      while (SoldierInstance* e = team_NextActiveMember(*m, cursor)) {
        const int16_t d = map_PositionDistance(s.tile, int8_t(s.element), e->tile, int8_t(e->element), 0);
        // The strict comparison keeps the first of several equally near members and ignores those
        // at 200 or beyond.
        if (d < s.counter) {
          s.counter = d;
          s.adjacentSoldier = e->index;
        }
      }
    } else if (team->newOrder.targetTeam == m->index &&
               team_ThreatRating(*team, nullptr, *m, int16_t(std::max<int32_t>(w - 8, 8)), 1, -1, 0, nullptr, -1) > 0 &&
               team_ThreatRating(*team, nullptr, *m, w, 1, -1, 0, nullptr, -1) == 0) {
      // Reached when the team has a threat rating against its ordered target from 8 closer but
      // none from where it is: at w 20 the ratings are taken at 12 and 20. The value 8 passes the
      // test for under 9 below.
      s.counter = 8;
      intercept = true;
      map_PositionAlongLine(s.tile, int8_t(s.element), m->tile, int8_t(m->element), 8, pointTile, pointElement);
    }
  }

  if (s.counter < 9) {
    if (intercept) {
      s.coverTile = pointTile;
      s.coverElement = pointElement;
      s.adjacentVehicle = m->body.vehicle;
      return 1;
    }
    SoldierInstance* enemy = team_SoldierAt(m ? m->side : 0, s.adjacentSoldier);
    // From normal morale up he may close with the enemy; below that he may surrender. The early
    // returns here leave adjacentSoldier set.
    if (s.moraleState >= kMoraleNormal) {
      if (!enemy) return 0;
      // He does not leave an element with flag 0x08 for an enemy who is not on one.
      if ((Flags(s.tile, s.element) & 0x08) && !(Flags(enemy->tile, enemy->element) & 0x08)) return 0;
      const bool near = s.counter <= 5 || s.legMode == kSeekOnRoute || s.legMode == kSeekCover;
      const WeaponInstance* w1 = s.fire.slot < kSoldierWeaponSlots ? sol_Weapon(s.weapons[s.fire.slot]) : nullptr;
      const WeaponType* wt = w1 ? g_units.Weapon(w1->weaponType) : nullptr;
      // A loaded weapon without flag 0x02 keeps him shooting from where he is instead of closing
      // in.
      const bool keepsFiring = w1 && w1->ammoInClip > 0 && !(wt && (wt->flags & 0x02));
      if (!near || keepsFiring) return 0;
      s.coverTile = enemy->tile;
      s.coverElement = enemy->element;
      return 1;
    }
    int16_t ignore = 0;
    TeamInstance* contact = sol_ContactTeam(*team, &ignore);
    // Surrender needs a contact team that is still active and at stress 1 or less. The destination
    // stays as it was, so the result is 0.
    if (contact && contact->status <= kTeamActive1 && sol_StressLevel(*contact) <= 1) {
      sol_Surrender(s, contact->index, 0);
      team_UpdateStatistics(*team);
    }
    return 0;
  }
  // The nearest member may be too far to count as adjacent and is forgotten, but counter keeps his
  // distance: at 9 the posture choice still avoids prone.
  s.adjacentSoldier = -1;
  s.adjacentVehicle = 255;
  return 0;
}
