// The sound thread and the listener: requests from the main thread played with the listener's pan
// and volume, start-up followed at once by a deactivation, the background, side sounds, quitting
// with a full queue, and a fatal error met on the sound thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "data/setup.h"
#include "platform/audio/audio.h"
#include "res_fixture.h"
#include "snd_fixture.h"
#include "shell/snd_deps.h"
#include "shell/sndthread.h"
#include "sim/sim.h"

namespace {

TEST(SoundListener, PanAndVolumeFollowThePositionRelativeToTheViewCentre) {
  SoundListener l;
  l.SetMapSize(2200, 1200);  // scales 2000 and 1000
  const Rect view{0, 0, 801, 601};
  l.SetView(&view);
  EXPECT_EQ(l.centreX, 400);
  EXPECT_EQ(l.centreY, 300);
  struct Case {
    int32_t x, y;
    bool other;
    int32_t pan, volume;
  };
  const Case cases[] = {
      {400, 300, false, 0, 0},          {500, 300, false, 0, 0},          // 100 px aside: centred
      {300, 600, false, 0, 0},          {400, 0, false, 0, 0},            // 300 px up or down: full
      {1500, 300, false, 5000, -125},   {-700, 300, false, -5000, -125},  // |pan| / 40 off the volume
      {400, 700, false, 0, -1000},      {400, 700, true, 0, -1100},       // the other side 10 % down
      {1500, 700, false, 5000, -1125},  {400, 5000, false, 0, -1800},     // never below -1800
      {90000, 300, false, 10000, -250},                                   // pan clamped
      {-1, 700, false, 0, 0},           {400, -1, false, 0, 0},           // no position
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << (c.other ? " other side" : ""));
    SoundParams p;
    l.Compute(&p, c.x, c.y, c.other);
    EXPECT_EQ(p.pan, c.pan);
    EXPECT_EQ(p.volume, c.volume);
    EXPECT_EQ(p.frequency, 22050);
  }
  // A map no larger than 200 pixels gives no scale: that axis stays neutral.
  l.SetMapSize(150, 150);
  l.SetView(&view);
  SoundParams p;
  l.Compute(&p, 5000, 5000, false);
  EXPECT_EQ(p.pan, 0);
  EXPECT_EQ(p.volume, 0);
  l.SetView(nullptr);
  l.SetMapSize(2200, 1200);
  l.Compute(&p, 1500, 900, false);
  EXPECT_EQ(p.pan, 0);
  EXPECT_EQ(p.volume, 0);
}

TEST(SoundListener, OnlyMarkedTypesAreLocal) {
  for (int t : {13, 14, 15, 31, 33, 48, 52, 81, 91, 96, 98, 100}) EXPECT_EQ(snd_IsLocalOnly(t), 1) << t;
  for (int t : {0, 12, 16, 30, 32, 49, 51, 82, 90, 97, 99, 101, 107, 108, -1}) EXPECT_EQ(snd_IsLocalOnly(t), 0) << t;
}

TEST(SoundThreadQueue, AWaitingQuitOrPauseSkipsWhatIsBeforeItButNeverTheStart) {
  pf::MessageQueue* q = pf::mq_Create();
  EXPECT_FALSE(SoundThread::Skipped(kSndMsgPlay, q));
  pf::mq_Post(q, kSndMsgPause, 0, 0);
  EXPECT_TRUE(SoundThread::Skipped(kSndMsgPlay, q));
  EXPECT_TRUE(SoundThread::Skipped(kSndMsgResume, q));
  EXPECT_FALSE(SoundThread::Skipped(kSndMsgStart, q));
  pf::ThreadMessage m;
  pf::mq_Get(q, &m);
  pf::mq_Post(q, kSndMsgQuit, 0, 0);
  EXPECT_TRUE(SoundThread::Skipped(kSndMsgPause, q));
  EXPECT_FALSE(SoundThread::Skipped(kSndMsgQuit, q));
  EXPECT_FALSE(SoundThread::Skipped(kSndMsgStart, q));
  pf::mq_Destroy(q);
}

bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class SoundThreadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { suite_ = new sndtest::SuiteState("threadbanks"); }
  static void TearDownTestSuite() {
    delete suite_;
    suite_ = nullptr;
  }
  void SetUp() override {
    snd_SetBankFolderForTests(folder().c_str());
    pref_SetValue(kPrefPlaySounds, 1);
    pref_SetValue(kPrefPlayMusic, 1);
    game_CreateSetup();  // the battle has started; local side 0
    g_soundListener = new SoundListener;
    g_soundListener->SetMapSize(2200, 1200);
    const Rect view{0, 0, 801, 601};
    g_soundListener->SetView(&view);
  }
  void TearDown() override {
    delete g_soundThread;
    g_soundThread = nullptr;
    delete g_soundListener;
    g_soundListener = nullptr;
    snd_SetBankFolderForTests(nullptr);
    snd_TakePendingFatal();
    game_FreeSetup();
  }
  static void StartThread() {
    g_soundThread = new SoundThread;
    ASSERT_TRUE(WaitFor([] { return g_soundThread->state == kSndRunning; }));
  }
  static int Voices() { return pf::aud_Stats().playingVoices; }

  static const std::string& folder() { return suite_->folder; }
  static sndtest::SuiteState* suite_;
};
sndtest::SuiteState* SoundThreadTest::suite_ = nullptr;

TEST_F(SoundThreadTest, ARequestFromTheMainThreadIsPlayedWithTheListenersPan) {
  StartThread();
  snd_PlayAt(2, 1500, 300);  // pan 5000: the left channel 50 dB down
  ASSERT_TRUE(WaitFor([] { return Voices() == 1; }));
  int16_t frame[2];
  sndtest::MixAfterRamp(frame);
  EXPECT_NEAR(frame[1], 3000 * 0.866, 2);  // volume -125: 1.25 dB down
  EXPECT_NEAR(frame[0], 3000 * 0.866 * 0.00316, 2);
  pf::aud_Mix(nullptr, 3000);
  snd_Play(1, true);  // from the music bank, centred
  ASSERT_TRUE(WaitFor([] { return Voices() == 1; }));
  sndtest::MixAfterRamp(frame);
  EXPECT_EQ(frame[0], 600);
  EXPECT_EQ(frame[1], 600);
}

TEST_F(SoundThreadTest, ADeactivationRightAfterStartUpLeavesSoundWorkingAfterReactivation) {
  g_soundThread = new SoundThread;
  snd_Pause();
  ASSERT_TRUE(WaitFor([] { return g_soundThread->state == kSndPaused; }));
  EXPECT_EQ(pf::aud_Stats().liveDevices, 0);
  // In the background nothing is posted at all.
  snd_Play(0, false);
  EXPECT_EQ(pf::mq_Count(pf::thr_Queue(g_soundThread->thread)), 0);
  snd_Resume();
  ASSERT_TRUE(WaitFor([] { return g_soundThread->state == kSndRunning; }));
  snd_Play(0, false);
  EXPECT_TRUE(WaitFor([] { return Voices() == 1; }));
}

TEST_F(SoundThreadTest, TheOtherSidesLocalSoundsAreNeverHeard) {
  StartThread();
  g_soundThread->PostMessage(kSndMsgBattleBanks, 0, 0);
  ASSERT_TRUE(WaitFor([] { return snd_Bank(kBankVoices1) != nullptr && snd_Bank(kBankVoices2) != nullptr; }));
  ASSERT_EQ(game_Setup()->battleStarted, 1);
  snd_PlaySideAt(13, 1 - sndx_LocalSide(), 400, 300);  // marked, other side: dropped
  snd_PlaySideAt(12, 1 - sndx_LocalSide(), 400, 300);  // unmarked, other side: heard
  ASSERT_TRUE(WaitFor([] { return Voices() == 1; }));
  snd_PlaySide(13, sndx_LocalSide());  // marked, own side: heard
  ASSERT_TRUE(WaitFor([] { return Voices() == 2; }));
  // Voice bank entry n holds 500 + n; side sounds play centred at full volume.
  int16_t frame[2];
  sndtest::MixAfterRamp(frame);
  EXPECT_EQ(frame[0], 512 + 513);
  // During deployment side sounds are not posted at all.
  game_Setup()->battleStarted = 0;
  snd_PlaySide(12, sndx_LocalSide());
  snd_PlaySideAt(12, sndx_LocalSide(), 400, 300);
  EXPECT_EQ(pf::mq_Count(pf::thr_Queue(g_soundThread->thread)), 0);
}

TEST_F(SoundThreadTest, AmbientNoiseComesOnlyWhileTheBattleRunsAndAfterItsInterval) {
  const std::filesystem::path banks = sndtest::WriteBanks("ambientbanks", 100);
  snd_SetBankFolderForTests(banks.c_str());
  StartThread();
  sim_SetSimulationRunning(false);
  g_soundThread->lastVoiceTime = sndx_Milliseconds() - 20000;
  snd_AmbientTick();
  g_soundThread->PostMessage(kSndMsgStopAll, 0, 0);
  ASSERT_TRUE(WaitFor([] { return pf::mq_Count(pf::thr_Queue(g_soundThread->thread)) == 0; }));
  EXPECT_EQ(Voices(), 0);

  sim_SetSimulationRunning(true);
  snd_AmbientTick();
  ASSERT_TRUE(WaitFor([] { return Voices() == 1; }));
  int slot = 0;
  while (slot < kSoundSlotCount && snd_Slot(slot).soundId == kSoundEmptyId) ++slot;
  ASSERT_LT(slot, kSoundSlotCount);
  EXPECT_GE(snd_Slot(slot).soundId, 84);
  EXPECT_LE(snd_Slot(slot).soundId, 98);
  EXPECT_GE(g_soundThread->ambientInterval, 1000);
  EXPECT_LT(g_soundThread->ambientInterval, 6000);
  // Right after it, the interval has not passed: nothing more.
  snd_AmbientTick();
  g_soundThread->PostMessage(kSndMsgBattleBanks, 0, 0);
  ASSERT_TRUE(WaitFor([] { return snd_Bank(kBankVoices1) != nullptr; }));
  EXPECT_EQ(pf::aud_Stats().liveBuffers, 1);
  sim_SetSimulationRunning(false);
  delete g_soundThread;
  g_soundThread = nullptr;
  std::filesystem::remove_all(banks);
}

TEST_F(SoundThreadTest, QuittingWithAFullQueueEndsPromptlyAfterTheLayerIsShutDown) {
  StartThread();
  for (int i = 0; i < 3000; ++i) snd_Play(i % 8, false);
  const auto start = std::chrono::steady_clock::now();
  delete g_soundThread;
  g_soundThread = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(pf::aud_Stats().liveDevices, 0);
  EXPECT_EQ(pf::aud_Stats().liveBuffers, 0);
  EXPECT_EQ(snd_Bank(kBankEffects), nullptr);
  snd_Play(0, false);  // no thread: nothing happens
}

TEST_F(SoundThreadTest, WithoutAnAudioDeviceSoundStaysOffForTheRunAndItsPreferencesGoOff) {
  // In a child process: a device that cannot be made disables sound for the rest of the run.
  EXPECT_EXIT(
      {
        pf::aud_FailNext("Create", pf::kDsErrNoDriver);
        g_soundThread = new SoundThread;
        bool ok = WaitFor([] { return g_soundThread->state == kSndOff; });
        snd_DeliverPending();  // the sound alert, shown by the main thread
        ok = ok && snd_DisabledForRun() && !snd_Restart();
        ok = ok && pref_GetValue(kPrefPlaySounds) == 0 && pref_GetValue(kPrefPlayMusic) == 0 &&
             pref_GetValue(kPrefPlayVideos) == 0;
        snd_Play(0, false);
        ok = ok && pf::mq_Count(pf::thr_Queue(g_soundThread->thread)) == 0;
        delete g_soundThread;
        g_soundThread = nullptr;
        std::exit(ok ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST_F(SoundThreadTest, AMissingBankMetOnTheSoundThreadIsHandedToTheMainThreadWithoutAHang) {
  const std::string empty = testres::TempPath("nobanks");
  std::filesystem::create_directories(empty);
  snd_SetBankFolderForTests(empty.c_str());
  g_soundThread = new SoundThread;
  ASSERT_TRUE(WaitFor([] { return !snd_PendingFatal().empty(); }));
  EXPECT_EQ(snd_PendingFatal().rfind("#30652\n" + empty, 0), 0u) << snd_PendingFatal();
  delete g_soundThread;
  g_soundThread = nullptr;
  std::filesystem::remove_all(empty);
}

}  // namespace
