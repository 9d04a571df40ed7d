/*
 * Drives TThread through its life: created suspended, started, asked to stop, waited for, and
 * either destroyed by its owner or deleting itself. Small subclasses report from the running
 * thread through atomics and promises, so the tests wait for events instead of sleeping. WaitFor
 * is also checked for the calls it must refuse with EThread.
 */
#include "platform/rtl/Thread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "platform/rtl/Exception.h"
#include "RaisedMessage.h"

namespace {

AnsiString WaitForError(TThread& Thread) {
  return RaisedMessage<EThread>([&] { Thread.WaitFor(); });
}

// Loops until terminated, counting rounds, and reports its own thread id.
class TLoopThread : public TThread {
  VX_CLASS(TLoopThread, TThread)
  ~TLoopThread() override {
    // Terminate has to come first or WaitFor would block on the endless loop. A thread never
    // started is skipped, because WaitFor raises for it and an exception leaving a destructor ends
    // the process. Waiting here, not in a base class, keeps the members below alive while Execute
    // still uses them.
    Terminate();
    if (!Suspended()) WaitFor();
  }
  std::atomic<int> Rounds{0};
  std::atomic<Cardinal> SeenId{0};
  std::promise<void> Running;

protected:
  void Execute() override {
    // Stored before the promise is fulfilled, so a test that has waited on Running can rely on the
    // id.
    SeenId = static_cast<Cardinal>(gettid());
    Running.set_value();
    while (!Terminated()) {
      ++Rounds;
      std::this_thread::yield();
    }
    SetReturnValue(42);
  }
};

TEST(ThreadTest, CreatedSuspendedThenRunsUntilTerminated) {
  TLoopThread thread;
  EXPECT_TRUE(thread.Suspended());
  EXPECT_EQ(thread.ThreadID(), 0u);
  EXPECT_EQ(thread.Rounds, 0);

  auto running = thread.Running.get_future();
  thread.Start();
  EXPECT_FALSE(thread.Suspended());
  running.wait();
  EXPECT_EQ(thread.ThreadID(), thread.SeenId.load());
  EXPECT_NE(thread.ThreadID(), static_cast<Cardinal>(gettid()));
  EXPECT_FALSE(thread.Terminated());

  thread.Terminate();
  EXPECT_TRUE(thread.Terminated());
  EXPECT_EQ(thread.WaitFor(), 42);
  EXPECT_TRUE(thread.Finished());
  EXPECT_EQ(thread.FatalException(), nullptr);
  // A thread object runs once; starting it again after it finished raises.
  EXPECT_THROW(thread.Start(), EThread);
}

TEST(ThreadTest, WaitForRefusesWhatWouldNeverReturn) {
  TLoopThread idle;
  EXPECT_EQ(WaitForError(idle), "Cannot wait for a thread that was not started");

  class TSelfWaiter : public TThread {
  public:
    // A plain bool is enough, as the test reads it only after WaitFor has returned.
    bool Refused = false;

  protected:
    void Execute() override { Refused = WaitForError(*this) == "A thread cannot wait for itself"; }
  } selfWaiter;
  selfWaiter.Start();
  selfWaiter.WaitFor();
  EXPECT_TRUE(selfWaiter.Refused);
}

TEST(ThreadTest, ExceptionFromExecuteIsKept) {
  class TFailing : public TThread {
  protected:
    void Execute() override { throw std::runtime_error("boom"); }
  } failing;
  failing.Start();
  // WaitFor returns normally here: the exception is not rethrown to the waiter but kept for
  // FatalException.
  failing.WaitFor();
  std::exception_ptr fatal = failing.FatalException();
  ASSERT_NE(fatal, nullptr);
  EXPECT_THROW(std::rethrow_exception(fatal), std::runtime_error);
}

// Reports its own destruction, which happens on its own thread.
class TSelfFreeing : public TThread {
  VX_CLASS(TSelfFreeing, TThread)
  explicit TSelfFreeing(std::promise<void>& Gone) : FGone(Gone) {}
  ~TSelfFreeing() override { FGone.set_value(); }

protected:
  void Execute() override {}

private:
  // Borrowed from the test, so the promise must outlive the thread object.
  std::promise<void>& FGone;
};

TEST(ThreadTest, FreeOnTerminateDeletesTheObjectWhenExecuteEnds) {
  std::promise<void> gone;
  auto finished = gone.get_future();
  auto thread = std::make_unique<TSelfFreeing>(gone);
  thread->SetFreeOnTerminate(true);
  // Released before Start, since the object may be gone at any moment afterwards and a unique_ptr
  // would delete it a second time.
  TSelfFreeing* running = thread.release();  // the thread owns itself from here
  running->Start();
  // Only the destructor fulfils the promise; ASan reports a leak otherwise.
  finished.wait();
}

TEST(ThreadTest, WaitForOnASelfFreeingThreadIsRefused) {
  std::promise<void> gone;
  auto finished = gone.get_future();
  auto thread = std::make_unique<TSelfFreeing>(gone);
  thread->SetFreeOnTerminate(true);
  // This thread is also not started, yet the message is about freeing itself, so that check takes
  // precedence.
  EXPECT_EQ(WaitForError(*thread), "Cannot wait for a thread that frees itself");
  // Never started, so it is still ours to delete.
  thread.reset();
  // A zero timeout only polls: the destructor must already have run inside reset.
  EXPECT_EQ(finished.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

}  // namespace
