// Route search: an A* over blocks with the block tables' costs, refined to places and tiles, on one pool
// of search records; requests carry one team's start, goals and weights.
#pragma once
#include <cstdint>
#include <vector>

#include "map/loc.h"
#include "map/map_types.h"

struct AiTeam;

// One record of the search pool.
struct SearchNode {
  uint8_t inUse = 0;
  MapLocation location;
  int32_t stepCost = 0, exposureCost = 0, legCost = 0, pathCost = 0, estimate = 0, rank = 0;
  int16_t steps = 0;
  int16_t distanceTerm = 0;
  uint8_t heading = 255;     // Facing of the step from the parent; 255 for a root
  uint8_t goalFacing = 255;  // Facing toward the search goal; 255 without one
  int16_t listTag = -1;      // -1 none, 0 open, 1 closed, 2 found path
  uint8_t tag = 0;           // 1: a leg end that must stay
  int16_t parent = -1;
  int16_t next = -1;
};

inline constexpr int16_t kPathInitialRecords = 2000;
inline constexpr int16_t kPathGrowth = 500;
inline constexpr int32_t kPathMaxRecords = 32000;  // record indexes are 16-bit
inline constexpr int kPathMaxInsertions = 2000;
inline constexpr int kPathMaxSteps = 90;
inline constexpr int kTileSearchMaxInsertions = 100;

// The one search pool and the settings of the running search.
struct PathSearch {
  int16_t lastIndex = -1;
  int16_t growth = kPathInitialRecords;
  int16_t count = 0;
  std::vector<SearchNode> records;
  uint8_t teamType = 255;
  uint8_t movementClass = 255;
  int16_t terrainWeight = 0;
  int16_t exposureWeight = 0;
  uint8_t ignoreHazards = 0;
};
extern PathSearch g_pathSearch;

// One team's route request.
struct PathResult {
  BlockSet* area = nullptr;  // owned
  uint8_t side = 0;
  uint8_t teamType = 255;
  uint8_t movementClass = 255;
  uint8_t ignoreHazards = 0;
  MapLocation* start = nullptr;     // owned copy
  MapLocation* lastGoal = nullptr;  // last of the goal chain
  MapLocation* goals = nullptr;     // owned chain
  MapLocation* target = nullptr;    // goal of the next leg; null when finished or failed
  MapLocation* origin = nullptr;
  int16_t first = -1;
  int32_t records = 1;
  int16_t balance = 0;
  int16_t terrainWeight = 5;
  int16_t exposureWeight = 0;
};

void path_InitSearch();
int16_t path_AllocRecord();
int16_t path_AddRecord(const MapLocation& location, int16_t parent, const MapLocation* goal, uint8_t tag);
int16_t path_AddTileRecord(const MapLocation& location, int16_t parent, const MapLocation* goal, uint8_t tag,
                           uint8_t heading);
int16_t path_ReleaseRecord(int16_t index);
void path_ReleaseRecordChain(int16_t index);
int16_t path_ListInsert(int16_t index, int16_t head, int16_t listTag, uint8_t sorted);
int16_t path_ListRemove(int16_t index, int16_t head, uint8_t restoreParent);
int16_t path_ListCut(int16_t index, int16_t head);
int16_t path_ExtractChain(int16_t end, int16_t closedHead, int16_t& outCount, int16_t listTag);
bool path_CopyRecord(int16_t destination, int16_t source);
int32_t path_Estimate(const MapLocation& location, const MapLocation& goal, uint8_t movementClass,
                      int16_t terrainWeight, int16_t exposureWeight, uint8_t tileLevel);
// While a memo is open (memos nest), estimates toward one goal and movement costs are remembered, and they
// stay good into later memos while the map's movement generation stands (map_NoteMovementChange marks
// every change of what they read); a yield that changed the map forgets the estimates, and a movement
// cost only where the change reached what its walk reads. path_ForgetEstimates forgets everything.
void path_BeginEstimateMemo();
void path_EndEstimateMemo();
void path_ForgetEstimates();
// The epoch of the open memo (0 with none): what is remembered under one epoch stays good through it.
uint32_t path_MemoEpoch();
// A search's yield: other work may run, and what it changed of the map's costs is forgotten.
void path_YieldSearch();
// The movement cost of the search's walk between two positions (vehicles keep clear of other vehicles),
// remembered while a memo is open.
int32_t path_MoveCost(uint8_t teamType, const MapLocation& from, const MapLocation& to);
struct PathEstimateMemo {
  PathEstimateMemo() { path_BeginEstimateMemo(); }
  ~PathEstimateMemo() { path_EndEstimateMemo(); }
  PathEstimateMemo(const PathEstimateMemo&) = delete;
  PathEstimateMemo& operator=(const PathEstimateMemo&) = delete;
};
PathResult* path_NewRequest(const MapLocation& start, int16_t balance, BlockSet* area, uint8_t side,
                            uint8_t movementClass, uint8_t teamType, const MapLocation* goal, MapLocation* goalChain,
                            uint8_t flag);
void path_FreeRequest(PathResult* request, int16_t deleteIt);
void path_FreeTeamRequest(AiTeam* team);
bool path_LineCrossesHazards(const MapLocation& from, const MapLocation& to, uint8_t ignoreHazards);
bool path_NeighboursImpassable(const MapLocation& location, uint8_t movementClass);
uint8_t path_Search(PathResult* request);
MapLocation* path_FindRoute(const MapLocation& start, const MapLocation& goal, uint8_t side, uint8_t teamType,
                            int16_t balance);
void path_CandidateDestroy(MapLocation* record);
void path_DrawDebug();

// Refinement and smoothing.
int32_t path_RefinePlaces(int16_t first, uint8_t keepFirst);
int32_t path_TileSearch(int16_t a, int16_t b, int16_t after);
void path_EntryPlaces(const MapLocation& b, const MapLocation& a, const MapLocation* after, uint8_t* places,
                      uint8_t movementClass);
int16_t path_SimplifyTileChain(int16_t first, int16_t b, int16_t after, const uint8_t* places, uint8_t bIsLast);
int32_t path_SpliceTileChain(int16_t first, int16_t a, int16_t b);
bool path_SmoothChain(int16_t first, uint8_t teamType, int16_t terrainWeight, int16_t exposureWeight,
                      uint8_t ignoreHazards);
void path_DrawSearchTree();
// Every block mark is clear (the state between searches).
bool path_MarksClear();
