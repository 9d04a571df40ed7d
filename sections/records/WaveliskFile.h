// The reader of the bookmark files of the earlier bookmark product (".wvb"),
// which the bookmarks window imports.
//
// Layout, little-endian, integers signed 32-bit, string[n] a length byte and
// n bytes of ANSI text: the 23 bytes "Plix - Linkvane v1.4 - ", the scrambled
// file password as string[128] at 23, an unused integer at 152, and from 156
// one block per folder: a 132-byte header (name string[83] at 12, level at
// 96, level 1 directly below the top folder), the byte count N of the
// folder's entries and N bytes of entries. An entry is a 1128-byte record
// (string[255] URL at 8 and title at 264, dates as day numbers at 520, 528
// and 536, flag1..flag5 at 544..560, string[128] e-mail at 564, string[64]
// keywords, user name, reference, password and two further references at
// 693, 758, 823, 888, 953 and 1018, status at 1084), then, while bytes of
// the folder remain, a comment (length and text), a thumbnail (length and
// JPEG bytes) and two blocks the import skips (length and bytes each).
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TKeystrelPrompts;

// The start key of the password's scramble: a setting (the built-in value is
// this port's own; files of the earlier product open once the settings give
// theirs). Never logged or shown.
Word DefaultWaveliskScramblerKey();
Word GetWaveliskScramblerKey();
void SetWaveliskScramblerKey(Word Key);

inline constexpr char WaveliskSignature[] = "Plix - Linkvane v1.4 - ";
inline constexpr Integer WaveliskMinimumSize = 159;
inline constexpr Integer WaveliskRecordSize = 1128;
inline constexpr Integer WaveliskFolderHeaderSize = 132;
// Comments of this length or more are skipped by their length.
inline constexpr Integer WaveliskLongestComment = 30000;

struct TWaveliskEntry {
  WideString URL, Title, Email, ContactName, Username, Username2, Password, Otherref1, Otherref2;
  TDateTime SubmitDate = 0, LastVisit = 0, LastCheck = 0;
  Integer flag1 = 0, flag2 = 0, flag3 = 0, flag4 = 0, flag5 = 0, Status = 0;
  bool HasComment = false;
  WideString Comments;
  AnsiString Thumbnail;  // the JPEG bytes as stored

  bool operator==(const TWaveliskEntry&) const = default;
};

struct TWaveliskFolder {
  WideString Name;
  Integer Level = 0;
  std::vector<TWaveliskEntry> Entries;

  bool operator==(const TWaveliskFolder&) const = default;
};

enum class TWaveliskRead : Byte {
  NotAFile,       // missing, under 159 bytes or another signature: silent
  Cancelled,      // the password prompt was cancelled: silent
  WrongPassword,  // after the error "The password you entered was incorrect."
  Damaged,        // Folders holds what was read before the fault; Error says where
  Complete,
};

// Reads the whole file into Folders.
TWaveliskRead ReadWaveliskFile(const AnsiString& FileName, std::vector<TWaveliskFolder>& Folders,
                               TKeystrelPrompts& Prompts, AnsiString& Error);
// The same over the file's bytes; FileName is what the prompt shows (its
// name without its folder).
TWaveliskRead ReadWaveliskBytes(const AnsiString& Bytes, const AnsiString& FileName,
                                std::vector<TWaveliskFolder>& Folders, TKeystrelPrompts& Prompts, AnsiString& Error);
