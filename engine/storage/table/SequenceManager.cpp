/*
 * Serves sequence values from the table's own definitions and notes in the calling session the
 * last value it drew or supplied. Each operation first resolves the sequence by ID, then works on
 * the definition and on the session's entry, which is kept under the sequence's name.
 */
#include "engine/storage/table/SequenceManager.h"

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/BaseSession.h"
#include "engine/schema/MetaDefs.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Random.h"
#include "platform/rtl/Strings.h"

TZDRBaseSequenceManager::TZDRBaseSequenceManager(TZDRDatabaseData* DatabaseData)
    : SequenceDefs(std::make_unique<TZDRSequenceDefs>()), DatabaseData(DatabaseData) {}

TZDRBaseSequenceManager::~TZDRBaseSequenceManager() = default;

TZDRSequenceDef& TZDRBaseSequenceManager::Find(Integer SequenceID, Integer Code) {
  auto* Def = static_cast<TZDRSequenceDef*>(SequenceDefs->FindByID(SequenceID));
  // Code is the caller's own error number, so the same message still tells which operation met the
  // unknown ID.
  if (Def == nullptr) throw EZDRException::CreateFmt(Code, SSequenceNotFound, SequenceID);
  return *Def;
}

Int64 TZDRBaseSequenceManager::NextValue(TZDRBaseSession& Session, Integer SequenceID) {
  TZDRSequenceDef& Def = Find(SequenceID, 30010);
  const Int64 Value = Def.NextValue();
  // Reached only when the definition gave a value; an overflow error leaves the session's last
  // value as it was.
  SetSessionSequenceValue(Session, Def.Name, Value);
  return Value;
}

void TZDRBaseSequenceManager::UpdateCurrentValue(TZDRBaseSession& Session, Integer SequenceID, Int64 Value) {
  TZDRSequenceDef& Def = Find(SequenceID, 12296);
  // With increment 1 and current value 10, a given 15 moves the sequence to 15; a later 7 leaves
  // it there, though the session's last value becomes 7.
  if (Def.Increment > 0 ? Value > Def.CurrentValue : Value < Def.CurrentValue) Def.CurrentValue = Value;
  SetSessionSequenceValue(Session, Def.Name, Value);
}

Int64 TZDRBaseSequenceManager::GetCurrentValue(TZDRBaseSession& Session, Integer SequenceID) {
  TZDRSequenceDef& Def = Find(SequenceID, 30011);
  TZDRSessionNamedObjectSequenceValue* Last = FindSessionSequenceValue(Session, Def.Name);
  if (Last == nullptr)
    throw EZDRException::CreateFmt(30012, u"No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
                                   Def.Name);
  return Last->Value;
}

TZDRSequenceDef& TZDRBaseSequenceManager::GetSequence(Integer SequenceID) { return Find(SequenceID, 30013); }

void TZDRBaseSequenceManager::MakeSequenceName(bool Autoinc, const WideString& FieldName,
                                               const WideString& TableName, WideString& Name) {
  const WideString Base = u"$" + WideString(Autoinc ? u"S_Autoinc" : u"S_Linked") + u"$" + TableName + u"$" + FieldName;
  // Each retry appends to Base, not to the name just refused, so random suffixes do not pile up.
  Name = Base;
  while (SequenceDefs->IndexOfName(Name) >= 0) Name = Base + AnsiToWide(IntToStr(Random(65535)));
}
