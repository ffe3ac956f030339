// What each side's AI knows of the enemy: the spotting flags of every team, contacts where unseen enemy
// teams were last seen, the per-block threat values against foot and armour, the decay of the block
// direction marks, and the slow periodic update that keeps them.
#include <algorithm>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_cand.h"
#include "ai/ai_cmd.h"
#include "ai/ai_start.h"
#include "data/setup.h"
#include "map/loc.h"
#include "map/map.h"
#include "shell/res.h"

namespace {

// Tracks what each side can see of the other and turns it into a danger rating for the blocks of
// the map. The periodic pass lets old block marks decay, refreshes the spotting flags, leaves a
// contact record where a spotted team has dropped out of view, and then removes contacts that were
// found again or watched long enough. The threat rebuild is a separate step that reads those same
// flags and records, so its result is only as fresh as the last contact update. The stale flag is
// shared state: it starts raised, and the rebuild clears it.
bool g_threatStale = true;

bool Spotted(const AiTeam* t) { return (t->stateFlags & kStateSpotted) != 0; }

// Block distance D: (7 x max + 3 x min) / 7.
int32_t D(const MapLocation& a, const MapLocation& b) { return map_BlockDistance7(a, b) / 7; }

// The flag bits 7..9 (spotting level) and 20..22 (contact-check count).
constexpr uint32_t kLevelShift = 7, kLevelMask = 7u << kLevelShift;
constexpr uint32_t kCheckShift = 20, kCheckMask = 7u << kCheckShift;

// Threat word fields: (side, armour) -> shift; bits 0..6 side 1 foot, 7..13 side 0 foot, 14..20 side 1
// armour, 21..27 side 0 armour.
int Shift(uint8_t side, bool armour) { return (armour ? 14 : 0) + (side == 0 ? 7 : 0); }
int32_t Field(uint32_t word, uint8_t side, bool armour) { return int32_t((word >> Shift(side, armour)) & 0x7F); }
// The cap at 127 keeps the value inside its seven bits; a value of 128 would otherwise set the
// lowest bit of the neighbouring field.
void SetField(uint32_t& word, uint8_t side, bool armour, int32_t v) {
  const int s = Shift(side, armour);
  word = (word & ~(0x7Fu << s)) | (uint32_t(std::min(v, 127)) << s);
}

// The record always gets the side and last location of the lost team. Type, strength, cohesion and
// the rest are copied only if the team was also spotted at the second level before this update;
// otherwise the contact stands as a plain type 1.
void MakeContact(const AiTeam* q) {
  const char* sideName = res_GetString(q->side == 0 ? 32027 : 32028);
  const bool detail = (q->flags & kTeamWasSpotted2) != 0;
  AiTeam* c = ai_NewTeam(sideName, q->side, q->location, nullptr, 0, detail ? q->type : 1, 0);
  if (!c || !detail) return;
  c->strength[0] = q->strength[0], c->strength[1] = q->strength[1];
  c->fullStrength[0] = q->fullStrength[0], c->fullStrength[1] = q->fullStrength[1];
  c->cohesion = q->cohesion, c->rating = q->rating, c->cohesive = q->cohesive, c->members = q->members;
}

}  // namespace

// Both locations are taken by reference because one that has only a block is completed here to
// that block's centre tile. A location that is also off the grid keeps a negative tile and the
// result is 0. Records that are not real teams pass a null instance, so only their type counts,
// with 255 read as type 1.
int32_t ai_ThreatValue(const AiTeam* a, int32_t aType, MapLocation& aAt, const AiTeam* t, int32_t tType,
                       MapLocation& tAt) {
  for (MapLocation* l : {&aAt, &tAt})
    if (l->tileIndex < 0 && loc_IsOnBlockGrid(*l)) loc_InitFromBlock(*l, l->blockColumn, l->blockRow, -1, 5, l->next);
  if (aAt.tileIndex < 0 || tAt.tileIndex < 0) return 0;
  const TeamInstance* ai = a && a->real == 1 ? a->instance : nullptr;
  const TeamInstance* ti = t && t->real == 1 ? t->instance : nullptr;
  return map_AttackValue(ai, int8_t(aType == 255 ? 1 : aType), aAt.tileIndex, ti, int8_t(tType == 255 ? 1 : tType),
                         tAt.tileIndex);
}

// Joins two independent chances counted in 128ths: the chance that neither happens is multiplied
// out and taken from 128. For 64 and 64, x is 64 * 64 / 128 = 32 and the result is 96, not 128.
int32_t ai_ChanceUnion(int32_t a, int32_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  const int32_t x = (128 - a) * (128 - b) / 128;
  return (x < 0 || x > 128) ? 0 : 128 - x;
}

int32_t ai_BlockEnemyThreat(uint8_t side, const MapLocation& l, int32_t movementClass) {
  const BlockInfo* b = map_BlockInfoAt(l.blockColumn, l.blockRow);
  if (side > 1 || !b) return 0;
  // The fields are filed under the side that causes the threat, so the danger to a side is read
  // from the other side's field.
  return Field(b->aiFlags, uint8_t(side ^ 1), movementClass != 0);
}

void ai_MarkSpotted(AiTeam* t) {
  if (t && t->control != kControlAi) t->stateFlags |= kStateSpotted | kStateSpotted2;
}

void ai_MarkBlockThreatStale() { g_threatStale = true; }
bool ai_BlockThreatStale() { return g_threatStale; }

// Runs in a fixed order: the old flags are saved, the new ones worked out, and only then are the
// two compared. Saving after the visibility loop would hide every change, and no contact would
// ever be made.
void ai_UpdateContacts() {
  for (AiTeam* q = ai_FirstTeam(); q; q = q->nextGlobal) {
    q->flags &= ~(kTeamWasSpotted | kTeamWasSpotted2);
    if (q->stateFlags & kStateSpotted) q->flags |= kTeamWasSpotted;
    if (q->stateFlags & kStateSpotted2) q->flags |= kTeamWasSpotted2;
  }
  bool newlySpotted = false;
  for (AiTeam* q = ai_FirstRealTeam(); q; q = q->nextReal) {
    uint8_t second = 0;
    const int16_t level = std::clamp<int16_t>(ai_TeamVisibility(q, second), 0, 7);
    q->flags = (q->flags & ~kLevelMask) | (uint32_t(level) << kLevelShift);
    q->stateFlags &= ~(kStateSpotted | kStateSpotted2);
    if (level != 0) q->stateFlags |= kStateSpotted;
    if (second) q->stateFlags |= kStateSpotted2;
    if (level != 0 && !(q->flags & kTeamWasSpotted)) newlySpotted = true;
  }
  if (newlySpotted) ai_RecheckAttacks();
  for (AiTeam* q = ai_FirstRealTeam(); q; q = q->nextReal) {
    // Only a team that was seen before this update and is not seen now can leave a contact behind.
    if (!(q->flags & kTeamWasSpotted) || Spotted(q) || !q->location || q->side > 1) continue;
    // No contact is made if the block already shows something of that side: another contact, a
    // presumed position or a team still in view.
    bool covered = false;
    for (AiTeam* r = ai_FirstSideTeam(q->side); r && !covered; r = r->nextSideAll)
      covered = r != q && r->location && r->location->blockColumn == q->location->blockColumn &&
                r->location->blockRow == q->location->blockRow &&
                (r->real != 1 || (r->stateFlags & kStatePresumed) || Spotted(r));
    if (!covered) MakeContact(q);
  }
  for (AiTeam* q = ai_FirstRealTeam(); q; q = q->nextReal)
    if (Spotted(q) && q->location && q->side < 2) map_SetBlockMark(q->side, *q->location, q->location->place, 3);
}

namespace {

// What the block threat update needs of one record, worked out once per update. A real team's attack
// value against a team type at a tile depends only on the distance and on whether the type is
// armoured, so its values are remembered per distance (half-elements) for the two target types.
struct ThreatSource {
  AiTeam* record = nullptr;
  bool halved = false;  // stands on a tile with an attribute
  bool byDistance = false;
  std::vector<int16_t> value[2];  // [armour] by distance, -1 not yet known
};
constexpr int kMemoDistances = 2048;

// The team's location is copied because ai_ThreatValue may fill in the tile of what it is given.
// Distances from 0 to 2047 go through the memory; a larger one, or a source that is not a real
// team, is worked out on each call.
int32_t SourceValue(ThreatSource& s, int armour, MapLocation& centre) {
  AiTeam* q = s.record;
  MapLocation at(*q->location);
  if (s.byDistance && centre.tileIndex >= 0 && at.tileIndex >= 0) {
    const int d = map_PositionDistance(at.tileIndex, 5, centre.tileIndex, 5, 1);
    if (d >= 0 && d < kMemoDistances) {
      int16_t& v = s.value[armour][size_t(d)];
      if (v < 0) v = int16_t(ai_ThreatValue(q, q->type, at, nullptr, armour ? 12 : 1, centre));
      return v;
    }
  }
  return ai_ThreatValue(q, q->type, at, nullptr, armour ? 12 : 1, centre);
}

}  // namespace

int32_t ai_UpdateBlockThreat() {
  // The list is kept between updates so that its memory is reused. Only the first n entries belong
  // to the current update; later ones are leftovers and must not be read.
  static std::vector<ThreatSource> sources;
  size_t n = 0;
  for (AiTeam* q = ai_FirstTeam(); q; q = q->nextGlobal) {
    // Real teams count only while spotted, whereas contacts count without that test.
    if ((q->real == 1 && !Spotted(q)) || !q->location || q->side > 1) continue;
    if (n == sources.size()) sources.emplace_back();
    ThreatSource& s = sources[n++];
    s.record = q;
    s.halved = loc_TileAttribute(*q->location) >= 0;
    s.byDistance = q->real == 1 && q->instance;
    // The remembered values are reset on each update, since a source slot may now hold another
    // team.
    for (auto& v : s.value) v.assign(s.byDistance ? size_t(kMemoDistances) : 0, int16_t(-1));
  }
  for (int r = 0; r < g_blockRows; ++r)
    for (int c = 0; c < g_blockColumns; ++c) {
      BlockInfo* b = map_BlockInfoAt(c, r);
      if (!b) continue;
      // Hazard blocks carry no threat at all, so their fields are zeroed and the sources are
      // skipped.
      if (b->aiFlags & kBlockHazardFlag) {
        b->aiFlags &= ~kBlockThreatMask;
        continue;
      }
      MapLocation centre;
      loc_InitFromBlock(centre, int8_t(c), int8_t(r), -1, 5, nullptr);
      // Seeds from the exposure; a fully exposed block (128) seeds the highest value, 127.
      const int32_t foot = std::min(b->exposure[0][0], 127), armour = std::min(b->exposure[0][1], 127);
      int32_t v[2][2] = {{foot, armour}, {foot, armour}};  // [side][armour]
      bool contactCounted = false;
      for (size_t k = 0; k < n; ++k) {
        ThreatSource& src = sources[k];
        const AiTeam* q = src.record;
        if (!ai_BlocksSee(*q->location, q->tall, 1, centre)) continue;
        int32_t w =
            (q->real != 1 && q->type == 4 && (q->stateFlags & kStatePresumed)) ? 0 : SourceValue(src, 0, centre);
        if (q->real != 1) {
          // A contact weighs half as much as a team in view, and only the first one with a value
          // left counts for a block. A foot value of 40 becomes 20, then 10 if the contact stands
          // on an attribute tile; joined with a seed of 32 that gives 128 - 118 * 96 / 128 = 40.
          w /= 2;
          if (w == 0 || contactCounted) continue;
          contactCounted = true;
        }
        if (src.halved) w /= 2;
        v[q->side][0] = ai_ChanceUnion(w, v[q->side][0]);
        v[q->side][1] = ai_ChanceUnion(SourceValue(src, 1, centre), v[q->side][1]);
      }
      for (uint8_t s = 0; s < 2; ++s)
        for (int a = 0; a < 2; ++a) SetField(b->aiFlags, s, a != 0, v[s][a]);
    }
  g_threatStale = false;
  return 1;
}

void ai_DecayMarks(const MapLocation& block, uint8_t side) {
  if (side > 1) return;
  MapLocation centre;
  loc_InitBlockCentre(centre, block.blockColumn, block.blockRow);
  // With no attribute in the block, each enemy team that sees it decays all marks at once, so
  // three watchers decay them three times.
  if (loc_BlockMaxAttribute(centre) < 0) {
    for (AiTeam* e = ai_FirstSideRealTeam(uint8_t(side ^ 1)); e; e = e->nextSideReal)
      if (e->location && ai_BlocksSee(*e->location, e->tall, 1, centre)) map_DecayBlockMarks(side, centre, 255);
    return;
  }
  for (uint8_t i = 0; i < 8; ++i) {
    if (!map_BlockHasMark(side, centre, i)) continue;
    for (AiTeam* e = ai_FirstSideRealTeam(uint8_t(side ^ 1)); e; e = e->nextSideReal) {
      if (!e->location || !ai_BlocksSee(*e->location, e->tall, 1, centre)) continue;
      const uint8_t f = loc_FacingTo(centre, *e->location);
      // In a block with attributes, a mark decays only if a watcher lies in its direction or one
      // step beside it: a watcher at facing 0 reaches marks 7, 0 and 1. The break limits each mark
      // to one decay per call.
      if (f == i || f == (i + 1) % 8 || f == (i + 7) % 8) {
        map_DecayBlockMarks(side, centre, i);
        break;
      }
    }
  }
}

// Marks decay before the contact update, so the marks of level 3 that it sets for spotted teams
// last at least until the next pass.
void ai_PeriodicUpdate() {
  const GameSetup* setup = game_Setup();
  if (!setup || setup->gameKind != 4) ai_CommanderUpdate();
  for (int r = 0; r < g_blockRows; ++r)
    for (int c = 0; c < g_blockColumns; ++c) {
      const BlockInfo* b = map_BlockInfoAt(c, r);
      if (!b || b->marks == 0) continue;
      MapLocation l;
      loc_InitBlockCentre(l, int8_t(c), int8_t(r));
      ai_DecayMarks(l, 0);
      ai_DecayMarks(l, 1);
    }
  ai_UpdateContacts();
  ai_MarkAllTeams(false);
  for (AiTeam* q = ai_FirstTeam(); q; q = q->nextGlobal) {
    if (q->real != 0 || !q->location || q->side > 1) continue;
    // A contact is out of date once a team of its own side is in view in the same block.
    for (AiTeam* s = ai_FirstSideRealTeam(q->side); s; s = s->nextSideReal)
      if (Spotted(s) && s->location && s->location->blockColumn == q->location->blockColumn &&
          s->location->blockRow == q->location->blockRow)
        q->flags |= kTeamMarked;
    for (AiTeam* s = ai_FirstSideRealTeam(uint8_t(q->side ^ 1)); s; s = s->nextSideReal) {
      if (!s->location || !ai_SeeEachOther(s, q) || D(*s->location, *q->location) > 6) continue;
      // The three-bit count belongs to the watching team, not to the contact, and carries over
      // from pass to pass. Its sixth and seventh checks mark the contact at hand; the eighth wraps
      // the count to 0.
      const uint32_t n = (((s->flags & kCheckMask) >> kCheckShift) + 1) & 7;
      s->flags = (s->flags & ~kCheckMask) | (n << kCheckShift);
      if (n >= 6) q->flags |= kTeamMarked;
    }
  }
  // The search restarts from null each time, because the contact just dropped cannot serve as the
  // place to continue from.
  for (AiTeam* t = ai_NextMarked(nullptr); t; t = ai_NextMarked(nullptr)) ai_DropContact(t);
}
