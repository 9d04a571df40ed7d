/*
 * Checks how windows receive messages when the test itself drives delivery: posts wait until
 * VclTest::RunPostedMessages drains them, and timer ticks until VclTest::AdvanceClock moves the
 * test clock. Recording windows append pairs of id and WParam to one log held by the fixture, so a
 * single comparison covers both the receiver and the order. Sent messages enter the same log at
 * once, ahead of the posts still waiting. The last tests look at typed text instead, to show what
 * reaches a control when a window procedure or key handler swallows or changes a key.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "VclFixture.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Kernel.h"
#include "tests/support/EnvNumber.h"

namespace {

constexpr Cardinal WM_PROBE = WM_USER + 7;

// A window that writes down the user messages it receives.
class TRecorder : public TCustomControl {
  VX_CLASS(TRecorder, TCustomControl)
  TRecorder(TComponent* AOwner, std::vector<std::pair<Integer, NativeUInt>>* Log, Integer Id)
      : TCustomControl(AOwner), FLog(Log), FId(Id) {}
  template <class T>
  using MetaClassFor = TMetaClass;
  std::function<void(NativeUInt)> OnProbe;

protected:
  void WndProc(TMessage& M) override {
    // A probe is logged before OnProbe runs, so whatever the handler causes is logged after it.
    // The answer is WParam + 1, which a sender can tell from the 0 of a window that is gone: 5
    // answers 6.
    if (M.Msg == WM_PROBE) {
      FLog->push_back({FId, M.WParam});
      if (OnProbe) OnProbe(M.WParam);
      M.Result = static_cast<NativeInt>(M.WParam) + 1;
      return;
    }
    if (M.Msg == WM_TIMER) {
      // The negated id keeps ticks apart from probes: timer 3 on window 1 logs {-1, 3}. Ids must
      // therefore be positive; 0 is left for calls that belong to no window.
      FLog->push_back({-FId, M.WParam});
      return;
    }
    TCustomControl::WndProc(M);
  }

private:
  // Borrowed and used without a null check, so the log must be there for as long as messages can
  // arrive.
  std::vector<std::pair<Integer, NativeUInt>>* FLog;
  Integer FId;
};

using Log = std::vector<std::pair<Integer, NativeUInt>>;

class MessagesTest : public VclTest_ {
protected:
  // The form owns the window, so a test may delete it early or leave it to the form. HandleNeeded
  // creates the window at once, so there is a handle to post to.
  TRecorder* Make(Integer Id) {
    auto* r = new TRecorder(Form.get(), &Events, Id);
    r->SetParent(Form.get());
    r->HandleNeeded();
    return r;
  }
  Log Events;
};

TEST_F(MessagesTest, PostedMessagesArriveInOrderAfterTheCurrentEvent) {
  TRecorder* a = Make(1);
  TRecorder* b = Make(2);
  PostMessage(a->Handle(), WM_PROBE, 10, 0);
  PostMessage(b->Handle(), WM_PROBE, 20, 0);
  PostMessage(a->Handle(), WM_PROBE, 30, 0);
  EXPECT_TRUE(Events.empty());
  // Sent messages run at once and answer.
  EXPECT_EQ(SendMessage(b->Handle(), WM_PROBE, 5, 0), 6);
  EXPECT_EQ(a->Perform(WM_PROBE, 7, 0), 8);
  VclTest::RunPostedMessages();
  // 5 and 7 overtake the posts made before them, while 10, 20 and 30 keep one common order across
  // both windows instead of being grouped by window.
  EXPECT_EQ(Events, (Log{{2, 5}, {1, 7}, {1, 10}, {2, 20}, {1, 30}}));
}

TEST_F(MessagesTest, AMessageToADestroyedWindowIsDropped) {
  TRecorder* a = Make(1);
  TRecorder* b = Make(2);
  // Copied while b exists, because the handle is still needed after the delete.
  const HWND gone = b->Handle();
  PostMessage(a->Handle(), WM_PROBE, 1, 0);
  PostMessage(gone, WM_PROBE, 2, 0);
  PostMessage(a->Handle(), WM_PROBE, 3, 0);
  delete b;
  EXPECT_FALSE(IsWindow(gone));
  VclTest::RunPostedMessages();
  EXPECT_EQ(Events, (Log{{1, 1}, {1, 3}}));
  EXPECT_EQ(SendMessage(gone, WM_PROBE, 1, 0), 0);
}

TEST_F(MessagesTest, MessagesPostedWhileDeliveringComeAfterTheWaitingOnes) {
  TRecorder* a = Make(1);
  a->OnProbe = [&](NativeUInt w) {
    // Only the value 1 posts again; without the condition, 99 would post itself on each delivery
    // and the queue would not run dry. The single drain below also has to deliver this late
    // message.
    if (w == 1) PostMessage(a->Handle(), WM_PROBE, 99, 0);
  };
  PostMessage(a->Handle(), WM_PROBE, 1, 0);
  PostMessage(a->Handle(), WM_PROBE, 2, 0);
  VclTest::RunPostedMessages();
  EXPECT_EQ(Events, (Log{{1, 1}, {1, 2}, {1, 99}}));
}

TEST_F(MessagesTest, CallsQueuedFromWorkersRunOnTheMainThreadInOrderWithThePosts) {
  TRecorder* a = Make(1);
  const std::thread::id main = std::this_thread::get_id();
  std::vector<std::thread::id> ranOn;
  // The queued calls run after this thread has ended, so what they capture by reference must live
  // until the drain below, not merely until the join.
  std::thread worker([&] {
    PostMessage(a->Handle(), WM_PROBE, 1, 0);
    QueueOnMainThread([&] {
      Events.push_back({0, 2});
      ranOn.push_back(std::this_thread::get_id());
    });
    PostMessage(a->Handle(), WM_PROBE, 3, 0);
    QueueOnMainThread([&] { Events.push_back({0, 4}); });
  });
  worker.join();
  EXPECT_TRUE(Events.empty());
  VclTest::RunPostedMessages();
  EXPECT_EQ(Events, (Log{{1, 1}, {0, 2}, {1, 3}, {0, 4}}));
  EXPECT_EQ(ranOn, std::vector<std::thread::id>{main});
}

// Random posts, sends and window deaths against a list model: every post
// arrives once, in posting order, unless its window died before delivery.
TEST_F(MessagesTest, RandomTrafficMatchesTheQueueModel) {
  const unsigned seed = EnvNumber("VX_QUEUE_SEED", 77u);
  const int steps = static_cast<int>(EnvNumber("VX_QUEUE_STEPS", 400));
  std::mt19937 rng(seed);
  // Every step draws both numbers, even if the window goes unused, so a seed replays the same
  // traffic.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<TRecorder*> windows;
  std::vector<HWND> handles;
  std::vector<bool> alive;
  for (int i = 0; i < 6; ++i) {
    windows.push_back(Make(i + 1));
    handles.push_back(windows.back()->Handle());
    alive.push_back(true);
  }
  struct Pending {
    int Window;
    NativeUInt Value;
  };
  std::vector<Pending> queue;
  Log expected;
  // Each post or send gets a fresh value, so a lost, doubled or swapped message shows in the log.
  NativeUInt counter = 100;
  for (int step = 0; step < steps; ++step) {
    const int what = pick(0, 9);
    const int w = pick(0, 5);
    if (what < 6) {
      // Dead windows are posted to as well, through the saved handle, since the pointer dangles
      // after the delete.
      PostMessage(handles[static_cast<std::size_t>(w)], WM_PROBE, ++counter, 0);
      queue.push_back({w, counter});
    } else if (what == 6) {
      if (alive[static_cast<std::size_t>(w)]) {
        SendMessage(handles[static_cast<std::size_t>(w)], WM_PROBE, ++counter, 0);
        expected.push_back({w + 1, counter});
      }
    } else if (what == 7) {
      if (alive[static_cast<std::size_t>(w)]) {
        delete windows[static_cast<std::size_t>(w)];
        alive[static_cast<std::size_t>(w)] = false;
      }
    } else {
      VclTest::RunPostedMessages();
      // Life is judged at the drain, not at the post: a message posted to a living window that
      // dies before the drain is not expected.
      for (const Pending& p : queue)
        if (alive[static_cast<std::size_t>(p.Window)]) expected.push_back({p.Window + 1, p.Value});
      queue.clear();
      ASSERT_EQ(Events, expected) << "seed " << seed << " step " << step;
    }
  }
  VclTest::RunPostedMessages();
  for (const Pending& p : queue)
    if (alive[static_cast<std::size_t>(p.Window)]) expected.push_back({p.Window + 1, p.Value});
  EXPECT_EQ(Events, expected) << "seed " << seed;
}

TEST_F(MessagesTest, TheTestClockDeliversFiveTicksOfATwentyMillisecondTimerIn100Ms) {
  TRecorder* a = Make(1);
  const Cardinal start = GetTickCount();
  ASSERT_EQ(SetTimer(a->Handle(), 3, 20, nullptr), 3u);
  // One millisecond short of the first tick; the next 81 reach 100, giving ticks at 20, 40, 60, 80
  // and 100, the last one exactly on the limit.
  VclTest::AdvanceClock(19);
  EXPECT_TRUE(Events.empty());
  VclTest::AdvanceClock(81);
  EXPECT_EQ(Events, (Log{{-1, 3}, {-1, 3}, {-1, 3}, {-1, 3}, {-1, 3}}));
  EXPECT_EQ(GetTickCount() - start, 100u);
  KillTimer(a->Handle(), 3);
  VclTest::AdvanceClock(100);
  EXPECT_EQ(Events.size(), 5u);
  EXPECT_EQ(SetTimer(0xDEAD0, 1, 10, nullptr), 0u);
}

TEST_F(MessagesTest, TimersFireInDueOrderAndATimerComponentFollowsItsInterval) {
  TRecorder* a = Make(1);
  SetTimer(a->Handle(), 1, 30, nullptr);
  SetTimer(a->Handle(), 2, 20, nullptr);
  VclTest::AdvanceClock(60);
  // 20: 2, 30: 1, 40: 2, 60: 1 and 2 (the older timer first).
  EXPECT_EQ(Events, (Log{{-1, 2}, {-1, 1}, {-1, 2}, {-1, 1}, {-1, 2}}));
  KillTimer(a->Handle(), 1);
  KillTimer(a->Handle(), 2);
  auto* t = new TTimer(Form.get());
  int ticks = 0;
  t->OnTimer = [&](TObject*) { ++ticks; };
  t->SetInterval(250);
  VclTest::AdvanceClock(1000);
  EXPECT_EQ(ticks, 4);
  t->SetEnabled(false);
  VclTest::AdvanceClock(1000);
  EXPECT_EQ(ticks, 4);
  // Enabled again so that the delete meets a running timer, not one already stopped.
  t->SetEnabled(true);
  delete t;
  VclTest::AdvanceClock(1000);
  EXPECT_EQ(ticks, 4);
}

// An edit-style control whose window procedure swallows Enter.
class TNoEnterMemo : public TMemo {
  VX_CLASS(TNoEnterMemo, TMemo)
  using TMemo::TMemo;

protected:
  void WndProc(TMessage& M) override {
    // Returning without the inherited call drops the character; the other messages, Enter's
    // key-down among them, still pass.
    if (M.Msg == WM_CHAR && M.WParam == 13) return;
    TMemo::WndProc(M);
  }
};

TEST_F(MessagesTest, AWndProcThatSwallowsEnterKeepsItOutOfTheControl) {
  auto* plain = new TMemo(Form.get());
  plain->SetParent(Form.get());
  auto* guarded = new TNoEnterMemo(Form.get());
  guarded->SetParent(Form.get());
  guarded->SetTop(100);
  ShowForm();
  VclTest::TypeText(plain, u"ab\rc");
  VclTest::TypeText(guarded, u"ab\rc");
  EXPECT_EQ(plain->Text(), u"ab\r\nc");
  EXPECT_EQ(guarded->Text(), u"abc");
  EXPECT_EQ(plain->Lines()->Count(), 2);
  EXPECT_EQ(plain->Lines()->Get(1), u"c");
}

TEST_F(MessagesTest, AReplacedWindowProcSeesEveryMessageFirst) {
  auto* edit = new TEdit(Form.get());
  edit->SetParent(Form.get());
  ShowForm();
  std::vector<Cardinal> seen;
  // A copy taken before the replacement; calling edit->WindowProc from inside the new procedure
  // would call itself.
  auto old = edit->WindowProc;
  edit->WindowProc = [&, old](TMessage& M) {
    seen.push_back(M.Msg);
    if (M.Msg == WM_CHAR && M.WParam == 'x') return;  // swallowed: never typed
    old(M);
  };
  VclTest::TypeText(edit, u"axb");
  EXPECT_EQ(edit->Text(), u"ab");
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_KEYDOWN), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_KEYUP), seen.end());
  // The edit outlives this test body, but the replacement refers to the local list, so it must be
  // taken out before the list goes.
  edit->WindowProc = old;
}

TEST_F(MessagesTest, KeyEventsAndKeyPreviewSeeKeysAndMayChangeThem) {
  auto* edit = new TEdit(Form.get());
  edit->SetParent(Form.get());
  ShowForm();
  edit->SetFocus();
  std::vector<Word> formKeys;
  Form->SetKeyPreview(true);
  Form->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { formKeys.push_back(Key); };
  // Key is a reference: a new value is typed in place of the old one, and 0 types nothing. The
  // form still records Z, because key-down comes before the key press.
  edit->OnKeyPress = [](TObject*, WideChar& Key) {
    if (Key == u'q') Key = u'Q';
    if (Key == u'z') Key = 0;
  };
  VclTest::TypeText(edit, u"qaz");
  EXPECT_EQ(edit->Text(), u"Qa");
  EXPECT_EQ(formKeys, (std::vector<Word>{'Q', 'A', 'Z'}));
}

}  // namespace
