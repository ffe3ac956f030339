// Byte-order field access for records that cross a file or the wire: little-endian (le, the files and
// most records) and network order (be, the game protocol's fields).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace le {

inline uint8_t U8(const uint8_t* p) { return p[0]; }
inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t I16(const uint8_t* p) { return int16_t(U16(p)); }
inline uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }

inline void PutU8(uint8_t* p, uint8_t v) { p[0] = v; }
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutI16(uint8_t* p, int16_t v) { PutU16(p, uint16_t(v)); }
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, uint32_t(v)); }

// Field-by-field codec of a fixed-size record: one Fields(io, record) function, written once per record
// layout, either reads (FieldIn) or writes (FieldOut) every field at its offset.
struct FieldIn {
  const uint8_t* p;
  size_t size;
  void U8(size_t o, uint8_t& v) const { v = p[o]; }
  void I8(size_t o, int8_t& v) const { v = int8_t(p[o]); }
  void I16(size_t o, int16_t& v) const { v = le::I16(p + o); }
  void U16(size_t o, uint16_t& v) const { v = le::U16(p + o); }
  void I32(size_t o, int32_t& v) const { v = le::I32(p + o); }
  void U32(size_t o, uint32_t& v) const { v = le::U32(p + o); }
  // Widened field: an i16 in the bytes, an i32 in memory.
  void I16as32(size_t o, int32_t& v) const { v = le::I16(p + o); }
  void Raw(size_t o, void* v, size_t n) const { std::memcpy(v, p + o, n); }
  // A text of n bytes; the in-memory copy has one byte more so it is always terminated.
  template <size_t N>
  void Text(size_t o, char (&s)[N]) const {
    std::memcpy(s, p + o, N - 1);
    s[N - 1] = 0;
  }
};

struct FieldOut {
  uint8_t* p;
  size_t size;
  void U8(size_t o, const uint8_t& v) const { p[o] = v; }
  void I8(size_t o, const int8_t& v) const { p[o] = uint8_t(v); }
  void I16(size_t o, const int16_t& v) const { PutI16(p + o, v); }
  void U16(size_t o, const uint16_t& v) const { PutU16(p + o, v); }
  void I32(size_t o, const int32_t& v) const { PutI32(p + o, v); }
  void U32(size_t o, const uint32_t& v) const { PutU32(p + o, v); }
  void I16as32(size_t o, const int32_t& v) const { PutI16(p + o, int16_t(v)); }
  void Raw(size_t o, const void* v, size_t n) const { std::memcpy(p + o, v, n); }
  template <size_t N>
  void Text(size_t o, const char (&s)[N]) const {
    std::memcpy(p + o, s, N - 1);
  }
};

// Sequential writer over a growing byte vector.
class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(v); }
  void I8(int8_t v) { out_.push_back(uint8_t(v)); }
  void I16(int16_t v) { Grow(2), PutI16(&out_[out_.size() - 2], v); }
  void U16(uint16_t v) { Grow(2), PutU16(&out_[out_.size() - 2], v); }
  void I32(int32_t v) { Grow(4), PutI32(&out_[out_.size() - 4], v); }
  void U32(uint32_t v) { Grow(4), PutU32(&out_[out_.size() - 4], v); }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  size_t Size() const { return out_.size(); }

 private:
  void Grow(size_t n) { out_.resize(out_.size() + n); }
  std::vector<uint8_t>& out_;
};

// Sequential reader over a byte span; every read is bounds-checked and a short read sets the failed flag
// and yields zeros, so a caller checks Ok() once after a group of reads.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  bool Ok() const { return ok_; }
  size_t Left() const { return n_ - pos_; }
  size_t Pos() const { return pos_; }
  const uint8_t* Take(size_t n) {
    if (!ok_ || n > n_ - pos_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* r = p_ + pos_;
    pos_ += n;
    return r;
  }
  uint8_t U8() {
    auto q = Take(1);
    return q ? q[0] : 0;
  }
  int8_t I8() { return int8_t(U8()); }
  int16_t I16() {
    auto q = Take(2);
    return q ? le::I16(q) : 0;
  }
  uint16_t U16() {
    auto q = Take(2);
    return q ? le::U16(q) : 0;
  }
  int32_t I32() {
    auto q = Take(4);
    return q ? le::I32(q) : 0;
  }
  uint32_t U32() {
    auto q = Take(4);
    return q ? le::U32(q) : 0;
  }
  bool Bytes(void* dst, size_t n) {
    auto q = Take(n);
    if (q)
      std::memcpy(dst, q, n);
    else
      std::memset(dst, 0, n);
    return q != nullptr;
  }
  bool Skip(size_t n) { return Take(n) != nullptr; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// A fixed text field of N - 1 bytes from a zero-terminated char[N] (the terminator is not stored;
// the field is zero-padded).
template <size_t N>
void PutText(Writer& w, const char (&s)[N]) {
  char buf[N - 1];
  std::strncpy(buf, s, N - 1);
  w.Bytes(buf, N - 1);
}
// Reads a fixed text field of N - 1 bytes into char[N], always terminated.
template <size_t N>
void GetText(Reader& r, char (&s)[N]) {
  r.Bytes(s, N - 1);
  s[N - 1] = 0;
}

}  // namespace le

namespace be {
inline uint16_t U16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t U32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
}  // namespace be
