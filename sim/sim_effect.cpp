// Timed map effects and tile effects.
#include "sim/sim_effect.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "map/map.h"
#include "map/map_types.h"

// Keeps two fixed pools, one of smoke and fire that fade over time and one of lasting changes to
// tile elements, and applies both to the map. A timed effect raises effect levels on its tiles and
// then takes a slot; the ageing pass lowers the same tiles through the start function and frees
// the slot at the end. A tile effect rewrites the element type in place and may itself start a
// timed effect. Both counts bound a scan rather than count live entries, because freed slots leave
// gaps. Logged tile effects can be replayed to rebuild the changes.
TimedMapEffect g_timedMapEffects[kTimedMapEffects];
int16_t g_timedMapEffectCount = 0;
TileEffect g_tileEffects[kTileEffects];
int16_t g_tileEffectCount = 0;

namespace {

// Entries may be null; each call site tests its entry first, so the pools also work with no hooks
// installed.
EffectHooks g_hooks;

// Tests the header's count and the loaded array, so a mismatch between them cannot lead to an
// index past the end.
bool OnMap(int16_t tile) { return tile >= 0 && tile < g_mapHeader.tileCount && size_t(tile) < g_mapTiles.size(); }

// Effect-level byte of a tile: low nibble the level, 0x10 burning.
constexpr uint8_t kBurningBit = 0x10;

void ReportBurning(int16_t tile) {
  if (g_hooks.reportBlockBurning) g_hooks.reportBlockBurning(tile);
}

// The generic burning element types of burn levels 3, 4 and 5.
int16_t GenericBurningType(int32_t level) {
  switch (level) {
    case 3:
      return 31;
    case 4:
      return 32;
    case 5:
      return 49;
    default:
      return -1;
  }
}
bool IsGenericBurningType(int16_t id) { return id == 31 || id == 32 || id == 49; }

}  // namespace

void sim_ResetEffectPools() {
  for (auto& e : g_timedMapEffects) e = TimedMapEffect{};
  g_timedMapEffectCount = 0;
  for (auto& t : g_tileEffects) t = TileEffect{};
  g_tileEffectCount = 0;
}

void sim_SetEffectHooks(const EffectHooks& hooks) { g_hooks = hooks; }
const EffectHooks& sim_GetEffectHooks() { return g_hooks; }

// Also the way to lower an effect: a negative strength reduces the same tiles' levels, then
// returns at the range check before any slot is taken. Levels are applied before the slot search,
// so they stay raised even when the pool is full.
void sim_StartTimedMapEffect(int16_t tile, uint8_t element, int32_t size, int32_t strength, uint8_t parameter,
                             uint8_t burning) {
  if (!OnMap(tile)) return;
  const int8_t amount = int8_t(std::clamp<int32_t>(strength, -128, 127));
  map_AddEffectLevel(tile, amount, burning);
  int32_t s = strength;
  if (burning == 1) {
    if (g_mapTiles[size_t(tile)].building_exits == 0) s /= 2;
  } else {
    // Returns the tile reached, or -1 when the step fails, so that size 2 can chain a second step
    // from the first. Fire skips this and touches only its own tile.
    auto raise = [&](int8_t facing, int16_t from) -> int16_t {
      int16_t t = from;
      uint8_t e = element;
      if (map_StepPosition(facing, t, e, 0) != 1) return -1;
      map_AddEffectLevel(t, amount, burning);
      return t;
    };
    if (size <= 1) {
      raise(0, tile);
    } else if (size == 2) {
      const int16_t first = raise(0, tile);
      if (first != -1) raise(0, first);
    } else {
      for (int8_t f = 0; f < 8; ++f) raise(f, tile);
    }
  }
  // Slots hold strengths 1 to 7; a strength of 0 marks a free slot.
  if (s < 1 || s > 7) return;
  int32_t i = 0;
  while (i < kTimedMapEffects && g_timedMapEffects[i].strength != 0) ++i;
  if (i == kTimedMapEffects) return;
  TimedMapEffect& m = g_timedMapEffects[i];
  m.tile = tile;
  m.element = element;
  m.strength = int8_t(s);
  m.initialStrength = int8_t(s);
  m.size = size;
  m.parameter = parameter;
  m.burning = burning;
  int64_t life;
  if (burning == 1) {
    // Strength 4 on a tile with effect_value 2 burns for 4 * 2 * 500 + 100 = 4100.
    life = int64_t(s) * g_mapTiles[size_t(tile)].effect_value * 500 + 100;
    ReportBurning(tile);
  } else {
    // Strength 4 at size 2 lasts (4 * 4 + 1) * 100 = 1700.
    life = (int64_t(s) * (int64_t(size) + 2) + 1) * 100;
  }
  // A lifetime is whole ageing steps of at least one; a fuel value out of range cannot overflow it.
  life = std::clamp<int64_t>(life, 100, std::numeric_limits<int32_t>::max() / 100 * 100);
  m.lifetime = int32_t(life);
  m.remaining = m.lifetime;
  if (i + 1 > g_timedMapEffectCount) g_timedMapEffectCount = int16_t(i + 1);
  if (g_hooks.showMapEffect) g_hooks.showMapEffect(i);
}

// Empties the record only: map levels stay as they are, and the ageing pass trims the count later.
void sim_ClearTimedMapEffect(int32_t i) {
  if (i < 0 || i >= kTimedMapEffects) return;
  g_timedMapEffects[i] = TimedMapEffect{};
}

void sim_AgeTimedMapEffects() {
  for (int32_t i = 0; i < g_timedMapEffectCount && i < kTimedMapEffects; ++i) {
    TimedMapEffect& m = g_timedMapEffects[i];
    if (m.strength <= 0) continue;
    auto lower = [&] { sim_StartTimedMapEffect(m.tile, m.element, m.size, -1, 0, m.burning); };
    if (m.remaining % 100 == 0 && m.lifetime > 0 && m.initialStrength > 0) {
      // Compares remaining life with remaining strength in sixteenths. With strength 4 and
      // lifetime 1700, strength drops at 1700 (16 against 16), 1300 (12 against 12), 900 (8
      // against 8) and 500 (4 against 4), where it reaches 0 and the effect ends.
      if (!(int64_t(m.remaining) * 16 / m.lifetime > m.strength * 16 / m.initialStrength)) {
        --m.strength;
        lower();
      }
    }
    m.remaining -= 100;
    if (m.strength <= 0 || m.remaining <= 0) {
      // The own tile's level is at most 7, so this ends within eight steps.
      for (int n = 0; n < 8 && OnMap(m.tile) && (g_mapTiles[size_t(m.tile)].tile_flags & 0x0F) != 0; ++n) lower();
      // Reported after the levels are lowered but before the clear, which would wipe the tile
      // number.
      if (m.burning == 1) ReportBurning(m.tile);
      sim_ClearTimedMapEffect(i);
    }
  }
  while (g_timedMapEffectCount > 0 && g_timedMapEffects[g_timedMapEffectCount - 1].strength == 0)
    --g_timedMapEffectCount;
}

ElementForms sim_ElementFormsOf(const ElementType& type) {
  ElementForms f;
  f.burnLevel = type.damage_class;
  f.flammable = type.effect_value;
  // The element record keeps one form for a fire or blast that destroys the element and one that
  // the simulation writes in its place: the first serves burning and burnt, the second craters.
  f.burningForm = type.damaged_type;
  f.burntForm = type.damaged_type;
  // Zero and negative replacement types both mean there is no crater form.
  f.craterForm = type.replace_type > 0 ? type.replace_type : int16_t(-1);
  return f;
}

int32_t sim_AddTileEffect(int16_t tile, uint8_t element, int32_t effect, uint8_t kind, int32_t dueTick, uint8_t burn,
                          uint8_t guardedBurn, uint8_t crater, uint8_t smokeParameter, uint8_t ignite, uint8_t log,
                          uint8_t value) {
  if (!OnMap(tile) || element >= kElementsPerTile) return -1;
  // A reference into the map: every assignment to typeId below changes the tile at once.
  int16_t& typeId = g_mapTiles[size_t(tile)].element_types[element];
  const ElementType* et = map_ElementTypeOf(typeId);
  if (!et) return -1;
  int32_t slot = 0;
  while (slot < kTileEffects && g_tileEffects[slot].tile != -1) ++slot;
  if (slot == kTileEffects) return -1;  // a full table drops the whole effect

  TileEffect& s = g_tileEffects[slot];
  s = TileEffect{tile, element, effect, 0, burn, guardedBurn, crater, dueTick, value};
  // Copied before the type is rewritten, so all later decisions use the element's original forms.
  const ElementForms e = sim_ElementFormsOf(*et);
  const int16_t before = typeId;
  int32_t l = e.burnLevel;

  // Only the record's effect is cleared, which stops the fire below; the parameter keeps its value
  // for the log and the final release test.
  if (ignite == 1 && burn == 0) s.effect = -1;

  // A level 1 element looks at its eight neighbours. A guarded burn beside any higher level drops
  // to 0, which has no generic type, so the element stays. A plain burn takes the highest
  // neighbouring level except 2: beside a level 4 element whose burning form is generic, it
  // becomes type 32.
  if ((burn || guardedBurn) && effect >= 2 && l == 1 && e.flammable != 0) {
    for (int8_t f = 0; f < 8; ++f) {
      int16_t t = tile;
      uint8_t el = element;
      if (map_StepPosition(f, t, el, 1) != 1 || !OnMap(t) || el >= kElementsPerTile) continue;
      const ElementType* nt = map_ElementTypeOf(g_mapTiles[size_t(t)].element_types[el]);
      if (!nt) continue;
      const ElementForms n = sim_ElementFormsOf(*nt);
      if (guardedBurn) {
        if (n.burnLevel > l) {
          l = 0;
          break;
        }
      } else if (n.burnLevel != 2 && n.burnLevel > l && IsGenericBurningType(n.burningForm)) {
        l = n.burnLevel;
      }
    }
  }

  if (kind != 3 && ignite == 0) {
    if ((burn || guardedBurn) && !crater) {
      if (e.burningForm != -1) {
        if (l == e.burnLevel)
          typeId = e.burningForm;
        else if (GenericBurningType(l) != -1)
          typeId = GenericBurningType(l);
      }
      s.level = uint8_t(l);
    } else if (crater) {
      if (e.craterForm != -1) {
        typeId = e.craterForm;
        if (l != 1) s.level = uint8_t(l);
      } else {
        s.level = 0;
      }
    }
  }

  if (kind == 3 || ignite == 1) {
    if (ignite == 1) {
      if (e.burnLevel != 2) {
        if (e.burnLevel >= 3 && e.burnLevel <= 5) {
          s.level = e.burnLevel;
          if (e.burntForm != -1) typeId = e.burntForm;
        }
        // A tile already burning gets no second fire. Otherwise effect 2 starts a fire of size 2
        // and strength 4.
        if (s.effect != -1 && !(g_mapTiles[size_t(tile)].tile_flags & kBurningBit))
          sim_StartTimedMapEffect(tile, element, s.effect, s.effect + 2, 0, 1);
      }
    } else if (e.burnLevel == 2) {
      s.level = 2;
      s.effect = 1;
    } else {
      s.effect = -1;
      sim_StartTimedMapEffect(tile, element, effect, 4, smokeParameter, 0);
    }
  }

  const bool changed = typeId != before;
  if (changed) map_NoteMovementChangeAt(tile);  // the element's new form may cost movement differently
  if (log == 1 && (effect != -1 || changed)) {
    if (g_hooks.logTileEffect)
      g_hooks.logTileEffect(sim_TileEffectLogEntry(tile, element, effect, burn, guardedBurn, crater));
    if (changed) map_AnalyseTile(tile, 1, 1);
  }
  // Nothing lasting happened, so the slot is given back; this precedes the send, which then skips
  // it.
  if (effect == -1 && !changed) s = TileEffect{};
  const bool inUse = s.tile != -1;
  if (inUse && g_hooks.sendTileEffect) g_hooks.sendTileEffect(s);

  if (slot >= g_tileEffectCount) {
    g_tileEffectCount = int16_t(slot + 1);
  } else {
    // Searches down from the top of the table, so the count also shrinks past entries freed since
    // the last call.
    int32_t top = kTileEffects - 1;
    while (top >= 0 && g_tileEffects[top].tile == -1) --top;
    if (top >= 0) g_tileEffectCount = int16_t(top + 1);
  }
  return inUse ? slot : -1;
}

bool sim_IsTileEffectLogEntry(const BattleLogEntry& entry) {
  // These three values together mark a tile effect among the other entries of the battle log.
  return entry.vehicleType == 255 && entry.facingOrValue == 255 && entry.value == -1;
}

BattleLogEntry sim_TileEffectLogEntry(int16_t tile, uint8_t element, int32_t effect, uint8_t burn, uint8_t guardedBurn,
                                      uint8_t crater) {
  BattleLogEntry e;
  e.tile = tile;
  e.element = element;
  // Effect 2 with burn packs to 0x0A; the replay reads back 2 from the low three bits and 1 from
  // bit 3.
  e.kindBits = uint8_t((effect & 7) | (burn ? 0x08 : 0) | (guardedBurn ? 0x10 : 0) | (crater ? 0x20 : 0));
  e.vehicleType = 255;
  e.facingOrValue = 255;
  e.value = -1;
  return e;
}

// Entries run in log order because a burn depends on its neighbours' current types. Logging is
// off, so a replay does not append to the log, and ignite is 0, so it starts no timed fires.
void sim_ReplayTileEffects(const BattleLogEntry* entries, int32_t count) {
  if (!entries) return;
  for (int32_t i = 0; i < count; ++i) {
    const BattleLogEntry& e = entries[i];
    if (!sim_IsTileEffectLogEntry(e)) continue;
    sim_AddTileEffect(e.tile, e.element, e.kindBits & 7, 1, 0, (e.kindBits >> 3) & 1, (e.kindBits >> 4) & 1,
                      (e.kindBits >> 5) & 1, 0, 0, 0, 0);
  }
}
