/*
 * Supplies what a session does without touching a database: wiping its secrets, default answers
 * for operations an implementation may not offer, and the list of sequence values last drawn. The
 * two sequence functions share session.NamedObjects, and setting a value first goes through the
 * search.
 */
#include "engine/storage/table/BaseSession.h"

#include <cstring>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ZDRException.h"
#include "engine/values/SQLParams.h"

TZDRBaseSession::TZDRBaseSession() = default;

TZDRBaseSession::~TZDRBaseSession() { WipeSecrets(); }

void TZDRBaseSession::WipeSecrets() noexcept {
  WipeAnsiString(CryptoInfo.Password, false);
  WipeAnsiString(SecondPassword, false);
  // Replacing the record wipes the old key material, then the fields are
  // zero like a fresh record's.
  CryptoInfo = TZDRCryptoInfo();
}

void TZDRBaseSession::CreateDatabase() { throw EZDRException(10888, SOperationNotSupported); }

void TZDRBaseSession::GetTableComment(const WideString&, WideString& comment) { comment.clear(); }

TZDRSessionNamedObjectSequenceValue* FindSessionSequenceValue(TZDRBaseSession& session, const WideString& name) {
  for (const auto& obj : session.NamedObjects)
    if (obj->Name == name) return dynamic_cast<TZDRSessionNamedObjectSequenceValue*>(obj.get());
  return nullptr;
}

void SetSessionSequenceValue(TZDRBaseSession& session, const WideString& name, Int64 value) {
  TZDRSessionNamedObjectSequenceValue* obj = FindSessionSequenceValue(session, name);
  if (obj == nullptr) {
    auto fresh = std::make_unique<TZDRSessionNamedObjectSequenceValue>();
    fresh->Name = name;
    obj = fresh.get();
    // The list takes over the object; obj stays valid because the move passes on the pointer and
    // leaves the object where it is.
    session.NamedObjects.push_back(std::move(fresh));
  }
  obj->Value = value;
}
