#include "sections/records/RecordDetailsPane.h"

#include <algorithm>
#include <exception>

#include "controls/plixTabset.h"
#include "datamodule/PlixDBInterface.h"
#include "platform/richview/RVData.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"

void PlaceRecordTabs(TPanel& Panel, TplixTabset& Tabs, TSpTBXToolbar* Toolbar, Integer Position) {
  if (Position < 0 || Position > 3) return;
  Panel.SetAlign(alNone);
  const Integer toolbar = Toolbar != nullptr ? Toolbar->Width() : 0;
  if (Position <= 1) {
    Tabs.SetTabPosition(Position == 0 ? pTop : pBottom);
    Panel.SetHeight(24);
    Panel.SetAlign(Position == 0 ? alTop : alBottom);
    Tabs.SetBounds(2, Position == 0 ? 4 : 0, Panel.Width() - toolbar - 8, 19);
    if (Toolbar != nullptr) Toolbar->SetVisible(true);
  } else {
    Tabs.SetTabPosition(Position == 2 ? pLeft : pRight);
    Panel.SetWidth(24);
    Panel.SetAlign(Position == 2 ? alLeft : alRight);
    Tabs.SetBounds(Position == 2 ? 0 : 2, 0, 19, Panel.Height());
    if (Toolbar != nullptr) Toolbar->SetVisible(false);
  }
}

void FillRecordTabsMenu(TComponent* Owner, TSpTBXSubmenuItem& Menu, TplixTabset& Tabs, Integer Current) {
  Menu.Clear();
  TTabCollection* tabs = Tabs.AdvTabs();
  for (Integer i = 1; i < tabs->Count(); ++i) {
    TTabCollectionItem* tab = tabs->Items(i);
    auto* item = new TSpTBXItem(Owner);
    item->SetCaption(tab->Caption());
    item->SetTag(i);
    item->SetChecked(tab->Visible());
    if (i == Current) {
      item->SetOptions(TTBItemOptions{tboDefault});
      item->SetEnabled(false);
    }
    TplixTabset* strip = &Tabs;
    item->OnClick = [strip, i](TObject*) { ToggleRecordTab(*strip, i); };
    Menu.Add(item);
  }
  Menu.Add(new TSpTBXSeparatorItem(Owner));
  auto* cancel = new TSpTBXItem(Owner);
  cancel->SetCaption(u"Cancel");
  Menu.Add(cancel);
}

void ToggleRecordTab(TplixTabset& Tabs, Integer Index) {
  TTabCollection* tabs = Tabs.AdvTabs();
  if (Index <= 0 || Index >= tabs->Count()) return;
  tabs->Items(Index)->SetVisible(!tabs->Items(Index)->Visible());
}

AnsiString TDetailsLinks::ItemTag(Integer ItemNo) { return UTF8Encode(FView.RVData().GetItemTag(ItemNo)); }

bool TDetailsLinks::ItemIsText(Integer ItemNo) { return FView.RVData().GetItemKind(ItemNo) == rvkText; }

bool TDetailsLinks::ItemIsHyperlink(Integer ItemNo) {
  const Integer style = FView.RVData().GetItemStyle(ItemNo);
  return style >= 0 && style < FView.Style()->TextStyleCount() &&
         FView.Style()->TextStyles[static_cast<std::size_t>(style)].Jump;
}

WideString TDetailsLinks::ItemUnicodeText(Integer ItemNo) { return FView.RVData().GetItemTextW(ItemNo); }

AnsiString TDetailsLinks::ItemAnsiText(Integer ItemNo) { return FView.RVData().GetItemTextA(ItemNo); }

std::unique_ptr<TBitmap> BlankCardPicture(Integer Width, Integer Height) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(std::clamp<Integer>(Width, 1, 4096), std::clamp<Integer>(Height, 1, 4096));
  bmp->Canvas()->Brush()->SetColor(clWhite);
  bmp->Canvas()->FillRect(TRect{0, 0, bmp->Width(), bmp->Height()});
  bmp->Canvas()->DrawFocusRect(TRect{0, 0, bmp->Width(), bmp->Height()});
  bmp->SetTransparentMode(tmFixed);
  bmp->SetTransparentColor(clWhite);
  bmp->SetTransparent(true);
  return bmp;
}

std::unique_ptr<TGraphic> CardThumbnail(TPlixDBTable& Table) {
  if (!Table.FieldExists("ThumbImage")) return nullptr;
  try {
    std::unique_ptr<TStream> blob = Table.CreateBlobStream("ThumbImage", TPlixDBTable::bsRead);
    if (blob == nullptr || blob->Size() <= 0) return nullptr;
    blob->SetPosition(0);
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->LoadFromStream(*blob);
    if (!jpeg->Empty()) return jpeg;
  } catch (const std::exception&) {
    // Bytes that are no picture give none.
  }
  return nullptr;
}
