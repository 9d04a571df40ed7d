// TZDRBaseFieldManager: the field definitions of one table, and the filling
// of its auto-increment fields before a record is inserted.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"

class TStream;
class TZDRBaseSequenceManager;
class TZDRBaseSession;
class TZDRFieldDefs;
class TZDRTableManagerOwner;

class TZDRBaseFieldManager {
public:
  TZDRBaseFieldManager(TZDRTableManagerOwner* TableData, TZDRBaseSequenceManager* SequenceManager);
  virtual ~TZDRBaseFieldManager();
  TZDRBaseFieldManager(const TZDRBaseFieldManager&) = delete;
  TZDRBaseFieldManager& operator=(const TZDRBaseFieldManager&) = delete;

  // The definitions' stream form, in the manager's FormatVersion.
  virtual void LoadFromStream(TStream& Stream);
  virtual void SaveToStream(TStream& Stream);

  // Every auto-increment field of RecordBuffer, in field order: a null one
  // takes its sequence's next value; a given one moves the sequence on
  // (UpdateCurrentValue) and is written back as it was. The field is then
  // not null. A given value of a signed field counts with its sign (-1 in a
  // SmallInt field is -1); Byte, Word and Cardinal fields are unsigned.
  void ApplyAutoincValues(TZDRBaseSession& Session, void* RecordBuffer);

  std::unique_ptr<TZDRFieldDefs> FieldDefs;
  TZDRTableManagerOwner* TableData;           // not owned
  TZDRBaseSequenceManager* SequenceManager;  // not owned
  Double FormatVersion;
};
