// The effect table "FXData.fx" (first byte even: every kind and descriptor of a table made of the
// bytes, zero-filled to its size, decoded) or an effect sprite (odd: a descriptor of 1,088 bytes,
// then the sprite file), with every frame the descriptor names read at both ends.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/fx_effect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 24)) return 0;
  uint32_t sum = 0;
  if ((data[0] & 1) == 0) {
    std::vector<uint8_t> table(size_t(kEffectTableSize), 0);
    std::memcpy(table.data(), data + 1, std::min(size - 1, table.size()));
    for (int32_t k = 0; k < kEffectKinds; ++k) {
      EffectKind kind;
      fx_DecodeKind(table.data() + kEffectKindsAt + size_t(k) * kEffectKindSize, &kind);
      if (kind.count < 0 || kind.count > kEffectSpritesPerKind) std::abort();
      for (int32_t f : kind.followUps)
        if (f < -1 || f >= kEffectKinds) std::abort();
    }
    for (int32_t i = 0; i < kEffectDescriptors; ++i) {
      EffectDescriptor d;
      fx_DecodeDescriptor(table.data() + kEffectDescriptorsAt + size_t(i) * kEffectDescriptorSize, &d);
      if (d.frameCount < 0 || d.frameCount > kEffectMaxFrames || std::strlen(d.name) > 28) std::abort();
    }
  } else {
    std::vector<uint8_t> descriptor(size_t(kEffectDescriptorSize), 0);
    const size_t head = std::min(size - 1, descriptor.size());
    std::memcpy(descriptor.data(), data + 1, head);
    EffectSprite sprite;
    fx_DecodeDescriptor(descriptor.data(), &sprite.descriptor);
    if (!fx_DecodeEffectSprite(data + 1 + head, size - 1 - head, &sprite)) return 0;
    const EffectDescriptor& d = sprite.descriptor;
    for (int32_t f = 0; f < d.frameCount; ++f) {
      const size_t at = sprite.frameOffsets.at(size_t(f)), bytes = size_t(d.size[f][0]) * size_t(d.size[f][1]) * 4;
      if (bytes == 0) continue;
      if (at + bytes > sprite.data.size()) std::abort();  // a frame said to fit lies outside the data
      sum += sprite.data[at] + sprite.data[at + bytes - 1];
    }
  }
  return int(sum & 0);
}
