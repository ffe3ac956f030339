// The strategic turn: preparing a turn (arrivals, recon), resolving the orders of both sides, the pending
// battles with their entry points and support, closing a battle, committing the turn and the end test,
// and the turn block exchanged with a network peer.
#include <cstring>

#include "data/bgroup.h"
#include "base/net_role.h"
#include "data/game.h"
#include "data/game_net.h"
#include "data/op.h"
#include "data/setup.h"
#include "data/strat.h"
#include "data/strat_opp.h"
#include "shell/app.h"
#include "shell/in.h"
#include "shell/popup.h"
#include "shell/res.h"
#include "shell/rnd.h"
#include "shell/scr.h"

// Carries one strategic turn through its stages on the global operation manager. strat_PrepareTurn
// places arrivals and rolls recon, strat_BeginPhase resolves both sides' orders and lists the
// contested maps, strat_NextBattle and strat_CloseBattle work through those battles, and
// strat_CommitTurn moves the phase and day on. Two flags stop the resolve and the commit from
// repeating until strat_PrepareTurn clears them, so it must run first. Against a network peer,
// orders travel in a turn block and shared seeds keep both machines' rolls alike; otherwise the
// computer opponent plans the other side.
const char* const OffMapEntryNames[2][2] = {{"West road", "West gate"}, {"East road", "East gate"}};

namespace {

bool g_ordersResolved = false;
// While set, strat_CommitTurn returns 1 at once, so a commit made by strat_BeforeSave is not
// repeated by a later call.
bool g_commitDone = false;

constexpr int32_t kNetworkScreenMode = 6;

OperationManager& M() { return g_opManager; }
const GameSetup* Setup() { return game_Setup(); }
// A missing setup or any value other than 1 gives 0, so the result can index the two-sided arrays.
uint8_t LocalSide() {
  const GameSetup* s = Setup();
  return s && s->localSide == 1 ? 1 : 0;
}
bool NetworkGame() {
  const GameSetup* s = Setup();
  return s && s->network == 1;
}
bool DayInRange(int32_t d) { return d >= 0 && d < kStratDays; }

// The computer side's turn and its memory (none in network games, where no opponent exists).
void OpponentPlan() {
  if (M().opponent) strat_OpponentTurn(*M().opponent);
}
void OpponentObserve() {
  if (M().opponent) strat_RecordIntel(*M().opponent);
}
void OpponentForget() {
  if (M().opponent) strat_ForgetIntel(*M().opponent);
}
// The entry point the map's own battle data gives the side (edge = side); 255 when it gives none or
// cannot be read.
uint8_t PickEntryPointOnMap(uint8_t map, int32_t side) {
  BattleData bd;
  if (!game_ReadBattleData(bd, map, 0, 255)) return 255;
  const int32_t point = game_PickEntryPoint(bd, side);
  return point < 0 ? uint8_t(255) : uint8_t(point);
}

// In a network game both machines run the turn's preparation and its commit on the same game, and
// the draws in them (the soldiers an arriving group takes up, the supply and readiness rolls) must
// come out alike: while one lives the deterministic generator runs from a seed both hold (from the
// operation and the turns played), and afterwards goes on from where it was.
int32_t TurnSeed() {
  const GameRecord* r = g_game.record.get();
  // The factor 4 leaves room for the seeds the commit derives. With daysPlayed 3 and halfDay 1 the
  // sum adds 28, the commit uses 29 and 30, and the next half-day starts at 32.
  return r ? op_SharedSeed(r->op) + (r->settings.daysPlayed * 2 + r->settings.halfDay) * 4 : 0;
}
class SharedDraws {
 public:
  explicit SharedDraws(int32_t seed) {
    if (!NetworkGame() || !g_game.record) return;
    kept_ = rnd_GetSeed();
    shared_ = true;
    rnd_SetSeed(seed);
  }
  ~SharedDraws() {
    // Restores only what the constructor replaced; outside network games the running generator is
    // left alone.
    if (shared_) rnd_SetSeed(kept_);
  }
  // A copy would restore the kept seed a second time and rewind the generator, so copying is
  // barred.
  SharedDraws(const SharedDraws&) = delete;
  SharedDraws& operator=(const SharedDraws&) = delete;

 private:
  bool shared_ = false;
  int32_t kept_ = 0;
};

void ClearList(int32_t* list, int n) {
  for (int i = 0; i < n; ++i) list[i] = -1;
}

// Free slots hold -1, so asking about map -1 would match one; callers pass a node's mapIndex.
bool InFought(int32_t map) {
  for (int32_t v : M().fought)
    if (v == map) return true;
  return false;
}

// Day's table value of an order kind for a side (the capacity before scaling and use), at most 7.
int32_t DayTable(int32_t side, int32_t kind) {
  const int32_t d = M().day;
  if (!DayInRange(d)) return 0;
  int32_t t = 0;
  switch (kind) {
    case kOrderResupply:
      t = ResupplyCapacityTable[side][d];
      break;
    case kOrderAirSupport:
      t = AirSupportCapacityTable[side][d];
      break;
    case kOrderBarrage:
      t = BarrageCapacityTable[side][d];
      break;
    default:
      // Only side 0 has a heavy barrage table; side 1 gets 0.
      t = side == 0 ? HeavyBarrageCapacityTable[d] : 0;
      break;
  }
  // The clamp lets callers use the result as a loop bound over the order slots: -2 becomes 0 and 9
  // becomes 7.
  return t < 0 ? 0 : t > kOrderSlots ? kOrderSlots : t;
}

bool InFirstSlots(int32_t side, int32_t kind, int32_t g) {
  // Without this test an absent group, -1, would match the first free slot and look as if it had
  // support.
  if (g < 0) return false;
  const int32_t t = DayTable(side, kind);
  for (int i = 0; i < t; ++i)
    if (M().side[side].list[kind][i] == g) return true;
  return false;
}

int32_t GroupOfPeer(int32_t g, int32_t peerSide) {
  const BattleGroup* bg = strat_Group(g);
  return bg && bg->side == peerSide ? g : -1;
}

}  // namespace

void strat_RefreshNodes() {
  for (StrategicMapNode* n = M().nodes.get(); n; n = n->next.get()) strat_RefreshNode(*n, nullptr);
}

void strat_PrepareTurn() {
  OperationManager& m = M();
  const GameRecord* r = g_game.record.get();
  m.day = r ? r->op.startDay + r->settings.daysPlayed : 0;
  // newTurn stays 0 while the resolved turn still has battles, so preparing again then keeps the
  // fought and pending lists.
  if (m.newTurn) {
    ClearList(m.fought, kMapSlots);
    ClearList(m.pending, kMapSlots);
    m.battleNode = nullptr;
    // Arrivals come only in phase 0, and both sides are placed in a fixed order under one shared
    // seed so that two machines consume the same draws.
    if (m.phase == 0) {
      const SharedDraws draws(TurnSeed());
      for (int32_t s = 0; s < 2; ++s) m.arrivals[s] += strat_PlaceArrivals(s, m.day, nullptr);
      strat_RefreshNodes();
    }
    // reconDone keeps a repeated preparation from rolling again; strat_CommitTurn clears it.
    if (!m.reconDone) {
      strat_ReconRoll();
      m.reconDone = 1;
    }
  }
  g_ordersResolved = false;
  g_commitDone = false;
}

// Marks nodes holding an enemy group as seen, when the weather value is 0. Local side 0 sees each
// such group, while local side 1 needs a draw whose remainder is under 5: 104 marks the node, 105
// does not. The see-enemy rule of the local side makes the roll unnecessary.
void strat_ReconRoll() {
  const uint8_t local = LocalSide(), enemy = uint8_t(1 - local);
  const GameSetup* setup = Setup();
  if (setup && setup->ruleFlags[kRuleSeeEnemy0 + local]) return;
  for (StrategicMapNode* n = M().nodes.get(); n; n = n->next.get()) {
    if (n->group[enemy] == -1 || strat_DayWeather(-1) != 0) continue;
    // Drawn before the side is looked at, so the generator advances equally whichever side is
    // local.
    const int32_t draw = rnd_Next();
    if (local == 0 || draw % 100 < 5) n->recon[enemy] = 1;
  }
}

// The order of steps matters: the other side's orders must be in before moves are resolved, and
// battles can be listed only once groups stand where those moves put them.
void strat_BeginPhase() {
  OperationManager& m = M();
  if (g_ordersResolved) return;
  g_ordersResolved = true;
  ClearList(m.report[0], kReportEntries);
  if (NetworkGame())
    strat_ExchangeTurn();
  else
    OpponentPlan();
  ClearList(m.report[1], kReportEntries);
  ClearList(m.report[2], kReportEntries);
  strat_ResolveMoves(m.nodes.get(), m.report[1], m.report[2]);
  strat_RefreshNodes();
  for (SideOrders& o : m.side)
    for (int32_t& slot : o.list[kOrderResupply]) {
      if (slot == -1) continue;
      BattleGroup* g = strat_Group(slot);
      // The slot is emptied directly, not through strat_CancelOrderKind, because a delivered
      // resupply is spent. It is emptied even when the group no longer exists.
      slot = -1;
      if (g) bg_SetLevels(*g, 3, 3);
    }
  for (int32_t g = 0; g < kCanActFlags; ++g) {
    BattleGroup* bg = strat_Group(g);
    if (!bg || !strat_FindGroupNode(m.nodes.get(), g)) continue;
    // A group that may still act rests its soldiers; one with canAct 0, such as a peer's group
    // given a move, loses its defending state instead.
    if (m.canAct[g])
      bg_RestSoldiers(*bg);
    else
      bg_ClearDefending(*bg);
  }
  ClearList(m.pending, kMapSlots);
  m.pendingCount = 0;
  for (StrategicMapNode* n = m.nodes.get(); n; n = n->next.get())
    if (strat_HasBattle(*n) && !InFought(n->mapIndex)) m.pending[m.pendingCount++] = n->mapIndex;
  // With no battle to fight the turn is finished, and the next strat_PrepareTurn may start a fresh
  // one.
  m.newTurn = m.pendingCount == 0 ? 1 : 0;
  // 255 matches no node's map, which makes strat_NextBattle choose entry points for the first
  // battle.
  m.battleMap = 255;
  if (!NetworkGame()) OpponentObserve();
}

void strat_FillTurnBlock(StrategicTurnBlock& block, int32_t side) {
  OperationManager& m = M();
  // Filling with 0xFF makes each unwritten group read back as -1 and each unwritten target as 255,
  // the values for none.
  std::memset(block.bytes, 0xFF, sizeof block.bytes);
  for (int i = 0; i < kMapSlots; ++i) {
    uint8_t* e = block.bytes + i * kTurnEntrySize;
    e[kTurnMap] = uint8_t(i);
    if (const StrategicMapNode* n = strat_FindNodeByMap(m.nodes.get(), i)) {
      le::PutI32(e + kTurnGroup, n->group[side]);
      e[kTurnTarget] = n->moveTarget[side];
    }
  }
  struct Kind {
    int32_t kind;
    size_t offset;
  };
  const Kind kinds[] = {{kOrderAirSupport, kTurnAir},
                        {kOrderBarrage, kTurnBarrage},
                        {kOrderHeavyBarrage, kTurnHeavy},
                        {kOrderResupply, kTurnResupply}};
  for (int slot = 0; slot < kOrderSlots; ++slot)
    for (const Kind& k : kinds) {
      if (k.kind == kOrderHeavyBarrage && side != 0) continue;
      const int32_t g = m.side[side].list[k.kind][slot];
      const StrategicMapNode* n = g == -1 ? nullptr : strat_FindGroupNode(m.nodes.get(), g);
      // A support order is filed under the map its group stands on, not under its slot, so the
      // receiver gives the orders again in map order.
      if (n && n->mapIndex < kMapSlots) le::PutI32(block.bytes + n->mapIndex * kTurnEntrySize + k.offset, g);
    }
}

// Repeats the peer's orders through the ordinary order functions. Records are matched to maps by
// position, and group numbers are checked against the peer's side before use.
void strat_ApplyTurnBlock(const StrategicTurnBlock& block, int32_t peer) {
  OperationManager& m = M();
  for (int i = 0; i < kMapSlots; ++i) {
    const uint8_t* e = block.bytes + i * kTurnEntrySize;
    if (e[kTurnMap] >= kMapSlots) continue;
    const int32_t raw = le::I32(e + kTurnGroup);
    const int32_t g = GroupOfPeer(raw, peer);
    if (raw != -1 && g == -1) continue;  // a group that is not the peer's
    const uint8_t t = e[kTurnTarget];
    // An impossible target drops the whole record, its support orders included.
    if (t != 255 && t >= kMapSlots) continue;
    StrategicMapNode* n = strat_FindNodeByMap(m.nodes.get(), i);
    if (n) {
      if (t != 255) {
        // Cleared before each move so that a failure left in m.error belongs to the latest move
        // tried.
        m.error = kStratErrNone;
        if (strat_MoveOrder(m.nodes.get(), g, t)) {
          if (g >= 0 && g < kCanActFlags) m.canAct[g] = 0;
        } else {
          m.error = g_stratMoveError;
        }
      }
      // The peer's view of its own groups wins: a group it no longer reports here is taken off the
      // map.
      if (g == -1) {
        if (n->group[peer] != -1) strat_RemoveFromMap(m.nodes.get(), n->group[peer], 0, nullptr);
      } else {
        n->group[peer] = g;
      }
    }
    if (const int32_t a = GroupOfPeer(le::I32(e + kTurnAir), peer); a != -1) strat_OrderAirSupport(a);
    if (const int32_t b = GroupOfPeer(le::I32(e + kTurnBarrage), peer); b != -1) strat_OrderBarrage(b);
    if (const int32_t h = GroupOfPeer(le::I32(e + kTurnHeavy), peer); h != -1) strat_OrderHeavyBarrage(h, i);
    if (const int32_t s = GroupOfPeer(le::I32(e + kTurnResupply), peer); s != -1) strat_OrderResupply(s);
  }
}

void strat_ExchangeTurn() {
  const uint8_t local = LocalSide();
  StrategicTurnBlock block;
  // One block serves both directions: it goes out with the local orders and is read afterwards as
  // the peer's.
  strat_FillTurnBlock(block, local);
  game_NetServices().exchangeStrategicTurn(&block);
  strat_ApplyTurnBlock(block, 1 - local);
}

// Selects the first node in list order with an unfought battle and returns 1. When none is left it
// returns 0 and sets the current map to 255 and the group to -1. Null outputs are skipped.
int32_t strat_NextBattle(int32_t* map, int32_t* localGroup, int32_t* otherGroup) {
  OperationManager& m = M();
  const uint8_t local = LocalSide();
  for (StrategicMapNode* n = m.nodes.get(); n; n = n->next.get()) {
    if (!strat_HasBattle(*n) || InFought(n->mapIndex)) continue;
    if (map) *map = n->mapIndex;
    if (localGroup) *localGroup = n->group[local];
    if (otherGroup) *otherGroup = n->group[1 - local];
    // Must be set before strat_ChooseEntryPoints, which reads the node from here.
    m.battleNode = n;
    // Asking again about the same battle keeps its entry points, and spares a network client a
    // second wait for the host.
    if (m.battleMap != n->mapIndex) strat_ChooseEntryPoints();
    m.battleMap = n->mapIndex;
    m.battleGroup = n->group[local];
    return 1;
  }
  m.battleMap = 255;
  m.battleGroup = -1;
  return 0;
}

void strat_CurrentBattle(int32_t* map, int32_t* localGroup) {
  if (map) *map = M().battleMap;
  if (localGroup) *localGroup = M().battleGroup;
}

void strat_BattleEntries(uint8_t* entry1, uint8_t* entry0, uint8_t* barrageOwner, uint8_t* airOwner,
                         uint8_t* heavyOwner) {
  OperationManager& m = M();
  // entryPoint is indexed in reverse of the sides: element 0 belongs to side 1 and element 1 to
  // side 0.
  if (entry1) *entry1 = m.entryPoint[0];
  if (entry0) *entry0 = m.entryPoint[1];
  const int32_t g0 = m.battleNode ? m.battleNode->group[0] : -1;
  const int32_t g1 = m.battleNode ? m.battleNode->group[1] : -1;
  auto owner = [&](int32_t kind) {
    // Relies on the byte wrapping: no support stays 255, side 0 alone gives 256, which is 0, side
    // 1 alone gives 257, which is 1, and both give 258, which is 2.
    return uint8_t(255 + (InFirstSlots(0, kind, g0) ? 1 : 0) + (InFirstSlots(1, kind, g1) ? 2 : 0));
  };
  if (barrageOwner) *barrageOwner = owner(kOrderBarrage);
  if (airOwner) *airOwner = owner(kOrderAirSupport);
  if (heavyOwner) *heavyOwner = InFirstSlots(0, kOrderHeavyBarrage, g0) ? 0 : 255;
}

uint8_t strat_EntryTowardMap(int32_t map) {
  const StrategicMapNode* n = M().battleNode;
  if (!n) return 255;
  for (int k = 0; k < kMapPoints; ++k)
    if (n->points[k].link == map) return uint8_t(k);
  return 255;
}

// Tries three sources in turn: an off-map point bearing one of the side's names, then a point of
// value 50 linked to a neighbour the side owns, and last the map's own battle data. 255 means none
// served.
uint8_t strat_ChooseEntryLocation(int32_t side) {
  const StrategicMapNode* n = M().battleNode;
  if (!n || side < 0 || side > 1) return 255;
  for (int k = 0; k < kMapPoints; ++k)
    if (n->points[k].link == kFromOffMap && (std::strcmp(n->points[k].name, OffMapEntryNames[side][0]) == 0 ||
                                             std::strcmp(n->points[k].name, OffMapEntryNames[side][1]) == 0))
      return uint8_t(k);
  for (int j = 0; j < n->neighbourCount; ++j) {
    const StrategicMapNode* q = n->neighbours[j];
    if (!q || q->owner != side) continue;
    for (int k = 0; k < kMapPoints; ++k)
      if (n->points[k].value == 50 && n->points[k].link == q->mapIndex) return uint8_t(k);
  }
  return PickEntryPointOnMap(n->mapIndex, side);
}

void strat_ChooseEntryPoints() {
  OperationManager& m = M();
  if (NetworkGame() && !net_IsServer()) {
    // The host chooses; wait for its result. The wait also ends when the network game ends (a dropped
    // link ends it) or on Escape; then no entry point is known.
    bool escaped = false;
    while (!game_NetServices().strategicResultFlag() && NetworkGame() && !(escaped = in_EscapeDown())) {
      game_NetServices().service();
      app_WaitNextFrame();
    }
    if (escaped || !game_NetServices().strategicResultFlag()) {
      m.entryPoint[0] = m.entryPoint[1] = 255;
      return;
    }
    // Crossed to suit the reversed entryPoint order, mirroring the arguments the host passes to
    // gateStrategicResult.
    m.entryPoint[1] = game_NetServices().sideResult(0);
    m.entryPoint[0] = game_NetServices().sideResult(1);
    // Cleared so that the next battle waits for a new result instead of taking this one.
    game_NetServices().setStrategicResultFlag(0);
    return;
  }
  const StrategicMapNode* n = m.battleNode;
  const GameRecord* r = g_game.record.get();
  const bool firstTurn = r && m.day == r->op.startDay && m.phase == 0;
  for (int32_t side = 1; side >= 0; --side) {
    uint8_t& entry = m.entryPoint[side == 1 ? 0 : 1];
    // A group enters where it came from: off the map, or by the point linked to the map it left.
    // With no origin, a point is picked only on the operation's first turn and only if the enemy
    // has no origin either; otherwise the entry stays 255.
    const uint8_t c = n ? n->cameFrom[side] : 255;
    if (c == kFromOffMap)
      entry = strat_ChooseEntryLocation(side);
    else if (c < kMapSlots)
      entry = strat_EntryTowardMap(c);
    else if (n && firstTurn && n->cameFrom[1 - side] == 255)
      entry = PickEntryPointOnMap(n->mapIndex, side);
    else
      entry = 255;
  }
  if (NetworkGame()) game_NetServices().gateStrategicResult(m.entryPoint[1], m.entryPoint[0]);
}

// Settles a group's support after a battle. An order with a nonzero use count is spent, while an
// unused one goes through strat_CancelOrderKind; each slot naming the group is treated.
void strat_RecordSupportUse(int32_t g, int32_t air, int32_t barrage, int32_t heavy) {
  const BattleGroup* bg = strat_Group(g);
  if (!bg) return;
  const int32_t s = bg->side & 1;
  struct Use {
    int32_t kind;
    int32_t spent;
  };
  const Use uses[] = {{kOrderAirSupport, air}, {kOrderBarrage, barrage}, {kOrderHeavyBarrage, heavy}};
  for (const Use& u : uses) {
    if (u.kind == kOrderHeavyBarrage && s != 0) continue;
    for (int slot = 0; slot < kOrderSlots; ++slot) {
      int32_t& v = M().side[s].list[u.kind][slot];
      if (v != g) continue;
      if (u.spent)
        v = -1;  // the support was used: its capacity is gone
      else
        strat_CancelOrderKind(g, u.kind);
    }
  }
}

void strat_CloseBattle() {
  OperationManager& m = M();
  if (StrategicMapNode* n = m.battleNode) {
    for (int s = 0; s < 2; ++s)
      if (n->group[s] != -1) n->fought[s] = 1;
    for (int32_t& v : m.fought)
      if (v == -1) {
        v = n->mapIndex;
        break;
      }
    for (int32_t i = 0; i < m.pendingCount && i < kMapSlots; ++i)
      if (m.pending[i] == n->mapIndex) {
        // The last entry fills the gap, so order is not kept: closing map 4 in {4, 9, 12} leaves
        // {12, 9, -1} with a count of 2.
        m.pending[i] = m.pending[m.pendingCount - 1];
        m.pending[m.pendingCount - 1] = -1;
        --m.pendingCount;
        break;
      }
    strat_RefreshNodes();
  }
  if (!NetworkGame()) OpponentForget();
}

void strat_BeforeSave(GameRecord& record) {
  if (net_IsClient()) return;
  // Commits only a turn whose battles are all closed. The commit sets newTurn, so saving again
  // does not advance the turn twice.
  if (M().pendingCount == 0 && !M().newTurn) strat_CommitTurn(&record);
}

void strat_ClearOrders() {
  const int kinds[] = {kOrderAirSupport, kOrderBarrage, kOrderHeavyBarrage, kOrderResupply};
  for (int32_t s = 0; s < 2; ++s)
    for (int kind : kinds) {
      if (kind == kOrderHeavyBarrage && s != 0) continue;
      // The slots searched depend on m.day, so strat_CommitTurn must call this before it moves the
      // day on.
      const int32_t t = DayTable(s, kind);
      for (int slot = 0; slot < t; ++slot) {
        const int32_t g = M().side[s].list[kind][slot];
        if (g != -1) strat_CancelOrderKind(g, kind);
      }
    }
}

void strat_CheckOperationEnd() {
  OperationManager& m = M();
  if (m.over) return;
  const GameRecord* r = g_game.record.get();
  // An operation starting on day 10 and lasting 5 days ends on day 14. Phase 2 exists only inside
  // strat_CommitTurn, between its increment and its wrap to 0.
  if (r && m.day == r->op.startDay + int32_t(r->op.days) - 1 && m.phase == 2) {
    m.over = 1;
    return;
  }
  // Owners are compared below, so they must first reflect the groups' present places.
  strat_RefreshNodes();
  const StrategicMapNode* first = m.nodes.get();
  if (!first || first->owner == 2) return;
  for (const StrategicMapNode* n = first; n; n = n->next.get())
    if (n->owner != first->owner) return;
  m.over = 1;
}

bool strat_OperationOver() {
  strat_CheckOperationEnd();
  return M().over != 0;
}

bool strat_BattlesLeft() { return M().pendingCount > 0; }

// Ends the turn and readies the next. It returns 0 only when a client's wait for the host's save
// is broken off, and 1 otherwise, including when the operation is over.
int32_t strat_CommitTurn(GameRecord* record) {
  OperationManager& m = M();
  if (g_commitDone) return 1;
  const bool client = net_IsClient();
  const bool fought = m.fought[0] != -1;
  if (!(client && fought)) ++m.phase;
  strat_CheckOperationEnd();
  if (m.over) return 1;
  GameRecord* r = record ? record : g_game.record.get();
  if (!r) return 1;
  // Wrapped only after the end test, which needs to see phase 2.
  if (!(client && fought) && m.phase == 2) m.phase = 0;
  std::memset(m.canAct, 1, sizeof m.canAct);
  // Groups still on a map fought over this turn cannot act in the next one; all others can.
  for (int32_t map : m.fought)
    if (const StrategicMapNode* n = map == -1 ? nullptr : strat_FindNodeByMap(m.nodes.get(), map))
      for (int32_t g : n->group)
        if (g >= 0 && g < kCanActFlags) m.canAct[g] = 0;
  g_commitDone = true;
  m.reconDone = 0;
  m.newTurn = 1;
  strat_ClearOrders();
  // A client that fought this turn holds the server's game as the server committed it with the
  // battle's save: the supply levels and the sectors are not brought on a second time.
  const bool committed = client && fought;
  const int32_t seed = TurnSeed();  // before the day advances, which only the server does
  if (!committed) {
    const SharedDraws draws(seed + 1);
    strat_UpdateSupplyLevels(m.nodes.get(), *r);
  }
  if (!client) op_AdvanceDay(*r);
  if (!committed) {
    // A seed apart from the supply update's, so these rolls do not depend on how many draws that
    // update took.
    const SharedDraws draws(seed + 2);
    strat_NodeTurnUpdate(m.nodes.get(), r);
  }
  m.day = r->op.startDay + r->settings.daysPlayed;
  if (m.phase == 0) strat_ResetDayOrders();
  // After a battle nothing is saved or awaited here.
  if (fought) return 1;
  const GameSetup* setup = Setup();
  if (net_IsServer() && setup) {
    // The file is written before the notice goes out, so it is ready when the client asks for it.
    game_SaveGame(*r, setup->workPath);
    game_NetServices().sendNotify(6);
    return 1;
  }
  if (client && setup) {
    if (StatusBanner* b = scr_Banner()) {
      b->SetVisible(true);
      b->ShowMessage(res_GetString(kTextWaitingForHostSave), nullptr, nullptr);
    }
    app_WaitNextFrame();
    bool escaped = false;
    while (!game_NetServices().hostSavedFlag() && NetworkGame() && scr_GetMode() != kNetworkScreenMode &&
           !(escaped = in_EscapeDown())) {
      game_NetServices().service();
      app_WaitNextFrame();
    }
    // Cleared on each way out of the wait, or the next turn would pass on this turn's signal.
    game_NetServices().setHostSavedFlag(0);
    if (escaped || !NetworkGame() || scr_GetMode() == kNetworkScreenMode) return 0;
    if (StatusBanner* b = scr_Banner()) b->SetVisible(false);
    game_NetServices().requestGameFile();
    // The host's game replaces the client's record, bringing the day that the client did not
    // advance itself.
    game_LoadSavedGame(*r, setup->workPath, false);
    return 1;
  }
  if (setup && !NetworkGame()) game_SaveGame(*r, setup->workPath);
  return 1;
}
