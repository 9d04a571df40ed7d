// The settings store: registry-like keys and typed values kept in an INI file.
// A key is a section of the file, a value one "name=text" line of it.
//
// Text forms in the file (see plixRegistry.cpp for the details):
//   Boolean  "1" / "0"; reads true for any non-zero integer text
//   Integer  decimal; reads decimal, "$1F", "0x1F"
//   Float    general format, up to 15 significant digits, the format
//            settings' decimal separator
//   String   every double quote stored as "|~quote~|", every single quote as
//            "|~squote~|"
//   DateTime "dd-mm-yyyy hh:nn:ss", always with "-" and ":"
// A missing or unconvertible value reads as false, 0, 0, "" or 0. Texts are
// UTF-8. Section and value names match without regard to case; a section name
// is used as it is given (a backslash is an ordinary character).
//
// The calling pattern: create a store on the full path of the file, OpenKey,
// ValueExists and the typed reads (or the typed writes), CloseKey, then Close,
// which writes the file when a value changed and raises the file-create error
// when it cannot. The file is read at the first access, not at creation.
// Each store rewrites the whole file from what it read, so two stores open for
// writing on one file must not overlap: the one closed last wins.
//
// When the folder of the file does not exist (or the name has no folder), the
// store has no file: OpenKey answers false, reads give their defaults and
// writes do nothing; nothing is created on the disk. A file that exists but
// cannot be read raises EFOpenError from the first access that needs it.
#pragma once

#include <memory>

#include "platform/rtl/Types.h"

class TFastIniFile;

class TplixRegistry {
public:
  explicit TplixRegistry(const AnsiString& FileName);
  // A store destroyed without Close writes its changes here; a failure then
  // goes to Application->HandleException, since a destructor cannot raise.
  ~TplixRegistry();
  TplixRegistry(const TplixRegistry&) = delete;
  TplixRegistry& operator=(const TplixRegistry&) = delete;

  const AnsiString& FileName() const noexcept { return FFileName; }
  // The section that reads and writes address; empty until OpenKey.
  const AnsiString& CurrentKey() const noexcept { return FCurrentKey; }

  // False without a file; otherwise the section becomes current, whether it
  // exists or not. CanCreate has no effect.
  bool OpenKey(const AnsiString& Key, bool CanCreate);
  void CloseKey();

  // Whether the file holds that section (false without a file).
  bool KeyExists(const AnsiString& Key);
  bool ValueExists(const AnsiString& Name);
  bool ReadBool(const AnsiString& Name);
  Integer ReadInteger(const AnsiString& Name);
  double ReadFloat(const AnsiString& Name);
  AnsiString ReadString(const AnsiString& Name);
  TDateTime ReadDateTime(const AnsiString& Name);

  void WriteBool(const AnsiString& Name, bool Value);
  void WriteInteger(const AnsiString& Name, Integer Value);
  void WriteFloat(const AnsiString& Name, double Value);
  void WriteString(const AnsiString& Name, const AnsiString& Value);
  void WriteDateTime(const AnsiString& Name, TDateTime Value);

  // Writes the file when a value's text changed since it was read, and lets
  // go of what was read: a later access reads the file again. A failed write
  // raises EFCreateError; its changes are lost and the old file stays whole.
  void Close();

private:
  AnsiString FFileName;
  AnsiString FCurrentKey;
  std::unique_ptr<TFastIniFile> FIni;
};
