// Runs a clean-up when a scope ends, by its end, a return or an exception,
// in place of a catch-all that does the clean-up and raises again. The
// clean-up must not raise: it runs while an exception may be on its way.
#pragma once

#include <utility>

template <class TCleanUp>
class TZDRScopeExit {
public:
  explicit TZDRScopeExit(TCleanUp CleanUp) : FCleanUp(std::move(CleanUp)) {}
  ~TZDRScopeExit() { FCleanUp(); }
  TZDRScopeExit(const TZDRScopeExit&) = delete;
  TZDRScopeExit& operator=(const TZDRScopeExit&) = delete;

private:
  TCleanUp FCleanUp;
};
