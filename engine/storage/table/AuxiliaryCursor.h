// The cursors a table data opens on another table of the same session to
// follow foreign keys: to make or drop the other half of a key pair, to look a
// parent row up, or to change the dependent rows of a changed parent.
//
// The storage makes them through a factory that the session layer registers
// (the session layer's local cursor is the real one), so that this library
// needs nothing of that layer.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

class TZDRCursor;
class TZDRStorageSession;
class TZDRTableData;

// A new, unopened cursor for Session; InMemory asks for a table of the
// session's memory database.
using TZDRAuxiliaryCursorFactory = std::function<std::unique_ptr<TZDRCursor>(TZDRStorageSession* Session, bool InMemory)>;

// Replaces the registered factory; an empty one unregisters.
void SetAuxiliaryCursorFactory(TZDRAuxiliaryCursorFactory Factory);
// std::logic_error while none is registered.
std::unique_ptr<TZDRCursor> NewAuxiliaryCursor(TZDRStorageSession* Session, bool InMemory);

// One auxiliary cursor for its lifetime: opened on TableName (for exclusive
// use when asked), told to refresh its definitions, put before the first
// record and given a record buffer of its own. The end of the scope frees the
// buffer and closes and frees the cursor; a failure there is ignored, since
// the work it served is done or has already failed.
class TZDRAuxiliaryCursor {
public:
  TZDRAuxiliaryCursor(TZDRStorageSession* Session, bool InMemory, const WideString& TableName, bool Exclusive);
  ~TZDRAuxiliaryCursor();
  TZDRAuxiliaryCursor(const TZDRAuxiliaryCursor&) = delete;
  TZDRAuxiliaryCursor& operator=(const TZDRAuxiliaryCursor&) = delete;

  TZDRCursor& Cursor() const noexcept { return *FCursor; }
  // The table data the open cursor works on.
  TZDRTableData& TableData() const;
  const WideString& TableName() const noexcept { return FTableName; }

private:
  void Close() noexcept;

  std::unique_ptr<TZDRCursor> FCursor;
  WideString FTableName;
  bool FOpened = false;
};

// At most one auxiliary cursor per table name (letter case ignored), all of
// one session and use, closed in the reverse order of their opening.
class TZDRAuxiliaryCursors {
public:
  TZDRAuxiliaryCursors(TZDRStorageSession* Session, bool InMemory, bool Exclusive);
  ~TZDRAuxiliaryCursors();
  TZDRAuxiliaryCursors(const TZDRAuxiliaryCursors&) = delete;
  TZDRAuxiliaryCursors& operator=(const TZDRAuxiliaryCursors&) = delete;

  // The cursor already open on TableName, else a new one.
  TZDRAuxiliaryCursor& Open(const WideString& TableName);
  // nullptr when none is open on TableName.
  TZDRAuxiliaryCursor* Find(const WideString& TableName) const;
  const std::vector<std::unique_ptr<TZDRAuxiliaryCursor>>& Items() const noexcept { return FItems; }

private:
  TZDRStorageSession* FSession;
  bool FInMemory;
  bool FExclusive;
  std::vector<std::unique_ptr<TZDRAuxiliaryCursor>> FItems;
};

// The tables that a new table's foreign keys reference, opened for exclusive
// use, and the action records they were given. They stay open until the new
// table is written, so that the action records reach the file in the same
// unit as the table whose keys they serve, or are withdrawn with it.
class TZDRReferencedTables {
public:
  TZDRReferencedTables(TZDRStorageSession* Session, bool InMemory) : Cursors(Session, InMemory, true) {}

  struct TAdded {
    TZDRTableData* Table;
    WideString Name;
  };
  TZDRAuxiliaryCursors Cursors;
  std::vector<TAdded> Added;
};
