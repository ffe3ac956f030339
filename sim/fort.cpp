// Foxholes and gun pits: footprints walked element by element, stamping, hiding and revealing.
#include "sim/fort.h"

#include <cstring>

#include "base/net_role.h"
#include "sim/sim_ui.h"
#include "data/db.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/los.h"
#include "map/map.h"
#include "sim/sim_end.h"
#include "sim/sim_hook.h"
#include "sim/team_state.h"

namespace {

// The shapes visit 6, 7 and 16 elements. These numbers must agree with the counts given to the
// constructors, because the visit index is used directly in savedTypes.
enum class Shape { Line, Diagonal, Square };

struct Cell {
  int16_t tile;
  uint8_t element;
};

// Walks the footprint of a shape from its position, calling visit(index, tile, element) for each of
// its elements in index order, and tests the trailing elements the walk reaches (the one past the
// line's end; east of each row and south of the square). False when a step leaves the map.
template <class Visit>
bool Walk(Shape shape, int16_t tile, uint8_t element, uint8_t facing, Visit visit) {
  if (tile < 0 || size_t(tile) >= g_mapTiles.size() || element > 15) return false;
  // The mask wraps sums such as facing 7 + 6 = 13 to direction 5, so callers can add turns without
  // checking the range.
  auto step = [](int f, Cell& c) { return map_StepPosition(int8_t(f & 7), c.tile, c.element, 1) == 1; };
  const Cell start{tile, element};
  switch (shape) {
    case Shape::Line: {
      const int toward = facing + 6, away = facing + 2;  // a right angle counter-clockwise, and back
      Cell c = start;
      // Two steps to one side put the start at the line's end, which makes the fortification's own
      // position index 2 of 0 to 5. For facing 2 the walk backs up in direction 0 and then runs in
      // direction 4.
      if (!step(toward, c) || !step(toward, c)) return false;
      for (int i = 0; i < 6; ++i) {
        visit(i, c.tile, c.element);
        // Also taken after the sixth element, so the walk can fail when all six have already been
        // visited. Visitors must not take a visit as proof of success.
        if (!step(away, c)) return false;
      }
      return true;
    }
    case Shape::Diagonal: {
      visit(0, start.tile, start.element);
      // Each arm takes two steps half a turn-step off the facing and then bends back. For facing 1
      // the arms go 0, 0, 6 and 2, 2, 4, filling indices 1 to 3 and 4 to 6.
      const int arms[2][3] = {{facing + 7, facing + 7, facing + 5}, {facing + 1, facing + 1, facing + 3}};
      for (int a = 0; a < 2; ++a) {
        Cell c = start;
        for (int i = 0; i < 3; ++i) {
          if (!step(arms[a][i], c)) return false;
          visit(1 + 3 * a + i, c.tile, c.element);
        }
      }
      return true;
    }
    case Shape::Square: {
      Cell row = start;
      // One step north and one west reach the corner; rows then run east and south, which makes
      // the position itself index 5.
      if (!step(0, row) || !step(6, row)) return false;
      for (int r = 0; r < 4; ++r) {
        Cell c = row;
        for (int col = 0; col < 4; ++col) {
          visit(4 * r + col, c.tile, c.element);
          if (!step(2, c)) return false;
        }
        if (!step(4, row)) return false;
      }
      return true;
    }
  }
  return false;
}

// Both foxhole classes share one kind, so the count of 7 is what tells the diagonal one apart.
// CopyOf relies on the same test for its casts.
Shape ShapeOf(const Fortification& f) {
  return f.kind == kFortGunPit ? Shape::Square : f.count == 7 ? Shape::Diagonal : Shape::Line;
}

// The walk's result is ignored, so an element visited before the walk left the map is still found.
int32_t IndexIn(const Fortification& f, int16_t tile, uint8_t element) {
  int32_t found = -1;
  Walk(ShapeOf(f), f.tile, f.element, f.facing, [&](int i, int16_t t, uint8_t e) {
    if (found < 0 && t == tile && e == element) found = i;
  });
  return found;
}

int16_t TypeAt(const Fortification& f, int32_t index, int16_t special) {
  if (index < 0 || index >= f.count) return -1;
  return f.revealed ? special : f.savedTypes[index];
}

// Each covered type is saved before it is overwritten. Stamping the same object twice would save
// the special type over the kept one and lose the original, so the constructors do it once,
// through Place.
uint8_t StampShape(Fortification& f, int16_t special) {
  if (special < 0) return 0;  // the map's element types have no such special type
  return Walk(ShapeOf(f), f.tile, f.element, f.facing,
              [&](int i, int16_t t, uint8_t e) {
                int16_t& type = g_mapTiles[size_t(t)].element_types[e];
                f.savedTypes[i] = type;
                type = special;
                // Reported for each element changed, since the new type may alter movement on that
                // tile.
                map_NoteMovementChangeAt(t);
              })
             ? 1
             : 0;
}

// The type number is checked against the table before its flags are read, so a negative or unknown
// type counts as not diggable.
bool Diggable(int16_t tile, uint8_t element) {
  if (tile < 0 || size_t(tile) >= g_mapTiles.size() || element > 15) return false;
  const int16_t type = g_mapTiles[size_t(tile)].element_types[element];
  return type >= 0 && size_t(type) < g_elementTypes.size() && (g_elementTypes[size_t(type)].flags2 & kElem2Diggable);
}

// Without a game setup the local side is taken as 0.
int8_t LocalSide() {
  const GameSetup* setup = game_Setup();
  return setup ? int8_t(setup->localSide) : 0;
}

// A crewed-weapon team with a vehicle or gun.
bool CrewedWithVehicle(const TeamInstance& team) {
  const int32_t c = team.teamClass;
  return (c == 1 || c == 2 || c >= 13) && team_VehicleOf(team) != nullptr;
}

// Makes an object of the same class, which the caller owns. The copy constructors do not call
// Place, so copying leaves the map and the overlay alone.
Fortification* CopyOf(const Fortification& f) {
  if (f.kind == kFortGunPit) return new GunPit(static_cast<const GunPit&>(f));
  if (f.count == 7) return new DiagonalFoxhole(static_cast<const DiagonalFoxhole&>(f));
  return new Foxhole(static_cast<const Foxhole&>(f));
}

}  // namespace

// The array is sized from n rather than count, because savedTypes is declared before count and is
// therefore initialised first.
Fortification::Fortification(int16_t t, uint8_t e, uint8_t f, int32_t k, int32_t n)
    : tile(t), element(e), facing(f), kind(k), savedTypes(new int16_t[size_t(n)]()), count(n) {}

// Gives the copy its own array; sharing the pointer would make both destructors delete it.
Fortification::Fortification(const Fortification& o)
    : tile(o.tile),
      element(o.element),
      facing(o.facing),
      revealed(o.revealed),
      kind(o.kind),
      savedTypes(new int16_t[size_t(o.count)]),
      count(o.count) {
  std::memcpy(savedTypes, o.savedTypes, sizeof(int16_t) * size_t(count));
}

// Frees only the kept types. They are not written back, so the map keeps the special type after
// the object is gone.
Fortification::~Fortification() { delete[] savedTypes; }

// Must be called from the constructors of the derived classes: Stamp is pure virtual here, and
// only in their bodies does the call reach the right version. The local side's works, and rebuilt
// ones with side -1, start revealed.
void Fortification::Place(int8_t side) {
  if (side == -1 || side == LocalSide()) {
    revealed = 1;
    fort_ShowOverlay(kind, tile, element, facing);
  }
  Stamp(side == -1 ? 1 : 0);
}

Foxhole::Foxhole(int16_t t, uint8_t e, uint8_t f, int8_t side) : Fortification(t, e, f, kFortFoxhole, 6) {
  Place(side);
}
Foxhole::~Foxhole() = default;
int32_t Foxhole::FootprintIndex(int16_t t, uint8_t e) const { return IndexIn(*this, t, e); }
int16_t Foxhole::ElementTypeAt(int32_t i) const { return TypeAt(*this, i, FoxholeElement); }
uint8_t Foxhole::Stamp(uint8_t rebuilt) { return StampShape(*this, rebuilt ? FoxholeElement2 : FoxholeElement); }

DiagonalFoxhole::DiagonalFoxhole(int16_t t, uint8_t e, uint8_t f, int8_t side)
    : Fortification(t, e, f, kFortFoxhole, 7) {
  Place(side);
}
DiagonalFoxhole::~DiagonalFoxhole() = default;
int32_t DiagonalFoxhole::FootprintIndex(int16_t t, uint8_t e) const { return IndexIn(*this, t, e); }
int16_t DiagonalFoxhole::ElementTypeAt(int32_t i) const { return TypeAt(*this, i, FoxholeElement); }
uint8_t DiagonalFoxhole::Stamp(uint8_t rebuilt) {
  return StampShape(*this, rebuilt ? FoxholeElement2 : FoxholeElement);
}

GunPit::GunPit(int16_t t, uint8_t e, uint8_t f, int8_t side) : Fortification(t, e, f, kFortGunPit, 16) { Place(side); }
GunPit::~GunPit() = default;
int32_t GunPit::FootprintIndex(int16_t t, uint8_t e) const { return IndexIn(*this, t, e); }
int16_t GunPit::ElementTypeAt(int32_t i) const { return TypeAt(*this, i, GunPitElement); }
uint8_t GunPit::Stamp(uint8_t rebuilt) { return StampShape(*this, rebuilt ? GunPitElement2 : GunPitElement); }

// There is room for one fortification per team of the side. A side above 1 gets a capacity of 0
// and so an empty list.
FortificationList* fort_NewSideList(uint8_t side) {
  auto* list = new FortificationList;
  list->side = side;
  list->capacity = side <= 1 ? int32_t(g_units.teams[side].size()) : 0;
  list->items = new Fortification*[size_t(list->capacity)]();
  list->allRevealed = side == uint8_t(LocalSide()) ? 1 : 0;
  return list;
}

uint8_t fort_CanDigAt(const FortificationList*, int16_t tile, uint8_t element, uint8_t facing, uint8_t gunPit) {
  if (tile < 0 || size_t(tile) >= g_mapTiles.size() || element > 15 || facing > 7) return 0;
  // A gun pit is square whatever its facing; for foxholes an odd facing selects the diagonal shape
  // and an even one the line.
  const Shape shape = gunPit ? Shape::Square : (facing & 1) ? Shape::Diagonal : Shape::Line;
  bool all = true;
  // Both results are needed: the walk reports whether the footprint stays on the map, and the flag
  // whether every visited element can be dug.
  const bool walked =
      Walk(shape, tile, element, facing, [&](int, int16_t t, uint8_t e) { all = all && Diggable(t, e); });
  return walked && all ? 1 : 0;
}

// Each constructor stamps the map at once, so the dig check for a later team already sees the
// holes made before it.
void fort_PlaceAtDeployment(FortificationList* list) {
  if (!list || list->side > 1) return;
  const uint8_t s = list->side;
  const bool client = net_IsClient();
  for (TeamInstance& team : g_units.teams[s]) {
    if (list->count >= list->capacity) break;
    bool pit = false;
    // A crewed team with a vehicle gets a pit if its class has a gun and is skipped otherwise; the
    // remaining teams dig foxholes.
    if (CrewedWithVehicle(team)) {
      if (!team_HasGunClass(team.teamClass)) continue;
      pit = true;
    }
    if (!fort_CanDigAt(list, team.tile, team.element, team.facing, pit ? 1 : 0)) continue;
    const uint8_t f = team.facing;
    Fortification* made;
    if (pit)
      made = new GunPit(team.tile, team.element, f, int8_t(s));
    else if (f & 1)
      made = new DiagonalFoxhole(team.tile, team.element, f, int8_t(s));
    else
      made = new Foxhole(team.tile, team.element, f, int8_t(s));
    list->items[list->count++] = made;
    // The team is placed again so that it occupies its hole.
    if (!pit && !client) sim_UiServices().placeTeamKeepFacing(&team, team.tile, team.element);
  }
}

// Traces a line from the team to the fortification's own position only, not to its whole
// footprint. Success shows the overlay and sets revealed, so later calls return 1 without another
// trace.
uint8_t fort_TrySpot(Fortification* f, const TeamInstance& team) {
  if (!f) return 0;
  if (f->revealed) return 1;
  // Stays 0 for teams on foot; a crewed team looks from a height equal to its vehicle's size.
  int32_t height = 0;
  if (CrewedWithVehicle(team)) {
    const VehicleInstance* v = team_VehicleOf(team);
    const VehicleType* type = g_units.Vehicle(v->body.vehicleType);
    if (type) height = type->size;
  }
  int32_t obscuration = 0;
  int16_t firstTile, lastTile;
  uint8_t firstElement, lastElement;
  if (los_TraceLine(team.tile, int8_t(team.element), 2, height, 0, f->tile, int8_t(f->element), 0, 0, 0, obscuration,
                    firstTile, firstElement, lastTile, lastElement, nullptr) != 1)
    return 0;
  fort_ShowOverlay(f->kind, f->tile, f->element, f->facing);
  f->revealed = 1;
  return 1;
}

void fort_RevealSpotted(FortificationList* list) {
  if (!list || list->count == 0 || list->allRevealed || list->side > 1) return;
  // One failed look clears this even if a later team spots the same work. If the first team fails
  // and the second succeeds, everything is revealed but allRevealed is set only on the next call.
  bool every = true;
  for (const TeamInstance& team : g_units.teams[1 - list->side])
    for (int32_t i = 0; i < list->count; ++i) {
      Fortification* f = list->items[i];
      if (f && !f->revealed && !fort_TrySpot(f, team)) every = false;
    }
  if (every) list->allRevealed = 1;
}

int16_t fort_CoveringElementType(const FortificationList* list, int16_t tile, int16_t element) {
  // The element is checked before it is narrowed to uint8_t, where 256 would otherwise pass as 0.
  if (!list || element < 0 || element > 15) return -1;
  for (int32_t i = 0; i < list->count; ++i) {
    const Fortification* f = list->items[i];
    if (!f) continue;
    const int32_t index = f->FootprintIndex(tile, uint8_t(element));
    // The first match ends the search, so where footprints overlap the earlier entry in the list
    // answers.
    if (index != -1) return f->ElementTypeAt(index);
  }
  return -1;
}

// The old contents of out are freed first, so out must be a valid list and not the same one as in,
// which would be emptied before it was copied.
void fort_CopySideList(FortificationList* out, const FortificationList* in) {
  if (!out || !in) return;
  fort_FreeFortificationList(out);
  out->count = in->count;
  out->side = in->side;
  out->allRevealed = in->allRevealed;
  out->capacity = in->capacity;
  // Allocated at full capacity, not just count, so that more fortifications can be added to the
  // copy.
  out->items = new Fortification*[size_t(in->capacity)]();
  for (int32_t i = 0; i < in->count; ++i) out->items[i] = in->items[i] ? CopyOf(*in->items[i]) : nullptr;
}

uint8_t fort_RecordInLog(const FortificationList* list) {
  if (!list || !list->items) return 1;
  for (int32_t i = 0; i < list->count && i < list->capacity; ++i) {
    const Fortification* f = list->items[i];
    // No tile-effect kind or flags and no vehicle: the log's reader takes the entry for a fortification.
    if (f) sim_LogBattleEvent(-1, f->tile, f->element, 255, 0, 0, 0, 255, f->facing, f->kind, nullptr);
  }
  return 1;
}

// Clearing the pointer and the count makes a second call harmless, and lets fort_CopySideList
// refill the same list object.
void fort_FreeFortificationList(FortificationList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) delete list->items[i];
  delete[] list->items;
  list->items = nullptr;
  list->count = 0;
}
