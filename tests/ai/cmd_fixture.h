// Test helpers of the computer commander: the AI's small map with a game set-up (a single battle, the
// local player on side 0, so the computer plays side 1) and a game record, the commander reset, and
// teams made with their type's values.
#pragma once
#include <memory>

#include "ai/ai_cmd.h"
#include "ai_fixture.h"
#include "data/game.h"
#include "data/setup.h"
#include "shell/rnd.h"

struct CmdTest : AiTest {
  void SetUp() override {
    AiTest::SetUp();
    if (!game_Setup()) game_CreateSetup();
    saved = *game_Setup();
    game_Setup()->gameKind = 1;
    game_Setup()->localSide = 0;
    game_Setup()->network = 0;
    for (uint8_t& f : game_Setup()->ruleFlags) f = 0;
    savedRecord = std::move(g_game.record);
    g_game.record = std::make_unique<GameRecord>();
    ai_SetSecond(0);
    rnd_SetSeed(4242);
    ai_SectorStats().Clear();
    AiCommander& k = ai_Commander();
    k.computerSide = 1;
    k.otherSide = 0;
  }
  void TearDown() override {
    ai_ResetCommander();
    ai_SectorStats().Clear();
    g_game.record = std::move(savedRecord);
    *game_Setup() = saved;
    AiTest::TearDown();
  }
  // A real team with its strength, members and cohesion set directly.
  static AiTeam* Unit(uint8_t side, int type, int c = 2, int r = 2, int strength = 10, int members = 4,
                      uint8_t cohesive = 1) {
    AiTeam* t = Team(side, c, r, type);
    t->strength[1] = int16_t(strength);
    t->strength[0] = int16_t(strength / 2);
    t->members = int16_t(members);
    t->cohesive = cohesive;
    return t;
  }
  // The next draw of the deterministic generator, without consuming it.
  static int32_t PeekDraw() {
    const int32_t seed = rnd_GetSeed();
    const int32_t r = rnd_Next();
    rnd_SetSeed(seed);
    return r;
  }
  GameSetup saved;
  std::unique_ptr<GameRecord> savedRecord;
};
