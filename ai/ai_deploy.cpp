// Team deployment: every team without a place takes the best-valued block of its side's zone (or its
// group's formation), each placement lowering and raising the values around it so the next teams
// spread out, escort the guns and keep commanders near weak teams; guns are tried for a field of
// fire; each side then receives fifteen presumed enemy positions.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ai/ai_cmd.h"
#include "ai/ai_deploy.h"
#include "ai/ai_start.h"
#include "data/instance_types.h"
#include "map/map.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "sim/readout.h"
#include "sim/team_order.h"
#include "sim/team_query.h"
#include "sim/team_state.h"

namespace {
// Fills the deployment zones by repeatedly taking the block with the highest value and then
// changing the values around it, so each placement steers the ones after it. Guns go first, since
// they raise the type 6 values near them; the remaining teams follow and draw commanders toward
// them; command teams come last and use those values. The value map must be built beforehand, and
// it is the state that all steps share, along with the two bonus counters. Afterwards the values
// are drawn again and the same block search sets the presumed positions. Grouped teams add a
// formation bonus to the block values.
constexpr int kGunTries = 10;
constexpr int kPresumedPositions = 15;
constexpr uint32_t kEscortWish = kTeamFlag23;
constexpr int32_t kPresumedText[2] = {32303, 32305};

int16_t g_bonus[2] = {0, 0};

// Gives 0 in 10 percent of draws, 1 in 50, 2 in 30 and 3 in 10.
int16_t DrawBonusCounter() {
  const int32_t r = rnd_Next() % 100;
  return int16_t(r < 10 ? 0 : r < 60 ? 1 : r < 90 ? 2 : 3);
}

bool IsGun(int32_t type) { return type >= 14 && type <= 16; }
bool IsCommand(int32_t type) { return type >= 17 && type <= 19; }
bool IsVehiclePlaceType(int32_t type) { return (type >= 7 && type <= 13) || (type >= 18 && type <= 20); }

// A team without an instance counts as leadership 2, which adds nothing to the spacing in
// ai_BestDeployBlock.
int16_t LeadershipOf(const AiTeam& t) { return t.instance ? t.instance->leadership : 2; }

bool HasBlock(const AiTeam& t) { return t.location && loc_IsOnBlockGrid(*t.location); }

int BonusOf(const DeployBlock& b) { return int((b.flags & kDeployBonusMask) >> 1); }

// These steps must match those in ai_MarkDeployBlockUsed, because GiveBack relies on them to
// cancel what that function took.
int UsedPenalty(const MapLocation& l) {
  int32_t largest = 0;
  const int n = loc_BlockAttributeCount(l, largest);
  return n >= 1 && n <= 3 ? 18 : n >= 4 && n <= 6 ? 15 : 12;
}

// A gun that failed its placement test gives its block most of its values back; only a little of
// the gun value, so its next try looks elsewhere.
void GiveBack(const MapLocation& l) {
  DeployBlock* b = ai_DeployBlockAt(l.blockColumn, l.blockRow);
  if (!b) return;
  const int p = UsedPenalty(l);
  auto add = [b](int slot, int amount) { b->value[slot] = int16_t(b->value[slot] + amount); };
  for (int s : {kValueFlame, kValueType2, kValueType7, kValueCommander}) add(s, p);
  for (int s : {kValueTracked, kValueWheeled, kValueCommandHalfTrack, kValueCommandTank}) add(s, 100);
  add(kValueFoot, p + BonusOf(*b));
  add(kValueType6, p + BonusOf(*b));
  // Marking the block used took 100 from the gun value, so each failed try leaves it 50 lower.
  add(kValueGun, 50);
}

// Commanders are drawn toward teams of weak leadership and low morale.
void AttractCommanders(const AiTeam& t) {
  const int16_t leadership = LeadershipOf(t);
  // The squares are nested, so the pull is strongest close to the team. With leadership 1 and
  // morale band 2, both loops spread radius 1 and 2: the team's block and its neighbours gain 4,
  // blocks two away gain 2. Without an instance the band is 0 and the second loop alone spreads
  // six squares.
  for (int i = 1; i <= 3 - leadership; ++i) ai_SpreadDeployValue(kSelectCommand, t.side, *t.location, int16_t(i), 1, 1);
  const int band = t.instance ? sim_ValueBand(t.instance->morale) : 0;
  for (int i = 1; i <= 2 * (3 - band); ++i) ai_SpreadDeployValue(kSelectCommand, t.side, *t.location, int16_t(i), 1, 1);
}

// After a placement on a block with a terrain bonus: the side's counter runs down, and at 1 the
// bonus leaves the whole zone.
void BonusStep(uint8_t side, const MapLocation& l) {
  const DeployBlock* b = ai_DeployBlockAt(l.blockColumn, l.blockRow);
  if (!b || side > 1 || BonusOf(*b) == 0) return;
  // A counter of 2 allows one placement on a bonus block and clears the zone at the second. A
  // counter drawn as 0 goes negative and does not reach 1, so that side keeps its bonuses.
  if (g_bonus[side] == 1) ai_ClearDeployBonus(side);
  --g_bonus[side];
}

// The team gets a location of its own on first use. It comes back off the grid if the zone offers
// no block, so callers test HasBlock before they use it.
void PlaceOnce(AiTeam& t, bool& grouped) {
  grouped = ai_IsGroupDeployed(&t);
  if (!t.location) t.location = new MapLocation;
  ai_BestDeployBlock(&t, t.type, t.side, *t.location, grouped ? 1 : 0, LeadershipOf(t));
}

// Each failed try except the last hands its block back and searches again. After ten failures the
// gun stays on the block of the tenth try, which then remains marked as used.
void PlaceGun(AiTeam& t) {
  bool grouped = false;
  for (int attempt = 1; attempt <= kGunTries; ++attempt) {
    PlaceOnce(t, grouped);
    if (!HasBlock(t)) break;  // no block left in the zone: further tries find none either
    if (ai_TryPlaceGun(t, t.side, *t.location)) break;
    if (attempt < kGunTries) GiveBack(*t.location);
  }
  if (!HasBlock(t) || grouped) {
    // No escort attraction was spread around this gun, so none is to be taken back.
    t.flags &= ~kEscortWish;
    return;
  }
  // Raises the type 6 value by 2 within two blocks of the gun, leaving out the gun's own block.
  // PlaceOther takes back exactly this amount once an escort arrives.
  ai_SpreadDeployValue(6, t.side, *t.location, 2, 2, 0);
  AttractCommanders(t);
}

void PlaceOther(AiTeam& t) {
  bool grouped = false;
  PlaceOnce(t, grouped);
  if (!HasBlock(t)) return;
  // A type 6 team within two blocks serves as escort for each such gun that still wishes for one.
  // The attraction is withdrawn and the wish cleared, so the next type 6 team is drawn elsewhere
  // and nothing is subtracted twice.
  if (t.type == 6 && !grouped) {
    for (AiTeam* g = ai_FirstSideRealTeam(t.side); g; g = g->nextSideReal) {
      if (!IsGun(g->type) || !(g->flags & kEscortWish) || !HasBlock(*g)) continue;
      if (loc_BlockDistance(*g->location, *t.location) > 2) continue;
      ai_SpreadDeployValue(6, t.side, *g->location, 2, -2, 0);
      g->flags &= ~kEscortWish;
    }
  }
  if (!grouped) AttractCommanders(t);
  BonusStep(t.side, *t.location);
}

void PlaceCommand(AiTeam& t) {
  bool grouped = false;
  PlaceOnce(t, grouped);
  if (!HasBlock(t)) return;
  // Pushes later command teams away, further for better leaders: leadership 2 spreads four nested
  // squares, taking 4 from the block itself and its neighbours and 1 from blocks four away.
  if (!grouped)
    for (int i = 1; i <= 2 * LeadershipOf(t); ++i)
      ai_SpreadDeployValue(kSelectCommand, t.side, *t.location, int16_t(i), -1, 1);
  BonusStep(t.side, *t.location);
}

void MakePresumedPositions(uint8_t side) {
  // The name is padded to eight characters so that the eighth can carry the record's letter.
  char name[64];
  const char* text = res_GetString(kPresumedText[side]);
  std::snprintf(name, sizeof name, "%-8s", text ? text : "");
  for (int i = 0; i < kPresumedPositions; ++i) {
    MapLocation l;
    // There is no team behind the search, so it runs as an ungrouped type 1 with leadership 2. It
    // marks the chosen block as used, which moves the next position elsewhere.
    ai_BestDeployBlock(nullptr, 1, side, l, 0, 2);
    if (!loc_IsOnBlockGrid(l)) continue;  // the zone has no block to hold a presumed enemy
    BonusStep(side, l);
    // The first record keeps the padded name without a letter; the later ones run from B to O.
    if (i > 0) name[7] = char('A' + i);
    AiTeam* p = ai_NewTeam(name, side, &l, nullptr, 0, 1, 0);
    if (!p) continue;
    map_SetAllBlockMarks(side, l, 3);
    p->stateFlags |= kStatePresumed;
  }
}

// Which probes of the gun's field of fire lie ahead of it.
struct Probe {
  int ahead, left, right;
};
constexpr Probe kProbes[7] = {{2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {2, 2, 0}, {2, 0, 2}, {4, 2, 0}, {4, 0, 2}};
}  // namespace

// Teams that already hold a block on the grid are left where they are, though their neighbourhood
// gets no spread from them.
void ai_DeployTeams() {
  ai_ComputeDeployValues();
  g_bonus[0] = DrawBonusCounter();
  g_bonus[1] = DrawBonusCounter();
  for (uint8_t side = 0; side < 2; ++side) {
    for (AiTeam* t = ai_FirstSideRealTeam(side); t; t = t->nextSideReal)
      if (IsGun(t->type) && !HasBlock(*t)) PlaceGun(*t);
    for (AiTeam* t = ai_FirstSideRealTeam(side); t; t = t->nextSideReal)
      if (!IsGun(t->type) && !IsCommand(t->type) && !HasBlock(*t)) PlaceOther(*t);
    for (AiTeam* t = ai_FirstSideRealTeam(side); t; t = t->nextSideReal)
      if (IsCommand(t->type) && !HasBlock(*t)) PlaceCommand(*t);
  }
  // The values are drawn afresh because the placements above have lowered and raised them, and the
  // presumed positions should not follow those changes.
  ai_ComputeDeployValues();
  g_bonus[0] = DrawBonusCounter();
  g_bonus[1] = DrawBonusCounter();
  for (uint8_t side = 0; side < 2; ++side) MakePresumedPositions(side);
}

// Leaves the location invalid if no block of the zone scores above -1000. Ties go to the first
// block in row order, since a later one must be strictly better.
void ai_BestDeployBlock(AiTeam* team, AiTeamType type, uint8_t side, MapLocation& out, uint8_t groupDeployed,
                        int16_t leadership) {
  loc_SetInvalid(out);
  int32_t mission = 255, slot = 255;
  uint8_t front = 255, stayNear = 0;
  MapLocation group;
  if (groupDeployed) {
    const uint8_t g = team ? team->group : 255;
    mission = ai_GroupMission(side, g);
    slot = ai_GroupRoleOf(team);
    front = side < 2 ? ai_Commander().heading[side] : uint8_t(255);
    group = ai_GroupLocation(side, g);
    const int32_t blocks = side < 2 ? ai_DeployZoneBlockCount(int8_t(side)) : 0;
    // In a small zone the group stays close together: below 15 blocks for any mission, below 20
    // for missions 4 to 8.
    stayNear = side > 1 || blocks < 15 || (mission >= 4 && mission <= 8 && blocks < 20);
  }
  // A type with no value of its own is placed like infantry.
  const int valueSlot = ai_DeployValueSlot(type) >= 0 ? ai_DeployValueSlot(type) : kValueFoot;
  int32_t best = -1000;
  int bc = -1, br = -1;
  for (int r = 0; r < g_blockRows; ++r)
    for (int c = 0; c < g_blockColumns; ++c) {
      const DeployBlock* b = ai_DeployBlockAt(c, r);
      if (!b || b->zone != int8_t(side)) continue;
      int32_t total = b->value[valueSlot];
      if (groupDeployed) {
        MapLocation here;
        loc_InitBlockCentre(here, int8_t(c), int8_t(r));
        total += ai_GroupPlacementBonus(front, mission, slot, group, here, stayNear);
      }
      if (total > best) best = total, bc = c, br = r;
    }
  if (bc < 0) return;
  DeployBlock& b = *ai_DeployBlockAt(bc, br);
  MapLocation block;
  loc_InitBlockCentre(block, int8_t(bc), int8_t(br));
  int8_t place = -1;
  if (groupDeployed && mission != 3 && mission != 7) {
    // When the group has to stay near, the block is not marked as used, so several members can
    // share it and take different places in it.
    if (!stayNear) ai_MarkDeployBlockUsed(b, block);
    place = ai_GroupDeployPlace(block, side, type, ai_MovementClassOf(type), front, mission, slot, group, stayNear);
  } else {
    ai_MarkDeployBlockUsed(b, block);
    if (!(b.flags & kDeploySpaced) && !groupDeployed) {
      // A positive count lowers the surroundings and a negative one raises them. Spacing 3 with
      // leadership 2 gives n = 3: the block and its neighbours lose 3, blocks two away lose 2, and
      // those three away lose 1. Spacing 0 with leadership 0 gives -2, so two squares are raised
      // by 1 each. The flag makes sure that a block spreads this only once.
      int n = ai_DeploySpacing(side) + leadership - 2;
      int16_t amount = -1;
      if (n < 0) amount = 1, n = -n;
      for (int i = 1; i <= n; ++i) ai_SpreadDeployValue(kSelectAll, side, block, int16_t(i), amount, 1);
      b.flags |= kDeploySpaced;
    }
    place = ai_DeployPlaceForType(block, type);
  }
  if (place < -1 || place > 7) place = -1;
  loc_InitFromBlock(out, int8_t(bc), int8_t(br), place, 5, nullptr);
}

// Rates a block by its position relative to the group location, along the side's facing. Missions
// 3 and 7 have rules of their own that ignore the role; otherwise staying near comes before the
// role, and role 1 simply wants to be close to the group's block.
int16_t ai_GroupPlacementBonus(uint8_t front, int32_t mission, int32_t slot, const MapLocation& g, const MapLocation& b,
                               uint8_t stayNear) {
  if (mission < 0 || mission > 8) return 0;
  const int d = loc_BlockDistance(g, b);
  const int8_t f = int8_t(front);
  // Mission 3 prefers blocks that are not ahead of the group: at distance 3, a block ahead loses
  // 30 and any other gains 10.
  if (mission == 3) {
    const bool ahead = loc_OtherIsAhead(g, b, f);
    return int16_t(d <= 2 ? (ahead ? -20 : 20) : d <= 4 ? (ahead ? -30 : 10) : (ahead ? -50 : 0));
  }
  // Mission 7 prefers a line abreast: within two blocks, one in the depth band gains 20 and one
  // outside it loses 10.
  if (mission == 7) {
    const bool level = loc_OtherInDepthBand(g, b, f);
    return int16_t(d <= 2 ? (level ? 20 : -10) : d <= 4 ? (level ? 10 : -20) : -40);
  }
  if (stayNear) return int16_t(d == 0 ? 50 : d == 1 ? 0 : -100);
  const int base = d > 2 ? -100 : 0;
  if (slot == 1) return int16_t(d == 0 ? 50 : d <= 1 ? 20 : d == 2 ? -10 : -100);
  if (slot != 0 && slot != 2 && slot != 3 && slot != 4) return 0;
  if (d == 0) return 0;
  bool oneBlock = false, band = false, strictly = false;
  // Roles 0, 2, 3 and 4 look ahead, left, right and behind. Each asks the same three questions in
  // its own direction, so the scoring below can be shared.
  switch (slot) {
    case 0:
      oneBlock = loc_OtherBlocksAhead(g, b, f, 1), band = loc_OtherInLateralBand(g, b, f),
      strictly = loc_OtherIsAhead(g, b, f);
      break;
    case 2:
      oneBlock = loc_OtherBlocksLeft(g, b, f, 1), band = loc_OtherInDepthBand(g, b, f),
      strictly = loc_OtherIsLeft(g, b, f);
      break;
    case 3:
      oneBlock = loc_OtherBlocksRight(g, b, f, 1), band = loc_OtherInDepthBand(g, b, f),
      strictly = loc_OtherIsRight(g, b, f);
      break;
    default:
      oneBlock = loc_OtherBlocksBehind(g, b, f, 1), band = loc_OtherInLateralBand(g, b, f),
      strictly = loc_OtherIsBehind(g, b, f);
      break;
  }
  // The tests run from best to worst. A block three away still gains 10 in the right band and
  // direction; outside them it falls to the base of -100.
  if (oneBlock) return 50;
  if (d <= 2 && band && strictly) return 20;
  if (d <= 3 && band && strictly) return 10;
  return int16_t(base);
}

int8_t ai_DeployPlaceForType(const MapLocation& block, AiTeamType type) {
  int32_t largest = 0;
  if (loc_BlockAttributeCount(block, largest) == 0) return -1;
  const bool vehicle = IsVehiclePlaceType(type);
  // Tries the centre first, then the even places, then the odd ones. Vehicle types take the first
  // place without an attribute, all others the first place with one; if none fits, the centre is
  // used.
  for (int8_t p : {-1, 0, 4, 2, 6, 1, 3, 5, 7}) {
    const bool attribute = loc_PlaceAttribute(block, p) >= 0;
    if (vehicle != attribute) return p;
  }
  return -1;
}

int8_t ai_GroupDeployPlace(const MapLocation& block, uint8_t side, AiTeamType type, MovementClass movementClass,
                           uint8_t front, int32_t mission, int32_t slot, const MapLocation& group, uint8_t) {
  (void)mission;
  // The preferred place, with -1 for the centre. In the group's own block it follows the role:
  // with front 1, role 0 gets place 1, role 2 place 7, role 3 place 3 and role 4 place 5. Role 1
  // keeps the centre. In any other block it is the place that faces the group.
  int e = -1;
  const bool ownBlock = block.blockColumn == group.blockColumn && block.blockRow == group.blockRow;
  if (ownBlock) {
    if (front <= 7) {
      if (slot == 0)
        e = front;
      else if (slot == 2)
        e = (front + 6) % 8;
      else if (slot == 3)
        e = (front + 2) % 8;
      else if (slot == 4)
        e = (front + 4) % 8;
    }
  } else if (loc_IsOnBlockGrid(group)) {
    const uint8_t f = loc_FacingTo(block, group);
    if (f <= 7) e = f;
  }
  const BlockInfo* info = map_BlockInfoAt(block.blockColumn, block.blockRow);
  const int mc = movementClass <= 3 ? movementClass : 0;
  const bool closed = !info || info->tileCost[0][mc] >= kImpassableCost;
  const int back = front <= 7 ? (front + 4) % 8 : -1;
  // Counts steps around the ring of eight, so places 7 and 0 are one step apart, not seven.
  auto steps = [](int a, int b) {
    const int d = std::abs(a - b) % 8;
    return std::min(d, 8 - d);
  };
  // Starts just below the score of a barred place, so the centre is chosen when every place scores
  // -1000.
  int best = -1001, chosen = 255;
  for (int m = -1; m <= 7; ++m) {
    int o = 0;
    if (m == e)
      o = 50;
    else if (m >= 0 && e >= 0 && steps(m, e) == 1)
      o = 25;
    else if (m >= 0 && back >= 0 && steps(m, back) <= 1)
      o = -25;
    int score;
    if (closed) {
      score = -1000;
    } else if (loc_PlaceAttribute(block, int8_t(m)) < 0) {
      // Cheap ground adds to the score: at the preferred place a cost of 30 gives 50 + 98 / 7 =
      // 64. Entry m + 2 holds the cost of place m, and entry 0 was used above to judge the whole
      // block.
      score = o + (128 - info->tileCost[m + 2][mc]) / 7;
    } else {
      // Vehicles and guns are barred from places with an attribute, while other types get a fixed
      // 15 there instead of the cost term.
      score = (type >= 7 && type <= 16) || (type >= 18 && type <= 20) ? -1000 : o + 15;
    }
    for (AiTeam* t = ai_FirstSideRealTeam(side); t; t = t->nextSideReal)
      if (t->location && t->location->blockColumn == block.blockColumn && t->location->blockRow == block.blockRow &&
          t->location->place == m)
        score = -1000;
    if (score > best) best = score, chosen = m;
  }
  return chosen >= -1 && chosen <= 7 ? int8_t(chosen) : int8_t(255);
}

// Sets the gun on the map for a trial, counts the probe blocks it can see and lifts it off again.
// Only on success is the team's location changed, to the tile where the gun really stood.
bool ai_TryPlaceGun(AiTeam& team, uint8_t side, const MapLocation& location) {
  TeamInstance* inst = team.instance;
  if (!inst || !loc_IsOnBlockGrid(location) || location.tileIndex < 0) return false;
  // The test leaves the team where it stood: off the map, its places as they were, so a later
  // placement does not take the tried spot for its own.
  VehicleInstance* vehicle = team_VehicleOf(*inst);
  const VehicleInstance vehicleBefore = vehicle ? *vehicle : VehicleInstance{};
  const int16_t tileBefore = inst->tile;
  const uint8_t elementBefore = inst->element;
  auto restore = [&] {
    if (vehicle) {
      vehicle->tile = vehicleBefore.tile, vehicle->element = vehicleBefore.element;
      vehicle->prevTile = vehicleBefore.prevTile, vehicle->prevElement = vehicleBefore.prevElement;
      vehicle->destTile = vehicleBefore.destTile, vehicle->destElement = vehicleBefore.destElement;
    }
    inst->tile = tileBefore;
    inst->element = elementBefore;
  };
  if (team_DeployAt(*inst, location.tileIndex, 5, 0) != 1) {
    restore();
    return false;
  }
  const int8_t front = int8_t(side < 2 ? ai_Commander().heading[side] : uint8_t(255));
  int seen = 0;
  int earlier[7] = {};
  int probes = 0;
  for (const Probe& p : kProbes) {
    MapLocation l;
    loc_CopyValue(l, location);
    loc_MoveBlocksAhead(l, front, int16_t(p.ahead));
    if (p.left) loc_MoveBlocksLeft(l, front, int16_t(p.left));
    if (p.right) loc_MoveBlocksRight(l, front, int16_t(p.right));
    if (!loc_IsOnBlockGrid(l)) continue;
    const int index = l.blockRow * g_blockColumns + l.blockColumn;
    // Two probes that end in the same block count once, so one open block cannot pass the test by
    // itself.
    if (std::find(earlier, earlier + probes, index) != earlier + probes) continue;
    earlier[probes++] = index;
    loc_InitFromBlock(l, l.blockColumn, l.blockRow, -1, 5, nullptr);
    int16_t sightTile = -1, reachTile = -1;
    uint8_t sightElement = 255, reachElement = 255;
    int32_t lineValue = 0;
    if (team_LineOfSight(*inst, nullptr, nullptr, 0, 0, l.tileIndex, 5, sightTile, sightElement, reachTile,
                         reachElement, nullptr, lineValue) == 1)
      ++seen;
  }
  // The tile must be read before the gun is lifted and restored, as both steps undo the trial
  // position.
  const int16_t gunTile = inst->tile;
  team_LiftFromMap(*inst);
  restore();
  // At least four different probe blocks must be in sight.
  if (seen <= 3 || gunTile < 0 || g_mapHeader.columns <= 0) return false;
  // A block is three by three tiles: tile column 10 lies in block column 3 at offset 1. PlaceGun
  // passes the team's own location as the one to test, so it may be overwritten only here, after
  // the last probe has used it.
  const int x = gunTile % g_mapHeader.columns, y = gunTile / g_mapHeader.columns;
  if (team.location)
    loc_InitFromBlock(*team.location, int8_t(x / 3), int8_t(y / 3), loc_PlaceOfOffset(x % 3, y % 3), 5, nullptr);
  return true;
}

bool ai_IsGroupDeployed(const AiTeam* team) {
  if (!team || !ai_DeploysWithGroup(team)) return false;
  const CommanderGroup* g = ai_GroupOf(team->side, team->group);
  // A member deploys with its group whether or not it holds a formation role (the commander's roles
  // are 0..4, 255 for none); a group with mission 3 or 7 places every team that names it.
  return g && (ai_GroupMemberIndex(*g, team) != kNone || g->mission == 3 || g->mission == 7);
}
