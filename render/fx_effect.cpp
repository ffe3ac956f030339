// Effects and flame jets.
#include "render/fx_effect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "map/map.h"
#include "render/view_coords.h"
#include "render/gfx_drawlist.h"
#include "render/gfx_quad.h"
#include "render/gfx_surface.h"
#include "render/view_map.h"
#include "render/zfile.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/res.h"
#include "sim/sim_effect.h"
#include "sim/sim_tick.h"

namespace {

// Plays table-driven effects and flame-thrower jets. fx_LoadEffectTable fills g_fx with the kinds
// and a pool of instances; a spawn takes an instance from the free list, loads missing sprites,
// links it into one of three layers and then spawns the kind's follow-ups at the same spot.
// fx_UpdateAndDrawEffects ages and draws the instances and returns finished ones to the pool.
// Without a loaded table, spawns and updates do nothing. Jets live apart in a fixed slot array,
// stepped through three states by frame number and queued as quads.
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// An instance is either on the free list or in one layer, both chained through its next field.
// Instances hold bare pointers to the sprites owned here, so the sprites must outlive them. The
// raw bytes stay because descriptors are decoded when a sprite is first needed.
struct EffectTable {
  bool loaded = false;
  std::vector<uint8_t> bytes;
  EffectKind kinds[kEffectKinds];
  EffectInstance* layers[kEffectLayers] = {};
  std::unique_ptr<EffectSprite> sprites[kEffectDescriptors];
  std::unique_ptr<EffectInstance[]> pool;
  EffectInstance* free = nullptr;
  int32_t live = 0;
};
EffectTable g_fx;

FlameJet g_jets[kFlameJetSlots];
int32_t g_jetCount = 0;

void Fatal(int32_t text, const char* name) {
  char line[512];
  if (name)
    std::snprintf(line, sizeof line, res_GetString(text), name);
  else
    std::snprintf(line, sizeof line, "%s", res_GetString(text));
  dlg_FatalError(line);
}

void MakePool() {
  g_fx.pool = std::make_unique<EffectInstance[]>(kEffectInstanceRoom);
  g_fx.free = nullptr;
  for (int32_t i = kEffectInstanceRoom - 1; i >= 0; --i) {
    g_fx.pool[size_t(i)].next = g_fx.free;
    g_fx.free = &g_fx.pool[size_t(i)];
  }
  for (auto& head : g_fx.layers) head = nullptr;
  g_fx.live = 0;
}

// Loads descriptor i's sprite unless it is loaded; false after a fatal error.
bool LoadSprite(int32_t i) {
  if (i < 0 || i >= kEffectDescriptors || g_fx.sprites[i]) return true;
  auto sprite = std::make_unique<EffectSprite>();
  // The descriptor has to come first: fx_DecodeEffectSprite checks its frame sizes against the
  // file's data.
  fx_DecodeDescriptor(g_fx.bytes.data() + kEffectDescriptorsAt + size_t(i) * kEffectDescriptorSize,
                      &sprite->descriptor);
  sprite->name = sprite->descriptor.name;
  sprite->is555 = dd_Is555() ? 1 : 0;
  uint32_t size = 0;
  GameFile* f = g_archiveEffects ? g_archiveEffects->OpenMember(sprite->name.c_str(), &size) : nullptr;
  std::vector<uint8_t> bytes(size);
  const bool read = f && size > 0 && file_Read(f, bytes.data(), size) == kFileOk;
  if (!read || !fx_DecodeEffectSprite(bytes.data(), bytes.size(), sprite.get())) {
    Fatal(kTextEffectSpriteBad, sprite->name.c_str());
    return false;
  }
  // Stored once fully decoded, so a failed load leaves the slot empty and the next request tries
  // again.
  g_fx.sprites[i] = std::move(sprite);
  return true;
}

bool LoadKindSprites(int32_t kind) {
  const EffectKind& k = g_fx.kinds[kind];
  for (int32_t s = 0; s < k.count; ++s)
    if (!LoadSprite(k.sprites[s])) return false;
  return true;
}

EffectSprite* SpriteOf(int32_t index) {
  return index >= 0 && index < kEffectDescriptors ? g_fx.sprites[index].get() : nullptr;
}

bool SpriteHolds(const EffectSprite* s) { return s && s->descriptor.hold; }

// Follow-ups stop at a depth of 8, and a kind already in the chain is not started again.
void Spawn(int32_t kind, int32_t x, int32_t y, int32_t start, int32_t duration, int32_t strength, int32_t depth,
           const int32_t* chain) {
  // Past this line depth is below kEffectFollowUpDepth, which keeps the write to next[depth]
  // inside its array.
  if (!g_fx.loaded || kind < 0 || kind >= kEffectKinds || depth >= kEffectFollowUpDepth) return;
  for (int32_t i = 0; i < depth; ++i)
    if (chain[i] == kind) return;
  // The follow-ups then come from the thick kind and inherit the duration of 400.
  if (kind == kFxSmoke && strength > 1) kind = kFxThickSmoke, duration = 400;
  if (!LoadKindSprites(kind)) return;
  const EffectKind& k = g_fx.kinds[kind];
  // With the pool empty this effect is dropped without notice, yet its follow-ups are still tried.
  if (EffectInstance* e = g_fx.free) {
    g_fx.free = e->next;
    *e = EffectInstance{};
    e->x = x, e->y = y;
    e->start = float(start);
    e->end = float(start + duration);
    e->duration = float(duration);
    for (int32_t s = 0; s < k.count; ++s) {
      EffectSprite* sprite = SpriteOf(k.sprites[s]);
      if (sprite) e->sprites[e->count++] = sprite;
    }
    e->newSprite = 1;
    e->done = e->count == 0;
    // Hold switches off the time limit in Advance: the sprite ends by its frame count, and a
    // looping one plays on until removed. A start of -1 forces this for the whole sequence.
    e->hold = e->count > 0 && (SpriteHolds(e->sprites[0]) || e->start == -1.0f);
    // Classes 0 to 2 go to layer 0, 3 to 5 to layer 1, and the rest, negative ones included, to
    // layer 2.
    const int32_t layer = k.cls >= 0 && k.cls <= 2 ? 0 : k.cls >= 3 && k.cls <= 5 ? 1 : 2;
    // Linked in at the head, so newer effects are drawn before older ones of their layer.
    e->next = g_fx.layers[layer];
    g_fx.layers[layer] = e;
    ++g_fx.live;
  }
  int32_t next[kEffectFollowUpDepth];
  std::copy(chain, chain + depth, next);
  next[depth] = kind;
  for (int32_t f : k.followUps)
    if (f != -1) Spawn(f, x, y, start, duration, strength, depth + 1, next);
}

void NextSprite(EffectInstance* e) {
  ++e->current;
  e->newSprite = 1;
  e->frameCounter = 0;
  // elapsed covers the whole effect and is not reset, so lastTime becomes the new base for
  // counting this sprite's frames.
  e->lastTime = int32_t(e->elapsed);
  if (e->current >= e->count) {
    e->done = 1;
    return;
  }
  e->hold = SpriteHolds(e->sprites[e->current]) || e->start == -1.0f;
}

void Advance(EffectInstance* e, Surface* surface, int32_t clock, float tickFraction) {
  if (e->done) return;
  e->elapsed += tickFraction;
  if (!e->hold && (e->elapsed >= e->duration || float(clock) >= e->end)) {
    NextSprite(e);
    if (e->done) return;
  }
  EffectSprite* s = e->sprites[e->current];
  // A new sprite shows frame 0 on its first update; counting starts with the next one.
  if (!e->newSprite) {
    // The rate is per second at ten ticks a second: rate 15 with 2 ticks since lastTime gives 15 *
    // 0.1 * 2 = 3 frames. Less than a whole frame leaves lastTime alone, so the time goes on
    // adding up.
    const int32_t frames = int32_t(float(s->descriptor.rate) * 0.1f * (e->elapsed - float(e->lastTime)));
    if (frames >= 1) e->frameCounter += frames, e->lastTime = int32_t(e->elapsed);
  }
  // currentFrame belongs to the sprite, which several instances may share, so it is set anew
  // before the draw.
  s->currentFrame = e->frameCounter;
  const int32_t count = s->descriptor.frameCount;
  if (e->frameCounter >= count) {
    if (s->descriptor.loop && count > 0) {
      // A counter of 9 with 4 frames shows frame 1.
      s->currentFrame = e->frameCounter % count;
    } else {
      NextSprite(e);
      if (e->done) return;
      s = e->sprites[e->current];
      s->currentFrame = 0;
      // A following sprite that has no frames and does not loop ends the effect, even if more
      // sprites come after it.
      if (s->descriptor.frameCount <= 0 && !s->descriptor.loop) {
        e->done = 1;
        return;
      }
    }
  }
  if (surface) s->Draw(surface, e->x, e->y);
  e->newSprite = 0;
}

void FreeJet(FlameJet& j) {
  gfx_FreeTexturedQuad(j.quad);
  j = FlameJet{};
}

}  // namespace

// ---- Records ----

void fx_DecodeDescriptor(const uint8_t* b, EffectDescriptor* d) {
  std::memcpy(d->name, b, 28);
  d->name[28] = '\0';
  d->rate = I32(b + 28);
  d->frameCount = std::clamp(I32(b + 32), 0, kEffectMaxFrames);
  // The origins fill bytes 44 to 571 (66 pairs of 8 bytes) and the sizes 572 to 1083, which puts
  // the flags at 1084.
  for (int i = 0; i < 66; ++i) d->origin[i][0] = I32(b + 44 + 8 * i), d->origin[i][1] = I32(b + 48 + 8 * i);
  for (int i = 0; i < kEffectMaxFrames; ++i) d->size[i][0] = I32(b + 572 + 8 * i), d->size[i][1] = I32(b + 576 + 8 * i);
  d->loop = b[1084];
  d->hold = b[1085];
}

void fx_EncodeDescriptor(const EffectDescriptor& d, uint8_t* b) {
  std::memset(b, 0, kEffectDescriptorSize);
  std::memcpy(b, d.name, std::min<size_t>(std::strlen(d.name), 27));
  Put32(b + 28, uint32_t(d.rate));
  Put32(b + 32, uint32_t(d.frameCount));
  for (int i = 0; i < 66; ++i)
    Put32(b + 44 + 8 * i, uint32_t(d.origin[i][0])), Put32(b + 48 + 8 * i, uint32_t(d.origin[i][1]));
  for (int i = 0; i < kEffectMaxFrames; ++i)
    Put32(b + 572 + 8 * i, uint32_t(d.size[i][0])), Put32(b + 576 + 8 * i, uint32_t(d.size[i][1]));
  b[1084] = d.loop;
  b[1085] = d.hold;
}

void fx_DecodeKind(const uint8_t* b, EffectKind* k) {
  k->cls = I32(b);
  k->count = std::clamp(I32(b + 4), 0, kEffectSpritesPerKind);
  for (int i = 0; i < kEffectSpritesPerKind; ++i) k->sprites[i] = I32(b + 8 + 4 * i);
  for (int i = 0; i < kEffectFollowUps; ++i) {
    k->followUps[i] = I32(b + 40 + 4 * i);
    // Numbers outside the table become -1, so Spawn skips them with one test.
    if (k->followUps[i] < -1 || k->followUps[i] >= kEffectKinds) k->followUps[i] = -1;
  }
}

void fx_EncodeKind(const EffectKind& k, uint8_t* b) {
  Put32(b, uint32_t(k.cls));
  Put32(b + 4, uint32_t(k.count));
  for (int i = 0; i < kEffectSpritesPerKind; ++i) Put32(b + 8 + 4 * i, uint32_t(k.sprites[i]));
  for (int i = 0; i < kEffectFollowUps; ++i) Put32(b + 40 + 4 * i, uint32_t(k.followUps[i]));
}

bool fx_DecodeEffectSprite(const uint8_t* bytes, size_t size, EffectSprite* out) {
  if (!bytes || size < 12 || U32(bytes) != kEffectSpriteMagic) return false;
  const uint32_t dataSize = U32(bytes + 4), n = U32(bytes + 8);
  // Summed in 64 bits so that a huge dataSize cannot wrap round. Two frames and 100 data bytes
  // need 12 + 8 + 100 = 120.
  if (n > uint32_t(kEffectMaxFrames) || 12 + uint64_t(n) * 4 + dataSize > size) return false;
  out->dataSize = dataSize;
  out->frameOffsets.resize(n);
  for (uint32_t i = 0; i < n; ++i) out->frameOffsets[i] = U32(bytes + 12 + 4 * i);
  const uint8_t* data = bytes + 12 + size_t(n) * 4;
  out->data.assign(data, data + dataSize);
  // Frames the descriptor names must lie inside the data.
  const EffectDescriptor& d = out->descriptor;
  if (uint32_t(d.frameCount) > n) return false;
  for (int32_t f = 0; f < d.frameCount; ++f) {
    // A frame of 10 by 5 pixels needs 200 bytes, so at offset 100 the data must be at least 300
    // long.
    const int64_t w = d.size[f][0], h = d.size[f][1];
    const uint64_t at = out->frameOffsets[size_t(f)];
    // Compared without overflow: the sizes come from the table and may be as large as 2^31 each.
    if (w < 0 || h < 0 || at > dataSize || uint64_t(w) * uint64_t(h) > (dataSize - at) / 4) return false;
  }
  return true;
}

std::vector<uint8_t> fx_EncodeEffectSprite(const std::vector<std::vector<uint32_t>>& frames) {
  // Two frames of 3 and 2 pixels give 20 data bytes, offsets 0 and 12, and a file of 12 + 8 + 20 =
  // 40 bytes.
  size_t data = 0;
  for (const auto& f : frames) data += f.size() * 4;
  std::vector<uint8_t> out(12 + frames.size() * 4 + data);
  Put32(out.data(), kEffectSpriteMagic);
  Put32(out.data() + 4, uint32_t(data));
  Put32(out.data() + 8, uint32_t(frames.size()));
  size_t at = 0;
  uint8_t* base = out.data() + 12 + frames.size() * 4;
  for (size_t i = 0; i < frames.size(); ++i) {
    Put32(out.data() + 12 + 4 * i, uint32_t(at));
    for (uint32_t p : frames[i]) Put32(base + at, p), at += 4;
  }
  return out;
}

void EffectSprite::Draw(Surface* surface, int32_t x, int32_t y) const {
  const int32_t f = currentFrame;
  if (f < 0 || f >= descriptor.frameCount || size_t(f) >= frameOffsets.size()) return;
  TerrainImage image;
  image.originX = descriptor.origin[f][0];
  image.originY = descriptor.origin[f][1];
  image.width = descriptor.size[f][0];
  image.height = descriptor.size[f][1];
  image.pixels = data.data() + frameOffsets[size_t(f)];
  int32_t sx = 0, sy = 0;
  view_MapToScreen(x, y, &sx, &sy);
  view_BlitTerrainImage(surface, sx, sy, image);
}

// ---- Table ----

bool fx_LoadEffectTable() {
  // The table is read before the one loaded is freed, so that one that does not read leaves it.
  uint32_t size = 0;
  GameFile* f = g_archiveEffects ? g_archiveEffects->OpenMember(kEffectTableMember, &size) : nullptr;
  std::vector<uint8_t> bytes(size_t(kEffectTableSize), 0);
  if (!f || size < uint32_t(kEffectTableSize) || file_Read(f, bytes.data(), kEffectTableSize) != kFileOk) {
    Fatal(kTextEffectTableUnreadable, nullptr);
    return false;
  }
  // This also clears g_fx.bytes, so it must run before the new bytes are moved in.
  fx_FreeEffectTable();
  g_fx.bytes = std::move(bytes);
  // The kinds take 64 * 52 = 3328 bytes from 12 up to 3340, where 128 descriptors of 1088 bytes
  // run to the table's end at 142604.
  for (int32_t k = 0; k < kEffectKinds; ++k)
    fx_DecodeKind(g_fx.bytes.data() + kEffectKindsAt + size_t(k) * kEffectKindSize, &g_fx.kinds[k]);
  MakePool();
  g_fx.loaded = true;
  return true;
}

bool fx_PreloadEffectSprites() {
  if (!g_fx.loaded) return false;
  for (int32_t k = 0; k < kEffectKindsUsed; ++k)
    if (!LoadKindSprites(k)) return false;
  return true;
}

bool fx_EffectTableLoaded() { return g_fx.loaded; }

void fx_FreeEffectTable() {
  // Must run while the pool still exists, because it walks the pool's records.
  fx_RemoveEffects(true);
  for (auto& s : g_fx.sprites) s.reset();
  g_fx.pool.reset();
  g_fx.free = nullptr;
  for (auto& head : g_fx.layers) head = nullptr;
  g_fx.live = 0;
  g_fx.bytes.clear();
  g_fx.loaded = false;
}

const EffectKind* fx_Kind(int32_t kind) {
  return g_fx.loaded && kind >= 0 && kind < kEffectKinds ? &g_fx.kinds[kind] : nullptr;
}

void fx_SpawnEffect(int32_t kind, int32_t x, int32_t y, int32_t start, int32_t duration, int32_t strength) {
  Spawn(kind, x, y, start, duration, strength, 0, nullptr);
}

void fx_UpdateAndDrawEffects(Surface* surface, int32_t clock, float tickFraction) {
  if (!g_fx.loaded) return;
  for (EffectInstance* head : g_fx.layers)
    for (EffectInstance* e = head; e; e = e->next) Advance(e, surface, clock, tickFraction);
  // Removal waits until the walk is over, because returning a record to the free list overwrites
  // the next field the loop follows.
  fx_RemoveEffects(false);
}

void fx_RemoveEffects(bool all) {
  for (EffectInstance*& head : g_fx.layers) {
    // at points to the link that leads to e, so the head and later records unlink alike. It moves
    // on only when the record stays.
    EffectInstance** at = &head;
    while (*at) {
      EffectInstance* e = *at;
      if (all || e->done) {
        *at = e->next;
        e->next = g_fx.free;
        g_fx.free = e;
        --g_fx.live;
      } else {
        at = &e->next;
      }
    }
  }
}

int32_t fx_LiveEffectCount() { return g_fx.live; }
const EffectInstance* fx_LayerHead(int32_t layer) {
  return layer >= 0 && layer < kEffectLayers ? g_fx.layers[layer] : nullptr;
}

// The facing is not checked. The flash and burst blocks start eight kinds apart: a gun flash with
// facing 3 gives 11 + 3 = 14, while facing 8 would reach the rifle flashes at 19.
void fx_SpawnShotEffect(int32_t x, int32_t y, int32_t facing, int32_t shotKind) {
  int32_t kind = facing;
  if (shotKind == 0 || shotKind == 1)
    kind = kFxRifleFlash + facing;
  else if (shotKind == 5)
    kind = kFxGunFlash + facing;
  else if (shotKind == 6)
    kind = kFxFlameBurst;
  else if (shotKind == 7)
    kind = kFxBurst + facing;
  fx_SpawnEffect(kind, x, y, -1, -1, 0);
}

void fx_ShowMapEffect(int32_t n) {
  if (n < 0 || n >= kTimedMapEffects) return;
  const TimedMapEffect& e = g_timedMapEffects[n];
  if (e.tile < 0) return;
  int32_t x = 0, y = 0;
  map_PositionToPixel(e.tile, int8_t(e.element), &x, &y);
  // The effect runs from now for its lifetime. Smoke passes its size as strength, so above 1 Spawn
  // uses thick smoke and a duration of 400 instead.
  const int32_t clock = sim_TickState().clock;
  if (e.burning)
    fx_SpawnEffect(kFxFire, x, y, clock, e.lifetime, 0);
  else
    fx_SpawnEffect(kFxSmoke, x, y, clock, e.lifetime, e.size);
}

// ---- Flame jets ----

void fx_ResetFlameJets() {
  for (FlameJet& j : g_jets) FreeJet(j);
  g_jetCount = 0;
}

namespace {
void (*g_jetSender)(int32_t, int32_t, float, int32_t) = nullptr;
}  // namespace

void fx_SetFlameJetSender(void (*send)(int32_t, int32_t, float, int32_t)) { g_jetSender = send; }

void fx_StartFlameJet(int32_t x, int32_t y, float angle, int32_t length) {
  // Reported before a slot is looked for, so the sender hears of the jet even when none is free
  // here.
  if (g_jetSender) g_jetSender(x, y, angle, length);
  for (int32_t i = 0; i < kFlameJetSlots; ++i) {
    FlameJet& j = g_jets[i];
    if (j.state != -1) continue;
    j.quad = gfx_NewTexturedQuad(kTextureFlameBase, kTexFlame);
    j.x = x, j.y = y;
    j.angle = angle + 3.14159265f / 2;
    j.length = int16_t(length);
    j.state = 0;
    j.firstFrame = 0, j.lastFrame = 3, j.frame = 0;
    g_jetCount = std::max(g_jetCount, i + 1);
    return;
  }
}

void fx_StepFlameJets() {
  for (int32_t i = 0; i < g_jetCount; ++i) {
    FlameJet& j = g_jets[i];
    if (j.state == -1) continue;
    // Frames 0 to 3 are the start, 4 to 16 the burning and 17 to 19 the dying; the twentieth step
    // after the start frees the jet.
    if (++j.frame > int16_t(j.lastFrame)) {
      if (j.state == 0) {
        j.state = 1, j.firstFrame = 4, j.lastFrame = 16, j.frame = 4;
      } else if (j.state == 1) {
        j.state = 2, j.firstFrame = 17, j.lastFrame = 19, j.frame = 17;
      } else {
        FreeJet(j);
        // Lower slots may already be free, so the count is a loop bound and the loops still test
        // state.
        if (i == g_jetCount - 1) --g_jetCount;
        continue;
      }
    }
    gfx_SetQuadTexture(j.quad, kTextureFlameBase + j.frame, kTexFlame, false);
  }
}

void fx_QueueFlameJets() {
  for (int32_t i = 0; i < g_jetCount; ++i) {
    FlameJet& j = g_jets[i];
    if (j.state == -1 || !j.quad) continue;
    j.quad->scaleX = 1.0f;
    // A length of 100 is the unscaled height; 150 gives 1.5.
    j.quad->scaleY = float(j.length) * 0.01f;
    gfx_QueueTexturedQuad(j.quad, 6, j.x, j.y, j.angle, 0);
  }
}

const FlameJet* fx_FlameJet(int32_t slot) { return slot >= 0 && slot < kFlameJetSlots ? &g_jets[slot] : nullptr; }
int32_t fx_FlameJetCount() { return g_jetCount; }
