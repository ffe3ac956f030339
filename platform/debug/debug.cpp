/*
 * Passes each non-null message to stderr and flushes at once.
 */
#include "platform/debug/debug.h"

#include <cstdio>

namespace pf {
void dbg_Output(const char* text) {
  if (!text) return;
  // No newline is added; the text must carry its own.
  std::fputs(text, stderr);
  std::fflush(stderr);
}
}  // namespace pf
