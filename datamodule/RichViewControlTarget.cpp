// The rich-text menu's view over the rich-text pack's own view: selection,
// the item under the click, copying and the stored forms the pack writes.
#include <fstream>
#include <string>

#include "controls/PlixControls.h"
#include "datamodule/RichViewBodies.h"
#include "datamodule/RichViewTarget.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVHtml.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVTextFiles.h"
#include "platform/richview/RichView.h"
#include "platform/richview/RichViewXML.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/WholeFile.h"

namespace {

bool WriteFileBytes(const WideString& FileName, const std::string& Bytes) {
  // Through the file layer: a file the program holds (the open database)
  // is refused, not written over.
  return TryWriteWholeFile(UTF8Encode(FileName), Bytes);
}

class TRichViewControlTarget : public TRichViewTarget {
public:
  explicit TRichViewControlTarget(TCustomRichView& View) : FView(View) {}

  bool SelectionExists() override { return FView.SelectionExists(); }
  WideString GetSelText() override { return FView.GetSelText(); }
  bool ItemAtScreenPoint(Integer X, Integer Y, TRichViewItemAt& Item) override {
    // The view's own look-up works in client coordinates and counts its
    // scroll position itself.
    const TPoint client = FView.ScreenToClient(TPoint{X, Y});
    Integer itemNo = -1, offset = 0;
    if (!FView.GetItemAt(client.X, client.Y, itemNo, offset) || itemNo < 0 || itemNo >= FView.ItemCount())
      return false;
    TCustomRVData& data = FView.RVData();
    Item.Tag = data.GetItemTag(itemNo);
    Item.IsText = data.GetItemStyle(itemNo) >= 0;
    if (Item.IsText) Item.Text = data.GetItemTextW(itemNo);
    return true;
  }
  void CopyDef() override { FView.CopyDef(); }
  void SelectAll() override {
    FView.SelectAll();
    FView.Invalidate();
  }
  void SaveRVF(TStream& Stream, bool SelectionOnly) override { FView.SaveRVFToStream(Stream, SelectionOnly); }
  WideString PlainText(bool SelectionOnly) override {
    return SelectionOnly && FView.SelectionExists() ? FView.GetSelText() : FView.GetPlainText();
  }
  AnsiString RTFText() override { return TRtfDocumentWriter().Write(FView.Document()); }
  Integer ViewWidth() override { return FView.Width(); }
  Integer BackgroundColor() override { return static_cast<Integer>(FView.Color()); }
  bool SaveRVFFile(const WideString& FileName) override {
    TMemoryStream stream;
    FView.SaveRVFToStream(stream, false);
    std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
    stream.SetPosition(0);
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    return WriteFileBytes(FileName, bytes);
  }
  bool SaveRTFFile(const WideString& FileName) override {
    return WriteFileBytes(FileName, TRtfDocumentWriter().Write(FView.Document()));
  }
  bool SaveTextFile(const WideString& FileName, Integer, bool Unicode) override {
    // The pack's text writer wraps at 80 characters, the width asked for.
    return WriteFileBytes(FileName, RVTextFileBytes(FView.Document(), Unicode));
  }
  // "Almost accurate" is the flavour with style sheets; pictures are saved
  // beside the page.
  bool SaveHTMLFile(const WideString& FileName, bool WithCSS) override {
    THtmlDocumentWriter writer;
    writer.Flavour = WithCSS ? rvhfStyleSheets : rvhfPlain;
    try {
      writer.SaveToFile(FView.Document(), UTF8Encode(FileName));
    } catch (const Exception&) {
      return false;
    }
    return true;
  }
  void LoadXML(TStream& Stream) override {
    ApplyThemeToUnicodeRichView(&FView);
    Stream.SetPosition(0);
    TRichViewXML xml;
    RVStoredBodySettings(xml);
    TRichViewXMLBinding binding(xml, FView.Document());
    xml.LoadFromStream(Stream);
    FView.Format();
  }

  TCustomRichView* RichView() override { return &FView; }

private:
  TCustomRichView& FView;
};

}  // namespace

std::unique_ptr<TRichViewTarget> RichViewTargetOf(TComponent* Component, TRichViewTarget*& Target) {
  Target = dynamic_cast<TRichViewTarget*>(Component);
  if (Target != nullptr) return nullptr;
  auto* view = dynamic_cast<TCustomRichView*>(Component);
  if (view == nullptr) return nullptr;
  auto adapter = std::make_unique<TRichViewControlTarget>(*view);
  Target = adapter.get();
  return adapter;
}
