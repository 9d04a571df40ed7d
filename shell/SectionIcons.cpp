#include "shell/SectionIcons.h"

#include <algorithm>

#include "controls/PlixPngImageList.h"
#include "datamodule/uDM.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/Color32.h"
#include "platform/rtl/Streams.h"
#include "shell/BrowserTabIcons.h"

namespace {

struct TBadge {
  const char16_t* Letter;
  TColor32 Colour;
};

// By section: home, calendar, contacts, tasks, documents, journal,
// noteboard, planner, reports, messages, bookmarks, vault, finance,
// resources, search.
// clang-format off
constexpr TBadge Badges[SectionImageCount] = {
    {u"H", 0xFF4A7BB7}, {u"C", 0xFFD9534F}, {u"A", 0xFF5B9BD5}, {u"T", 0xFF70AD47}, {u"D", 0xFF3E8E7E},
    {u"J", 0xFF8E6BBF}, {u"N", 0xFFE39B2D}, {u"P", 0xFFC0504D}, {u"R", 0xFF7F7F7F}, {u"M", 0xFF2F75B5},
    {u"B", 0xFFED7D31}, {u"V", 0xFF5A5A5A}, {u"F", 0xFF2E9C4D}, {u"U", 0xFF9E7B5B}, {u"S", 0xFF4BACC6}};
// clang-format on

// A rounded badge with the section's letter in white.
void DrawBadge(TBitmap32& Bitmap, Integer Size, const TBadge& Badge) {
  Bitmap.SetSize(Size, Size);
  Bitmap.Clear(clTransparent32);
  const Integer corner = std::max(2, Size / 5);
  for (Integer y = 1; y < Size - 1; ++y)
    for (Integer x = 1; x < Size - 1; ++x) {
      const Integer dx = std::max({0, corner - x, x - (Size - 1 - corner)});
      const Integer dy = std::max({0, corner - y, y - (Size - 1 - corner)});
      if (dx * dx + dy * dy <= corner * corner) Bitmap.SetPixel(x, y, Badge.Colour);
    }
  Bitmap.Font()->SetName(u"DejaVu Sans");
  Bitmap.Font()->SetSize(Size * 9 / 16 - 2);
  Bitmap.Font()->SetStyle({fsBold});
  const Integer w = Bitmap.TextWidth(Badge.Letter), h = Bitmap.TextHeight(Badge.Letter);
  Bitmap.RenderText((Size - w) / 2, (Size - h) / 2, Badge.Letter, clWhite32);
}

// The small list is ordered as the header and the tabs index it; the
// medium and large lists as the section commands do (by section).
TCustomImageList* MakeList(Tdm& DataModule, Integer Size, bool HeaderOrder) {
  auto* list = new TPlixPngImageList(&DataModule);
  list->SetSize(Size, Size);
  for (Integer entry = 0; entry < SectionImageCount; ++entry) {
    Integer section = entry;
    if (HeaderOrder)
      for (Integer s = 0; s < SectionImageCount; ++s)
        if (SectionTabIcon(s) == entry) section = s;
    TBitmap32 picture;
    DrawBadge(picture, Size, Badges[section]);
    TMemoryStream png;
    picture.SavePngToStream(png);
    png.SetPosition(0);
    list->AddPngStream(png);
  }
  return list;
}

}  // namespace

void MakeSectionImageLists(Tdm& DataModule) {
  if (DataModule.ImageListSectionsSmall == nullptr)
    DataModule.ImageListSectionsSmall = MakeList(DataModule, 16, true);
  if (DataModule.ImageListSectionsMedium == nullptr)
    DataModule.ImageListSectionsMedium = MakeList(DataModule, 24, false);
  if (DataModule.ImageListSectionsLarge == nullptr)
    DataModule.ImageListSectionsLarge = MakeList(DataModule, 32, false);
}
