// What the section windows share of their details panes: the record-tab
// strip's four places (top, bottom, and the hidden left and right), the
// "Show or Hide Record Tabs" menu, built each time it opens, and the preview
// card's items as the data module's link handlers read them.
#pragma once

#include <memory>

#include "datamodule/LinkDispatcher.h"
#include "platform/rtl/Types.h"

class TBitmap;
class TCustomRichView;
class TGraphic;
class TPlixDBTable;

class TComponent;
class TPanel;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TplixTabset;

// Position 0 top, 1 bottom, 2 left, 3 right; other values do nothing. The
// panel is first unaligned, then sized, and aligned last. Toolbar may be
// nullptr (a strip without one); on the left and right it is hidden.
void PlaceRecordTabs(TPanel& Panel, TplixTabset& Tabs, TSpTBXToolbar* Toolbar, Integer Position);

// Every tab but the first, by caption, checked while shown; the current
// tab's item the default one and disabled; a separator and "Cancel".
// Choosing an item toggles that tab's visibility.
void FillRecordTabsMenu(TComponent* Owner, TSpTBXSubmenuItem& Menu, TplixTabset& Tabs, Integer Current);
// The first tab cannot be hidden.
void ToggleRecordTab(TplixTabset& Tabs, Integer Index);

// The picture a card shows where its image is missing or unreadable: white,
// white as its transparent colour, a focus rectangle over the whole area;
// the size kept within 1 to 4096 pixels.
std::unique_ptr<TBitmap> BlankCardPicture(Integer Width, Integer Height);
// The JPEG in the ThumbImage column of the table's current row; nullptr
// when the column is missing or empty or its bytes are no readable JPEG.
std::unique_ptr<TGraphic> CardThumbnail(TPlixDBTable& Table);

// The card's items for Tdm::rveHomeJump and rveHomeItemHint.
class TDetailsLinks : public TRichViewLinks {
public:
  explicit TDetailsLinks(TCustomRichView& View) : FView(View) {}
  bool IsMailView() override { return false; }
  AnsiString ItemTag(Integer ItemNo) override;
  bool ItemIsText(Integer ItemNo) override;
  bool ItemIsHyperlink(Integer ItemNo) override;
  bool ItemIsUnicode(Integer) override { return true; }
  WideString ItemUnicodeText(Integer ItemNo) override;
  AnsiString ItemAnsiText(Integer ItemNo) override;
  bool ItemPicture(Integer, TRichViewPicture&) override { return false; }

private:
  TCustomRichView& FView;
};
