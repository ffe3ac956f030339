// The game record at the start and end of every battle: which map and groups fight, the battle data
// with the day's support, the control grid, the instances and the marks of earlier fighting; and
// afterwards the soldiers' results, the rebuilt rosters, the loser's retreat and the working save.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/net_role.h"
#include "data/bgroup.h"
#include "data/db.h"
#include "data/game.h"
#include "data/game_map.h"
#include "data/game_net.h"
#include "data/game_sim.h"
#include "data/instance.h"
#include "data/names.h"
#include "data/op.h"
#include "data/roster.h"
#include "data/setup.h"
#include "data/strat.h"
#include "map/map.h"
#include "map/map_battle.h"
#include "map/map_sim.h"
#include "net/net.h"
#include "render/render.h"
#include "shell/rnd.h"
#include "sim/fort.h"
#include "sim/readout.h"
#include "sim/sim.h"
#include "sim/sim_effect.h"
#include "sim/sim_end.h"
#include "sim/sol.h"
#include "sim/sol_fire.h"
#include "sim/sim_eval.h"
#include "sim/sim_start.h"
#include "sim/sim_tick.h"
#include "sim/team_state.h"
#include "sim/wpn.h"

namespace {
// Carries a GameRecord into a battle and out of it again. game_BeginBattle first lets ChooseBattle
// settle slot, groups and support flags, which game_ReadBattleData turns into arrival ticks and
// rounds; then come the map, the control grid, the instances, the marks and the cohesion limits,
// each step using what the one before left in the record or in globals such as g_mapHeader,
// g_mapTiles and g_units. game_EndBattle settles the score on the live record, then rebuilds
// rosters and applies the retreat on a temporary copy, and that copy is what gets saved. The three
// service tables hand functions of the higher layers down to the game data as pointers.
constexpr int32_t kEntryPointValue = 50;
// Stands in for the random arrival tick of side 0's barrage and air support in the tutorial, where
// no draw is made for them.
constexpr int32_t kTutorialArrival = 36000;

// Gives 0 when there is no set-up, so callers need no null check of their own.
int32_t SetupGameKind() {
  const GameSetup* setup = game_Setup();
  return setup ? setup->gameKind : 0;
}
bool InTutorial() { return SetupGameKind() == kGameTutorial; }
bool IsOperationSetup() {
  const int32_t k = SetupGameKind();
  return k == kGameOperation || k == kGameCampaign;
}

std::string BattleDataPath(int32_t slot) { return map_MapsPath(map_SlotMapName(slot) + ".btd"); }

// The draws of the earlier-fighting marks: the runtime generator on one machine; in a network game a
// private generator seeded from the operation both machines hold, so both maps come out alike.
class MarkDraws {
 public:
  explicit MarkDraws(const GameRecord& record) {
    const GameSetup* setup = game_Setup();
    // Without a set-up, or outside a network game, private_ stays false and Next never touches
    // seed_.
    if (!setup || setup->network != 1) return;
    seed_ = op_SharedSeed(record.op);
    private_ = true;
  }
  int32_t Next() { return private_ ? rnd_NextOf(seed_) : rnd_Runtime(); }

 private:
  bool private_ = false;
  int32_t seed_ = 1;
};

// Side 0's and side 1's battle groups and the support flags and map state of the coming battle.
struct BattleChoice {
  // 44 is one past the last slot 0..43 and means no map; -1 means no group, and 255 means that no
  // map state was chosen.
  int32_t slot = 44;
  int32_t group[2] = {-1, -1};
  uint8_t flags = 0;
  uint8_t mapState = 255;
};

// Not a pure query: for a game with a strategic layer it also clears the defending mark of the
// group it finds, so a second call on the same record can give another mapState.
BattleChoice ChooseBattle(GameRecord& record) {
  BattleChoice c;
  if (record.op.gameKind == kGameSingleBattle) {
    c.slot = game_FirstUsedMapSlot();
    c.group[0] = bg_FindBySide(record, 0);
    c.group[1] = bg_FindBySide(record, 1);
    // Mode 0 grants barrage and air, mode 1 barrage only, other modes neither. With modes 0 and 1
    // the flags become 0x01 + 0x02 + 0x04 = 0x07, and a heavy support map adds 0x10 to make 0x17.
    const int32_t m0 = record.op.supportMode[0], m1 = record.op.supportMode[1];
    if (m0 == 0 || m0 == 1) c.flags |= 0x01;
    if (m1 == 0 || m1 == 1) c.flags |= 0x02;
    if (game_IsHeavySupportMap(c.slot)) c.flags |= 0x10;
    if (m0 == 0) c.flags |= 0x04;
    if (m1 == 0) c.flags |= 0x08;
    // The slot can be 44 when no map is used, so it is checked before it indexes mapState.
    if (!InTutorial() && c.slot >= 0 && c.slot < kMapSlots) {
      const uint8_t state = record.op.mapState[c.slot];
      if (state == 0 || state == 1) c.mapState = state;
    }
    return c;
  }
  int32_t slot = 44, local = -1, other = -1;
  strat_NextBattle(&slot, &local, &other);
  c.slot = slot;
  // strat_NextBattle answers in terms of local and other player, while the rest of the battle code
  // indexes by side. With localSide 1, the local group goes to group[1] and the other to group[0].
  const uint8_t localSide = record.settings.localSide == 1 ? 1 : 0;
  c.group[localSide] = local;
  c.group[1 - localSide] = other;
  uint8_t entry1 = 255, entry0 = 255, barrage = 255, air = 255, heavy = 255;
  strat_BattleEntries(&entry1, &entry0, &barrage, &air, &heavy);
  // For barrage and air, 0 names side 0, 1 names side 1 and 2 names both; the initial 255 sets no
  // flag. Heavy support exists for side 0 alone, so only the value 0 counts there.
  if (barrage == 0 || barrage == 2) c.flags |= 0x01;
  if (barrage == 1 || barrage == 2) c.flags |= 0x02;
  if (air == 0 || air == 2) c.flags |= 0x04;
  if (air == 1 || air == 2) c.flags |= 0x08;
  if (heavy == 0) c.flags |= 0x10;
  // Side 0 is looked at first and the loop stops at the first defending group, so at most one mark
  // is used up per call. The side found becomes the map state.
  for (uint8_t side = 0; side < 2; ++side) {
    const int32_t g = c.group[side];
    if (g < 0 || size_t(g) >= record.groups.size() || !record.groups[size_t(g)]->defending) continue;
    record.groups[size_t(g)]->defending = 0;
    c.mapState = side;
    break;
  }
  return c;
}

// A grid that lacks either side's blocks is split in thirds: side 0, contested, side 1.
void EnsureBothSidesInGrid(uint8_t* grid, int blockColumns, int blockRows) {
  bool has[2] = {false, false};
  for (int c = 0; c < blockColumns; ++c)
    for (int r = 0; r < blockRows; ++r) {
      // The grid is stored column by column with a fixed stride of kGridSize, whatever the map's
      // real height, so the index must not use blockRows.
      const uint8_t v = grid[c * kGridSize + r];
      // Only 0 and 1 stand for a side; a contested block (2) or a higher value does not count as
      // held, and the test also keeps the index inside has.
      if (v <= 1) has[v] = true;
    }
  if (has[0] && has[1]) return;
  for (int c = 0; c < blockColumns; ++c) {
    // Integer division leaves the spare columns to the later parts: with 10 block columns, 0 to 2
    // go to side 0, 3 to 5 are contested and 6 to 9 go to side 1.
    const uint8_t v = c < blockColumns / 3 ? 0 : c < 2 * blockColumns / 3 ? 2 : 1;
    for (int r = 0; r < blockRows; ++r) grid[c * kGridSize + r] = v;
  }
}

// A type without a table entry counts as forbidden, so unknown ground never takes a wreck.
bool HasForbiddenFlags(int16_t type) {
  const ElementType* t = map_ElementTypeOf(type);
  if (!t) return true;
  return (t->flags & (kElemWallBit | kElemBuilding | kElemFlag40 | kElemRoad)) || (t->flags2 & kElem2NoClimb);
}

int16_t ElementTypeAt(int16_t tile, uint8_t element) {
  // Both the header's tile count and the real size of the tile vector are checked, since either
  // could be the smaller. The answer -1 means there is no such element.
  if (tile < 0 || tile >= g_mapHeader.tileCount || size_t(tile) >= g_mapTiles.size() || element > 15) return -1;
  return g_mapTiles[size_t(tile)].element_types[element];
}

// Single battles: twelve rounds of craters, fire and smoke and four wrecks on random ground.
void DrawSingleBattleMarks(const GameRecord& record) {
  MarkDraws draws(record);
  const int32_t g = int32_t(g_mapHeader.rows) * g_mapHeader.columns + g_mapHeader.columns;
  if (g <= 0 || g_mapHeader.tileCount <= 0) return;
  const int32_t lastTile = g_mapHeader.tileCount - 1;
  auto randomTile = [&]() {
    // The draw is capped at g - 100 and then at the last tile. With 30 rows and 40 columns g is
    // 1240, so a draw that leaves 1200 becomes 1140 before the last-tile limit is applied.
    const int32_t t = std::min(draws.Next() % g, std::max(g - 100, 0));
    return int16_t(std::min(t, lastTile));
  };
  for (int round = 0; round < 12; ++round)
    for (uint8_t kind = 1; kind <= 3; ++kind) {
      // Tile and element are drawn in separate statements to fix their order; in a network game
      // both machines must take the same draws in the same sequence to get the same marks.
      const int16_t tile = randomTile();
      // The remainder by 15 gives 0..14, so element 15 is not picked here or for the wrecks below.
      const uint8_t element = uint8_t(draws.Next() % 15);
      sim_AddTileEffect(tile, element, kind, kind, 0, 0, 0, 0, 0, 0, 1, 0);
    }
  static constexpr int16_t kLight[] = {0, 2, 3, 5, 8, 9, 10, 11, 20, 22, 24};
  static constexpr int16_t kHeavy[] = {6, 19, 42, 43, 45, 48, 49, 63};
  int16_t previous = 0;
  for (int wreck = 0; wreck < 4; ++wreck) {
    const int16_t* set = wreck < 2 ? kLight : kHeavy;
    const int32_t setSize = wreck < 2 ? int32_t(std::size(kLight)) : int32_t(std::size(kHeavy));
    // Each attempt takes four draws (tile, element, type, facing) before any test, so a skipped
    // type uses as many as a full attempt. A spot accepted on attempt 100 or 101 ends the search
    // without gfx_AddWreck and leaves previous as it was.
    for (int attempt = 1; attempt <= 101; ++attempt) {
      const int16_t tile = randomTile();
      const uint8_t element = uint8_t(draws.Next() % 15);
      const int16_t type = set[draws.Next() % setSize];
      const int8_t facing = int8_t(draws.Next() % 8);
      if (!g_units.Vehicle(type)) continue;  // a type the tables do not hold is skipped
      // The element type is read on both sides of the stamp because the test needs both: the old
      // ground must be free of forbidden flags, and the new type must not be 6 or 7. The tile must
      // also differ from the last accepted one, which starts as 0.
      const int16_t before = ElementTypeAt(tile, element);
      map_StampWreck(tile, int8_t(element), type, facing, 1, nullptr);
      const int16_t after = ElementTypeAt(tile, element);
      if (after == 6 || after == 7 || HasForbiddenFlags(before) || tile == previous) continue;
      if (attempt <= 99) {
        gfx_AddWreck(type, tile, element, facing);
        previous = tile;
      }
      break;
    }
  }
  gfx_ApplyImpactMarks();
}

// Operations: the map slot's event log replayed from its newest entry to its oldest.
void ReplayBattleLog(const GameRecord& record, int32_t slot) {
  if (slot < 0 || slot >= kMapSlots || !record.logs[slot]) return;
  // The stored count is capped at kLogEntries so that it cannot lead past the log's entries.
  const int32_t count = std::min<int32_t>(record.logCount[slot], kLogEntries);
  int32_t wrecks = 0;
  for (int32_t i = count - 1; i >= 0; --i) {
    const BattleLogEntry& e = record.logs[slot][size_t(i)];
    // An effect entry is marked by vehicle type 255 together with value -1; one with type 255 and
    // another value matches neither branch and is passed over.
    if (e.vehicleType == 255 && e.value == -1) {
      // Has to be read before the effect is added, which may change the element. A result of 112
      // also proves tile and element in range, since ElementTypeAt gives -1 otherwise, and so the
      // direct write below needs no check.
      const bool keep112 = ElementTypeAt(e.tile, e.element) == 112;
      // The low three bits of kindBits are the effect kind and bits 3, 4 and 5 are separate flags.
      // For example 0x2A gives kind 2 with the flags 1, 0 and 1.
      const int32_t s = sim_AddTileEffect(e.tile, e.element, e.kindBits & 7, 1, 0, (e.kindBits >> 3) & 1,
                                          (e.kindBits >> 4) & 1, (e.kindBits >> 5) & 1, 0, 0, 0, 0);
      if (keep112) {
        g_mapTiles[size_t(e.tile)].element_types[e.element] = 112;
        // The slot returned for the effect is checked before use, as it may lie outside the table;
        // the logged value is then put back into the effect.
        if (s >= 0 && s < kTileEffects) g_tileEffects[s].value = e.facingOrValue;
        map_NoteMovementChange();
      }
    } else if (e.vehicleType != 255 && wrecks <= 16) {
      if (map_StampWreck(e.tile, int8_t(e.element), e.vehicleType, int8_t(e.facingOrValue), 1, nullptr)) {
        gfx_AddWreck(e.vehicleType, e.tile, e.element, int8_t(e.facingOrValue));
        ++wrecks;
      }
    }
    // Applies the impact marks in batches during a long replay, at i = 598 and i = 299 for
    // instance. The i > 0 test is needed because 0 % 299 is also 0.
    if (i > 0 && i % 299 == 0) gfx_ApplyImpactMarks();
  }
}

// Turns the battle outcome, seen from side 0, into a result from -3 to 3 for one side. Outcome 3
// gives 2 for side 0 and -2 for side 1; outcomes from -1 to 1, or beyond 4 either way, give 0.
int32_t SoldierResult(int32_t outcome, uint8_t side) {
  int32_t r = 0;
  if (outcome >= 2 && outcome <= 4)
    r = outcome - 1;
  else if (outcome <= -2 && outcome >= -4)
    r = -(-outcome - 1);
  return side == 0 ? r : -r;
}

// Gives -1 instead of an index outside the groups, so callers only have to test for a negative
// value.
int32_t SelectedGroupOf(const GameRecord& r, uint8_t side) {
  const int32_t g = r.selectedGroup[side];
  return g >= 0 && size_t(g) < r.groups.size() ? g : -1;
}

// Which battle group retreats after an operation's battle: 0, 1, or -1 for none.
int32_t RetreatingSide(const GameRecord& r) {
  // The order of the tests decides the unclear cases. Side 0 is judged first, so it is the one to
  // retreat when neither side holds a location of value, or when the slot has no owner table.
  if (r.resultCode == kResultSide0Wiped) return 0;
  const int32_t slot = r.battle.map_index;
  const auto* owners = slot < kMapSlots && r.owners[slot] ? r.owners[slot].get() : nullptr;
  bool side0Holds = false, side1Holds = false;
  for (int p = 0; p < kMapPoints; ++p) {
    // Only points with a positive value count as held ground, and none count without an owner
    // table.
    if (r.battle.points[p].value <= 0 || !owners) continue;
    const uint8_t owner = (*owners)[size_t(p)];
    if (owner == 0) side0Holds = true;
    if (owner == 1) side1Holds = true;
  }
  if (!side0Holds) return 0;
  if (r.resultCode == kResultSide1Wiped || !side1Holds) return 1;
  return -1;
}
// The side's cohesion at the start, from its teams' own figures. Nothing has computed a team's
// cohesion before the first evaluation, so the side would start at 1 and its morale-end marks at 0
// (no morale end could ever come). The teams' cohesion is brought up to date, pass after pass, until
// the side's value (which each team's leans halfway toward) settles.
int32_t StartCohesion(uint8_t side) {
  int32_t cohesion = team_ComputeSideCohesion(side);
  for (int pass = 0; pass < 16; ++pass) {
    // Only active teams with a valid type and class are updated; the other slots hold nothing to
    // work out a cohesion from.
    for (TeamInstance& t : g_units.teams[side])
      if (t.status == kTeamActive && t.body.teamType >= 0 && t.teamClass != -1) team_UpdateCohesion(t);
    const int32_t next = team_ComputeSideCohesion(side);
    // Stops at the first pass that leaves the side's value unchanged; the limit of 16 passes ends
    // the loop even if the value keeps moving.
    if (next == cohesion) break;
    cohesion = next;
  }
  return team_SideCohesion(side);
}
}  // namespace

// The table is a function-local static returned by reference, so it is filled at the first call
// and an entry replaced by one caller stays replaced for later ones. The network and simulation
// tables below work the same way.
GameMapServices& game_MapServices() {
  static GameMapServices s = {
      .loadElementTypes = map_LoadElementTypes,
      .mapsPath = map_MapsPath,
      .slotMapName = map_SlotMapName,
      .readBattleDataFile = map_ReadBattleDataFile,
      .fillControlGrid = map_FillControlGrid,
      .setMapOwner = map_SetMapOwner,
      .mapOwner = map_MapOwner,
      .victoryOwnersFromGrid = map_VictoryOwnersFromGrid,
  };
  return s;
}

// The host-saved flag is a plain variable, not a function, so two lambdas wrap it. They must stay
// without captures to convert to the table's function pointers.
GameNetServices& game_NetServices() {
  static GameNetServices s = {
      .isLobbyLaunched = dp_IsLobbyLaunched,
      .service = net_Service,
      .exchangeStrategicTurn = net_ExchangeStrategicTurn,
      .strategicResultFlag = net_StrategicResultFlag,
      .setStrategicResultFlag = net_SetStrategicResultFlag,
      .sideResult = net_SideResult,
      .gateStrategicResult = net_GateStrategicResult,
      .sendNotify = net_SendNotify,
      .hostSavedFlag = [] { return net_HostSavedFlag; },
      .setHostSavedFlag = [](uint8_t value) { net_HostSavedFlag = value; },
      .requestGameFile = net_RequestGameFile,
  };
  return s;
}

GameSimServices& game_SimServices() {
  static GameSimServices s = {
      .valueBand = sim_ValueBand,
      .bandValue = sim_BandValue,
      .clearSoldierBody = sol_ClearSoldierBody,
      .typeFirepowerAt = sol_TypeFirepowerAt,
      .firingRate = wpn_FiringRate,
      .rosterVehicleFireValue = bg_RosterVehicleFireValue,
      .freeEffectPools = sim_FreeEffectPools,
      .copySideList = fort_CopySideList,
      .freeFortificationList = fort_FreeFortificationList,
      .countVictoryLocationPoints = sim_CountVictoryLocationPoints,
  };
  return s;
}

bool game_ReadBattleData(BattleData& bd, int32_t slot, uint8_t flags, uint8_t value) {
  if (!map_ReadBattleDataFile(BattleDataPath(slot), bd)) return false;
  // The map name becomes a path below: a battle file naming anything but a plain map name is refused.
  if (!map_IsPlainMapName(bd.map_name)) return false;
  for (MapPoint& p : bd.points) p.cleared = 0;
  map_ReadMapHeader(map_MapsPath(std::string(bd.map_name) + ".txt"), bd.info);
  for (int s = 0; s < 2; ++s) {
    // Clears the support state for both sides before the flags are applied, so a side without a
    // flag keeps arrival tick 0, target -1 and aircraft 255, and nothing stays from an earlier
    // battle.
    bd.air_available[s] = 0;
    bd.air_arrival_tick[s] = 0;
    bd.air_field1[s] = bd.air_field2[s] = -1;
    bd.aircraft[s] = 255;
    bd.barrage_available[s] = 0;
    bd.barrage_arrival_tick[s] = 0;
    bd.barrage_target[s] = -1;
    bd.barrage_last_volley[s] = 0;
    bd.heavy_available[s] = 0;
    bd.heavy_arrival_tick[s] = 0;
    bd.heavy_target[s] = -1;
    bd.heavy_last_volley[s] = 0;
    bd.barrage_rounds[s] = 0;
    bd.heavy_rounds[s] = 0;
  }
  bd.tutorial_notice_tick = 0;
  const bool tutorial = InTutorial();
  // Both network machines run the same generator: the draws keep this order.
  if (flags & 0x01) {
    // The tutorial sets fixed values and takes no draw; the heavy barrage and side 1's support are
    // left out of it altogether.
    if (tutorial) {
      bd.barrage_arrival_tick[0] = kTutorialArrival;
      bd.barrage_rounds[0] = 4;
    } else {
      // The barrage arrives at tick 100..1299 with 40..59 rounds. The tick is drawn before the
      // rounds, in its own statement.
      bd.barrage_arrival_tick[0] = rnd_Next() % 1200 + 100;
      bd.barrage_rounds[0] = rnd_Next() % 20 + 40;
    }
  }
  if ((flags & 0x10) && !tutorial) {
    // The heavy barrage has no random delay: it is due at tick 1, and only its 20..29 rounds are
    // drawn.
    bd.heavy_arrival_tick[0] = 1;
    bd.heavy_rounds[0] = rnd_Next() % 10 + 20;
  }
  if ((flags & 0x02) && !tutorial) {
    bd.barrage_arrival_tick[1] = rnd_Next() % 1200 + 100;
    bd.barrage_rounds[1] = rnd_Next() % 20 + 40;
  }
  // Side 0's aircraft arrive at tick 3000..7199 and side 1's, on the next line, at 4800..7199, so
  // both ranges end at the same tick but side 1 never comes before 4800.
  if (flags & 0x04) bd.air_arrival_tick[0] = tutorial ? kTutorialArrival : rnd_Next() % 4200 + 3000;
  if ((flags & 0x08) && !tutorial) bd.air_arrival_tick[1] = rnd_Next() % 2400 + 4800;
  bd.map_state = value;
  return true;
}

// Works in two stages: a random choice among the entry points within three block columns of the
// edge, then, if there are none, the entry point nearest to that edge. The generator is used only
// in the first stage, and -1 comes back only when no point has the entry value.
int32_t game_PickEntryPoint(const BattleData& bd, int32_t edge) {
  const int32_t blockColumns = bd.info.columns / 3, blockRows = bd.info.rows / 3;
  int32_t candidates[kMapPoints];
  int32_t n = 0;
  for (int32_t i = 0; i < kMapPoints; ++i) {
    const MapPoint& p = bd.points[i];
    if (p.value != kEntryPointValue) continue;
    bool fits;
    if (edge == 1) {
      fits = p.block_column <= 2;
    } else {
      // With 60 map columns there are 20 block columns, so the point must lie beyond 16, that is
      // in 17..19. This mirrors columns 0..2 on the other edge.
      fits = int32_t(p.block_column) > blockColumns - 4;
      if (InTutorial()) fits = fits && p.block_row + 1 == blockRows;
    }
    if (fits) candidates[n++] = i;
  }
  if (n > 0) return candidates[rnd_Next() % n];
  // The strict comparison keeps the lower index when two points are equally near the edge.
  int32_t best = -1;
  for (int32_t i = 0; i < kMapPoints; ++i) {
    const MapPoint& p = bd.points[i];
    if (p.value != kEntryPointValue) continue;
    if (best < 0 ||
        (edge == 0 ? p.block_column > bd.points[best].block_column : p.block_column < bd.points[best].block_column))
      best = i;
  }
  return best;
}

bool game_ReadMapPoints(uint8_t* out, int32_t slot) {
  // Reads into a local BattleData, so asking for the points of any slot leaves the current
  // record's battle untouched.
  BattleData bd;
  if (!map_ReadBattleDataFile(BattleDataPath(slot), bd)) return false;
  for (int i = 0; i < kMapPoints; ++i) map_EncodeMapPoint(bd.points[i], out + i * kMapPointSize);
  return true;
}

bool game_ReadMapBriefing(char* out, int32_t slot, int32_t side) {
  // Set before the read so that the caller gets an empty string even when the function returns
  // false.
  out[0] = 0;
  BattleData bd;
  if (!map_ReadBattleDataFile(BattleDataPath(slot), bd)) return false;
  std::memcpy(out, bd.briefing[side == 1 ? 1 : 0], kBriefingSize);
  // The whole block is copied as it stands, so the last byte is forced to zero; a text that fills
  // the block loses its last character.
  out[kBriefingSize - 1] = 0;
  return true;
}

int32_t game_BeginBattle(GameRecord& record) {
  const BattleChoice choice = ChooseBattle(record);
  if (!game_ReadBattleData(record.battle, choice.slot, choice.flags, choice.mapState)) return -1;
  for (uint8_t side = 0; side < 2; ++side) bg_SelectForBattle(record, side, choice.group[side]);
  game_ResetBattleState(record);
  sim_SetDeployment(true);
  // From here on each way out must clear this flag again, as both failure returns and the normal
  // end do.
  sim_SetBattleStarting(true);

  char mapPath[300] = {};
  if (map_LoadBattleMap(record, mapPath) != 1) {
    sim_SetBattleStarting(false);
    return -1;
  }
  const int32_t slot = record.battle.map_index;
  uint8_t entry1 = 255, entry0 = 255;
  if (record.op.gameKind != kGameSingleBattle) {
    uint8_t barrage, air, heavy;
    strat_BattleEntries(&entry1, &entry0, &barrage, &air, &heavy);
  }
  // The stored grid is used for a single battle, or when neither side has an entry point.
  // Otherwise the grid is worked out from the owners and entries and stored for the slot.
  if (record.op.gameKind == kGameSingleBattle || (entry0 == 255 && entry1 == 255)) {
    std::memcpy(record.settings.grid, record.grids[slot], kGridBytes);
  } else {
    const uint8_t* owners = record.owners[slot] ? record.owners[slot]->data() : nullptr;
    map_FillControlGrid(record.settings.grid, record.battle, owners, entry0, entry1);
    // Stored before EnsureBothSidesInGrid runs, so a split into thirds changes only the grid in
    // the settings and not the slot's own.
    std::memcpy(record.grids[slot], record.settings.grid, kGridBytes);
  }
  // A block is three map tiles wide and high; the header is valid only after map_LoadBattleMap has
  // succeeded.
  const int blockColumns = g_mapHeader.columns / 3, blockRows = g_mapHeader.rows / 3;
  EnsureBothSidesInGrid(record.settings.grid, blockColumns, blockRows);
  map_ApplyControlGrid(record.settings.grid, int8_t(blockColumns), int8_t(blockRows));
  map_ComputeSideEdges(record, entry0, entry1);

  if (db_InstantiateBattle(record) != 1) {
    sim_SetBattleStarting(false);
    return -1;
  }
  sim_ResetScoreRecords(&record.battleScore[0], &record.battleScore[1]);
  record.battleOpen[0] = record.battleOpen[1] = 1;
  sim_Evaluate(record);
  sim_SimulationTick(&record, 0);

  if (record.op.gameKind == kGameSingleBattle)
    DrawSingleBattleMarks(record);
  else
    ReplayBattleLog(record, slot);

  for (int side = 0; side < 2; ++side) {
    const int32_t cohesion = StartCohesion(uint8_t(side));
    record.battle.start_cohesion[side] = cohesion;
    // The float product is cut to a whole number. A starting cohesion of 101 gives 35 and 25 for
    // side 0, and 45 and 33 for side 1.
    record.battle.morale_end1[side] = int32_t((side == 0 ? 0.35f : 0.45f) * float(cohesion));
    record.battle.morale_end2[side] = int32_t((side == 0 ? 0.25f : 1.0f / 3.0f) * float(cohesion));
  }
  const int32_t started = sim_StartBattle(record, mapPath);
  sim_SetBattleStarting(false);
  // Any result of sim_StartBattle other than -1 counts as success and is reported as 1.
  return started == -1 ? -1 : 1;
}

bool game_EndBattle(GameRecord& record, const char* workingSavePath) {
  auto temp = std::make_unique<GameRecord>();
  game_InitRecord(*temp);
  map_ResolveMoraleDefeat(record);
  map_UpdateControlGrid(record);
  map_UpdateControlGrid(record);
  sim_ApplyBattleEnd(record, 1, 1);
  sim_ScoreBattle(record);

  // Read only after sim_ScoreBattle has run, because the soldiers' results below depend on the
  // final outcome.
  const int32_t outcome = record.battleScore[0].outcome;
  for (uint8_t side = 0; side < 2; ++side) {
    const int32_t result = SoldierResult(outcome, side);
    for (SoldierInstance& s : g_units.soldiers[side]) {
      if (s.state == -1) continue;
      db_UpdateSoldierAfterBattle(record, s, result);
      ++s.body.battlesSinceRest;
    }
  }
  if (IsOperationSetup()) {
    const BattleData& bd = record.battle;
    for (uint8_t side = 0; side < 2; ++side) {
      // Support counts here when it has neither an arrival still due nor anything available, which
      // is also the state game_ReadBattleData leaves for a side that was granted none.
      const int32_t air = bd.air_arrival_tick[side] == 0 && bd.air_available[side] == 0;
      const int32_t barrage = bd.barrage_arrival_tick[side] == 0 && bd.barrage_available[side] == 0;
      const int32_t heavy = bd.heavy_arrival_tick[side] == 0 && bd.heavy_available[side] == 0;
      strat_RecordSupportUse(record.selectedGroup[side], air, barrage, heavy);
    }
  }
  // The list is logged first, then its contents are freed, then the list itself. Clearing the
  // pointer before game_CopyRecord keeps the copy from being handed a list that is already gone.
  if (record.battle.fortifications) {
    fort_RecordInLog(record.battle.fortifications);
    fort_FreeFortificationList(record.battle.fortifications);
    delete record.battle.fortifications;
    record.battle.fortifications = nullptr;
  }

  game_CopyRecord(*temp, record);
  for (uint8_t side = 0; side < 2; ++side) {
    const int32_t g = SelectedGroupOf(*temp, side);
    // The copy's rosters of the two fighting groups are emptied so that db_ReturnBattleToRosters
    // builds them from the battle's survivors; the live record's rosters are not cleared here.
    if (g >= 0) temp->groups[size_t(g)]->roster = Roster{};
  }
  db_ReturnBattleToRosters(*temp);
  for (uint8_t side = 0; side < 2; ++side) {
    const int32_t g = SelectedGroupOf(*temp, side);
    if (g < 0) continue;
    BattleGroup& group = *temp->groups[size_t(g)];
    bg_SortTeamSlots(group.roster);
    bg_UpdateTeamFigures(group.typeRow, group.roster);
  }
  if (IsOperationSetup()) {
    // The loser is judged on the live record, but the group is removed from the copy, which is the
    // one that gets saved.
    const int32_t side = RetreatingSide(record);
    if (side >= 0) {
      const int32_t g = SelectedGroupOf(*temp, uint8_t(side));
      if (g >= 0) strat_RemoveBattleGroup(g, 1, temp.get());
    }
  }

  // A single battle has nothing to follow it, so it keeps this value and neither closes a
  // strategic battle nor writes a working save.
  bool over = true;
  if (record.op.gameKind != kGameSingleBattle) {
    strat_CheckOperationEnd();
    over = strat_OperationOver();
    const int32_t kind = record.settings.gameKind;
    if (!over && (kind == kGameOperation || kind == kGameCampaign)) {
      strat_CloseBattle();
      game_SaveGame(*temp, workingSavePath ? workingSavePath : "");
      // On the server these two settings are carried back from the copy to the live record before
      // the copy is freed.
      if (net_IsServer()) {
        record.settings.daysPlayed = temp->settings.daysPlayed;
        record.settings.halfDay = temp->settings.halfDay;
      }
    }
  }
  // The record's contents are released here explicitly; the unique_ptr then frees the record
  // object itself.
  game_FreeRecord(*temp);
  return over;
}
