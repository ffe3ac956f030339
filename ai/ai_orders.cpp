// The goal engine's entries in the battle interface's order services: the goal makers for the
// player's Defend, Hide and Fire orders, the hand-over of a goal, team control and the goal queries.
#include "ai/ai.h"
#include "battleui/ord.h"

namespace {
// Any nonzero player flag becomes 1, and the value is narrowed to the 16 bits the goal stores.
Goal* NewDefend(AiTeam* ai, uint8_t facing, int32_t playerFlag, int32_t value) {
  return goal_NewDefend(ai, facing, playerFlag ? 1 : 0, int16_t(value));
}
Goal* NewHide(AiTeam* ai, int16_t value, uint8_t facing) { return goal_NewHide(ai, value, facing); }
Goal* NewFire(AiTeam* ai, uint8_t c, uint8_t r, uint8_t place, AiTeam* target, uint8_t element) {
  return goal_NewFireOrder(ai, c, r, place, target, element);
}
Goal* NewMove(AiTeam* ai, uint8_t c, uint8_t r, int16_t routeValue, uint8_t place, int32_t kind, int32_t speed,
              uint8_t element) {
  return ai_NewMoveOrderGoal(ai, c, r, routeValue, place, kind, speed, element);
}
Goal* NewMovePath(AiTeam* ai, int16_t routeValue, int32_t kind, int32_t speed, const OrderPoint* path, int32_t count) {
  return ai_NewMoveOrderGoalWithWaypoints(ai, routeValue, kind, speed, path, count);
}
Goal* NewSmoke(AiTeam* ai, uint8_t c, uint8_t r, uint8_t place, uint8_t element) {
  // The interface passes an unsigned place; the cast turns 255 into -1, the lowest value the smoke
  // goal accepts.
  return ai_NewSmokeOrderGoal(ai, c, r, int8_t(place), element);
}
void SetControl(AiTeam* ai, int32_t control) { ai_SetTeamControl(ai, control); }
void SetDefaultControl(AiTeam* ai, int32_t control) { ai_SetTeamDefaultControl(ai, control); }
Goal* CurrentGoal(AiTeam* ai) { return ai_TeamCurrentGoal(ai); }
Goal* WaypointGoals(AiTeam* ai) { return ai_TeamWaypointGoals(ai); }
// The only goal query here that handles null itself, answering -1 for no goal; the others pass the
// pointer straight on.
int32_t TypeOf(Goal* g) { return g ? goal_Type(g) : -1; }
int32_t SpeedOf(Goal* g) { return goal_Speed(g); }
int32_t OrderedOf(Goal* g) { return goal_IsOrdered(g); }
int32_t SmokeOf(Goal* g) { return goal_SmokeFlag(g); }
}  // namespace

// Fills the shared service table, through which the battle interface reaches the AI without
// calling it by name. It has to run before the interface uses any of these entries.
void ai_InstallOrderServices() {
  OrderServices& s = ord_Services();
  s.newMove = NewMove;
  s.newMovePath = NewMovePath;
  s.newSmoke = NewSmoke;
  s.newDefend = NewDefend;
  s.newHide = NewHide;
  s.newFire = NewFire;
  // Assigned directly, like goal_Owner below, while the other entries go through the small
  // adapters above, which convert arguments where the types differ.
  s.giveGoal = ai_GiveOrderGoal;
  s.setTeamControl = SetControl;
  s.setDefaultControl = SetDefaultControl;
  s.currentGoal = CurrentGoal;
  s.waypointGoals = WaypointGoals;
  s.goalOwner = goal_Owner;
  s.goalType = TypeOf;
  s.goalSpeed = SpeedOf;
  s.goalIsOrdered = OrderedOf;
  s.goalSmokeFlag = SmokeOf;
}
