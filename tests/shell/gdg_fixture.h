// Test equipment for the drawing library and the gadget toolkit: the display in either pixel
// format, the installation's texts, the shared pens and fonts, a small gadget graphics file built
// with the file's codec, an 800 x 600 off-screen port, and scripted mouse input.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Tools/qd.h"
#include "Tools/wApplication.h"
#include "platform/display/display.h"
#include "platform/headless/headless.h"
#include "platform/window/window.h"
#include "shell/colour.h"
#include "shell/dd.h"
#include "shell/gdg.h"
#include "shell/res.h"
#include "shell/scr.h"

namespace gdgtest {

inline uint16_t Key(bool rgb565) { return rgb565 ? 0xFFFF : 0x7FFF; }

// n images of w x h; image k is filled with FillOf(set, k) (5-5-5), its top-left pixel the key
// when keyedCorner is set.
inline uint16_t FillOf(int set, int k) { return uint16_t(((set * 7 + k * 3 + 1) & 0x1F) << 5 | ((k + 1) & 0x1F)); }

inline GdgSet MakeSet(int set, int w, int h, int n, bool keyedCorner = false) {
  GdgSet s;
  for (int k = 0; k < n; ++k) {
    GdgImage im{w, h, std::vector<uint16_t>(size_t(w) * h, FillOf(set, k))};
    if (keyedCorner) im.pixels[0] = 0x7FFF;
    s.images.push_back(im);
  }
  return s;
}

// Sets used by the tests:
//  0 button 20 x 10 (4 images, keyed corner)   1 toggle 12 x 12 (8 images)
//  2 vertical bar background 15 x 121          3 up arrow 15 x 10 (3)   4 down arrow 15 x 10 (3)
//  5 thumb 15 x 16                             6 slider 127 x 80        7 slider thumb 27 x 20
//  8 pane 30 x 30 (keyed corner)               9 menu gadget 40 x 16 (2)
// 10..14 menu items 50 x 10 (3 each)          15 list row 100 x 20     16 list row 100 x 30
// 17 list row 100 x 25                        18 horizontal bar 200 x 15
// 19 left arrow 10 x 15 (3)   20 right arrow 10 x 15 (3)   21 horizontal thumb 20 x 15
inline std::vector<uint8_t> FixtureFile() {
  std::vector<GdgSet> sets;
  sets.push_back(MakeSet(0, 20, 10, 4, true));
  sets.push_back(MakeSet(1, 12, 12, 8));
  sets.push_back(MakeSet(2, 15, 121, 1));
  sets.push_back(MakeSet(3, 15, 10, 3));
  sets.push_back(MakeSet(4, 15, 10, 3));
  sets.push_back(MakeSet(5, 15, 16, 1));
  sets.push_back(MakeSet(6, 127, 80, 1));
  sets.push_back(MakeSet(7, 27, 20, 1));
  sets.push_back(MakeSet(8, 30, 30, 1, true));
  sets.push_back(MakeSet(9, 40, 16, 2));
  for (int i = 10; i <= 14; ++i) sets.push_back(MakeSet(i, 50, 10, 3));
  sets.push_back(MakeSet(15, 100, 20, 1));
  sets.push_back(MakeSet(16, 100, 30, 1));
  sets.push_back(MakeSet(17, 100, 25, 1));
  sets.push_back(MakeSet(18, 200, 15, 1));
  sets.push_back(MakeSet(19, 10, 15, 3));
  sets.push_back(MakeSet(20, 10, 15, 3));
  sets.push_back(MakeSet(21, 20, 15, 1));
  // The popup's title and bottom strips and the framed box's nine pictures.
  while (sets.size() < 284) sets.push_back(GdgSet{});
  sets.push_back(MakeSet(284, 392, 16, 1));
  sets.push_back(MakeSet(285, 392, 20, 1));
  while (sets.size() < 363) sets.push_back(GdgSet{});
  sets.push_back(MakeSet(363, 16, 16, 1));  // fill
  sets.push_back(MakeSet(364, 16, 7, 1));   // bottom edge
  sets.push_back(MakeSet(365, 7, 16, 1));   // left edge
  for (int s = 366; s <= 367; ++s) sets.push_back(MakeSet(s, 7, 7, 1));
  sets.push_back(MakeSet(368, 7, 16, 1));  // right edge
  sets.push_back(MakeSet(369, 16, 7, 1));  // top edge
  for (int s = 370; s <= 371; ++s) sets.push_back(MakeSet(s, 7, 7, 1));
  return gdg_EncodeFile(sets);
}

inline void OpenInstalledTexts() {
  // Opened again whenever an earlier test closed it.
  if (res_Library()) return;
  const char* game = std::getenv("QV5_GAME_DIR");
  std::string folder = game ? game : "game";
  setenv("QV5_RESOURCE_FILE", (folder + "/QVResource.txt").c_str(), 1);
  res_OpenLibrary();
}

// Runs the script's timed mouse and key items (times in ms from now) through the window stand-in.
inline void Script(const std::string& text) {
  pf::hl_LoadScriptText(text);
  pf::hl_StartClock();
  int x, y;
  pf::win_CursorPos(&x, &y);  // items due at once take effect now
}

// The display in one pixel format with the drawing library started, the fixture's gadget
// graphics in use and an 800 x 600 port current.
class DrawingFixture : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { Start(GetParam()); }
  void TearDown() override { Stop(); }

  void Start(bool rgb565) {
    this->rgb565 = rgb565;
    OpenInstalledTexts();
    pf::dsp_Register();
    pf::dsp_SetModes({{800, 600, 16, 60}});
    pf::dsp_SetFormat565(rgb565);
    ASSERT_TRUE(dd_Init());
    qd_LoadPalette();
    qd_InitPensAndBrushes();
    qd_InitFonts();
    qd_CheckDefaultFace();
    file = FixtureFile();
    gdg_UseGraphicsBytes(file.data(), file.size(), rgb565);
    gdg_ClearLayoutOrigin();
    ASSERT_TRUE(qd_CreatePort(&port, kPortOffscreen, Rect{0, 0, 800, 600}));
    qd_SetPort(port);
    qd_FillRectIndex(port->frame, 255, port);
    app_MainWindowProc(pf::kMsgSetFocus, 0, 0);
    Script("0 up 0 0\n0 up 0 0 right\n");
  }
  void Stop() {
    Script("0 up 0 0\n0 up 0 0 right\n");
    qd_SetPort(nullptr);
    scr_ResetModeState();  // the screen manager's ports go with every other port
    qd_FreeAllPorts();
    qd_FreePensAndBrushes();
    gdg_ClearGraphics();
    dd_Shutdown();
  }

  uint16_t Pixel(int x, int y) const {
    dd_Lock(&port->surface);
    uint16_t p = port->surface.pixels[y * (port->surface.pitch / 2) + x];
    dd_Unlock(&port->surface);
    port->surface.pixels = nullptr;
    return p;
  }
  // A 5-5-5 fixture pixel as the display shows it.
  uint16_t Shown(uint16_t p555) const { return dd_Convert555(p555); }
  uint16_t Palette(int index) const { return qd_PaletteColor16(index); }

  bool rgb565 = true;
  std::vector<uint8_t> file;
  DrawingPort* port = nullptr;
};

}  // namespace gdgtest
