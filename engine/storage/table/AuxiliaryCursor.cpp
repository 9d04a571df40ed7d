/*
 * Makes cursors on other tables through a registered factory and looks after their lifetime. A
 * single cursor is made, opened, positioned and given a buffer in its constructor, and Close takes
 * that apart again on destruction or when the setup fails halfway. The collection opens a table on
 * first request and hands out the same cursor for later ones. The factory is shared by the whole
 * process and guarded by a mutex; the cursors themselves have no such guard.
 */
#include "engine/storage/table/AuxiliaryCursor.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/Cursor.h"

namespace {

std::mutex FactoryGuard;

TZDRAuxiliaryCursorFactory& RegisteredFactory() {
  static TZDRAuxiliaryCursorFactory factory;
  return factory;
}

}  // namespace

void SetAuxiliaryCursorFactory(TZDRAuxiliaryCursorFactory Factory) {
  const std::lock_guard<std::mutex> lock(FactoryGuard);
  RegisteredFactory() = std::move(Factory);
}

std::unique_ptr<TZDRCursor> NewAuxiliaryCursor(TZDRStorageSession* Session, bool InMemory) {
  // The factory is copied under the lock and called outside it, so that a factory which itself
  // registers or asks for a cursor does not block on the same mutex.
  TZDRAuxiliaryCursorFactory factory;
  {
    const std::lock_guard<std::mutex> lock(FactoryGuard);
    factory = RegisteredFactory();
  }
  if (!factory) throw std::logic_error("no auxiliary cursor factory is registered");
  std::unique_ptr<TZDRCursor> cursor = factory(Session, InMemory);
  if (!cursor) throw std::logic_error("the auxiliary cursor factory made no cursor");
  return cursor;
}

// ---- one cursor ------------------------------------------------------------

TZDRAuxiliaryCursor::TZDRAuxiliaryCursor(TZDRStorageSession* Session, bool InMemory, const WideString& TableName,
                                         bool Exclusive)
    : FCursor(NewAuxiliaryCursor(Session, InMemory)), FTableName(TableName) {
  TZDRCursor& cursor = *FCursor;
  cursor.Session = Session;
  cursor.InMemory = InMemory;
  cursor.TableName = TableName;
  cursor.Exclusive = Exclusive;
  cursor.OpenTable(nullptr, nullptr, nullptr);
  // Set only once OpenTable has returned. If OpenTable throws, the cursor is freed as a member,
  // without a CloseTable call.
  FOpened = true;
  try {
    cursor.RefreshDefs();
    cursor.SetToBegin();
    cursor.CurrentRecordBuffer = cursor.AllocRecordBuffer();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the open table and any buffer have to
    // be released here.
    Close();
    throw;
  }
}

TZDRAuxiliaryCursor::~TZDRAuxiliaryCursor() { Close(); }

void TZDRAuxiliaryCursor::Close() noexcept {
  if (!FCursor) return;
  try {
    FCursor->FreeRecordBuffer(FCursor->CurrentRecordBuffer);
    FCursor->CurrentRecordBuffer = nullptr;
    if (FOpened) {
      // Cleared before the call, so that a CloseTable that throws is not tried again.
      FOpened = false;
      FCursor->CloseTable();
    }
  } catch (...) {
    // The cursor is freed below whatever its table said.
  }
  FCursor.reset();
}

TZDRTableData& TZDRAuxiliaryCursor::TableData() const {
  if (FCursor->TableData == nullptr) throw std::logic_error("an open auxiliary cursor has no table data");
  return *FCursor->TableData;
}

// ---- a cursor per table --------------------------------------------------------

TZDRAuxiliaryCursors::TZDRAuxiliaryCursors(TZDRStorageSession* Session, bool InMemory, bool Exclusive)
    : FSession(Session), FInMemory(InMemory), FExclusive(Exclusive) {}

// Removing from the back closes the newest cursor first, an order that the vector's own destructor
// does not promise.
TZDRAuxiliaryCursors::~TZDRAuxiliaryCursors() {
  while (!FItems.empty()) FItems.pop_back();
}

TZDRAuxiliaryCursor* TZDRAuxiliaryCursors::Find(const WideString& TableName) const {
  const WideString upper = ZDRWideUpperCase(TableName);
  const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& item) {
    return ZDRWideUpperCase(item->TableName()) == upper;
  });
  return it != FItems.end() ? it->get() : nullptr;
}

TZDRAuxiliaryCursor& TZDRAuxiliaryCursors::Open(const WideString& TableName) {
  if (TZDRAuxiliaryCursor* open = Find(TableName)) return *open;
  // The list holds pointers, so references handed out earlier stay valid when it grows. If opening
  // fails, nothing is added.
  FItems.push_back(std::make_unique<TZDRAuxiliaryCursor>(FSession, FInMemory, TableName, FExclusive));
  return *FItems.back();
}
