// Team AI records: creation with the type's parameters, removal with every reference to the record,
// the global list and its four derived lists, search, counting and the accessors.
#include "gen/ids.h"
#include "ai/ai.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "data/db.h"
#include "data/instance_types.h"
#include "data/setup.h"
#include "map/map.h"
#include "map/path.h"
#include "shell/res.h"
#include "sim/readout.h"
#include "sim/team_query.h"

namespace {

AiTeam* g_head = nullptr;  // every record, newest first; owns them
AiTeam* g_realHead = nullptr;
// The derived lists own nothing. They run through links inside the records and are valid only
// after ai_RebuildTeamLists.
AiTeam* g_sideAll[2] = {nullptr, nullptr};
AiTeam* g_sideReal[2] = {nullptr, nullptr};
// Ids are not reused when a record goes; numbering restarts only in ai_ResetTeams.
int16_t g_nextId = 0;
int16_t g_lost[2] = {0, 0};
// Survives ai_ResetTeams; only ai_ResetNameCounter sets it back.
int16_t g_nameCounter = 1;

// Parameters of each AiTeamType 0..20.
struct TypeRow {
  uint8_t tall, footprint, movementClass, full, members;
};
// The row index is the type number, so rows cannot be reordered. Type 12 reads as tall, footprint
// 4, movement class 1, full strength 15 and 4 members.
constexpr TypeRow kTypeRows[21] = {
    {0, 1, 0, 2, 1},  {0, 3, 0, 3, 7},  {0, 2, 0, 3, 3}, {0, 3, 0, 3, 8}, {0, 1, 0, 3, 2}, {0, 1, 0, 3, 1},
    {0, 2, 0, 6, 3},  {0, 2, 0, 3, 3},  {1, 4, 2, 5, 3}, {1, 4, 2, 5, 3}, {1, 4, 2, 5, 3}, {1, 4, 1, 15, 4},
    {1, 4, 1, 15, 4}, {1, 4, 1, 15, 4}, {1, 2, 3, 6, 5}, {1, 2, 3, 6, 5}, {1, 2, 3, 6, 5}, {0, 1, 0, 2, 1},
    {1, 4, 2, 5, 3},  {1, 4, 1, 15, 4}, {1, 4, 2, 5, 3},
};

// Formats a name text: the first %s takes the name, the first %d the number, %% a percent sign;
// any other conversion is copied as it stands, so a text of any form cannot misread arguments.
std::string FormatName(const char* text, const char* name, int32_t number) {
  std::string out;
  bool nameUsed = false, numberUsed = false;
  for (const char* p = text ? text : ""; *p; ++p) {
    // Only the first %s is replaced. A second one is copied character by character, since the name
    // has been used up.
    if (p[0] == '%' && p[1] == 's' && !nameUsed) {
      out += name ? name : "";
      nameUsed = true;
      ++p;
    } else if (p[0] == '%' && p[1] == 'd' && !numberUsed) {
      out += std::to_string(number);
      numberUsed = true;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// The caller owns the result and frees it with delete[]; null means the allocation failed.
char* CopyText(const std::string& s) {
  char* c = new (std::nothrow) char[s.size() + 1];
  if (c) std::memcpy(c, s.c_str(), s.size() + 1);
  return c;
}

bool IsLocalOrNetworkSide(uint8_t side) {
  const GameSetup* setup = game_Setup();
  if (!setup) return false;
  // In a network game both sides count as player sides, whichever one is local.
  return setup->network == 1 || setup->localSide == side;
}

// Compares addresses and never reads through the argument, so it can be asked about a pointer
// whose record may already be gone.
bool InGlobalList(const AiTeam* team) {
  for (AiTeam* t = g_head; t; t = t->nextGlobal)
    if (t == team) return true;
  return false;
}

int16_t TwoThirds(int32_t v) { return int16_t(v * 2 / 3); }

}  // namespace

// ---- Type kinds ----
bool ai_IsVehicleType(int32_t type) { return (type >= 8 && type <= 13) || (type >= 18 && type <= 20); }
bool ai_IsGunType(int32_t type) { return type >= 14 && type <= 16; }
bool ai_IsTrackedType(int32_t type) { return (type >= 11 && type <= 13) || type == 19; }

MovementClass ai_MovementClassOf(int32_t type) {
  if (type < 0 || type > 20) return 255;
  return kTypeRows[type].movementClass;
}

AiTeamType ai_TypeOfMovementClass(uint8_t movementClass) {
  // One representative type for each class; looking these up in kTypeRows gives back classes 0, 1,
  // 2 and 3.
  static const AiTeamType kTypes[4] = {1, 12, 10, 15};
  return movementClass < 4 ? kTypes[movementClass] : AiTeamType(255);
}

const char* ai_TypeName(int32_t type) {
  static const int32_t kTexts[8] = {32108, 32103, 32104, 32107, 32110, 0, 32105, 32106};
  if (type == 255) return res_GetString(kTextNoType);
  if (type < 0 || type >= 20) return res_GetString(kTextUnknownType);
  // Must come before the table lookup, because slot 5 holds no text number.
  if (type == 5) return " Flame Thrower";
  if (type < 8) return res_GetString(kTexts[type]);
  if (type <= 10) return res_GetString(kTextTypeArmouredCar);
  if (type <= 13) return res_GetString(kTextTypeTank);
  if (type <= 16) return res_GetString(kTextTypeGun);
  if (type == 17) return " Commander";
  if (type == 18) return " Command Halftrack";
  return " Command Tank";
}

// ---- Lists ----
void ai_RebuildTeamLists() {
  // Each pointer addresses the link to fill next, so records are appended at the tail and every
  // derived list keeps the newest-first order of the global one.
  AiTeam** real = &g_realHead;
  AiTeam** all[2] = {&g_sideAll[0], &g_sideAll[1]};
  AiTeam** sideReal[2] = {&g_sideReal[0], &g_sideReal[1]};
  for (AiTeam* t = g_head; t; t = t->nextGlobal) {
    t->nextReal = t->nextSideAll = t->nextSideReal = nullptr;
    if (t->real == 1) {
      *real = t;
      real = &t->nextReal;
    }
    // A record with no valid side stays out of the side lists but has already joined the list of
    // real teams.
    if (t->side > 1) continue;
    *all[t->side] = t;
    all[t->side] = &t->nextSideAll;
    if (t->real == 1) {
      *sideReal[t->side] = t;
      sideReal[t->side] = &t->nextSideReal;
    }
  }
  *real = nullptr;
  *all[0] = *all[1] = nullptr;
  *sideReal[0] = *sideReal[1] = nullptr;
}

AiTeam* ai_FirstTeam() { return g_head; }
AiTeam* ai_FirstRealTeam() { return g_realHead; }
AiTeam* ai_FirstSideTeam(uint8_t side) { return side < 2 ? g_sideAll[side] : nullptr; }
AiTeam* ai_FirstSideRealTeam(uint8_t side) { return side < 2 ? g_sideReal[side] : nullptr; }

// ---- Creation ----
AiTeam* ai_NewTeam(const char* name, uint8_t side, const MapLocation* location, TeamInstance* instance, int32_t real,
                   int32_t type, uint8_t fixed) {
  // Nothing has been allocated or counted yet, so a refused call uses up no id and no name number.
  if (side > 1 || (real != 0 && real != 1)) return nullptr;
  auto* t = new (std::nothrow) AiTeam;
  if (!t) return nullptr;
  loc_Init(t->assessed);
  // Only real teams take a number from the counter; contacts are formatted with 0 and leave it
  // unchanged.
  t->name = real == 1 ? CopyText(FormatName(res_GetString(kTextNumberedName), name, g_nameCounter++))
                      : CopyText(FormatName(res_GetString(kTextContactName), name, 0));
  if (!t->name) {
    delete t;
    return nullptr;
  }
  const bool player = IsLocalOrNetworkSide(side);
  t->control = player ? kControlPlayer : kControlAi;
  t->playerSide = player ? 1 : 0;
  t->id = g_nextId++;
  t->facing = 254;
  t->real = real;
  t->stateFlags = kStateDirectFire;
  t->side = side;
  t->decisionInterval = 30;
  // A non-negative draw puts this between 1 and 30, so teams created together start with different
  // values.
  t->lastDecision = int16_t(30 - ai_Random() % 30);
  t->lastFiredUpon = -1;
  t->flags = kTeamNeedsPlanning | kTeamFlag23;
  // Set before the weapon test and ai_SetTeamType, which both read it. The link back from the
  // instance to this record is not made here.
  t->instance = instance;
  if (ai_TeamHasWeaponReady(t)) t->stateFlags |= kStateWeaponReady;
  t->stateFlags |= kStateFirstIdle;
  ai_SetTeamType(t, type);
  t->cohesion = 512;
  t->rating = 512;
  // Copied after ai_SetTeamType, which fills in the full strengths, so a new team starts at full
  // strength.
  t->strength[0] = t->fullStrength[0];
  t->strength[1] = t->fullStrength[1];
  t->cohesive = 1;
  // Overrides the type's values, so it has to follow ai_SetTeamType. Once kTeamFixed is set,
  // ai_SetTeamControl and ai_SetTeamDefaultControl no longer change the record.
  if (fixed) {
    t->cohesion = 0;
    t->cohesive = 0;
    t->members = 1;
    t->control = kControlOrder;
    t->playerSide = 1;
    t->strength[0] = t->strength[1] = 0;
    t->decisionInterval = 30000;
    t->flags |= kTeamFixed;
  }
  t->location = new (std::nothrow) MapLocation;
  // The record is not in any list yet, so freeing it and its name is enough.
  if (!t->location) {
    delete[] t->name;
    delete t;
    return nullptr;
  }
  if (location) {
    loc_CopyValue(*t->location, *location);
    loc_CopyValue(t->assessed, *location);
  } else {
    loc_SetInvalid(*t->location);
    loc_SetInvalid(t->assessed);
    // A record without a place starts out marked, and a later ai_MarkAllTeams(false) wipes that
    // mark.
    t->flags |= kTeamMarked;
  }
  t->nextGlobal = g_head;
  g_head = t;
  ai_RebuildTeamLists();
  ai_UpdateFireKinds(t);
  // 255 stands for no group, the same value ai_ClearTeamGroup writes.
  t->group = 255;
  return t;
}

void ai_SetTeamType(AiTeam* t, int32_t type) {
  if (!t) return;
  // The steps and order belong to the old type, so they are ended first, along with other teams'
  // references to this record.
  ai_DetachTeam(t, kRemoveTypeChange);
  const int32_t old = t->type;
  // A vehicle or gun team that turns into another kind is flagged. While the flag stands,
  // ai_SetTeamCohesion cannot make the team cohesive again.
  if ((ai_IsVehicleType(old) && !ai_IsVehicleType(type)) || (ai_IsGunType(old) && !ai_IsGunType(type))) {
    t->flags |= kTeamCrewMismatch;
    t->cohesive = 0;
  }
  t->type = AiTeamType(type);
  t->stateFlags |= kStateDirectFire;
  // An unknown type is stored, but the parameters of the previous type stay in place.
  if (type < 0 || type > 20) return;
  const TypeRow& r = kTypeRows[type];
  t->tall = r.tall;
  t->footprint = r.footprint;
  t->movementClass = r.movementClass;
  t->fullStrength[0] = t->fullStrength[1] = r.full;
  t->members = r.members;
  // Clears what was set a few lines above for these two types; target collection then skips its
  // sight tests for them.
  if (type == 7 || type == 20) t->stateFlags &= ~kStateDirectFire;
  if (ai_IsGunType(type)) t->mobility = 0;
  // Values from the instance's own team type replace the table's. Current strength is not adjusted
  // here.
  if (t->instance) {
    if (const TeamType* tt = g_units.Team(t->instance->side, t->instance->body.teamType)) {
      t->fullStrength[0] = t->fullStrength[1] = tt->value;
      t->members = tt->fullStrength;
    }
    // The interval grows with the experience band: band 0 gives 30, band 2 gives 60.
    t->decisionInterval = int16_t(30 + 15 * sim_ValueBand(t->instance->experience));
  }
}

void ai_UpdateFireKinds(AiTeam* t) {
  if (!t || !t->instance) return;
  // Kind -> where its available bit and its 7-bit range live: word 0 = state flags, 1 and 2 = the
  // two fire-kind words.
  struct Slot {
    int32_t kind;
    int word;
    int bit;
    int rangeWord;
    int rangeShift;
  };
  // A kind's bit and range need not share a word: kind 3 has its bit in the state flags and its
  // range in the first fire-kind word. Together the kinds occupy bits 7 to 31 of stateFlags.
  static const Slot kSlots[8] = {
      {6, 1, 23, 1, 24}, {7, 1, 31, 2, 0}, {0, 0, 7, 0, 8}, {1, 0, 15, 0, 16},
      {2, 0, 23, 0, 24}, {3, 0, 31, 1, 0}, {4, 1, 7, 1, 8}, {5, 1, 15, 1, 16},
  };
  uint32_t* words[3] = {&t->stateFlags, &t->fireKinds[0], &t->fireKinds[1]};
  for (const Slot& s : kSlots) {
    const int8_t mode = (s.kind == 6 || s.kind == 7) ? int8_t(-1) : s.kind == 4 ? int8_t(8) : int8_t(1);
    int16_t range = 0;
    if (team_WeaponForFireKind(*t->instance, s.kind, &range, mode)) {
      *words[s.word] |= 1u << s.bit;
      // Ranges are stored in steps of 24, so 480 becomes 20. Seven bits hold 0 to 127. When a kind
      // is unavailable only its bit is cleared and the old range stays, so the bit must be tested
      // first.
      const uint32_t field = uint32_t(range / 24) & 0x7F;
      *words[s.rangeWord] = (*words[s.rangeWord] & ~(0x7Fu << s.rangeShift)) | (field << s.rangeShift);
    } else {
      *words[s.word] &= ~(1u << s.bit);
    }
  }
}

// ---- Removal ----
void ai_DetachTeam(AiTeam* team, int32_t reason) {
  if (!team) return;
  // 1. The steps, 2. the order goal.
  ai_EndSteps(team, reason);
  if (Goal* g = team->orderGoal) {
    // Unhooked before the report, so that code reached from ai_GoalEnded no longer finds the goal
    // on the team, and freed only after the report.
    team->orderGoal = nullptr;
    ai_GoalEnded(g, reason);
    goal_Free(g);
  }
  // 3. Every reference to the record.
  for (AiTeam* q = g_head; q; q = q->nextGlobal) {
    if (q == team) continue;
    // The target assignment's links: a record that aimed at this one aims at nothing until the next.
    if (q->assignedTarget == team) q->assignedTarget = nullptr;
    if (q->savedTarget == team) q->savedTarget = nullptr;
    if (q->orderGoal && q->orderGoal->target == team) q->orderGoal->target = nullptr;
    Goal* head = q->steps;
    if (!head) continue;
    if (head->supporter == team) head->supporter = nullptr;
    // Everything below concerns a team whose current step is aimed at the removed record; later
    // steps are not examined.
    if (head->target != team) continue;
    // An attack step under a fire order has lost its purpose with the target, so the order ends as
    // well as the steps.
    if (head->type == kGoalAttackTeam && q->orderGoal && q->orderGoal->type == kGoalFireOrder) {
      Goal* g = q->orderGoal;
      q->orderGoal = nullptr;
      ai_GoalEnded(g, reason == kRemoveContact ? kResultTargetContactRemoved : kResultTargetRemoved);
      goal_Free(g);
    }
    // The result tells the two removals apart. A type change leaves the target in existence, so
    // the steps are only reported as cancelled.
    ai_EndSteps(q, reason == kRemoveContact ? kResultTargetContactRemoved
                   : reason == kRemoveLeft  ? kResultTargetRemoved
                                            : kResultCancelled);
  }
}

// Returns the record before the removed one in the global list, or null if it was the head or not
// listed. A second removal of the same pointer does nothing.
AiTeam* ai_DestroyTeam(AiTeam* team, int32_t reason) {
  if (!team || !InGlobalList(team)) return nullptr;
  // The former guard value is put back afterwards, so a removal nested inside another does not
  // lift the outer guard.
  const bool guard = ai_SetRemovalGuard(true);
  ai_DetachTeam(team, reason);
  ai_SetRemovalGuard(guard);
  ai_LeaveGroup(team);
  // Name and location are released only after detaching, because the goal reports sent from there
  // may still read them.
  delete[] team->name;
  team->name = nullptr;
  delete team->location;
  team->location = nullptr;
  team->searchRecord = team->nextSearchRecord = -1;
  path_FreeTeamRequest(team);
  ai_FreeCandidates(team->candidates);
  team->candidates = nullptr;
  ai_MarkBlockThreatStale();
  // Counts real teams whatever the reason for removal; contacts never count as losses.
  if (team->real == 1 && team->side < 2) ++g_lost[team->side];
  // A removal reached from a goal report may have unlinked records; find the predecessor now.
  AiTeam* previous = nullptr;
  AiTeam** link = &g_head;
  while (*link && *link != team) {
    previous = *link;
    link = &(*link)->nextGlobal;
  }
  if (*link) *link = team->nextGlobal;
  // The instance must not keep a link to a freed record.
  if (team->instance && team->instance->ai == team) team->instance->ai = nullptr;
  // From here until the rebuild the derived lists may still point at the freed record, so nothing
  // may walk them in between.
  delete team;
  ai_RebuildTeamLists();
  return previous;
}

void ai_DeleteTeam(AiTeam* team) { ai_DestroyTeam(team, kRemoveLeft); }
void ai_DropContact(AiTeam* team) { ai_DestroyTeam(team, kRemoveContact); }

void ai_ResetTeams() {
  const bool quiet = ai_Quiet();
  ai_SetQuiet(true);
  // Takes the head each time, because every removal changes the list. The instance is unhooked
  // first, so it keeps no link to a freed record.
  while (g_head) {
    AiTeam* t = g_head;
    if (t->instance && t->instance->ai == t) t->instance->ai = nullptr;
    t->instance = nullptr;
    ai_DestroyTeam(t, kRemoveContact);
  }
  ai_SetQuiet(quiet);
  // Reset after the loop, since each real team removed there raised the loss count.
  g_lost[0] = g_lost[1] = 0;
  g_nextId = 0;
}

void ai_ResetNameCounter() { g_nameCounter = 1; }

// Presumed records in the given block are kept and those elsewhere are removed. Marking comes
// first so that the list is not changed while it is walked.
void ai_PrunePresumedPositions(const MapLocation& location) {
  ai_MarkAllTeams(false);
  for (AiTeam* t = g_head; t; t = t->nextGlobal)
    if ((t->stateFlags & kStatePresumed) && t->location &&
        (t->location->blockColumn != location.blockColumn || t->location->blockRow != location.blockRow))
      t->flags |= kTeamMarked;
  for (AiTeam* t = ai_NextMarked(nullptr); t; t = ai_NextMarked(nullptr)) ai_DestroyTeam(t, kRemoveContact);
}

// A working copy outside every list, with its own location. Id, instance, goals and steps are
// shared with the source, so the copy must not outlive or free them. It has no name, and
// ai_TeamName gives an empty text for it.
AiTeam* ai_CopyTeam(const AiTeam* team) {
  if (!team) return nullptr;
  auto* c = new (std::nothrow) AiTeam(*team);
  if (!c) return nullptr;
  c->name = nullptr;
  c->location = team->location ? new (std::nothrow) MapLocation(*team->location) : nullptr;
  c->assessed = MapLocation();
  loc_SetInvalid(c->assessed);
  c->nextGlobal = c->nextSideAll = c->nextSideReal = c->nextReal = nullptr;
  c->route = nullptr;
  c->candidates = nullptr;
  c->links = nullptr;
  return c;
}

// Frees just the copy and its location. Candidates or links attached to the copy later must be
// released by whoever attached them.
void ai_FreeTeamCopy(AiTeam* copy) {
  if (!copy) return;
  delete copy->location;
  delete copy;
}

// ---- Search and counting ----
AiTeam* ai_NextContact(AiTeam* after) {
  for (AiTeam* t = after ? after->nextGlobal : g_head; t; t = t->nextGlobal)
    if (t->real == 0) return t;
  return nullptr;
}

AiTeam* ai_NextContactOfSide(AiTeam* after, uint8_t side) {
  if (side > 1) return nullptr;
  for (AiTeam* t = ai_NextContact(after); t; t = ai_NextContact(t))
    if (t->side == side) return t;
  return nullptr;
}

// The record passed in must still be alive. Loops that remove what they find pass null each time
// instead.
AiTeam* ai_NextMarked(AiTeam* after) {
  for (AiTeam* t = after ? after->nextGlobal : g_head; t; t = t->nextGlobal)
    if (t->flags & kTeamMarked) return t;
  return nullptr;
}

void ai_MarkAllTeams(bool on) {
  for (AiTeam* t = g_head; t; t = t->nextGlobal) t->flags = on ? (t->flags | kTeamMarked) : (t->flags & ~kTeamMarked);
}

AiTeam* ai_TeamById(int16_t id) {
  for (AiTeam* t = g_head; t; t = t->nextGlobal)
    if (t->id == id) return t;
  return nullptr;
}

int32_t ai_TeamCount() {
  int32_t n = 0;
  for (AiTeam* t = g_head; t; t = t->nextGlobal) ++n;
  return n;
}

int32_t ai_ComputerTeamCount() {
  int32_t n = 0;
  for (AiTeam* t = g_realHead; t; t = t->nextReal)
    if (t->control == kControlAi) ++n;
  return n;
}

int16_t ai_LostTeamCount(uint8_t side) { return side < 2 ? g_lost[side] : int16_t(0); }

// ---- Accessors ----
const char* ai_TeamName(const AiTeam* t) {
  if (!t) return res_GetString(kTextNone);
  return t->name ? t->name : "";
}
uint8_t ai_TeamSide(const AiTeam* t) { return t ? t->side : uint8_t(255); }
int8_t ai_TeamBlockColumn(const AiTeam* t) { return t && t->location ? t->location->blockColumn : int8_t(-1); }
int8_t ai_TeamBlockRow(const AiTeam* t) { return t && t->location ? t->location->blockRow : int8_t(-1); }
int8_t ai_TeamBlockPlace(const AiTeam* t) { return t && t->location ? t->location->place : int8_t(-1); }

int16_t ai_TeamTileIndex(AiTeam* t) {
  if (!t || !t->location) return -1;
  // The tile index is worked out on first use and kept in the location, so the team cannot be
  // const here.
  if (t->location->tileIndex < 0) loc_TileFromBlock(*t->location);
  return t->location->tileIndex;
}

TeamInstance* ai_TeamInstanceOf(const AiTeam* t) { return t ? t->instance : nullptr; }
Goal* ai_TeamCurrentGoal(const AiTeam* t) { return t ? t->orderGoal : nullptr; }
Goal* ai_TeamWaypointGoals(const AiTeam* t) { return t ? t->steps : nullptr; }

void ai_SetTeamControl(AiTeam* t, int32_t control) {
  if (t && !(t->flags & kTeamFixed) && control >= 0 && control <= 2) t->control = control;
}
void ai_SetTeamDefaultControl(AiTeam* t, int32_t control) {
  if (t && !(t->flags & kTeamFixed) && control >= 0 && control <= 2) t->playerSide = control;
}
void ai_SetTeamFacing(AiTeam* t, int32_t facing) {
  if (t && ((facing >= 0 && facing <= 7) || facing == 254 || facing == 255)) t->facing = uint8_t(facing);
}

// Index 1 is the main strength and index 0 the second one; the setters below take their values in
// that same order.
int32_t ai_TeamStrength(const AiTeam* t) { return t ? t->strength[1] : 0; }
int32_t ai_TeamSecondStrength(const AiTeam* t) { return t ? t->strength[0] : 0; }
int32_t ai_TeamFullStrength(const AiTeam* t) { return t ? t->fullStrength[1] : 0; }
int32_t ai_TeamFullSecondStrength(const AiTeam* t) { return t ? t->fullStrength[0] : 0; }

void ai_SetTeamStrength(AiTeam* t, int32_t value1, int32_t value0) {
  if (!t) return;
  if (ai_IsVehicleType(t->type)) {
    value1 = TwoThirds(value1);
    value0 = TwoThirds(value0);
  }
  // Checked after the vehicle scaling, and both values are refused together. With full strength
  // 15, a tank given 24 is set to 16 and rejected, while 18 becomes 12 and passes.
  if (value1 < 0 || value0 < 0 || value1 > t->fullStrength[1] || value0 > t->fullStrength[0]) return;
  t->strength[1] = int16_t(value1);
  t->strength[0] = int16_t(value0);
}

void ai_SetTeamFullStrength(AiTeam* t, int32_t value1, int32_t value0) {
  // The limit applies before scaling, so a vehicle ends at 2000 at most. Current strength is not
  // lowered to fit a smaller new maximum.
  if (!t || value1 < 0 || value0 < 0 || value1 > 3000 || value0 > 3000) return;
  if (ai_IsVehicleType(t->type)) {
    value1 = TwoThirds(value1);
    value0 = TwoThirds(value0);
  }
  t->fullStrength[1] = int16_t(value1);
  t->fullStrength[0] = int16_t(value0);
}

int32_t ai_TeamCohesion(const AiTeam* t) { return t ? t->cohesion : 0; }
void ai_SetTeamCohesion(AiTeam* t, int32_t value) {
  if (!t || value < 0 || value > 512) return;
  t->cohesion = value;
  // A quarter of the full 512 is not enough: 128 gives 0 and 129 gives 1, unless the crew mismatch
  // flag holds it at 0.
  t->cohesive = (value > 128 && !(t->flags & kTeamCrewMismatch)) ? 1 : 0;
}
int32_t ai_TeamRating(const AiTeam* t) { return t ? t->rating : 0; }
void ai_SetTeamRating(AiTeam* t, int32_t value) {
  if (t && value >= 0 && value <= 512) t->rating = value;
}
uint8_t ai_TeamIsCohesive(const AiTeam* t) { return t ? t->cohesive : 0; }
void ai_SetTeamCohesive(AiTeam* t, uint8_t value) {
  if (t) t->cohesive = value;
}
int16_t ai_TeamMemberCount(const AiTeam* t) { return t ? t->members : int16_t(0); }
void ai_SetTeamMemberCount(AiTeam* t, int32_t count) {
  if (t) t->members = int16_t(count < 0 ? 0 : count > 10 ? 10 : count);
}
void ai_SetTeamSplitState(AiTeam* t, int32_t value) {
  if (!t || (value != 0 && value != 1)) return;
  // Only a real change of state clears the regrouped flag; setting the same value again keeps it.
  if (t->splitState != value) t->flags &= ~kTeamRegrouped;
  t->splitState = int16_t(value);
}
void ai_SetTeamMobility(AiTeam* t, int32_t value) {
  if (t && value >= 0) t->mobility = int16_t(value > 32767 ? 32767 : value);
}
int16_t ai_TeamSearchRecord(const AiTeam* t) { return t ? t->searchRecord : int16_t(-1); }
// A null team reads as group 0, while a team without a group reads as 255.
uint8_t ai_TeamGroup(const AiTeam* t) { return t ? t->group : uint8_t(0); }
void ai_SetTeamGroup(AiTeam* t, int32_t group) {
  if (t && group >= 0 && group <= 4) t->group = uint8_t(group);
}
void ai_ClearTeamGroup(AiTeam* t) {
  if (t) t->group = 255;
}
void ai_SetTeamConsidered(AiTeam* t, bool on) {
  if (t) t->flags = on ? (t->flags | kTeamConsidered) : (t->flags & ~kTeamConsidered);
}

void ai_SetTeamNeedsPlanning(AiTeam* t, bool on) {
  if (!t) return;
  if (on) {
    t->flags |= kTeamNeedsPlanning;
    return;
  }
  // Clearing does more than drop the flag: a self-directed order is ended and freed with it.
  // Orders of other types stay.
  t->flags &= ~kTeamNeedsPlanning;
  if (t->orderGoal && t->orderGoal->type == kGoalSelfDirected) {
    t->flags &= ~kTeamPlanningToken;
    Goal* g = t->orderGoal;
    t->orderGoal = nullptr;
    ai_GoalEnded(g, kResultCancelled);
    goal_Free(g);
  }
}

void ai_AdvanceTeamTo(AiTeam* t, const Goal* step) {
  if (!t || !step || !step->location || !t->location) return;
  loc_CopyValue(*t->location, *step->location);
  const int16_t cur = t->searchRecord;
  const auto& records = g_pathSearch.records;
  // Follows the path search chain one record on. The index is checked against the size and the
  // in-use mark, since the search may have released the record; -1 ends the chain.
  if (cur >= 0 && size_t(cur) < records.size() && records[size_t(cur)].inUse)
    t->nextSearchRecord = records[size_t(cur)].next;
  else
    t->nextSearchRecord = -1;
}

bool ai_InThreatRange(const AiTeam* t, const MapLocation& from, const MapLocation& to) {
  if (!t) return false;
  // Only a team under AI control is measured against the threat range; any other passes at once.
  if (t->control != kControlAi) return true;
  const int dx = from.tileX > to.tileX ? from.tileX - to.tileX : to.tileX - from.tileX;
  const int dy = from.tileY > to.tileY ? from.tileY - to.tileY : to.tileY - from.tileY;
  const int mn = dx < dy ? dx : dy, mx = dx < dy ? dy : dx;
  const int d = 10 * mn + (mx - mn);
  // The range is read from the block at to, for the direction from there towards from.
  const uint8_t facing = loc_FacingTo(to, from);
  return map_BlockThreatRange(to, int8_t(facing)) >= d;
}
