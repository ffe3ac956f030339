// The packed database container: one codec for the game's loaders and the sample data kit.
#include "data/kdb.h"

#include <zlib.h>

#include <limits>
#include <stdexcept>

#include "base/bytes.h"

const char kKdbHeaderLine[kKdbHeaderSize] = "Packed unit database, format 2, LE.  ";
static_assert(sizeof(kKdbHeaderLine) == kKdbHeaderSize);

namespace {

// deflate never shrinks data by more than about 1032:1; a count whose records could not come out of the
// packed bytes is refused before anything is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;

void PutStream(le::Writer& w, const std::vector<uint8_t>& raw) {
  uLongf packedLen = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(packedLen);
  if (compress(packed.data(), &packedLen, raw.data(), uLong(raw.size())) != Z_OK)
    throw std::runtime_error("zlib compress failed");
  w.U32(uint32_t(packedLen));
  w.Bytes(packed.data(), packedLen);
}

// Reads one packed size and stream and inflates it into exactly want bytes.
KdbStatus GetStream(le::Reader& r, size_t want, std::vector<uint8_t>& out) {
  uint32_t packedLen = r.U32();
  if (!r.Ok()) return KdbStatus::Truncated;
  if (packedLen > r.Left()) return KdbStatus::Truncated;
  if (uint64_t(want) > uint64_t(packedLen) * kMaxInflateRatio + 64) return KdbStatus::BadCount;
  const uint8_t* packed = r.Take(packedLen);
  out.assign(want, 0);
  uLongf got = uLongf(want);
  // A zero-length table still needs a valid (empty) stream; zlib wants a non-null output pointer.
  uint8_t dummy = 0;
  int rc = uncompress(want ? out.data() : &dummy, &got, packed, uLong(packedLen));
  if (rc != Z_OK || got != want) return KdbStatus::Inflate;
  return KdbStatus::Ok;
}

}  // namespace

std::vector<uint8_t> kdb_Encode(const KdbLayout& layout, const KdbFile& file) {
  if (file.count < 0 || file.records.size() != size_t(file.count) * layout.recordSize ||
      (layout.extraSize && file.extra.size() != size_t(file.count) * layout.extraSize))
    throw std::runtime_error("kdb: record bytes do not match the count");
  std::vector<uint8_t> out;
  le::Writer w(out);
  w.Bytes(kKdbHeaderLine, kKdbHeaderSize);
  switch (layout.countWidth) {
    case KdbCount::U8:
      if (file.count > 255) throw std::runtime_error("kdb: count does not fit a byte");
      w.U8(uint8_t(file.count));
      break;
    case KdbCount::I16:
      if (file.count > std::numeric_limits<int16_t>::max()) throw std::runtime_error("kdb: count too large");
      w.I16(int16_t(file.count));
      break;
    case KdbCount::I32:
      w.I32(file.count);
      break;
    case KdbCount::PoolAndRows:
      w.I32(file.poolCount);
      w.I32(file.count);
      break;
  }
  PutStream(w, file.records);
  if (layout.extraSize) PutStream(w, file.extra);
  return out;
}

KdbStatus kdb_Decode(const uint8_t* data, size_t size, const KdbLayout& layout, KdbFile& out) {
  out = KdbFile{};
  le::Reader r(data, size);
  if (!r.Skip(kKdbHeaderSize)) return KdbStatus::Truncated;
  int32_t count = 0;
  switch (layout.countWidth) {
    case KdbCount::U8:
      count = r.U8();
      break;
    case KdbCount::I16:
      count = r.I16();
      break;
    case KdbCount::I32:
      count = r.I32();
      break;
    case KdbCount::PoolAndRows:
      out.poolCount = r.I32();
      count = r.I32();
      if (out.poolCount < 0 || out.poolCount > layout.maxPools) return KdbStatus::BadCount;
      break;
  }
  if (!r.Ok()) return KdbStatus::Truncated;
  if (count < 0 || count > layout.maxCount) return KdbStatus::BadCount;
  out.count = count;
  KdbStatus st = GetStream(r, size_t(count) * layout.recordSize, out.records);
  if (st != KdbStatus::Ok) {
    out.records.clear();
    return st;
  }
  if (layout.extraSize) {
    st = GetStream(r, size_t(count) * layout.extraSize, out.extra);
    if (st != KdbStatus::Ok) {
      out.extra.clear();
      return st == KdbStatus::Inflate ? KdbStatus::ExtraInflate : st;
    }
  }
  return KdbStatus::Ok;
}
