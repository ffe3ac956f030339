// Multimedia streaming stand-in: plays AVI films frame by frame into a display surface (through
// the display stand-in's surface interface) with their sound through the mixer; and the film
// writer the sample data kit uses.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/display.h"

namespace pf {

// Result codes.
constexpr int32_t kMsOk = 0;
constexpr int32_t kMsPending = 0x00040001;      // the update has not finished
constexpr int32_t kMsNoUpdate = 0x00040002;     // no update was asked for
constexpr int32_t kMsEndOfStream = 0x00040003;  // the film has no more frames
constexpr int32_t kMsErrGeneric = int32_t(0x80004005);
constexpr int32_t kMsErrInvalidParam = int32_t(0x80070057);
constexpr int32_t kMsErrNoStream = int32_t(0x80040402);     // the stream is not in the film
constexpr int32_t kMsErrInvalidCall = int32_t(0x80040405);  // wrong order of calls
constexpr int32_t kMsErrFileNotFound = int32_t(0x80070002);
constexpr int32_t kMsErrBadFile = int32_t(0x8004022F);  // not a film that decodes

// Sample update flags and completion flags.
constexpr uint32_t kMsUpdateAsync = 0x2, kMsUpdateContinuous = 0x4;
constexpr uint32_t kMsWait = 0x1, kMsAbort = 0x2;
// Stream states.
constexpr uint32_t kMsStop = 0, kMsRun = 1;

class MediaSample {
 public:
  // Asks for the next frame (continuous: one after another until stopped).
  virtual int32_t Update(uint32_t flags) = 0;
  // kMsWait: waits up to timeoutMs for the pending frame (decoding it when due) and gives kMsOk
  // with the frame in the surface, kMsEndOfStream, or kMsPending. kMsAbort cancels the update.
  virtual int32_t CompletionStatus(uint32_t flags, uint32_t timeoutMs) = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~MediaSample() = default;
};

class VideoMediaStream {
 public:
  virtual int32_t GetFormat(int32_t* width, int32_t* height) = 0;
  // A sample that renders into surface (whole surface when rect is null).
  virtual int32_t CreateSample(DisplaySurface* surface, const DdRect* rect, uint32_t flags, MediaSample** out) = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~VideoMediaStream() = default;
};

class MultiMediaStream {
 public:
  virtual int32_t Initialize(uint32_t flags) = 0;  // for reading
  virtual int32_t AddVideoStream(DisplayDevice* display) = 0;
  virtual int32_t AddAudioStream() = 0;  // the default renderer: the mixer
  virtual int32_t OpenFile(const char* path, uint32_t flags) = 0;
  virtual int32_t GetVideoStream(VideoMediaStream** out) = 0;
  virtual int32_t SetState(uint32_t state) = 0;  // kMsRun or kMsStop
  virtual uint32_t Release() = 0;

 protected:
  virtual ~MultiMediaStream() = default;
};

// Creates a multimedia stream object.
int32_t media_CreateStream(MultiMediaStream** out);

// Tests: frames are decoded as soon as asked instead of at their time in the film.
void media_SetUnpaced(bool unpaced);
// Tests: makes the next call of the named operation fail with code ("Create", "Initialize",
// "AddVideoStream", "AddAudioStream", "OpenFile", "GetVideoStream", "GetFormat", "CreateSample").
void media_FailNext(const char* operation, int32_t code);

// --- Writing films (the sample data kit) ---
struct FilmPlan {
  int width = 320, height = 240;  // even sizes
  int fps = 15;
  int frames = 30;
  // Draws frame n as packed 8-bit RGB rows of the given pitch in bytes.
  std::function<void(int frame, uint8_t* rgb, int pitch)> draw;
  std::vector<int16_t> audio;  // mono 16-bit at 22,050 Hz; empty for a film without sound
};
// Writes an AVI file (MPEG-4 video, PCM sound); false with a message on failure.
bool media_WriteFilm(const std::string& path, const FilmPlan& plan, std::string* error);

}  // namespace pf
