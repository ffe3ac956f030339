// Cut-scene videos through the multimedia streaming stand-in: open, run, pause, the frame step
// that copies each finished frame centred onto the primary surface, and close.
#include "shell/vid.h"

#include <string>

#include "platform/media/media.h"
#include "shell/dlg.h"
#include "shell/file.h"
#include "shell/res.h"
#include "shell/scr.h"
#include "shell/snd_deps.h"

namespace {

// Plays one cut-scene film at a time, with all of its state in the single record g. vid_Open
// builds the stream, the video, an off-screen surface and a sample that writes into it; vid_Run
// starts the stream. Each vid_Frame then copies a finished picture to the primary surface and asks
// for the next, until the end of the stream moves the intro on. A failed opening step and
// vid_Close both go through ReleaseAll, so a new film can be opened afterwards.
const char* const kNames[kVideoCount] = {
    "",
    "BramLogo.avi",
    "VYX_Logo_320b.avi",
    "intro_indeo5-50.avi",
    "Amer-attack.avi",
    "Germ-attack.avi",
    "meeting-engagement.avi",
    "battle-continues.avi",
    "night-turn.avi",
    "Amer-victory_total.avi",
    "Amer-victory_major.avi",
    "Amer-victory_major.avi",
    "Amer-draw.avi",
    "Amer-defeat.avi",
    "Germ-victory_total.avi",
    "Germ-victory_major.avi",
    "Germ-victory_major.avi",
    "Germ-draw.avi",
    "Germ-defeat.avi",
};

// The flags are separate: open means every object below exists, running that updates were asked
// for, ended that the end was already reported.
struct VideoState {
  bool tableFilled = false;
  const char* table[kVideoCount] = {};
  int32_t open = 0;
  int32_t running = 0;
  int32_t ended = 0;
  pf::MultiMediaStream* stream = nullptr;
  pf::VideoMediaStream* video = nullptr;
  pf::MediaSample* sample = nullptr;
  Surface surface{};
  Rect source{0, 0, 0, 0};
  Rect dest{0, 0, 0, 0};
};
VideoState g;

// Copes with a half-built state, since each pointer is tested first. The name table and both
// rectangles are kept.
void ReleaseAll() {
  if (g.sample) g.sample->Release();
  if (g.video) g.video->Release();
  if (g.stream) g.stream->Release();
  g.sample = nullptr;
  g.video = nullptr;
  g.stream = nullptr;
  if (g.surface.surface) dd_ReleaseSurface(&g.surface);
  g.surface = Surface{};
  g.open = g.running = g.ended = 0;
}

// A failed step: everything made so far is released, then the step's fatal text.
void Fail(int32_t text) {
  ReleaseAll();
  dlg_FatalError(res_GetString(text));
}

}  // namespace

void vid_FillNameTable() {
  for (int i = 0; i < kVideoCount; ++i) g.table[i] = kNames[i];
  g.tableFilled = true;
}

const char* vid_FileName(int index) {
  if (!g.tableFilled || index <= 0 || index >= kVideoCount) return "";
  return g.table[index];
}

void vid_Open(int index) {
  if (g.open) return;
  if (!g.tableFilled) vid_FillNameTable();
  if (index <= 0 || index >= kVideoCount) return;  // entry 0 holds no file
  std::string path = sndx_FolderPath(kFolderVideos) + "\\" + g.table[index];
  // An overlong path is cut to 259 bytes, not refused.
  if (path.size() > 259) path.resize(259);

  if (pf::media_CreateStream(&g.stream) != pf::kMsOk) return Fail(30249);
  if (g.stream->Initialize(0) != pf::kMsOk) return Fail(30250);
  if (g.stream->AddVideoStream(dd_DirectDraw()) != pf::kMsOk) return Fail(30251);
  if (g.stream->AddAudioStream() != pf::kMsOk) return Fail(30252);
  if (g.stream->OpenFile(sndx_RealPath(path).c_str(), 8) != pf::kMsOk) return Fail(30253);
  if (g.stream->GetVideoStream(&g.video) != pf::kMsOk) return Fail(30254);
  int32_t width = 0, height = 0;
  if (g.video->GetFormat(&width, &height) != pf::kMsOk) return Fail(30255);
  if (!dd_CreateSurface(&g.surface, width, height) || !g.surface.surface) return Fail(30255);
  if (g.video->CreateSample(g.surface.surface, nullptr, 0, &g.sample) != pf::kMsOk) return Fail(30256);

  g.source = Rect{0, 0, width, height};
  const Surface* primary = dd_PrimarySurface();
  // A 320 x 240 film on a 640 x 480 primary gets left 160 and top 120. Without a primary the
  // film's own size gives 0 and 0.
  const int32_t pw = primary ? primary->width : width, ph = primary ? primary->height : height;
  const int32_t left = (pw - width) / 2, top = (ph - height) / 2;
  g.dest = Rect{left, top, left + width, top + height};
  // Set last, so the other functions can use the stream and sample without null tests once open is
  // 1.
  g.open = 1;
  g.ended = 0;
}

void vid_Run() {
  if (!g.open || g.running) return;
  g.running = 1;
  g.stream->SetState(pf::kMsRun);
  g.sample->Update(pf::kMsUpdateAsync | pf::kMsUpdateContinuous);
}

void vid_Pause() {
  if (!g.open) return;
  g.running = 0;
  // The pending update is ended before the stream stops. The film stays open, so vid_Run can start
  // it again.
  g.sample->CompletionStatus(pf::kMsWait | pf::kMsAbort, 0xFFFFFFFFu);
  g.stream->SetState(pf::kMsStop);
}

void vid_Frame() {
  if (!g.open) return;
  // Any result but a finished frame or the end draws nothing, and the next call asks again.
  const int32_t r = g.sample->CompletionStatus(pf::kMsWait, 250);
  if (r == pf::kMsOk) {
    if (Surface* primary = dd_PrimarySurface()) dd_Blit(primary, &g.dest, &g.surface, &g.source, kBlitFastOpaque);
    // Asked for only after the copy, because the next frame is written into the same surface.
    g.sample->Update(pf::kMsUpdateAsync | pf::kMsUpdateContinuous);
  } else if (r == pf::kMsEndOfStream && !g.ended) {
    // The end moves the intro on once, however often the frame step runs before the video closes.
    g.ended = 1;
    scr_AdvanceIntro();
    // Open is tested again in case the intro step has already closed the film.
    if (g.open && scr_GetMode() == 20) vid_Close();
  }
}

void vid_Close() {
  // A second close finds neither flag nor stream and does nothing.
  if (g.open || g.stream) ReleaseAll();
}

void vid_Shutdown() { vid_Close(); }

bool vid_IsOpen() { return g.open != 0; }
bool vid_IsRunning() { return g.running != 0; }
bool vid_HasEnded() { return g.ended != 0; }
Surface* vid_Surface() { return g.open ? &g.surface : nullptr; }
Rect vid_SourceRect() { return g.source; }
Rect vid_DestRect() { return g.dest; }
