/*
 * Runs a derived object's Execute on a std::thread and lets the owner start, stop, await or delete
 * it. Start and Run shake hands over one mutex and condition variable: Run publishes its id, Start
 * answers with Released, and only then does Execute begin. When Execute ends, Run sets Finished,
 * which wakes WaitFor, and may then delete the object.
 */
#include "platform/rtl/Thread.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/rtl/Exception.h"

struct TThread::TState {
  std::thread Thread;
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Started = false;     // under Mutex
  bool IdKnown = false;     // under Mutex
  bool Released = false;    // under Mutex: Start is done with the object
  bool Finished = false;    // under Mutex
  bool Destroying = false;  // under Mutex
  std::exception_ptr Fatal; // written by the thread before Finished
  std::atomic<bool> Terminated{false};
  std::atomic<bool> FreeOnTerminate{false};
  std::atomic<Cardinal> ThreadID{0};
  std::atomic<Integer> ReturnValue{0};
};

TThread::TThread() : FState(std::make_unique<TState>()) {}

TThread::~TThread() {
  std::unique_lock lock(FState->Mutex);
  FState->Destroying = true;
  // Not joinable means that no thread was created, so there is nothing to stop.
  if (!FState->Thread.joinable()) return;
  if (FState->Thread.get_id() == std::this_thread::get_id()) {
    // Freeing itself at the end of Run: nobody joins this thread.
    FState->Thread.detach();
    return;
  }
  // Run needs this mutex to set Finished, so joining with it held would deadlock.
  lock.unlock();
  Terminate();
  FState->Thread.join();
}

void TThread::Run(TThread* Self) {
  TState& state = *Self->FState;
  {
    std::unique_lock lock(state.Mutex);
    state.ThreadID = static_cast<Cardinal>(gettid());
    state.IdKnown = true;
    state.Changed.notify_all();
    // A thread that frees itself must not end before Start has let go.
    state.Changed.wait(lock, [&state] { return state.Released; });
  }
  try {
    Self->Execute();
  } catch (...) {
    state.Fatal = std::current_exception();
  }
  bool freeSelf;
  {
    // The choice is made in the same locked step that sets Finished: a destructor that took the
    // mutex first suppresses the self-delete, and the object is freed once.
    std::lock_guard lock(state.Mutex);
    state.Finished = true;
    freeSelf = state.FreeOnTerminate && !state.Destroying;
  }
  state.Changed.notify_all();
  if (freeSelf) delete Self;
}

void TThread::Start() {
  std::unique_lock lock(FState->Mutex);
  if (FState->Started) throw EThread("Thread already started");
  FState->Started = true;
  // The new thread blocks on the mutex held here until the wait below releases it, so it cannot
  // run ahead of the assignment to Thread.
  FState->Thread = std::thread(&TThread::Run, this);
  // ThreadID is valid as soon as Start returns.
  FState->Changed.wait(lock, [this] { return FState->IdKnown; });
  FState->Released = true;
  FState->Changed.notify_all();
}

void TThread::Terminate() noexcept { FState->Terminated = true; }

Integer TThread::WaitFor() {
  std::unique_lock lock(FState->Mutex);
  if (FState->FreeOnTerminate) throw EThread("Cannot wait for a thread that frees itself");
  if (!FState->Started) throw EThread("Cannot wait for a thread that was not started");
  if (FState->Thread.get_id() == std::this_thread::get_id())
    throw EThread("A thread cannot wait for itself");
  // Waits for the flag and does not join; the destructor does that.
  FState->Changed.wait(lock, [this] { return FState->Finished; });
  return FState->ReturnValue;
}

bool TThread::Terminated() const noexcept { return FState->Terminated; }

bool TThread::Suspended() const noexcept {
  std::lock_guard lock(FState->Mutex);
  return !FState->Started;
}

bool TThread::Finished() const noexcept {
  std::lock_guard lock(FState->Mutex);
  return FState->Finished;
}

bool TThread::FreeOnTerminate() const noexcept { return FState->FreeOnTerminate; }

void TThread::SetFreeOnTerminate(bool Value) noexcept { FState->FreeOnTerminate = Value; }

Cardinal TThread::ThreadID() const noexcept { return FState->ThreadID; }

std::exception_ptr TThread::FatalException() const {
  std::lock_guard lock(FState->Mutex);
  // Fatal is written without the mutex, so it is read only once Finished shows that the write is
  // over.
  return FState->Finished ? FState->Fatal : nullptr;
}

Integer TThread::ReturnValue() const noexcept { return FState->ReturnValue; }

void TThread::SetReturnValue(Integer Value) noexcept { FState->ReturnValue = Value; }
