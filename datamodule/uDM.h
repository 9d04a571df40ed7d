// Tdm: the program's data module, the hub through which the windows reach
// the database. It owns the main database "VxOrg" (the data layer's
// TPlixDB, whose back end is chosen when a database is opened) and keeps the
// protected key/value store of the open database.
//
// The protected values (uDMProtectedValues.cpp) live in the table dbBoss, one
// row per key (MsgId) with the value in WStringValue01, stored as "!" and the
// protected text: the value in the system code page (windows-1252), padded
// with zero bytes to whole 16-byte blocks (an empty value is one block),
// enciphered with AES-128 in CBC mode under the protected-value key (also the
// initialisation vector, ProtectedValueKey.h) and written in Base64. The same
// value always gives the same text: sign-in compares stored passwords so.
// Values stored by earlier versions without the "!" are read as they stand.
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"

class TPlixDB;

class Tdm : public TComponent {
  VX_CLASS(Tdm, TComponent)

  explicit Tdm(TComponent* AOwner);
  ~Tdm() override;

  // The main database.
  TPlixDB& VxOrg() const noexcept { return *FVxOrg; }

  // ---- protected values ----
  // The value stored under Key: kind 1 (a text value) is the only kind;
  // empty for another kind, without a connected database or a row of that
  // key. With several rows the last one read wins. A protected value is
  // deciphered and trimmed of characters below 33 at both ends (the zero
  // padding among them); a plain one is given as it stands.
  WideString ReadProtectedValue(Integer Kind, const WideString& Key);
  // Stores "!" and the protected text of Value in every row of Key, or in a
  // new row when none has it; false only without a connected database. An
  // empty Value is stored the same way and reads back empty.
  bool WriteProtectedValue(const WideString& Key, const WideString& Value);
  // The protected text of Text (Base64, without the "!").
  AnsiString EncryptProtectedValue(const WideString& Text) const;
  // Text Base64-decoded and deciphered, the zero padding included (callers
  // trim it, or show it in an edit, which ends at the first zero).
  WideString DecryptProtectedValue(const AnsiString& Text) const;

private:
  std::unique_ptr<TPlixDB> FVxOrg;
};
