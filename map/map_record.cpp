// The battle map's operations on the game record: loading the battle's map, the control grid after a
// battle, ceding ground, victory owners, the sides' edges and the map preview.
#include <array>
#include <cstdio>
#include <memory>
#include <cstring>

#include "data/game.h"
#include "data/game_types.h"
#include "data/op.h"
#include "data/report.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/map_battle.h"
#include "map/map_sim.h"

namespace {
// The slot's owner row; null for an unused slot.
uint8_t* OwnerRow(GameRecord& record, int slot) {
  // The pointer refers to the array the record owns, so it must not be kept past a replacement of
  // that slot's row.
  if (slot < 0 || slot >= kMapSlots || !record.owners[slot]) return nullptr;
  return record.owners[slot]->data();
}
}  // namespace

int32_t map_LoadBattleMap(GameRecord& record, char* path) {
  return map_LoadBattleMapNamed(record.battle.map_name, path);
}

void map_UpdateControlGrid(GameRecord& record) {
  const int slot = record.battle.map_index;
  if (slot >= kMapSlots) return;
  map_UpdateControlGridFor(record.resultCode, record.battle, record.settings.grid, record.grids[slot]);
}

void map_CedeArea(GameRecord& record, int8_t point, int8_t side) { map_CedeAreaFor(record.battle, point, side); }

void map_VictoryOwnersFromGrid(GameRecord& record) {
  const int slot = record.battle.map_index;
  uint8_t* owners = OwnerRow(record, slot);
  // A slot without an owner row is left as it is; no row is created here.
  if (!owners) return;
  map_VictoryOwnersFromGridFor(record.battle, record.grids[slot], owners);
}

void map_ComputeSideEdges(GameRecord& record, uint8_t entry0, uint8_t entry1) {
  // Stands in when the slot has no owner row, so the edges are still computed. 2 is also the value
  // map_SetMapOwner fills a new row with.
  static const uint8_t kNobody[kMapPoints] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  const uint8_t* owners = OwnerRow(record, record.battle.map_index);
  map_ComputeSideEdgesFor(record.battle, owners ? owners : kNobody, entry0, entry1, record.exits);
}

std::string map_SlotMapName(int slot) {
  // The game data's map index once read; before that (tools and tests) the index file itself.
  if (std::string name = db_MapIndexName(slot); !name.empty()) return name;
  std::vector<uint8_t> mpi;
  // The whole index must be present before any slot is read. Entries are 9 bytes, so slot 3 starts
  // at byte 27, and strnlen copes with a name that fills its entry without a terminator.
  if (slot < 0 || slot >= kMapIndexSlots || !map_ReadIfPresent(map_MapsPath("Index.mpi"), mpi) ||
      mpi.size() < size_t(kMapIndexSlots) * 9)
    return std::string();
  const char* name = reinterpret_cast<const char*>(&mpi[size_t(slot) * 9]);
  return std::string(name, strnlen(name, 9));
}

bool map_ReadMapPreview(GameRecord* record, MapPreview& out, int8_t mapIndex) {
  const std::string btd = map_MapsPath(map_SlotMapName(mapIndex) + ".btd");
  const uint8_t* ownerRow = nullptr;
  const uint8_t* grid = nullptr;
  const GameSetup* setup = game_Setup();
  const uint8_t localSide = setup ? setup->localSide : 0;
  // Without a record, or for an index outside the slots, the preview is read with neither owners
  // nor grid. A mapState of 255 withholds the owners but still passes the grid.
  if (record && mapIndex >= 0 && mapIndex < kMapSlots) {
    if (record->op.mapState[mapIndex] != 255) ownerRow = OwnerRow(*record, mapIndex);
    grid = record->grids[mapIndex];
  }
  return map_ReadMapPreviewFor(btd, map_MapsPath(""), ownerRow, grid, localSide, out);
}

int32_t g_locationsGivenUp[2] = {0, 0};

void map_ResolveMoraleDefeat(GameRecord& record) {
  const int slot = record.battle.map_index;
  uint8_t* owners = OwnerRow(record, slot);
  static uint8_t nobody[kMapPoints];
  if (!owners) {
    // The array is static and keeps its contents, so refilling it gives each call the same unowned
    // start. Nothing written to it reaches the record.
    std::memset(nobody, 2, sizeof nobody);
    owners = nobody;
  }
  // map_SideCohesion raises values below 1 to 1, so neither entry can be zero or negative.
  const int32_t now[2] = {map_SideCohesion(0), map_SideCohesion(1)};
  map_ResolveMoraleDefeatFor(record.resultCode, now, record.battle.start_cohesion, record.battle, owners,
                             g_locationsGivenUp);
}

void map_SetMapOwner(GameRecord& record, int8_t slot, int8_t side) {
  if (slot < 0 || slot >= kMapSlots) return;
  if (!record.owners[slot]) {
    record.owners[slot] = std::make_unique<std::array<uint8_t, kVictoryLocations>>();
    record.owners[slot]->fill(2);
  }
  map_SetMapOwnerFor(record.grids[slot], record.owners[slot]->data(), VictoryValueTable[slot], side);
}

uint8_t map_MapOwner(GameRecord& record, int8_t slot) {
  const uint8_t* owners = OwnerRow(record, slot);
  // 255 marks a slot that is unused or out of range. This return must come before
  // VictoryValueTable is indexed, since OwnerRow is what checks the slot.
  if (!owners) return 255;
  return map_MapOwnerFor(owners, VictoryValueTable[slot]);
}
