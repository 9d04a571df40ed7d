#include "engine/storage/disk/FileWindows.h"

#include "engine/storage/page/PageManager.h"

TZDRFileWindows::~TZDRFileWindows() {
  for (TWindow& window : FWindows) Unmap(window);
}

void TZDRFileWindows::Unmap(TWindow& Window) noexcept {
  if (Window.View.Data != nullptr && !UnmapFileView(Window.View))
    ReportPageFault(AnsiString("A window of the database file could not be unmapped"));
  Window = TWindow();
}

bool TZDRFileWindows::Lend(THandle Handle, Int64 Position, Integer Count, TLoan& Loan) {
  Loan = TLoan();
  if (Handle == INVALID_HANDLE_VALUE || Position < 0 || Count <= 0 || Count > WindowSlack) return false;
  std::lock_guard<std::mutex> guard(FLock);
  ++FUses;
  TWindow* spare = nullptr;
  for (Integer i = 0; i < WindowCount; ++i) {
    TWindow& window = FWindows[size_t(i)];
    if (window.View.Data != nullptr && FileViewFaultCount(window.View) != 0) {
      // Its zeros stay: it lends nothing more.
      if (window.Loans > 0) continue;
      Unmap(window);
    }
    if (window.View.Data != nullptr && window.Handle == Handle && Position >= window.Offset &&
        Position + Count <= window.Offset + window.View.Length) {
      ++window.Loans;
      window.LastUse = FUses;
      FRefusals = 0;
      Loan.Data = window.View.Data + (Position - window.Offset);
      Loan.Window = i;
      return true;
    }
    // An empty window first, else the one longest unused without a loan.
    if (window.Loans > 0 || (spare != nullptr && spare->View.Data == nullptr)) continue;
    if (spare == nullptr || window.View.Data == nullptr || window.LastUse < spare->LastUse) spare = &window;
  }
  // A scan moves forward through the file, now and then back to a page far
  // behind (a small value placed where an older page had room): such a
  // page is read the usual way rather than have a window mapped for it and
  // another unmapped, and mapped again when the scan comes back. Only a run
  // of such refusals (a new scan from the start) maps a window behind.
  constexpr Integer RefusalsBeforeMapBehind = 8;
  if (Position < FFrontOffset && ++FRefusals < RefusalsBeforeMapBehind) return false;
  if (spare == nullptr) return false;
  Unmap(*spare);
  const Int64 offset = Position - Position % WindowBytes;
  if (!MapFileView(Handle, offset, WindowBytes + WindowSlack, spare->View)) return false;
  spare->Handle = Handle;
  spare->Offset = offset;
  FFrontOffset = offset;
  FRefusals = 0;
  spare->Loans = 1;
  spare->LastUse = FUses;
  Loan.Data = spare->View.Data + (Position - offset);
  Loan.Window = static_cast<Integer>(spare - FWindows.data());
  return true;
}

bool TZDRFileWindows::Return(TLoan& Loan) noexcept {
  if (Loan.Window < 0 || Loan.Window >= WindowCount) return true;
  std::lock_guard<std::mutex> guard(FLock);
  TWindow& window = FWindows[size_t(Loan.Window)];
  Loan = TLoan();
  // Windows lend only while their guard answered no fault: any fault now
  // came during this loan or another one still out.
  const bool whole = FileViewFaultCount(window.View) == 0;
  if (window.Loans > 0) --window.Loans;
  return whole;
}

void TZDRFileWindows::Release() noexcept {
  std::lock_guard<std::mutex> guard(FLock);
  for (TWindow& window : FWindows)
    if (window.Loans == 0) Unmap(window);
}

Integer TZDRFileWindows::MappedCount() {
  std::lock_guard<std::mutex> guard(FLock);
  Integer n = 0;
  for (const TWindow& window : FWindows) n += window.View.Data != nullptr ? 1 : 0;
  return n;
}
