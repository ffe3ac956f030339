// Team and soldier visibility levels, recomputed for a quarter of each side's teams every 10 ticks.
#include "sim/team_vis.h"

#include <algorithm>

#include "data/db.h"
#include "data/setup.h"
#include "map/map.h"
#include "shell/rnd.h"
#include "base/com.h"
#include "sim/com_contest.h"
#include "sim/team_order.h"
#include "sim/team_query.h"
#include "sim/team_state.h"
#include "sim/team_status.h"

namespace {
// The range is exclusive: it gates the hearing test on the nearest enemy and, again, each unseen
// enemy in the contact loop, so a distance of 79 counts and 80 does not.
constexpr int32_t kHeardRange = 80;
constexpr uint32_t kReactionStateBits = 0xF000000;

bool IsActiveTeam(const TeamInstance& t) { return t.status <= kTeamActive1 && t.body.teamType >= 0; }

// Each member of the team, whatever his state.
template <class F>
void ForEachMember(TeamInstance& team, F&& f) {
  for (int16_t row : team.body.members)
    if (SoldierInstance* s = team_SoldierAt(team.side, row)) f(*s);
}

// The level a member reaches from his exposure.
void RaiseByExposure(uint8_t& level, int32_t exposure, int32_t low, int32_t high) {
  // The thresholds grow with the level already held. With low 50 and high 100, a Hidden soldier
  // needs more than 50 for one step and more than 100 for two; at Covered the same steps need more
  // than 150 and 300. The two-step jump is barred from level 3 up, so the result never passes 4.
  if (exposure <= low * (level + 1)) return;
  if (exposure > high * (level + 1) && level < 3)
    level = uint8_t(level + 2);
  else if (level < 4)
    level = uint8_t(level + 1);
}

// Raises members to a floor and never lowers one. A level forced on the team has to go through
// here, because TakeMembersLevel later rebuilds the team's level from its members.
void RaiseMembersTo(TeamInstance& team, uint8_t level) {
  ForEachMember(team, [&](SoldierInstance& s) { s.visibility = std::max(s.visibility, level); });
}

bool OnConcealingGround(const TeamInstance& t) {
  const ElementType* type = map_ElementTypeOf(map_ElementTypeAt(t.tile, int16_t(t.element)));
  return type && (type->flags2 & kElem2Concealing);
}

// T's height for the elevation term: its element's ground, its building storeys and its offset.
uint8_t TeamHeight(const TeamInstance& t) {
  // The position is checked first because it indexes the tile array; an invalid one counts as
  // height 0. Each building level adds 12 and each offset step 2, so ground 20, level 2 and offset
  // 3 give 20 + 24 + 6 = 50.
  if (t.tile < 0 || t.tile >= g_mapHeader.tileCount || t.element > 15) return 0;
  const ElementType* type = map_ElementTypeOf(map_ElementTypeAt(t.tile, int16_t(t.element)));
  const int32_t h = g_mapTiles[size_t(t.tile)].heights[t.element] + (type ? type->level * 12 : 0) + t.heightOffset * 2;
  return uint8_t(std::clamp(h, 0, 255));
}

// How hard T is to spot from U, 0..512 (512: plainly visible); band is the distance band it used.
int32_t SpotValue(TeamInstance& t, const TeamInstance& u, const TeamAwarenessEnemy& rec, bool heard, int32_t cb,
                  int32_t& band) {
  // Starts at 256, the middle of the scale, and lets both team sizes shift it before the other
  // terms.
  int32_t v = COM_BlendValue(COM_BlendValue(256, u.membersPresent * 10), t.membersPresent * 10);
  // When T is heard, the sight value and the ground under it do not count.
  if (!heard) {
    v = COM_BlendValue(v, -rec.sightValue);
    v = COM_BlendValue(v, -50 * cb);
  }
  FacingSide fs = -1;
  const int8_t f = int8_t(map_FacingBetween(u.tile, int8_t(u.element), t.tile, int8_t(t.element), fs));
  uint8_t arcFacing = 0;
  FacingSide arcSide = -1;
  const int16_t a = map_ArcFacings(int8_t(u.facing), -1, f, -1, arcFacing, arcSide);
  const int8_t back = int8_t(map_OppositeFacing(f));
  // The range test on back must come before the shift, since a facing of -1 would be an invalid
  // shift count.
  const bool firedOnFromBehind = back >= 0 && back < 8 && (u.underFire & (1u << back));
  v = COM_BlendValue(v, (firedOnFromBehind ? -50 : -20) * a);

  int16_t difference = 0;
  int32_t e = 0;
  if (!team_IsVehicleOrGunTeam(t)) {
    map_ElevationModifier(TeamHeight(t), u.tile, 0, int8_t(u.element), rec.distance, difference);
    e = difference;
  }
  const int32_t h = rec.distance / 16;
  // Elevation can at most double the distance term and can cancel it. Distance 80 gives h = 5: a
  // modifier of 9 is capped at 5 for band 10, while -7 gives -2, which becomes band 0.
  band = std::max(0, h + std::min(h, e));
  v = COM_BlendValue(v, -20 * band);
  if (team_IsVehicleTeam(u)) {
    v = COM_BlendValue(v, -400);
    const TeamType* type = g_units.Team(u.side, u.body.teamType);
    const uint8_t kind = type ? type->aiKind : 0;
    if (u.membersPresent <= 2 && (kind == 9 || kind == 11 || kind == 12 || kind == 13 || kind == 19))
      v = COM_BlendValue(v, -200);
  }
  if (u.teamClass == 6) v = COM_BlendValue(v, 100);
  if (u.stressBits & kReactionStateBits) v = COM_BlendValue(v, -100);
  if (team_IsVehicleOrGunTeam(t)) {
    const VehicleInstance* veh = team_VehicleOf(t);
    const VehicleType* vt = veh ? g_units.Vehicle(veh->body.vehicleType) : nullptr;
    if (vt) v = COM_BlendValue(v, vt->size * 10);
  }
  // T's cover on the side toward U must reach v plus a margin that shrinks with the band,
  // otherwise T is plainly visible. With v = 200 and band 4 the limit is 280: cover 279 gives 512,
  // cover 280 leaves 200. Band 0 ignores cover.
  const int32_t cover = back >= 0 && back < 10 ? t.cover[back] : 0;
  if (cover < v + (20 - band) * 5 || band == 0) v = 512;
  return std::min(v, 512);
}

// Out of contact: with a draw below the chance, the team and its members fade one level.
void Fade(TeamInstance& t, const TeamAwareness* entry, int32_t cb) {
  // Without a known nearest enemy b stays 20, so off concealing ground (cb 0) the fade is certain.
  // An enemy at distance 40 gives b = 10 for a team on foot, a chance of 10 in 20, but b = 2 for a
  // vehicle team.
  int32_t b = 20;
  const TeamAwarenessEnemy* nearest =
      entry && entry->nearestEnemy >= 0 ? sim_AwarenessOf(t.side, t.index, entry->nearestEnemy) : nullptr;
  if (nearest) b = nearest->distance / (team_IsVehicleTeam(t) ? 16 : 4);
  if (rnd_Next() % 20 >= cb + b) return;
  auto drop = [](uint8_t& level) { level = level > 0 ? uint8_t(level - 1) : 0; };
  t.exposure = 0;
  // A team that cannot move keeps its level, but Concealed still drops to Hidden.
  if (t.visibility == 1 || !team_CannotMove(t)) drop(t.visibility);
  ForEachMember(t, [&](SoldierInstance& s) {
    s.exposure = 0;
    drop(s.visibility);
  });
}

// The team's level from its members still in the battle.
void TakeMembersLevel(TeamInstance& t) {
  // The level is assigned, not raised: the highest among the members counted, and 0 when none
  // counts.
  uint8_t level = 0;
  ForEachMember(t, [&](SoldierInstance& s) {
    if (s.tile < 0 || s.health >= kIncapacitated || s.state == 6 || s.state == 7 || s.state == 8) return;
    level = std::max(level, s.visibility);
  });
  t.visibility = level;
}
}  // namespace

void team_UpdateVisibility(TeamInstance& t) {
  if (!IsActiveTeam(t)) {
    t.visibility = kVisExposed;
    return;
  }
  int32_t cb = 0;
  if (OnConcealingGround(t)) {
    const TeamType* type = g_units.Team(t.side, t.body.teamType);
    // An unknown team type is treated like one without concealment and gets -3. Off concealing
    // ground cb stays 0.
    cb = type && type->concealment ? type->experienceLevel : -3;
  }
  const TeamAwareness* entry = sim_TeamAwareness(t.side, t.index);
  const TeamAwarenessEnemy* nearest =
      entry && entry->nearestEnemy >= 0 ? sim_AwarenessOf(t.side, t.index, entry->nearestEnemy) : nullptr;
  bool heard = false;
  if (team_IsVehicleTeam(t)) {
    const VehicleInstance* v = team_VehicleOf(t);
    heard = v && v->driveState != 2 && nearest && nearest->distance < kHeardRange;
  }
  const bool inContact = entry && entry->nearestInSight >= 0;
  if (!inContact && !heard) {
    Fade(t, entry, cb);
    TakeMembersLevel(t);
    return;
  }

  int32_t best = 0, minBand = 999;
  // A side above 1 wraps to a value outside the table, so the enemy count becomes 0 and the loop
  // is skipped.
  const uint8_t other = uint8_t(1 - t.side);
  const int16_t enemies = other < 2 ? g_units.teamCount[other] : 0;
  // Stopping at 512 loses nothing: no enemy can raise best further, and the resulting k of 1
  // already meets the test that minBand feeds below.
  for (int16_t i = 0; i < enemies && best < 512; ++i) {
    const TeamInstance& u = g_units.teams[other][size_t(i)];
    if (!IsActiveTeam(u)) continue;
    const TeamAwarenessEnemy* rec = sim_AwarenessOf(t.side, t.index, i);
    if (!rec || !(rec->inSight || (heard && rec->distance < kHeardRange))) continue;
    int32_t band = 0;
    best = std::min(512, std::max(best, SpotValue(t, u, *rec, heard, cb, band)));
    minBand = std::min(minBand, band);
  }
  // Maps best to a divisor from 1 to 19: 512 gives 1, 256 gives 10, 0 gives 19. As k stays below
  // 20, the modulus 20 - k used below is never zero.
  const int32_t k = (512 - best) / 27 + 1;
  // The team's exposure doubles at k = 1, holds at 2 and shrinks from 3 up; the members' exposure
  // is divided by k without the doubling.
  t.exposure = t.exposure * 2 / k;

  ForEachMember(t, [&](SoldierInstance& s) {
    s.exposure /= k;
    const uint8_t before = s.visibility;
    RaiseByExposure(s.visibility, s.exposure, 50, 100);
    // A member not raised in this update may drop one level when his exposure is nearly gone. The
    // chance is 1 in 20 - k: certain at k = 19, 1 in 19 at k = 1.
    if (s.visibility == before && s.exposure < 10 && s.visibility > 0 && rnd_Next() % (20 - k) == 0) --s.visibility;
  });

  uint8_t level = t.visibility;
  RaiseByExposure(level, t.exposure, 40, 80);
  bool anyShown = false, allHidden = true;
  ForEachMember(t, [&](SoldierInstance& s) {
    if (s.visibility > kVisHidden) anyShown = true, allHidden = false;
  });
  // Brings the team's level into line with its members. Dropping from Concealed to Hidden also
  // needs no exposure left and k above 4, which means best is at most 404.
  if (anyShown && level == 0)
    level = 1;
  else if (allHidden && level == 1 && t.exposure == 0 && k > 4)
    level = 0;
  else if (allHidden && level >= 2 && !team_IsVehicleOrGunTeam(t))
    --level;
  if (team_IsVehicleOrGunTeam(t)) RaiseMembersTo(t, level);
  // A team still Hidden in contact is lifted to Covered if something gives it away. The open view
  // case needs k of at most 14, that is, best of at least 135.
  if (level == 0) {
    const GameSetup* setup = game_Setup();
    const bool attackRule = setup && t.side < 2 && setup->ruleFlags[kRuleSeeEnemy0 + t.side];
    const bool attacking = t.currentOrder.code == kOrderAttack;
    if (team_IsVehicleTeam(t) || (team_IsGunTeam(t) && attacking) || (team_HasOpenView(t) && k <= 14) || minBand < 1 ||
        k == 1 || (attackRule && attacking && t.exposure > 20)) {
      level = kVisCovered;
      RaiseMembersTo(t, level);
    }
  }
  if (team_InCloseFire(t)) {
    level = kVisExposed;
    RaiseMembersTo(t, level);
  }
  // Concealed does not last in contact: it becomes Covered for the team and for members at exactly
  // 1, while Hidden members stay Hidden.
  if (level == 1) {
    level = 2;
    ForEachMember(t, [&](SoldierInstance& s) {
      if (s.visibility == 1) s.visibility = 2;
    });
  }
  t.visibility = level;
  // The members have the last word, which is why the forced levels above were also written to
  // them.
  TakeMembersLevel(t);
}
