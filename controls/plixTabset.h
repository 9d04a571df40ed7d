// The owner-drawn tab strip of the record tabs, the letter and filter jump
// bars and the editors' tool tabs. It hosts no pages: it shows captions,
// keeps the selected tab (TabIndex, a position among the shown tabs),
// scrolls with its TScroller when the tabs do not fit and tells its owner
// when the selection changes. Tabs stand on any of the four sides of the
// owner's content and are painted in one of four styles; the program's
// windows use tsSingleSlant.
//
// Shown positions: the visible items of AdvTabs in their shown order (a
// shown item keeps its place; an item shown again goes to the end). Every
// lookup from a position to an item goes through that order.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"

class TBitmap32;
class TCustomImageList;
class TScroller;
class TplixTabset;

enum TAdvTabStyle { tsClassic, tsDotNet, tsSingleSlant, tsRightRoundedEdge };
// pLeft and pRight are the vertical positions.
enum TAdvTabPosition { pLeft, pRight, pTop, pBottom };
enum TCloseButtonPos { cbTabs, cbTabSet };
enum TShowScroller { ssAuto, ssAlways };
// gdVertical stacks the colour bands top to bottom, gdHorizontal lays them
// side by side.
enum TGradientDirection { gdVertical, gdHorizontal };
using TTabOverlapSize = Byte;
using TMarginSize = Integer;

using TTabChangeEvent = std::function<void(TObject* Sender, Integer NewTab, bool& AllowChange)>;
using TMeasureTabEvent = std::function<void(TObject* Sender, Integer Index, Integer& TabWidth)>;
using TTabMovedEvent = std::function<void(TObject* Sender, Integer FromPos, Integer ToPos)>;
using TCanCloseEvent = std::function<void(TObject* Sender, Integer Tab, bool& CanClose)>;
using TTabCloseEvent = std::function<void(TObject* Sender, Integer Tab)>;

// The inner margins of a tab's content; a change tells the strip.
class TTabMargin : public TPersistent {
  VX_CLASS(TTabMargin, TPersistent)
  TMarginSize LeftMargin() const noexcept { return FLeftMargin; }
  void SetLeftMargin(TMarginSize Value);
  TMarginSize TopMargin() const noexcept { return FTopMargin; }
  void SetTopMargin(TMarginSize Value);
  TMarginSize RightMargin() const noexcept { return FRightMargin; }
  void SetRightMargin(TMarginSize Value);
  // Another margin object's three values.
  void Assign(const TPersistent* Source) override;
  TNotifyEvent OnChange;

private:
  void Changed();
  TMarginSize FLeftMargin = 2;
  TMarginSize FTopMargin = 2;
  TMarginSize FRightMargin = 0;
};

class TTabCollection;

// One tab.
class TTabCollectionItem : public TPersistent {
  VX_CLASS(TTabCollectionItem, TPersistent)
  ~TTabCollectionItem() override;

  TTabCollection* Collection() const noexcept { return FCollection; }
  // The position in AdvTabs.
  Integer Index() const;
  // The position among the shown tabs; -1 while hidden.
  Integer ShownIndex() const noexcept { return FVisible ? FShownIndex : -1; }

  const WideString& Caption() const noexcept { return FCaption; }
  void SetCaption(const WideString& Value);
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value);
  bool ShowClose() const noexcept { return FShowClose; }
  void SetShowClose(bool Value);
  TColor TextColor() const noexcept { return FTextColor; }
  void SetTextColor(TColor Value);
  TColor TabColor() const noexcept { return FTabColor; }
  void SetTabColor(TColor Value);
  TColor TabColorTo() const noexcept { return FTabColorTo; }
  void SetTabColorTo(TColor Value);
  TGradientDirection TabGradientDirection() const noexcept { return FTabGradientDirection; }
  void SetTabGradientDirection(TGradientDirection Value);
  TGradientDirection HoverGradientDirection() const noexcept { return FHoverGradientDirection; }
  void SetHoverGradientDirection(TGradientDirection Value);
  Integer ImageIndex() const noexcept { return FImageIndex; }
  void SetImageIndex(Integer Value);
  NativeInt Tag() const noexcept { return FTag; }
  void SetTag(NativeInt Value) noexcept { FTag = Value; }

private:
  friend class TTabCollection;
  friend class TplixTabset;
  explicit TTabCollectionItem(TTabCollection* Collection);
  void Repaint();

  TTabCollection* FCollection;
  WideString FCaption;
  bool FVisible = true;
  bool FShowClose = false;
  TColor FTextColor = clBlack;
  TColor FTabColor = clWindow;
  TColor FTabColorTo = clNone;
  TGradientDirection FTabGradientDirection = gdVertical;
  TGradientDirection FHoverGradientDirection = gdVertical;
  Integer FImageIndex = -1;
  NativeInt FTag = 0;
  Integer FShownIndex = -1;
};

// The tabs of a strip, in collection order; owns them.
class TTabCollection : public TPersistent {
  VX_CLASS(TTabCollection, TPersistent)
  explicit TTabCollection(TplixTabset* Owner) : FOwner(Owner) {}
  ~TTabCollection() override;

  TplixTabset* Owner() const noexcept { return FOwner; }
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  TTabCollectionItem* Items(Integer Index) const;
  TTabCollectionItem* GetItem(Integer Index) const { return Items(Index); }
  // A new tab at the end (see TplixTabset for its first values).
  TTabCollectionItem* Add();
  void Delete(Integer Index);
  void Clear();
  Integer IndexOf(const TTabCollectionItem* Item) const;

private:
  TplixTabset* FOwner;
  std::vector<std::unique_ptr<TTabCollectionItem>> FItems;
};

class TplixTabset : public TCustomControl {
  VX_CLASS(TplixTabset, TCustomControl)
  explicit TplixTabset(TComponent* AOwner);
  ~TplixTabset() override;

  TTabCollection* AdvTabs() const noexcept { return FAdvTabs.get(); }

  // The selected position among the shown tabs, -1 for none. Writing a value
  // other than the current one: below -1 or past the shown tabs means the
  // last one; OnChange may refuse a tab (-1 needs no consent); then the tab
  // is stored, brought into view, OnClick fires and the strip repaints.
  Integer TabIndex() const noexcept { return FTabIndex; }
  void SetTabIndex(Integer Value);
  // The number of tabs the last layout fitted into the strip.
  Integer VisibleTabs() const noexcept { return static_cast<Integer>(FSlots.size()); }
  // The shown position of the first tab in view.
  Integer FirstShown() const noexcept { return FFirstShown; }
  Integer ShownCount() const noexcept { return static_cast<Integer>(FShownItems.size()); }
  // The AdvTabs index of a shown position, -1 for none.
  Integer ItemOfPosition(Integer Position) const;
  // The text a shown tab is measured from: its caption and, with a close box
  // on the tab, six blanks.
  WideString TabListEntry(Integer Position) const;

  TAdvTabStyle TabStyle() const noexcept { return FTabStyle; }
  void SetTabStyle(TAdvTabStyle Value);
  TAdvTabPosition TabPosition() const noexcept { return FTabPosition; }
  void SetTabPosition(TAdvTabPosition Value);
  Integer TabHeight() const noexcept { return FTabHeight; }
  void SetTabHeight(Integer Value);
  Integer StartMargin() const noexcept { return FStartMargin; }
  void SetStartMargin(Integer Value);
  Integer EndMargin() const noexcept { return FEndMargin; }
  void SetEndMargin(Integer Value);
  TTabMargin* TabMargin() const noexcept { return FTabMargin.get(); }
  void SetTabMargin(const TTabMargin* Value) { FTabMargin->Assign(Value); }
  TTabOverlapSize TabOverlap() const noexcept { return FTabOverlap; }
  void SetTabOverlap(TTabOverlapSize Value);
  Integer LowerSelected() const noexcept { return FLowerSelected; }
  void SetLowerSelected(Integer Value);
  bool AutoScroll() const noexcept { return FAutoScroll; }
  void SetAutoScroll(bool Value);
  TShowScroller ShowScroller() const noexcept { return FShowScroller; }
  void SetShowScroller(TShowScroller Value);

  TColor BackgroundColor() const noexcept { return FBackgroundColor; }
  void SetBackgroundColor(TColor Value);
  TColor SelectedColor() const noexcept { return FSelectedColor; }
  void SetSelectedColor(TColor Value);
  TColor SelectedColorTo() const noexcept { return FSelectedColorTo; }
  void SetSelectedColorTo(TColor Value);
  TColor UnselectedColor() const noexcept { return FUnselectedColor; }
  void SetUnselectedColor(TColor Value);
  TColor UnSelectedColorTo() const noexcept { return FUnSelectedColorTo; }
  void SetUnSelectedColorTo(TColor Value);
  TColor TabHoverColor() const noexcept { return FTabHoverColor; }
  void SetTabHoverColor(TColor Value);
  TColor TabHoverColorTo() const noexcept { return FTabHoverColorTo; }
  void SetTabHoverColorTo(TColor Value);
  // Kept for the theme code; painting does not read it.
  TColor TabHoverBorder() const noexcept { return FTabHoverBorder; }
  void SetTabHoverBorder(TColor Value) { FTabHoverBorder = Value; }
  TColor TextColor() const noexcept { return FTextColor; }
  void SetTextColor(TColor Value);
  TColor TabBorderColor() const noexcept { return FTabBorderColor; }
  void SetTabBorderColor(TColor Value);
  TGradientDirection GradientDirection() const noexcept { return FGradientDirection; }
  void SetGradientDirection(TGradientDirection Value);
  TGradientDirection HoverGradientDirection() const noexcept { return FHoverGradientDirection; }
  void SetHoverGradientDirection(TGradientDirection Value) { FHoverGradientDirection = Value; }

  // Tab pictures (not owned): a TPlixPngImageList draws at full opacity,
  // another list enabled. The strip forgets a list that is freed.
  TCustomImageList* Images() const noexcept { return FImages; }
  void SetImages(TCustomImageList* Value);
  TCloseButtonPos CloseButtonAt() const noexcept { return FCloseButtonAt; }
  void SetCloseButtonAt(TCloseButtonPos Value);
  bool TabRearrange() const noexcept { return FTabRearrange; }
  void SetTabRearrange(bool Value) noexcept { FTabRearrange = Value; }
  bool ShowFocus() const noexcept { return FShowFocus; }
  void SetShowFocus(bool Value);
  // Pictures that replace the drawn tab shapes (empty: none).
  TPicture* TabBackGround() const noexcept { return FTabBackGround.get(); }
  TPicture* TabBackGroundSelected() const noexcept { return FTabBackGroundSelected.get(); }

  // The scroller the strip shows at its end; owners give it arrow pictures.
  TScroller* Scroller() const noexcept { return FScroller; }

  // Geometry of the last layout along the strip: each tab in view's start
  // and measured width (its slot takes width + 9 pixels).
  struct TTabSlot {
    Integer Start = 0;
    Integer Width = 0;
  };
  const std::vector<TTabSlot>& Slots() const noexcept { return FSlots; }
  // The thickness of the tab band (TabHeight).
  Integer BandThickness() const noexcept { return FTabHeight; }
  // The measured width of a shown tab (OnMeasureTab included).
  Integer MeasureTab(Integer Position);
  // Lays the tabs out as a paint would, without painting.
  void UpdateLayout();
  // The shown position of the tab under a client point (its slot spans its
  // start to start + width + 9), -1 for none.
  Integer TabAtPos(Integer X, Integer Y) const;
  // The close box of the tab at a shown position in view, or of the strip,
  // in client coordinates (empty when it has none).
  TRect TabCloseRect(Integer Position) const;
  TRect StripCloseRect() const;
  Integer HoverTab() const noexcept { return FHoverTab; }

  // Moves an item to a shown position; "Invalid Index" for a position at or
  // beyond the number of shown tabs.
  void MoveItem(TTabCollectionItem* Item, Integer ShownPosition);

  // Draws the curved tab outline of the toolbar pack's tab painting into R
  // of Bitmap, anti-aliased over its pixels: kinds 2 and 3 round the top
  // right corner and lay a 7-pixel shading band along the bottom (2) or the
  // top (3) edge; kind 1 sweeps the bottom right corner and has no band.
  // Nothing happens without a bitmap or for an empty one.
  static void DrawRoundedTab(TBitmap32* Bitmap, const TRect& R, TColor FillColor, Integer Kind, TColor BorderColor);

  TTabChangeEvent OnChange;
  TMeasureTabEvent OnMeasureTab;
  TTabMovedEvent OnTabMoved;
  TCanCloseEvent OnCanClose;
  TTabCloseEvent OnTabClose;

protected:
  friend class TTabCollectionItem;
  friend class TTabCollection;

  virtual void DoMeasureTab(Integer Index, Integer& TabWidth);

  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void Paint() override;
  void Resize() override;
  void Loaded() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

public:
  void DragDrop(TObject* Source, Integer X, Integer Y) override;

private:
  // The tab list: one entry per shown tab, with the selection rules of its
  // insertions and deletions.
  void ListInsert(Integer Position, const WideString& Entry);
  void ListDelete(Integer Position);
  void ListClear();
  void RecomputeCaptions();
  void ItemAdded(TTabCollectionItem* Item);
  void ItemShown(TTabCollectionItem* Item);
  void ItemHidden(TTabCollectionItem* Item);
  void ItemDestroyed(TTabCollectionItem* Item);
  void ItemCaptionChanged(TTabCollectionItem* Item);
  void Renumber();

  bool Vertical() const noexcept { return FTabPosition == pLeft || FTabPosition == pRight; }
  Integer StripLength() const;
  // Lays out from FFirstShown between Start and Stop into the slots.
  void LayoutTabs(Integer Start, Integer Stop);
  // The full layout: margins, scroller, and the selected tab into view when
  // the relayout flag is set. Returns the buffer size.
  void Layout();
  void BringSelectedIntoView(Integer Stop);
  void ScrollerClick(TObject* Sender);
  TTabCollectionItem* ItemAt(Integer Position) const;
  void CloseSelectedTab();
  bool HasTabPictures() const;
  bool OverCloseBox(Integer X, Integer Y) const;
  bool OverStripClose(Integer X, Integer Y) const;

  void PaintTab(TBitmap32& Buffer, Integer Slot);
  void PaintTabContent(TBitmap32& Buffer, Integer Position, const TRect& R, bool Selected);
  void PaintCloseBox(TCanvas* Canvas, const TRect& Box, bool Hot, bool Pressed);
  void PaintStripClose(TCanvas* Canvas);

  template <class T>
  void Store(T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    Invalidate();
  }

  std::unique_ptr<TTabCollection> FAdvTabs;
  std::unique_ptr<TTabMargin> FTabMargin;
  std::unique_ptr<TPicture> FTabBackGround;
  std::unique_ptr<TPicture> FTabBackGroundSelected;
  std::unique_ptr<TBitmap32> FBuffer;
  TScroller* FScroller = nullptr;

  std::vector<WideString> FTabList;
  std::vector<Integer> FShownItems;
  std::vector<TTabSlot> FSlots;
  Integer FTabIndex = -1;
  Integer FFirstShown = 0;
  Integer FHoverTab = -1;
  bool FRelayout = false;
  bool FCloseHot = false;
  bool FClosePressed = false;
  bool FStripClosePressed = false;
  bool FPressSelected = false;
  bool FLayingOut = false;
  Integer FLayoutStop = 0;

  TAdvTabStyle FTabStyle = tsClassic;
  TAdvTabPosition FTabPosition = pTop;
  Integer FTabHeight = 20;
  Integer FStartMargin = 5;
  Integer FEndMargin = 5;
  TTabOverlapSize FTabOverlap = 0;
  Integer FLowerSelected = 2;
  bool FAutoScroll = true;
  TShowScroller FShowScroller = ssAlways;
  TColor FBackgroundColor = clBtnFace;
  TColor FSelectedColor = clBtnFace;
  TColor FSelectedColorTo = clNone;
  TColor FUnselectedColor = clWindow;
  TColor FUnSelectedColorTo = clNone;
  TColor FTabHoverColor = clNone;
  TColor FTabHoverColorTo = clNone;
  TColor FTabHoverBorder = clNone;
  TColor FTextColor = clBlack;
  TColor FTabBorderColor = clGray;
  TGradientDirection FGradientDirection = gdVertical;
  TGradientDirection FHoverGradientDirection = gdVertical;
  TCustomImageList* FImages = nullptr;
  TCloseButtonPos FCloseButtonAt = cbTabs;
  bool FTabRearrange = false;
  bool FShowFocus = false;
};
