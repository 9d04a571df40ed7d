// The engine's list of UTF-16 lines: SQL texts, parameter and object-name
// lists, table name lists.
//
// Every public operation may be called from several threads: reads share the
// list's readers/writer lock, changes take it alone and then announce
// themselves through OnChange, which runs after the lock is released (also
// when the change failed), so a handler may read or change the list. The Do...
// operations and SetCount work without the lock for a caller that holds it
// through BeginAccess / EndAccess.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "platform/rtl/Persistent.h"
#include "platform/rtl/Types.h"

class TStrings;
class TZDRReadWriteThreadSyncByCriticalSections;

class TZDRWideStringList : public TPersistent {
  VX_CLASS(TZDRWideStringList, TPersistent)

  // The array grows by Delta, which doubles up to MaxDelta with every growth;
  // it is cut only when the slack exceeds a step that doubles the same way.
  // The engine's own lists use 0, 10, 100.
  TZDRWideStringList(Integer InitialCount, Integer Delta, Integer MaxDelta);
  ~TZDRWideStringList() override;

  // Line Index, or "" outside 0..Count-1.
  WideString Get(Integer Index) const;
  // Replaces line Index; an Index outside 0..Count-1 changes nothing (OnChange
  // fires all the same).
  void Put(Integer Index, const WideString& S);
  // Every line followed by CR LF; "" for an empty list.
  WideString GetText() const;
  // Replaces all lines by those of S: a line ends at CR, LF or U+0000, CR LF
  // is one break, and a break at the very end adds no empty line.
  void SetText(const WideString& S);
  // The published property.
  WideString Text() const { return GetText(); }
  Integer Add(const WideString& S);
  void Clear();
  // The first line equal to S, case and all; -1 when none.
  Integer IndexOf(const WideString& S) const;
  // Case-insensitive order of the engine's collation; no OnChange.
  void Sort();
  // From another TZDRWideStringList (taken as one consistent copy) or any
  // TStrings (ANSI lines as ISO-8859-1). A nil source raises 11947, any other
  // class 11946. HasWideChars is left as it is.
  void Assign(const TPersistent* Source) override;
  // Appends every line, converted to ANSI, to Dest; nil raises 12110. Takes no
  // lock. A routine of its own that hides the persistent base's AssignTo on
  // purpose: making both visible would make AssignTo(nullptr) ambiguous, so
  // clang's warning about the hiding is silenced here alone.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
  void AssignTo(TStrings* Dest) const;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

  // Holds the list's lock across several of the unlocked operations below.
  void BeginAccess(bool Write) const;
  void EndAccess() const;

  WideString DoGet(Integer Index) const;
  void DoPut(Integer Index, const WideString& S);
  WideString DoGetText() const;
  void DoSetText(const WideString& S);
  Integer DoAdd(const WideString& S);
  // New lines are empty; lines that go are wiped while the engine encrypts.
  void SetCount(Integer N);

  Integer Count() const noexcept { return FCount.load(std::memory_order_acquire); }
  Integer Capacity() const noexcept { return FCapacity.load(std::memory_order_acquire); }
  // True once a line with a character above U+00FF was added or put; SetText
  // of a non-empty text sets it to whether that text holds one.
  bool HasWideChars() const noexcept { return FHasWideChars.load(std::memory_order_acquire); }

  TNotifyEvent OnChange;
  // How error messages name this list (the owner's property, "SQL" for a
  // query's text); the class name when empty.
  AnsiString Name;

private:
  void Changed();
  template <class TWork>
  void ChangeLocked(TWork&& Work);
  void WipeLines(Integer From, Integer To);
  void DoAssignLines(std::vector<WideString>& Lines);

  std::vector<WideString> FItems;  // size() is the capacity
  std::atomic<Integer> FCount{0};
  std::atomic<Integer> FCapacity{0};
  Integer FDelta;
  Integer FShrinkDelta;
  Integer FMaxDelta;
  std::atomic<bool> FHasWideChars{false};
  std::unique_ptr<TZDRReadWriteThreadSyncByCriticalSections> FLock;
};
