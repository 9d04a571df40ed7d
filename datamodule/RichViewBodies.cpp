// The data module's shared XML component of stored bodies and the loaders
// that put stored text, bodies and documents into views.
#include "datamodule/RichViewBodies.h"

#include <memory>

#include "datamodule/uDM.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"

void RVStoredBodySettings(TRichViewXML& Xml) {
  Xml.RootElement = "rvxml";
  // The component writes UTF-8 bytes whatever an encoding says, and names
  // them so in the declaration.
  Xml.Encoding = "UTF-8";
  Xml.SaveStyles = Xml.SaveStyleNames = Xml.SaveBackground = true;
  Xml.SavePrintSettings = false;
  Xml.PicturesToFiles = false;
  Xml.SelectionSaveStyles = Xml.SelectionSaveBackground = true;
  Xml.SelectionSavePrint = Xml.SelectionPicturesToFiles = false;
  Xml.WantTabs = false;
  Xml.StyleLoadingMode = xslmReplace;
  Xml.InsertStyleLoadingMode = xslmMerge;
  Xml.UseStyleNames = false;
  Xml.LoadBackground = true;
  Xml.LoadPrintSettings = false;
  Xml.InsertLoadBackground = Xml.InsertLoadPrintSettings = false;
  Xml.LoadTags = true;
  Xml.DefaultTextStyle = 0;
  Xml.DefaultParaStyle = 0;
  Xml.DefaultVAlign = rvvaBaseline;
  Xml.DefaultBreakColor = rvclNone;
  Xml.DefaultBreakWidth = 1;
}

TRichViewXMLBinding::TRichViewXMLBinding(TRichViewXML& Xml, TRVDocument& Document) : FXml(Xml) {
  FXml.RichView = &Document;
}

TRichViewXMLBinding::~TRichViewXMLBinding() { FXml.RichView = nullptr; }

WideString StoredBodyToWideText(const AnsiString& Body) { return UTF8Decode(Body); }

bool IsWidenedEightBitBody(const WideString& Text) {
  if (!IsAnsiText(Text)) return false;
  // The declaration is at the very start; an 8-bit one names anything but
  // UTF-8 (or UTF-16, which would not have come widened).
  const WideString head = WideLowerCase(Copy(Text, 1, 100));
  if (Pos(u"<?xml", head) != 1) return false;
  const Integer at = Pos(u"encoding=", head);
  if (at == 0) return false;
  const WideString name = Copy(head, at + 10, 6);
  return name != u"utf-8\"" && name != u"utf-8'" && Copy(name, 1, 6) != u"utf-16";
}

// ---- Tdm ----------------------------------------------------------------------

TRichViewXML& Tdm::RichViewXML1() {
  if (!FRichViewXML1) {
    FRichViewXML1 = std::make_unique<TRichViewXML>();
    RVStoredBodySettings(*FRichViewXML1);
  }
  return *FRichViewXML1;
}

TPlixPngImageList& Tdm::ImageListSmilies() {
  if (FImageListSmilies == nullptr) {
    FImageListSmilies = new TPlixPngImageList(this);
    FImageListSmilies->SetName("ImageListSmilies");
    FImageListSmilies->SetWidth(32);
    FImageListSmilies->SetHeight(32);
  }
  return *FImageListSmilies;
}

void Tdm::LoadRichViewText(TCustomRichView* View, const WideString& Text) {
  if (View == nullptr || Text.empty()) return;
  // Each line a paragraph of text style 0, after what the view holds.
  TRVDocument lines(View->Style());
  lines.LoadTextW(Text, 0, 0);
  TCustomRVData& data = View->RVData();
  for (auto& item : lines.RVData.Items()) {
    const Integer para = item->ParaNo;
    data.AddItem(std::move(item), para);
  }
  View->Document().DeleteUnusedStyles(true, true, true);
  View->Format();
}

void Tdm::LoadXMLIntoRichView(TCustomRichView* View, const AnsiString& Body) {
  if (View == nullptr || Body.empty()) return;
  ApplyThemeToUnicodeRichView(View);
  try {
    TRichViewXMLBinding binding(RichViewXML1(), View->Document());
    RichViewXML1().LoadFromString(Body);
    View->Document().DeleteUnusedStyles(true, true, true);
    View->Format();
  } catch (const std::exception&) {
    // Not a body the component reads: its text is shown as it is.
    LoadRichViewText(View, AnsiToWide(Body));
    View->Format();
  }
}

void Tdm::LoadRVFIntoEditor(TCustomRichViewEdit* Editor, const AnsiString& Body) {
  if (Editor == nullptr || Body.empty() || Editor->Style() == nullptr) return;
  // A document of its own, with a copy of the editor's sheet, reads the
  // body; its items then go after the editor's last item, their styles
  // merged into the editor's sheet.
  TRVStyle sheet = *Editor->Style();
  TRVDocument body(&sheet);
  try {
    TRichViewXMLBinding binding(RichViewXML1(), body);
    RichViewXML1().LoadFromString(Body);
  } catch (const std::exception&) {
    return;
  }
  try {
    RVMergeStylesInto(body.RVData, sheet, *Editor->Style());
    TCustomRVData& data = Editor->RVData();
    for (TRVItemPtr& item : body.RVData.Items()) data.InsertItem(data.ItemCount(), std::move(item));
    Editor->Format();
  } catch (const std::exception&) {
  }
}
