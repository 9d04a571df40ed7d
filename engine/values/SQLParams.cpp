/*
 * Keeps each parameter's name together with its hash, and looks parameters up by that hash in list
 * order. Loading and copying a name go through SetName, so the two stay in step.
 */
#include "engine/values/SQLParams.h"

#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/StreamRoutines.h"

TZDRSQLParam::~TZDRSQLParam() {
  try {
    WipeWideString(FName, true);
  } catch (...) {
    // Wiping only overwrites memory the parameter owns.
  }
}

void TZDRSQLParam::SetName(const WideString& name) {
  WipeWideString(FName, true);
  FName = name;
  FNameHash = ::NameHash(name, true);
}

void TZDRSQLParam::LoadFromStream(TStream& stream) {
  // Read into a local first, so a failed read leaves the old name in place.
  WideString name;
  ReadWideStringFromStream(name, stream, 11191);
  SetName(name);
  TZDRVariant::LoadFromStream(stream);
}

void TZDRSQLParam::SaveToStream(TStream& stream) const {
  WriteWideStringToStream(FName, stream, 11193);
  TZDRVariant::SaveToStream(stream);
}

void TZDRSQLParam::Assign(const TZDRVariant& source, bool copyData) { Assign(source, copyData, false); }

void TZDRSQLParam::Assign(const TZDRVariant& source, bool copyData, bool copyName) {
  TZDRVariant::Assign(source, copyData);
  if (!copyName) return;
  // SetName wipes the old name before it copies the new one, so a parameter must not be given its
  // own name.
  if (const auto* param = dynamic_cast<const TZDRSQLParam*>(&source); param != nullptr && param != this)
    SetName(param->FName);
}

TZDRSQLParam* TZDRSQLParams::Add() {
  // Each parameter has its own allocation, so returned pointers stay valid while the list grows.
  FItems.push_back(std::make_unique<TZDRSQLParam>());
  return FItems.back().get();
}

TZDRSQLParam* TZDRSQLParams::FindParam(const WideString& name) const {
  const Integer i = IndexOf(name);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

Integer TZDRSQLParams::IndexOf(const WideString& name) const { return IndexOfHash(::NameHash(name, true)); }

Integer TZDRSQLParams::IndexOfHash(Cardinal hash) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->NameHash() == hash) return static_cast<Integer>(i);
  return -1;
}

Cardinal TZDRSQLParams::GetValuesHash() const {
  Cardinal h = 0xF37ADE3B;
  // The position argument runs from 0 to 11 and starts over: parameter 12 gets 0 again.
  for (size_t i = 0; i < FItems.size(); ++i)
    h = CombineHash(h, FItems[i]->GetHash(), static_cast<Byte>(i % 12));
  return h;
}
