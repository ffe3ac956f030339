// Films through libavformat/libavcodec/libswscale: frames decoded at their time into a display
// surface, sound resampled to the mixer's format; and the writer of the kit's films.
#include "platform/media/media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/audio.h"
#include "platform/thread/thread.h"

namespace pf {

namespace {

// Playback is pulled by the caller: a stream holds the decoding state of one opened film, and a
// sample's completion call decodes, waits for and draws the next frame. The stream's clock decides
// when a frame is due, while sound is decoded ahead into the mixer during the search for that
// frame. The calls must come in order: initialise, add the streams, open the file, get the video
// stream, make a sample, run. Writing is a separate path that encodes sound and drawn pictures in
// step. The unpaced switch and the table of planned failures are shared by the whole process.
std::atomic<bool> g_unpaced{false};
// Guards g_failures, since media_FailNext and TakeFailure may run on different threads.
std::mutex g_failLock;
// Holds one code per operation name; planning the same name again before it is used replaces the
// code.
std::map<std::string, int32_t> g_failures;

// Erases the entry it finds, so a planned failure is used up by one call. Callers ask here before
// checking their arguments, so a call with a bad argument uses it up too. With nothing planned,
// code is left untouched.
bool TakeFailure(const char* op, int32_t* code) {
  std::lock_guard<std::mutex> hold(g_failLock);
  auto it = g_failures.find(op);
  if (it == g_failures.end()) return false;
  *code = it->second;
  g_failures.erase(it);
  return true;
}

// The decoding state of one open film.
struct Film {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  // An index of -1 matches no packet, which is how a film without usable sound has its other
  // packets dropped.
  int videoIndex = -1, audioIndex = -1;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVFrame* frame = nullptr;  // the decoded video frame waiting for its time
  AVFrame* audioFrame = nullptr;
  // Scratch packet shared by the reading methods; its data must be released or moved out before
  // the next read fills it.
  AVPacket* packet = nullptr;
  // True while frame holds a decoded picture not yet drawn, which can last over several polls.
  bool haveFrame = false;
  bool drained = false;  // end of file reached, decoder flushed
  bool ended = false;
  double timeBase = 0;  // seconds per pts unit of the video stream
  int width = 0, height = 0;
  int scalerFormat = -1;
  // Null when the film plays silently.
  AudioStream* sound = nullptr;
  // Interleaved stereo output of the resampler, kept between packets to reuse its memory.
  std::vector<int16_t> soundBuffer;
  // Video packets read early while the sound was being queued ahead of the mixer.
  std::deque<AVPacket*> videoAhead;
  bool readAll = false;    // the file has no packets left to read
  bool videoDone = false;  // the last video frame has been shown
  // Stream clock when the pictures ran out; the wait for the remaining sound is measured from it.
  uint32_t videoDoneMs = 0;

  // Also runs on a half-opened film when OpenFile gives up early, so members may still be null;
  // the FFmpeg free functions accept that. Packets kept in videoAhead are owned here and freed one
  // by one.
  ~Film() {
    for (AVPacket* p : videoAhead) av_packet_free(&p);
    if (sound) aud_CloseStream(sound);
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_frame_free(&frame);
    av_frame_free(&audioFrame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) avformat_close_input(&format);
  }

  // A packet the decoder refuses is skipped and the film goes on. One packet can yield several
  // frames, so frames are taken until the decoder has no more; without a sound stream they are
  // simply dropped.
  void DecodeAudioPacket(const AVPacket* p) {
    if (!audio || avcodec_send_packet(audio, p) < 0) return;
    while (avcodec_receive_frame(audio, audioFrame) == 0) {
      if (sound && resampler) {
        // This is an upper bound that counts samples still held in the resampler. With a bound of
        // 1000 the buffer gets 2000 values, two channels each; got is then the real count per
        // channel, which is what the mixer is given.
        const int out = swr_get_out_samples(resampler, audioFrame->nb_samples);
        if (out > 0) {
          soundBuffer.resize(size_t(out) * 2);
          uint8_t* dst = reinterpret_cast<uint8_t*>(soundBuffer.data());
          const int got = swr_convert(resampler, &dst, out, const_cast<const uint8_t**>(audioFrame->extended_data),
                                      audioFrame->nb_samples);
          if (got > 0) aud_StreamWrite(sound, soundBuffer.data(), size_t(got));
        }
      }
      av_frame_unref(audioFrame);
    }
  }

  // Keeps the sound queued this far ahead of the mixer, reading on (and keeping the video packets met
  // on the way) so that the mixer never runs dry between two video frames.
  static constexpr size_t kSoundLeadFrames = kMixRate / 2;
  // Bounds the memory spent on kept packets when a long run of video holds little or no sound.
  static constexpr size_t kMaxVideoAhead = 256;
  // Stops at the sound lead, the packet limit or the end of the file, whichever comes first. Sound
  // packets are decoded at once, while video packets wait in videoAhead in file order.
  void QueueSoundAhead() {
    while (sound && audio && !readAll && aud_StreamQueued(sound) < kSoundLeadFrames &&
           videoAhead.size() < kMaxVideoAhead) {
      if (av_read_frame(format, packet) < 0) {
        readAll = true;
        break;
      }
      if (packet->stream_index == videoIndex) {
        AVPacket* kept = av_packet_alloc();
        if (!kept) {
          av_packet_unref(packet);
          break;
        }
        // Moving hands the data to kept and leaves packet blank, so this branch needs no unref.
        av_packet_move_ref(kept, packet);
        videoAhead.push_back(kept);
      } else {
        if (packet->stream_index == audioIndex) DecodeAudioPacket(packet);
        av_packet_unref(packet);
      }
    }
  }

  // The next packet of the file: one kept from reading ahead, else a new one; false at the end.
  bool NextPacket() {
    // Kept packets were read earlier than anything still in the file, so they must go first or the
    // decoder would get video out of order. The data moves into packet, which the caller must
    // unref; only the empty shell is freed here.
    if (!videoAhead.empty()) {
      AVPacket* kept = videoAhead.front();
      videoAhead.pop_front();
      av_packet_move_ref(packet, kept);
      av_packet_free(&kept);
      return true;
    }
    if (readAll || av_read_frame(format, packet) < 0) {
      readAll = true;
      return false;
    }
    return true;
  }

  // Decodes up to the next video frame: 1 a frame, 0 the end, -1 a decoding failure.
  int NextFrame() {
    // Topping up first matters because the loop below may find a frame without reading any packet.
    QueueSoundAhead();
    for (;;) {
      const int r = avcodec_receive_frame(video, frame);
      if (r == 0) return 1;
      if (r == AVERROR_EOF) return 0;
      if (r != AVERROR(EAGAIN)) return -1;
      // A flushed decoder that still asked for input would otherwise keep this loop running for
      // ever.
      if (drained) return 0;
      if (!NextPacket()) {
        drained = true;
        // The null packet makes the decoder give out the frames it has held back, after which it
        // reports the end of the stream.
        avcodec_send_packet(video, nullptr);
        continue;
      }
      if (packet->stream_index == videoIndex) {
        const int sent = avcodec_send_packet(video, packet);
        av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) return -1;
      } else {
        if (packet->stream_index == audioIndex) DecodeAudioPacket(packet);
        av_packet_unref(packet);
      }
    }
  }

  // Time of the waiting frame from the start of the film. With a time base of 1/8 second, a pts of
  // 12 gives 1500 ms. A missing or negative timestamp gives 0, so such a frame is due at once.
  uint32_t FrameMs() const {
    int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = frame->pts;
    if (pts == AV_NOPTS_VALUE || pts < 0) return 0;
    return static_cast<uint32_t>(double(pts) * timeBase * 1000.0);
  }

  // Converts the waiting frame into the surface.
  bool Render(DisplaySurface* surface, const DdRect* rect) {
    DdPixelFormat pf{};
    if (surface->GetPixelFormat(&pf) != kDdOk) return false;
    // A green mask of 0x7E0 covers six bits, which means 5-6-5 pixels; any other mask is taken as
    // 5-5-5.
    const int fmt = pf.greenMask == 0x7E0 ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_RGB555LE;
    DdSurfaceDesc desc{};
    if (surface->Lock(nullptr, &desc, kDdlockWait, nullptr) != kDdOk) return false;
    int x = 0, y = 0, w = int(desc.width), h = int(desc.height);
    // Clips the rectangle to the surface. On a surface 640 wide, left 600 and right 700 give x =
    // 600 and w = 40. The right edge is clamped from x upwards, so a reversed rectangle gives
    // width 0 and fails below instead of going negative.
    if (rect) {
      x = std::clamp(rect->left, 0, w);
      y = std::clamp(rect->top, 0, h);
      w = std::clamp(rect->right, x, w) - x;
      h = std::clamp(rect->bottom, y, h) - y;
    }
    bool ok = w > 0 && h > 0;
    if (ok) {
      if (!scaler || scalerFormat != fmt) {
        sws_freeContext(scaler);
        scaler = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), w, h, AVPixelFormat(fmt),
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
        scalerFormat = fmt;
      }
      ok = scaler != nullptr;
    }
    if (ok) {
      // Both formats use two bytes a pixel, hence x * 2, while rows are stepped by the surface's
      // own pitch.
      uint8_t* dst[4] = {static_cast<uint8_t*>(desc.memory) + y * desc.pitch + x * 2, nullptr, nullptr, nullptr};
      int dstPitch[4] = {desc.pitch, 0, 0, 0};
      ok = sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, dst, dstPitch) > 0;
    }
    // Failures after the lock only clear ok, so that this unlock is reached on each of those
    // paths.
    surface->Unlock(nullptr);
    return ok;
  }
};

class StreamImpl;

// How long a film whose pictures are over waits for its sound to be heard out.
constexpr uint32_t kSoundDrainMs = 1000;

// One request for frames into one surface. The stream and surface are plain pointers, not owned,
// and must outlive the sample; the rectangle is copied, so the caller's may go away.
class SampleImpl final : public MediaSample {
 public:
  SampleImpl(StreamImpl* stream, DisplaySurface* surface, const DdRect* rect)
      : stream_(stream), surface_(surface), hasRect_(rect != nullptr) {
    if (rect) rect_ = *rect;
  }
  // Only records the request; the decoding and drawing happen in CompletionStatus.
  int32_t Update(uint32_t flags) override {
    pending_ = true;
    continuous_ = (flags & kMsUpdateContinuous) != 0;
    return kMsOk;
  }
  int32_t CompletionStatus(uint32_t flags, uint32_t timeoutMs) override;
  // There is no reference count: the first Release destroys the object.
  uint32_t Release() override {
    delete this;
    return 0;
  }

 private:
  ~SampleImpl() override = default;
  StreamImpl* stream_;
  DisplaySurface* surface_;
  bool hasRect_;
  DdRect rect_{};
  bool pending_ = false;
  bool continuous_ = false;
};

// A thin handle on the stream, which must outlive it. The samples it makes point to the stream and
// not to this handle, so it may be released before them.
class VideoStreamImpl final : public VideoMediaStream {
 public:
  explicit VideoStreamImpl(StreamImpl* stream) : stream_(stream) {}
  int32_t GetFormat(int32_t* width, int32_t* height) override;
  int32_t CreateSample(DisplaySurface* surface, const DdRect* rect, uint32_t, MediaSample** out) override {
    int32_t code;
    if (TakeFailure("CreateSample", &code)) return code;
    if (!surface || !out) return kMsErrInvalidParam;
    *out = new SampleImpl(stream_, surface, rect);
    return kMsOk;
  }
  uint32_t Release() override {
    delete this;
    return 0;
  }

 private:
  ~VideoStreamImpl() override = default;
  StreamImpl* stream_;
};

// Owns the film and its clock. Each setup call checks the state left by earlier ones and answers
// kMsErrInvalidCall when called too early.
class StreamImpl final : public MultiMediaStream {
 public:
  int32_t Initialize(uint32_t) override {
    int32_t code;
    if (TakeFailure("Initialize", &code)) return code;
    initialised_ = true;
    return kMsOk;
  }
  int32_t AddVideoStream(DisplayDevice* display) override {
    int32_t code;
    if (TakeFailure("AddVideoStream", &code)) return code;
    if (!initialised_ || !display) return kMsErrInvalidCall;
    wantVideo_ = true;
    return kMsOk;
  }
  int32_t AddAudioStream() override {
    int32_t code;
    if (TakeFailure("AddAudioStream", &code)) return code;
    if (!initialised_) return kMsErrInvalidCall;
    wantAudio_ = true;
    return kMsOk;
  }
  int32_t OpenFile(const char* path, uint32_t) override {
    int32_t code;
    if (TakeFailure("OpenFile", &code)) return code;
    // A stream opens one film in its life; a second open is refused once the first has succeeded.
    if (!wantVideo_ || film_) return kMsErrInvalidCall;
    if (!path) return kMsErrInvalidParam;
    // The film is built in a local and handed to film_ only at the end, so a failed open frees it
    // and leaves the stream ready for another try.
    auto film = std::make_unique<Film>();
    if (avformat_open_input(&film->format, path, nullptr, nullptr) < 0) {
      // FFmpeg has already freed the context on this failure.
      film->format = nullptr;
      return kMsErrFileNotFound;
    }
    if (avformat_find_stream_info(film->format, nullptr) < 0) return kMsErrBadFile;
    const AVCodec* vcodec = nullptr;
    film->videoIndex = av_find_best_stream(film->format, AVMEDIA_TYPE_VIDEO, -1, -1, &vcodec, 0);
    if (film->videoIndex < 0 || !vcodec) return kMsErrBadFile;
    film->video = avcodec_alloc_context3(vcodec);
    AVStream* vs = film->format->streams[film->videoIndex];
    if (!film->video || avcodec_parameters_to_context(film->video, vs->codecpar) < 0 ||
        avcodec_open2(film->video, vcodec, nullptr) < 0)
      return kMsErrBadFile;
    film->width = film->video->width;
    film->height = film->video->height;
    // Each side must be from 1 to 4096, so a film 4097 wide is refused before any surface work.
    if (film->width <= 0 || film->height <= 0 || film->width > 4096 || film->height > 4096) return kMsErrBadFile;
    film->timeBase = av_q2d(vs->time_base);
    film->frame = av_frame_alloc();
    film->audioFrame = av_frame_alloc();
    film->packet = av_packet_alloc();
    if (!film->frame || !film->audioFrame || !film->packet) return kMsErrBadFile;
    // Sound problems do not fail the open. This is also the one place wantAudio_ is read, so
    // asking for audio after the open has no effect.
    if (wantAudio_) OpenSound(*film);
    film_ = std::move(film);
    return kMsOk;
  }
  int32_t GetVideoStream(VideoMediaStream** out) override {
    int32_t code;
    if (TakeFailure("GetVideoStream", &code)) return code;
    if (!out) return kMsErrInvalidParam;
    if (!film_) return kMsErrNoStream;
    *out = new VideoStreamImpl(this);
    return kMsOk;
  }
  // Repeating the current state leaves the clock alone, so a second kMsRun does not restart the
  // film's time. Stopping banks the time run so far and pauses the sound along with the pictures.
  int32_t SetState(uint32_t state) override {
    if (!film_) return kMsErrInvalidCall;
    const uint32_t now = clk_Milliseconds();
    if (state == kMsRun && !running_) {
      running_ = true;
      startedAt_ = now;
    } else if (state == kMsStop && running_) {
      running_ = false;
      playedMs_ += now - startedAt_;
    }
    if (film_->sound) aud_StreamPause(film_->sound, !running_);
    return kMsOk;
  }
  uint32_t Release() override {
    delete this;
    return 0;
  }

  Film* film() { return film_.get(); }
  bool running() const { return running_; }
  // Film time in ms, standing still while stopped. Run at 1000 and stopped at 3000, playedMs_ is
  // 2000; run again at 10000, the clock reads 2500 at 10500. Unsigned subtraction keeps a run
  // correct when the tick counter wraps.
  uint32_t ClockMs() const { return playedMs_ + (running_ ? clk_Milliseconds() - startedAt_ : 0); }

 private:
  ~StreamImpl() override = default;
  // Each failure leaves film.sound null, and the film then plays without sound.
  void OpenSound(Film& film) {
    const AVCodec* acodec = nullptr;
    film.audioIndex = av_find_best_stream(film.format, AVMEDIA_TYPE_AUDIO, -1, film.videoIndex, &acodec, 0);
    if (film.audioIndex < 0 || !acodec) {
      film.audioIndex = -1;
      return;  // a film without sound plays silently
    }
    film.audio = avcodec_alloc_context3(acodec);
    if (!film.audio || avcodec_parameters_to_context(film.audio, film.format->streams[film.audioIndex]->codecpar) < 0 ||
        avcodec_open2(film.audio, acodec, nullptr) < 0) {
      avcodec_free_context(&film.audio);
      film.audioIndex = -1;
      return;
    }
    // Whatever the file holds is converted to 16-bit stereo at kMixRate, the format the mixer
    // stream is fed.
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&film.resampler, &stereo, AV_SAMPLE_FMT_S16, int(kMixRate), &film.audio->ch_layout,
                            film.audio->sample_fmt, film.audio->sample_rate, 0, nullptr) < 0 ||
        swr_init(film.resampler) < 0) {
      swr_free(&film.resampler);
      return;
    }
    film.sound = aud_OpenStream();
    // Starts paused so that sound queued before the run is not heard until SetState releases it.
    if (film.sound) aud_StreamPause(film.sound, true);
  }

  // Set by the calls made before OpenFile, which relies on them.
  bool initialised_ = false, wantVideo_ = false, wantAudio_ = false;
  std::unique_ptr<Film> film_;
  bool running_ = false;
  uint32_t startedAt_ = 0, playedMs_ = 0;
};

// Gives the size recorded when the film was opened, so it needs no decoded frame.
int32_t VideoStreamImpl::GetFormat(int32_t* width, int32_t* height) {
  int32_t code;
  if (TakeFailure("GetFormat", &code)) return code;
  Film* film = stream_->film();
  if (!film || !width || !height) return kMsErrInvalidParam;
  *width = film->width;
  *height = film->height;
  return kMsOk;
}

// Does the work of an update on the caller's thread and handles at most one frame a call.
// kMsPending keeps the request and any decoded frame, so the caller polls again.
int32_t SampleImpl::CompletionStatus(uint32_t flags, uint32_t timeoutMs) {
  // Tested first, so that an abort succeeds even without a film or after its end.
  if (flags & kMsAbort) {
    pending_ = false;
    return kMsOk;
  }
  Film* film = stream_->film();
  if (!film) return kMsErrInvalidCall;
  if (film->ended) return kMsEndOfStream;
  if (!pending_) return kMsNoUpdate;
  if (!stream_->running()) return kMsPending;
  if (!film->haveFrame) {
    const int r = film->NextFrame();
    if (r <= 0) {
      // The end, and a film that stops decoding, both end the film, once the sound queued ahead has
      // been heard out (for a bounded time, so a silent mixer cannot hold the film).
      const uint32_t now = stream_->ClockMs();
      // Set once, because polls during the wait come through here again and must not restart it.
      if (!film->videoDone) {
        film->videoDone = true;
        film->videoDoneMs = now;
      }
      // With videoDoneMs at 5000 and sound still playing, a poll at 5999 is pending and one at
      // 6000 ends the film. Unpaced runs skip the wait.
      if (!g_unpaced && aud_StreamPlaying(film->sound) && now - film->videoDoneMs < kSoundDrainMs) return kMsPending;
      film->ended = true;
      pending_ = false;
      return kMsEndOfStream;
    }
    film->haveFrame = true;
  }
  if (!g_unpaced) {
    // A frame that is late is drawn at once, and none is skipped to catch up.
    const uint32_t due = film->FrameMs();
    uint32_t now = stream_->ClockMs();
    if (due > now) {
      if (!(flags & kMsWait)) return kMsPending;
      // Due at 2000 with the clock at 1900, a timeout of 200 sleeps 100 ms, while a timeout of 50
      // sleeps 50 and returns kMsPending with the frame kept.
      clk_Sleep(std::min(due - now, timeoutMs));
      now = stream_->ClockMs();
      if (due > now) return kMsPending;
    }
  }
  const bool rendered = film->Render(surface_, hasRect_ ? &rect_ : nullptr);
  // The frame is used up even when drawing failed, so the next call moves on to a new one.
  av_frame_unref(film->frame);
  film->haveFrame = false;
  // A single update is now finished and needs another Update call; a continuous one stays pending
  // for the next frame.
  if (!continuous_) pending_ = false;
  return rendered ? kMsOk : kMsErrGeneric;
}

}  // namespace

int32_t media_CreateStream(MultiMediaStream** out) {
  int32_t code;
  if (TakeFailure("Create", &code)) return code;
  if (!out) return kMsErrInvalidParam;
  *out = new StreamImpl;
  return kMsOk;
}

// Applies to every stream in the process from its next completion call.
void media_SetUnpaced(bool unpaced) { g_unpaced = unpaced; }

void media_FailNext(const char* operation, int32_t code) {
  std::lock_guard<std::mutex> hold(g_failLock);
  g_failures[operation] = code;
}

// ---- Writing ----

namespace {

// Owns all that media_WriteFilm allocates, so that each early return there cleans up through the
// destructor.
struct Writer {
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* audioFrame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  bool opened = false;

  ~Writer() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_frame_free(&audioFrame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (out) {
      // The file handle exists only after avio_open succeeded, and must be closed before the
      // context that holds it is freed.
      if (opened) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }

  // Writes out the packets the encoder has ready. It must follow each frame sent, or the encoder
  // could refuse further input.
  bool Drain(AVCodecContext* ctx, AVStream* stream) {
    for (;;) {
      const int r = avcodec_receive_packet(ctx, packet);
      // The encoder wants more input, or has been fully flushed; neither is an error.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The encoder counts in its own time base, which may differ from the stream's: 15 in units
      // of 1/15 second becomes 1000 in units of 1/1000.
      av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The writer takes over the packet's data and leaves it blank, so the same packet serves the
      // next round.
      if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
  }
};

// Returns false so that a caller can report and leave in one statement; error may be null.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

bool media_WriteFilm(const std::string& path, const FilmPlan& plan, std::string* error) {
  // Sizes must be even because the encoder's 4:2:0 format stores colour at half the width and
  // height. Zero frames is allowed and gives a film without pictures.
  if (plan.width <= 0 || plan.height <= 0 || plan.width % 2 || plan.height % 2 || plan.fps <= 0 || plan.frames < 0 ||
      !plan.draw)
    return Fail(error, "bad film size, rate or drawing");
  Writer w;
  if (avformat_alloc_output_context2(&w.out, nullptr, "avi", path.c_str()) < 0 || !w.out)
    return Fail(error, "no AVI writer");
  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!vcodec) return Fail(error, "no MPEG-4 encoder");
  w.video = avcodec_alloc_context3(vcodec);
  w.video->width = plan.width;
  w.video->height = plan.height;
  w.video->time_base = AVRational{1, plan.fps};
  w.video->framerate = AVRational{plan.fps, 1};
  w.video->pix_fmt = AV_PIX_FMT_YUV420P;
  w.video->bit_rate = 600000;
  w.video->gop_size = 12;
  // Such containers keep the codec's setup data in the file header, and the encoder must know this
  // before it is opened.
  if (w.out->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.video, vcodec, nullptr) < 0) return Fail(error, "cannot open the video encoder");
  w.videoStream = avformat_new_stream(w.out, nullptr);
  // Copied after the encoder is opened, since opening can fill in setup data the file needs.
  avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
  w.videoStream->time_base = w.video->time_base;

  // At 22,050 samples a second and 15 frames a second this is 1470. Sound is written only
  // alongside frames, so 30 frames carry at most 44100 samples.
  const int samplesPerFrame = int(kMixRate) / plan.fps;
  if (!plan.audio.empty()) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!acodec) return Fail(error, "no PCM encoder");
    w.audio = avcodec_alloc_context3(acodec);
    w.audio->sample_rate = int(kMixRate);
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&w.audio->ch_layout, 1);
    w.audio->time_base = AVRational{1, int(kMixRate)};
    if (avcodec_open2(w.audio, acodec, nullptr) < 0) return Fail(error, "cannot open the sound encoder");
    w.audioStream = avformat_new_stream(w.out, nullptr);
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
    w.audioStream->time_base = w.audio->time_base;
    w.audioFrame = av_frame_alloc();
  }
  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  w.frame->format = AV_PIX_FMT_YUV420P;
  w.frame->width = plan.width;
  w.frame->height = plan.height;
  // The format and size above must be set first, as they decide how much is allocated.
  if (av_frame_get_buffer(w.frame, 0) < 0) return Fail(error, "no frame memory");
  w.scaler = sws_getContext(plan.width, plan.height, AV_PIX_FMT_RGB24, plan.width, plan.height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!w.scaler) return Fail(error, "no colour converter");
  // Created only once the encoders, frame and converter exist, so an earlier failure leaves the
  // disk untouched.
  if (avio_open(&w.out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(error, "cannot create " + path);
  w.opened = true;
  // May change the streams' time bases, which is why Drain reads them for each packet.
  if (avformat_write_header(w.out, nullptr) < 0) return Fail(error, "cannot write the header");

  // Widening to size_t first keeps the product from overflowing int.
  std::vector<uint8_t> rgb(size_t(plan.width) * plan.height * 3);
  size_t audioAt = 0;
  for (int n = 0; n < plan.frames; ++n) {
    if (w.audio && audioAt < plan.audio.size()) {
      // The last piece may be short: 2000 samples at 1470 a frame go out as 1470 and then 530.
      const size_t count = std::min(plan.audio.size() - audioAt, size_t(samplesPerFrame));
      // Drops the previous buffer and resets the fields, so the format, rate, layout and count
      // must be set again before allocating.
      av_frame_unref(w.audioFrame);
      w.audioFrame->format = AV_SAMPLE_FMT_S16;
      w.audioFrame->sample_rate = int(kMixRate);
      av_channel_layout_default(&w.audioFrame->ch_layout, 1);
      w.audioFrame->nb_samples = int(count);
      if (av_frame_get_buffer(w.audioFrame, 0) < 0) return Fail(error, "no sound frame memory");
      std::copy_n(plan.audio.data() + audioAt, count, reinterpret_cast<int16_t*>(w.audioFrame->data[0]));
      // The sound's time base is one sample, so the position in samples is the timestamp.
      w.audioFrame->pts = int64_t(audioAt);
      audioAt += count;
      if (avcodec_send_frame(w.audio, w.audioFrame) < 0 || !w.Drain(w.audio, w.audioStream))
        return Fail(error, "cannot encode the sound");
    }
    plan.draw(n, rgb.data(), plan.width * 3);
    // The encoder may still hold the previous picture's buffer; this gives the frame its own copy
    // in that case, so that drawing does not alter it.
    if (av_frame_make_writable(w.frame) < 0) return Fail(error, "frame not writable");
    const uint8_t* src[1] = {rgb.data()};
    const int srcPitch[1] = {plan.width * 3};
    sws_scale(w.scaler, src, srcPitch, 0, plan.height, w.frame->data, w.frame->linesize);
    w.frame->pts = n;
    if (avcodec_send_frame(w.video, w.frame) < 0 || !w.Drain(w.video, w.videoStream))
      return Fail(error, "cannot encode frame " + std::to_string(n));
  }
  // A null frame tells the encoder that input is over, and Drain then collects what it held back.
  avcodec_send_frame(w.video, nullptr);
  if (!w.Drain(w.video, w.videoStream)) return Fail(error, "cannot finish the video");
  if (w.audio) {
    avcodec_send_frame(w.audio, nullptr);
    if (!w.Drain(w.audio, w.audioStream)) return Fail(error, "cannot finish the sound");
  }
  // Needs the file still open, so it comes before the destructor of w closes it.
  if (av_write_trailer(w.out) < 0) return Fail(error, "cannot write the index");
  return true;
}

}  // namespace pf
