/*
 * Knocks on a TInstanceChannel socket from a second thread while the main thread pumps messages,
 * then checks the answer and the handler's count. Other knocks come straight from the main thread,
 * where nobody listens and false is expected.
 */
#include "platform/vcl/InstanceChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "VclFixture.h"
#include "tests/support/TestFolder.h"

namespace {

class InstanceChannelTest : public VclTest_ {};

// Knocks from another thread (the later start) while the main thread runs
// its message loop (the running copy); the knock's result.
bool KnockWhileRunning(const std::string& Path) {
  std::atomic<bool> done{false};
  // A plain bool is enough: the knocker writes it before setting done, and it is read only after
  // the join.
  bool answered = false;
  std::thread knocker([&] {
    answered = TInstanceChannel::Knock(Path, 3000);
    done = true;
  });
  while (!done) VclTest::RunPostedMessages();
  knocker.join();
  return answered;
}

TEST_F(InstanceChannelTest, EachKnockRunsTheHandlerOnceBeforeItIsAnswered) {
  TTestFolder folder("channel");
  const std::string path = folder / "Vellumix12.socket";
  TInstanceChannel channel;
  Integer knocks = 0;
  ASSERT_TRUE(channel.Listen(path, [&] { ++knocks; }));
  EXPECT_TRUE(channel.Listening());
  EXPECT_TRUE(KnockWhileRunning(path));
  EXPECT_EQ(knocks, 1);
  EXPECT_TRUE(KnockWhileRunning(path));
  EXPECT_EQ(knocks, 2);
  channel.Stop();
  EXPECT_FALSE(channel.Listening());
  // No message loop is needed here, since no handler has to run for a false result.
  EXPECT_FALSE(TInstanceChannel::Knock(path, 500));
  EXPECT_EQ(knocks, 2);
}

TEST_F(InstanceChannelTest, ASocketLeftByAnEndedCopyIsReplacedAndNobodyListeningIsNoAnswer) {
  TTestFolder folder("channel");
  const std::string path = folder / "Vellumix12.socket";
  EXPECT_FALSE(TInstanceChannel::Knock(path, 500));
  {
    // The inner scope destroys this channel before the next one listens at the same path.
    TInstanceChannel ended;
    ASSERT_TRUE(ended.Listen(path, [] {}));
  }
  Integer knocks = 0;
  TInstanceChannel channel;
  ASSERT_TRUE(channel.Listen(path, [&] { ++knocks; }));
  EXPECT_TRUE(KnockWhileRunning(path));
  EXPECT_EQ(knocks, 1);
}

}  // namespace
