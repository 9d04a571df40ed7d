// What the field, index, sequence and constraint managers need to know of
// the table data that owns them. The table data implements it; the managers
// hold it without owning it.
#pragma once

#include "engine/storage/records/RecordBuffers.h"
#include "platform/rtl/Types.h"

class TZDRBaseRecordManager;
class TZDRConstraintDefForeignKey;
class TZDRCursor;
class TZDRFieldDefs;
class TZDRIndexDefs;
class TZDRPageArray;
class TZDRPageManager;

class TZDRTableManagerOwner {
public:
  virtual const WideString& GetTableName() const = 0;
  // A new object id from the table's database.
  virtual Integer NewObjectID() = 0;
  // The page manager that holds the table's pages.
  virtual TZDRPageManager* GetPageManager() = 0;
  // The table cache's allocation of Count new page numbers into PageNos.
  virtual void AllocPages(TZDRPageArray& PageNos, Integer Count, bool AtEnd, Integer SessionID, Integer StateType,
                          Integer State, bool NoPin) = 0;
  virtual void GetChangeStamp(TZDRTableChangeStamp& Stamp) = 0;
  // nullptr while the table has none.
  virtual TZDRBaseRecordManager* GetRecordManager() = 0;
  virtual TZDRFieldDefs* GetFieldDefs() = 0;
  virtual TZDRIndexDefs* GetIndexDefs() = 0;
  // The id of the session the cursor works for.
  virtual Integer CursorSessionID(const TZDRCursor& Cursor) const = 0;
  // On insert: NewBuffer's key already occurs in the unique index IndexID.
  // On update: the key changed and the new one occurs.
  virtual bool IsDuplicateKey(Integer SessionID, Integer IndexID, const TZDRRecordID& RecordID, bool Inserting,
                              const void* OldBuffer, const void* NewBuffer) = 0;
  // The row the cursor's record refers to through the foreign key is missing.
  virtual bool IsForeignKeyViolated(TZDRCursor& Cursor, TZDRConstraintDefForeignKey& ForeignKey) = 0;

protected:
  ~TZDRTableManagerOwner() = default;
};

// Page kind of index pages in the table cache.
inline constexpr Integer IndexPageKind = 8;
