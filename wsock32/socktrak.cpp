// The IPX socket table, under one lock.
#include "wsock32/socktrak.h"

#include <mutex>

#include "wsock32/logbridge.h"

namespace tq {
namespace {
// Keeps the sockets that need IPX conversion in a packed array, where entries 0 to g_count - 1 are
// live. The public functions hold g_mutex for their whole run. Finding, adding and deleting rely
// on IndexOf, which takes no lock itself and so must be called with it held.
std::mutex g_mutex;
ws::Socket g_table[kIpxSocketSlots];
int g_count = 0;

int IndexOf(ws::Socket s) {
  for (int i = 0; i < g_count; ++i)
    if (g_table[i] == s) return i;
  return -1;
}
}  // namespace

int FindIPXSock(ws::Socket s) {
  std::lock_guard lock(g_mutex);
  TQ_LINE(kLogTrace, "FindIPXSock(%d)", int(s));
  int i = IndexOf(s);
  if (i >= 0) {
    TQ_LINE(kLogTrace, "Found %d at %d - length is now %d", int(s), i, g_count);
    // Index 0 is returned as 1, which leaves 0 free to mean absent.
    return i + 1;
  }
  TQ_LINE(kLogTrace, "Found failed for %d - length is now %d", int(s), g_count);
  return 0;
}

bool AddIPXSock(ws::Socket s) {
  std::lock_guard lock(g_mutex);
  TQ_LINE(kLogTrace, "AddIPXSock(%d)", int(s));
  if (IndexOf(s) >= 0 || g_count >= kIpxSocketSlots) return false;
  g_table[g_count++] = s;
  TQ_LINE(kLogTrace, "Added %d - length is now %d", int(s), g_count);
  TQ_LINE(kLogTrace, "List -");
  for (int i = 0; i < g_count; ++i) TQ_LINE(kLogTrace, "\t\t%4d - %d", i, int(g_table[i]));
  return true;
}

bool DeleteIPXSock(ws::Socket s) {
  std::lock_guard lock(g_mutex);
  TQ_LINE(kLogTrace, "DeleteIPXSock(%d)", int(s));
  int i = IndexOf(s);
  if (i < 0) return false;
  // Closes the gap by moving later entries down, which keeps the order: deleting 7 from 5, 7, 9
  // leaves 5, 9.
  for (int k = i + 1; k < g_count; ++k) g_table[k - 1] = g_table[k];
  --g_count;
  TQ_LINE(kLogTrace, "Deleted %d - length is now %d", int(s), g_count);
  return true;
}

void DeleteAllIPXSock() {
  std::lock_guard lock(g_mutex);
  TQ_LINE(kLogTrace, "DeleteAllIPXSock()");
  g_count = 0;
}

}  // namespace tq
