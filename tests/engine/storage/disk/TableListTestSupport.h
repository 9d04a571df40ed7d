// Adds a table to a database file the way the table layer lists it: under
// the table directory lock, the directory refreshed first, with a zero change
// stamp. For tests above the table layer that need tables to list.
#pragma once

#include <gtest/gtest.h>

#include "engine/storage/disk/DatabaseData.h"
#include "engine/storage/disk/TableDirectory.h"

inline void AddListedTable(TZDRDiskDatabaseData& Data, const WideString& Name) {
  ASSERT_TRUE(Data.LockTables(true));
  TZDRTableListFile& tables = *Data.GetTableList();
  tables.Refresh();
  TZDRTableListEntry entry;
  entry.TableID = tables.NewTableID();
  tables.AddTable(entry, u"", Name);
  tables.Save();
  Data.WriteChangeStamp(entry, TZDRTableChangeStamp());
  ASSERT_TRUE(Data.UnlockTables());
}
