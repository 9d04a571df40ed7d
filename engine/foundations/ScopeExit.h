// Runs a clean-up when a scope ends, by its end, a return or an exception,
// in place of a catch-all that does the clean-up and raises again. The
// clean-up must not raise: it runs while an exception may be on its way.
// Dismiss keeps what the clean-up would undo, for a clean-up that only a
// failure needs (a lock given back when the work after it fails).
//
// A release that can fail itself (a lock given back through a file or a
// lock manager, or one that answers False) cannot run in a destructor. For
// those, ZDRReleaseAfter and ZDRReleaseOnFailure run the work and then the
// release; a failed release raises in place of what the work raised, since
// a lock still held outweighs the failure of the work done under it.
// ZDRReleaseAfterBodyFirst is for the releases whose failure counts only
// after work that succeeded.
#pragma once

#include <type_traits>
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

namespace ZDRScopeDetail {

enum class TReleaseWhen { Always, OnFailure, AlwaysBodyFailureFirst };

// Body's result, with Release run as When says.
template <TReleaseWhen When, class TBody, class TRelease>
decltype(auto) RunAndRelease(TBody&& Body, TRelease&& Release) {
  auto afterFailure = [&] {
    if constexpr (When == TReleaseWhen::AlwaysBodyFailureFirst) {
      try {
        Release();
      } catch (...) {
        // The body's failure is the one that goes on.
      }
    } else {
      Release();
    }
  };
  using TResult = std::invoke_result_t<TBody&>;
  if constexpr (std::is_void_v<TResult>) {
    try {
      Body();
    } catch (...) {
      afterFailure();
      throw;
    }
    if constexpr (When != TReleaseWhen::OnFailure) Release();
  } else {
    TResult result = [&]() -> TResult {
      try {
        return Body();
      } catch (...) {
        afterFailure();
        throw;
      }
    }();
    if constexpr (When != TReleaseWhen::OnFailure) Release();
    return result;
  }
}

}  // namespace ZDRScopeDetail

// Runs Body, then Release, also when Body raised; answers Body's result.
template <class TBody, class TRelease>
decltype(auto) ZDRReleaseAfter(TBody&& Body, TRelease&& Release) {
  return ZDRScopeDetail::RunAndRelease<ZDRScopeDetail::TReleaseWhen::Always>(std::forward<TBody>(Body),
                                                                             std::forward<TRelease>(Release));
}

// Runs Body, and Release only when Body raised (what Body took stays taken
// when it succeeds); answers Body's result.
template <class TBody, class TRelease>
decltype(auto) ZDRReleaseOnFailure(TBody&& Body, TRelease&& Release) {
  return ZDRScopeDetail::RunAndRelease<ZDRScopeDetail::TReleaseWhen::OnFailure>(std::forward<TBody>(Body),
                                                                                std::forward<TRelease>(Release));
}

// As ZDRReleaseAfter, for a release whose failure matters less than the
// work's: after a failed Body the release's own failure is dropped and
// Body's goes on.
template <class TBody, class TRelease>
decltype(auto) ZDRReleaseAfterBodyFirst(TBody&& Body, TRelease&& Release) {
  return ZDRScopeDetail::RunAndRelease<ZDRScopeDetail::TReleaseWhen::AlwaysBodyFailureFirst>(
      std::forward<TBody>(Body), std::forward<TRelease>(Release));
}
