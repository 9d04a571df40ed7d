// RTF for rich-text documents: a writer of RTF 1.x (code page 1252, \uN for
// the characters outside it) and a reader of what the document model holds.
//
// RTF comes from outside (files, the clipboard, mail), so the reader checks
// every count and position against the input, keeps no more state than the
// input's size allows, and never opens a file or address that a document
// names (linked pictures, INCLUDEPICTURE, INCLUDETEXT); embedded objects are
// never run. Damaged input gives a document of what could be read or a clean
// ERichViewError, never a crash.
#pragma once

#include <functional>
#include <memory>

#include "platform/richview/RVDocument.h"

// How text of the read document is kept: every text item Unicode, or 8-bit
// text (system code page) where all characters of a run fit that code page
// and Unicode text for the rest.
enum TRVRtfReadMode : Byte { rvrmUnicodeOnly, rvrmMixedUnicode };

class TRtfDocumentReader {
public:
  TRVRtfReadMode Mode = rvrmUnicodeOnly;
  // Called for each hyperlink read: its target in, the item's tag out (the
  // target itself when nobody handles the event).
  std::function<void(const WideString& Target, WideString& Tag)> OnReadHyperlink;
  // Called for each picture a field names by its location (INCLUDEPICTURE):
  // the reader opens nothing itself. Width and Height are the size the
  // document asks for (0: none). A graphic given replaces the field's shown
  // result; without one that result is read as text.
  std::function<void(const WideString& Location, Integer Width, Integer Height, std::unique_ptr<TGraphic>& Graphic)>
      OnImportPicture;

  // Empties the document and reads Rtf into it; text and paragraph styles are
  // found in the document's sheet or appended. Raises ERichViewError when the
  // bytes are not RTF ("{\rtf" missing); damage past the start (missing
  // closing braces, cut data) ends reading with what was read.
  void Read(TRVDocument& Document, const AnsiString& Rtf) const;
  // Reads Rtf and appends its items to Data (styles into Style).
  void ReadInto(TCustomRVData& Data, TRVStyle& Style, const AnsiString& Rtf) const;
};

class TRtfDocumentWriter {
public:
  // The hyperlink target of a hypertext item from its tag (the tag itself
  // when nobody handles the event).
  std::function<void(const WideString& Tag, WideString& Target)> OnWriteHyperlink;
  // The same question with the item itself, asked after OnWriteHyperlink (a
  // view maps the item back to its own list for its event).
  std::function<void(const TCustomRVItemInfo& Item, WideString& Target)> OnWriteItemHyperlink;
  // Called for each picture item: set Handled and fill Group to write the
  // picture's RTF group yourself.
  std::function<void(const TCustomRVItemInfo& Item, AnsiString& Group, bool& Handled)> OnWritePicture;
  // Called for bullets, hotspots and controls, which have no RTF form of their
  // own: what the program writes for them (nothing by default).
  std::function<void(const TCustomRVItemInfo& Item, AnsiString& Rtf)> OnWriteItem;

  // The whole document as RTF.
  AnsiString Write(const TRVDocument& Document) const;
  // Items of Data (styles from Style) as a whole RTF document.
  AnsiString WriteData(const TCustomRVData& Data, const TRVStyle& Style, TRVColor Background = rvclNone) const;
};
