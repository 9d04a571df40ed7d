// Runs a clean-up when a scope ends, by its end, a return or an exception,
// in place of a catch-all that does the clean-up and raises again. The
// clean-up must not raise: it runs while an exception may be on its way.
// Dismiss keeps what the clean-up would undo, for a clean-up that only a
// failure needs (a lock given back when the work after it fails).
#pragma once

#include <utility>

template <class TCleanUp>
class TZDRScopeExit {
public:
  explicit TZDRScopeExit(TCleanUp CleanUp) : FCleanUp(std::move(CleanUp)) {}
  ~TZDRScopeExit() {
    if (FActive) FCleanUp();
  }
  void Dismiss() noexcept { FActive = false; }
  TZDRScopeExit(const TZDRScopeExit&) = delete;
  TZDRScopeExit& operator=(const TZDRScopeExit&) = delete;

private:
  TCleanUp FCleanUp;
  bool FActive = true;
};
