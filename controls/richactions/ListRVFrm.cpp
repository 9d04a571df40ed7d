/*
 * Shows the formats the clipboard holds, previews the chosen one and pastes it into an editor.
 * FillFormats builds Rows and the list view in the same order, so the focused line's index leads
 * to its format code. UpdatePreview renders that code, and for pictures also encodes the data to
 * measure its size. RVPasteSpecial runs the dialog and passes the code, quality and progressive
 * flag to RVPasteAs, which reads the clipboard again rather than reusing the preview's streams.
 * FFilling keeps the list and option handlers quiet while the rows are rebuilt. The constructor
 * reads the settings and the destructor writes them.
 */
#include "controls/richactions/ListRVFrm.h"

#include "controls/plixRegistry.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "platform/vcl/Resources.h"
#include "controls/richactions/RVActions.h"
#include "controls/richactions/RVFormLayout.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVRtf.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"

// The native form travels as the editor's own MIME type, which the window
// layer's private format of this name is.
Word RVNativeClipboardFormat() { return RegisterClipboardFormat("richview"); }
Word RVRtfClipboardFormat() { return RegisterClipboardFormat("Rich Text Format"); }

namespace {


// The section of the settings file that ReadSettings and WriteSettings share; both must use the
// same name or the saved state is not found.
const char* const kSection = "PasteAsForm";

// The clipboard's picture, or none.
std::unique_ptr<TBitmap> ClipboardBitmap() {
  // Null stands for both "no bitmap" and "a bitmap that could not be read", so callers need one
  // test only.
  if (!Clipboard()->HasFormat(CF_BITMAP)) return nullptr;
  auto bmp = std::make_unique<TBitmap>();
  try {
    Clipboard()->AssignTo(bmp.get());
  } catch (const Exception&) {
    return nullptr;
  }
  return bmp;
}

// Quality is passed on as given: the callers in this dialog clamp it to 1..100 through Quality().
std::unique_ptr<TJPEGImage> MakeJpeg(const TBitmap& Bmp, Integer Quality, bool Progressive) {
  auto jpg = std::make_unique<TJPEGImage>();
  jpg->SetCompressionQuality(Quality);
  jpg->SetProgressiveEncoding(Progressive);
  jpg->Assign(&Bmp);
  // Encodes at once with the quality and progressive flag set above, so these have to be set
  // before this call.
  jpg->Compress();
  return jpg;
}

std::unique_ptr<TPngImage> MakePng(const TBitmap& Bmp) {
  auto png = std::make_unique<TPngImage>();
  png->Assign(&Bmp);
  return png;
}

// The RTF of the clipboard as the native form, for inserting.
bool InsertRtf(TCustomRichViewEdit& Edit, const std::string& Rtf) {
  // The RTF is read against a copy of the editor's style, so whatever the reader changes there
  // stays out of the editor if reading fails. The result then travels as RVF, which the editor
  // inserts at the caret by its normal path.
  TRVStyle style = *Edit.Style();
  TRVDocument doc(&style);
  try {
    TRtfDocumentReader().Read(doc, Rtf);
  } catch (const Exception&) {
    // The editor has not been touched yet at this point, so a failed read leaves the document as
    // it was.
    return false;
  }
  TMemoryStream m;
  SaveRVFToStream(doc, m);
  // Saving leaves the position at the end of the stream; without the rewind the insert would find
  // nothing to read.
  m.SetPosition(0);
  return Edit.InsertRVFFromStreamEd(m);
}

bool InsertNative(TCustomRichViewEdit& Edit, const std::string& Bytes) {
  TMemoryStream m;
  // Empty data skips the write and hands the editor an empty stream; its result then becomes the
  // return value.
  if (!Bytes.empty()) m.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  m.SetPosition(0);
  return Edit.InsertRVFFromStreamEd(m);
}

}  // namespace

// Builds the controls in code, attaches the handlers, then calls Loaded and last ReadSettings.
// Loaded has to follow the controls, since Localize uses both buttons, and ReadSettings overwrites
// the defaults given here. FillFormats is left to the caller, so Rows is still empty while the
// constructor runs.
TfrmRVList::TfrmRVList(TComponent* AOwner, TRVAControlPanel* Panel)
    : TfrmRVBase(AOwner, Panel),
      FPreviewStyle(std::make_unique<TRVStyle>()),
      FJpeg(std::make_unique<TMemoryStream>()),
      FBitmap(std::make_unique<TMemoryStream>()),
      FPng(std::make_unique<TMemoryStream>()) {
  SetBorderStyle(bsSizeable);
  SetCaption(u"Paste Content As...");
  SetClientWidth(640);
  SetClientHeight(380);
  vst = RVPlace<TListView>(this, this, 8, 8, 330, 320);
  vst->SetViewStyle(vsReport);
  vst->SetRowSelect(true);
  vst->SetReadOnly(true);
  // Keeps the chosen row marked while the focus is in the quality box or on the check box.
  vst->SetHideSelection(false);
  TListColumn* format = vst->Columns()->Add();
  format->SetCaption(u"Format");
  format->SetWidth(166);
  TListColumn* type = vst->Columns()->Add();
  type->SetCaption(u"Type");
  type->SetWidth(70);
  TListColumn* size = vst->Columns()->Add();
  size->SetCaption(u"Size");
  size->SetWidth(70);
  size->SetAlignment(taRightJustify);
  Icons = new TPlixPngImageList(this);
  Icons->SetSize(32, 32);
  // Loads the icons from number 0 upward and stops at the first number without a resource, so a
  // gap in the numbering ends the list.
  for (Integer i = 0;; ++i) {
    const AnsiString name = Format("CLPTYP_%4.4d", {i});
    if (!ResourceExists("SICON", name)) break;
    try {
      TResourceStream stream(HInstance, name, "SICON");
      TIcon icon;
      icon.LoadFromStream(stream);
      Icons->AddIcon(&icon, false, true);
    } catch (const Exception&) {
      // An icon that cannot be read leaves its row without one.
    }
  }
  vst->SetSmallImages(Icons);
  // FillFormats selects rows while FFilling is set and calls UpdatePreview once itself; without
  // the test each selection would encode a picture again.
  vst->OnSelectItem = [this](TObject*, TListItem*, bool) {
    if (!FFilling) UpdatePreview();
  };
  vst->OnDblClick = [this](TObject*) {
    // A double click outside the rows can arrive with no format focused; the dialog then stays
    // open.
    if (GetSelectedFormat() >= 0) SetModalResult(mrOk);
  };

  TRVStyle& st = *FPreviewStyle;
  st.TextStyles[0].StyleName = u"Normal text";
  st.TextStyles[0].FontName = u"Arial";
  st.TextStyles[0].Unicode = true;
  st.ParaStyles[0].StyleName = u"Paragraph Style";
  TParaInfo centered;
  centered.StyleName = u"Centered";
  centered.Alignment = rvaCenter;
  st.ParaStyles.push_back(centered);
  prve = RVPlace<TRichViewEdit>(this, this, 346, 8, 286, 250);
  // The editor works on the dialog's own style object, which the dialog keeps in FPreviewStyle, so
  // previews never alter the style of the document being edited.
  prve->SetStyle(FPreviewStyle.get());
  prve->SetVisible(false);
  // The picture preview takes the same place as the text preview; UpdatePreview shows at most one
  // of the two.
  ivPreview = RVPlace<TImage>(this, this, 346, 8, 286, 250);
  ivPreview->SetCenter(true);
  ivPreview->SetProportional(true);
  ivPreview->SetStretch(true);
  ivPreview->SetVisible(false);

  gbOptions = RVPlace<TGroupBox>(this, this, 346, 264, 286, 64);
  gbOptions->SetCaption(u" Options ");
  auto* q = RVPlace<TLabel>(gbOptions, this, 10, 26, 60, 17);
  q->SetCaption(u"Quality:");
  speQuality = RVPlace<TEdit>(gbOptions, this, 70, 22, 44, 23);
  speQualityArrows = RVPlace<TUpDown>(gbOptions, this, 114, 22, 17, 23);
  speQualityArrows->SetMin(1);
  speQualityArrows->SetMax(100);
  speQualityArrows->SetAssociate(speQuality);
  // The arrows and the text both start at 75, before OnChange is attached, so these defaults start
  // no preview.
  speQualityArrows->SetPosition(75);
  speQuality->SetText(u"75");
  auto* pct = RVPlace<TLabel>(gbOptions, this, 134, 26, 16, 17);
  pct->SetCaption(u"%");
  speQuality->OnChange = [this](TObject*) {
    // Quality matters to the JPEG preview only. This also covers ReadSettings, which changes the
    // text while Rows is empty and GetSelectedFormat gives -1.
    if (FFilling || GetSelectedFormat() != rvpfJPEG) return;
    UpdatePreview();
  };
  cbProgressiveEncoding = RVPlace<TCheckBox>(gbOptions, this, 160, 24, 120, 21);
  cbProgressiveEncoding->SetCaption(u"Progressive");
  cbProgressiveEncoding->SetChecked(true);
  cbProgressiveEncoding->OnClick = [this](TObject*) {
    if (!FFilling && GetSelectedFormat() == rvpfJPEG) UpdatePreview();
  };

  btnOK = RVPlace<TButton>(this, this, 466, 342, 80, 27);
  btnOK->SetCaption(RVAMessage(rvam_btn_OK));
  btnOK->SetModalResult(mrOk);
  btnOK->SetDefault(true);
  btnCancel = RVPlace<TButton>(this, this, 552, 342, 80, 27);
  btnCancel->SetCaption(RVAMessage(rvam_btn_Cancel));
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetCancel(true);
  Loaded();
  ReadSettings();
}

// Runs while the controls still exist, since WriteSettings reads the window's bounds, the options
// and the focused row. Exceptions are caught because one leaving a destructor would end the
// program.
TfrmRVList::~TfrmRVList() {
  // The focused format is remembered, also after Cancel.
  try {
    WriteSettings();
  } catch (const Exception&) {
    // A settings file that cannot be written loses the dialog's state only.
  }
}

// Sets only the two button captions again in the pack's language; the other captions keep the
// constructor's text.
void TfrmRVList::Localize() {
  TfrmRVBase::Localize();
  btnOK->SetCaption(RVAMessage(rvam_btn_OK));
  btnCancel->SetCaption(RVAMessage(rvam_btn_Cancel));
}

// Each value is read only when present, so a new or partial settings file leaves the constructor's
// defaults. Without a panel or a settings file name nothing is read.
void TfrmRVList::ReadSettings() {
  if (!ControlPanel() || ControlPanel()->SettingsFile.empty()) return;
  TplixRegistry reg(ControlPanel()->SettingsFile);
  if (!reg.OpenKey(kSection, false)) return;
  if (reg.ValueExists("Maximized") && reg.ReadBool("Maximized")) {
    SetWindowState(wsMaximized);
  } else if (reg.ValueExists("Width")) {
    // Width stands for all four bounds, which WriteSettings writes together. They are not applied
    // when the window was saved maximized.
    SetBounds(reg.ReadInteger("Left"), reg.ReadInteger("Top"), reg.ReadInteger("Width"), reg.ReadInteger("Height"));
  }
  if (reg.ValueExists("ProgressiveEncoding")) cbProgressiveEncoding->SetChecked(reg.ReadBool("ProgressiveEncoding"));
  if (reg.ValueExists("CompressionQuality")) {
    // A stored value out of range is brought into 1..100, so 0 becomes 1 and 250 becomes 100, and
    // the arrows and the text get the same number.
    const Integer q = std::max(1, std::min(100, reg.ReadInteger("CompressionQuality")));
    speQualityArrows->SetPosition(static_cast<SmallInt>(q));
    speQuality->SetText(UTF8Decode(IntToStr(q)));
  }
  // This is a format code, not a row number, so it still finds its row when the clipboard offers
  // another set of formats.
  if (reg.ValueExists("LastChosenFormat")) LastChosenFormat = reg.ReadInteger("LastChosenFormat");
  reg.CloseKey();
}

void TfrmRVList::WriteSettings() {
  if (!ControlPanel() || ControlPanel()->SettingsFile.empty()) return;
  TplixRegistry reg(ControlPanel()->SettingsFile);
  if (!reg.OpenKey(kSection, true)) return;
  if (WindowState() == wsMaximized) {
    // The bounds are not written while maximized, which leaves those of the last normal window in
    // the file.
    reg.WriteBool("Maximized", true);
  } else {
    reg.WriteBool("Maximized", false);
    reg.WriteInteger("Top", Top());
    reg.WriteInteger("Left", Left());
    reg.WriteInteger("Width", Width());
    reg.WriteInteger("Height", Height());
  }
  reg.WriteBool("ProgressiveEncoding", cbProgressiveEncoding->Checked());
  reg.WriteInteger("CompressionQuality", Quality());
  // Stores -1 when no row is focused; no row has that code, so the next dialog then has no format
  // to select.
  reg.WriteInteger("LastChosenFormat", GetSelectedFormat());
  reg.CloseKey();
  reg.Close();
}

// Text that is not a number counts as 75, and numbers are clamped: "abc" gives 75, "0" gives 1 and
// "250" gives 100. The box can therefore hold half-typed input while a preview runs.
Integer TfrmRVList::Quality() const {
  Integer q = StrToIntDef(UTF8Encode(speQuality->Text()), 75);
  return std::max(1, std::min(100, q));
}

bool TfrmRVList::Progressive() const { return cbProgressiveEncoding->Checked(); }

// The units step by 1024: 1023 gives "1023 bytes" and 1536 gives "1.5 kb". The unit is chosen
// before rounding, so 1048575 still shows as "1024.0 kb". Zero or less gives an empty text, which
// is how unmeasured rows look.
WideString TfrmRVList::SizeText(Int64 Bytes) {
  if (Bytes <= 0) return {};
  if (Bytes < 1024) return UTF8Decode(IntToStr(Bytes)) + u" bytes";
  if (Bytes < 1048576) return UTF8Decode(Format("%.1f kb", {static_cast<double>(Bytes) / 1024.0}));
  if (Bytes < 1073741824) return UTF8Decode(Format("%.1f MB", {static_cast<double>(Bytes) / 1048576.0}));
  return UTF8Decode(Format("%.1f GB", {static_cast<double>(Bytes) / 1073741824.0}));
}

// Rebuilds Rows from the clipboard as it is now, then the list, the selection and the preview. Can
// be called again, as Rows is cleared first.
void TfrmRVList::FillFormats(const WideString&) {
  vst->SetColor(ThemeWindow);
  SetCaption(u"Paste Content As...");
  Rows.clear();
  auto add = [&](Integer Code, const char16_t* Caption, const char16_t* Type, Word Format) {
    TRVPasteFormatRow r;
    r.Caption = Caption;
    r.TypeCaption = Type;
    r.Code = Code;
    r.ClipboardFormat = Format;
    Rows.push_back(r);
  };
  TClipboard* cb = Clipboard();
  if (cb->HasFormat(RVNativeClipboardFormat())) add(rvpfNative, u"Vellumix Note Content", u"Mixed", RVNativeClipboardFormat());
  if (cb->HasFormat(RVRtfClipboardFormat())) add(rvpfRTF, u"Rich Text Format (RTF)", u"Mixed", RVRtfClipboardFormat());
  if (cb->HasFormat(CF_TEXT)) add(rvpfText, u"Plain Text", u"Text", CF_TEXT);
  if (cb->HasFormat(CF_UNICODETEXT)) add(rvpfUnicodeText, u"Unicode Text", u"Text", CF_UNICODETEXT);
  // One clipboard bitmap gives three rows, which differ only in how the picture is encoded on
  // pasting.
  if (cb->HasFormat(CF_BITMAP)) {
    add(rvpfBitmap, u"Bitmap Image", u"Image", CF_BITMAP);
    add(rvpfJPEG, u"JPG Image", u"Image", CF_BITMAP);
    add(rvpfPNG, u"PNG Image", u"Image", CF_BITMAP);
  }
  // Holds back OnSelectItem while rows are cleared, added and selected; UpdatePreview below then
  // runs once for the final selection.
  FFilling = true;
  ShowRows();
  for (Integer i = 0; i < vst->Items()->Count(); ++i)
    if (Rows[static_cast<std::size_t>(i)].Code == LastChosenFormat) vst->SetSelected(vst->Items()->Item(i));
  FFilling = false;
  UpdatePreview();
  HelpContext = 91300;
}

// Adds one list item per entry of Rows, in order. GetSelectedFormat and UpdatePreview rely on
// equal indexes, so the list must not be sorted or filtered on its own.
void TfrmRVList::ShowRows() {
  // Read before Clear, which drops the selection; it is restored below if the new list is long
  // enough.
  const Integer selected = vst->ItemIndex();
  vst->Items()->BeginUpdate();
  vst->Items()->Clear();
  for (const TRVPasteFormatRow& r : Rows) {
    TListItem* item = vst->Items()->Add();
    item->SetCaption(r.Caption);
    // Code 8 asks for icon 7; when fewer than eight icons were loaded, -1 leaves the row without
    // an image.
    item->SetImageIndex(r.Code - 1 < Icons->Count() ? r.Code - 1 : -1);
    item->SubItems()->Add(r.TypeCaption);
    item->SubItems()->Add(SizeText(r.Size));
  }
  vst->Items()->EndUpdate();
  if (selected >= 0 && selected < vst->Items()->Count()) vst->SetSelected(vst->Items()->Item(selected));
}

Integer TfrmRVList::GetSelectedFormat() const {
  const Integer i = vst->ItemIndex();
  // The upper bound matters while Rows and the list are being rebuilt and can differ in length.
  return i >= 0 && i < static_cast<Integer>(Rows.size()) ? Rows[static_cast<std::size_t>(i)].Code : -1;
}

// Clears both previews, enables the JPEG options only for JPEG, then fills the view that suits the
// focused code. A non-negative code also means the list index is valid in Rows, which the size
// update at the end depends on.
void TfrmRVList::UpdatePreview() {
  const Integer code = GetSelectedFormat();
  prve->Clear();
  prve->Format();
  ivPreview->Picture()->SetGraphic(nullptr);
  speQuality->SetEnabled(code == rvpfJPEG);
  speQualityArrows->SetEnabled(code == rvpfJPEG);
  cbProgressiveEncoding->SetEnabled(code == rvpfJPEG);
  if (code < 0) {
    prve->SetVisible(false);
    ivPreview->SetVisible(false);
    return;
  }
  TClipboard* cb = Clipboard();
  const bool picture = code == rvpfBitmap || code == rvpfJPEG || code == rvpfPNG;
  prve->SetVisible(!picture);
  ivPreview->SetVisible(picture);
  if (!picture) {
    // The preview is filled as a document (the dialog need not show for it).
    TMemoryStream m;
    if (code == rvpfNative) {
      const std::string bytes = cb->GetBuffer(RVNativeClipboardFormat());
      if (!bytes.empty()) m.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    } else if (code == rvpfRTF) {
      // As in InsertRtf, a copy of the style takes the reader's changes, here so that
      // FPreviewStyle stays as built from one preview to the next.
      TRVStyle style = *FPreviewStyle;
      TRVDocument doc(&style);
      try {
        TRtfDocumentReader().Read(doc, cb->GetBuffer(RVRtfClipboardFormat()));
        SaveRVFToStream(doc, m);
      } catch (const Exception&) {
        // Drops whatever was written before the failure; the size test below then leaves the
        // preview empty.
        m.Clear();
      }
    } else {
      TRVStyle style = *FPreviewStyle;
      TRVDocument doc(&style);
      doc.LoadTextW(cb->AsText(), 0, 0);
      SaveRVFToStream(doc, m);
    }
    m.SetPosition(0);
    if (m.Size() > 0) prve->LoadRVFFromStream(m);
    prve->Format();
    return;
  }
  std::unique_ptr<TBitmap> bmp = ClipboardBitmap();
  if (!bmp) return;
  TMemoryStream* stream = code == rvpfBitmap ? FBitmap.get() : code == rvpfJPEG ? FJpeg.get() : FPng.get();
  // The three streams live as long as the dialog, so the data of the previous preview of this
  // format has to go first.
  stream->Clear();
  if (code == rvpfBitmap) {
    bmp->SaveToStream(*stream);
    ivPreview->Picture()->SetGraphic(bmp.get());
  } else if (code == rvpfJPEG) {
    auto jpg = MakeJpeg(*bmp, Quality(), Progressive());
    jpg->SaveToStream(*stream);
    // The decoded picture shows, so the quality's effect can be seen.
    TBitmap decoded;
    jpg->AssignToBitmap(decoded);
    ivPreview->Picture()->SetGraphic(&decoded);
  } else {
    MakePng(*bmp)->SaveToStream(*stream);
    ivPreview->Picture()->SetGraphic(bmp.get());
  }
  const Integer i = vst->ItemIndex();
  Rows[static_cast<std::size_t>(i)].Size = stream->Size();
  // The sub-items start after the caption column: 0 is the type and 1 the size. Rows gets the
  // number as well, so a later ShowRows shows the same text.
  vst->Items()->Item(i)->SubItems()->Put(1, SizeText(stream->Size()));
  vst->Invalidate();
}

// Checks the clipboard again for the wanted format and inserts by kind: RVF for native and RTF, a
// string for both text codes, a graphic for pictures. An unknown code, -1 included, gives false.
bool RVPasteAs(TCustomRichViewEdit& Edit, Integer Code, Integer Quality, bool Progressive) {
  TClipboard* cb = Clipboard();
  switch (Code) {
    case rvpfNative:
      return cb->HasFormat(RVNativeClipboardFormat()) && InsertNative(Edit, cb->GetBuffer(RVNativeClipboardFormat()));
    case rvpfRTF: return cb->HasFormat(RVRtfClipboardFormat()) && InsertRtf(Edit, cb->GetBuffer(RVRtfClipboardFormat()));
    case rvpfText: case rvpfUnicodeText:
      if (!cb->HasFormat(CF_UNICODETEXT)) return false;
      Edit.InsertText(cb->AsText());
      return true;
    case rvpfBitmap: case rvpfJPEG: case rvpfPNG: {
      std::unique_ptr<TBitmap> bmp = ClipboardBitmap();
      if (!bmp) return false;
      std::unique_ptr<TGraphic> g;
      // The graphic is built in the chosen encoding, so JPEG goes into the document compressed
      // with the caller's settings. For a plain bitmap the clipboard's object itself is handed
      // over.
      if (Code == rvpfJPEG) g = MakeJpeg(*bmp, Quality, Progressive);
      else if (Code == rvpfPNG) g = MakePng(*bmp);
      else g = std::move(bmp);
      // The move gives the graphic to the editor; g must not be used afterwards.
      Edit.InsertPicture(u"", std::move(g), rvvaBaseline);
      return true;
    }
    default: return false;
  }
}

void RVPasteSpecial(TCustomRichViewEdit& Edit, TRVAControlPanel* Panel) {
  TfrmRVList d(Application, Panel);
  d.FillFormats();
  // Cancel pastes nothing, though the dialog's destructor still stores its state.
  if (d.ShowModal() != mrOk) return;
  const Integer code = d.GetSelectedFormat();
  // OK can be pressed with no row focused, which ends here without a paste. The dialog still
  // exists, so its options can be read after it closed.
  if (code >= 0) RVPasteAs(Edit, code, d.Quality(), d.Progressive());
}
