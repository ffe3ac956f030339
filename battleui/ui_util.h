// Small shared questions of the battle screen, the targeting and the order menu: the set-up
// record's battle flags, what a team can do, map pixels of cells and rectangle tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "battleui/ord.h"
#include "battleui/sel.h"
#include "data/game_types.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/map_types.h"
#include "render/view_map.h"
#include "shell/app.h"
#include "shell/dd.h"
#include "shell/snd.h"

namespace battleui {

// Interface sounds beside the shell's press (74), release (75) and refused (76).
inline constexpr int32_t kSoundPickUp = 73;
inline constexpr int32_t kSoundOrderGiven = 77;

inline int32_t LocalSide() {
  const GameSetup* s = game_Setup();
  return s ? s->localSide : 0;
}
inline bool BattleStarted() {
  const GameSetup* s = game_Setup();
  return !s || s->battleStarted != 0;
}
inline bool IsTutorial() {
  const GameSetup* s = game_Setup();
  return s && s->gameKind == kGameTutorial;
}
inline bool IsNetworkGame() {
  const GameSetup* s = game_Setup();
  return s && s->network != 0;
}
inline bool IsClient() { return ord_Services().isClient(); }
inline bool IsServer() { return ord_Services().isServer(); }

inline bool HasTeamType(const TeamInstance* t) { return t && t->body.teamType != -1; }
// TeamStatus 0 or 1 and a team type.
inline bool CanAct(const TeamInstance* t) { return t && (t->status == 0 || t->status == 1) && HasTeamType(t); }
inline bool IsOwn(const TeamInstance* t) { return t && t->side == LocalSide(); }
// A team of class 1, 2 or at least `from` that has a vehicle.
inline bool VehicleClass(const TeamInstance* t, int32_t from) {
  if (!t || t->body.vehicle == 255) return false;
  return team_HasTankClass(t->teamClass) || t->teamClass >= from;
}
// A vehicle team (class 1, 2 or 22 and above, with a vehicle).
inline bool VehicleTeam(const TeamInstance* t) {
  return t && t->body.vehicle != 255 && team_HasVehicleClass(t->teamClass);
}
// A vehicle or gun team (class 1, 2 or 13 and above, with a vehicle).
inline bool VehicleOrGunTeam(const TeamInstance* t) {
  return t && t->body.vehicle != 255 && team_HasCrewedClass(t->teamClass);
}

inline void TeamPixel(const TeamInstance* t, int32_t* x, int32_t* y) {
  map_PositionToPixel(t->tile, static_cast<int8_t>(t->element), x, y);
}
inline int32_t MapColumns() { return g_mapHeader.columns > 0 ? g_mapHeader.columns : 0; }

inline bool Inside(const Rect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}
inline const Rect& ViewScreen() { return view_Coords().screen; }

// Notes a battle event about a team in the event log: "<what> <side> <index> <name>".
inline void NoteTeamEvent(const std::string& what, const TeamInstance* team) {
  if (!team) return;
  app_NoteEvent(
      (what + " " + std::to_string(team->side) + " " + std::to_string(team->index) + " " + team->body.name).c_str());
}

// Writes a text of the resource file with each printf directive replaced by the next piece, so a
// text can never read arguments it was not given; "%%" is "%". At most size - 1 characters.
void FormatPieces(char* out, size_t size, const char* format, const char* const* pieces, int32_t count);

}  // namespace battleui
