// A loose sprite set file: loaded into a slot of the sprite bank and every frame, sequence and
// facing set read back; the slot is freed after each input.
#include "fuzz/support.h"
#include "render/spr_bank.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::Put("Graphics/Fuzz", data, size);
  if (spr_LoadSpriteSet(file_GameFolder(kFolderGraphics), "Fuzz", 0)) {
    SpriteFrame frame;
    SpriteSequence sequence;
    SpriteFacingSet facings;
    for (int32_t i = -1; i <= spr_FrameCount(0) && i < 512; ++i) spr_GetFrame(0, i, &frame);
    for (int32_t i = -1; i <= spr_SequenceCount(0) && i < 512; ++i) spr_GetSequence(0, i, &sequence);
    for (int32_t i = -1; i <= spr_FacingSetCount(0) && i < 512; ++i) spr_GetFacingSet(0, i, &facings);
  }
  spr_FreeSpriteSet(0);
  return 0;
}
