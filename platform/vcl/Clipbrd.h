// The clipboard: text, bitmaps, file lists and private formats by name, on
// the desktop's clipboard. Formats are numbered as on the original platform:
// the standard ones by their constants, private ones by the number
// RegisterClipboardFormat hands out for a name. A private format travels as
// the MIME type "application/x-vellumix-" followed by the name's letters and
// hyphens, so only this program reads it; other programs see the text, the
// bitmap or the files beside it.
//
// Every Set... and Assign replaces what the clipboard holds; AddBuffer adds
// one more format to it and keeps the rest.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/Persistent.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

constexpr Word CF_TEXT = 1, CF_BITMAP = 2, CF_UNICODETEXT = 13, CF_HDROP = 15;

// The number of a private format (from 0xC000 up); the same name gives the
// same number for the whole run. An empty name gives 0.
Word RegisterClipboardFormat(const AnsiString& Name);
// The MIME type a private format travels as; empty for other numbers.
AnsiString ClipboardFormatMimeType(Word Format);

class TClipboard : public TPersistent {
  VX_CLASS(TClipboard, TPersistent)
  TClipboard();
  ~TClipboard() override;

  // Empties the clipboard.
  void Clear();
  // Whether the clipboard holds data of that format (text is both CF_TEXT
  // and CF_UNICODETEXT).
  bool HasFormat(Word Format) const;

  WideString AsText() const;
  void SetAsText(const WideString& Value);

  // From a TBitmap (its pixels, with alpha when it has it) or a TPicture or
  // graphic holding one; raises EConvertError for anything else.
  void Assign(const TPersistent* Source) override;
  // Into a TBitmap (pf32bit): the clipboard's image; raises EConvertError
  // when it holds none.
  void AssignTo(TPersistent* Dest) const override;

  // Full paths (UTF-8) as a file list.
  void SetFiles(const std::vector<AnsiString>& Files);
  std::vector<AnsiString> Files() const;

  // The bytes of a private format: replacing everything, or added beside
  // what the clipboard holds.
  void SetBuffer(Word Format, const std::string& Data);
  void AddBuffer(Word Format, const std::string& Data);
  // Empty when the clipboard has no data of that format.
  std::string GetBuffer(Word Format) const;
};

// The program's one clipboard.
TClipboard* Clipboard();
