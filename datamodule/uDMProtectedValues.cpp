// Tdm's protected key/value store: the cipher of the protected values.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "crypto/Base64.h"
#include "crypto/PXC_rijndael.h"
#include "crypto/SecureFill.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/ProtectedValueKey.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Strings.h"

namespace {

// AES works on blocks of 16 bytes, and EncryptProtectedValue rounds the plain text up to this
// size.
constexpr Cardinal BlockBytes = 16;

// The cipher under the protected-value key: AES-128 (the 16 key characters
// in a zero-filled 32-byte key buffer, of which a 128-bit key takes the first
// 16) in CBC mode, with the same 16 characters as initialisation vector.
void InitProtectedValueCipher(TPXC_rijndael& Cipher) {
  const AnsiString& key = ProtectedValueKey();
  Byte keyBuffer[32] = {};
  // The key copy on the stack is cleared when the function is left, also by an exception from
  // Init.
  TZeroOnExit wipeKey(keyBuffer, sizeof(keyBuffer));
  // The copy stops at the buffer's 32 bytes, and a shorter key leaves the remaining bytes zero.
  std::memcpy(keyBuffer, key.data(), std::min<size_t>(key.size(), sizeof(keyBuffer)));
  Cipher.Init(keyBuffer, sizeof(keyBuffer), 128, key.data(), static_cast<Cardinal>(key.size()));
  Cipher.SetCipherMode(cmCBC);
}

// A query on the main database; the key and the value go in as parameters.
std::unique_ptr<TPlixDBQuery> MainQuery(TPlixDB& Db, const WideString& Text) {
  auto query = std::make_unique<TPlixDBQuery>(&Db);
  query->SetDatabaseName(Db.DatabaseName());
  query->GetSQL().SetText(Text);
  return query;
}

}  // namespace

// Gives an empty string for a Kind other than 1, without a connection, or when no row has the key.
// A value that starts with "!" is deciphered, any other is returned as stored.
WideString Tdm::ReadProtectedValue(Integer Kind, const WideString& Key) {
  if (Kind != 1 || !FVxOrg->GetConnected()) return WideString();
  auto query = MainQuery(*FVxOrg, u"SELECT WStringValue01 FROM dbBoss WHERE MsgId = :MsgId;");
  query->ParamByName("MsgId")->SetAsWideString(Key);
  query->Open();
  WideString value;
  // If several rows share the MsgId, the last one read wins.
  for (query->First(); !query->GetEof(); query->Next()) {
    value = query->GetWideString("WStringValue01");
    // The mark has to go before decoding, since it is not part of the Base64 text. Trim touches
    // deciphered values only, so a plain value keeps its outer spaces.
    if (!value.empty() && value[0] == u'!') value = Trim(DecryptProtectedValue(WideToAnsi(value.substr(1))));
  }
  return value;
}

// Tries an update first and inserts only when that touched no row, so an existing key does not get
// a second row. The result is false only without a connection; database errors are not caught
// here.
bool Tdm::WriteProtectedValue(const WideString& Key, const WideString& Value) {
  if (!FVxOrg->GetConnected()) return false;
  const WideString stored = u"!" + AnsiToWide(EncryptProtectedValue(Value));
  auto update = MainQuery(*FVxOrg, u"UPDATE dbBoss SET WStringValue01 = :WStringValue01 WHERE MsgId = :MsgId;");
  update->ParamByName("WStringValue01")->SetAsWideString(stored);
  update->ParamByName("MsgId")->SetAsWideString(Key);
  update->ExecSQL();
  if (update->RowsAffected() > 0) return true;
  auto insert = MainQuery(*FVxOrg, u"INSERT INTO dbBoss (MsgId, WStringValue01) VALUES (:MsgId, :WStringValue01);");
  insert->ParamByName("MsgId")->SetAsWideString(Key);
  insert->ParamByName("WStringValue01")->SetAsWideString(stored);
  insert->ExecSQL();
  return true;
}

AnsiString Tdm::EncryptProtectedValue(const WideString& Text) const {
  AnsiString bytes = WideToSystemAnsi(Text);
  // Rounds up to whole blocks: 20 bytes give (20 + 15) / 16 = 2 blocks, so 32 bytes. Exactly 16
  // bytes stay one block, and empty text still fills one block of zeros.
  const size_t blocks = bytes.empty() ? 1 : (bytes.size() + BlockBytes - 1) / BlockBytes;
  bytes.resize(blocks * BlockBytes, '\0');
  // The guard must follow the resize, which may move the buffer it points to.
  TZeroOnExit wipePlain(bytes.data(), bytes.size());
  TPXC_rijndael cipher;
  InitProtectedValueCipher(cipher);
  AnsiString enciphered(bytes.size(), '\0');
  cipher.Encrypt(bytes.data(), enciphered.data(), static_cast<Cardinal>(bytes.size()));
  return Base64EncodeStr(enciphered);
}

WideString Tdm::DecryptProtectedValue(const AnsiString& Text) const {
  AnsiString bytes = Base64DecodeStr(Text);
  TZeroOnExit wipePlain(bytes.data(), bytes.size());
  TPXC_rijndael cipher;
  InitProtectedValueCipher(cipher);
  // Deciphers in place, so the guard above wipes the plain text too, after the wide result has
  // been built. The zero padding is not cut off here.
  cipher.Decrypt(bytes.data(), bytes.data(), static_cast<Cardinal>(bytes.size()));
  return SystemAnsiToWide(bytes);
}
