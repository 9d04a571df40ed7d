// Sounds played in the background: results for every kind of file and
// device, and the frames a device takes.
#include "platform/audio/SoundPlayer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/TestFolder.h"
#include "tests/support/WaveFile.h"

namespace {

class SoundPlayerTest : public ::testing::Test {
protected:
  TTestFolder Folder{"sound"};
};

TEST_F(SoundPlayerTest, FilesThatHoldNoSoundAreReportedOnEveryDevice) {
  WriteTestWave(Folder / "empty.wav", 0, 1, 8000);
  {
    std::ofstream text(Folder / "notes.wav");
    text << "This is no sound at all, only some text with a sound file's name.";
  }
  std::filesystem::create_directory(Folder / "folder.wav");
  struct TCase {
    std::string File;
    TSoundResult Result;
  };
  const TCase cases[] = {
      {"", TSoundResult::MissingFile},
      {Folder / "missing.wav", TSoundResult::MissingFile},
      {Folder / "folder.wav", TSoundResult::MissingFile},
      {Folder / "notes.wav", TSoundResult::UnreadableFile},
      {Folder / "empty.wav", TSoundResult::UnreadableFile},
  };
  // The file is looked at before any device: the answer is the same with a
  // device that takes everything, one that does not exist and the user's.
  for (const char* device : {"null", "vx-no-such-device", "default"}) {
    TSoundPlayer player(device);
    for (const TCase& c : cases) {
      EXPECT_EQ(player.PlayAsync(c.File), c.Result) << device << " " << c.File;
    }
    EXPECT_EQ(player.Playing(), 0) << device;
    EXPECT_EQ(player.FramesPlayed(), 0u) << device;
  }
}

TEST_F(SoundPlayerTest, EverySoundStartedReachesTheDeviceWhole) {
  struct TWave {
    const char* Name;
    uint16_t Channels;
    uint32_t Rate;
    uint32_t Frames;
  };
  // One frame, less than one chunk, several chunks and a part of one, stereo.
  const TWave waves[] = {
      {"one.wav", 1, 8000, 1}, {"short.wav", 1, 22050, 700}, {"long.wav", 1, 44100, 5000},
      {"stereo.wav", 2, 44100, 3000}};
  TSoundPlayer player("null");
  uint64_t expected = 0;
  for (const TWave& wave : waves) {
    WriteTestWave(Folder / wave.Name, wave.Frames, wave.Channels, wave.Rate);
    ASSERT_EQ(player.PlayAsync(Folder / wave.Name), TSoundResult::Playing) << wave.Name;
    expected += wave.Frames;
  }
  // All four may play at once; each call returned at once.
  player.WaitAll();
  EXPECT_EQ(player.Playing(), 0);
  EXPECT_EQ(player.FramesPlayed(), expected);
  // The player takes new sounds after a wait.
  ASSERT_EQ(player.PlayAsync(Folder / "short.wav"), TSoundResult::Playing);
  player.WaitAll();
  EXPECT_EQ(player.FramesPlayed(), expected + 700);
}

TEST_F(SoundPlayerTest, WithoutADeviceAGoodFileStaysSilentWithoutError) {
  WriteTestWave(Folder / "chime.wav", 400, 1, 8000);
  TSoundPlayer player("vx-no-such-device");
  EXPECT_EQ(player.PlayAsync(Folder / "chime.wav"), TSoundResult::NoDevice);
  EXPECT_EQ(player.Playing(), 0);
  // The user's device: it plays where there is one, and is silent where
  // there is none (CI); a file error never.
  TSoundPlayer user;
  const TSoundResult result = user.PlayAsync(Folder / "chime.wav");
  EXPECT_TRUE(result == TSoundResult::Playing || result == TSoundResult::NoDevice) << static_cast<int>(result);
  user.StopAll();
  EXPECT_EQ(user.Playing(), 0);
}

TEST_F(SoundPlayerTest, StoppingEndsEverySoundAndThePlayerTakesNewOnes) {
  WriteTestWave(Folder / "ten.wav", 80000, 1, 8000);
  TSoundPlayer player("null");
  for (int round = 1; round <= 3; ++round) {
    ASSERT_EQ(player.PlayAsync(Folder / "ten.wav"), TSoundResult::Playing);
    ASSERT_EQ(player.PlayAsync(Folder / "ten.wav"), TSoundResult::Playing);
    player.StopAll();
    EXPECT_EQ(player.Playing(), 0);
    EXPECT_LE(player.FramesPlayed(), 160000u * static_cast<unsigned>(round));
  }
  // A sound started after a stop plays whole.
  const uint64_t before = player.FramesPlayed();
  ASSERT_EQ(player.PlayAsync(Folder / "ten.wav"), TSoundResult::Playing);
  player.WaitAll();
  EXPECT_EQ(player.FramesPlayed(), before + 80000);
  // Destroying a player with sounds still playing stops and waits for them.
  auto other = std::make_unique<TSoundPlayer>("null");
  ASSERT_EQ(other->PlayAsync(Folder / "ten.wav"), TSoundResult::Playing);
  other.reset();
}

}  // namespace
