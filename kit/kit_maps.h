// The kit's map compilers, shared with the map tests: element table, map sources, map text, battle data.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "map/map_types.h"

struct KitMap {
  std::string title;
  int columns = 0, rows = 0;
  int32_t value5 = 0;
  int value6 = 0;
  std::vector<std::array<int, 16>> types;  // per tile, elements 0..15
  std::vector<uint8_t> heights;            // per tile, all 16 elements
  MapPoint points[kMapPoints];
  std::string briefing[2];
};

std::vector<ElementType> kitmaps_ReadElementTable(const std::string& text);
std::vector<uint8_t> kitmaps_EncodeElements(const std::vector<ElementType>& types);
KitMap kitmaps_ReadMapSource(const std::string& text);
// One line of the map index (gamedata/maps/index.txt): its slot, map name and source file, and in
// *rest (when given) the words after them; false for a comment or an empty line. A line without the
// three is a failure.
bool kitmaps_ReadIndexLine(const std::string& line, int* slot, std::string* name, std::string* source,
                           std::string* rest = nullptr);
std::string kitmaps_MapText(const KitMap& m);  // CRLF lines
std::vector<uint8_t> kitmaps_BattleData(const KitMap& m, int slot, const std::string& name);
// The sight table of the loaded map, computed on several threads.
std::vector<uint8_t> kitmaps_SightTable();
