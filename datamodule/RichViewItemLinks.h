// A rich view's items as the data module's link handlers read them, for the
// read-only views (the search results, the report result, the text viewer):
// the items of the view's document, or of one cell of a table in it.
#pragma once

#include "datamodule/LinkDispatcher.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVItem.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Strings.h"

class TRichViewItemLinks : public TRichViewLinks {
public:
  explicit TRichViewItemLinks(TCustomRichView& View, TCustomRVData* Data = nullptr) : FView(View), FData(Data) {}
  bool IsMailView() override { return false; }
  AnsiString ItemTag(Integer ItemNo) override { return UTF8Encode(Items().GetItemTag(ItemNo)); }
  bool ItemIsText(Integer ItemNo) override { return Items().GetItemKind(ItemNo) == rvkText; }
  bool ItemIsHyperlink(Integer ItemNo) override {
    const Integer style = Items().GetItemStyle(ItemNo);
    return style >= 0 && style < FView.Style()->TextStyleCount() &&
           FView.Style()->TextStyles[static_cast<std::size_t>(style)].Jump;
  }
  bool ItemIsUnicode(Integer) override { return true; }
  WideString ItemUnicodeText(Integer ItemNo) override { return Items().GetItemTextW(ItemNo); }
  AnsiString ItemAnsiText(Integer ItemNo) override { return Items().GetItemTextA(ItemNo); }
  bool ItemPicture(Integer, TRichViewPicture&) override { return false; }

private:
  TCustomRVData& Items() { return FData != nullptr ? *FData : FView.RVData(); }
  TCustomRichView& FView;
  TCustomRVData* FData;
};
