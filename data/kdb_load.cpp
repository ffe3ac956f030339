// Reading a packed database from the installation, with the fatal report of a damaged file.
#include "data/kdb.h"
#include "data/report.h"

bool kdb_ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) { return data_ReadWholeFile(path, bytes); }

int32_t kdb_LoadFile(const std::string& path, const KdbLayout& layout, KdbFile& out) {
  std::vector<uint8_t> bytes;
  if (!kdb_ReadFileBytes(path, bytes)) return -1;  // already reported by the file layer
  if (kdb_Decode(bytes.data(), bytes.size(), layout, out) != KdbStatus::Ok) {
    data_FatalWithPath(kTextCannotRead, path);
    return -1;
  }
  return 1;
}
