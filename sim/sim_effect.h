// Timed map effects (smoke and fires that raise the effect level of map tiles and decay step by
// step) and tile effects (lasting changes a hit, a fire or smoke makes to one map element, with the
// ground effect the display plays at a due tick).
#pragma once
#include <cstdint>

#include "data/game_types.h"

struct ElementType;

inline constexpr int kTimedMapEffects = 500;
inline constexpr int kTileEffects = 300;

struct TimedMapEffect {
  int16_t tile = -1;      // -1 free
  uint8_t element = 255;  // 255 free
  int8_t strength = 0;    // 1..7; 0 marks a free entry
  int8_t initialStrength = 0;
  int32_t size = 0;       // 1 or less, 2, or 3 and more: how many tiles the effect covers
  uint8_t parameter = 0;  // the starter's parameter byte
  uint8_t burning = 0;    // 1 a fire fed by the tile, 0 smoke
  int32_t remaining = 0;  // lifetime left, hundredths of the ageing step
  int32_t lifetime = 0;   // remaining at the start
};

struct TileEffect {
  int16_t tile = -1;        // -1 free slot
  uint8_t element = 255;    // 0..15
  int32_t effect = -1;      // ground effect number played at the due tick; -1 none
  uint8_t level = 0;        // burn level the element reached, 0 none
  uint8_t burn = 0;         // the caller's burn flag
  uint8_t guardedBurn = 0;  // the caller's guarded-burn flag
  uint8_t crater = 0;       // the caller's crater flag
  int32_t dueTick = 0;      // battle clock value at which the display plays and frees it
  uint8_t value = 0;        // passed to the display with the effect
};

// The battle event log marks a tile-effect entry by both bytes 255 and the value -1; its kind bits
// hold the effect's low 3 bits and the burn, guarded-burn and crater flags as bits 3, 4 and 5.
bool sim_IsTileEffectLogEntry(const BattleLogEntry& entry);
BattleLogEntry sim_TileEffectLogEntry(int16_t tile, uint8_t element, int32_t effect, uint8_t burn, uint8_t guardedBurn,
                                      uint8_t crater);

// The pools (fixed; emptied with the element types and at the first evaluation of every battle).
extern TimedMapEffect g_timedMapEffects[kTimedMapEffects];
extern int16_t g_timedMapEffectCount;  // high-water count of used entries
extern TileEffect g_tileEffects[kTileEffects];
extern int16_t g_tileEffectCount;  // high-water count of used slots
void sim_ResetEffectPools();

// Where the effects tell the rest of the battle what happened. A hook left null does nothing;
// the battle start wires the burning-block report, the map-effect display, the event log and the
// network sender here.
struct EffectHooks {
  void (*reportBlockBurning)(int16_t tile) = nullptr;
  void (*showMapEffect)(int32_t entry) = nullptr;
  void (*logTileEffect)(const BattleLogEntry& entry) = nullptr;
  void (*sendTileEffect)(const TileEffect& slot) = nullptr;
};
void sim_SetEffectHooks(const EffectHooks& hooks);
const EffectHooks& sim_GetEffectHooks();

// Raises the effect level of the tile (and of its neighbours for smoke) by strength and, for a
// strength of 1..7 with a free entry, starts a timed effect there. A negative strength only lowers.
void sim_StartTimedMapEffect(int16_t tile, uint8_t element, int32_t size, int32_t strength, uint8_t parameter,
                             uint8_t burning);
// Frees entry i; indexes outside 0..499 are ignored.
void sim_ClearTimedMapEffect(int32_t i);
// One ageing step of every timed effect (the periodic evaluation runs it every 50 ticks).
void sim_AgeTimedMapEffects();

// Burn, burnt and crater forms of an element type (-1 none) and its burn level.
struct ElementForms {
  uint8_t burnLevel = 0;  // 1 can catch fire, 2 never burns, 3..5 burning or burnt
  int32_t flammable = 0;  // non-zero when fire can spread into it
  int16_t burningForm = -1;
  int16_t craterForm = -1;
  int16_t burntForm = -1;
};
ElementForms sim_ElementFormsOf(const ElementType& type);

// Applies a tile effect and leaves its slot for the display; kind 3 is smoke. Returns the slot,
// or -1 when the table is full, the position is not on the map, or nothing remained to show.
int32_t sim_AddTileEffect(int16_t tile, uint8_t element, int32_t effect, uint8_t kind, int32_t dueTick, uint8_t burn,
                          uint8_t guardedBurn, uint8_t crater, uint8_t smokeParameter, uint8_t ignite, uint8_t log,
                          uint8_t value);

// Applies the tile effects of a map's event log again at battle set-up (kind 1, due tick 0, not
// logged again); other entries are skipped. A count below 0 means no log.
void sim_ReplayTileEffects(const BattleLogEntry* entries, int32_t count);
