// The sound layer: slots, duplicates, dropped sounds, ids outside the bank, parameters, lost
// buffers, release and restart, and banks refused when damaged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "res_fixture.h"
#include "snd_fixture.h"
#include "shell/snd.h"
#include "shell/snd_deps.h"

namespace {

// The sound tests read the kit's installation; when the runner does not pass its folder, the
// build folder's "game" (the tests' working folder) is used, and sound runs on the dummy driver.
struct SoundTestEnvironment : ::testing::Environment {
  // Runs once, before the first suite's set-up, so both variables are in place when SndLayerTest
  // creates its SuiteState.
  void SetUp() override {
    // The game folder is derived from the working folder at this moment. The final 0 keeps a value
    // that is already set, and the driver below is treated the same way.
    if (!std::getenv("QV5_GAME_DIR")) setenv("QV5_GAME_DIR", (std::filesystem::current_path() / "game").c_str(), 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
};
// The initialiser registers the environment during static initialisation, ahead of RUN_ALL_TESTS.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new SoundTestEnvironment);

using sndtest::FilledSlots;

class SndLayerTest : public ::testing::Test {
 protected:
  // One set of banks serves the whole suite, so a test that changes a bank file in the folder has
  // to put it back.
  static void SetUpTestSuite() { suite_ = new sndtest::SuiteState("banks"); }
  static void TearDownTestSuite() {
    delete suite_;
    suite_ = nullptr;
  }
  void SetUp() override {
    // The folder must be set before snd_Start, which opens the first banks. The string belongs to
    // suite_, so the pointer stays valid for the whole test.
    snd_SetBankFolderForTests(folder().c_str());
    // Injected failures and counters are process-wide. Clearing them before the start keeps one
    // test's leftovers out of the next one's start-up and counts.
    pf::aud_ClearFailures();
    pf::aud_ResetCounters();
    ASSERT_TRUE(snd_Start(false));
  }
  void TearDown() override {
    snd_Shutdown();
    snd_SetBankFolderForTests(nullptr);
  }

  static const std::string& folder() { return suite_->folder; }
  static sndtest::SuiteState* suite_;
};
sndtest::SuiteState* SndLayerTest::suite_ = nullptr;

TEST_F(SndLayerTest, StartingOpensTheMenuBanksOnAPrimaryOf22050HzStereo) {
  const pf::AudStats s = pf::aud_Stats();
  EXPECT_EQ(s.primaryRate, 22050u);
  EXPECT_EQ(s.primaryChannels, 2u);
  EXPECT_EQ(s.primaryBits, 16u);
  EXPECT_TRUE(s.primaryPlaying);
  EXPECT_EQ(s.cooperativeLevel, pf::kDsSclPriority);
  ASSERT_NE(snd_Bank(kBankEffects), nullptr);
  ASSERT_NE(snd_Bank(kBankMusic), nullptr);
  EXPECT_EQ(snd_Bank(kBankVoices1), nullptr);
  EXPECT_EQ(snd_Bank(kBankEffects)->entryCount, 8);
  // Switching to the battle banks closes the music bank as well as opening both voice banks.
  snd_UseBattleBanks();
  EXPECT_EQ(snd_Bank(kBankMusic), nullptr);
  EXPECT_NE(snd_Bank(kBankVoices1), nullptr);
  EXPECT_NE(snd_Bank(kBankVoices2), nullptr);
}

// The first request creates a buffer and the second duplicates it, so one create and one duplicate
// fill two slots.
TEST_F(SndLayerTest, AnEffectPlayingTwiceIsDuplicatedAMusicPieceIsNot) {
  snd_PlaySound(kBankEffects, 2, nullptr, false);
  snd_PlaySound(kBankEffects, 2, nullptr, false);
  EXPECT_EQ(FilledSlots(), 2);
  EXPECT_EQ(pf::aud_Stats().creates, 1);
  EXPECT_EQ(pf::aud_Stats().duplicates, 1);
  // Both the original and its copy carry the shared mark. Adding up the first two and last two of
  // the 36 slots accepts a copy placed at either end of the table.
  EXPECT_EQ(snd_Slot(0).shared + snd_Slot(1).shared + snd_Slot(35).shared + snd_Slot(34).shared, 2);
  // Both copies are heard.
  int16_t frame[2];
  sndtest::MixAfterRamp(frame);
  // Effect entry n holds the constant 1000 * (n + 1), so entry 2 gives 3000 and its two copies add
  // up to 6000.
  EXPECT_EQ(frame[0], 6000);

  snd_PlaySound(kBankMusic, 0, nullptr, true);
  snd_PlaySound(kBankMusic, 0, nullptr, true);
  snd_PlaySound(kBankEffects, 3, nullptr, true);
  snd_PlaySound(kBankEffects, 3, nullptr, true);
  // Two copies of effect 2, one music piece and one effect 3 make four: with the last argument
  // true, an effect asked for again is not duplicated either.
  EXPECT_EQ(FilledSlots(), 4);
  EXPECT_EQ(pf::aud_Stats().playingVoices, 4);
}

TEST_F(SndLayerTest, WhenAll36PlayTheNextSoundIsDropped) {
  // Ids 0 to 3 are requested five times and 4 to 7 four times, so most of the 36 slots are filled
  // by duplicates.
  for (int i = 0; i < 36; ++i) snd_PlaySound(kBankEffects, i % 8, nullptr, false);
  EXPECT_EQ(pf::aud_Stats().playingVoices, 36);
  snd_PlaySound(kBankEffects, 1, nullptr, false);
  EXPECT_EQ(pf::aud_Stats().playingVoices, 36);
  // The dropped request must not leave a buffer behind either.
  EXPECT_EQ(pf::aud_Stats().liveBuffers, 36);
  // Once they have played out, a new sound takes the first idle slot.
  pf::aud_Mix(nullptr, 3000);
  EXPECT_EQ(pf::aud_Stats().playingVoices, 0);
  snd_PlaySound(kBankMusic, 1, nullptr, false);
  // An idle slot may be taken over by a sound from another bank; slot 0 held effect 0 before.
  EXPECT_EQ(snd_Slot(0).bank, kBankMusic);
  EXPECT_EQ(snd_Slot(0).soundId, 1);
}

TEST_F(SndLayerTest, IdsOutsideTheBankPlayNothingAndTheCountMeansTheLastEntry) {
  // The bank has 8 entries, so 9 is the first id above the accepted range; 8 itself is tested
  // below.
  for (int32_t id : {-1, 9, 1000, 60000}) {
    snd_PlaySound(kBankEffects, id, nullptr, false);
    EXPECT_EQ(FilledSlots(), 0) << id;
  }
  snd_PlaySound(kBankEffects, 8, nullptr, false);
  ASSERT_EQ(FilledSlots(), 1);
  int16_t frame[2];
  sndtest::MixAfterRamp(frame);
  // Id 8 equals the entry count and plays entry 7, whose constant is 8000.
  EXPECT_EQ(frame[0], 8000);
  snd_PlaySound(7, 0, nullptr, false);             // no such bank
  snd_PlaySound(kBankVoices1, 0, nullptr, false);  // a closed bank
  EXPECT_EQ(FilledSlots(), 1);
}

TEST_F(SndLayerTest, ParametersReachTheMixerAndAnIdleSlotIsReused) {
  // The fields are pan, volume and frequency. Pan and volume are in hundredths of a decibel, so a
  // pan of -10000 silences the right channel and leaves the left at 1000.
  const SoundParams left{-10000, 0, 22050};
  snd_PlaySound(kBankEffects, 0, &left, false);
  int16_t frame[2];
  sndtest::MixAfterRamp(frame);
  EXPECT_EQ(frame[0], 1000);
  EXPECT_EQ(frame[1], 0);
  pf::aud_Mix(nullptr, 3000);
  // The same sound again reuses its idle slot with the new parameters, from its start.
  const SoundParams quieter{0, -2000, 22050};
  snd_PlaySound(kBankEffects, 0, &quieter, false);
  EXPECT_EQ(FilledSlots(), 1);
  // Still one create: the idle buffer was played again, not replaced.
  EXPECT_EQ(pf::aud_Stats().creates, 1);
  sndtest::MixAfterRamp(frame);
  // A volume of -2000 is 20 dB down, a factor of 0.1, so 1000 becomes 100.
  EXPECT_EQ(frame[0], 100);
  EXPECT_EQ(frame[1], 100);
}

TEST_F(SndLayerTest, ALostBufferIsRestoredAndRefilled) {
  // Only the next Play fails, so the retry after restoring can succeed.
  pf::aud_FailNext("Play", pf::kDsErrBufferLost);
  snd_PlaySound(kBankEffects, 4, nullptr, false);
  EXPECT_EQ(pf::aud_Stats().playingVoices, 1);
  int16_t frame[2];
  sndtest::MixAfterRamp(frame);
  // Entry 4's 5000 shows that the samples were written again; a voice that merely played could
  // still be silent.
  EXPECT_EQ(frame[0], 5000);
}

TEST_F(SndLayerTest, ReleasingFreesTheDeviceAndRestartMakesItAgain) {
  snd_PlaySound(kBankEffects, 1, nullptr, true);
  EXPECT_TRUE(snd_ReleaseAll());
  EXPECT_FALSE(snd_DeviceExists());
  EXPECT_EQ(pf::aud_Stats().liveDevices, 0);
  EXPECT_EQ(pf::aud_Stats().liveBuffers, 0);
  EXPECT_EQ(FilledSlots(), 0);
  EXPECT_TRUE(snd_ReleaseAll());  // nothing left to release
  ASSERT_TRUE(snd_Restart());
  EXPECT_TRUE(snd_Restart());  // already made
  // The effects bank is usable after the restart without being opened again here.
  snd_PlaySound(kBankEffects, 1, nullptr, false);
  EXPECT_EQ(pf::aud_Stats().playingVoices, 1);
}

TEST_F(SndLayerTest, TheSecondVoiceBankFollowsTheGermanVoicePreference) {
  sndx_SetPref(kPrefGerVox, 0);
  EXPECT_STREQ(snd_BankFileName(kBankVoices2), "EGerVox.sfx");
  sndx_SetPref(kPrefGerVox, 1);
  EXPECT_STREQ(snd_BankFileName(kBankVoices2), "GGerVox.sfx");
  EXPECT_STREQ(snd_BankFileName(kBankVoices1), "ERusVox.sfx");
}

// A bank opened on the sound thread: its failure is handed over, not shown there.
std::string OpenOnSoundThread(const char* name, SoundBank** out) {
  // Marking the thread makes a fatal error wait as text. Joining before taking the text ensures
  // that both it and *out are complete; taking it also clears it for the next call.
  std::thread t([&] {
    sndx_MarkSoundThread();
    *out = snd_OpenBank(kBankEffects, name);
  });
  t.join();
  return snd_TakePendingFatal();
}

TEST_F(SndLayerTest, DamagedOrMissingBanksAreRefusedWithTheirText) {
  const std::vector<uint8_t> good = snd_BuildBank({sndtest::Constant(1, 100), sndtest::Constant(2, 100)});
  struct Case {
    const char* what;
    size_t at;  // byte to change (or truncate at, when value < 0)
    int value;
  };
  // The offsets follow the bank's layout: a 16-byte header starting with the entry count, then 28
  // bytes an entry, holding size, offset and wave format. Two entries end the table at 16 + 2 * 28
  // = 72, so a cut at 50 falls inside it. Byte 45 is the second byte of the second size, and 0xFF
  // there makes that size at least 65280.
  const Case cases[] = {
      {"entry count past the file", 0, 200},
      {"first offset inside the table", 4 + 16, 20},
      {"second size past the end", 28 + 16 + 1, 0xFF},
      {"not PCM", 16 + 8, 3},
      {"three channels", 16 + 10, 3},
      {"header cut short", 10, -1},
      {"table cut short", 50, -1},
      {"empty file", 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the good bank, so only one thing is wrong at a time.
    std::vector<uint8_t> bad = good;
    if (c.value < 0)
      bad.resize(c.at);
    else
      bad[c.at] = uint8_t(c.value);
    sndtest::WriteBytes(std::filesystem::path(folder()) / "Bad.sfx", bad);
    // A non-null start value shows that the refusal really returned null.
    SoundBank* bank = reinterpret_cast<SoundBank*>(1);
    EXPECT_EQ(OpenOnSoundThread("Bad.sfx", &bank), "#30751\n" + folder() + "\\Bad.sfx");
    EXPECT_EQ(bank, nullptr);
  }
  SoundBank* bank = nullptr;
  EXPECT_EQ(OpenOnSoundThread("Absent.sfx", &bank), "#30652\n" + folder() + "\\Absent.sfx");
  EXPECT_EQ(OpenOnSoundThread("Sound.sfx", &bank), "");
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->entryCount, 8);
  // A bank opened directly belongs to the caller, who has to close it.
  snd_CloseBank(bank);
}

// A voice bank opened again over a damaged file keeps the bank that was open (its file is replaced,
// not rewritten, so that the open mapping stays whole).
TEST_F(SndLayerTest, AVoiceBankThatDoesNotOpenLeavesTheOpenOneInPlace) {
  const std::filesystem::path file = std::filesystem::path(folder()) / "ERusVox.sfx";
  std::vector<uint8_t> installed(std::filesystem::file_size(file));
  {
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(installed.data()), std::streamsize(installed.size()));
  }
  // Removing the file first gives the new bytes a file of their own; writing in place would change
  // the pages under the open bank's mapping.
  auto replace = [&](const std::vector<uint8_t>& bytes) {
    std::filesystem::remove(file);
    sndtest::WriteBytes(file, bytes);
  };
  auto reopen = [] {
    std::thread([] {
      sndx_MarkSoundThread();
      snd_OpenRussianVoices();
    }).join();
    return snd_TakePendingFatal();
  };
  replace(snd_BuildBank({sndtest::Constant(1, 100)}));
  ASSERT_EQ(reopen(), "");
  SoundBank* open = snd_Bank(kBankVoices1);
  ASSERT_NE(open, nullptr);
  std::vector<uint8_t> cut = snd_BuildBank({sndtest::Constant(1, 100), sndtest::Constant(2, 100)});
  // Thirty bytes keep the header whole but end inside the first table entry.
  cut.resize(30);
  replace(cut);
  EXPECT_EQ(reopen(), "#30751\n" + folder() + "\\ERusVox.sfx");
  EXPECT_EQ(snd_Bank(kBankVoices1), open);
  // One entry, not the two of the cut file, and its data can still be reached: the old mapping is
  // intact.
  EXPECT_EQ(open->entryCount, 1);
  EXPECT_NE(snd_EntryData(open, 0), nullptr);
  std::filesystem::remove(file);
  EXPECT_EQ(reopen(), "#30652\n" + folder() + "\\ERusVox.sfx");
  EXPECT_EQ(snd_Bank(kBankVoices1), open);
  // The folder is shared by the suite, so the installed bank goes back for the other tests.
  replace(installed);
}

TEST(SndErrors, AFatalTextHandedOverIsShownByTheMainThreadWhichEndsTheProgram) {
  testres::InstalledLibrary library;
  std::thread([] {
    sndx_MarkSoundThread();
    sndx_Fatal(30652);
  }).join();
  // snd_PendingFatal only looks at the text, leaving it for snd_DeliverPending.
  EXPECT_EQ(snd_PendingFatal(), "#30652");
  // EXPECT_EXIT delivers the text in a child process, so the parent's copy is still pending and
  // has to be taken afterwards.
  EXPECT_EXIT(snd_DeliverPending(), ::testing::ExitedWithCode(0), "could not be opened");
  snd_TakePendingFatal();
  // A bank's text is followed by the bank's file.
  std::thread([] {
    sndx_MarkSoundThread();
    sndx_FatalAbout(30751, "LocalFX\\Music.sfx");
  }).join();
  EXPECT_EXIT(snd_DeliverPending(), ::testing::ExitedWithCode(0), "is damaged.*Music");
  snd_TakePendingFatal();
}

}  // namespace
