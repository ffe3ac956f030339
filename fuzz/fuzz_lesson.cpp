// A lesson script: opened (its deployment section places nothing, no battle being loaded), then its
// opening text, every lesson and its closing text read until the script ends.
#include <string>

#include "battleui/tut.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Init();
  fuzz::Put("Temp/f.txt", data, size);
  const std::string path = (fuzz::Root() / "Temp/f.txt").string();
  static LessonTextSection section;
  static LessonRecord lesson;
  if (tut_OpenScript(path.c_str())) {
    tut_ReadTextSection(&section, false);
    for (int i = 0; i < 64 && tut_ReadLesson(&lesson); ++i) {
    }
    tut_ReadTextSection(&section, true);
  }
  tut_CloseScript();
  return 0;
}
