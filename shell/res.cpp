// Texts by number: the resource library and the cache that loads each text once and keeps it at
// a fixed address until shutdown; the text routines.
#include "shell/res.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "Tools/wApplication.h"
#include "platform/dialog/dialog.h"
#include "platform/resource/resource.h"
#include "shell/app.h"

namespace {

// Finds texts by number in a resource library and keeps each one loaded in a growing array.
// res_OpenLibrary must run first, as a lookup without a cache ends in the missing-text box and the
// shutdown. Each text has its own allocation, so its address stays the same when the array is
// replaced by a larger one. res_CloseLibrary ends the life of every pointer handed out.
struct StringCacheEntry {
  int32_t number;  // 0 = free slot
  char* text;      // owned
};

constexpr int32_t kStartupTextSize = 64;
constexpr int32_t kLoadBufferSize = 512;

pf::ResourceLibrary* g_library = nullptr;
StringCacheEntry* g_cache = nullptr;
int32_t g_capacity = 0;
int32_t g_inUse = 0;
int32_t g_growth = 128;
char g_text30025[kStartupTextSize];
char g_caption[kStartupTextSize];  // text 30026
// Held outside the cache, like the caption, so that MissingText needs no lookup that could fail in
// its turn.
char g_message[kStartupTextSize];  // text 30027

// The missing-text box, then the shutdown; returns only when shutdown is already running.
void MissingText(int32_t n) {
  std::fprintf(stderr, "QV5: text %d is not in the resource library\n", static_cast<int>(n));
  pf::box_Show(g_message, g_caption, pf::kBoxOk | pf::kBoxIconStop, app_MainWindow() != nullptr);
  app_Shutdown();
}

}  // namespace

void res_OpenLibrary() {
  res_CloseLibrary();  // opened again: the library and texts open now are given up first
  g_growth = 128;
  long reason = 0;
  g_library = pf::rsc_OpenLibrary("QVResourceDLL", &reason);
  if (!g_library) {
    char text[128];
    std::snprintf(text, sizeof text, "Unable to access QVResourceDLL Reason: %ld", reason);
    pf::box_Show(text, "QV Error", pf::kBoxOk | pf::kBoxIconStop, false);
    app_ExitProcess(0);
  }
  if (!pf::rsc_LoadString(g_library, 30025, g_text30025, kStartupTextSize) ||
      !pf::rsc_LoadString(g_library, 30026, g_caption, kStartupTextSize) ||
      !pf::rsc_LoadString(g_library, 30027, g_message, kStartupTextSize)) {
    pf::box_Show("String Error /rPlease reinstall.", "Quorvan Error", pf::kBoxOk | pf::kBoxIconStop, false);
    app_Shutdown();
    return;
  }
  // The parentheses zero the entries, which makes every slot free.
  g_cache = new StringCacheEntry[128]();
  g_capacity = 128;
  g_inUse = 0;
}

pf::ResourceLibrary* res_Library() { return g_library; }

const char* res_GetString(int32_t n) {
  static const char kEmpty[] = "";
  if (!g_cache || g_capacity == 0) {
    MissingText(n);
    return kEmpty;
  }
  // Number 0 must not match here, since it would hit a free slot; it goes on to MissingText below.
  for (int32_t i = 0; i < g_capacity; ++i)
    if (g_cache[i].number == n && n != 0) return g_cache[i].text;
  if (g_inUse >= g_capacity) {
    auto* grown = new StringCacheEntry[g_capacity + g_growth]();
    // The byte copy moves ownership of the texts, so the old array is deleted without them. A full
    // array of 128 becomes one of 256.
    std::memcpy(grown, g_cache, sizeof(StringCacheEntry) * static_cast<size_t>(g_capacity));
    delete[] g_cache;
    g_cache = grown;
    g_capacity += g_growth;
  }
  int32_t slot = 0;
  while (slot < g_capacity && g_cache[slot].number != 0) ++slot;
  char buffer[kLoadBufferSize];
  const int len = pf::rsc_LoadString(g_library, n, buffer, kLoadBufferSize);
  if (len <= 0 || n == 0) {
    MissingText(n);
    return kEmpty;
  }
  char* text = new char[static_cast<size_t>(len) + 1];
  // The length leaves out the terminator, hence one byte more.
  std::memcpy(text, buffer, static_cast<size_t>(len) + 1);
  g_cache[slot] = {n, text};
  ++g_inUse;
  return text;
}

void res_CloseLibrary() {
  if (g_cache) {
    // Free slots hold null, which delete[] accepts.
    for (int32_t i = 0; i < g_capacity; ++i) delete[] g_cache[i].text;
    delete[] g_cache;
    g_cache = nullptr;
  }
  g_capacity = 0;
  g_inUse = 0;
  if (g_library) {
    pf::rsc_CloseLibrary(g_library);
    g_library = nullptr;
  }
}

char* res_StrCopy(char* dest, const char* src) { return std::strcpy(dest, src); }
char* res_StrCopyN(char* dest, const char* src, int32_t n) {
  // A count of 0 or less leaves dest untouched, where the cast would turn a negative one into a
  // huge size.
  return n > 0 ? std::strncpy(dest, src, static_cast<size_t>(n)) : dest;
}
// strcoll follows the current locale, so the order can differ from plain byte order.
int32_t res_StrCompare(const char* a, const char* b) { return std::strcoll(a, b); }
int32_t res_StrCompareNoCase(const char* a, const char* b) { return strcasecmp(a, b); }
char* res_StrAppend(char* dest, const char* src) { return std::strcat(dest, src); }
int32_t res_StrLength(const char* text) { return static_cast<int32_t>(std::strlen(text)); }
// strtok writes zero bytes into the text and remembers one position, so two scans cannot be
// interleaved.
char* res_StrToken(char* text, const char* separators) { return std::strtok(text, separators); }
char* res_StrFind(const char* text, const char* part) { return const_cast<char*>(std::strstr(text, part)); }
char* res_StrFindAny(const char* text, const char* set) { return const_cast<char*>(std::strpbrk(text, set)); }
char* res_StrFindLast(const char* text, int character) { return const_cast<char*>(std::strrchr(text, character)); }
