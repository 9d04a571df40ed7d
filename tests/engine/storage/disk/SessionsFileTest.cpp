/*
 * Exercises slot allocation in the sessions file, first through one handle, then between a parent
 * and forked children that open the same database themselves. Slots count from 0, the lowest free
 * one goes out first, and a full file answers error 10842. The parent and its children talk in
 * single characters, so each side knows what the other has done before it checks.
 */
#include "engine/storage/disk/SessionsFile.h"

#include "SystemFilesTestSupport.h"
#include "platform/win/Process.h"

namespace {

using SessionsFileTest = SystemFilesTest;

TEST_F(SessionsFileTest, TheLowestFreeSlotIsTakenAndReleasedSlotsComeBack) {
  CreateDatabase(3);
  auto manager = Open();
  auto sessions = Sessions(*manager);
  EXPECT_EQ(sessions->GetFile()->GetSize(), 3);
  EXPECT_EQ(sessions->AllocateSlot(), 0);
  EXPECT_EQ(sessions->AllocateSlot(), 1);
  // Slot 1 stays held, so the free slots are 0 and 2 and the next two calls answer them in that
  // order.
  sessions->ReleaseSlot(0);
  EXPECT_EQ(sessions->AllocateSlot(), 0);
  EXPECT_EQ(sessions->AllocateSlot(), 2);
  EXPECT_EQ(NativeErrorOf([&] { sessions->AllocateSlot(); }), 10842);
  sessions->ReleaseSlot(1);
  EXPECT_EQ(NativeErrorOf([&] { sessions->ReleaseSlot(1); }), 20095);
  EXPECT_EQ(sessions->AllocateSlot(), 1);

  sessions->Close();
  EXPECT_EQ(NativeErrorOf([&] { sessions->AllocateSlot(); }), 50043);
}

TEST_F(SessionsFileTest, ProcessesGetDistinctSlotsAndAKilledProcessLeavesNone) {
  CreateDatabase(2);
  auto manager = Open();
  auto sessions = Sessions(*manager);
  ASSERT_EQ(sessions->AllocateSlot(), 0);
  // No cache thread may hold a lock across the fork.
  StopCacheManagerThread();
  {
    TChildProcess child([&](TChildProcess& self) {
      auto mine = Open();
      auto theirs = Sessions(*mine);
      const Integer slot = theirs->AllocateSlot();
      self.Send(static_cast<char>('0' + slot));
      self.Receive();  // held until the parent kills it
      return 0;
    });
    // Waiting for '1' makes sure the child already holds the second slot when the parent finds the
    // file full.
    ASSERT_EQ(child.Receive(), '1');
    EXPECT_EQ(NativeErrorOf([&] { sessions->AllocateSlot(); }), 10842);
    // The killed child never calls ReleaseSlot, yet slot 1 must be free again afterwards.
    child.Kill();
  }
  EXPECT_EQ(sessions->AllocateSlot(), 1);

  // With every slot taken here, another process is refused as well.
  TChildProcess refused([&](TChildProcess& self) {
    auto mine = Open();
    auto theirs = Sessions(*mine);
    try {
      theirs->AllocateSlot();
    } catch (const EZDRException& e) {
      self.Send(e.NativeError == 10842 ? 'r' : 'x');
      return 0;
    }
    self.Send('t');
    return 0;
  });
  EXPECT_EQ(refused.Receive(), 'r');
  EXPECT_EQ(refused.Wait(), 0);
}

}  // namespace
