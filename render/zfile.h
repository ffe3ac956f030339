// Graphics archives (".kzp"): one open file with its directory of members, handed out positioned
// at a member so that readers read it like a loose file; the six archives of a battle.
#pragma once
#include <cstdint>
#include <vector>

#include "shell/file.h"

struct ArchiveMember;

// On-disk sizes of the archive's records.
inline constexpr uint32_t kZFileCountSize = 4;
inline constexpr uint32_t kZFileEntrySize = 264;
inline constexpr uint32_t kZFileNameSize = 256;

// One directory entry as kept in memory (read field by field from its 264 bytes).
struct ZFileEntry {
  char name[kZFileNameSize + 1] = {};  // always terminated
  uint32_t offset = 0;                 // from the start of the archive file
  uint32_t size = 0;                   // bytes
};

class ZFile {
 public:
  // Opens the archive in the folder and reads its directory. Any failure ends the program with
  // fatal text 2062; should that return (a fatal error already being handled), the object is
  // left without file and with an empty directory.
  ZFile(DirectoryRef* folder, const char* name);
  virtual ~ZFile();
  ZFile(const ZFile&) = delete;
  ZFile& operator=(const ZFile&) = delete;

  // The archive's shared file positioned at the member's first byte, or null when no entry has
  // that name (letter case ignored; the first of equal names wins). The size is stored only when
  // the member is found. The caller reads the member at once and never closes the handle.
  virtual GameFile* OpenMember(const char* name, uint32_t* size);

  bool IsOpen() const { return file_ != nullptr; }
  const std::vector<ZFileEntry>& Directory() const { return directory_; }

 private:
  GameFile* file_ = nullptr;
  std::vector<ZFileEntry> directory_;
};

// Decodes a directory of count entries from its bytes (count x 264); false when any entry's
// member lies outside an archive of fileSize bytes.
bool zfile_DecodeDirectory(const uint8_t* bytes, uint32_t count, uint32_t fileSize, std::vector<ZFileEntry>* out);

// The six archives of a battle, in their opening order; null while closed.
extern ZFile* g_archiveFT;       // "FT.kzp" in "LocalFX\": flame textures
extern ZFile* g_archiveGuns;     // "Guns.kzp" in "Graphics\": gun and vehicle textures
extern ZFile* g_archiveTanks;    // "Tanks.kzp" in "Graphics\": tilted-hull textures
extern ZFile* g_archiveShadows;  // "Shadows.kzp" in "Graphics\": vehicle shadow sprite sets
extern ZFile* g_archiveEffects;  // "Effects.kzp" in "LocalFX\": the effect table and effect sprites
extern ZFile* g_archiveWrecks;   // "Wrecks.kzp" in "Graphics\": wreck textures

// A ".kzp" archive: the count, the directory, then the members in order.
std::vector<uint8_t> zfile_EncodeArchive(const std::vector<ArchiveMember>& members);
