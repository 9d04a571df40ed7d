// A thread of its own with the class library's life cycle: created suspended,
// started once, asked to stop through Terminate, and either waited for and
// freed by its owner or freeing itself when Execute ends (FreeOnTerminate).
#pragma once

#include <exception>
#include <memory>

#include "platform/rtl/Persistent.h"

class TThread : public TObject {
  VX_CLASS(TThread, TObject)

  // The thread does not run until Start: a derived class must be complete
  // before its Execute may be called.
  TThread();
  // Terminates and waits for a running thread. Not for a thread that frees
  // itself: that one is never deleted by anyone else. A derived class whose
  // Execute uses the derived class's own members stops the thread in its own
  // destructor (Terminate, then WaitFor), before those members go.
  ~TThread() override;

  // Runs Execute on a new thread. Raises EThread when called a second time.
  void Start();
  // Sets Terminated; Execute is expected to look at it and return.
  void Terminate() noexcept;
  // Waits until Execute has returned and answers ReturnValue. Raises EThread
  // for a thread that was never started, that frees itself, or on itself.
  Integer WaitFor();

  bool Terminated() const noexcept;
  bool Suspended() const noexcept;  // not started yet
  bool Finished() const noexcept;   // Execute has returned
  // Set before Start; the object then deletes itself when Execute ends.
  bool FreeOnTerminate() const noexcept;
  void SetFreeOnTerminate(bool Value) noexcept;
  // The operating system's id of the running thread (the value the thread
  // itself sees as its current thread id); 0 before Start.
  Cardinal ThreadID() const noexcept;
  // The exception that ended Execute, if one did.
  std::exception_ptr FatalException() const;

protected:
  virtual void Execute() = 0;
  Integer ReturnValue() const noexcept;
  void SetReturnValue(Integer Value) noexcept;

private:
  struct TState;
  static void Run(TThread* Self);
  std::unique_ptr<TState> FState;
};
