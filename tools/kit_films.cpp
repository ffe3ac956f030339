// Sample data kit: the films of the video table, drawn and scored by the kit itself and encoded
// as AVI (MPEG-4 video, PCM sound) into the Videos folder.
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/media/media.h"
#include "shell/vid.h"
#include "tools/kit.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Frame n: a background whose red rises and blue falls by 8 a frame, a band of the film's own
// colour and a white square crossing from left to right.
void DrawFrame(int n, int frames, int hue, uint8_t* rgb, int pitch, int width, int height) {
  const uint8_t r = uint8_t((n * 8) % 256), b = uint8_t(255 - (n * 8) % 256);
  const uint8_t bandR = uint8_t(hue * 53 % 256), bandG = uint8_t(hue * 97 % 256), bandB = uint8_t(hue * 151 % 256);
  const int side = height / 6;
  const int sx = frames > 1 ? (width - side) * n / (frames - 1) : 0;
  const int sy = height / 2 - side / 2;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = rgb + y * pitch;
    for (int x = 0; x < width; ++x) {
      uint8_t* p = row + 3 * x;
      if (x >= sx && x < sx + side && y >= sy && y < sy + side) {
        p[0] = p[1] = p[2] = 255;
      } else if (y < height / 8) {
        p[0] = bandR, p[1] = bandG, p[2] = bandB;
      } else {
        p[0] = r, p[1] = 64, p[2] = b;
      }
    }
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
    plan.draw = [&](int n, uint8_t* rgb, int pitch) {
      DrawFrame(n, plan.frames, index, rgb, pitch, plan.width, plan.height);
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
