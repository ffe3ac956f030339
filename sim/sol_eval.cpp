// The soldier evaluation of the periodic evaluation.
#include "gen/ids.h"
#include "sim/sol_eval.h"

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
#include "sim/sim_eval.h"
#include "sim/sim_hook.h"
#include "sim/sim_tick.h"
#include "sim/sol.h"
#include "sim/sim_text.h"
#include "sim/sol_exposure.h"
#include "sim/team_eval.h"
#include "sim/team_order.h"
#include "sim/team_position.h"
#include "sim/team_state.h"
#include "sim/team_status.h"
#include "sim/veh.h"

namespace {
// Carries a soldier through one evaluation: morale, then combat condition, then morale state,
// because each step reads fields that the one before has just stored. Hot weapons and fatigue are
// settled afterwards. The changes are decided by graded contests in which low grades favour the
// soldier and high ones go against him. Two 4-bit holds packed in holdCounters, the low one for
// the condition and the next for the morale state, keep a bad result in place for a while. Message
// stamps in the common evaluation state are shared by all soldiers, so one man's text can silence
// another's.
constexpr int32_t kMessageInterval = 100;
constexpr int32_t kActionRest = 1;
constexpr uint32_t kTeamCondition = 0xF0000000u;  // top nibble of the stress word: 0x4 pinned, 0xF cowering
constexpr uint32_t kContactStress = 0xCC000u | 0x7Cu;

uint32_t ConditionHold(const SoldierInstance& s) { return s.holdCounters & 0x0F; }
uint32_t MoraleHold(const SoldierInstance& s) { return (s.holdCounters >> 4) & 0x0F; }
// Touches bits 4 to 7 alone, so the condition hold below them survives. The value is cut to four
// bits: 15 is the longest hold, and 16 would store 0.
void SetMoraleHold(SoldierInstance& s, uint32_t v) { s.holdCounters = (s.holdCounters & ~0xF0u) | ((v & 0x0F) << 4); }
void AtLeastMoraleHold(SoldierInstance& s, uint32_t v) { SetMoraleHold(s, std::max(MoraleHold(s), v)); }

TeamInstance* TeamOf(const SoldierInstance& s) {
  if (s.side > 1 || s.team < 0 || size_t(s.team) >= g_units.teams[s.side].size()) return nullptr;
  return &g_units.teams[s.side][size_t(s.team)];
}

bool ObeyFlag(uint8_t side) {
  const GameSetup* setup = game_Setup();
  return setup && side < 2 && setup->ruleFlags[kRuleObey0 + side];
}

// Blocks are 3 by 3 tiles, stored row by row. With 60 columns, tile 250 is row 4, column 10, which
// gives block 1 * 20 + 3 = 23. Null for a tile off the map, so callers must supply a default.
const MapBlock* BlockAt(int16_t tile) {
  if (tile < 0 || g_mapHeader.columns <= 0) return nullptr;
  const int32_t columns = g_mapHeader.columns;
  const int32_t b = (tile / columns / 3) * (columns / 3) + (tile % columns) / 3;
  return b >= 0 && size_t(b) < g_mapBlocks.size() ? &g_mapBlocks[size_t(b)] : nullptr;
}

void Post(TeamInstance* team, const SoldierInstance* s, int32_t text, int32_t colourClass, int32_t cue) {
  char line[256];
  sim_FormatName(line, sizeof line, text, s ? s->body.name : nullptr);
  sim_TeamMessage(team, line, colourClass, cue);
}

// Texts sent at most once every 100 ticks per kind; the stamp is the clock of the last one.
bool RateAllows(int32_t& stamp) {
  const int32_t clock = sim_TickState().clock;
  // A stamp of 0 counts as nothing sent yet. With a stamp of 250, clock 349 is refused and 350
  // passes. A pass also writes the stamp, so callers must test this last in a condition, or a text
  // that is not sent would use up the interval.
  if (clock - stamp < kMessageInterval && stamp != 0) return false;
  stamp = clock;
  return true;
}

bool OutOfPlay(const SoldierInstance& s) {
  return s.tile < 0 || s.health >= kIncapacitated || s.state == kSoldierCaptive || s.state == kSoldierLeftMap ||
         s.state == kSoldierLedOff;
}

// The nearest enemy team in line of sight of the team and its distance; null when none.
TeamInstance* NearestInSight(const TeamInstance& t, int16_t& distance) {
  // On a null result the distance is left untouched, so the caller must test the pointer before
  // using it.
  const TeamAwareness* e = sim_TeamAwareness(t.side, t.index);
  if (!e || e->nearestInSight < 0) return nullptr;
  const TeamAwarenessEnemy* r = sim_AwarenessOf(t.side, t.index, e->nearestInSight);
  const uint8_t other = uint8_t(1 - t.side);
  if (!r || other > 1 || size_t(e->nearestInSight) >= g_units.teams[other].size()) return nullptr;
  distance = r->distance;
  return &g_units.teams[other][size_t(e->nearestInSight)];
}

// A shaken small team in close contact gives up.
bool TrySurrender(TeamInstance& t, const SoldierInstance& s, bool needReaction, bool coverTest) {
  int16_t distance = 0;
  TeamInstance* enemy = NearestInSight(t, distance);
  // The enemy must be nearer than 20, the team must carry one of the contact stress bits, and at
  // most two members may be present.
  if (!enemy || distance >= 20 || !(t.stressBits & kContactStress) || t.membersPresent >= 3) return false;
  if (needReaction && team_StressCounter(t.stressBits, kStressReaction) <= 1) return false;
  if (coverTest) {
    FacingSide side = -1;
    // The facing runs from the soldier to the enemy and indexes his exposure table. An index
    // outside 0 to 9 counts as 0, which passes the test below.
    const int8_t f = int8_t(map_FacingBetween(s.tile, int8_t(s.element), enemy->tile, int8_t(enemy->element), side));
    const int32_t cover = f >= 0 && f < 10 ? s.cover[f] : 0;
    // A value of 250 or more toward the enemy stops the surrender, unless his morale state has
    // sunk below broken.
    if (!(cover < 250 || s.moraleState < kMoraleBroken)) return false;
  }
  if (!team_ShouldSurrender(t, t.tile, 15)) return false;
  team_Surrender(t, enemy->index);
  return true;
}

void GoBerserk(SoldierInstance& s, TeamInstance& t) {
  s.tallies[kTallyMerit] = int16_t(s.tallies[kTallyMerit] + 2);
  s.condition = kCondGood;
  s.moraleState = kMoraleBerserk;
  // The full hold overwrites any shorter one. The team's berserk field is restarted at 7 as well,
  // and sol_UpdateMoraleState reads that field when it tests the other members.
  SetMoraleHold(s, 15);
  t.stressBits2 = (t.stressBits2 & ~kStress2Berserk) | 7u;
  Post(&t, &s, kTextBerserk, 4, 0);
}

// The fall of the morale state when the contest goes against the soldier.
void DeclineTest(SoldierInstance& s, TeamInstance& t, int32_t m, int32_t p, uint8_t old) {
  EvaluationState& st = sim_EvaluationState();
  // Grades 4, 5 and 6 bring ever longer holds of 3, 7 and 15; a lower grade changes nothing. The
  // hold matters because a soldier below normal who still has one comes straight back to this test
  // instead of getting a chance to rally.
  const int32_t r = COM_CheckTrait(m, p);
  bool outcome = true;
  if (r == 4) {
    AtLeastMoraleHold(s, 3);
  } else if (r == 5) {
    // The state drops one step only from 3 or higher, and only if the team's command also does
    // poorly against his stress. Command level 3 enters that contest as 180.
    if (old > 2 && COM_CheckTrait(t.commandLevel * 60, s.stress) > 2) {
      --s.moraleState;
      if (s.moraleState < kMoraleNormal) ++s.tallies[kTallyFalls];
    }
    if (t.commandLevel < 2 && old == kMoraleNormal && RateAllows(st.moraleStamp)) Post(&t, &s, kTextShaken, 4, 9);
    AtLeastMoraleHold(s, 7);
  } else if (r == 6) {
    // Giving up ends the test here, so neither the state nor the hold is changed for a soldier who
    // has just surrendered.
    if (old < 3 && TrySurrender(t, s, true, false)) return;
    if (old == kMoralePanicky) {
      // Experience is the saving roll: with 200, a roll of 200 leaves him broken and 201 routs
      // him.
      if (COM_Roll1To511() <= s.body.experience) {
        s.moraleState = kMoraleBroken;
      } else {
        s.moraleState = kMoraleRouted;
        s.tallies[kTallyFalls] = int16_t(s.tallies[kTallyFalls] + 2);
        if (RateAllows(st.moraleStamp)) Post(&t, &s, kTextRouts, 3, 22);
      }
    } else if (old >= kMoraleBroken) {
      // A failed roll costs two steps but stops at 1: state 4 falls to 2, and state 3 falls to 1.
      s.moraleState = COM_Roll1To511() <= s.body.experience ? uint8_t(kMoraleBroken) : uint8_t(std::max(1, old - 2));
      if (s.moraleState < kMoraleBroken) ++s.tallies[kTallyFalls];
    }
    SetMoraleHold(s, 15);
  } else {
    outcome = false;
  }
  // Any grade that went against him gives a soldier below normal another chance to surrender, this
  // time judged by his cover toward the enemy rather than by the team's reaction counter.
  if (outcome && s.moraleState < kMoraleNormal) TrySurrender(t, s, false, true);
}
}  // namespace

int32_t sol_UpdateMorale(SoldierInstance& s) {
  // Grade 3 is neutral: 20 * 3 - 60 = 0. Grade 5 adds 40 to the pressure and grade 1 takes 40 off.
  // The stress read here is the one already stored, as sol_UpdateCondition takes over the team's
  // value later in the same evaluation.
  const int32_t b = COM_CheckTrait(s.morale, s.stress);
  s.stressPressure = COM_BlendValue(s.stressPressure, 20 * b - 60);
  const int32_t d = COM_CheckTrait(s.morale, s.fatigue);
  s.fatiguePressure = COM_BlendValue(s.fatiguePressure, 10 * d - 30);
  s.shock = COM_BlendValue(s.shock, -5);
  // Morale is rebuilt from the base value at each call, so losses last only through the three
  // pressures. Stress 80, fatigue 40 and shock 10 pull it down by 80 + 20 + 10 = 110.
  s.morale = COM_BlendValue(s.body.baseMorale, -(s.stressPressure + (s.fatiguePressure >> 1) + s.shock));
  s.moraleBeforeTeam = s.morale;
  const TeamInstance* t = TeamOf(s);
  s.morale = COM_BlendValue(s.morale, (t ? t->commandLevel : 0) * 30);
  return s.morale;
}

void sol_UpdateCondition(SoldierInstance& s, int32_t fromTeam) {
  TeamInstance* t = TeamOf(s);
  if (!t) return;
  EvaluationState& st = sim_EvaluationState();
  const uint8_t before = s.condition;
  const MapBlock* block = BlockAt(s.tile);
  int32_t sup = block && s.side < 2 ? block->suppression[s.side] : 0;
  if (team_IsVehicleTeam(*t)) {
    const VehicleInstance* v = team_VehicleOf(*t);
    // Station 7 means that he has none. A crewman in a closed station feels no suppression, while
    // one who is exposed takes the block's full value.
    const uint8_t slot = v ? veh_CrewStation(s, *v) : 7;
    if (v && slot < 7 && v->crewExposed[slot] == 0) sup = 0;
  }
  const uint8_t mask = block && s.side < 2 ? block->fire_direction[s.side] : 0;
  // The average covers the directions from which the block takes fire. The division below is in
  // whole steps: 200 changes nothing, 300 halves the suppression and 384 leaves a third.
  const int32_t c = COM_AverageOverMask(mask, s.cover, s.protection, true);
  if (c > 128) sup /= c / 128;
  if (fromTeam == 1) s.stress = t->teamStress;

  // The weight w is summed before this soldier's condition changes, so he counts with his old one.
  // A pinned man weighs 1 and a cowering man 2.
  int32_t w = 0, resting = 0;
  uint8_t cursor = 0;
  while (const SoldierInstance* m = team_NextActiveMember(*t, cursor)) {
    if (m->condition == kCondPinned) w += 1;
    if (m->condition == kCondCowered) w += 2;
    if (m->legMode == 1) ++resting;
  }
  int32_t r = COM_CheckTrait(COM_AdjustByRating(s.morale, t->cohesion, 52) / 2, sup);
  // Without suppression, or with a morale state above normal, the contest is overruled by grade 0.
  // Recovery still has to wait until the condition hold has run out.
  if (s.moraleState > kMoraleNormal || sup == 0) r = 0;
  const uint32_t hold = ConditionHold(s);
  const uint32_t teamCondition = t->stressBits & kTeamCondition;
  switch (r) {
    case 0:
      if (hold == 0) s.condition = kCondGood;
      break;
    case 1:
      if (s.condition > kCondGood && hold == 0) --s.condition;
      break;
    case 2:
      // The chance to recover a step is one in the condition's value, so a worse condition lifts
      // more slowly. The first test keeps the divisor above 0.
      if (s.condition > kCondGood && hold == 0 && rnd_Next() % s.condition == 0) --s.condition;
      break;
    case 4:
      if (s.condition != kCondStunned) {
        s.condition = kCondSuppressed;
        // Setting bits can lengthen a hold but never shorten it: 0 becomes 3, and 4 becomes 7.
        s.holdCounters |= 3;
      }
      break;
    case 5:
      if (s.condition != kCondStunned) {
        // The whole team is marked pinned once the weight reaches its strength: four men need 4,
        // such as two pinned and one cowering. The cowering mark below needs more than the
        // strength, so 5.
        if (s.condition != kCondPinned && t->status != kTeamActive1 && t->underFire && t->membersPresent <= w) {
          t->stressBits = (t->stressBits & ~kTeamCondition) | 0x40000000u;
          if (teamCondition == 0 && RateAllows(st.conditionStamp)) Post(t, nullptr, kTextPinned, 2, 5);
        }
        s.condition = kCondPinned;
        s.holdCounters |= 7;
      }
      break;
    case 6:
      if (s.condition != kCondStunned) {
        if (s.condition != kCondCowered && t->status != kTeamActive1 && t->underFire && t->membersPresent < w) {
          t->stressBits |= kTeamCondition;
          if (teamCondition <= 0x40000000u && RateAllows(st.conditionStamp)) Post(t, nullptr, kTextCowering, 2, 6);
        }
        s.condition = kCondCowered;
        s.holdCounters |= 15;
      }
      break;
    default:
      break;
  }
  // Testing the low four bits first keeps the subtraction from borrowing out of the morale hold
  // above them.
  if (ConditionHold(s) != 0) --s.holdCounters;
  if (ConditionHold(s) == 0 && s.condition == kCondStunned)
    s.condition = team_IsVehicleTeam(*t) ? uint8_t(kCondGood) : uint8_t(kCondCowered);
  // The team's mark fades by one at each member's evaluation while nobody is pinned or cowering
  // and no fire comes in. The test for a nonzero mark prevents a wrap.
  if (!t->underFire && (t->stressBits & kTeamCondition) && w == 0) t->stressBits -= 0x10000000u;
  if (resting >= t->membersPresent / 2 && t->fatigue > 340 && team_StressCounter(t->stressBits, kStressReaction) == 0 &&
      t->newOrder.code == kOrderRunTo)
    t->stressBits |= kStressReevaluate;
  // The exposure table has the condition blended into it, so it must be rebuilt here or it would
  // go on showing the old one.
  if (s.condition != before) sol_UpdateExposure(s);
}

void sol_UpdateMoraleState(SoldierInstance& s) {
  TeamInstance* t = TeamOf(s);
  if (!t || team_IsVehicleTeam(*t) || s.condition == kCondStunned) return;
  const uint8_t old = s.moraleState;
  const int32_t m = COM_BlendValue(s.morale, t->cohesion / 2);
  int32_t stress = s.stress;
  if (stress > 0 && t->underFire) stress = COM_BlendValue(stress, 100);
  const MapBlock* block = BlockAt(s.tile);
  const int32_t p = COM_BlendValue(stress, (block && s.side < 2 ? block->casualties[s.side] : 0) * 20);
  // The present state scales morale in quarters. With m at 300, state 2 gives 150, state 4 gives
  // 300, and state 7 gives 525, capped at 512.
  const int32_t q = std::min((old * m) >> 2, 512);
  const int32_t lead = COM_BlendValue(q, t->commandLevel * 30);
  const bool breaking = t->currentOrder.code == kOrderBreak || t->currentOrder.code == kOrderRoutTo;
  const bool teamLoss = (t->stressBits & kStressTeamLoss) != 0;

  // A running hold below normal skips the rally branches and goes straight to DeclineTest.
  bool decline = MoraleHold(s) != 0 && old < kMoraleNormal;
  if (!decline) {
    int32_t v = COM_CheckTrait(lead, p);
    if (s.side == 0 && v == 1 && teamLoss && rnd_Next() % 10 == 0) v = 0;
    const int32_t w = COM_CheckTrait(s.body.initiative, p);
    const SoldierInstance* leader = team_SoldierAt(t->side, t->roles[0]);
    int32_t o = v;
    // This comes before the test for a bad grade, so a berserk leader, or the team's berserk field
    // together with a poor initiative grade, spares the soldier the decline.
    if ((w >= 4 && (t->stressBits2 & kStress2Berserk)) || (leader && leader->moraleState == kMoraleBerserk))
      o = 0;
    else if (v > 3)
      decline = true;
    bool rally = false;
    const bool canRally = old < kMoraleNormal && s.legMode == 5 && !breaking;
    if (!decline) {
      if (o == 1 && canRally) {
        // Poor command lifts him a single step, while a grade of 2 or less brings him all the way
        // back to normal. With grade 2 or 3 in the main contest, good command is the only way up.
        if (COM_CheckTrait(t->commandLevel * 60, s.stress) > 2)
          ++s.moraleState;
        else
          rally = true;
      } else if ((o == 2 || o == 3) && canRally) {
        if (COM_CheckTrait(t->commandLevel * 60, s.stress) <= 2) rally = true;
      } else if (o == 0) {
        if (t->underFire && !breaking && teamLoss) {
          // Grade 0 makes a hero, or a fanatic of a hero. Grade 5 turns a man berserk only if he
          // is already heroic or fanatic or the team's field is set, and grade 6 needs no such
          // start.
          const int32_t z = COM_CheckTrait(s.body.experience, s.morale);
          if (z == 0) {
            s.condition = kCondGood;
            if (s.moraleState == kMoraleHeroic) {
              s.moraleState = kMoraleFanatic;
              ++s.tallies[kTallyMerit];
              s.holdCounters |= 8u << 4;
              Post(t, &s, kTextFanatic, 4, 3);
            } else if (s.moraleState < kMoraleHeroic) {
              s.moraleState = kMoraleHeroic;
              ++s.tallies[kTallyMerit];
              s.holdCounters |= 5u << 4;
              Post(t, &s, kTextHeroic, 4, 2);
            }
          } else if (z == 5) {
            if (s.moraleState == kMoraleHeroic || s.moraleState == kMoraleFanatic || (t->stressBits2 & kStress2Berserk))
              GoBerserk(s, *t);
          } else if (z == 6 && s.moraleState != kMoraleBerserk) {
            GoBerserk(s, *t);
          }
        } else if (old < kMoraleNormal && w < 2 && s.stress > 0 && s.legMode == 5 && MoraleHold(s) == 0 && !breaking) {
          // A quiet return to normal, without the rally text, for a man whose hold has run out and
          // whose initiative did well.
          s.moraleState = kMoraleNormal;
          SetMoraleHold(s, 3);
        }
      }
      if (rally) {
        s.moraleState = kMoraleNormal;
        SetMoraleHold(s, 3);
        Post(t, &s, kTextRallies, 4, 8);
      }
    }
  }
  // The decline is judged on m, without the state scaling and command bonus that went into lead.
  if (decline) DeclineTest(s, *t, m, p, old);
  // A hold set during this call is counted down at once, so 15 is stored as 14. Without the test,
  // 0 would wrap to 15.
  if (MoraleHold(s) != 0) SetMoraleHold(s, MoraleHold(s) - 1);
}

void sol_CheckWeaponFaults(SoldierInstance& s) {
  TeamInstance* t = TeamOf(s);
  const SoldierInstance* assistant = t ? team_SoldierAt(t->side, t->roles[2]) : nullptr;
  int32_t c = 0;
  if (s.moraleState < kMoraleNormal) {
    // Shaken hands raise the risk: a gunner in state 2 and an assistant in state 1 give 2 + 3 = 5,
    // which counts as 50 extra heat below.
    c = 4 - s.moraleState;
    if (assistant && assistant->moraleState < kMoraleNormal) c += 4 - assistant->moraleState;
  }
  for (int16_t index : s.weapons) {
    WeaponInstance* w = sol_Weapon(index);
    if (!w || w->owner != s.index || !(w->flags & kWpnLoaded) || w->heat <= 0) continue;
    const WeaponType* type = g_units.Weapon(w->weaponType);
    if (!type) continue;
    const int32_t skill =
        w->second >= 0 && assistant ? COM_BlendValue(s.body.experience, assistant->body.experience) : s.body.experience;
    // With reliability 400, heat 30 and c at 5, a base of 112 is blended with 80. Grade 6 then
    // breaks the weapon and grade 5 jams it.
    const int32_t fault = COM_BlendValue(512 - type->reliability, w->heat + 10 * c);
    const int32_t grade = COM_CheckTrait(skill, fault);
    if (grade == 6 || grade == 5) {
      w->flags |= grade == 6 ? kWpnMalfunctioned : kWpnJammed;
      sim_OnWeaponChanged(*w);
    }
    // Cooling comes after the test, so the weapon is judged at its full heat. Weapons skipped
    // above do not cool here.
    w->heat = std::max(0, w->heat - type->coolDown);
  }
}

void sol_Evaluate(GameRecord& /*record*/, SoldierInstance& s) {
  if (OutOfPlay(s)) return;
  if (ObeyFlag(s.side) || s.index == 0) {
    s.condition = kCondGood;
    s.moraleState = kMoraleNormal;
  } else {
    sol_UpdateMorale(s);
    sol_UpdateCondition(s, 1);
    sol_UpdateMoraleState(s);
  }
  sol_CheckWeaponFaults(s);
  // An eighth of the exertion becomes fatigue, 80 giving 10, and the sum is then cleared so that
  // it is not charged twice.
  s.fatigue = COM_BlendValue(s.fatigue, s.exertion >> 3);
  s.exertion = 0;
  // Pure rest takes off 10 and actions 2 to 18 take off 5; harder ones give no relief.
  const int32_t rest = s.hardestAction == kActionRest ? -10 : (s.hardestAction >= 2 && s.hardestAction <= 18) ? -5 : 0;
  s.fatigue = COM_BlendValue(s.fatigue, rest);
  s.hardestAction = kActionRest;
  TeamInstance* t = TeamOf(s);
  if (!t) return;
  s.scanMask = team_WatchMask(*t, nullptr, 1);
  if (!team_IsVehicleTeam(*t) && s.legMode == 5 && s.moraleState >= kMoraleNormal && s.condition == kCondGood &&
      rnd_Next() % 5 == 0)
    s.legMode = 3;
}
