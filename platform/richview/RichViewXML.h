// The XML stored form of documents ("rvxml", platform/richview/rvxml.md). The
// component is bound to one document for the time of one operation.
#pragma once

#include "platform/richview/RVDocument.h"

enum TRVXMLStyleLoadMode : Byte { xslmReplace, xslmMerge, xslmIgnore };

class TRichViewXML {
public:
  TRichViewXML();

  TRVDocument* RichView = nullptr;  // the document an operation works on

  AnsiString RootElement = "rvxml";
  // Written in the declaration; the bytes are UTF-8 whatever it says here, so
  // only "UTF-8" is accepted on writing.
  AnsiString Encoding = "UTF-8";
  bool SaveStyles = true, SaveStyleNames = true, SaveBackground = true, SavePrintSettings = false;
  bool PicturesToFiles = false;
  bool SelectionSaveStyles = true, SelectionSaveBackground = true, SelectionSavePrint = false,
       SelectionPicturesToFiles = false;
  bool WantTabs = false;
  TRVXMLStyleLoadMode StyleLoadingMode = xslmReplace;
  TRVXMLStyleLoadMode InsertStyleLoadingMode = xslmMerge;
  bool UseStyleNames = false;
  bool LoadBackground = true, LoadPrintSettings = false;
  bool InsertLoadBackground = false, InsertLoadPrintSettings = false;
  bool LoadTags = true;
  // Values taken for attributes a stored body leaves out.
  Integer DefaultTextStyle = 0, DefaultParaStyle = 0;
  TRVVAlign DefaultVAlign = rvvaBaseline;
  TRVColor DefaultBreakColor = rvclNone;
  Byte DefaultBreakWidth = 1;

  // Writes the bound document at the stream's position. Raises
  // ERichViewError without a bound document.
  void SaveToStream(TStream& Stream);
  AnsiString SaveToString();
  // Empties the bound document and reads it from the stream's position to its
  // end. Raises ERichViewError for input that is not a stored body (bad XML,
  // another root, damaged values); the document is then empty. Bytes may be
  // UTF-8, UTF-16 with or without byte-order mark (UTF-16LE without one is
  // taken as such whatever the declaration says), or any encoding a
  // declaration names that the code-page converters know.
  void LoadFromStream(TStream& Stream);
  void LoadFromString(const AnsiString& Bytes);
  // Reads a stored body and inserts its items before item Index of the
  // bound document, merging styles as InsertStyleLoadingMode says.
  void InsertFromStream(TStream& Stream, Integer Index);
};
