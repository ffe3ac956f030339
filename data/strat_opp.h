// The computer's side on the strategic map: each turn it scores every map for each of its battle
// groups, settles groups heading for the same map, orders one step toward each choice and spends its
// support; it remembers what enemy it last saw where.
#pragma once
#include <cstdint>

#include "base/bytes.h"
#include "data/game_types.h"

inline constexpr int kOpponentGroups = 54;
inline constexpr int kGroupKinds = 6;
inline constexpr size_t kOpponentIntelSize = 12;
inline constexpr size_t kOpponentBlockSize = kMapSlots * kOpponentIntelSize;  // 528 bytes

struct OpponentChoice {
  float score = 0;
  uint8_t map = 255;      // the location scored
  uint8_t nextHop = 255;  // the neighbouring map that leads toward it, 255 none
};

// What enemy was last seen on a map, and when; all -1 when nothing is known.
struct OpponentIntel {
  int32_t phase = -1;
  int32_t day = -1;
  int32_t category = -1;  // group kind of the enemy group's type
};

struct StrategicOpponent {
  int32_t groups[kOpponentGroups];  // listed battle groups, -1 free
  uint8_t side = 255;
  int32_t count = 0;
  int32_t attitude = 2;  // 0..4
  uint8_t resupplyOrdered[kOpponentGroups];
  uint8_t airOrdered[kOpponentGroups];
  uint8_t barrageOrdered[kOpponentGroups];
  uint8_t heavyOrdered[kOpponentGroups];
  uint8_t conflict[kOpponentGroups][kOpponentGroups];
  float nodeValue[kMapSlots];
  uint8_t target[kOpponentGroups];  // map ordered this turn, 255 none
  OpponentChoice choices[kOpponentGroups][kMapSlots];
  OpponentIntel intel[kMapSlots];
};

extern const int32_t CategoryWeight[kGroupKinds];
extern const uint8_t KeyMaps[11];

void strat_OpponentInit(StrategicOpponent& o);
// Plans and gives the turn's orders.
void strat_OpponentTurn(StrategicOpponent& o);
void strat_RecordIntel(StrategicOpponent& o);
void strat_ForgetIntel(StrategicOpponent& o);
bool strat_SaveOpponent(const StrategicOpponent& o, le::Writer& out);
// False, with everything unknown, when no record could be read.
bool strat_LoadOpponent(StrategicOpponent& o, le::Reader& in);

// The steps of the turn, for the turn and its tests.
int32_t strat_OpponentAttitude(const StrategicOpponent& o);
void strat_CollectGroups(StrategicOpponent& o);
void strat_ValueNodes(StrategicOpponent& o);
void strat_BaseScores(StrategicOpponent& o);
void strat_AddIntelScores(StrategicOpponent& o);
void strat_PlanMoves(StrategicOpponent& o);
void strat_NextHops(StrategicOpponent& o);
int32_t strat_FindConflict(StrategicOpponent& o);
void strat_ResolveConflict(StrategicOpponent& o, int32_t r);
void strat_OrderSupportTurn(StrategicOpponent& o);
