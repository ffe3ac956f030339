// Soldier sprites: one animation object per soldier in a table per side, the animations queued on
// it as frame nodes when the soldier's actions change, their stepping by game time with gliding
// moves, hit and death animations, shots and the selection marks.
#pragma once
#include <cstdint>

#include "render/gfx_anim.h"

struct SoldierInstance;
struct TeamInstance;

// Hit animations (by hit type 1, 2, 3, other) and the lying animations that follow them.
inline constexpr int32_t kAnimHitType1 = 85, kAnimHitType2 = 88, kAnimHitType3 = 87, kAnimHitOther = 86;
inline constexpr int32_t kAnimHitLength = 20;
inline constexpr float kAnimLyingLength = 99999.0f;
inline constexpr int32_t kSideCryEvery = 17;  // every 17th animated hit plays a side cry
inline constexpr int32_t kSoundSideCryFirst = 82, kSideCries = 6;
inline constexpr int32_t kSoundCryFirst = 55, kCries = 18;
inline constexpr int32_t kTracerPattern = 3, kTracerColour = 88;

// What the sprites need of other modules; unset entries give nothing (a missing pixel conversion
// leaves the position unchanged, a missing tick fraction is 0).
struct SoldierSpriteHooks {
  bool (*positionToPixel)(int16_t tile, uint8_t element, int32_t* x, int32_t* y) = nullptr;
  float (*tickFraction)() = nullptr;
  // A vehicle crew's action goes to the vehicle's sprite first.
  void (*vehicleFiring)(AnimationObject* sprite, SoldierInstance* soldier, TeamInstance* team, float start,
                        int32_t slot) = nullptr;
  // Shots: the firing flash, the flame jet, and whether the flash and the plain tracer are shown to
  // this player.
  void (*shotEffect)(int32_t muzzle, int32_t facing, int32_t x, int32_t y) = nullptr;
  void (*flameJet)(AnimationObject* sprite, float angle, int32_t length) = nullptr;
  bool (*shotFlashShown)(const SoldierInstance& soldier) = nullptr;
  bool (*tracerShown)(const SoldierInstance& soldier) = nullptr;
  // Sounds at a map pixel; unset, they go to the sound thread.
  void (*playAt)(int32_t type, int32_t x, int32_t y) = nullptr;
  void (*playSideAt)(int32_t type, int32_t side, int32_t x, int32_t y) = nullptr;
};
void spr_SetSoldierSpriteHooks(const SoldierSpriteHooks& hooks);

SpriteObjectTable* spr_SoldierSpriteTable();
void spr_InitSoldierSprites();    // empty table, both counts 0
void spr_CreateSoldierSprites();  // battle start: both sides' soldiers
// Null when the index is not below the side's soldier count.
AnimationObject* spr_GetSoldierSprite(int32_t index, int32_t side);
// A frame node for the soldier's animation, or null when the sequence does not exist.
FrameNode* spr_StartAnimation(SoldierInstance* soldier, int32_t animation, int32_t startX, int32_t startY,
                              float startTime, float endTime, bool glide, bool bodySlot);
void spr_RepickTeamAnimations(TeamInstance* team);
void spr_StepAllSoldierSprites();
void spr_StepSoldierSprite(AnimationObject* sprite);
void spr_OnSoldierActionChanged(int32_t index, int32_t side, float startTime, int32_t slot);
void spr_StartSoldierHitAnimation(SoldierInstance* soldier, int32_t outcome, float startTime, int32_t hitType);
void spr_ShowSoldierShot(AnimationObject* sprite, SoldierInstance* soldier);
void spr_SelectTeamSoldiers(const TeamInstance* team);
void spr_ClearSoldierSelection();
void spr_MarkTeamSoldiers(const TeamInstance* team, bool on);
void spr_FreeSoldierSprites();  // the rule list and the table (objects go back to their pool first)
void spr_ResetHitCounter();     // the counter of animated hits (program run)
