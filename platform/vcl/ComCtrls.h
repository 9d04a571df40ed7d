// List views, date-time pickers, up-down buttons, track bars and page
// controls.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/WideStrings.h"

class TCustomImageList;
class TCustomListView;
class TListItems;

// FOwner and FIndex have no public setter, so only the two friend classes and the column's own
// members can attach a column to a view. A column built on its own has no owner and index 0.
class TListColumn {
public:
  const WideString& Caption() const noexcept { return FCaption; }
  void SetCaption(const WideString& Value);
  Integer Width() const noexcept { return FWidth; }
  void SetWidth(Integer Value);
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);
  Integer Index() const noexcept { return FIndex; }

private:
  friend class TListColumns;
  friend class TCustomListView;
  TCustomListView* FOwner = nullptr;
  WideString FCaption;
  Integer FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  Integer FIndex = 0;
};

// Owns its columns through unique_ptr, so a TListColumn pointer stays valid while the vector
// grows. It dangles once the column itself is removed, for example by Clear.
class TListColumns {
public:
  explicit TListColumns(TCustomListView* Owner) : FOwner(Owner) {}
  TListColumn* Add();
  Integer Count() const noexcept { return static_cast<Integer>(FColumns.size()); }
  // The checked at() throws std::out_of_range for a bad index. A negative index is caught too: -1
  // becomes the largest size_t, which lies past the end.
  TListColumn* Items(Integer Index) const { return FColumns.at(static_cast<std::size_t>(Index)).get(); }
  void Clear();

private:
  TCustomListView* FOwner;
  std::vector<std::unique_ptr<TListColumn>> FColumns;
};

class TListItem {
public:
  explicit TListItem(TListItems* Owner);
  const WideString& Caption() const noexcept { return FCaption; }
  void SetCaption(const WideString& Value);
  // The list belongs to the item and goes with it, so callers must not delete it or keep the
  // pointer longer than the item.
  TWideStringList* SubItems() const noexcept { return FSubItems.get(); }
  Integer ImageIndex() const noexcept { return FImageIndex; }
  void SetImageIndex(Integer Value);
  void* Data() const noexcept { return FData; }
  // Stores a bare pointer that the item never frees. Whoever attaches data must release it, and
  // must do so before the item is deleted and the pointer is lost.
  void SetData(void* Value) noexcept { FData = Value; }
  bool Selected() const;
  void SetSelected(bool Value);
  bool Checked() const noexcept { return FChecked; }
  void SetChecked(bool Value);
  bool Focused() const;
  Integer Index() const;
  TListItems* Owner() const noexcept { return FOwner; }
  void MakeVisible(bool PartialOK);
  TRect DisplayRect() const;

private:
  friend class TCustomListView;
  TListItems* FOwner;
  WideString FCaption;
  std::unique_ptr<TWideStringList> FSubItems;
  // Starts at -1, which keeps a new item distinct from one that uses image 0.
  Integer FImageIndex = -1;
  void* FData = nullptr;
  bool FChecked = false;
  bool FSelected = false;
};

// Owns the rows and keeps a plain pointer back to the view. Row numbers are positions in FItems,
// so inserting or deleting a row shifts the index of the rows after it, while pointers to the
// other rows stay valid.
class TListItems {
public:
  explicit TListItems(TCustomListView* Owner) : FOwner(Owner) {}
  TListItem* Add();
  TListItem* Insert(Integer Index);
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  // Throws std::out_of_range for a bad index, negative ones included. operator[] goes through here
  // and is checked in the same way, unlike the operator of a plain vector.
  TListItem* Item(Integer Index) const { return FItems.at(static_cast<std::size_t>(Index)).get(); }
  TListItem* operator[](Integer Index) const { return Item(Index); }
  void Delete(Integer Index);
  void Clear();
  Integer IndexOf(const TListItem* Item) const;
  // Counts rather than sets a flag so that update blocks can nest: after two calls FUpdate is 2,
  // and the first closing call can be told from the last. Pair each call with EndUpdate.
  void BeginUpdate() { ++FUpdate; }
  void EndUpdate();
  TCustomListView* Owner() const noexcept { return FOwner; }

private:
  friend class TListItem;
  friend class TCustomListView;
  void Changed();
  TCustomListView* FOwner;
  std::vector<std::unique_ptr<TListItem>> FItems;
  Integer FUpdate = 0;
};

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;

// Keeps columns, rows and display settings in its own fields, apart from the window, which the
// base class may destroy and create again during the control's life. The row and column classes
// are friends because a change in them has to reach the view's private synchronising methods.
class TCustomListView : public TWinControl {
  VX_CLASS(TCustomListView, TWinControl)
  explicit TCustomListView(TComponent* AOwner);
  ~TCustomListView() override;

  TListColumns* Columns() const noexcept { return FColumns.get(); }
  TListItems* Items() const noexcept { return FItems.get(); }
  TViewStyle ViewStyle() const noexcept { return FViewStyle; }
  void SetViewStyle(TViewStyle Value);
  bool RowSelect() const noexcept { return FRowSelect; }
  void SetRowSelect(bool Value);
  bool MultiSelect() const noexcept { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool Value) noexcept { FReadOnly = Value; }
  bool Checkboxes() const noexcept { return FCheckboxes; }
  void SetCheckboxes(bool Value);
  bool GridLines() const noexcept { return FGridLines; }
  // Stores the flag and does nothing else: this call neither repaints nor touches the window. The
  // setters defined out of line are the place for settings that need more work.
  void SetGridLines(bool Value) noexcept { FGridLines = Value; }
  bool HideSelection() const noexcept { return FHideSelection; }
  void SetHideSelection(bool Value) noexcept { FHideSelection = Value; }
  bool ShowColumnHeaders() const noexcept { return FShowColumnHeaders; }
  void SetShowColumnHeaders(bool Value);
  TBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  TCustomImageList* SmallImages() const noexcept { return FSmallImages; }
  void SetSmallImages(TCustomImageList* Value);
  TCustomImageList* LargeImages() const noexcept { return FLargeImages; }
  void SetLargeImages(TCustomImageList* Value) noexcept { FLargeImages = Value; }

  // The first selected item, or nullptr; setting selects only that item.
  TListItem* Selected() const;
  void SetSelected(TListItem* Item);
  Integer ItemIndex() const;
  void SetItemIndex(Integer Value);
  Integer SelCount() const;
  TListItem* ItemFocused() const;
  TListItem* TopItem() const;
  TListItem* GetItemAt(Integer X, Integer Y) const;
  // Scrolls by pixels (rows of the report view are whole rows).
  void Scroll(Integer DX, Integer DY);
  // Empties the rows but leaves the columns, which have their own Clear.
  void Clear() { FItems->Clear(); }

  TLVSelectItemEvent OnSelectItem;
  TLVColumnClickEvent OnColumnClick;
  TNotifyEvent OnChange;

  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void CreateParams(TCreateParams& Params) override;
  // CreateWnd calls this with the parameters that CreateParams filled in. An override has to leave
  // FWnd set, because CreateWnd gives up when it is still null.
  void CreateWindowHandle(const TCreateParams& Params) override;
  // DestroyWnd and RecreateWnd call this while the old window still exists, so state held just by
  // the window has to be copied into fields here.
  void SaveWindowState() override;
  void DefaultHandler(TMessage& Message) override;

private:
  friend class TListItems;
  friend class TListItem;
  friend class TListColumn;
  friend class TListColumns;
  friend struct TListViewAccess;
  void Rebuild();
  void SyncColumns();
  void SelectionChanged();
  std::unique_ptr<TListColumns> FColumns;
  // Declared after FColumns, so it is destroyed first: the rows go while the column list still
  // exists.
  std::unique_ptr<TListItems> FItems;
  TViewStyle FViewStyle = vsIcon;
  bool FRowSelect = false;
  bool FMultiSelect = false;
  bool FReadOnly = false;
  bool FCheckboxes = false;
  bool FGridLines = false;
  bool FHideSelection = true;
  bool FShowColumnHeaders = true;
  TBorderStyle FBorderStyle = bsSingle;
  // Plain pointers, unlike the two members above: destroying the view's fields frees its columns
  // and rows but not the image lists.
  TCustomImageList* FSmallImages = nullptr;
  TCustomImageList* FLargeImages = nullptr;
  bool FSyncing = false;
  Integer FTopIndex = 0;
};

// Adds no behaviour of its own; it inherits the constructors and gives the list view its concrete
// class name.
class TListView : public TCustomListView {
  VX_CLASS(TListView, TCustomListView)
  using TCustomListView::TCustomListView;
};

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateMode { dmComboBox, dmUpDown };
enum TDTDateFormat { dfShort, dfLong };

class TDateTimePicker : public TWinControl {
  VX_CLASS(TDateTimePicker, TWinControl)
  explicit TDateTimePicker(TComponent* AOwner);
  ~TDateTimePicker() override;

  // Day and time share one number. For example 2.75 is day 2 at 18:00, because 0.75 of 24 hours is
  // 18 hours; the date part is 2 and the time part 0.75.
  TDateTime DateTime() const;
  void SetDateTime(TDateTime Value);
  // The date part (whole days) and the time part (the fraction).
  TDateTime Date() const;
  void SetDate(TDateTime Value);
  TDateTime Time() const;
  void SetTime(TDateTime Value);
  TDateTimeKind Kind() const noexcept { return FKind; }
  void SetKind(TDateTimeKind Value);
  TDTDateMode DateMode() const noexcept { return FDateMode; }
  void SetDateMode(TDTDateMode Value);
  TDTDateFormat DateFormat() const noexcept { return FDateFormat; }
  void SetDateFormat(TDTDateFormat Value);
  // A display format in the class library's letters (empty: the settings').
  const AnsiString& Format() const noexcept { return FFormat; }
  void SetFormat(const AnsiString& Value);
  bool ShowCheckbox() const noexcept { return FShowCheckbox; }
  void SetShowCheckbox(bool Value) noexcept { FShowCheckbox = Value; }
  bool Checked() const noexcept { return FChecked; }
  // Changes the stored flag without raising an event or repainting.
  void SetChecked(bool Value) noexcept { FChecked = Value; }
  // Whether the calendar is open.
  bool DroppedDown() const;

  TNotifyEvent OnChange;
  TNotifyEvent OnCloseUp;
  TNotifyEvent OnDropDown;

protected:
  void CreateWindowHandle(const TCreateParams& Params) override;
  void SaveWindowState() override;
  void CreateParams(TCreateParams& Params) override;

private:
  void ApplyFormat();
  TDateTime FDateTime = 0;
  TDateTimeKind FKind = dtkDate;
  TDTDateMode FDateMode = dmComboBox;
  TDTDateFormat FDateFormat = dfShort;
  AnsiString FFormat;
  bool FShowCheckbox = false;
  // Starts true while FShowCheckbox starts false, so a picker without a check box counts as
  // checked.
  bool FChecked = true;
  bool FSyncing = false;
};

enum TUDAlignButton { udLeft, udRight };
enum TUDOrientation { udHorizontal, udVertical };
enum TUDBtnType { btNext, btPrev };
// Tells an OnChangingEx handler which way the position is about to move; updNone covers a change
// with no direction.
enum TUpDownDirection { updNone, updUp, updDown };
using TUDClickEvent = std::function<void(TObject* Sender, TUDBtnType Button)>;
using TUDChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;
using TUDChangingEventEx =
    std::function<void(TObject* Sender, bool& AllowChange, SmallInt NewValue, TUpDownDirection Direction)>;

// Two arrow buttons that step a position between Min and Max; held down
// they repeat (first after 400 ms, then every 100 ms of the layer clock).
class TUpDown : public TCustomControl {
  VX_CLASS(TUpDown, TCustomControl)
  explicit TUpDown(TComponent* AOwner);
  ~TUpDown() override;

  SmallInt Min() const noexcept { return FMin; }
  void SetMin(SmallInt Value);
  SmallInt Max() const noexcept { return FMax; }
  void SetMax(SmallInt Value);
  // Position and limits are 16-bit, so they can hold -32768 to 32767 and no range can go beyond
  // that.
  SmallInt Position() const noexcept { return FPosition; }
  void SetPosition(SmallInt Value);
  Integer Increment() const noexcept { return FIncrement; }
  void SetIncrement(Integer Value) noexcept { FIncrement = Value; }
  TUDOrientation Orientation() const noexcept { return FOrientation; }
  void SetOrientation(TUDOrientation Value);
  bool Wrap() const noexcept { return FWrap; }
  void SetWrap(bool Value) noexcept { FWrap = Value; }
  bool ArrowKeys() const noexcept { return FArrowKeys; }
  void SetArrowKeys(bool Value) noexcept { FArrowKeys = Value; }
  // The control whose text shows the position.
  TWinControl* Associate() const noexcept { return FAssociate; }
  void SetAssociate(TWinControl* Value);
  // Which button is held down now.
  bool Pressed(TUDBtnType Button) const noexcept { return FPressed && FPressedButton == Button; }

  TUDClickEvent OnClick;
  // The handler receives AllowChange by reference and can set it to false to refuse the step.
  // OnChangingEx offers the same veto and also passes the new value and the direction.
  TUDChangingEvent OnChanging;
  TUDChangingEventEx OnChangingEx;

  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void WndProc(TMessage& Message) override;
  virtual void DoClick(TUDBtnType Button);

private:
  void Step(TUDBtnType Button);
  void UpdateAssociate();
  SmallInt FMin = 0;
  SmallInt FMax = 100;
  SmallInt FPosition = 0;
  // Wider than the position it is added to: 32000 plus an increment of 1000 gives 33000, which no
  // SmallInt can hold. Such a sum has to stay an Integer until it has been limited.
  Integer FIncrement = 1;
  TUDOrientation FOrientation = udVertical;
  bool FWrap = false;
  bool FArrowKeys = true;
  TWinControl* FAssociate = nullptr;
  bool FPressed = false;
  // Has meaning only while FPressed is true. Its initial btNext does not make a button look held,
  // because Pressed tests both fields.
  TUDBtnType FPressedButton = btNext;
};

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

// WM_USER is 1024, so these are messages 1049 and 1050. They lie in the range that each window
// class defines for itself and mean this only when sent to a track bar.
constexpr Cardinal TBM_GETTHUMBRECT = WM_USER + 25, TBM_GETCHANNELRECT = WM_USER + 26;

class TTrackBar : public TWinControl {
  VX_CLASS(TTrackBar, TWinControl)
  explicit TTrackBar(TComponent* AOwner);
  ~TTrackBar() override;

  Integer Min() const noexcept { return FMin; }
  void SetMin(Integer Value);
  Integer Max() const noexcept { return FMax; }
  void SetMax(Integer Value);
  Integer Position() const noexcept { return FPosition; }
  void SetPosition(Integer Value);
  TTrackBarOrientation Orientation() const noexcept { return FOrientation; }
  void SetOrientation(TTrackBarOrientation Value);
  Integer Frequency() const noexcept { return FFrequency; }
  void SetFrequency(Integer Value);
  Integer LineSize() const noexcept { return FLineSize; }
  void SetLineSize(Integer Value);
  Integer PageSize() const noexcept { return FPageSize; }
  void SetPageSize(Integer Value);
  TTickMark TickMarks() const noexcept { return FTickMarks; }
  void SetTickMarks(TTickMark Value);
  TTickStyle TickStyle() const noexcept { return FTickStyle; }
  void SetTickStyle(TTickStyle Value);
  Integer ThumbLength() const noexcept { return FThumbLength; }
  // Stores the length without applying it or repainting, unlike the setters that are defined out
  // of line.
  void SetThumbLength(Integer Value) noexcept { FThumbLength = Value; }
  // The channel the thumb runs in and the thumb, in client coordinates.
  TRect ChannelRect() const;
  TRect ThumbRect() const;

  TNotifyEvent OnChange;

protected:
  void CreateWindowHandle(const TCreateParams& Params) override;
  void DefaultHandler(TMessage& Message) override;
  virtual void Changed();

private:
  void Apply();
  Integer FMin = 0;
  Integer FMax = 10;
  Integer FPosition = 0;
  TTrackBarOrientation FOrientation = trHorizontal;
  Integer FFrequency = 1;
  Integer FLineSize = 1;
  Integer FPageSize = 2;
  TTickMark FTickMarks = tmBottomRight;
  TTickStyle FTickStyle = tsAuto;
  Integer FThumbLength = 20;
  bool FSyncing = false;
};

class TPageControl;

// One page of a page control: a container shown while it is the active page.
class TTabSheet : public TCustomControl {
  VX_CLASS(TTabSheet, TCustomControl)
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;

  TPageControl* PageControl() const noexcept { return FPageControl; }
  // Adds the sheet to the control's pages (parenting it there), or takes it
  // out of its pages for nullptr.
  void SetPageControl(TPageControl* Value);
  // Its place among the pages, -1 without a control.
  Integer PageIndex() const;
  // A stored setting only. The page control draws no tabs, so the flag does not decide whether the
  // page itself shows.
  bool TabVisible() const noexcept { return FTabVisible; }
  void SetTabVisible(bool Value) noexcept { FTabVisible = Value; }

private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
};

// Pages stacked in one place: only the active page shows. Tabs are never
// drawn; the owner switches pages itself (wizards).
class TPageControl : public TCustomControl {
  VX_CLASS(TPageControl, TCustomControl)
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;

  Integer PageCount() const noexcept { return static_cast<Integer>(FPages.size()); }
  // Throws std::out_of_range when the index is negative or not below PageCount.
  TTabSheet* Pages(Integer Index) const { return FPages.at(static_cast<std::size_t>(Index)); }
  TTabSheet* ActivePage() const noexcept { return FActivePage; }
  // Shows the page (one of this control's) and hides the others; nullptr
  // hides all.
  void SetActivePage(TTabSheet* Page);
  Integer ActivePageIndex() const;
  void SetActivePageIndex(Integer Index);

  TNotifyEvent OnChange;

private:
  friend class TTabSheet;
  // Private, with TTabSheet as a friend: pages join and leave through TTabSheet::SetPageControl,
  // which keeps the sheet's FPageControl and this list in step.
  void AddPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  // Plain pointers without ownership. The sheets are parented to this control, and TWinControl's
  // destructor deletes its child controls.
  std::vector<TTabSheet*> FPages;
  // Null means that no page shows, which is also the state of a new control.
  TTabSheet* FActivePage = nullptr;
};
