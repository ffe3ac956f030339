// Graphics archives: the directory read once, members handed out through the one shared file.
#include "gen/ids.h"
#include "render/zfile.h"
#include "render/spr_bank.h"

#include <cstring>
#include <string>

#include "base/bytes.h"
#include "shell/dlg.h"
#include "shell/res.h"

namespace {}

ZFile* g_archiveFT = nullptr;
ZFile* g_archiveGuns = nullptr;
ZFile* g_archiveTanks = nullptr;
ZFile* g_archiveShadows = nullptr;
ZFile* g_archiveEffects = nullptr;
ZFile* g_archiveWrecks = nullptr;

bool zfile_DecodeDirectory(const uint8_t* bytes, uint32_t count, uint32_t fileSize, std::vector<ZFileEntry>* out) {
  out->assign(count, ZFileEntry{});
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + size_t(i) * kZFileEntrySize;
    ZFileEntry& entry = (*out)[i];
    std::memcpy(entry.name, e, kZFileNameSize);
    entry.name[kZFileNameSize] = 0;
    entry.offset = le::U32(e + 256);
    entry.size = le::U32(e + 260);
    if (entry.offset > fileSize || entry.size > fileSize - entry.offset) {
      out->clear();
      return false;
    }
  }
  return true;
}

ZFile::ZFile(DirectoryRef* folder, const char* name) {
  GameFile* f = nullptr;
  bool ok = file_New(folder, name, 1, &f) == kFileOk && f;
  bool opened = ok && file_OpenRead(f) == kFileOk;
  ok = opened;
  uint32_t fileSize = 0;
  uint8_t countBytes[kZFileCountSize];
  uint32_t count = 0;
  if (ok) ok = file_GetSize(f, &fileSize) == kFileOk && file_Read(f, countBytes, kZFileCountSize) == kFileOk;
  if (ok) {
    count = le::U32(countBytes);
    // The directory must fit the file before anything is allocated for it.
    ok = uint64_t(count) * kZFileEntrySize <= uint64_t(fileSize) - kZFileCountSize;
  }
  if (ok) {
    std::vector<uint8_t> bytes(size_t(count) * kZFileEntrySize);
    ok = count == 0 || file_Read(f, bytes.data(), uint32_t(bytes.size())) == kFileOk;
    if (ok) ok = zfile_DecodeDirectory(bytes.data(), count, fileSize, &directory_);
  }
  if (!ok) {
    directory_.clear();
    if (f) file_Dispose(f);  // closes it when it was opened
    // The text, then the archive's name on a line of its own.
    const std::string text = std::string(res_GetString(kTextArchiveFailed)) + "\n" + (name ? name : "");
    dlg_FatalError(text.c_str());
    return;
  }
  file_ = f;
}

ZFile::~ZFile() {
  if (file_) file_Dispose(file_);
  file_ = nullptr;
}

GameFile* ZFile::OpenMember(const char* name, uint32_t* size) {
  if (!file_ || !name) return nullptr;
  for (const ZFileEntry& e : directory_) {
    if (res_StrCompareNoCase(e.name, name) != 0) continue;
    file_Seek(file_, e.offset);  // a failed seek shows up as the caller's read error
    if (size) *size = e.size;
    return file_;
  }
  return nullptr;
}

void spr_OpenArchives() {
  struct Archive {
    ZFile** global;
    int32_t folder;
    const char* name;
  };
  static const Archive kArchives[] = {
      {&g_archiveFT, kFolderLocalFX, "FT.kzp"},           {&g_archiveGuns, kFolderGraphics, "Guns.kzp"},
      {&g_archiveTanks, kFolderGraphics, "Tanks.kzp"},    {&g_archiveShadows, kFolderGraphics, "Shadows.kzp"},
      {&g_archiveEffects, kFolderLocalFX, "Effects.kzp"}, {&g_archiveWrecks, kFolderGraphics, "Wrecks.kzp"},
  };
  for (const Archive& a : kArchives) {
    // The archive open now is replaced only by one whose directory has been read.
    auto* fresh = new ZFile(file_GameFolder(a.folder), a.name);
    if (!fresh->IsOpen() && *a.global) {
      delete fresh;
      continue;
    }
    delete *a.global;
    *a.global = fresh;
  }
}

void spr_CloseAllArchives() {
  for (ZFile** a :
       {&g_archiveFT, &g_archiveGuns, &g_archiveTanks, &g_archiveShadows, &g_archiveEffects, &g_archiveWrecks}) {
    delete *a;
    *a = nullptr;
  }
}
