// The installation's archives and sprite sets: the six archives open and close, the soldier and
// terrain sets load with the frames and sequences the battle draws, the animation rules name
// sequences of the soldier set, and vehicle shadow sets load once per vehicle name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/db.h"
#include "render/spr_anim.h"
#include "render/spr_bank.h"
#include "render/spr_blit.h"
#include "render/zfile.h"
#include "tests/render/render_fixture.h"

namespace {

// Every sequence entry names a facing set, or a frame, that the set holds.
bool SequencesResolve(int32_t slot) {
  for (int32_t i = 0; i < spr_SequenceCount(slot); ++i) {
    SpriteSequence q;
    if (!spr_GetSequence(slot, i, &q) || q.count == 0) return false;
    for (int32_t e = 0; e < q.count; ++e) {
      SpriteFacingSet d;
      SpriteFrame f;
      if ((q.mode & 0x0F) == 2) {
        if (!spr_GetFacingSet(slot, q.Entry(e), &d)) return false;
        for (int32_t k = 0; k < d.count; ++k)
          if (!spr_GetFrame(slot, d.Frame(k), &f)) return false;
      } else if (!spr_GetFrame(slot, q.Entry(e), &f)) {
        return false;
      }
    }
  }
  return true;
}

// Runs in a child process: it changes the working folder to the installation.
TEST(InstalledSpritesDeathTest, ArchivesAndSetsOfTheInstallationLoad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* game = std::getenv("QV5_GAME_DIR");
  const std::string dir = game ? game : "game";
  EXPECT_EXIT(
      {
        rendertest::OpenTexts();
        if (!std::filesystem::exists(dir) || chdir(dir.c_str()) != 0) std::_Exit(9);
        file_InitDirectorySlots();
        file_MakeGameFolders();
        spr_OpenArchives();
        int code = 10;
        if (!g_archiveFT || !g_archiveGuns || !g_archiveTanks || !g_archiveShadows || !g_archiveEffects ||
            !g_archiveWrecks)
          std::_Exit(code);
        spr_LoadBaseSpriteSets();
        SpriteFrame f;
        if (!spr_SlotLoaded(kSoldierSpriteSlot) || spr_FacingSetCount(0) < 8 || !SequencesResolve(0)) std::_Exit(11);
        // Every soldier frame has an outline that takes the caller's colour (the selection's and the
        // outline setting's) and stays unseen without one.
        for (int32_t i = 0; spr_GetFrame(kSoldierSpriteSlot, i, &f); ++i) {
          constexpr uint16_t kMark = 0x7C1F;
          std::vector<uint16_t> with(64 * 64, 0);
          std::vector<uint16_t> without(64 * 64, 0);
          spr_BlitRle(f.rows, 16, 16, f.rowTable, with.data(), 128, kMark);
          spr_BlitRle(f.rows, 16, 16, f.rowTable, without.data(), 128, kNoFillColour);
          if (std::count(with.begin(), with.end(), kMark) < 10 || std::count(without.begin(), without.end(), kMark))
            std::_Exit(19);
        }
        if (!spr_GetFrame(kTerrainSpriteSlot, 63, &f) || !spr_GetFrame(3, 45, &f) || !spr_GetFrame(3, 48, &f) ||
            !spr_GetFrame(3, 415 + 39, &f))
          std::_Exit(12);
        // The lessons' arrow is drawn to be seen: a shape the size of a soldier or more, its tip on
        // the point it marks (the hot spot at the middle of its bottom edge).
        if (!spr_GetFrame(kTerrainSpriteSlot, 164, &f) || f.width < 15 || f.rows < 20 || f.hotY < f.rows - 1 ||
            std::abs(f.hotX - f.width / 2) > 1)
          std::_Exit(20);
        // The installed animation rules name sequences of the installed soldier set.
        spr_LoadAnimationRules();
        if (spr_AnimationRules().empty()) std::_Exit(16);
        for (const AnimationRule& r : spr_AnimationRules())
          if (r.animation < 0 || r.animation >= spr_SequenceCount(0)) std::_Exit(17);
        if (spr_FindAnimation(2, 1, 20, 1) != 1 || spr_FindAnimation(9, 9, 9, 9) < 0) std::_Exit(18);

        g_units.vehicleTypes.assign(2, VehicleType{});
        std::snprintf(g_units.vehicleTypes[0].name, 30, "%s", "Allied medium tank");
        std::snprintf(g_units.vehicleTypes[1].name, 30, "%s", "Axis medium tank");
        VehicleInstance v;
        v.body.vehicleType = 0;
        g_units.vehicles[0].assign(2, v);
        v.body.vehicleType = 1;
        g_units.vehicles[1].assign(1, v);
        v.body.vehicleType = 255;
        g_units.vehicles[1].push_back(v);
        spr_LoadAllVehicleShadows();
        if (g_vehicleSpriteNames.count != 2 || !spr_SlotLoaded(10) || !spr_SlotLoaded(11) || spr_SlotLoaded(12) ||
            spr_FacingSetCount(10) != 1 || !SequencesResolve(10))
          std::_Exit(13);

        spr_CloseAllArchives();
        spr_CloseAllArchives();  // battle end, then shutdown
        if (g_archiveFT || g_archiveShadows || g_archiveWrecks) std::_Exit(14);
        spr_FreeSpriteBank();
        std::_Exit(spr_SlotLoaded(0) || g_vehicleSpriteNames.count ? 15 : 3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
