/*
 * Puts a name into a resource text by joining the pieces around its placeholder under fixed
 * formats.
 */
#include "sim/sim_text.h"

#include <cstdio>
#include <cstring>

#include "shell/res.h"

void sim_FormatName(char* out, size_t size, int32_t text, const char* name) {
  if (!out || size == 0) return;
  const char* format = res_GetString(text);
  // A null name leaves the text whole, its %s included.
  const char* at = name ? std::strstr(format, "%s") : nullptr;
  if (at)
    std::snprintf(out, size, "%.*s%s%s", int(at - format), format, name, at + 2);
  else
    std::snprintf(out, size, "%s", format);
}
