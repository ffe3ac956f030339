// The benches' sample installation opened as the program opens it for a battle: the working folder,
// the game folders, the picture library and an 800 x 600 display.
#pragma once
#include <unistd.h>

#include "Tools/pic.h"
#include "platform/display/display.h"
#include "shell/dd.h"
#include "shell/file.h"
#include "shell/res.h"
#include "tests/sim/sample_battle.h"

namespace bench {

// Once for a program; false when the installation is missing.
inline bool OpenSampleGame() {
  static const bool open = [] {
    if (chdir(testres::GameDir().c_str()) != 0) return false;
    file_InitDirectorySlots();
    file_MakeGameFolders();
    if (!res_OpenPictureFile(file_GameFolder(kFolderGraphics), kPictureLibraryName)) return false;
    pf::dsp_Register();
    pf::dsp_SetModes({{800, 600, 16, 60}});
    pf::dsp_SetFormat565(true);
    return dd_Init();
  }();
  return open;
}

}  // namespace bench
