// The packed database container (.kdb): text header, record count, packed size, zlib stream of fixed-size records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Length of the text header every container starts with (37 characters and a zero).
inline constexpr size_t kKdbHeaderSize = 38;
// The line this system writes as the header; the reader skips the 38 bytes without comparing them.
extern const char kKdbHeaderLine[kKdbHeaderSize];

// Width of the record count field that follows the header.
enum class KdbCount : uint8_t {
  U8,          // Soldiers.kdb, Vehicles.kdb
  I16,         // the two team files, Elements.kdb
  I32,         // Weapons.kdb, BGroups.kdb
  PoolAndRows  // FPools.kdb: i32 pool count, then i32 row count
};

// What one kind of container holds.
struct KdbLayout {
  KdbCount countWidth = KdbCount::I32;
  size_t recordSize = 0;  // bytes per record of the first stream
  size_t extraSize = 0;   // bytes per record of the second stream (team files: 255), 0 when there is none
  int32_t maxCount = 0;   // largest record count the table may hold
  int32_t maxPools = 0;   // pool file only: largest pool count (each pool type is a large table)
};

// The decoded contents of one container.
struct KdbFile {
  int32_t count = 0;             // records (rows for the pool file)
  int32_t poolCount = 0;         // pool file only
  std::vector<uint8_t> records;  // count x recordSize bytes
  std::vector<uint8_t> extra;    // count x extraSize bytes; empty when the layout has no second stream
};

enum class KdbStatus : int32_t {
  Ok = 0,
  Truncated,  // the file ends inside the header, a count, a packed size or a stream
  BadCount,   // a count (or pool count) below zero or above the table's limit, or more records than the stream can hold
  Inflate,    // the stream does not inflate, or not to exactly count x record size bytes
  ExtraInflate,  // the second stream of a team file does not inflate (the first one did)
};

// Encodes a container. records must hold count x recordSize bytes (and extra count x extraSize when the
// layout has a second stream). Throws std::runtime_error when zlib cannot pack.
std::vector<uint8_t> kdb_Encode(const KdbLayout& layout, const KdbFile& file);

// Decodes a container from its bytes. On failure out.records / out.extra stay as far as they were filled:
// a failed first stream leaves the extra table unallocated.
KdbStatus kdb_Decode(const uint8_t* data, size_t size, const KdbLayout& layout, KdbFile& out);

// Reads a whole file into memory through the file layer; false when it cannot be read.
bool kdb_ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

// Reads a container from the installation: a file that cannot be read, or any decode failure, is reported
// with fatal text 28465 and the path (through COM_ShowErrorText). Returns 1 or -1.
int32_t kdb_LoadFile(const std::string& path, const KdbLayout& layout, KdbFile& out);
