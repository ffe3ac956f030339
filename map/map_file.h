// The map file readers' work on bytes already in memory: what the loaders and the tests share.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "map/map_types.h"

// Outcome of a map text parse: result 1, or -1 with the text number of the failure.
struct MapLoadStatus {
  int32_t result = 1;
  int32_t text = 0;
};
// Parses a whole map text into the map in use and analyses every tile; nothing is shown.
MapLoadStatus map_ParseMapText(const std::string& text);
// Reads the tile lines from line i on into the allocated tiles: all 16 heights per line, or with
// allHeights 0 one height copied to every element.
MapLoadStatus map_ParseTileLines(const std::vector<std::string_view>& lines, size_t i, uint8_t allHeights);
// The header reader on text: 1, or -1 when line 1 is not 10.
int32_t map_ParseMapHeader(const std::string& text, MapInfo& out);
// Decodes the element database container; false for a damaged container or a type naming a type
// outside the table.
bool map_DecodeElementTypes(const uint8_t* bytes, size_t size, std::vector<ElementType>& out);
// Records the four special element types from the loaded table.
void map_FindSpecialElements();
