// "Paste Content As...": the formats the clipboard holds, a preview of the
// chosen one (with the resulting size of pictures), the JPEG options, and the
// chosen format's code for the caller to paste.
#pragma once

#include <vector>

#include "controls/richactions/BaseRVFrm.h"
#include "platform/richview/RVStyle.h"

class TButton;
class TCheckBox;
class TCustomRichViewEdit;
class TEdit;
class TGroupBox;
class TImage;
class TListView;
class TPlixPngImageList;
class TMemoryStream;
class TRichViewEdit;
class TUpDown;

// The codes of the formats (7 is not used; no metafile here).
enum TRVPasteFormatCode : Integer {
  rvpfNative = 1, rvpfRTF = 2, rvpfText = 3, rvpfUnicodeText = 4, rvpfBitmap = 5, rvpfJPEG = 8, rvpfPNG = 9
};

// The clipboard formats of the native form and of RTF.
Word RVNativeClipboardFormat();
Word RVRtfClipboardFormat();

struct TRVPasteFormatRow {
  WideString Caption, TypeCaption;
  Integer Code = 0;
  Word ClipboardFormat = 0;
  Int64 Size = 0;  // bytes; 0 until a picture preview measured it
};

class TfrmRVList : public TfrmRVBase {
  VX_CLASS(TfrmRVList, TfrmRVBase)
  explicit TfrmRVList(TComponent* AOwner, TRVAControlPanel* Panel = nullptr);
  ~TfrmRVList() override;

  // Lists the formats the clipboard holds and selects the last chosen one.
  // Title is not used.
  void FillFormats(const WideString& Title = {});
  // The code of the focused row, or -1.
  Integer GetSelectedFormat() const;
  Integer Quality() const;
  bool Progressive() const;

  // The size column's text: "" for 0, "<n> bytes", "%.1f kb", "%.1f MB", "%.1f GB".
  static WideString SizeText(Int64 Bytes);

  std::vector<TRVPasteFormatRow> Rows;
  Integer LastChosenFormat = -1;
  TListView* vst;
  // The format icons: the program's "SICON" resources "CLPTYP_0000" upward;
  // the row of code k shows icon k - 1.
  TPlixPngImageList* Icons;
  TRichViewEdit* prve;
  TImage* ivPreview;
  TGroupBox* gbOptions;
  TEdit* speQuality;
  TUpDown* speQualityArrows;
  TCheckBox* cbProgressiveEncoding;
  TButton *btnOK, *btnCancel;
  // The pictures the previews made.
  TMemoryStream& JpegStream() { return *FJpeg; }
  TMemoryStream& BitmapStream() { return *FBitmap; }
  TMemoryStream& PngStream() { return *FPng; }

  void UpdatePreview();

protected:
  void Localize() override;

private:
  void ReadSettings();
  void WriteSettings();
  void ShowRows();
  std::unique_ptr<TRVStyle> FPreviewStyle;
  std::unique_ptr<TMemoryStream> FJpeg, FBitmap, FPng;
  bool FFilling = false;
};

// The pack's "Paste As...": the dialog, then the paste in the chosen format.
void RVPasteSpecial(TCustomRichViewEdit& Edit, TRVAControlPanel* Panel);
// Pastes the clipboard in one format (the codes above), JPEG with the
// quality and progressive flag; false when the clipboard lacks it.
bool RVPasteAs(TCustomRichViewEdit& Edit, Integer Code, Integer Quality, bool Progressive);
