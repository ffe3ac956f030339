// The strategic layer of an operation: the strategic map (nodes, exits, moves, supply, distances) and the
// operation manager (orders, support capacities, weather, arrivals and its saved block).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gen/ids.h"
#include "base/bytes.h"
#include "data/battle_types.h"
#include "data/game_types.h"

inline constexpr int kStratDays = 25;
inline constexpr int kNodeNeighbours = 8;
inline constexpr int kReportEntries = 27;
inline constexpr int kOrderSlots = 7;
inline constexpr int kCanActFlags = 54;
inline constexpr int kBorders = 78;
inline constexpr size_t kSavedNodeSize = 33;
inline constexpr int32_t kUnreachable = 999;
inline constexpr uint8_t kFromOffMap = 254;

// Order kinds.
enum : int32_t { kOrderResupply = 0, kOrderAirSupport = 1, kOrderBarrage = 2, kOrderHeavyBarrage = 3 };

// Error codes of the last order (-1 none).
enum : int32_t {
  kStratErrNone = -1,
  kStratErrNotNeighbour = 0,
  kStratErrExitNotHeld = 1,
  kStratErrAirListed = 3,
  kStratErrBarrageListed = 4,
  kStratErrResupplyListed = 5,
  kStratErrUnreachable = 6,
  kStratErrNoBase = 7,
  kStratErrHeavyListed = 10,
  kStratErrHeavyRefused = 11,
  kStratErrNoCapacity = 12,
};

// One map of the operation on the strategic map.
struct StrategicMapNode {
  int32_t group[2] = {-1, -1};         // battle-group index per side, -1 none
  int32_t reveal[2] = {-1, -1};        // the side's group is shown to the other player while above 0
  uint8_t moveTarget[2] = {255, 255};  // map index, 255 none
  uint8_t cameFrom[2] = {255, 255};    // map index, 254 from off the map, 255 none
  int32_t unused[2] = {-1, -1};        // always -1; kept for the saved node state
  uint8_t owner = 255;                 // 0, 1, 2 both/mixed, 255 nobody
  uint8_t fought[2] = {0, 0};
  uint8_t recon[2] = {0, 0};
  uint8_t mapIndex = 255;
  uint8_t supply = 255;  // 0/1 base of that side, 3/4 supply source of side 0/1
  uint8_t inSupply[2] = {1, 1};
  MapPoint points[kMapPoints];
  std::unique_ptr<StrategicMapNode> next;  // the list owns its nodes, in map-index order
  StrategicMapNode* prev = nullptr;
  StrategicMapNode* neighbours[kNodeNeighbours] = {};  // null when the linked map has no node
  int32_t neighbourCount = 0;
  int32_t waiting[2] = {-1, -1};  // a group arrived while the side's own group was leaving
};

// Program-wide companions of the node list.
extern int32_t g_stratMoveError;  // -1, 0 not a neighbour, 1 exit not held
extern uint8_t g_stratVisited[kMapSlots];
// Border number 0..77 between two maps, -1 on the diagonal and between maps without a border.
extern const int32_t (&BorderTable)[kMapSlots][kMapSlots];

// ---- Strategic map ----
// The battle group of an index in record (null: the current record), null outside its list.
BattleGroup* strat_Group(int32_t group, const GameRecord* record = nullptr);
void strat_InitNode(StrategicMapNode& node, uint8_t mapIndex);
void strat_FreeNodes(StrategicMapNode& node);
// Owner, points from the map's battle data, neighbours, supply byte: 1, or 0 when the points cannot be read.
int32_t strat_SetUpNode(StrategicMapNode& node, GameRecord& record);
// Links the node's neighbour slots from its points' entry links (at most 8 slots).
void strat_LinkNeighbours(StrategicMapNode& node);
void strat_RefreshNode(StrategicMapNode& node, GameRecord* record);
StrategicMapNode* strat_FindNodeByMap(StrategicMapNode* first, int32_t mapIndex);
StrategicMapNode* strat_FindGroupNode(StrategicMapNode* first, int32_t group);
int32_t strat_HasBattle(const StrategicMapNode& node);
// 255 when the map's point is not a victory location (or nobody holds it), else the holder.
uint8_t strat_ExitHolder(const StrategicMapNode& node, uint8_t target);
int32_t strat_MoveOrder(StrategicMapNode* first, int32_t group, int32_t target);
void strat_CancelNodeMove(StrategicMapNode* first, int32_t group);
int32_t strat_RemoveFromMap(StrategicMapNode* first, int32_t group, int32_t flag, GameRecord* record);
int32_t strat_VisibleGroup(const StrategicMapNode& node, int32_t viewingSide);
uint8_t strat_IncomingMove(const StrategicMapNode& node, int32_t side);
bool strat_BattleGroupHasMove(StrategicMapNode* first, int32_t group);
// Head-on encounters, then swaps, chains and cycles; lists 2 and 3 take the local side's turned-back and
// blocked groups (27 entries each, -1 free).
void strat_ResolveMoves(StrategicMapNode* first, int32_t* list2, int32_t* list3);
void strat_UpdateSupplyLevels(StrategicMapNode* first, GameRecord& record);
int32_t strat_SupplyConnection(StrategicMapNode& node, int32_t side);  // 0, 1 supply source, 2 base
int32_t strat_Distance(StrategicMapNode& node, int32_t target);        // steps, 999 unreachable
bool strat_Reachable(StrategicMapNode& node, int32_t target);
void strat_NodeTurnUpdate(StrategicMapNode* first, GameRecord* record);
bool strat_SaveNodes(const StrategicMapNode* first, le::Writer& out);
// Group indexes outside the current record's list and map bytes out of range are read as "none".
bool strat_LoadNodes(StrategicMapNode* first, le::Reader& in, const GameRecord* record = nullptr);
// Screen queries.
int32_t strat_NodeBorderIndex(const StrategicMapNode& node, int32_t side);
int32_t strat_HeldNeighbourMaps(const StrategicMapNode& node, int32_t side, int32_t* out);
int32_t strat_HeldNeighbourBorders(const StrategicMapNode& node, int32_t side, int32_t* out);
int32_t strat_NodeMoveArrow(const StrategicMapNode& node, int32_t side);
int32_t strat_MoveArrowToward(const StrategicMapNode& node, int32_t side, int32_t target);
int32_t strat_NodeClashArrow(const StrategicMapNode& node, int32_t side);

// ---- Operation manager ----
struct StrategicOpponent;

struct SideOrders {
  int32_t list[4][kOrderSlots];  // per order kind, battle-group indexes, -1 free
  int32_t remaining[4];          // capacity left per order kind
  int32_t dayCopy[3];            // capacities of kinds 1..3 when the day began
};

struct OperationManager {
  SideOrders side[2];
  int32_t arrivals[2] = {0, 0};
  int32_t phase = 0;  // 0 after a new day began, 1 after the day's first turn
  uint8_t newTurn = 1;
  uint8_t canAct[kCanActFlags];
  uint8_t reconDone = 0;
  int32_t report[3][kReportEntries];
  int32_t pending[kMapSlots];
  int32_t fought[kMapSlots];
  uint8_t battleMap = 255;
  std::unique_ptr<StrategicMapNode> nodes;
  StrategicMapNode* battleNode = nullptr;
  int32_t day = 0;  // 0..24
  int32_t error = kStratErrNone;
  int32_t pendingCount = 0;
  StrategicOpponent* opponent = nullptr;
  int32_t battleGroup = -1;
  uint8_t entryPoint[2] = {255, 255};  // side 1, then side 0
  uint8_t over = 0;
};
extern OperationManager g_opManager;

// Per-day tables.
extern int32_t ResupplyCapacityTable[2][kStratDays];
extern int32_t AirSupportCapacityTable[2][kStratDays];
extern const int32_t BarrageCapacityTable[2][kStratDays];
extern const int32_t HeavyBarrageCapacityTable[kStratDays];
extern int32_t WeatherTable[kStratDays];

void strat_InitOperationManager();
void strat_FreeOperationManager();
// The manager with its day tables and the generator's seed, moved aside while a saved block is read
// into a fresh manager, so that a block that does not read leaves all of them as they were. A stash
// still holding a manager frees it when it goes.
struct OperationManagerStash {
  OperationManager manager;
  int32_t resupply[2][kStratDays] = {};
  int32_t airSupport[2][kStratDays] = {};
  int32_t weather[kStratDays] = {};
  int32_t rainRun = 0;
  int32_t seed = 0;
  bool held = false;
  OperationManagerStash() = default;
  OperationManagerStash(const OperationManagerStash&) = delete;
  OperationManagerStash& operator=(const OperationManagerStash&) = delete;
  ~OperationManagerStash();
};
// Moves the current manager into the stash; a fresh, empty manager takes its place.
void strat_StashOperationManager(OperationManagerStash& stash);
// Frees the current manager and puts the stashed one back with its tables and the seed.
void strat_RestoreOperationManager(OperationManagerStash& stash);
int32_t strat_BuildOperationManager(GameRecord* record);
void strat_GenerateWeather(int32_t mode);
// The run of rainy days of the random weather lives across calls; the tests start it anew.
void strat_ResetWeatherRun();
void strat_GenerateSupport(int32_t mode);
void strat_ScaleDayCapacities(const OperationDef& def);
void strat_ResetDayOrders();
int32_t strat_CanOrderAirSupport(int32_t group);
int32_t strat_CanOrderBarrage(int32_t group);
int32_t strat_CanOrderHeavyBarrage(int32_t group);
int32_t strat_OrderResupply(int32_t group);
int32_t strat_OrderAirSupport(int32_t group);
int32_t strat_OrderBarrage(int32_t group);
int32_t strat_OrderHeavyBarrage(int32_t group, int32_t mapIndex);
// Removes the group from its side's list of the kind, one capacity back per slot that held it.
void strat_CancelOrderKind(int32_t group, int32_t kind);
void strat_CancelGroupAction1(int32_t group);
void strat_CancelGroupAction2(int32_t group);
void strat_CancelGroupAction3(int32_t group);
int32_t strat_OrderMove(int32_t group, int32_t target);
void strat_CancelMove(int32_t group);
int32_t strat_RemoveBattleGroup(int32_t group, int32_t flag, GameRecord* record);
int32_t strat_DayWeather(int32_t day);  // -1 the current day
// Places (out null) or previews the side's arrivals of a day; the number placed or found.
int32_t strat_PlaceArrivals(int32_t side, int32_t day, int32_t* out);
void strat_ArrivalsOfDay(int32_t day, int32_t* out /* 44 */);
int32_t strat_SaveManager(le::Writer& out);
// 1, or 0 when the block is cut short. Group indexes are checked against record (null: the current one).
int32_t strat_LoadManager(le::Reader& in, const GameRecord* record = nullptr);
int32_t strat_CheckOperation();

// ---- Strategic turn ----
inline constexpr int kTurnEntrySize = 24;
inline constexpr size_t kTurnBlockSize = kMapSlots * kTurnEntrySize;  // 1,056 bytes

// What one side sends the other in a network game: per map index, the sender's group there, its move
// target and the groups with each order kind, as wire bytes (0xFF-filled first).
struct StrategicTurnBlock {
  uint8_t bytes[kTurnBlockSize];
};
static_assert(sizeof(StrategicTurnBlock) == 1056);
// Offsets inside one 24-byte entry.
enum : size_t {
  kTurnBarrage = 0,
  kTurnHeavy = 4,
  kTurnAir = 8,
  kTurnResupply = 12,
  kTurnMap = 16,
  kTurnTarget = 17,
  kTurnGroup = 20,
};

// Names of the off-map exit points through which a side arriving from off the map enters (two per side).
extern const char* const OffMapEntryNames[2][2];

void strat_PrepareTurn();
void strat_ReconRoll();
void strat_BeginPhase();
void strat_FillTurnBlock(StrategicTurnBlock& block, int32_t side);
// Applies the peer's block; entries with a group of another side, a map or target out of range are ignored.
void strat_ApplyTurnBlock(const StrategicTurnBlock& block, int32_t peerSide);
void strat_ExchangeTurn();
int32_t strat_NextBattle(int32_t* map, int32_t* localGroup, int32_t* otherGroup);
void strat_CurrentBattle(int32_t* map, int32_t* localGroup);
void strat_BattleEntries(uint8_t* entry1, uint8_t* entry0, uint8_t* barrageOwner, uint8_t* airOwner,
                         uint8_t* heavyOwner);
void strat_ChooseEntryPoints();
uint8_t strat_ChooseEntryLocation(int32_t side);
uint8_t strat_EntryTowardMap(int32_t map);
void strat_RecordSupportUse(int32_t group, int32_t air, int32_t barrage, int32_t heavy);
void strat_CloseBattle();
void strat_BeforeSave(GameRecord& record);
int32_t strat_CommitTurn(GameRecord* record);
void strat_ClearOrders();
void strat_CheckOperationEnd();
// Runs the end test: true when the operation is over.
bool strat_OperationOver();
// True while battles of the turn are still to be fought.
bool strat_BattlesLeft();
void strat_RefreshNodes();
