// The sprite bank: sets loaded whole into their slot, frames prepared in place for the blitters.
#include "gen/ids.h"
#include "render/spr_bank.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/bytes.h"
#include "data/db.h"
#include "render/zfile.h"
#include "shell/app.h"
#include "shell/dd.h"
#include "shell/dlg.h"
#include "shell/in.h"
#include "shell/res.h"

// Turns a whole set file into frames, sequences and facing sets that are looked up by slot and
// index. A loader reads the bytes and hands them to spr_InstallSpriteSet, which parses them in a
// scratch slot and moves that into the bank on success; the readers then return copies of its
// records. Those records point into the slot's image, so they last until the slot is refilled or
// freed. Shadow loading first registers a vehicle's type name, whose position picks the slot, so
// spr_FreeSpriteBank empties the bank and the name list together.
VehicleSpriteNames g_vehicleSpriteNames;

namespace {

struct SpriteSlot {
  bool loaded = false;
  std::vector<uint8_t> image;  // the whole set file; frames, sequences and facing sets point into it
  uint16_t frameCount = 0, sequenceCount = 0, facingCount = 0;
  std::vector<SpriteFrame> frames;
  std::vector<SpriteSequence> sequences;
  std::vector<SpriteFacingSet> facings;
};

SpriteSlot g_bank[kSpriteSlots];

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kSpriteSlots; }

bool IsLiteral(uint8_t code) { return code == kRleLiteral || (code >= kRleTint0 && code <= kRleTintLast); }
// These runs are two bytes long, code and count. A literal run also has two bytes of colour for
// each pixel counted.
bool IsCounted(uint8_t code) {
  return code == kRleSkip || code == kRleShadow || code == kRleFill || code == kRleFillOrShadow;
}

// Checks that a row's runs lie inside [p, end) and finish with the end code.
bool RowFits(const uint8_t* p, const uint8_t* end) {
  // An unknown code is stepped over as a single byte, just as PrepareFrame does; the two walks
  // must agree, since the later one has no bounds checks.
  while (p < end) {
    uint8_t code = *p++;
    if (code == kRleEnd) return true;
    if (IsCounted(code) || IsLiteral(code)) {
      if (p >= end) return false;
      size_t n = *p++;
      if (IsLiteral(code)) {
        if (size_t(end - p) < 2 * n) return false;
        p += 2 * n;
      }
    }
  }
  return false;
}

// Prepares one frame in place: record at rec, RLE data of n bytes after its 12-byte header.
// False when its rows do not fit the data.
bool PrepareFrame(uint8_t* rec, uint32_t n, bool is555, SpriteFrame* out) {
  const uint32_t rows = le::U16(rec + 2);
  const int32_t x0 = le::I16(rec + 4), y0 = le::I16(rec + 6);
  uint8_t* table = rec + kSpriteFrameHeaderSize;
  if (uint64_t(rows) * 2 > n) return false;
  uint8_t* data = table + 2 * rows;
  uint8_t* end = table + n;
  for (uint32_t r = 0; r < rows; ++r) {
    uint16_t off = le::U16(table + 2 * r);
    // All rows are checked before any pixel is changed. Offsets count from the end of the row
    // table, not from the frame record.
    if (off != kRleEmptyRow && (off >= end - data || !RowFits(data + off, end))) return false;
  }

  uint32_t lead = 0;  // leading empty rows
  while (lead < rows && le::U16(table + 2 * lead) == kRleEmptyRow) ++lead;
  // Counts the empty rows since the last filled one, so a gap in the middle of a frame is reset to
  // 0 and kept.
  uint32_t trail = 0;  // trailing empty rows
  int32_t margin = 255, widest = 0;
  bool anyRow = false;
  for (uint32_t r = lead; r < rows; ++r) {
    uint16_t off = le::U16(table + 2 * r);
    if (off == kRleEmptyRow) {
      ++trail;
      continue;
    }
    trail = 0;
    anyRow = true;
    int32_t c = 0;
    for (uint8_t* p = data + off;;) {
      uint8_t code = *p++;
      if (code == kRleEnd) break;
      if (!IsCounted(code) && !IsLiteral(code)) continue;  // unknown one-byte code
      uint8_t count = *p++;
      // Only a row's opening run can lower the margin, and a row that opens with anything but a
      // skip makes it 0. Rows opening with skips of 4 and 7 give a margin of 4; the skips then
      // become 0 and 3.
      if (c == 0) margin = code == kRleSkip ? std::min<int32_t>(margin, count) : 0;
      c += count;
      if (IsLiteral(code)) {
        if (!is555)
          for (uint32_t i = 0; i < count; ++i, p += 2) {
            uint16_t px = le::U16(p);
            // Moves red and green up one bit to turn 555 into 565, leaving blue in place and the
            // new low green bit 0: 0x7FFF becomes 0xFFDF. This changes the image itself, so a
            // prepared image must not be prepared again.
            le::PutU16(p, uint16_t(((px & 0xFFE0) << 1) | (px & 0x001F)));
          }
        else
          p += 2 * count;
      }
      widest = std::max(widest, c);
    }
  }
  if (!anyRow) margin = 0;  // a frame of empty rows only: nothing to trim
  if (widest - margin > 0xFFFF) return false;

  // The common left margin comes off every row's first run when that run is a skip.
  if (margin > 0)
    for (uint32_t r = lead; r < rows; ++r) {
      uint16_t off = le::U16(table + 2 * r);
      if (off == kRleEmptyRow) continue;
      uint8_t* p = data + off;
      while (*p != kRleEnd && !IsCounted(*p) && !IsLiteral(*p)) ++p;
      if (*p == kRleSkip) p[1] = uint8_t(p[1] - margin);
    }

  // Kept rows slide forward so the table still ends where the row data starts.
  const uint32_t kept = rows - lead - trail;
  // The blitters find row data at the table's end, so the kept entries must finish there. With 10
  // rows, 2 empty at the top and 3 at the bottom, entries 2 to 6 move to places 5 to 9. The ranges
  // can overlap, hence memmove.
  uint8_t* prepared = table + 2 * (lead + trail);
  if (trail) std::memmove(prepared, table + 2 * lead, 2 * kept);

  // Trimming must not shift the picture against its anchor. With margin 4, widest row 14 and x0 9,
  // the width is 10, hotX is 5 and the bounds run from -5 to 5.
  out->bounds = {margin - x0, int32_t(lead) - y0, widest - x0, int32_t(lead) - y0 + int32_t(kept)};
  out->width = uint16_t(widest - margin);
  out->rows = uint16_t(kept);
  out->hotX = int16_t(x0 - margin);
  out->hotY = int16_t(y0 - int32_t(lead));
  out->rowTable = prepared;
  // The data length at offset 8 stays as it was; Parse has already read it and steps by it to the
  // next frame.
  le::PutU16(rec + 0, out->width);
  le::PutU16(rec + 2, out->rows);
  le::PutI16(rec + 4, out->hotX);
  le::PutI16(rec + 6, out->hotY);
  return true;
}

bool Parse(SpriteSlot& s) {
  uint8_t* b = s.image.data();
  const size_t size = s.image.size();
  if (size < kSpriteSetHeaderSize) return false;
  s.frameCount = le::U16(b + 10);
  s.sequenceCount = le::U16(b + 12);
  s.facingCount = le::U16(b + 14);
  s.frames.assign(s.frameCount, SpriteFrame{});
  s.sequences.assign(s.sequenceCount, SpriteSequence{});
  s.facings.assign(s.facingCount, SpriteFacingSet{});
  const bool is555 = dd_Is555();
  size_t pos = kSpriteSetHeaderSize;
  for (SpriteFrame& f : s.frames) {
    // Each size is compared with the bytes left before pos advances, so pos never passes size and
    // the unsigned subtraction cannot wrap.
    if (size - pos < kSpriteFrameHeaderSize) return false;
    uint32_t n = le::U32(b + pos + 8);
    if (n > size - pos - kSpriteFrameHeaderSize) return false;
    if (!PrepareFrame(b + pos, n, is555, &f)) return false;
    pos += kSpriteFrameHeaderSize + n;
  }
  if (s.sequenceCount == 0 && s.facingCount == 0) return true;  // the counts that follow may be left out
  if (size - pos < 2) return false;
  // The two bytes ahead of the sequences are skipped; the loop relies on the count from the set
  // header.
  pos += 2;
  for (SpriteSequence& q : s.sequences) {
    if (size - pos < kSpriteSequenceHeaderSize) return false;
    q.count = le::U16(b + pos);
    q.mode = b[pos + 2];
    q.motion = b[pos + 3];
    if (size - pos - kSpriteSequenceHeaderSize < 2 * size_t(q.count)) return false;
    q.entries = b + pos + kSpriteSequenceHeaderSize;
    pos += kSpriteSequenceHeaderSize + 2 * size_t(q.count);
  }
  if (s.facingCount == 0) return true;
  if (size - pos < 2) return false;
  pos += 2;
  for (SpriteFacingSet& d : s.facings) {
    if (size - pos < kSpriteFacingHeaderSize) return false;
    d.count = le::U16(b + pos);
    if (size - pos - kSpriteFacingHeaderSize < 2 * size_t(d.count)) return false;
    d.frames = b + pos + kSpriteFacingHeaderSize;
    pos += kSpriteFacingHeaderSize + 2 * size_t(d.count);
  }
  return true;
}

const SpriteSlot* Loaded(int32_t slot) { return ValidSlot(slot) && g_bank[slot].loaded ? &g_bank[slot] : nullptr; }

}  // namespace

bool spr_InstallSpriteSet(int32_t slot, std::vector<uint8_t> image) {
  if (!ValidSlot(slot)) return false;
  // The set is parsed on its own first; a set that does not parse leaves the slot as it was. The
  // parsed records point into the image, whose buffer moves with it.
  SpriteSlot fresh;
  fresh.image = std::move(image);
  if (!Parse(fresh)) return false;
  fresh.loaded = true;
  g_bank[slot] = std::move(fresh);
  return true;
}

bool spr_LoadSpriteSet(DirectoryRef* folder, const char* name, int32_t slot) {
  if (!ValidSlot(slot)) return false;
  GameFile* f = nullptr;
  if (file_New(folder, name, 1, &f) != kFileOk || !f) {
    dlg_FatalError(res_GetString(kTextNoFileObject));
    return false;
  }
  std::vector<uint8_t> image;
  uint8_t head[8];
  uint32_t size = 0;
  // The magic and version are tested on the first eight bytes, then the file is rewound, because
  // the image must include its header.
  bool ok = file_OpenRead(f) == kFileOk && file_Read(f, head, sizeof head) == kFileOk &&
            le::U32(head) == kSpriteSetMagic && le::U32(head + 4) == kSpriteSetVersion &&
            file_GetSize(f, &size) == kFileOk && size > 0 && file_Seek(f, 0) == kFileOk;
  if (ok) {
    image.resize(size);
    ok = file_Read(f, image.data(), size) == kFileOk;
  }
  file_Dispose(f);
  return ok && spr_InstallSpriteSet(slot, std::move(image));
}

bool spr_LoadSpriteSetFrom(ZFile* archive, const char* member, int32_t slot) {
  if (!ValidSlot(slot)) return false;
  uint32_t size = 0;
  GameFile* f = archive ? archive->OpenMember(member, &size) : nullptr;
  if (!f || size == 0) return false;
  std::vector<uint8_t> image(size);
  if (file_Read(f, image.data(), size) != kFileOk) return false;
  return spr_InstallSpriteSet(slot, std::move(image));
}

bool spr_LoadShadowSpriteSet(int32_t slot, const char* member) {
  return spr_LoadSpriteSetFrom(g_archiveShadows, member, slot);
}

void spr_FreeSpriteSet(int32_t slot) {
  if (!ValidSlot(slot) || (!g_bank[slot].loaded && g_bank[slot].image.empty())) return;
  g_bank[slot] = SpriteSlot{};
}

void spr_FreeSpriteBank() {
  for (int32_t i = 0; i < kSpriteSlots; ++i) spr_FreeSpriteSet(i);
  g_vehicleSpriteNames = VehicleSpriteNames{};
}

void spr_LoadBaseSpriteSets() {
  DirectoryRef* graphics = file_GameFolder(kFolderGraphics);
  spr_LoadSpriteSet(graphics, "Soldier", kSoldierSpriteSlot);
  in_PumpWhilePaused();
  spr_LoadSpriteSet(graphics, "Terrain", kTerrainSpriteSlot);
  in_PumpWhilePaused();
}

bool spr_RegisterVehicleSpriteName(const VehicleInstance& vehicle, int32_t* slot) {
  *slot = -1;
  const VehicleType* type = g_units.Vehicle(vehicle.body.vehicleType);
  if (!type) return false;
  // Names are kept to 13 characters; types that agree in those share one set.
  char key[kVehicleSpriteNameSize] = {};
  std::snprintf(key, sizeof key, "%.*s", kVehicleSpriteNameSize - 1, type->name);
  VehicleSpriteNames& r = g_vehicleSpriteNames;
  for (int32_t i = 0; i < r.count; ++i)
    if (std::strcmp(r.names[i], key) == 0) {
      *slot = kFirstVehicleSpriteSlot + i;
      return true;
    }
  // The name array has room for more, but name 56 would land on slot 65, the first wreck slot.
  if (r.count >= kVehicleSpriteNamesUsable) return false;  // no slot left: this vehicle has no sprites
  std::memcpy(r.names[r.count], key, sizeof key);
  *slot = kFirstVehicleSpriteSlot + r.count++;
  // False together with a valid slot tells the caller that the name is new and its set still has
  // to be loaded.
  return false;
}

void spr_LoadAllVehicleShadows() {
  for (int side = 0; side < 2; ++side) {
    for (const VehicleInstance& v : g_units.vehicles[side]) {
      const VehicleType* type = g_units.Vehicle(v.body.vehicleType);
      if (!type) continue;
      int32_t slot = -1;
      // Skips names already registered and vehicles without a slot. A name whose load failed stays
      // registered, so it is not tried again for the next vehicle of that name.
      if (spr_RegisterVehicleSpriteName(v, &slot) || slot < 0) continue;
      char member[64];
      // The member name uses the full type name, not the 13-character key. Where two types share a
      // key, the first one met decides which shadow set both use.
      std::snprintf(member, sizeof member, "%.*s_norm_sh.spr", int(sizeof type->name), type->name);
      spr_LoadShadowSpriteSet(slot, member);
    }
    in_PumpWhilePaused();
  }
}

bool spr_SlotLoaded(int32_t slot) { return Loaded(slot) != nullptr; }
int32_t spr_FrameCount(int32_t slot) { return Loaded(slot) ? g_bank[slot].frameCount : 0; }
int32_t spr_SequenceCount(int32_t slot) { return Loaded(slot) ? g_bank[slot].sequenceCount : 0; }
int32_t spr_FacingSetCount(int32_t slot) { return Loaded(slot) ? g_bank[slot].facingCount : 0; }

// The record is copied out, but its rowTable still points into the slot's image. On failure *out
// is left untouched.
bool spr_GetFrame(int32_t slot, int32_t frame, SpriteFrame* out) {
  const SpriteSlot* s = Loaded(slot);
  if (!s || frame < 0 || frame >= s->frameCount) return false;
  *out = s->frames[size_t(frame)];
  return true;
}

bool spr_GetSequence(int32_t slot, int32_t sequence, SpriteSequence* out) {
  const SpriteSlot* s = Loaded(slot);
  if (!s || sequence < 0 || sequence >= s->sequenceCount) return false;
  *out = s->sequences[size_t(sequence)];
  return true;
}

bool spr_GetFacingSet(int32_t slot, int32_t set, SpriteFacingSet* out) {
  const SpriteSlot* s = Loaded(slot);
  if (!s || set < 0 || set >= s->facingCount) return false;
  *out = s->facings[size_t(set)];
  return true;
}
