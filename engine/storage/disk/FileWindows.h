// Windows of a database file mapped into memory, from which the bytes of its
// pages are lent to readers where the file keeps them, instead of being
// copied into a page of the cache.
//
// A window is a view of a few megabytes of the file (platform/win's
// MapFileView, with its guard against a file cut under it). A few windows
// are kept, each with the number of loans out on it; a loan that no window
// covers replaces the window longest unused that has none out, so that a
// scan moving through the file keeps only the last few windows mapped: the
// file's pages a window touched count as the process's resident memory
// until it is unmapped. A page behind the last window mapped that no window
// covers is not lent (a scan's odd return to a page far behind would
// otherwise map a window for one page and unmap one it comes back to),
// unless several such loans in a row were refused (a new scan from the
// start). When every window has loans out nothing is lent either: the
// reader goes the usual way. A window whose guard answered a fault (a
// page past the file's end: the file was cut by something outside the
// engine's protocol) keeps the zeros laid in, so it lends nothing more and
// goes as soon as no loan is out on it; a loan taken before the fault ends
// false, and the reader reads the page again the usual way, which reports
// the short file.
//
// Soundness is the borrower's side: bytes lent are read while they lie in
// the file, so the borrower holds a lock under which no process writes that
// page (see TZDRPageManager::LendPage).
#pragma once

#include <array>
#include <mutex>

#include "platform/rtl/Types.h"
#include "platform/win/Files.h"

class TZDRFileWindows {
public:
  static constexpr Integer WindowCount = 4;
  static constexpr Int64 WindowBytes = Int64{8} << 20;
  // A window reaches this far past its WindowBytes, so that a page that
  // begins in it lies whole in it (pages need not start on a window's
  // boundary).
  static constexpr Int64 WindowSlack = Int64{64} << 10;

  struct TLoan {
    const Byte* Data = nullptr;
    Integer Window = -1;
  };

  TZDRFileWindows() = default;
  ~TZDRFileWindows();
  TZDRFileWindows(const TZDRFileWindows&) = delete;
  TZDRFileWindows& operator=(const TZDRFileWindows&) = delete;

  // Count (> 0, at most WindowSlack) bytes of the file of Handle from
  // Position on; false when they cannot be lent (nothing is out then).
  bool Lend(THandle Handle, Int64 Position, Integer Count, TLoan& Loan);
  // Ends a loan (an empty one too); false when the bytes lent may not have
  // been the file's.
  bool Return(TLoan& Loan) noexcept;
  // Unmaps every window without a loan out (the file is being closed; a
  // handle is never used again, so what is left lends nothing more).
  void Release() noexcept;
  // The windows mapped now (for tests).
  Integer MappedCount();

private:
  struct TWindow {
    TFileView View;
    THandle Handle = INVALID_HANDLE_VALUE;
    Int64 Offset = 0;
    Integer Loans = 0;
    Cardinal LastUse = 0;
  };
  static void Unmap(TWindow& Window) noexcept;
  std::mutex FLock;
  std::array<TWindow, WindowCount> FWindows;
  Cardinal FUses = 0;
  // Where the last window mapped begins, and the loans refused since the
  // last one made, for a position behind it (see Lend).
  Int64 FFrontOffset = -1;
  Integer FRefusals = 0;
};
