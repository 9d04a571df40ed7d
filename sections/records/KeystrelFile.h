// The reader of the password files of the earlier password product (".kpw"),
// which the vault imports: their folders and entries, with the place of each
// folder in the vault's tree.
//
// Layout, integers 32-bit little-endian, string[n] a length byte and n bytes
// of ANSI text: the 23 bytes "Plix - PX.PFile v1.1 - ", the cipher number at
// 23 (1 to 9 of FileCiphers.h), the scrambled file password as string[128] at
// 27, the check block of the data key at 156, an unused integer at 188, and
// from 192 one block per folder: a 132-byte enciphered header (name
// string[83] at 12, nesting level at 96), the byte count N in plain text, and
// N enciphered bytes of entries. All the enciphered pieces form one CBC
// stream whose chaining value runs on through the file, each piece deciphered
// in a call of its own with its own partial-block tail.
//
// As the format has it, the data key comes from a key string built into the
// program, not from the file's password, which the file keeps in scrambled
// form only to be asked for: the password protects nothing. Only reading is
// offered. RC4 files (number 7) are refused: no rule for their check block is
// known.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

// The secrets the files were made with: the data key's text and the start key
// of the password's scramble. They are settings; the built-in values below
// are this port's own, so files of the earlier product open only once the
// program's settings give the original values. Never logged or shown.
struct TKeystrelSettings {
  AnsiString KeyString;
  Word ScramblerKey = 0;

  bool operator==(const TKeystrelSettings&) const = default;
};
TKeystrelSettings DefaultKeystrelSettings();
TKeystrelSettings GetKeystrelSettings();
void SetKeystrelSettings(const TKeystrelSettings& Settings);

// One entry, with the columns of the vault's table it fills. Texts are the
// file's windows-1252 texts.
struct TKeystrelEntry {
  Integer ItemType = 0;
  WideString Name;
  WideString UserName;
  WideString Password;
  WideString Password2;
  TDateTime CreationDate = 0;  // 0 unless the file's value is a date above 1.0
  TDateTime ExpiryDate = 0;
  WideString Field01, Field02, Field03, Field04, Field05;
  Integer flag1 = 0, flag2 = 0, flag3 = 0, flag4 = 0, flag5 = 0;
  WideString Notes;     // empty unless its length is between 0 and 30000
  WideString Comments;  // likewise

  bool operator==(const TKeystrelEntry&) const = default;
};

struct TKeystrelFolder {
  WideString Name;
  Integer Level = 0;  // the nesting level the file gives
  // The folder it goes under: an index of an earlier folder in the file, or
  // -1 for the vault's top folder.
  Integer Parent = -1;
  std::vector<TKeystrelEntry> Entries;

  bool operator==(const TKeystrelFolder&) const = default;
};

struct TKeystrelFile {
  std::vector<TKeystrelFolder> Folders;  // in file order, each after its parent
};

// What the reader asks of the window: the file-password prompt and an error
// message.
class TKeystrelPrompts {
public:
  virtual ~TKeystrelPrompts() = default;
  // The modal password window with the caption and the file's name; true
  // with the typed text in windows-1252 bytes when confirmed.
  virtual bool PromptFilePassword(AnsiString& Password, const AnsiString& Caption, const AnsiString& FileName) = 0;
  virtual void ShowError(const AnsiString& Message) = 0;
};

// Reads the file into File and answers true when it was read to its end.
// False without a message for a missing file, one under 159 bytes or with a
// header cut short, another signature, a cipher number other than 1 to 9 or
// 7, a check block that the data key does not give, or a cancelled prompt;
// false after the error "The password you entered was incorrect." for a wrong
// password. A file that is damaged inside its folder blocks (a block cut
// short, a byte count or text length beyond the bytes left) raises EReadError;
// File then holds the folders and entries read before the fault. The file
// layer's errors propagate as they are.
bool ReadKeystrelFile(const AnsiString& FileName, TKeystrelFile& File, TKeystrelPrompts& Prompts);

