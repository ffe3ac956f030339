// The animation rules text.
#include <string>

#include "render/spr_anim.h"

// Parses the input as rules text, copied first to gain a terminating zero.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  spr_ParseAnimationRules(text.c_str());
  return 0;
}
