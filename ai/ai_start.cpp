// The AI's battle start and the victory-location objective choice, the team visibility the AI reads,
// the commander's plan groups and the start-of-battle spotting of presumed enemy positions.
#include "ai/ai_start.h"

#include "ai/ai.h"
#include "ai/ai_cand.h"
#include "ai/ai_cmd.h"
#include "ai/ai_deploy.h"
#include "ai/ai_ui.h"

#include "data/instance_types.h"
#include "data/setup.h"
#include "map/loc.h"
#include "map/map.h"

namespace {
// Occupant side bits of a block's AI word.
constexpr uint32_t kOccupantShift = 5;
// With a shift of 5 the mask is 0x60, so an AI word of 0x40 holds side value 2 and the other 30
// bits belong to other users of the word.
constexpr uint32_t kOccupantMask = 3u << kOccupantShift;
constexpr int32_t kSpotConcealment = 52;
}  // namespace

void ai_BattleStart() {
  // The player's orders reach the team goals through these from the deployment on; without them the
  // first battle of a run turned every order down.
  ai_UiServices().installOrderServices();
  ai_CommanderInit();
  ai_DeployTeams();
  // The sides are recorded after deployment because they are read from the records standing in
  // each block.
  for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v; v = ai_NextVictoryLocation(v))
    if (v->location) ai_RecordBlockOccupantSide(*v->location);
  ai_MarkAllTeams(false);
  ai_MarkBlockThreatStale();
  ai_UpdateBlockThreat();
  ai_MarkBlockThreatStale();
  ai_SpotTeams();
}

uint8_t ai_BlockOccupantBits(const MapLocation& l) {
  const BlockInfo* block = map_BlockInfoAt(l.blockColumn, l.blockRow);
  return block ? uint8_t((block->aiState & kOccupantMask) >> kOccupantShift) : uint8_t(3);
}

void ai_RecordBlockOccupantSide(const MapLocation& l) {
  BlockInfo* block = map_BlockInfoAt(l.blockColumn, l.blockRow);
  if (!block) return;
  const uint32_t side = map_BlockOccupantSide(l) & 3u;
  // Clears the two bits before setting them, so a block that changed hands does not keep a mix of
  // old and new values.
  block->aiState = (block->aiState & ~kOccupantMask) | (side << kOccupantShift);
}

// A location not owned by the side wins at once within range. One within twice the range is
// remembered but can still be replaced by a later one. The side's own locations count only within
// range, and only until something has been noted.
VictoryLocation* ai_VictoryLocationNear(const MapLocation& l, uint8_t side, uint8_t facing, int16_t range) {
  VictoryLocation* answer = nullptr;
  bool noted = false;
  for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v; v = ai_NextVictoryLocation(v)) {
    if (!v->location) continue;
    const MapLocation& at = *v->location;
    const bool foreign = v->owner != int8_t(side);
    if (foreign && loc_WithinBlocks(l, at, range)) return v;
    if (foreign && loc_WithinBlocks(l, at, int16_t(2 * range))) {
      answer = v;
      noted = true;
      continue;
    }
    if (noted || !loc_WithinBlocks(l, at, range)) continue;
    const uint8_t toward = loc_FacingTo(l, at);
    // An own location needs a real direction on both sides, so a facing such as 254 never selects
    // one.
    if (toward > 7 || facing > 7) continue;
    // An exact match settles the choice among own locations, while a neighbouring direction is
    // only provisional. The +1 and +7 wrap around: facing 0 accepts 1 and 7.
    if (toward == facing) {
      answer = v;
      noted = true;
    } else if (toward == (facing + 1) % 8 || toward == (facing + 7) % 8) {
      answer = v;
    }
  }
  return answer;
}

int16_t ai_TeamVisibility(const AiTeam* team, uint8_t& seen) {
  int32_t level = -1;
  const GameSetup* setup = game_Setup();
  // The rule flag is indexed by the opposing side, so a side 0 team reads the entry for side 1. It
  // overrides the instance's own visibility.
  if (team && setup && team->side < 2 && setup->ruleFlags[kRuleSeeEnemy0 + (1 - team->side)])
    level = 4;
  else if (team && team->instance)
    level = team->instance->visibility;
  seen = level >= 2 ? 1 : 0;
  return int16_t(level <= 0 ? 0 : level);
}

uint8_t ai_PlanGroup(int32_t p) {
  if (p < 0 || p >= 18) return 255;
  if (p == 0 || p == 8) return 0;
  if (p <= 2 || (p >= 9 && p <= 11)) return 1;
  // Plans 6, 7 and 15 to 17 fall through to group 3.
  if (p <= 5 || (p >= 12 && p <= 14)) return 2;
  return 3;
}

void ai_SpotTeams() {
  ai_MarkAllTeams(false);
  for (AiTeam* t = ai_FirstTeam(); t; t = t->nextGlobal) {
    if (t->real != 0 || !t->location || t->side > 1) continue;
    for (AiTeam* q = ai_FirstSideRealTeam(uint8_t(1 - t->side)); q; q = q->nextSideReal) {
      if (!q->location || !ai_BlocksSee(*q->location, q->tall, 1, *t->location)) continue;
      const uint8_t facing = loc_FacingTo(*q->location, *t->location);
      // Concealment is looked up for the direction from observer to contact; without a usable
      // direction -1 is passed. One observer with a value below the limit is enough.
      if (map_TileConcealForType(t->type, *t->location, int8_t(facing > 7 ? -1 : facing)) < kSpotConcealment) {
        t->flags |= kTeamMarked;
        break;
      }
    }
  }
  // Removal frees the record, so it waits until the walk above is over, and each search restarts
  // from the list head.
  for (AiTeam* t = ai_NextMarked(nullptr); t; t = ai_NextMarked(nullptr)) ai_DropContact(t);
}

VictoryLocation* ai_VictoryLocationAtBlock(const PositionCandidate& candidate) {
  for (VictoryLocation* v = ai_NextVictoryLocation(nullptr); v; v = ai_NextVictoryLocation(v))
    if (v->location && v->location->blockColumn == candidate.location.blockColumn &&
        v->location->blockRow == candidate.location.blockRow)
      return v;
  return nullptr;
}
