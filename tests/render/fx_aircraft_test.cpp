// The strike aircraft: its approach from beyond the map edge, the wait before it flies, the count
// of steps to the strike's release 450 pixels before the target, a second pass that only moves the
// target, and the pass's end beyond the map.
#include <gtest/gtest.h>

#include <cstdio>

#include "data/db.h"
#include "data/instance_types.h"
#include "render/fx_aircraft.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_quad.h"
#include "render/spr_bank.h"
#include "render/view_map.h"
#include "sim/sim.h"
#include "sim/sim_tick.h"
#include "tests/render/render_fixture.h"

namespace {

struct Aircraft : ::testing::Test {
  std::vector<VehicleType> savedTypes;  // the game's loaded types, given back afterwards

  void SetUp() override {
    rendertest::UseDisplay(true);
    view_SetMapExtent(50, 50);  // 2000 x 2000 pixels
    savedTypes = g_units.vehicleTypes;
    g_units.vehicleTypes.assign(56, VehicleType{});
    std::snprintf(g_units.vehicleTypes[55].name, 30, "%s", "Fighter");
    gfx_InitTextureCache();
    gfx_NewDrawList();
    VehicleInstance plane;
    plane.body.vehicleType = 55;
    fx_SetUpAircraft(plane, 1);
    sim_TickState().clock = 100;
    sim_RestoreRunFlags(RunFlags{0, 1});
  }
  void TearDown() override {
    sim_RestoreRunFlags(RunFlags{});
    sim_TickState() = BattleTickState{};
    fx_FreeAircraft();
    gfx_FreeDrawList();
    gfx_FreeTextureCache();
    spr_FreeSpriteBank();
    g_units.vehicleTypes = savedTypes;
    view_SetMapExtent(0, 0);
    dd_Shutdown();
  }
};

TEST_F(Aircraft, TheStrikeIsReleasedAfterTheCountedStepsPlusOne) {
  const ::Aircraft* a = fx_AircraftOf(1);
  ASSERT_NE(a->record, nullptr);
  EXPECT_EQ(a->sound, 101);
  EXPECT_EQ(fx_AircraftSound(50) * 1000 + fx_AircraftSound(7), 103 * 1000 + 102);
  fx_StartAircraftPass(1000, 1000, 1, 32);  // flying east: approach from the west edge
  ASSERT_TRUE(a->active);
  // Start 450 back (x 550), twelve 50-pixel points on the map (550 .. 0), the start one step
  // beyond the first point off it.
  EXPECT_EQ(a->stepsLeft, 13);
  EXPECT_NEAR(a->x, -100, 1);
  EXPECT_GT(a->vx, 45);
  fx_StepAircraft(1);  // until 30 ticks after its start the pass waits
  EXPECT_EQ(a->stepsLeft, 13);
  sim_TickState().clock = 130;
  fx_StartAircraftPass(400, 300, 1, 0);  // while it flies a second pass only moves the target
  EXPECT_EQ(a->targetX * 1000 + a->targetY, 400 * 1000 + 300);
  EXPECT_GT(a->vx, 45);
  for (int i = 0; i < 12; ++i) fx_StepAircraft(1);
  EXPECT_EQ(a->stepsLeft, 1);
  fx_StepAircraft(1);
  EXPECT_EQ(a->stepsLeft, 0);  // released here, about 450 before the first target
  EXPECT_NEAR(a->x, 550, 15);
  // On past the map's far edge and 100 pixels beyond it, the pass ends.
  for (int i = 0; i < 40 && a->active; ++i) fx_StepAircraft(1);
  EXPECT_FALSE(a->active);
  EXPECT_FALSE(a->visible);
  EXPECT_GT(a->x, 2000);
}

}  // namespace
