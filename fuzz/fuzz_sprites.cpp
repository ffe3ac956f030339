// A loose sprite set file: loaded into a slot of the sprite bank that holds a small set, which a
// file that does not load must leave there, and every frame, sequence and facing set read back; the
// slot is freed after each input.
#include <cstdlib>

#include "fuzz/support.h"
#include "render/spr_bank.h"
#include "render/spr_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  static const std::vector<uint8_t> fixture = [] {
    SpriteSetSource set;
    const uint16_t px[2] = {1, 2};
    const uint8_t codes[2] = {0xFF, 0xFF};
    set.frames.push_back(SpriteFrameSource{2, 1, 1, {spr_EncodeRow(px, codes, 2), {}}});
    return spr_EncodeSpriteSet(set);
  }();
  if (!spr_InstallSpriteSet(0, fixture)) std::abort();
  fuzz::Put("Graphics/Fuzz", data, size);
  if (!spr_LoadSpriteSet(file_GameFolder(kFolderGraphics), "Fuzz", 0)) {
    if (spr_FrameCount(0) != 1) std::abort();  // a set that did not load replaced the one in the slot
  } else {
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
