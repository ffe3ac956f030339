// Sample data kit: the films of the video table, drawn and scored by the kit itself and encoded
// as AVI (MPEG-4 video, PCM sound) into the Videos folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/media/media.h"
#include "shell/vid.h"
#include "kit/kit.h"
#include "kit/kit_label.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The films' titles by their index in the video table: a title and a line under it.
struct Title {
  const char* title;
  const char* line;
};
Title TitleOf(int index) {
  switch (index) {
    case 1:
      return {"QV5", "a sample installation"};
    case 2:
      return {"QV5", "real-time tactics"};
    case 3:
      return {"QV5", "Tactical battles of the Second World War"};
    case 4:
      return {"The Allies attack", ""};
    case 5:
      return {"The Axis attacks", ""};
    case 6:
      return {"Meeting engagement", ""};
    case 7:
      return {"The battle goes on", ""};
    case 8:
      return {"Night falls", ""};
    case 9:
      return {"Total Allied victory", ""};
    case 10:
    case 11:
      return {"Allied victory", ""};
    case 12:
    case 17:
      return {"Neither side wins", ""};
    case 13:
      return {"Allied defeat", ""};
    case 14:
      return {"Total Axis victory", ""};
    case 15:
    case 16:
      return {"Axis victory", ""};
    case 18:
      return {"Axis defeat", ""};
    default:
      return {"QV5", ""};
  }
}

// A text mask (0 or 1 per pixel) of a line centred at a height, drawn with the installed fonts.
void MaskText(std::vector<uint8_t>& mask, int width, int height, const char* text, int size, int top) {
  if (!*text) return;
  std::vector<uint16_t> px(size_t(width) * height, 0);
  const KitTextPen pen = kit_OpenTextPen(px.data(), width, height, size, true, pf::gdi_Rgb(255, 255, 255));
  if (!pen.font) return;
  int tw = 0, th = 0;
  pf::gdi_FontTextExtent(pen.font, text, int(std::strlen(text)), &tw, &th);
  pf::gdi_TextOut(pen.dc, (width - tw) / 2, top, text, int(std::strlen(text)));
  kit_CloseTextPen(pen);
  for (size_t i = 0; i < px.size(); ++i)
    if (px[i]) mask[i] = 1;
}

// Frame n of a film: a sky (night for the night turn), hills drifting past, a column of tanks
// driving across, and the film's title fading in. The band along the foot is the film's running
// bar: its colour steps with the frame (red up and blue down by 8) and a white mark crosses it.
void DrawFrame(int n, int frames, int index, const std::vector<uint8_t>& title, uint8_t* rgb, int pitch, int width,
               int height) {
  const bool night = index == 8;
  const int band = height / 15, ground = height - band;
  const double fade = std::min(1.0, double(n + 1) / std::max(1, frames / 3));
  auto put = [&](int x, int y, int r, int g, int b) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = rgb + y * pitch + 3 * x;
    p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
  };
  for (int y = 0; y < ground; ++y) {
    const int k = y * 255 / ground;
    for (int x = 0; x < width; ++x)
      if (night)
        put(x, y, 10 + k / 12, 12 + k / 10, 40 + k / 6);
      else
        put(x, y, 90 + k / 3, 130 + k / 4, 200 - k / 5);
  }
  // Two rows of hills, the nearer drifting faster.
  for (int layer = 0; layer < 2; ++layer) {
    const int base = ground - (layer == 0 ? 70 : 40), drift = n * (layer + 1);
    for (int x = 0; x < width; ++x) {
      const double u = (x + drift) / (layer == 0 ? 37.0 : 23.0);
      const int top = base - int(14 * std::sin(u) + 8 * std::sin(u * 0.37 + layer));
      const int shade = night ? 20 + 10 * layer : 70 + 25 * layer;
      for (int y = std::max(0, top); y < ground; ++y) put(x, y, shade / 2, shade, shade / 3);
    }
  }
  // The column of tanks, left to right.
  for (int t = 0; t < 3; ++t) {
    const int len = 34, x0 = -len + (width + 2 * len) * n / std::max(1, frames - 1) - t * 52, y0 = ground - 8;
    for (int y = y0 - 12; y < y0; ++y)
      for (int x = x0; x < x0 + len; ++x) put(x, y, 30, 30, 26);  // tracks
    for (int y = y0 - 20; y < y0 - 12; ++y)
      for (int x = x0 + 2; x < x0 + len - 2; ++x) put(x, y, 70, 80, 50);  // hull
    for (int y = y0 - 27; y < y0 - 20; ++y)
      for (int x = x0 + 9; x < x0 + 23; ++x) put(x, y, 62, 72, 44);       // turret
    for (int x = x0 + 23; x < x0 + 40; ++x) put(x, y0 - 25, 20, 20, 20);  // gun
  }
  // The title, light over a dark shadow, fading in.
  for (int y = 1; y < ground; ++y)
    for (int x = 1; x < width; ++x) {
      uint8_t* p = rgb + y * pitch + 3 * x;
      if (title[size_t(y) * width + x]) {
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] + (250 - p[c]) * fade);
      } else if (title[size_t(y - 1) * width + x - 1]) {
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * (1 - 0.8 * fade));
      }
    }
  // The running bar.
  const uint8_t r = uint8_t((n * 8) % 256), b = uint8_t(255 - (n * 8) % 256);
  const int side = band - 4, sx = 20 + (frames > 1 ? (width - 40 - side) * n / (frames - 1) : 0);
  for (int y = ground; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool mark = x >= sx && x < sx + side && y >= ground + 2 && y < ground + 2 + side;
      if (mark)
        put(x, y, 255, 255, 255);
      else
        put(x, y, r, 64, b);
    }
}

// A rising tone with a soft start and end.
std::vector<int16_t> Score(int hue, double seconds) {
  std::vector<int16_t> s(size_t(seconds * 22050));
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = double(i) / 22050.0;
    phase += 2 * kPi * (220.0 + 20.0 * hue + 110.0 * t / seconds) / 22050.0;
    const double env = std::min(1.0, std::min(t, seconds - t) * 8.0);
    s[i] = int16_t(9000.0 * env * std::sin(phase));
  }
  return s;
}

void WriteFilms(const kit::Context& ctx) {
  vid_FillNameTable();
  std::set<std::string> done;
  for (int index = 1; index < kVideoCount; ++index) {
    const std::string name = vid_FileName(index);
    if (!done.insert(name).second) continue;
    pf::FilmPlan plan;
    plan.width = 320;
    plan.height = 240;
    plan.fps = 15;
    plan.frames = index == 3 ? 60 : 30;  // the intro film runs 4 s, the others 2 s
    const Title t = TitleOf(index);
    std::vector<uint8_t> title(size_t(plan.width) * plan.height, 0);
    MaskText(title, plan.width, plan.height, t.title, *t.line ? 40 : 26, *t.line ? 50 : 70);
    MaskText(title, plan.width, plan.height, t.line, 14, 100);
    plan.draw = [&](int n, uint8_t* rgb, int pitch) {
      DrawFrame(n, plan.frames, index, title, rgb, pitch, plan.width, plan.height);
    };
    plan.audio = Score(index, double(plan.frames) / plan.fps);
    std::filesystem::create_directories(ctx.install / "Videos");
    std::string error;
    if (!pf::media_WriteFilm((ctx.install / "Videos" / name).string(), plan, &error))
      throw kit::Failure(name + ": " + error);
  }
}

const kit::Step step("films", 70, &WriteFilms);

}  // namespace
