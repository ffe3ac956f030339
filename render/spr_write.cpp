// Writers of SPRI sprite sets and ".kzp" archives, field by field, little-endian.
#include "render/spr_write.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"
#include "render/spr_bank.h"
#include "render/zfile.h"

// Turns sprite frames, sequences and facing sets, or named byte blocks, into file images held in
// memory. A row packed by spr_EncodeRow can serve directly as one of the frame rows that
// spr_EncodeSpriteSet copies unchanged. The counts in the header are written again before the
// sequences and the facing sets, so each pair must agree.
std::vector<uint8_t> spr_EncodeSpriteSet(const SpriteSetSource& set) {
  std::vector<uint8_t> out;
  le::Writer w(out);
  w.U32(kSpriteSetMagic);
  w.U32(set.version);
  w.U16(0);
  w.U16(uint16_t(set.frames.size()));
  w.U16(uint16_t(set.sequences.size()));
  w.U16(uint16_t(set.facingSets.size()));
  w.U16(0);
  w.U16(0);
  for (const SpriteFrameSource& f : set.frames) {
    std::vector<uint8_t> table, data;
    for (const std::vector<uint8_t>& row : f.rows) {
      // Offsets count from the end of the row table, and their 16 bits limit a frame's row data.
      uint16_t off = row.empty() ? kRleEmptyRow : uint16_t(data.size());
      table.push_back(uint8_t(off));
      table.push_back(uint8_t(off >> 8));
      data.insert(data.end(), row.begin(), row.end());
    }
    w.U16(f.width);
    w.U16(uint16_t(f.rows.size()));
    w.I16(f.hotX);
    w.I16(f.hotY);
    // The size covers table and data: three rows holding 5 bytes in all give 6 + 5 = 11.
    w.U32(uint32_t(table.size() + data.size()));
    w.Bytes(table.data(), table.size());
    w.Bytes(data.data(), data.size());
  }
  w.U16(uint16_t(set.sequences.size()));
  for (const SpriteSequenceSource& q : set.sequences) {
    w.U16(uint16_t(q.entries.size()));
    w.U8(q.mode);
    w.U8(q.motion);
    w.U32(0);
    for (uint16_t e : q.entries) w.U16(e);
  }
  w.U16(uint16_t(set.facingSets.size()));
  for (const std::vector<uint16_t>& d : set.facingSets) {
    w.U16(uint16_t(d.size()));
    w.U32(0);
    for (uint16_t e : d) w.U16(e);
  }
  return out;
}

std::vector<uint8_t> spr_EncodeRow(const uint16_t* pixels, const uint8_t* codes, int32_t count) {
  std::vector<uint8_t> out;
  int32_t end = count;
  while (end > 0 && codes[end - 1] == kRleSkip) --end;
  if (end == 0) return out;
  for (int32_t i = 0; i < end;) {
    const uint8_t code = codes[i];
    // The length is stored in one byte, so 300 equal codes become runs of 255 and 45.
    int32_t n = 1;
    while (i + n < end && n < 255 && codes[i + n] == code) ++n;
    out.push_back(code);
    out.push_back(uint8_t(n));
    // Only these codes carry pixels, low byte first; two literal pixels take 2 + 4 = 6 bytes,
    // while other runs take 2.
    if (code == kRleLiteral || (code >= kRleTint0 && code <= kRleTintLast))
      for (int32_t k = 0; k < n; ++k) {
        out.push_back(uint8_t(pixels[i + k]));
        out.push_back(uint8_t(pixels[i + k] >> 8));
      }
    i += n;
  }
  out.push_back(kRleEnd);
  return out;
}

std::vector<uint8_t> zfile_EncodeArchive(const std::vector<ArchiveMember>& members) {
  std::vector<uint8_t> out;
  le::Writer w(out);
  w.U32(uint32_t(members.size()));
  // Member offsets count from the start of the archive, so the first lies just past the directory.
  uint32_t offset = kZFileCountSize + uint32_t(members.size()) * kZFileEntrySize;
  for (const ArchiveMember& m : members) {
    uint8_t name[kZFileNameSize] = {};
    // Longer names are cut so that the last byte stays zero.
    std::memcpy(name, m.name.data(), std::min<size_t>(m.name.size(), kZFileNameSize - 1));
    w.Bytes(name, sizeof name);
    w.U32(offset);
    w.U32(uint32_t(m.bytes.size()));
    offset += uint32_t(m.bytes.size());
  }
  // The bytes must follow in directory order, or the offsets summed above would point at the wrong
  // member.
  for (const ArchiveMember& m : members) w.Bytes(m.bytes.data(), m.bytes.size());
  return out;
}
