// Position candidate lists: the blocks the goal engine weighs for a team's next position, with their
// scores, a stable bucket sort on one of three scores, and trimming, search and removal.
#pragma once
#include <cstdint>

#include "ai/ai.h"
#include "map/loc.h"
#include "map/map.h"

// One candidate block; singly linked, the list owned by whoever holds its head.
struct PositionCandidate {
  MapLocation location;     // the block, place -1 (centre), element 5
  uint8_t mark = 0;         // removal mark
  int16_t score = 0;        // sort key 0; the sort keeps it in -13999..13999
  int16_t score1 = 0;       // sort key 1
  int16_t score2 = 0;       // sort key 2
  int16_t carried[4] = {};  // values the choice hands to its goal
  PositionCandidate* next = nullptr;
};

// One candidate per block of the rectangle, columns outer and rows inner, each put in front; null
// (nothing kept) when memory runs out.
PositionCandidate* ai_CandidatesInRect(const BlockRect& rect);
int32_t ai_CountCandidates(const PositionCandidate* head);
// The first candidate in the location's block (place and element are not compared); null when none.
PositionCandidate* ai_FindCandidate(PositionCandidate* head, const MapLocation& location);
// Drops the first candidate in the location's block together with every candidate already marked.
PositionCandidate* ai_RemoveCandidateAt(PositionCandidate* head, const MapLocation& location);
// Stable sort; direction 0 ascending, 1 descending; key 0 score, 1 score1, 2 score2. Other
// directions or keys leave the list as it is.
PositionCandidate* ai_SortCandidates(PositionCandidate* head, int32_t direction, int32_t key);
// Sorts each run of equal score (the list already sorted on score) by the key.
PositionCandidate* ai_SortCandidateTies(PositionCandidate* head, int32_t direction, int32_t key);
PositionCandidate* ai_KeepFirstCandidates(PositionCandidate* head, int16_t count);
// Null when the first score is at most the threshold; else the leading run above it.
PositionCandidate* ai_KeepCandidatesAbove(PositionCandidate* head, int16_t threshold);
PositionCandidate* ai_DropCandidatesAtOrBelow(PositionCandidate* head, int16_t threshold);
