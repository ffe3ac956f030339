// Cease-fire requests, battle-end texts, victory-location points, the end-of-battle count and scoring.
#include "gen/ids.h"
#include "sim/sim_end.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "data/db.h"
#include "data/game.h"
#include "data/op.h"
#include "map/map_types.h"
#include "shell/res.h"
#include "sim/sim_hook.h"
#include "sim/sim_queue.h"
#include "sim/sim_tick.h"
#include "sim/team_member.h"
#include "sim/team_state.h"

namespace {

constexpr const char* kUnknownReason = "ERROR:  Unknown Reason";

// A morale defeat counts as a loss here, so it hands every victory point to the other side, while
// sim_SideHasLost tests only the wiped and surrendered codes.
bool Side0LostCode(uint8_t c) {
  return c == kResultSide0Wiped || c == kResultSide0Surrendered || c == kResultMoraleDefeat0;
}
bool Side1LostCode(uint8_t c) {
  return c == kResultSide1Wiped || c == kResultSide1Surrendered || c == kResultMoraleDefeat1;
}

// The buffer must hold kBattleEndTextSize bytes, because the last byte is written whatever the
// length of the text. A null buffer is skipped and a null text leaves an empty string.
void CopyText(char* out, const char* text) {
  if (!out) return;
  out[0] = 0;
  if (text) res_StrCopyN(out, text, int32_t(kBattleEndTextSize) - 1);
  out[kBattleEndTextSize - 1] = 0;
}

// Guards each index into the per-map arrays (owners, logs, logCount). Callers must test for -1
// before they use the slot.
int32_t CurrentSlot(const GameRecord& record) {
  const int32_t slot = record.battle.map_index;
  return slot >= 0 && slot < kMapSlots ? slot : -1;
}

// A block is 3 tiles wide and 3 tiles high, so a map of 30 tile columns has 10 block columns.
int32_t BlockColumns() { return g_mapHeader.columns / 3; }

// Block index of a map point on the battle map; -1 when the map has no block grid.
int32_t PointBlock(const MapPoint& p) {
  // With 10 block columns, a point at block column 4 and block row 2 gives 4 + 2 * 10 = 24.
  const int32_t columns = BlockColumns();
  return columns > 0 ? p.block_column + p.block_row * columns : -1;
}

// The owner row of the current map, null when it has none.
const std::array<uint8_t, kVictoryLocations>* OwnerRow(const GameRecord& record) {
  // The result is also null when the slot is valid but no row was allocated yet;
  // sim_CountVictoryLocationPoints creates it when asked to write.
  const int32_t slot = CurrentSlot(record);
  return slot < 0 ? nullptr : record.owners[slot].get();
}

// Holder of a point: 0 or 1 holding it alone, 2 neither or both.
uint8_t PointHolder(const GameRecord& record, const MapPoint& p) {
  // Live blocks decide whenever the map has them. The settings grid below serves only while
  // g_mapBlocks is empty.
  if (!g_mapBlocks.empty()) {
    const int32_t b = PointBlock(p);
    if (b < 0 || size_t(b) >= g_mapBlocks.size()) return 2;
    const MapBlock& block = g_mapBlocks[size_t(b)];
    if (block.held[0] == 1 && block.held[1] == 0) return 0;
    if (block.held[1] == 1 && block.held[0] == 0) return 1;
    return 2;
  }
  // The grid is stored column by column (row + column * kGridSide), the opposite of the row by row
  // order in PointBlock. Values above 1 are reported as 2, held by nobody alone.
  if (p.block_column >= kGridSide || p.block_row >= kGridSide) return 2;
  const uint8_t g = record.settings.grid[p.block_row + p.block_column * kGridSide];
  return g <= 1 ? g : 2;
}

bool IsCrewKind(int32_t k) { return k == 1 || k == 3 || k == 4 || k == 5; }

// Losses are credited to the opponent: a loss of side 0 goes to battleScore[1]. The side must be 0
// or 1.
ScoreRecord& Other(GameRecord& record, uint8_t side) { return record.battleScore[1 - side]; }

bool OutOfPlay(const TeamInstance& team) { return team.body.keptOut == 1; }

// The other side holds the block the vehicle stands in.
bool BlockHeldByOther(const VehicleInstance& v, uint8_t side) {
  // Tile 95 on a map of 30 columns is column 5, row 3, so block 1 * 10 + 1 = 11. Only the other
  // side's flag is tested, so a block that both sides hold also counts, unlike in PointHolder.
  if (v.tile < 0 || g_mapHeader.columns <= 0) return false;
  const int32_t column = v.tile % g_mapHeader.columns, row = v.tile / g_mapHeader.columns;
  const int32_t b = (row / 3) * BlockColumns() + column / 3;
  return b >= 0 && size_t(b) < g_mapBlocks.size() && g_mapBlocks[size_t(b)].held[1 - side] == 1;
}

// The team's members still in action become captives with no captor.
void CaptureAbleMembers(TeamInstance& team) {
  // Members already captive are passed over so that they keep the captor in targetTeam. The others
  // get -1, which CountSoldiers reads as having no captor and does not score as captured.
  uint8_t cursor = 0;
  while (SoldierInstance* s = team_NextActiveMember(team, cursor)) {
    if (s->state == kSoldierCaptive) continue;
    s->state = kSoldierCaptive;
    s->targetTeam = -1;
  }
}

// Sorts each vehicle into gun, armour (kind 1) or other vehicle and raises at most one counter for
// it. Captures need apply; without it nothing but the score record changes.
void CountVehicles(GameRecord& record, uint8_t side, uint8_t apply) {
  ScoreRecord& out = Other(record, side);
  for (VehicleInstance& v : g_units.vehicles[side]) {
    TeamInstance* team = sim_TeamAt(side, v.team);
    const VehicleType* type = g_units.Vehicle(v.body.vehicleType);
    if (!team || !type || OutOfPlay(*team)) continue;
    // Condition as it stood before take acts; the tests below and the one inside take all use this
    // copy.
    const uint8_t c = v.condition;
    const bool damaged = (c & (kVehImmobilized | kVehAbandoned)) != 0;
    // Taken by the other side: counted, the crew out unless it already left, the vehicle lost.
    auto take = [&](int counter, bool captureCrew) {
      ++out.counters[counter];
      if (!(c & kVehAbandoned)) team_AbandonVehicle(v);
      v.stateValue = 4;
      if (captureCrew) CaptureAbleMembers(*team);
    };
    // Guns are tested before the vehicle kind, so a gun team's vehicle is not also scored as
    // armour or as an ordinary vehicle. A gun must be abandoned to be captured; being immobilized
    // is not enough.
    if (team_IsGunTeam(*team)) {
      if (c > 7)
        ++out.counters[kScoreGunDestroyed];
      else if (apply && (c & kVehAbandoned) && BlockHeldByOther(v, side))
        take(kScoreGunCaptured, true);
    } else if (type->kind == 1) {
      // Order matters: destroyed comes first, then captured, and damaged armour that was not taken
      // counts as knocked out. Taking armour leaves the crew's state alone, as captureCrew is
      // false.
      if (c >= kVehDestroyed)
        ++out.counters[kScoreArmourDestroyed];
      else if (damaged && apply && BlockHeldByOther(v, side))
        take(kScoreArmourCaptured, false);
      else if (damaged)
        ++out.counters[kScoreArmourKnockedOut];
    } else {
      // There is no knocked-out counter for this group, so a damaged vehicle outside a block held
      // by the enemy adds nothing.
      if (c >= kVehDestroyed)
        ++out.counters[kScoreVehicleDestroyed];
      else if (apply && damaged && BlockHeldByOther(v, side))
        take(kScoreVehicleCaptured, true);
    }
  }
}

// Runs after CountVehicles for the same side, so it sees the members that CaptureAbleMembers has
// just made captive.
void CountSoldiers(GameRecord& record, uint8_t side, uint8_t apply) {
  ScoreRecord& out = Other(record, side);
  for (SoldierInstance& s : g_units.soldiers[side]) {
    if (s.state == kSoldierRemoved || s.body.soldierType == 255) continue;
    TeamInstance* team = sim_TeamAt(side, s.team);
    if (team && OutOfPlay(*team)) continue;
    // Kind 0 stands when the soldier has no team, no known team type or a slot outside 0..9. Such
    // soldiers go to the ordinary counters, not the crew ones.
    int32_t kind = 0;
    if (team) {
      const TeamType* type = g_units.Team(side, team->body.teamType);
      if (type && s.memberSlot >= 0 && s.memberSlot < 10) kind = type->slotKind[s.memberSlot];
    }
    const bool crew = IsCrewKind(kind);
    if (s.health == kDead) ++out.counters[crew ? kScoreCrewKilled : kScoreKilled];
    if (s.health == kIncapacitated) ++out.counters[crew ? kScoreCrewIncapacitated : kScoreIncapacitated];
    // A dead captive stays counted as killed and nothing else.
    if ((s.state == kSoldierCaptive || s.state == kSoldierLedOff) && s.health != kDead) {
      if (s.targetTeam != -1) {
        ++out.counters[crew ? kScoreCrewCaptured : kScoreCaptured];
        // Takes back the incapacitated count made above, so that a prisoner in that condition is
        // scored once, as captured.
        if (s.health > kWounded) --out.counters[crew ? kScoreCrewIncapacitated : kScoreIncapacitated];
      } else if (apply) {
        // A captive without a captor returns to the state whose number equals its member kind. A
        // single such member no worse than wounded is enough to make a prisoner team active again.
        s.state = kind;
        if (team && team->status == kTeamPrisoner && s.health <= kWounded) team->status = kTeamActive;
      }
    }
  }
}

// Weights matter to the outcome in sim_ScoreBattle alone. A point with another positive value
// weighs 0 there but still earns the 10 or 5 points of the victory-location count.
int32_t PointWeight(int32_t value) { return value == 200 ? 3 : value == 100 ? 2 : value == 50 ? 1 : 0; }

}  // namespace

// A side above 1 is ignored.
void sim_SetCeaseFireRequest(GameRecord& record, uint8_t value, uint8_t side) {
  if (side < 2) record.ceaseFire[side] = value;
}

// The session's two-argument form acts on the current game.
void sim_SetCeaseFireRequest(uint8_t side, uint8_t value) {
  // The two overloads take side and value in opposite order and both are bytes, so swapped
  // arguments compile without complaint.
  if (GameRecord* record = game_Current()) sim_SetCeaseFireRequest(*record, value, side);
}

bool sim_BothWantCeaseFire(const GameRecord& record, int32_t* missingSide) {
  if (record.ceaseFire[0] == 1 && record.ceaseFire[1] == 1) return true;
  // Side 0 is tested first, so the answer is 1 when neither side asks. On success missingSide is
  // left untouched.
  if (missingSide) *missingSide = record.ceaseFire[0] != 1 ? 1 : 2;
  return false;
}

bool sim_CeaseFireAgreed(const GameRecord& record) { return sim_BothWantCeaseFire(record, nullptr); }

bool sim_SideHasLost(const GameRecord& record, uint8_t side, int32_t statusOnly) {
  if (side > 1) return false;
  const uint8_t c = record.resultCode;
  const uint8_t wiped = side == 0 ? kResultSide0Wiped : kResultSide1Wiped;
  const uint8_t surrendered = side == 0 ? kResultSide0Surrendered : kResultSide1Surrendered;
  const uint8_t otherWiped = side == 0 ? kResultSide1Wiped : kResultSide0Wiped;
  const uint8_t otherSurrendered = side == 0 ? kResultSide1Surrendered : kResultSide0Surrendered;
  if (c == wiped || c == surrendered) return true;
  // The points test relies on currentPoints, so a count with write must have run before. With
  // statusOnly the points are ignored and just the side's own wiped and surrendered codes count.
  return !statusOnly && record.battleScore[side].currentPoints == 0 && c != otherWiped && c != otherSurrendered;
}

void sim_BattleEndTexts(const GameRecord& record, char* reason, char* result, char* verdict) {
  // All three buffers are emptied before any text is fetched. Each of them may be null, as
  // CopyText then returns at once.
  CopyText(reason, nullptr);
  CopyText(result, nullptr);
  CopyText(verdict, nullptr);
  const int32_t reasonText = sim_ResultReasonText(record.resultCode);
  CopyText(reason, reasonText ? res_GetString(reasonText) : kUnknownReason);
  // The outcome is signed from side 0's view and sim_ScoreBattle stores the same number in both
  // records, which is why side 1 is tested for -4. The texts are therefore meaningful only after
  // scoring.
  const int32_t resultText = record.battleScore[0].outcome == 4    ? 28793
                             : record.battleScore[1].outcome == -4 ? 28792
                                                                   : 28794;
  CopyText(result, res_GetString(resultText));
  // The verdict uses the sign alone: below 0 side 1 won, above 0 side 0 won.
  const int32_t outcome = record.battleScore[0].outcome;
  CopyText(verdict, res_GetString(outcome < 0    ? kTextAxisCarriedDay
                                  : outcome == 0 ? kTextBattleDrawn
                                                 : kTextAlliedCarriedDay));
}

void sim_CountVictoryLocationPoints(GameRecord& record, uint8_t write, int32_t* side0, int32_t* side1) {
  int32_t p[2] = {0, 0};
  std::array<uint8_t, kVictoryLocations>* row = nullptr;
  const int32_t slot = CurrentSlot(record);
  // A slot the operation does not use gets no owner row: before any battle the current map is only the default.
  if (write && slot >= 0 && (record.owners[slot] || record.op.mapState[slot] != 255)) {
    // A new row starts with every entry at 2, so entries whose map point has no value stay
    // unowned.
    if (!record.owners[slot]) {
      record.owners[slot] = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
      record.owners[slot]->fill(2);
    }
    row = record.owners[slot].get();
  }
  const uint8_t c = record.resultCode;
  for (int i = 0; i < kVictoryLocations; ++i) {
    const MapPoint& point = record.battle.points[i];
    // A point's value only decides whether it counts; its size does not change the points given.
    if (point.value <= 0) continue;
    if (row) (*row)[size_t(i)] = 2;
    uint8_t winner;
    // A result code that names a loser overrides who holds the block.
    if (Side0LostCode(c)) {
      winner = 1;
    } else if (Side1LostCode(c)) {
      winner = 0;
    } else {
      winner = PointHolder(record, point);
    }
    // Each counted point hands out 10 in total. With one point held by side 0, one by side 1 and
    // one contested, both sides end at 15.
    if (winner <= 1) {
      p[winner] += 10;
    } else {
      p[0] += 5;
      p[1] += 5;
    }
    if (row) (*row)[size_t(i)] = winner;
  }
  // The current points are stored even when the slot has no owner row.
  if (write) {
    record.battleScore[0].currentPoints = p[0];
    record.battleScore[1].currentPoints = p[1];
  }
  if (side0) *side0 = p[0];
  if (side1) *side1 = p[1];
}

void sim_ApplyBattleEnd(GameRecord& record, uint8_t apply, uint8_t write) {
  // Counters start from zero, so repeated calls recount the losses and do not pile them up.
  sim_ClearScoreCounters(record.battleScore[0]);
  sim_ClearScoreCounters(record.battleScore[1]);
  for (uint8_t side = 0; side < 2; ++side) {
    // Vehicles come first because taking one can change the state of its team's members, which
    // CountSoldiers then reads.
    CountVehicles(record, side, apply);
    CountSoldiers(record, side, apply);
  }
  // Uses record.resultCode, so the code must be final before this call. With write it also stores
  // the owner row that sim_ScoreBattle needs.
  sim_CountVictoryLocationPoints(record, write, nullptr, nullptr);
}

void sim_ScoreBattle(GameRecord& record) {
  ScoreRecord* r = record.battleScore;
  r[0].weightTotal = r[1].weightTotal = 0;
  // Without an owner row each point counts as unowned; both shares are then 0 and the outcome is
  // 0.
  const auto* owners = OwnerRow(record);
  int32_t sum = 0;
  for (int i = 0; i < kVictoryLocations; ++i) {
    const int32_t w = PointWeight(record.battle.points[i].value);
    const uint8_t owner = owners ? (*owners)[size_t(i)] : 2;
    if (owner <= 1) r[owner].weightTotal += w;
    // Unowned points also enter the sum, so the two shares need not add up to 100.
    sum += w;
  }
  int32_t outcome = 0;
  if (sum > 0) {  // no weighted point: the battle is even
    // With points of 200, 100 and 50 the sum is 3 + 2 + 1 = 6. If side 0 holds the first and last,
    // the shares are 66 and 33, the margin 33 and the outcome 2. Level 4 needs a margin of 100, so
    // one side must hold all the weight.
    const int32_t share0 = r[0].weightTotal * 100 / sum, share1 = r[1].weightTotal * 100 / sum;
    const int32_t m = std::abs(share0 - share1);
    const int32_t level = m <= 25 ? 1 : m <= 75 ? 2 : m <= 99 ? 3 : 4;
    outcome = share0 > share1 ? level : share0 < share1 ? -level : 0;
  }
  r[0].outcome = r[1].outcome = outcome;
  if (record.op.gameKind == kGameSingleBattle) return;
  // The battle's counters must be in the totals before op_ScoreOperation runs on the record.
  sim_AddScoreCounters(record.operationScore[0], r[0]);
  sim_AddScoreCounters(record.operationScore[1], r[1]);
  op_ScoreOperation(record);
}

bool sim_IsVictoryBlock(int32_t block, const GameRecord& record) {
  return sim_VictoryLocationIndex(block, record) < kVictoryLocations;
}

// Answers from the stored owner row, not the live blocks, so it changes only when a count with
// write has run.
bool sim_VictoryBlockHeldBy(int32_t block, uint8_t side, const GameRecord& record) {
  const auto* owners = OwnerRow(record);
  if (!owners || block < 0) return false;
  for (int i = 0; i < kVictoryLocations; ++i) {
    const MapPoint& p = record.battle.points[i];
    if (p.value > 0 && PointBlock(p) == block && (*owners)[size_t(i)] == side) return true;
  }
  return false;
}

int32_t sim_VictoryLocationIndex(int32_t block, const GameRecord& record) {
  // Negative blocks are refused because PointBlock gives -1 on a map without a block grid, and the
  // two would otherwise match.
  if (block < 0) return kVictoryLocations;
  for (int i = 0; i < kVictoryLocations; ++i) {
    const MapPoint& p = record.battle.points[i];
    if (p.value > 0 && PointBlock(p) == block) return i;
  }
  return kVictoryLocations;
}

void sim_ResetScoreRecords(ScoreRecord* side0, ScoreRecord* side1) {
  // Hits and sounds still queued name units of the battle before.
  sim_ClearDelayedQueues();
  for (ScoreRecord* r : {side0, side1}) {
    if (!r) continue;
    sim_ClearScoreCounters(*r);
    r->weightTotal = 0;
    r->outcome = 0;
  }
  GameRecord* record = game_Current();
  int32_t p[2] = {0, 0};
  // Counting with write also sets the current game's owner row and current points. Without a
  // current game both sides start at 0.
  if (record) sim_CountVictoryLocationPoints(*record, 1, &p[0], &p[1]);
  if (side0) side0->pointsAtStart = side0->currentPoints = p[0];
  if (side1) side1->pointsAtStart = side1->currentPoints = p[1];
}

void sim_ClearScoreCounters(ScoreRecord& record) {
  std::fill(std::begin(record.counters), std::end(record.counters), 0);
}

// Each sum is cut back to 16 bits. Only the counters are added; points, weights and outcome stay
// as they are.
void sim_AddScoreCounters(ScoreRecord& record, const ScoreRecord& added) {
  for (int i = 0; i < kScoreCounters; ++i) record.counters[i] = int16_t(record.counters[i] + added.counters[i]);
}

void sim_LogBattleEvent(int32_t, int16_t tile, uint8_t element, uint8_t value3, uint8_t firstFlag, uint8_t secondFlag,
                        uint8_t thirdFlag, uint8_t byteA, uint8_t byteB, int32_t kindValue, GameRecord* record) {
  if (!record) record = game_Current();
  if (!record) return;
  const int32_t slot = CurrentSlot(*record);
  if (slot < 0) return;
  auto& log = record->logs[slot];
  int16_t& count = record->logCount[slot];
  // A count of -1 marks a map with no log yet. The entries are allocated at the first event, and a
  // missing array is treated the same way.
  if (count == -1 || !log) {
    log = std::make_unique<BattleLogEntry[]>(kLogEntries);
    count = 0;
  }
  if (count >= kLogEntries) {
    // Moves entries 1..1999 down to 0..1998, which drops the oldest; the new entry then takes
    // index 1999 and the count returns to 2000.
    std::copy(log.get() + 1, log.get() + kLogEntries, log.get());
    count = kLogEntries - 1;
  }
  BattleLogEntry& e = log[size_t(count)];
  e.tile = tile;
  e.element = element;
  // Value 5 with the first and third flags gives 5 + 8 + 32 = 45. Only the low 3 bits of value3
  // survive, so 9 would be stored as 1.
  e.kindBits = uint8_t((value3 & 7) | (firstFlag ? 0x08 : 0) | (secondFlag ? 0x10 : 0) | (thirdFlag ? 0x20 : 0));
  e.vehicleType = byteA;
  e.facingOrValue = byteB;
  e.value = kindValue;
  ++count;
}
