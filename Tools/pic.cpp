// The picture library: entry table, pictures made into off-screen surfaces, and the tables of
// loaded pictures and open resources.
#include "gen/ids.h"
#include "Tools/pic.h"
#include "base/bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "shell/colour.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/res.h"

namespace {

// The open library file: read at given offsets through the file layer.
struct PicFile {
  GameFile* f = nullptr;
  uint64_t size = 0;
};

// The returned PicFile owns the GameFile and picf_Close gives both up. When the open or the size
// query fails, the GameFile is disposed here, so a null result leaves nothing to close.
PicFile* picf_Open(DirectoryRef* folder, const char* name) {
  GameFile* f = nullptr;
  if (file_New(folder, name, 1, &f) != 0 || !f) return nullptr;
  uint32_t size = 0;
  if (file_OpenRead(f) != 0 || file_GetSize(f, &size) != 0) {
    file_Dispose(f);
    return nullptr;
  }
  return new PicFile{f, size};
}
void picf_Close(PicFile* f) {
  if (!f) return;
  file_Dispose(f->f);
  delete f;
}
uint64_t picf_Size(const PicFile* f) { return f ? f->size : 0; }
// The range check runs in 64 bits before the offset is narrowed. The size came from a 32-bit
// query, so an offset that passes also fits the 32-bit seek.
bool picf_Read(PicFile* f, uint64_t offset, void* dst, size_t n) {
  if (!f || offset + n > f->size) return false;
  return file_Seek(f->f, uint32_t(offset)) == 0 && file_Read(f->f, dst, uint32_t(n)) == 0;
}

// A null file means that no library is open. The entries stay as raw file bytes and are decoded by
// Entry on each lookup, so entries must hold count x 48 bytes whenever count is set.
struct Library {
  PicFile* file = nullptr;
  std::vector<uint8_t> entries;  // count x 48 bytes
  uint32_t count = 0;
} g_lib;

// Loaded pictures (restored on reactivation, freed at shutdown) and open resources; both grow as
// needed, so a picture beyond the first 32 or a resource beyond the first 300 is never lost.
std::vector<Handle> g_loaded;
std::vector<Handle> g_open;

bool Entry(int32_t number, int32_t* width, int32_t* height, uint32_t* offset) {
  if (number < 0 || uint32_t(number) >= g_lib.count) return false;
  // Entry 2 starts at byte 96 of the table: its width is read at 128, its height at 132 and its
  // pixel offset at 140. Sizes outside 1 to 16384 are refused, including values that turn negative
  // as int32_t.
  const uint8_t* e = g_lib.entries.data() + size_t(number) * kPixEntrySize;
  *width = int32_t(le::U32(e + 32));
  *height = int32_t(le::U32(e + 36));
  *offset = le::U32(e + 44);
  return *width > 0 && *height > 0 && *width <= 0x4000 && *height <= 0x4000;
}

// The library's fatal exit: text 7 with the file's name.
void Fatal7(const char* name) {
  char text[600];
  std::snprintf(text, sizeof text, "%s\n%s", res_GetString(kTextFileUnreadable), name);
  dlg_FatalExit(text);
}

// Resetting the whole record also zeroes the count, so later lookups fail in Entry instead of
// reading a table whose file is gone.
void CloseLibrary() {
  if (g_lib.file) picf_Close(g_lib.file);
  g_lib = Library{};
}

}  // namespace

bool res_OpenPictureFile(DirectoryRef* folder, const char* name) {
  // The new library is read whole before the open one is closed: a file that cannot be read leaves
  // the current library as it was.
  PicFile* f = picf_Open(folder, name);
  if (!f) return false;
  Library fresh;
  uint8_t header[kPixHeaderSize];
  bool ok = picf_Read(f, 0, header, sizeof header);
  if (ok) {
    fresh.count = le::U32(header + 8);
    // The product is taken in 64 bits so that a huge count cannot wrap, and it is tested before
    // the resize so that a damaged header cannot ask for a giant buffer. With 10 entries the table
    // is 480 bytes; the read below then also requires the 12 header bytes, 492 in all.
    const uint64_t tableBytes = uint64_t(fresh.count) * kPixEntrySize;
    ok = tableBytes <= picf_Size(f);  // a count the file cannot hold is refused
    if (ok) {
      fresh.entries.resize(size_t(tableBytes));
      ok = fresh.count == 0 || picf_Read(f, kPixHeaderSize, fresh.entries.data(), fresh.entries.size());
    }
  }
  if (!ok) {
    picf_Close(f);
    return false;
  }
  CloseLibrary();
  // Library has no destructor that closes its file, so the move simply hands ownership of f to
  // g_lib.
  fresh.file = f;
  g_lib = std::move(fresh);
  return true;
}

void res_OpenPictureLibrary() {
  file_MakeGameFolders();
  if (!res_OpenPictureFile(file_GameFolder(kFolderGraphics), kPictureLibraryName)) Fatal7(kPictureLibraryName);
}

Handle res_GetPicture(int32_t number) {
  Handle h = res_LoadPicture(kResourcePict, number);
  if (!h) {
    char label[32];
    // The label shows the number cut to 16 bits: 70000 would appear as 4464.
    std::snprintf(label, sizeof label, "Picture:  %d", int(int16_t(number)));
    char text[512];
    std::snprintf(text, sizeof text, res_GetString(kTextFileNotFound), label);
    dlg_FatalError(text);
  }
  return h;
}

Handle res_LoadPicture(uint32_t type, int32_t number) {
  if (type != kResourcePict) return nullptr;
  Handle h = nullptr;
  qd_NewHandle(&h, sizeof(Picture));
  // The record is constructed inside the handle's malloc block. Releasing it therefore means
  // running ~Picture by hand before qd_DisposeHandle, which frees raw memory without a destructor.
  auto* pic = new (*h) Picture;
  if (!res_MakePictureSurface(number, &pic->surface)) {
    dlg_AssertReport(res_GetString(kTextPictureUnreadable), "Tools\\KPW_Resource", 704, 1);
    // res_MakePictureSurface can fail before or after it creates the surface, so the release
    // depends on whether one exists.
    if (pic->surface.surface) dd_ReleaseSurface(&pic->surface);
    qd_DisposeHandle(h);
    return nullptr;
  }
  pic->size = 0;
  int32_t w = 0, hgt = 0;
  dd_SurfaceSize(&pic->surface, &w, &hgt);
  pic->frame = Rect{0, 0, w, hgt};
  g_loaded.push_back(h);
  g_open.push_back(h);
  return h;
}

bool res_MakePictureSurface(int32_t number, Surface* surface) {
  int32_t width = 0, height = 0;
  uint32_t offset = 0;
  // Library, entry and byte range are checked before the surface is created. A failure after that
  // point leaves the surface in place for the caller to release.
  if (!g_lib.file || !Entry(number, &width, &height, &offset)) return false;
  uint64_t rowBytes = uint64_t(width) * 2;
  if (uint64_t(offset) + rowBytes * uint64_t(height) > picf_Size(g_lib.file)) return false;
  dd_CreateSurface(surface, width, height);
  if (!dd_Lock(surface) || !surface->pixels) return false;
  bool ok = true;
  bool convert = !dd_Is555();
  for (int32_t y = 0; y < height && ok; ++y) {
    // Rows are packed in the file but spaced by pitch in the surface. At width 100, row 3 is read
    // from offset + 600 and written at 3 x pitch.
    auto* row =
        reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(surface->pixels) + ptrdiff_t(y) * surface->pitch);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(row);
    ok = picf_Read(g_lib.file, uint64_t(offset) + rowBytes * uint64_t(y), bytes, size_t(rowBytes));
    for (int32_t x = 0; ok && x < width; ++x) {
      // The raw bytes lie in the same memory as the finished row. Both bytes of a pixel are
      // fetched before row[x] overwrites them, so conversion needs no second buffer; bytes 1F 7C
      // give 0x7C1F.
      uint16_t p = uint16_t(bytes[2 * x] | (bytes[2 * x + 1] << 8));
      row[x] = convert ? dd_Convert555(p) : p;
    }
  }
  dd_Unlock(surface);
  surface->pixels = nullptr;
  return ok;
}

// A false result tells qd_FreeHandle that the handle is not a registered resource and must be
// disposed as a plain block. Erasing from g_loaded leaves the iterator into g_open valid, as they
// are separate vectors.
bool res_ReleaseResource(Handle handle) {
  if (!handle) return false;
  auto open = std::find(g_open.begin(), g_open.end(), handle);
  if (open == g_open.end()) return false;
  auto loaded = std::find(g_loaded.begin(), g_loaded.end(), handle);
  if (loaded != g_loaded.end()) {
    g_loaded.erase(loaded);
    Picture* pic = res_PictureOf(handle);
    dd_ReleaseSurface(&pic->surface);
    pic->~Picture();
    qd_DisposeHandle(handle);
  }
  g_open.erase(open);
  return true;
}

void res_RestorePictures() {
  for (Handle h : g_loaded) dd_RestoreSurface(&res_PictureOf(h)->surface);
}

bool res_FreePictures() {
  // The pictures are taken apart directly because res_ReleaseResource would erase from the vector
  // this loop walks. Picture handles still held by callers are dangling afterwards.
  for (Handle h : g_loaded) {
    Picture* pic = res_PictureOf(h);
    dd_ReleaseSurface(&pic->surface);
    pic->~Picture();
    qd_DisposeHandle(h);
  }
  g_loaded.clear();
  g_open.clear();
  CloseLibrary();
  return true;
}

int32_t res_PictureCount() { return g_lib.file ? int32_t(g_lib.count) : 0; }
int32_t res_LoadedPictureCount() { return int32_t(g_loaded.size()); }
Picture* res_PictureOf(Handle handle) { return handle && *handle ? static_cast<Picture*>(*handle) : nullptr; }

std::vector<uint8_t> res_EncodePictureFile(const std::vector<PixPicture>& pictures) {
  // The layout is header, entry table, then pixels in picture order. Pictures of 10 x 5 and 4 x 4
  // need 12 + 96 + 100 + 32 = 240 bytes, with pixels starting at 108 and 208.
  size_t size = kPixHeaderSize + pictures.size() * kPixEntrySize;
  for (const PixPicture& p : pictures) size += size_t(p.width) * size_t(p.height) * 2;
  std::vector<uint8_t> b(size, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  put(8, uint32_t(pictures.size()));
  size_t at = kPixHeaderSize + pictures.size() * kPixEntrySize;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const PixPicture& p = pictures[i];
    size_t e = kPixHeaderSize + i * kPixEntrySize;
    std::memcpy(&b[e], p.name, sizeof p.name);
    put(e + 32, uint32_t(p.width));
    put(e + 36, uint32_t(p.height));
    put(e + 44, uint32_t(at));
    for (size_t k = 0; k < size_t(p.width) * size_t(p.height); ++k) {
      // A pixel vector shorter than width x height is filled out with zeros, and extra pixels are
      // ignored, so the offsets stay right either way.
      uint16_t px = k < p.pixels.size() ? p.pixels[k] : 0;
      b[at + 2 * k] = uint8_t(px);
      b[at + 2 * k + 1] = uint8_t(px >> 8);
    }
    at += size_t(p.width) * size_t(p.height) * 2;
  }
  return b;
}
