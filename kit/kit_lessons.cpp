// Writes the boot camp's lesson scripts, one per lesson of the boot camp screen, after reading each
// back with the game's own script reader: every lesson must stop at a popup in its command list.
#include <string>

#include "battleui/tut.h"
#include "screens/bootcamp.h"
#include "kit/kit.h"

namespace {

void WriteLessons(const kit::Context& ctx) {
  for (int32_t n = 0; n < kLessonCount; ++n) {
    const std::string name = "boot" + std::to_string(n) + ".txt";
    const std::string text = kit::ReadText(ctx.source / "campaign" / "lessons" / name);
    const auto target = ctx.install / "Data" / "Bootcamp" / name;
    kit::WriteText(target, text);
    if (!tut_OpenScript(target.string().c_str())) throw kit::Failure("lesson script not readable: " + name);
    LessonTextSection section;
    LessonRecord lesson;
    int lessons = 0;
    tut_ReadTextSection(&section, false);
    while (tut_ReadLesson(&lesson)) {
      bool popup = false;
      for (int32_t i = 0; i < lesson.commandCount; ++i) popup = popup || lesson.commands[i].code == kLcPopup;
      if (!popup) {
        tut_CloseScript();
        throw kit::Failure(name + ": a lesson without a popup in its command list");
      }
      ++lessons;
    }
    const bool closing = tut_ReadTextSection(&section, true);
    tut_CloseScript();
    if (lessons == 0 || !closing) throw kit::Failure(name + ": no lesson or no closing text");
  }
}

kit::Step step("lessons", 45, &WriteLessons);

}  // namespace
