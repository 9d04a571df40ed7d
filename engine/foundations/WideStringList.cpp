/*
 * Keeps lines in an array whose entries past the count are spare, and guards them with a
 * readers/writer lock. Public reads hold the lock through a scope object; most changes go through
 * one wrapper that locks, works, unlocks and then notifies, while sorting locks but does not
 * notify. Inside the lock the work falls to the unlocked operations, which change the number of
 * lines through SetCount alone. SetCount also publishes count and capacity as atomics, so both can
 * be read without the lock.
 */
#include "engine/foundations/WideStringList.h"

#include <algorithm>
#include <exception>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/ZDRException.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Strings.h"

namespace {


// With a limit of 100, a step of 10 goes to 20, 40, 80 and then stays at 100; a step of 0 stays 0.
// The product is taken in 64 bits so that it cannot overflow.
Integer NextStep(Integer step, Integer maxStep) {
  return static_cast<Integer>(std::min<Int64>(Int64(step) * 2, maxStep));
}

}  // namespace

TZDRWideStringList::TZDRWideStringList(Integer InitialCount, Integer Delta, Integer MaxDelta)
    : FDelta(Delta),
      FShrinkDelta(Delta),
      FMaxDelta(MaxDelta),
      FLock(std::make_unique<TZDRReadWriteThreadSyncByCriticalSections>(this)) {
  SetCount(InitialCount);
}

TZDRWideStringList::~TZDRWideStringList() {
  // Goes through SetCount so that the lines are wiped before their memory is freed; it takes no
  // lock and fires no OnChange.
  SetCount(0);
  OnChange = nullptr;
}

// ---- locking ---------------------------------------------------------------

void TZDRWideStringList::BeginAccess(bool Write) const {
  if (Write)
    FLock->LockWrite();
  else
    FLock->LockRead();
}

void TZDRWideStringList::EndAccess() const { FLock->Unlock(); }

namespace {

class THold {
public:
  THold(const TZDRWideStringList& list, bool write) : FList(list) { FList.BeginAccess(write); }
  ~THold() { FList.EndAccess(); }
  THold(const THold&) = delete;
  THold& operator=(const THold&) = delete;

private:
  const TZDRWideStringList& FList;
};

}  // namespace

template <class TWork>
void TZDRWideStringList::ChangeLocked(TWork&& Work) {
  BeginAccess(true);
  // The exception is kept rather than left to escape, so that the lock is released and the handler
  // told before the caller sees the failure.
  std::exception_ptr failure;
  try {
    Work();
  } catch (...) {
    failure = std::current_exception();
  }
  EndAccess();
  // The handler runs without the lock, so that it may use the list.
  Changed();
  if (failure) std::rethrow_exception(failure);
}

void TZDRWideStringList::Changed() {
  // A copy, because the handler may replace OnChange while it runs.
  const TNotifyEvent handler = OnChange;
  if (handler) handler(this);
}

// ---- public operations -------------------------------------------------------

WideString TZDRWideStringList::Get(Integer Index) const {
  THold hold(*this, false);
  return DoGet(Index);
}

void TZDRWideStringList::Put(Integer Index, const WideString& S) {
  ChangeLocked([&] { DoPut(Index, S); });
}

WideString TZDRWideStringList::GetText() const {
  THold hold(*this, false);
  return DoGetText();
}

void TZDRWideStringList::SetText(const WideString& S) {
  ChangeLocked([&] { DoSetText(S); });
}

Integer TZDRWideStringList::Add(const WideString& S) {
  Integer index = -1;
  ChangeLocked([&] {
    index = DoAdd(S);
    // DoAdd leaves this flag alone, so it is kept here. Once set, later lines need no scan; the
    // relaxed load is enough because writers hold the lock alone.
    if (!FHasWideChars.load(std::memory_order_relaxed) && HasNonAnsiChars(S))
      FHasWideChars.store(true, std::memory_order_release);
  });
  return index;
}

void TZDRWideStringList::Clear() {
  // HasWideChars keeps its value, as it does when an empty text is set.
  ChangeLocked([&] { SetCount(0); });
}

Integer TZDRWideStringList::IndexOf(const WideString& S) const {
  THold hold(*this, false);
  const Integer count = Count();
  for (Integer i = 0; i < count; ++i)
    if (FItems[static_cast<size_t>(i)] == S) return i;
  return -1;
}

void TZDRWideStringList::Sort() {
  THold hold(*this, true);
  const Integer count = Count();
  if (count <= 1) return;
  ZDRQuickSort(
      0, count - 1, count,
      [this](Integer a, Integer b) {
        return ZDRWideCompare(FItems[static_cast<size_t>(a)], FItems[static_cast<size_t>(b)], false);
      },
      [this](Integer a, Integer b) { std::swap(FItems[static_cast<size_t>(a)], FItems[static_cast<size_t>(b)]); },
      12130, "Sorting error in TZDRWideStringList: i = %d, j = %d, min = %d, max = %d, ItemCount = %d");
}

void TZDRWideStringList::Assign(const TPersistent* Source) {
  // The source is copied first, under its own lock and outside this list's:
  // so no thread ever holds two list locks, and assigning a list to itself
  // keeps its lines.
  std::vector<WideString> lines;
  // Copies left over after a failure are wiped like the lines themselves.
  struct TWipeLeftovers {
    std::vector<WideString>& Lines;
    ~TWipeLeftovers() {
      for (WideString& line : Lines) WipeWideString(line, true);
    }
  } wipeLeftovers{lines};
  bool fromWideList = false;
  // A bad source is reported from inside ChangeLocked, so OnChange fires for it too, while the
  // list still has its old lines.
  std::exception_ptr failure;
  try {
    if (Source == nullptr) throw EZDRException(11947, SNilPointer);
    if (const auto* wide = dynamic_cast<const TZDRWideStringList*>(Source)) {
      fromWideList = true;
      THold hold(*wide, false);
      const Integer count = wide->Count();
      lines.reserve(static_cast<size_t>(count));
      for (Integer i = 0; i < count; ++i) lines.push_back(wide->DoGet(i));
    } else if (const auto* strings = dynamic_cast<const TStrings*>(Source)) {
      const Integer count = strings->Count();
      lines.reserve(static_cast<size_t>(std::max(count, 0)));
      for (Integer i = 0; i < count; ++i) lines.push_back(AnsiToWide(strings->Get(i)));
    } else {
      throw EZDRException::CreateFmt(11946, "Error - invalid source object. Source = %s, Source.ClassName = %s",
                                     Name.empty() ? ClassName() : Name, Source->ClassName());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  ChangeLocked([&] {
    if (failure) std::rethrow_exception(failure);
    // Lines from a wide list start on a fresh array; those from a TStrings reuse the present one
    // and its capacity.
    if (fromWideList) SetCount(0);
    DoAssignLines(lines);
  });
}

void TZDRWideStringList::AssignTo(TStrings* Dest) const {
  if (Dest == nullptr) throw EZDRException(12110, SNilPointer);
  // With no lock taken here, the caller must keep other threads from changing the list until the
  // loop ends, for instance through BeginAccess.
  const Integer count = Count();
  for (Integer i = 0; i < count; ++i) Dest->Add(WideToAnsi(FItems[static_cast<size_t>(i)]));
}

// ---- unlocked operations -------------------------------------------------

WideString TZDRWideStringList::DoGet(Integer Index) const {
  if (Index < 0 || Index >= Count()) return WideString();
  return FItems[static_cast<size_t>(Index)];
}

void TZDRWideStringList::DoPut(Integer Index, const WideString& S) {
  if (Index < 0 || Index >= Count()) return;
  WideString& line = FItems[static_cast<size_t>(Index)];
  WipeWideString(line, true);
  line = S;
  if (!FHasWideChars.load(std::memory_order_relaxed) && HasNonAnsiChars(S))
    FHasWideChars.store(true, std::memory_order_release);
}

WideString TZDRWideStringList::DoGetText() const {
  const Integer count = Count();
  size_t length = 0;
  // The 2 is for CR LF, so the appends below never outgrow the reserved space.
  for (Integer i = 0; i < count; ++i) length += FItems[static_cast<size_t>(i)].size() + 2;
  WideString text;
  text.reserve(length);
  for (Integer i = 0; i < count; ++i) {
    text += FItems[static_cast<size_t>(i)];
    text += u"\r\n";
  }
  return text;
}

void TZDRWideStringList::DoSetText(const WideString& S) {
  SetCount(0);
  if (S.empty()) return;
  const size_t n = S.size();
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    const WideChar c = S[i];
    if (c != u'\r' && c != u'\n' && c != 0) continue;
    WideString line = S.substr(start, i - start);
    DoAdd(line);
    WipeWideString(line, true);
    // Only CR followed by LF is one break: "a", CR, LF, "b" gives two lines, but "a", LF, CR, "b"
    // gives three, the middle one empty.
    if (c == u'\r' && i + 1 < n && S[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) {
    WideString line = S.substr(start);
    DoAdd(line);
    WipeWideString(line, true);
  }
  // One scan of the whole text replaces the flag, which can thus fall back to false here.
  FHasWideChars.store(HasNonAnsiChars(S), std::memory_order_release);
}

Integer TZDRWideStringList::DoAdd(const WideString& S) {
  const Integer index = Count();
  SetCount(index + 1);
  FItems[static_cast<size_t>(index)] = S;
  return index;
}

void TZDRWideStringList::WipeLines(Integer From, Integer To) {
  for (Integer i = From; i < To; ++i) WipeWideString(FItems[static_cast<size_t>(i)], true);
}

void TZDRWideStringList::SetCount(Integer N) {
  if (N < 0) N = 0;
  const Integer count = Count();
  Integer capacity = Capacity();
  if (N == 0) {
    WipeLines(0, count);
    // Swapping with an empty vector gives the memory back, which clear() would not. Both steps
    // keep the size they have grown to.
    std::vector<WideString>().swap(FItems);
    capacity = 0;
  } else if (N > capacity) {
    // The step doubles before its first use: from a Delta of 10 and a limit of 100, adding line by
    // line takes the capacity to 20, 60, 140 and 240. A larger N wins over the step.
    FDelta = NextStep(FDelta, FMaxDelta);
    capacity = static_cast<Integer>(std::max<Int64>(Int64(capacity) + std::max(FDelta, 0), N));
    FItems.resize(static_cast<size_t>(capacity));
  } else if (N < count) {
    // The lines that go are emptied also when the array keeps its entries, so
    // that a later growth within the capacity shows empty lines, not old ones.
    WipeLines(N, count);
    // With a shrink step of 10, going from a capacity of 60 to 45 lines leaves a slack of 15, so
    // the array is cut to 45 and the next cut needs a slack above 20.
    if (capacity - N > FShrinkDelta) {
      FShrinkDelta = NextStep(FShrinkDelta, FMaxDelta);
      FItems.resize(static_cast<size_t>(N));
      capacity = N;
    }
  }
  // Stored last, so that a growth that runs out of memory leaves the old count and capacity in
  // force.
  FCapacity.store(capacity, std::memory_order_release);
  FCount.store(N, std::memory_order_release);
}

void TZDRWideStringList::DoAssignLines(std::vector<WideString>& Lines) {
  const auto count = static_cast<Integer>(Lines.size());
  SetCount(count);
  for (Integer i = 0; i < count; ++i) {
    WideString& line = FItems[static_cast<size_t>(i)];
    // SetCount keeps the lines that were already below the new count, so their old text is wiped
    // here before it is replaced.
    WipeWideString(line, true);
    line = std::move(Lines[static_cast<size_t>(i)]);
  }
}
