// The player's orders in the first battle of a run: an order given through the order queue becomes
// the team's goal, and the team goes where it was sent.
#include <cstdlib>

#include "ai/ai.h"
#include "battleui/ord.h"
#include "tests/session/battle_run.h"
#include "tests/session/session_fixture.h"

namespace {

class PlayerOrders : public BattleSessionTest {};

TEST_F(PlayerOrders, AMoveOrderInTheRunsFirstBattleMovesTheTeamTowardItsTarget) {
  rnd_SetSeed(77);
  rnd_SeedRuntime(77u);
  NewRecord();
  sim_SetUpBattle();
  ASSERT_TRUE(sim_IsBattleActive());
  battle_run::Begin();
  for (int n = 0; n < 20; ++n) ASSERT_TRUE(battle_run::Tick());
  TeamInstance* team = &g_units.teams[0][1];
  const int columns = g_mapHeader.columns;
  ASSERT_GT(columns, 0);
  const int16_t from = team->tile;
  const int fromColumn = from % columns;
  // Eight tiles east along the team's row.
  OrderRecord* order = ord_New();
  order->kind = kOrderMove;
  ord_SetTeam(order, team);
  ord_SetType(order, kOrderTypeMove);
  ord_SetTarget(order, (fromColumn + 8) * 40 + 20, (from / columns) * 40 + 20);
  ASSERT_TRUE(ord_Submit(order));
  ord_DispatchPending();
  ASSERT_NE(ord_FindByTeam(ord_ActiveQueue(), team->side, team->index), nullptr) << "the order was turned down";
  // The river lies ahead: the team goes east until it is reached.
  for (int n = 0; n < 400 && team->tile % columns < fromColumn + 3; ++n) ASSERT_TRUE(battle_run::Tick());
  EXPECT_GE(team->tile % columns, fromColumn + 3) << "from tile " << from << " the team stands at " << team->tile;
}

}  // namespace
