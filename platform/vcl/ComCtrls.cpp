/*
 * Implements a list view, a date-time picker, an up-down, a track bar and a page control. The list
 * view, picker and track bar keep their values in fields and push them to an inner Qt widget once
 * the window exists; Qt signals bring user changes back. Their FSyncing flag is set while code
 * writes to the widget, so the signal handlers do not report those writes as user input. The
 * up-down paints itself and steps on mouse, timer and arrow keys, and the page control shows one
 * of its sheets at a time.
 */
#include "platform/vcl/ComCtrls.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Private.h"
#include "platform/vcl/WinApi.h"

using vcl::FromQString;
using vcl::ToQString;

// ---- list view ------------------------------------------------------------------

void TListColumn::SetCaption(const WideString& Value) {
  FCaption = Value;
  // Caption and width belong to the header, so refreshing the columns is enough. FOwner is null
  // until TListColumns::Add sets it.
  if (FOwner != nullptr) FOwner->SyncColumns();
}
void TListColumn::SetWidth(Integer Value) {
  FWidth = Value;
  if (FOwner != nullptr) FOwner->SyncColumns();
}
void TListColumn::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  // Alignment is stored in each row's cells, so the rows have to be built again.
  if (FOwner != nullptr) FOwner->Rebuild();
}

TListColumn* TListColumns::Add() {
  auto c = std::make_unique<TListColumn>();
  c->FOwner = FOwner;
  // Read before the push, so the first column gets index 0.
  c->FIndex = Count();
  FColumns.push_back(std::move(c));
  FOwner->Rebuild();
  return FColumns.back().get();
}

void TListColumns::Clear() {
  FColumns.clear();
  FOwner->Rebuild();
}

TListItem::TListItem(TListItems* Owner) : FOwner(Owner), FSubItems(std::make_unique<TWideStringList>()) {
  // Editing the sub-item list directly thus refreshes the view like any other item change, and is
  // held back by an update block in the same way.
  FSubItems->OnChange = [this](TObject*) { FOwner->Changed(); };
}

void TListItem::SetCaption(const WideString& Value) {
  FCaption = Value;
  FOwner->Changed();
}
void TListItem::SetImageIndex(Integer Value) {
  FImageIndex = Value;
  FOwner->Changed();
}
void TListItem::SetChecked(bool Value) {
  FChecked = Value;
  FOwner->Changed();
}
Integer TListItem::Index() const { return FOwner->IndexOf(this); }

namespace {
// Null while there is no window or the inner widget is gone; callers then work on the stored
// fields alone.
QTreeWidget* TreeOf(const TWinControl* C) {
  return C->WindowImpl() != nullptr ? qobject_cast<QTreeWidget*>(C->WindowImpl()->Inner.data()) : nullptr;
}
}  // namespace

bool TListItem::Selected() const { return FSelected; }

void TListItem::SetSelected(bool Value) {
  // An unchanged value raises no event, which lets TCustomListView::SetSelected clear all other
  // items without reporting those that were not selected.
  if (FSelected == Value) return;
  FSelected = Value;
  TCustomListView* lv = FOwner->Owner();
  if (QTreeWidget* t = TreeOf(lv)) {
    // Keeps SelectionChanged from running for this change; OnSelectItem is raised once, below,
    // also when there is no window.
    lv->FSyncing = true;
    if (QTreeWidgetItem* qi = t->topLevelItem(Index())) qi->setSelected(Value);
    lv->FSyncing = false;
  }
  if (lv->OnSelectItem) lv->OnSelectItem(lv, this, Value);
}

bool TListItem::Focused() const {
  if (QTreeWidget* t = TreeOf(FOwner->Owner())) return t->currentItem() == t->topLevelItem(Index());
  return false;
}

void TListItem::MakeVisible(bool) {
  if (QTreeWidget* t = TreeOf(FOwner->Owner()))
    if (QTreeWidgetItem* qi = t->topLevelItem(Index())) t->scrollToItem(qi);
}

TRect TListItem::DisplayRect() const {
  if (QTreeWidget* t = TreeOf(FOwner->Owner()))
    if (QTreeWidgetItem* qi = t->topLevelItem(Index())) {
      QRect r = t->visualItemRect(qi);
      // Qt gives the rectangle relative to the viewport; the shift makes it relative to the tree
      // widget, header included. GetItemAt does the reverse.
      r.translate(t->viewport()->pos());
      return vcl::FromQRect(r);
    }
  return {};
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(Integer Index) {
  // An index out of range is moved to the nearest end, not refused: with 3 items, -1 inserts at 0
  // and 10 appends at 3.
  Index = std::clamp<Integer>(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, std::make_unique<TListItem>(this));
  Changed();
  // The list holds pointers, so the returned item keeps its address when later inserts move the
  // entries.
  return FItems[static_cast<std::size_t>(Index)].get();
}

void TListItems::Delete(Integer Index) {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TListItems::Clear() {
  FItems.clear();
  Changed();
}

// Searches by address, so an item's index always follows the current order; the cost grows with
// the list.
Integer TListItems::IndexOf(const TListItem* Item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return static_cast<Integer>(i);
  return -1;
}

void TListItems::EndUpdate() {
  // Blocks nest: of two open ones, the inner end lowers the count from 2 to 1 and the outer one to
  // 0, which rebuilds once. A call with no open block does nothing.
  if (FUpdate > 0 && --FUpdate == 0) Changed();
}

void TListItems::Changed() {
  // Each change outside an update block rebuilds all rows, so bulk loads belong inside one.
  if (FUpdate == 0) FOwner->Rebuild();
}

TCustomListView::TCustomListView(TComponent* AOwner)
    : TWinControl(AOwner),
      FColumns(std::make_unique<TListColumns>(this)),
      FItems(std::make_unique<TListItems>(this)) {
  FTabStop = true;
  FControlStyle = FControlStyle - csClickEvents;
  SetBounds(0, 0, 250, 150);
  SetColor(clWindow);
}

TCustomListView::~TCustomListView() { Destroying(); }

void TCustomListView::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.Style |= WS_TABSTOP;
  if (FBorderStyle == bsSingle) Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListView::CreateWindowHandle(const TCreateParams& Params) {
  TWinControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  // The base call has to come first, since it sets up the outer widget that becomes the tree's
  // parent. The tree is attached and connected before Rebuild fills it from the stored items.
  auto* t = new vcl::NativeScroll<QTreeWidget>(impl, impl->Outer.data());
  t->setFrameShape(QFrame::NoFrame);
  t->setRootIsDecorated(false);
  t->setUniformRowHeights(true);
  // With scrolling by item, the scroll bar's value is a row number; FTopIndex, TopItem and Scroll
  // depend on that.
  t->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  t->setAllColumnsShowFocus(true);
  vcl::AttachInner(*impl, t);
  QObject::connect(t, &QTreeWidget::itemSelectionChanged, [this] {
    if (!FSyncing) vcl::Guarded([this] { SelectionChanged(); });
  });
  QObject::connect(t, &QTreeWidget::itemChanged, [this](QTreeWidgetItem* Item, int Column) {
    // Column 0 holds the check box; changes in other columns say nothing about it.
    if (FSyncing || Column != 0) return;
    QTreeWidget* tree = TreeOf(this);
    const int i = tree->indexOfTopLevelItem(Item);
    // The field is written directly because SetChecked would rebuild the tree, deleting the very
    // item whose signal is being handled.
    if (i >= 0 && i < FItems->Count()) FItems->Item(i)->FChecked = Item->checkState(0) == Qt::Checked;
  });
  QObject::connect(t->header(), &QHeaderView::sectionClicked, [this](int Section) {
    // The view without columns still has one Qt section, so section 0 is tested against the count
    // before it is looked up.
    if (OnColumnClick && Section < FColumns->Count())
      vcl::Guarded([&] { OnColumnClick(this, FColumns->Items(Section)); });
  });
  QObject::connect(t->verticalScrollBar(), &QScrollBar::valueChanged, [this](int V) {
    FTopIndex = V;
    vcl::Guarded([this] { Perform(WM_VSCROLL, SB_THUMBPOSITION, 0); });
  });
  Rebuild();
}

void TCustomListView::SyncColumns() {
  QTreeWidget* t = TreeOf(this);
  if (t == nullptr) return;
  // Any other style, or a report without columns, becomes a single column without a header,
  // showing just the captions.
  if (FViewStyle == vsReport && FColumns->Count() > 0) {
    QStringList labels;
    for (Integer i = 0; i < FColumns->Count(); ++i) labels << ToQString(FColumns->Items(i)->Caption());
    t->setColumnCount(FColumns->Count());
    t->setHeaderLabels(labels);
    for (Integer i = 0; i < FColumns->Count(); ++i) t->setColumnWidth(i, FColumns->Items(i)->Width());
    t->setHeaderHidden(!FShowColumnHeaders);
  } else {
    t->setColumnCount(1);
    t->setHeaderHidden(true);
  }
}

// Recreates all tree rows from the items, so the fields decide and the tree is a copy. Row i of
// the tree must stay item i of the list, as the lookups by index rely on it. Without a window
// nothing happens; CreateWindowHandle calls this again later.
void TCustomListView::Rebuild() {
  QTreeWidget* t = TreeOf(this);
  if (t == nullptr) return;
  // Clearing and refilling emits selection and item signals; unflagged, they would overwrite the
  // stored selection with that of a half-built tree.
  FSyncing = true;
  SyncColumns();
  t->setSelectionMode(FMultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  t->setSelectionBehavior(FRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  t->clear();
  const Integer columns = t->columnCount();
  for (Integer i = 0; i < FItems->Count(); ++i) {
    TListItem* item = FItems->Item(i);
    auto* qi = new QTreeWidgetItem();
    qi->setText(0, ToQString(item->Caption()));
    // Column 0 is the caption, so column c shows sub-item c - 1. Sub-items beyond the last column
    // are not shown, and missing ones leave the cell empty.
    for (Integer c = 1; c < columns && c - 1 < item->SubItems()->Count(); ++c)
      qi->setText(c, ToQString(item->SubItems()->Get(c - 1)));
    for (Integer c = 0; c < columns && c < FColumns->Count(); ++c) {
      const TAlignment a = FColumns->Items(c)->Alignment();
      qi->setTextAlignment(c, Qt::AlignVCenter | (a == taRightJustify ? Qt::AlignRight
                                                  : a == taCenter     ? Qt::AlignHCenter
                                                                      : Qt::AlignLeft));
    }
    // A Qt item shows a box once it has a check state, so without FCheckboxes none is set.
    if (FCheckboxes) qi->setCheckState(0, item->Checked() ? Qt::Checked : Qt::Unchecked);
    if (FSmallImages != nullptr && item->ImageIndex() >= 0) qi->setIcon(0, vcl::ImageListIcon(FSmallImages, item->ImageIndex()));
    t->addTopLevelItem(qi);
    // Has to follow addTopLevelItem: Qt ignores a selection on an item that is in no tree.
    qi->setSelected(item->FSelected);
  }
  t->verticalScrollBar()->setValue(FTopIndex);
  FSyncing = false;
  // Raised after the flag is cleared and for each completed rebuild, including those caused by a
  // property such as RowSelect.
  if (OnChange) vcl::Guarded([this] { OnChange(this); });
}

// Finds what the user changed by comparing the tree's selection with the stored flags. All flags
// are updated before the first event, so a handler already sees the final selection. Moving from
// row 2 to row 5 reports item 2 as deselected and then item 5 as selected.
void TCustomListView::SelectionChanged() {
  QTreeWidget* t = TreeOf(this);
  if (t == nullptr) return;
  // Deselections first, then selections, as the platform reports them.
  std::vector<TListItem*> on, off;
  for (Integer i = 0; i < FItems->Count() && i < t->topLevelItemCount(); ++i) {
    TListItem* item = FItems->Item(i);
    const bool sel = t->topLevelItem(i)->isSelected();
    if (sel != item->FSelected) {
      item->FSelected = sel;
      (sel ? on : off).push_back(item);
    }
  }
  for (TListItem* i : off)
    if (OnSelectItem) OnSelectItem(this, i, false);
  for (TListItem* i : on)
    if (OnSelectItem) OnSelectItem(this, i, true);
}

void TCustomListView::SaveWindowState() {
  if (QTreeWidget* t = TreeOf(this)) FTopIndex = t->verticalScrollBar()->value();
}

void TCustomListView::SetViewStyle(TViewStyle Value) {
  FViewStyle = Value;
  Rebuild();
}
void TCustomListView::SetRowSelect(bool Value) {
  FRowSelect = Value;
  Rebuild();
}
void TCustomListView::SetMultiSelect(bool Value) {
  FMultiSelect = Value;
  Rebuild();
}
void TCustomListView::SetCheckboxes(bool Value) {
  FCheckboxes = Value;
  Rebuild();
}
void TCustomListView::SetShowColumnHeaders(bool Value) {
  FShowColumnHeaders = Value;
  SyncColumns();
}
void TCustomListView::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  // The border is an extended window style set in CreateParams, so it takes a new window to change
  // it.
  RecreateWnd();
}
void TCustomListView::SetSmallImages(TCustomImageList* Value) {
  // The old list is released before the new one is registered; the notification lets this view
  // drop its pointer when the list is destroyed.
  if (FSmallImages != nullptr) FSmallImages->RemoveFreeNotification(this);
  FSmallImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  Rebuild();
}

void TCustomListView::Notification(TComponent* AComponent, TOperation Operation) {
  TWinControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FSmallImages) FSmallImages = nullptr;
  if (AComponent == FLargeImages) FLargeImages = nullptr;
}

TListItem* TCustomListView::Selected() const {
  // The first selected item in list order, which with multiple selection need not be the one
  // clicked last.
  for (Integer i = 0; i < FItems->Count(); ++i)
    if (FItems->Item(i)->FSelected) return FItems->Item(i);
  return nullptr;
}

void TCustomListView::SetSelected(TListItem* Item) {
  // The others are cleared first, so deselections are reported before the selection. A null Item
  // leaves nothing selected.
  for (Integer i = 0; i < FItems->Count(); ++i)
    if (FItems->Item(i) != Item) FItems->Item(i)->SetSelected(false);
  if (Item != nullptr) {
    Item->SetSelected(true);
    if (QTreeWidget* t = TreeOf(this)) {
      FSyncing = true;
      // Makes the row current as well, so that keyboard movement starts there.
      t->setCurrentItem(t->topLevelItem(Item->Index()));
      FSyncing = false;
    }
  }
}

Integer TCustomListView::ItemIndex() const {
  TListItem* s = Selected();
  return s != nullptr ? s->Index() : -1;
}

void TCustomListView::SetItemIndex(Integer Value) {
  // An index out of range, such as -1, clears the selection.
  SetSelected(Value >= 0 && Value < FItems->Count() ? FItems->Item(Value) : nullptr);
}

Integer TCustomListView::SelCount() const {
  Integer n = 0;
  for (Integer i = 0; i < FItems->Count(); ++i)
    if (FItems->Item(i)->FSelected) ++n;
  return n;
}

TListItem* TCustomListView::ItemFocused() const {
  if (QTreeWidget* t = TreeOf(this)) {
    // No current item gives index -1 and so a null result.
    const int i = t->indexOfTopLevelItem(t->currentItem());
    if (i >= 0 && i < FItems->Count()) return FItems->Item(i);
  }
  return nullptr;
}

TListItem* TCustomListView::TopItem() const {
  const Integer i = TreeOf(this) != nullptr ? TreeOf(this)->verticalScrollBar()->value() : FTopIndex;
  return i >= 0 && i < FItems->Count() ? FItems->Item(i) : nullptr;
}

TListItem* TCustomListView::GetItemAt(Integer X, Integer Y) const {
  QTreeWidget* t = TreeOf(this);
  if (t == nullptr) return nullptr;
  // X and Y count from the tree widget's corner, but itemAt expects viewport coordinates.
  const QPoint p = t->viewport()->mapFrom(t, QPoint(X, Y));
  const int i = t->indexOfTopLevelItem(t->itemAt(p));
  return i >= 0 && i < FItems->Count() ? FItems->Item(i) : nullptr;
}

void TCustomListView::Scroll(Integer DX, Integer DY) {
  QTreeWidget* t = TreeOf(this);
  if (t == nullptr) return;
  // DY is in pixels while the vertical bar counts rows, so it is divided by the height of the
  // first row. With rows of 17, a DY of 40 moves 2 rows and one of 10 moves none. An empty list
  // uses 16 so that there is a divisor.
  const int rowHeight = t->topLevelItemCount() > 0 ? std::max(1, t->visualItemRect(t->topLevelItem(0)).height()) : 16;
  t->verticalScrollBar()->setValue(t->verticalScrollBar()->value() + DY / rowHeight);
  t->horizontalScrollBar()->setValue(t->horizontalScrollBar()->value() + DX);
}

void TCustomListView::DefaultHandler(TMessage& M) {
  if (vcl::RunNativeDefault(M)) return;
  if (M.Msg == WM_GETDLGCODE) {
    // Asks for arrow keys and characters, so they reach the list instead of moving the focus in a
    // dialog.
    M.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
    return;
  }
  TWinControl::DefaultHandler(M);
}

// ---- date-time picker -----------------------------------------------------------

namespace {

QDateTime ToQDateTime(TDateTime D) {
  Word y, m, d, h, n, s, ms;
  DecodeDate(D, y, m, d);
  DecodeTime(D, h, n, s, ms);
  return QDateTime(QDate(y, m, d), QTime(h, n, s, ms));
}

TDateTime FromQDateTime(const QDateTime& Q) {
  const QDate d = Q.date();
  const QTime t = Q.time();
  // A TDateTime counts days, with the time of day as the fraction, so the two parts are simply
  // added.
  return EncodeDate(static_cast<Word>(d.year()), static_cast<Word>(d.month()), static_cast<Word>(d.day())) +
         EncodeTime(static_cast<Word>(t.hour()), static_cast<Word>(t.minute()), static_cast<Word>(t.second()),
                    static_cast<Word>(t.msec()));
}

// The class library's date letters ("m" month, "n" minutes) as the
// platform's display format.
QString DisplayFormat(const AnsiString& F, bool Time) {
  // Translates letter by letter. As a date format "mm/dd/yyyy" becomes "MM/dd/yyyy" with the set
  // date separator; as a time format "hh:nn:ss" becomes "hh:mm:ss".
  QString out;
  for (std::size_t i = 0; i < F.size(); ++i) {
    const char c = F[i];
    if (c == 'm' || c == 'M') {
      // In Qt's formats "M" is the month and "m" the minute, so the kind of picker decides what
      // this letter means.
      out += Time ? QLatin1Char('m') : QLatin1Char('M');
    } else if (c == 'n' || c == 'N') {
      out += QLatin1Char('m');
    } else if (c == 'y' || c == 'Y') {
      out += QLatin1Char('y');
    } else if (c == 'd' || c == 'D') {
      out += QLatin1Char('d');
    } else if (c == 'h' || c == 'H') {
      out += QLatin1Char('h');
    } else if (c == 's' || c == 'S') {
      out += QLatin1Char('s');
    } else if (F.compare(i, 5, "AM/PM") == 0 || F.compare(i, 4, "AMPM") == 0) {
      out += QStringLiteral("AP");
      // One less than the length of the match, as the loop adds the last step itself.
      i += F.compare(i, 5, "AM/PM") == 0 ? 4 : 3;
    } else if (c == '/') {
      out += QString::fromStdString(FormatSettings.DateSeparator == 0 ? std::string("/") : std::string(1, FormatSettings.DateSeparator));
    } else {
      out += QChar(c);
    }
  }
  return out;
}

QDateTimeEdit* PickerOf(const TWinControl* C) {
  return C->WindowImpl() != nullptr ? qobject_cast<QDateTimeEdit*>(C->WindowImpl()->Inner.data()) : nullptr;
}

}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner) {
  FDateTime = Now();
  FTabStop = true;
  FControlStyle = FControlStyle - csClickEvents - csSetCaption;
  SetBounds(0, 0, 186, 21);
  SetColor(clWindow);
}

TDateTimePicker::~TDateTimePicker() { Destroying(); }

void TDateTimePicker::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.Style |= WS_TABSTOP;
  Params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TDateTimePicker::CreateWindowHandle(const TCreateParams& Params) {
  TWinControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* w = new vcl::Native<QDateTimeEdit>(impl, impl->Outer.data());
  w->setFrame(false);
  vcl::AttachInner(*impl, w);
  // The widget gets its format and value before the signal is connected, so opening the window
  // does not raise OnChange.
  ApplyFormat();
  QObject::connect(w, &QDateTimeEdit::dateTimeChanged, [this](const QDateTime& Value) {
    if (FSyncing) return;
    FDateTime = FromQDateTime(Value);
    vcl::Guarded([this] {
      if (OnChange) OnChange(this);
    });
  });
}

// Brings format, popup and value to the widget together; the property setters all end here. An
// explicit FFormat wins over the formats from FormatSettings.
void TDateTimePicker::ApplyFormat() {
  QDateTimeEdit* w = PickerOf(this);
  if (w == nullptr) return;
  FSyncing = true;
  const bool time = FKind == dtkTime;
  AnsiString f = FFormat;
  if (f.empty())
    f = time ? FormatSettings.LongTimeFormat
             : (FDateFormat == dfLong ? FormatSettings.LongDateFormat : FormatSettings.ShortDateFormat);
  w->setDisplayFormat(DisplayFormat(f, time));
  // The calendar is offered for dates alone, and not when the date mode asks for something other
  // than a combo box.
  w->setCalendarPopup(!time && FDateMode == dmComboBox);
  w->setDateTime(ToQDateTime(FDateTime));
  FSyncing = false;
}

void TDateTimePicker::SaveWindowState() {
  // Keeps the widget's value in the field, from which ApplyFormat fills a new widget.
  if (QDateTimeEdit* w = PickerOf(this)) FDateTime = FromQDateTime(w->dateTime());
}

TDateTime TDateTimePicker::DateTime() const {
  // With a window the widget's value counts; the field is the answer without one.
  if (QDateTimeEdit* w = PickerOf(this)) return FromQDateTime(w->dateTime());
  return FDateTime;
}

void TDateTimePicker::SetDateTime(TDateTime Value) {
  FDateTime = Value;
  if (QDateTimeEdit* w = PickerOf(this)) {
    // A value set by code does not raise OnChange.
    FSyncing = true;
    w->setDateTime(ToQDateTime(Value));
    FSyncing = false;
  }
}

// These four split the value at the day boundary. With 45000.75 stored, Date gives 45000 and Time
// 0.75; SetDate(45001.2) then stores 45001.75, and SetTime(0.25) would store 45000.25.
TDateTime TDateTimePicker::Date() const { return std::floor(DateTime()); }
void TDateTimePicker::SetDate(TDateTime Value) { SetDateTime(std::floor(Value) + (DateTime() - std::floor(DateTime()))); }
TDateTime TDateTimePicker::Time() const { return DateTime() - std::floor(DateTime()); }
void TDateTimePicker::SetTime(TDateTime Value) { SetDateTime(std::floor(DateTime()) + (Value - std::floor(Value))); }

void TDateTimePicker::SetKind(TDateTimeKind Value) {
  FKind = Value;
  ApplyFormat();
}
void TDateTimePicker::SetDateMode(TDTDateMode Value) {
  FDateMode = Value;
  ApplyFormat();
}
void TDateTimePicker::SetDateFormat(TDTDateFormat Value) {
  FDateFormat = Value;
  ApplyFormat();
}
void TDateTimePicker::SetFormat(const AnsiString& Value) {
  FFormat = Value;
  ApplyFormat();
}

bool TDateTimePicker::DroppedDown() const {
  QDateTimeEdit* w = PickerOf(this);
  // The calendar counts as open when its top-level window is visible and is not the window the
  // picker itself sits in.
  return w != nullptr && w->calendarPopup() && w->calendarWidget() != nullptr &&
         w->calendarWidget()->window()->isVisible() && w->calendarWidget()->window() != w->window();
}

// ---- up-down ---------------------------------------------------------------------

namespace {
// The same number starts, stops and recognises the timer in WndProc.
constexpr NativeUInt kRepeatTimer = 1;
}

TUpDown::TUpDown(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 17, 25);
  FControlStyle = FControlStyle - csClickEvents - csDoubleClicks;
  SetParentColor(true);
}

TUpDown::~TUpDown() { Destroying(); }

void TUpDown::SetMin(SmallInt Value) {
  FMin = Value;
  // A limit that passes the position pulls it along, which also updates the associate's text.
  if (FPosition < FMin) SetPosition(FMin);
  Invalidate();
}
void TUpDown::SetMax(SmallInt Value) {
  FMax = Value;
  if (FPosition > FMax) SetPosition(FMax);
  Invalidate();
}
void TUpDown::SetPosition(SmallInt Value) {
  // std::clamp needs its lower bound first, so the limits are sorted in case Min is above Max. No
  // click event is raised here; that is left to Step.
  Value = std::clamp(Value, std::min(FMin, FMax), std::max(FMin, FMax));
  FPosition = Value;
  UpdateAssociate();
  Invalidate();
}
void TUpDown::SetOrientation(TUDOrientation Value) {
  FOrientation = Value;
  Invalidate();
}

void TUpDown::SetAssociate(TWinControl* Value) {
  if (FAssociate != nullptr) FAssociate->RemoveFreeNotification(this);
  FAssociate = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  // The associate's text is replaced by the position right away.
  UpdateAssociate();
}

void TUpDown::UpdateAssociate() {
  if (FAssociate != nullptr) FAssociate->SetText(vcl::FromQString(QString::number(FPosition)));
}

void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FAssociate) FAssociate = nullptr;
}

// One step from a button press, a timer tick or an arrow key. With position 98, increment 5 and a
// maximum of 100, the result 103 becomes 100, or FMin when wrapping.
void TUpDown::Step(TUDBtnType Button) {
  // Computed as Integer, since 32767 + 1 does not fit the SmallInt position; the limits are
  // applied before the value is narrowed.
  Integer next = FPosition + (Button == btNext ? FIncrement : -FIncrement);
  if (next > FMax) next = FWrap ? FMin : FMax;
  if (next < FMin) next = FWrap ? FMax : FMin;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  // Both events share one flag, so this handler can also reverse what OnChanging decided; it sees
  // the value after limiting or wrapping.
  if (OnChangingEx) OnChangingEx(this, allow, static_cast<SmallInt>(next), Button == btNext ? updUp : updDown);
  if (!allow) return;
  SetPosition(static_cast<SmallInt>(next));
  // Comes after SetPosition, so an OnClick handler reads the new position.
  DoClick(Button);
}

void TUpDown::DoClick(TUDBtnType Button) {
  if (OnClick) OnClick(this, Button);
}

void TUpDown::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled()) return;
  // The first half (top or left) steps towards larger values when vertical.
  const bool first = FOrientation == udVertical ? Y < Height() / 2 : X < Width() / 2;
  // A horizontal control is the other way round: its left half steps down and its right half up.
  // Paint must keep the same assignment.
  FPressedButton = FOrientation == udVertical ? (first ? btNext : btPrev) : (first ? btPrev : btNext);
  FPressed = true;
  Invalidate();
  Step(FPressedButton);
  // The first wait is 400 and WndProc then restarts the timer with 100, so a short click gives one
  // step while holding the button repeats quickly.
  vcl::StartTimer(Handle(), kRepeatTimer, 400, nullptr);
}

void TUpDown::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FPressed = false;
  // Handle() is asked only when a window exists.
  if (HandleAllocated()) vcl::StopTimer(Handle(), kRepeatTimer);
  Invalidate();
}

void TUpDown::WndProc(TMessage& M) {
  if (M.Msg == WM_TIMER && M.WParam == kRepeatTimer) {
    // A tick that arrives after the release must not step; it just stops the timer.
    if (FPressed) {
      Step(FPressedButton);
      vcl::StartTimer(Handle(), kRepeatTimer, 100, nullptr);
    } else {
      vcl::StopTimer(Handle(), kRepeatTimer);
    }
    return;
  }
  if (M.Msg == WM_KEYDOWN && FArrowKeys) {
    const Word key = static_cast<Word>(M.WParam);
    if (key == VK_UP || key == VK_RIGHT) {
      Step(btNext);
      // Handled keys end here and do not reach the base class.
      return;
    }
    if (key == VK_DOWN || key == VK_LEFT) {
      Step(btPrev);
      return;
    }
  }
  TCustomControl::WndProc(M);
}

void TUpDown::Paint() {
  TCanvas* c = Canvas();
  const bool vertical = FOrientation == udVertical;
  const TRect a = vertical ? TRect{0, 0, Width(), Height() / 2} : TRect{0, 0, Width() / 2, Height()};
  const TRect b = vertical ? TRect{0, Height() / 2, Width(), Height()} : TRect{Width() / 2, 0, Width(), Height()};
  // Draws one half. A pressed button swaps the highlight and shadow edges so that it looks sunken;
  // dir picks the arrow: 0 up, 1 down, 2 left, 3 right.
  auto button = [&](TRect r, bool down, Integer dir) {
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(r);
    c->Pen()->SetColor(down ? clBtnShadow : clBtnHighlight);
    c->MoveTo(r.Left, r.Bottom - 1);
    c->LineTo(r.Left, r.Top);
    c->LineTo(r.Right - 1, r.Top);
    c->Pen()->SetColor(down ? clBtnHighlight : clBtnShadow);
    c->LineTo(r.Right - 1, r.Bottom - 1);
    c->LineTo(r.Left - 1, r.Bottom - 1);
    const Integer cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
    c->Pen()->SetColor(Enabled() ? clBtnText : clGrayText);
    c->Brush()->SetColor(Enabled() ? clBtnText : clGrayText);
    switch (dir) {
      case 0: c->Polygon({{cx - 3, cy + 1}, {cx + 3, cy + 1}, {cx, cy - 2}}); break;
      case 1: c->Polygon({{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}}); break;
      case 2: c->Polygon({{cx + 1, cy - 3}, {cx + 1, cy + 3}, {cx - 2, cy}}); break;
      default: c->Polygon({{cx - 1, cy - 3}, {cx - 1, cy + 3}, {cx + 2, cy}}); break;
    }
  };
  if (vertical) {
    button(a, Pressed(btNext), 0);
    button(b, Pressed(btPrev), 1);
  } else {
    button(a, Pressed(btPrev), 2);
    button(b, Pressed(btNext), 3);
  }
}

// ---- track bar ---------------------------------------------------------------------

namespace {
QSlider* SliderOf(const TWinControl* C) {
  return C->WindowImpl() != nullptr ? qobject_cast<QSlider*>(C->WindowImpl()->Inner.data()) : nullptr;
}
}  // namespace

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
  FTabStop = true;
  FControlStyle = FControlStyle - csClickEvents - csSetCaption;
  SetBounds(0, 0, 150, 45);
}

TTrackBar::~TTrackBar() { Destroying(); }

void TTrackBar::CreateWindowHandle(const TCreateParams& Params) {
  TWinControl::CreateWindowHandle(Params);
  TWindowImpl* impl = WindowImpl();
  auto* w = new vcl::Native<QSlider>(impl, impl->Outer.data());
  vcl::AttachInner(*impl, w);
  // Filled before the signal is connected, so creating the window raises no OnChange.
  Apply();
  QObject::connect(w, &QSlider::valueChanged, [this](int V) {
    if (FSyncing) return;
    FPosition = V;
    vcl::Guarded([this] { Changed(); });
  });
}

// Writes all settings to the slider at once; the setters call it after changing their field.
// Without a window it does nothing and the fields wait for CreateWindowHandle.
void TTrackBar::Apply() {
  QSlider* w = SliderOf(this);
  if (w == nullptr) return;
  FSyncing = true;
  w->setOrientation(FOrientation == trHorizontal ? Qt::Horizontal : Qt::Vertical);
  // As on the class library's control, a vertical bar has its minimum at the
  // top.
  w->setInvertedAppearance(FOrientation == trVertical);
  // The range goes before the value, because Qt limits the value to the current range: position 50
  // set while the range is still 0 to 10 would end up as 10.
  w->setRange(FMin, FMax);
  w->setValue(FPosition);
  w->setSingleStep(FLineSize);
  w->setPageStep(FPageSize);
  w->setTickInterval(FFrequency);
  QSlider::TickPosition tp = QSlider::NoTicks;
  if (FTickStyle != tsNone) {
    if (FTickMarks == tmBoth)
      tp = QSlider::TicksBothSides;
    else if (FTickMarks == tmTopLeft)
      tp = QSlider::TicksAbove;
    else
      tp = QSlider::TicksBelow;
  }
  w->setTickPosition(tp);
  FSyncing = false;
}

void TTrackBar::SetMin(Integer Value) {
  FMin = Value;
  // The position follows the limit without an OnChange, unlike a change through SetPosition.
  if (FPosition < FMin) FPosition = FMin;
  Apply();
}
void TTrackBar::SetMax(Integer Value) {
  FMax = Value;
  if (FPosition > FMax) FPosition = FMax;
  Apply();
}
void TTrackBar::SetPosition(Integer Value) {
  Value = std::clamp(Value, std::min(FMin, FMax), std::max(FMin, FMax));
  // Setting the same position again raises nothing.
  if (Value == FPosition) return;
  FPosition = Value;
  Apply();
  // Apply mutes the slider's own signal, so the event is raised here, once, and also without a
  // window.
  Changed();
}
void TTrackBar::SetOrientation(TTrackBarOrientation Value) {
  FOrientation = Value;
  Apply();
}
void TTrackBar::SetFrequency(Integer Value) {
  FFrequency = Value;
  Apply();
}
void TTrackBar::SetLineSize(Integer Value) {
  FLineSize = Value;
  Apply();
}
void TTrackBar::SetPageSize(Integer Value) {
  FPageSize = Value;
  Apply();
}
void TTrackBar::SetTickMarks(TTickMark Value) {
  FTickMarks = Value;
  Apply();
}
void TTrackBar::SetTickStyle(TTickStyle Value) {
  FTickStyle = Value;
  Apply();
}

void TTrackBar::Changed() {
  if (OnChange) OnChange(this);
}

namespace {
TRect SliderPart(const TTrackBar* T, QStyle::SubControl Part) {
  QSlider* w = SliderOf(T);
  if (w == nullptr) return {};
  // Describes the slider to its style, which then computes the rectangle of the requested part.
  // Without a window the result is an empty rectangle.
  QStyleOptionSlider opt;
  opt.initFrom(w);
  opt.orientation = w->orientation();
  opt.minimum = w->minimum();
  opt.maximum = w->maximum();
  opt.sliderPosition = w->sliderPosition();
  opt.sliderValue = w->value();
  opt.tickPosition = w->tickPosition();
  opt.tickInterval = w->tickInterval();
  opt.subControls = QStyle::SC_All;
  return vcl::FromQRect(w->style()->subControlRect(QStyle::CC_Slider, &opt, Part, w));
}
}  // namespace

TRect TTrackBar::ChannelRect() const { return SliderPart(this, QStyle::SC_SliderGroove); }
TRect TTrackBar::ThumbRect() const { return SliderPart(this, QStyle::SC_SliderHandle); }

void TTrackBar::DefaultHandler(TMessage& M) {
  if (vcl::RunNativeDefault(M)) return;
  switch (M.Msg) {
    case TBM_GETCHANNELRECT:
      // LParam carries the address of the caller's TRect; zero means there is nowhere to write.
      if (M.LParam != 0) *reinterpret_cast<TRect*>(M.LParam) = ChannelRect();
      return;
    case TBM_GETTHUMBRECT:
      if (M.LParam != 0) *reinterpret_cast<TRect*>(M.LParam) = ThumbRect();
      return;
    case WM_GETDLGCODE:
      M.Result = DLGC_WANTARROWS;
      return;
    default: break;
  }
  TWinControl::DefaultHandler(M);
}

// ---- pages ---------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* AOwner) : TCustomControl(AOwner) {
  SetParentColor(true);
  // A sheet starts hidden and is shown when its page control makes it active.
  SetVisible(false);
}

TTabSheet::~TTabSheet() {
  // Leaves the page control first, so that FPages and FActivePage keep no pointer to a destroyed
  // sheet.
  if (FPageControl != nullptr) FPageControl->RemovePage(this);
  Destroying();
}

void TTabSheet::SetPageControl(TPageControl* Value) {
  if (Value == FPageControl) return;
  // A sheet belongs to one page control at a time, so it leaves the old one before joining the
  // new. Null just takes it out.
  if (FPageControl != nullptr) FPageControl->RemovePage(this);
  if (Value != nullptr) Value->AddPage(this);
}

Integer TTabSheet::PageIndex() const {
  if (FPageControl == nullptr) return -1;
  const auto& pages = FPageControl->FPages;
  // FPageControl is set exactly while the sheet is in FPages, so the search finds it. The index is
  // its current position and shifts when an earlier page is removed.
  return static_cast<Integer>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

TPageControl::TPageControl(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 289, 193);
  SetParentColor(true);
}

TPageControl::~TPageControl() {
  // The sheets' back pointers are cleared first; a sheet destroyed later would otherwise call
  // RemovePage on a control that is gone.
  for (TTabSheet* page : FPages) page->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
  Destroying();
}

void TPageControl::AddPage(TTabSheet* Page) {
  Page->FPageControl = this;
  FPages.push_back(Page);
  Page->SetParent(this);
  Page->SetAlign(alClient);
  // Adding does not activate: even the first page stays hidden until SetActivePage is called.
  Page->SetVisible(Page == FActivePage);
}

void TPageControl::RemovePage(TTabSheet* Page) {
  FPages.erase(std::remove(FPages.begin(), FPages.end(), Page), FPages.end());
  Page->FPageControl = nullptr;
  // Removing the active page leaves none active; no neighbour takes its place and OnChange is not
  // raised.
  if (FActivePage == Page) FActivePage = nullptr;
}

void TPageControl::SetActivePage(TTabSheet* Page) {
  // A sheet of another page control is ignored. Null is accepted and hides all pages.
  if (Page != nullptr && Page->FPageControl != this) return;
  if (Page == FActivePage) return;
  // Set before the visibility changes and the event, so code run by them already sees the new
  // page.
  FActivePage = Page;
  // The new page shows before the old one hides, so the area never flashes
  // empty.
  if (Page != nullptr) {
    Page->SetVisible(true);
    Page->BringToFront();
  }
  for (TTabSheet* page : FPages)
    if (page != Page) page->SetVisible(false);
  if (OnChange) OnChange(this);
}

Integer TPageControl::ActivePageIndex() const { return FActivePage != nullptr ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(Integer Index) {
  // An index out of range means no active page: with 3 pages, both -1 and 3 hide them all.
  SetActivePage(Index >= 0 && Index < PageCount() ? FPages[static_cast<std::size_t>(Index)] : nullptr);
}
