/*
 * Turns a password into one text that carries its own cost and salt, and checks typed passwords
 * against it. A check reads the protected value, splits it and derives the hash again with the
 * salt and cost found there, so a changed default cost leaves older values usable. A value in
 * another form is compared as plain text and, on a match, written back as a hash. An empty stored
 * value means that no password is set.
 */
#include "sections/records/VaultPassword.h"

#include <vector>

#include "crypto/Base64.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "datamodule/uDM.h"
#include "platform/net/PasswordHash.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"

Integer VaultPasswordIterations = 120000;

namespace {

constexpr char16_t Key[] = u"vltps";
constexpr char Marker[] = "$pbkdf2-sha256$";
constexpr Integer SaltBytes = 16;
constexpr Integer HashBytes = 32;

// The password's bytes as hashed: UTF-8, so that no character is lost.
AnsiString PasswordBytes(const WideString& Text) { return UTF8Encode(Text); }

// "$pbkdf2-sha256$" cost "$" salt "$" hash, split; false for another form.
bool SplitHash(const AnsiString& Stored, Integer& Iterations, AnsiString& Salt, AnsiString& Hash) {
  // sizeof counts the terminating null too, so one is taken off: 15 characters are compared.
  const size_t marker = sizeof(Marker) - 1;
  if (Stored.compare(0, marker, Marker) != 0) return false;
  std::vector<AnsiString> parts;
  size_t from = marker;
  // For "120000$c2FsdA==$aGFzaA==" the loop pushes the cost and the salt, and the line after it
  // the rest. Base64 has no '$', so a well-formed value gives exactly three parts.
  for (size_t at; (at = Stored.find('$', from)) != AnsiString::npos; from = at + 1)
    parts.push_back(Stored.substr(from, at - from));
  parts.push_back(Stored.substr(from));
  if (parts.size() != 3) return false;
  // Text that is no number becomes 0 and is refused together with costs below 1.
  Iterations = StrToIntDef(parts[0], 0);
  if (Iterations < 1) return false;
  Salt = Base64DecodeStr(parts[1]);
  Hash = Base64DecodeStr(parts[2]);
  return !Salt.empty() && static_cast<Integer>(Hash.size()) == HashBytes;
}

// Writes Stored as it stands into every row of the key, or a new row.
bool WritePlainValue(Tdm& Dm, const WideString& Stored) {
  if (!Dm.VxOrg().GetConnected()) return false;
  TPlixDBQuery update(&Dm.VxOrg());
  update.SetDatabaseName(Dm.VxOrg().DatabaseName());
  update.GetSQL().SetText(u"UPDATE dbBoss SET WStringValue01 = :WStringValue01 WHERE MsgId = :MsgId;");
  update.ParamByName("WStringValue01")->SetAsWideString(Stored);
  update.ParamByName("MsgId")->SetAsWideString(Key);
  update.ExecSQL();
  // No updated row means the key has none yet, so one is inserted below.
  if (update.RowsAffected() > 0) return true;
  TPlixDBQuery insert(&Dm.VxOrg());
  insert.SetDatabaseName(Dm.VxOrg().DatabaseName());
  insert.GetSQL().SetText(u"INSERT INTO dbBoss (MsgId, WStringValue01) VALUES (:MsgId, :WStringValue01);");
  insert.ParamByName("MsgId")->SetAsWideString(Key);
  insert.ParamByName("WStringValue01")->SetAsWideString(Stored);
  insert.ExecSQL();
  return true;
}

}  // namespace

bool IsVaultPasswordHash(const WideString& Stored) {
  Integer iterations = 0;
  AnsiString salt, hash;
  return SplitHash(WideToAnsi(Stored), iterations, salt, hash);
}

WideString HashVaultPassword(const WideString& Password, Integer Iterations) {
  const AnsiString salt = SecureRandomBytes(SaltBytes);
  const AnsiString hash = Pbkdf2Sha256(PasswordBytes(Password), salt, Iterations, HashBytes);
  return AnsiToWide(AnsiString(Marker) + IntToStr(Iterations) + "$" + Base64EncodeStr(salt) + "$" +
                    Base64EncodeStr(hash));
}

bool VaultPasswordMatches(const WideString& Stored, const WideString& Typed) {
  // Without this test an empty typed text would equal an unset password in the plain comparison
  // below.
  if (Stored.empty()) return false;
  Integer iterations = 0;
  AnsiString salt, hash;
  if (SplitHash(WideToAnsi(Stored), iterations, salt, hash))
    return ConstantTimeEqual(Pbkdf2Sha256(PasswordBytes(Typed), salt, iterations, HashBytes), hash);
  return ConstantTimeEqual(PasswordBytes(Trim(Stored)), PasswordBytes(Typed));
}

bool VaultPasswordIsSet(Tdm& Dm) { return !Dm.ReadProtectedValue(1, Key).empty(); }

bool CheckVaultPassword(Tdm& Dm, const WideString& Typed) {
  WideString stored = Dm.ReadProtectedValue(1, Key);
  const bool matches = VaultPasswordMatches(stored, Typed);
  // The write's result does not change the answer: if it returns false, the old value stays and
  // the next matching check tries again.
  if (matches && !IsVaultPasswordHash(stored)) WriteVaultPassword(Dm, stored);
  stored.assign(stored.size(), u'\0');
  return matches;
}

bool WriteVaultPassword(Tdm& Dm, const WideString& NewPassword) {
  const WideString trimmed = Trim(NewPassword);
  // A password of spaces alone is empty after trimming and so removes the stored one too.
  if (trimmed.empty()) return WritePlainValue(Dm, WideString());
  return WritePlainValue(Dm, HashVaultPassword(trimmed, VaultPasswordIterations));
}
