// TZDRBaseSequenceManager: the sequences of one table, one per auto-increment
// field. It hands out their next values and remembers in each session the
// last value a sequence gave that session, so that a caller can ask for the
// auto-increment value its own insert caused.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"

class TZDRBaseSession;
class TZDRDatabaseData;
class TZDRSequenceDef;
class TZDRSequenceDefs;

class TZDRBaseSequenceManager {
public:
  explicit TZDRBaseSequenceManager(TZDRDatabaseData* DatabaseData);
  virtual ~TZDRBaseSequenceManager();
  TZDRBaseSequenceManager(const TZDRBaseSequenceManager&) = delete;
  TZDRBaseSequenceManager& operator=(const TZDRBaseSequenceManager&) = delete;

  // The sequence's next value, which also becomes the session's last value
  // of it. 30010 "Sequence #%d not found"; the sequence's own overflow error.
  Int64 NextValue(TZDRBaseSession& Session, Integer SequenceID);
  // A value given by the caller: it becomes the current value when it lies
  // beyond it in the increment's direction (above for a positive increment,
  // below for zero or a negative one), and the session's last value in any
  // case. 12296 for an unknown sequence.
  void UpdateCurrentValue(TZDRBaseSession& Session, Integer SequenceID, Int64 Value);
  // The session's last value of the sequence: 30011 for an unknown sequence,
  // 30012 when the session has none yet.
  Int64 GetCurrentValue(TZDRBaseSession& Session, Integer SequenceID);
  // 30013 for an unknown sequence.
  TZDRSequenceDef& GetSequence(Integer SequenceID);
  // "$S_Autoinc$table$field" ("$S_Linked$..." without Autoinc); a name that
  // is taken gets a random number from 0 to 65534 appended, drawn again
  // until the name is free.
  void MakeSequenceName(bool Autoinc, const WideString& FieldName, const WideString& TableName, WideString& Name);

  std::unique_ptr<TZDRSequenceDefs> SequenceDefs;
  TZDRDatabaseData* DatabaseData;  // not owned

private:
  TZDRSequenceDef& Find(Integer SequenceID, Integer Code);
};
