// The message machinery: the application object of the platform, window
// handles, the posted-message queue, the layer clock and its timers.
#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/vcl/Private.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Kernel.h"

namespace vcl {

namespace {

// Events the layer posts to itself.
constexpr QEvent::Type kFlushEvent = static_cast<QEvent::Type>(QEvent::User + 101);

// Gives the layer a target for its own flush event, so that Qt's event loop creates the pending
// handles and delivers the queue. Posts made before the event runs share it through
// FlushScheduled.
class Dispatcher : public QObject {
public:
  void customEvent(QEvent* E) override {
    if (E->type() == kFlushEvent) {
      // Cleared before the work, so that a post made during the flush schedules a new event.
      // Cleared afterwards, a post arriving just after the queue was found empty would see true
      // and be left with no event to deliver it.
      FlushScheduled.store(false);
      Guarded([] {
        CreatePendingHandles();
        FlushPosted();
      });
    }
  }
  std::atomic<bool> FlushScheduled{false};
};

QApplication* gApp = nullptr;
Dispatcher* gDispatcher = nullptr;
QTimer* gTimerWake = nullptr;

// QApplication keeps references to these, so they need static storage rather than locals of
// EnsureApplication.
int gArgc = 1;
char gArg0[] = "vellumix";
char* gArgv[] = {gArg0, nullptr};

void ScheduleTimers();

}  // namespace

void EnsureApplication() {
  if (gApp != nullptr) return;
  if (QApplication::instance() == nullptr) {
    gApp = new QApplication(gArgc, gArgv);
  } else {
    // Qt allows one application object per process, so one that already exists is adopted.
    gApp = qobject_cast<QApplication*>(QApplication::instance());
  }
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setDoubleClickInterval(500);
  QApplication::setStartDragDistance(DragThreshold);
  gDispatcher = new Dispatcher();
  gTimerWake = new QTimer();
  gTimerWake->setSingleShot(true);
  // On the real clock the argument has no effect: the call fires what is due and sets gTimerWake
  // again.
  QObject::connect(gTimerWake, &QTimer::timeout, [] { Guarded([] { AdvanceTestClock(0); }); });
  if (auto* d = QAbstractEventDispatcher::instance()) {
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [] { Guarded(RunIdle); });
  }
}

// The first answer is kept for good, so ask only once the application object exists and the
// platform name is known.
bool Offscreen() {
  static const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
  return offscreen;
}

void RaiseWidget(QWidget* W) {
  if (W == nullptr) return;
  if (W->isWindow() && Offscreen()) return;
  W->raise();
}

// Stops exceptions from passing through Qt's event loop, and lets FlushPosted and the timer loops
// go on to the next item after one has failed.
void Guarded(const std::function<void()>& F) {
  try {
    F();
  } catch (const std::exception& E) {
    HandleLayerException(E);
  } catch (...) {
    HandleLayerException(Exception("Unknown exception"));
  }
}

// ---- window registry -------------------------------------------------------

namespace {
std::map<HWND, TWinControl*>& Windows() {
  static std::map<HWND, TWinControl*> windows;
  return windows;
}
HWND gNextHandle = 0x10000;
std::vector<TWinControl*>& Pending() {
  static std::vector<TWinControl*> pending;
  return pending;
}
}  // namespace

HWND RegisterWindow(TWinControl* Control) {
  // Handles run 0x10000, 0x10004 and so on, and aren't given out again after UnregisterWindow, so
  // a stale handle finds no window instead of a newer one. Zero stays free to mean no window.
  const HWND h = gNextHandle;
  gNextHandle += 4;
  Windows()[h] = Control;
  return h;
}

void UnregisterWindow(HWND Handle) { Windows().erase(Handle); }

TWinControl* WindowOf(HWND Handle) {
  auto it = Windows().find(Handle);
  return it == Windows().end() ? nullptr : it->second;
}

void ScheduleHandle(TWinControl* Control) {
  auto& p = Pending();
  if (std::find(p.begin(), p.end(), Control) == p.end()) p.push_back(Control);
  SchedulePostedFlush();
}

// The list holds bare pointers, so a control must be taken off it before it is destroyed.
void CancelHandle(TWinControl* Control) {
  auto& p = Pending();
  p.erase(std::remove(p.begin(), p.end(), Control), p.end());
}

void CreatePendingHandles() {
  while (!Pending().empty()) {
    TWinControl* c = Pending().front();
    // Removed before HandleNeeded runs, since that call may itself change the list; the loop then
    // starts again from the front. A control whose parent has no handle by now is dropped, not
    // kept for later.
    Pending().erase(Pending().begin());
    if (c->Parent() != nullptr && c->Parent()->HandleAllocated() && !c->HandleAllocated()) c->HandleNeeded();
  }
}

// ---- posted messages ------------------------------------------------------

namespace {
struct Posted {
  HWND Wnd;
  Cardinal Msg;
  NativeUInt W;
  NativeInt L;
  // A call queued for the main thread instead of a message.
  std::function<void()> Proc;
};
std::mutex gQueueLock;
std::deque<Posted> gQueue;
}  // namespace

// The first post finds false and sends the event; later ones find true and send nothing. Before
// EnsureApplication nothing is sent, and the queue keeps its messages for a later flush.
void SchedulePostedFlush() {
  if (gDispatcher == nullptr) return;
  if (!gDispatcher->FlushScheduled.exchange(true))
    QCoreApplication::postEvent(gDispatcher, new QEvent(kFlushEvent));
}

bool QueueEmpty() {
  std::lock_guard<std::mutex> guard(gQueueLock);
  return gQueue.empty() && Pending().empty();
}

void FlushPosted() {
  CreatePendingHandles();
  for (;;) {
    Posted p;
    {
      // The lock covers just the removal. A handler that called PostMessage with it still held
      // would deadlock, as the mutex isn't recursive.
      std::lock_guard<std::mutex> guard(gQueueLock);
      if (gQueue.empty()) return;
      p = gQueue.front();
      gQueue.pop_front();
    }
    if (p.Proc) {
      Guarded(p.Proc);
      continue;
    }
    // A message whose window has gone is dropped.
    if (TWinControl* c = WindowOf(p.Wnd)) Guarded([&] { c->Perform(p.Msg, p.W, p.L); });
  }
}

// ---- clock and timers -----------------------------------------------------

namespace {

std::atomic<bool> gTestClock{false};
std::atomic<UInt64> gTestNow{0};

Cardinal TestTickCount() { return static_cast<Cardinal>(gTestNow.load()); }

struct Timer {
  HWND Wnd = 0;
  NativeUInt Id = 0;
  Cardinal Interval = 0;
  UInt64 Due = 0;
  // Breaks ties in NextDue: of two timers due at the same moment, the one started earlier fires
  // first.
  UInt64 Order = 0;
  std::function<void()> Callback;
};
std::vector<Timer>& Timers() {
  static std::vector<Timer> timers;
  return timers;
}
UInt64 gTimerOrder = 0;

Timer* FindTimer(HWND Wnd, NativeUInt Id) {
  for (Timer& t : Timers())
    if (t.Wnd == Wnd && t.Id == Id) return &t;
  return nullptr;
}

// The next timer due at or before Limit (earliest, then oldest), or none.
bool NextDue(UInt64 Limit, Timer& Out) {
  const Timer* best = nullptr;
  for (const Timer& t : Timers())
    if (t.Due <= Limit && (best == nullptr || t.Due < best->Due || (t.Due == best->Due && t.Order < best->Order)))
      best = &t;
  if (best == nullptr) return false;
  Out = *best;
  return true;
}

void Fire(const Timer& T) {
  if (T.Callback) {
    Guarded(T.Callback);
  } else if (TWinControl* c = WindowOf(T.Wnd)) {
    Guarded([&] { c->Perform(WM_TIMER, T.Id, 0); });
  }
}

void ScheduleTimers() {
  if (gTimerWake == nullptr || gTestClock.load()) return;
  UInt64 next = ~UInt64{0};
  for (const Timer& t : Timers()) next = std::min(next, t.Due);
  if (next == ~UInt64{0}) {
    gTimerWake->stop();
    return;
  }
  const UInt64 now = NowMs();
  // An overdue timer gives 0 and wakes at once. The cap of 1 << 30 ms, about 12 days, keeps the
  // wait within an int; such a wake finds nothing due and sets the next one.
  gTimerWake->start(static_cast<int>(next > now ? std::min<UInt64>(next - now, 1u << 30) : 0));
}

}  // namespace

UInt64 NowMs() { return gTestClock.load() ? gTestNow.load() : GetTickCount64(); }

bool TestClockActive() { return gTestClock.load(); }

void UseTestClock(bool On) {
  if (On == gTestClock.load()) return;
  // Must be read before the switch. A timer due at 5300 when the real clock says 5000 has 300
  // left, and becomes due at 1000300 on the test clock.
  const UInt64 before = NowMs();
  if (On) gTestNow.store(1000000);
  gTestClock.store(On);
  SetTickCountSource(On ? &TestTickCount : nullptr);
  // Timers keep their remaining time across the switch.
  const UInt64 after = NowMs();
  for (Timer& t : Timers()) {
    const UInt64 left = t.Due > before ? t.Due - before : 0;
    t.Due = after + left;
  }
  ScheduleTimers();
}

// On the test clock: moves it by Ms, firing every timer at its due moment in
// order (posted messages are delivered after each). On the real clock: fires
// the timers that are due now, each once.
void AdvanceTestClock(Cardinal Ms) {
  if (gTestClock.load()) {
    const UInt64 target = gTestNow.load() + Ms;
    Timer t;
    while (NextDue(target, t)) {
      gTestNow.store(std::max(gTestNow.load(), t.Due));
      // Set before Fire, so a callback that stops or restarts the timer has the last word.
      // Counting from the old Due avoids drift: with interval 100, due at 1000100, moving from
      // 1000000 by 250 fires at 1000100 and 1000200 and leaves 1000300. The minimum of 1 keeps a
      // zero interval from looping forever.
      if (Timer* live = FindTimer(t.Wnd, t.Id)) live->Due = t.Due + std::max<Cardinal>(1, t.Interval);
      Fire(t);
      FlushPosted();
    }
    gTestNow.store(target);
    return;
  }
  const UInt64 now = NowMs();
  // Copies, because a callback may start or stop timers and so move the elements of Timers(). The
  // FindTimer check below skips one that an earlier callback stopped.
  std::vector<Timer> due;
  for (Timer& t : Timers())
    if (t.Due <= now) {
      due.push_back(t);
      // Counted from now, so periods missed during a long wait shrink to a single firing.
      t.Due = now + std::max<Cardinal>(1, t.Interval);
    }
  std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.Order < b.Order; });
  for (const Timer& t : due)
    if (FindTimer(t.Wnd, t.Id) != nullptr) Fire(t);
  ScheduleTimers();
}

void StartTimer(HWND Wnd, NativeUInt Id, Cardinal Interval, std::function<void()> Callback) {
  EnsureApplication();
  Timer* t = FindTimer(Wnd, Id);
  if (t == nullptr) {
    Timers().push_back(Timer{});
    t = &Timers().back();
  }
  t->Wnd = Wnd;
  t->Id = Id;
  t->Interval = Interval;
  t->Due = NowMs() + std::max<Cardinal>(1, Interval);
  // Renewed on a restart too, which puts the timer behind others due at the same moment.
  t->Order = ++gTimerOrder;
  t->Callback = std::move(Callback);
  ScheduleTimers();
}

void StopTimer(HWND Wnd, NativeUInt Id) {
  auto& ts = Timers();
  ts.erase(std::remove_if(ts.begin(), ts.end(), [&](const Timer& t) { return t.Wnd == Wnd && t.Id == Id; }),
           ts.end());
  ScheduleTimers();
}

// Removes the timers that report through WM_TIMER; those with a Callback run on until StopTimer.
void StopTimersOf(HWND Wnd) {
  auto& ts = Timers();
  ts.erase(std::remove_if(ts.begin(), ts.end(), [&](const Timer& t) { return t.Wnd == Wnd && !t.Callback; }),
           ts.end());
  ScheduleTimers();
}

}  // namespace vcl

// ---- the Windows-style entry points --------------------------------------

bool PostMessage(HWND Wnd, Cardinal Msg, NativeUInt WParam, NativeInt LParam) {
  {
    std::lock_guard<std::mutex> guard(vcl::gQueueLock);
    vcl::gQueue.push_back({Wnd, Msg, WParam, LParam, {}});
  }
  vcl::SchedulePostedFlush();
  return Wnd != 0;
}

void QueueOnMainThread(std::function<void()> Proc) {
  // An empty Proc would be taken by FlushPosted for a message to window 0.
  if (!Proc) return;
  {
    std::lock_guard<std::mutex> guard(vcl::gQueueLock);
    vcl::gQueue.push_back({0, 0, 0, 0, std::move(Proc)});
  }
  vcl::SchedulePostedFlush();
}

// Bypasses the queue, so it overtakes messages already posted, and exceptions from Perform reach
// the caller. An unknown handle gives 0.
NativeInt SendMessage(HWND Wnd, Cardinal Msg, NativeUInt WParam, NativeInt LParam) {
  if (TWinControl* c = vcl::WindowOf(Wnd)) return c->Perform(Msg, WParam, LParam);
  return 0;
}

bool IsWindow(HWND Wnd) { return vcl::WindowOf(Wnd) != nullptr; }

NativeUInt SetTimer(HWND Wnd, NativeUInt IDEvent, Cardinal Elapse, void* TimerFunc) {
  (void)TimerFunc;
  if (Wnd != 0 && vcl::WindowOf(Wnd) == nullptr) return 0;
  vcl::StartTimer(Wnd, IDEvent, Elapse, nullptr);
  return IDEvent == 0 ? 1 : IDEvent;
}

bool KillTimer(HWND Wnd, NativeUInt IDEvent) {
  vcl::StopTimer(Wnd, IDEvent);
  return true;
}
