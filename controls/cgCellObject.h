// The cards of the card grid (TplixContactGrid): one record each, a
// rectangle with a header (title and up to two header images), a body (a
// picture, a description band and data lines) and an optional footer, and
// the card routines the grid runs for every card: measuring, painting with
// the cached blurred shadow, and hit testing.
//
// Positions are content coordinates (before scrolling); colours are 32-bit
// with alpha. A card's data lines belong to it and go with it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/HitTestCodes.h"
#include "platform/gr32/Bitmap32.h"

class TCustomImageList;
class TPlixPngImageList;
class TcgCellObject;

// One data line of a card.
struct TcgCellData {
  Integer Key = 0;
  // 0 plain text, 1 hyperlink (its Text is the target), 2 text; a line of
  // any other kind is neither shown, measured nor hit.
  Integer Kind = 0;
  TColor32 TextColor = 0xFF7F007F;
  // $1FFFFFFF and 0 mean none.
  TColor32 BackColor = 0x1FFFFFFF;
  // The line's own image list; none: the card's DataImages.
  TPlixPngImageList* Images = nullptr;
  Integer ImageIndex = -1;
  // The caller's label of the line; not drawn.
  AnsiString Name;
  // An empty text hides the line.
  WideString Text;
  // Computed by every measure and paint: the line's top relative to the
  // card's Top and the height of its text part.
  Integer LineTop = 0;
  Integer LineHeight = 0;
  bool Separator = false;
  bool SingleLine = false;
  Integer Spacing = 0;
  TColor32 SeparatorColor = 0xFF000000;
  // 1 to 47 is a point size; anything else means the palette font size.
  Integer FontSize = 0;
};
using TPcgCellData = TcgCellData*;

// Hit-test codes of a point against a card, tried in the order htExpandButton,
// htBottomEdge, htTopEdge, htLeftEdge, htRightEdge, htOutside, htFooter,
// htInside; the shared ones are in controls/HitTestCodes.h.
constexpr Integer htExpandButton = 11, htInside = 1;

class TcgCellObject {
public:
  // The defaults below; ID is the next value of the counter all grids share.
  TcgCellObject();
  ~TcgCellObject();
  TcgCellObject(const TcgCellObject&) = delete;
  TcgCellObject& operator=(const TcgCellObject&) = delete;

  // A new data line with Key at the end, or nullptr (and no change) when a
  // line with that key exists.
  TcgCellData* AddData(Integer Key);

  // The code of a content point (see the ht constants): the 24 x 24 square
  // at the top right corner, the 5-pixel edges, outside, the footer, inside.
  Integer HitTest(Integer X, Integer Y) const;
  // The first shown data line whose hot rectangle holds the content point
  // (valid once the card was painted or measured); none for a collapsed card.
  TcgCellData* DataLineAt(Integer X, Integer Y) const;
  // Whether the content point lies on the picture's link spot.
  bool InPictureHotSpot(Integer X, Integer Y) const;
  bool HasPictureShown() const { return HasPicture && Picture != nullptr && !Picture->Empty(); }
  TRect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }

  Integer ID;
  bool Selected = false;
  bool Moving = false;
  AnsiString CellGUID;
  WideString Title;
  WideString Description;
  TColor32 FrameColor = 0;
  Integer FrameWidth = 0;
  bool ShowFrame = false;
  bool Expanded = true;
  bool ShowHeader = true;
  bool ShowFooter = false;
  TColor32 HeaderColor = 0;
  TColor32 FooterColor = 0;
  TColor32 BodyColor = 0;
  Integer HeaderImageIndex = 0;
  TCustomImageList* HeaderImages = nullptr;
  Integer HeaderImageIndex2 = 0;
  TCustomImageList* HeaderImages2 = nullptr;
  TPlixPngImageList* DataImages = nullptr;
  std::unique_ptr<TFont> TitleFont;
  std::unique_ptr<TFont> DescriptionFont;
  // 0 left, 1 right, 2 top centre, 3 bottom centre, 4 tiled, 5 bottom right,
  // 6 stretched.
  Integer PicturePosition = 0;
  bool HasPicture = false;
  // Always the opposite of Expanded.
  bool Collapsed = false;
  Integer Top = 0;
  Integer Left = 0;
  Integer Width = 0;
  Integer Height = 0;
  Integer MinWidth = 20;
  Integer MinHeight = 20;
  void* Data = nullptr;
  bool ShadowValid = false;
  bool Shadow = false;
  Integer ShadowOffsetX = 15;
  Integer ShadowOffsetY = 15;
  Integer ShadowAlpha = 128;
  TColor32 ShadowColor = 0xFF7F7F7F;
  Integer ShadowBlur = 10;
  std::vector<std::unique_ptr<TcgCellData>> DataLines;
  // Created on first use.
  std::unique_ptr<TBitmap32> ShadowBitmap;
  // Section windows create it and load their image into it.
  std::unique_ptr<TBitmap32> Picture;
  // 0 without header, else the larger of 20 and the title font's height of
  // "Wy"; computed by every measure and paint.
  Integer HeaderHeight = 0;
  AnsiString PictureURL;

  // Builds the shadow bitmap when it is not valid for the card's size,
  // colour and blur: 50 pixels larger than the card, the card's rectangle
  // at (25, 25) in ShadowColor (a black one as RGB 1, 1, 1, as black stands
  // for transparent), blurred by ShadowBlur.
  void BuildShadow();

private:
  // What the shadow bitmap was built for.
  Integer FShadowWidth = -1, FShadowHeight = -1, FShadowBlur = -1;
  TColor32 FShadowColor = 0;
};

// The counter the cards' IDs come from; a grid resets it when it is created
// or cleared.
void ResetCellCounter();

// What the grid gives the card routines.
struct TcgCellPaintContext {
  // The scroll position: content coordinates minus these are bitmap ones.
  Integer ScrollX = 0;
  Integer ScrollY = 0;
  bool ShowSelection = true;
  bool PaintWhileMoving = false;
  // The grid is resizing cards (a moving card then casts no shadow).
  bool Resizing = false;
  // The card under the mouse.
  const TcgCellObject* HotCell = nullptr;
  // The grid's DefaultCellHeight: the description band is a tenth of it
  // plus 10.
  Integer DefaultCellHeight = 200;
  // The expand arrows at the right of every header (nullptr: none).
  bool ShowExpandButtons = false;
  const TBitmap32* ArrowUp = nullptr;
  const TBitmap32* ArrowDown = nullptr;
  // The grid's OnGetDescription and OnGetDataImageIndex, bound to it.
  std::function<void(TcgCellObject* Cell, WideString& Description, bool Measuring)> GetDescription;
  std::function<void(TcgCellObject* Cell, TcgCellData* Line, Integer& ImageIndex, bool Measuring)> GetDataImageIndex;
};

// Paints one card onto Bitmap (Canvas is a canvas on it) or, with Measure,
// only measures it (Bitmap and Canvas may then be nullptr). Returns the
// measured content height: 24 for the header, the description band, the
// shown lines, at least the picture's height + 24.
Integer PaintCellObject(TBitmap32* Bitmap, TcgCellObject* Cell, bool Measure, TCanvas* Canvas,
                        const TcgCellPaintContext& Context);
