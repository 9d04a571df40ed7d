// The standard controls: labels, edits, memos, buttons, check boxes, radio
// buttons, group boxes, list boxes and combo boxes. The window controls are
// the platform's native ones; their messages take the usual path, so an
// override of WndProc sees and may swallow them.
#pragma once

#include <memory>

#include "platform/vcl/Controls.h"
#include "platform/vcl/WideStrings.h"

// A graphic control has no window of its own: it draws on its parent's surface and cannot take the
// focus, which is why FocusControl names a window control to stand in for it.
class TCustomLabel : public TGraphicControl {
  VX_CLASS(TCustomLabel, TGraphicControl)
  explicit TCustomLabel(TComponent* AOwner);

  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool Value);
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const noexcept { return FLayout; }
  void SetLayout(TTextLayout Value);
  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool Value);
  // With ShowAccelChar "&" marks an underlined letter and "&&" is one "&".
  bool ShowAccelChar() const noexcept { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  TWinControl* FocusControl() const noexcept { return FFocusControl; }
  // Only the pointer is stored: the label does not own the control, and null means that there is
  // none.
  void SetFocusControl(TWinControl* Value) noexcept { FFocusControl = Value; }

  // Resizes to the caption when AutoSize is set.
  void AdjustBounds();

protected:
  void Paint() override;
  void TextChanged() override;
  void WndProc(TMessage& Message) override;
  Cardinal DrawTextFlags() const;
  // FFocusControl is a plain pointer that does not clear itself when the control is destroyed.
  // Notification is the VCL hook through which a component learns that another one is being
  // removed.
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  bool FAutoSize = true;
  bool FWordWrap = false;
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FTransparent = false;
  bool FShowAccelChar = true;
  TWinControl* FFocusControl = nullptr;
};

// Adds nothing to its base but a class of its own. A change made in TCustomLabel also reaches
// other descendants, a change made here reaches TLabel alone.
class TLabel : public TCustomLabel {
  VX_CLASS(TLabel, TCustomLabel)
  using TCustomLabel::TCustomLabel;
};

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// The single-line edit.
class TCustomEdit : public TWinControl {
  VX_CLASS(TCustomEdit, TWinControl)
  explicit TCustomEdit(TComponent* AOwner);
  ~TCustomEdit() override;

  WideString Text() const override;
  void SetText(const WideString& Value) override;
  Integer MaxLength() const noexcept { return FMaxLength; }
  void SetMaxLength(Integer Value);
  bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool Value);
  WideChar PasswordChar() const noexcept { return FPasswordChar; }
  void SetPasswordChar(WideChar Value);
  TEditCharCase CharCase() const noexcept { return FCharCase; }
  // Only stores the choice: the call itself neither converts text already present nor touches the
  // window.
  void SetCharCase(TEditCharCase Value) noexcept { FCharCase = Value; }
  bool AutoSelect() const noexcept { return FAutoSelect; }
  void SetAutoSelect(bool Value) noexcept { FAutoSelect = Value; }
  TBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool Modified() const noexcept { return FModified; }
  // Sets the flag kept here and sends nothing to the native edit, which keeps a modify flag of its
  // own (EM_GETMODIFY).
  void SetModified(bool Value) noexcept { FModified = Value; }

  // Positions count characters from 0. With the text "hello", a SelStart of 1 and a SelLength of 3
  // cover "ell"; a length of 0 is just the caret.
  Integer SelStart() const;
  void SetSelStart(Integer Value);
  Integer SelLength() const;
  void SetSelLength(Integer Value);
  WideString SelText() const;
  // Replaces the selection (or inserts at the caret).
  void SetSelText(const WideString& Value);
  void SelectAll();
  void Clear();

  // Fired by way of the virtual Change, so a subclass that overrides Change without calling the
  // inherited one silences this event.
  TNotifyEvent OnChange;

protected:
  // Params can still be altered here, while CreateWindowHandle receives it as const. Style bits
  // that a subclass wants in the new window therefore belong in this override.
  void CreateParams(TCreateParams& Params) override;
  void CreateWindowHandle(const TCreateParams& Params) override;
  // A native edit loses its text and selection when its window is destroyed. FEditText, FSelStart
  // and FSelLength are the members that can outlive the window, so they have to be current before
  // the handle goes.
  void SaveWindowState() override;
  // Comes after WndProc on the message path: a message that an override of WndProc swallows does
  // not get here.
  void DefaultHandler(TMessage& Message) override;
  void WndProc(TMessage& Message) override;
  // The text changed (typed or set); fires OnChange.
  virtual void Change();

  WideString FEditText;
  Integer FSelStart = 0;
  Integer FSelLength = 0;
  // False for the single-line edit. It is protected, not private, so that a multi-line descendant
  // can change it.
  bool FMultiLineEdit = false;

private:
  void ApplyFormatRect();
  Integer FMaxLength = 0;
  bool FReadOnly = false;
  WideChar FPasswordChar = 0;
  TEditCharCase FCharCase = ecNormal;
  bool FAutoSelect = true;
  TBorderStyle FBorderStyle = bsSingle;
  TAlignment FAlignment = taLeftJustify;
  bool FModified = false;
  // A native single-line edit sends EN_CHANGE for WM_SETTEXT as well as for typing, so the
  // notification alone cannot tell text set in code from text the user typed.
  bool FSettingText = false;
  // TEditAccess can reach the private members too, so renaming or retyping one of them may break
  // it along with this class.
  friend struct TEditAccess;
};

class TEdit : public TCustomEdit {
  VX_CLASS(TEdit, TCustomEdit)
  using TCustomEdit::TCustomEdit;
};

// The multi-line edit.
class TCustomMemo : public TCustomEdit {
  VX_CLASS(TCustomMemo, TCustomEdit)
  explicit TCustomMemo(TComponent* AOwner);
  ~TCustomMemo() override;

  // The memo keeps ownership: callers must not delete the list or hold the pointer longer than the
  // memo lives.
  TWideStrings* Lines() const noexcept { return FLines.get(); }
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool Value);
  TScrollStyle ScrollBars() const noexcept { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool WantReturns() const noexcept { return FWantReturns; }
  void SetWantReturns(bool Value) noexcept { FWantReturns = Value; }
  bool WantTabs() const noexcept { return FWantTabs; }
  void SetWantTabs(bool Value) noexcept { FWantTabs = Value; }
  // The first line shown (EM_GETFIRSTVISIBLELINE).
  Integer FirstVisibleLine() const;
  // Scrolls by whole lines (EM_LINESCROLL).
  void LineScroll(Integer Lines);
  TPoint CaretPos() const;

protected:
  void CreateWindowHandle(const TCreateParams& Params) override;
  // The memo overrides DefaultHandler but not WndProc, so its messages still run through
  // TCustomEdit::WndProc first.
  void DefaultHandler(TMessage& Message) override;

private:
  // Held through the base type, so deleting a derived list from here relies on TWideStrings having
  // a virtual destructor.
  std::unique_ptr<TWideStrings> FLines;
  // Wrapping starts switched on here, whereas TCustomLabel and TButtonControl start with it off.
  bool FWordWrap = true;
  TScrollStyle FScrollBars = ssNone;
  bool FWantReturns = true;
  bool FWantTabs = false;
};

class TMemo : public TCustomMemo {
  VX_CLASS(TMemo, TCustomMemo)
  using TCustomMemo::TCustomMemo;
};

// Caret of an edit or memo: hidden while the count of HideCaret calls
// exceeds that of ShowCaret calls.
bool HideCaret(HWND Wnd);
// Calls have to balance: after two calls of HideCaret, the first ShowCaret leaves the caret hidden
// and the second brings it back.
bool ShowCaret(HWND Wnd);

// Common base of the push button, the check box and the radio button; the accelerator test lives
// here so that the three share it.
class TButtonControl : public TWinControl {
  VX_CLASS(TButtonControl, TWinControl)
  explicit TButtonControl(TComponent* AOwner);
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool Value) noexcept { FWordWrap = Value; }

protected:
  void WndProc(TMessage& Message) override;
  // Alt and the accelerator letter of the caption click the control.
  bool IsAccel(WideChar Ch) const;

private:
  bool FWordWrap = false;
};

class TButton : public TButtonControl {
  VX_CLASS(TButton, TButtonControl)
  explicit TButton(TComponent* AOwner);
  ~TButton() override;

  // Enter clicks the default button, Escape the cancel button.
  bool Default() const noexcept { return FDefault; }
  // Marks this button only. Other buttons that have the flag set keep it, so moving the default
  // means clearing the old one as well.
  void SetDefault(bool Value) noexcept { FDefault = Value; }
  bool Cancel() const noexcept { return FCancel; }
  void SetCancel(bool Value) noexcept { FCancel = Value; }
  Integer ModalResult() const noexcept { return FModalResult; }
  // Click passes this value to the form before the click itself runs, so an OnClick handler has
  // the last word and can still replace the form's ModalResult.
  void SetModalResult(Integer Value) noexcept { FModalResult = Value; }
  // Sets the form's ModalResult, then the click of the control.
  void Click() override;

protected:
  void CreateWindowHandle(const TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void TextChanged() override;

private:
  bool FDefault = false;
  bool FCancel = false;
  // 0 is mrNone in the VCL, the value that does not end a modal form.
  Integer FModalResult = 0;
};

// The values 0, 1 and 2 match BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE of the native
// button; reordering them would lose that match.
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
// A type separate from TAlignment, as only two sides make sense for a box and its caption and a
// centred value must not be possible.
enum TLeftRight { taLeft, taRight };

class TCustomCheckBox : public TButtonControl {
  VX_CLASS(TCustomCheckBox, TButtonControl)
  explicit TCustomCheckBox(TComponent* AOwner);
  ~TCustomCheckBox() override;

  // Setting Checked or State in code fires OnClick, as a click does.
  bool Checked() const noexcept { return FState == cbChecked; }
  // Cannot produce cbGrayed. A grayed box reports Checked as false, so SetChecked(Checked()) is
  // not neutral: it asks for cbUnchecked and the grayed state is lost.
  void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const noexcept { return FState; }
  void SetState(TCheckBoxState Value);
  bool AllowGrayed() const noexcept { return FAllowGrayed; }
  // Only stores the flag; a box that is already grayed stays grayed when this is set to false.
  void SetAllowGrayed(bool Value) noexcept { FAllowGrayed = Value; }
  TLeftRight Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TLeftRight Value) noexcept { FAlignment = Value; }

protected:
  void CreateWindowHandle(const TCreateParams& Params) override;
  void TextChanged() override;
  // The user toggled the box.
  virtual void Toggle();

private:
  friend struct TCheckAccess;
  // The single source for both Checked and State, so the two cannot disagree.
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TLeftRight FAlignment = taRight;
  bool FSyncing = false;
};

class TCheckBox : public TCustomCheckBox {
  VX_CLASS(TCheckBox, TCustomCheckBox)
  using TCustomCheckBox::TCustomCheckBox;
};

class TRadioButton : public TButtonControl {
  VX_CLASS(TRadioButton, TButtonControl)
  explicit TRadioButton(TComponent* AOwner);
  ~TRadioButton() override;

  // Checking a radio button unchecks its siblings and fires OnClick.
  bool Checked() const noexcept { return FChecked; }
  // Siblings are the controls with the same parent. Two sets of radio buttons on one form
  // therefore need a container each, such as a group box, to be independent.
  void SetChecked(bool Value);
  TLeftRight Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TLeftRight Value) noexcept { FAlignment = Value; }

protected:
  void CreateWindowHandle(const TCreateParams& Params) override;
  void TextChanged() override;

private:
  // The same helper is also a friend of TCustomCheckBox. Both classes have FAlignment and FSyncing
  // under the same names and types, so check the helper before changing them in either.
  friend struct TCheckAccess;
  bool FChecked = false;
  TLeftRight FAlignment = taRight;
  bool FSyncing = false;
};

// A frame with a caption in its top edge; a container.
class TCustomGroupBox : public TCustomControl {
  VX_CLASS(TCustomGroupBox, TCustomControl)
  explicit TCustomGroupBox(TComponent* AOwner);

protected:
  // Rect is changed in place. In the VCL the result is the area in which aligned children are laid
  // out, which keeps them clear of the frame and caption.
  void AdjustClientRect(TRect& Rect) override;
  void Paint() override;
};

class TGroupBox : public TCustomGroupBox {
  VX_CLASS(TGroupBox, TCustomGroupBox)
  using TCustomGroupBox::TCustomGroupBox;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };
// The order is significant: the position of each member is the bit number of the matching ODS_
// flag. odSelected is bit 0 (0x0001), odFocused bit 4 (0x0010) and odComboBoxEdit bit 12 (0x1000).
// The two reserved members fill bits 10 and 11; without them odComboBoxEdit would slip to bit 10.
enum TOwnerDrawStateItem { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault, odHotLight,
                           odInactive, odNoAccel, odNoFocusRect, odReserved1, odReserved2, odComboBoxEdit };
using TOwnerDrawState = TSet<TOwnerDrawStateItem>;
using TDrawItemEvent =
    std::function<void(TWinControl* Control, Integer Index, TRect Rect, TOwnerDrawState State)>;
using TMeasureItemEvent = std::function<void(TWinControl* Control, Integer Index, Integer& Height)>;

class TCustomListBox : public TWinControl {
  VX_CLASS(TCustomListBox, TWinControl)
  explicit TCustomListBox(TComponent* AOwner);
  ~TCustomListBox() override;

  TWideStrings* Items() const noexcept { return FItems.get(); }
  // Counts the strings held in FItems and does not ask the native list, so it needs no window.
  Integer Count() const { return FItems->Count(); }
  Integer ItemIndex() const;
  void SetItemIndex(Integer Value);
  Integer ItemHeight() const noexcept { return FItemHeight; }
  void SetItemHeight(Integer Value);
  TListBoxStyle Style() const noexcept { return FStyle; }
  void SetStyle(TListBoxStyle Value);
  bool MultiSelect() const noexcept { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool Selected(Integer Index) const;
  void SetSelected(Integer Index, bool Value);
  Integer SelCount() const;
  // The first item shown.
  Integer TopIndex() const;
  void SetTopIndex(Integer Value);
  bool Sorted() const;
  void SetSorted(bool Value);
  TBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  // The item at a client point, or -1 (the nearest when Existing is false).
  Integer ItemAtPos(TPoint Pos, bool Existing) const;
  TRect ItemRect(Integer Index) const;
  void Clear();
  // Owned by the list box and null until FCanvas has been created.
  TCanvas* Canvas() const noexcept { return FCanvas.get(); }

  // An empty std::function throws std::bad_function_call when called, so code that fires this
  // event has to test it first.
  TDrawItemEvent OnDrawItem;
  // Height comes in by reference: the handler answers by assigning to it, and leaving it alone
  // keeps the value passed in.
  TMeasureItemEvent OnMeasureItem;

protected:
  void CreateParams(TCreateParams& Params) override;
  void CreateWindowHandle(const TCreateParams& Params) override;
  void SaveWindowState() override;
  void DefaultHandler(TMessage& Message) override;
  virtual void DrawItem(Integer Index, TRect Rect, TOwnerDrawState State);
  virtual void MeasureItem(Integer Index, Integer& Height);
  // Fills the native list from Items.
  virtual void SyncItems();

  std::unique_ptr<TWideStringList> FItems;

private:
  friend struct TListAccess;
  std::unique_ptr<TControlCanvas> FCanvas;
  // -1 means that no item is selected, since 0 is already the first item.
  Integer FItemIndex = -1;
  Integer FItemHeight = 13;
  TListBoxStyle FStyle = lbStandard;
  bool FMultiSelect = false;
  // One flag per item, because FItemIndex can name a single item only and MultiSelect allows
  // several.
  std::vector<bool> FSelection;
  Integer FTopIndex = 0;
  TBorderStyle FBorderStyle = bsSingle;
  bool FSyncing = false;
};

class TListBox : public TCustomListBox {
  VX_CLASS(TListBox, TCustomListBox)
  using TCustomListBox::TCustomListBox;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TCustomComboBox : public TWinControl {
  VX_CLASS(TCustomComboBox, TWinControl)
  explicit TCustomComboBox(TComponent* AOwner);
  ~TCustomComboBox() override;

  TWideStrings* Items() const noexcept { return FItems.get(); }
  Integer ItemIndex() const;
  void SetItemIndex(Integer Value);
  WideString Text() const override;
  void SetText(const WideString& Value) override;
  TComboBoxStyle Style() const noexcept { return FStyle; }
  void SetStyle(TComboBoxStyle Value);
  Integer DropDownCount() const noexcept { return FDropDownCount; }
  void SetDropDownCount(Integer Value);
  Integer ItemHeight() const noexcept { return FItemHeight; }
  // Only stores the height, unlike SetDropDownCount and the setter of the same name in
  // TCustomListBox, which are not plain stores inline.
  void SetItemHeight(Integer Value) noexcept { FItemHeight = Value; }
  bool Sorted() const;
  void SetSorted(bool Value);
  Integer MaxLength() const noexcept { return FMaxLength; }
  void SetMaxLength(Integer Value);
  bool AutoComplete() const noexcept { return FAutoComplete; }
  void SetAutoComplete(bool Value) noexcept { FAutoComplete = Value; }
  bool DroppedDown() const;
  void SetDroppedDown(bool Value);
  // Selects the whole text of the edit part (a combo box that can be typed in).
  void SelectAll();
  void Clear();
  // The canvas of owner-drawn items (csOwnerDrawFixed, csOwnerDrawVariable).
  TCanvas* Canvas() const noexcept { return FCanvas.get(); }

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

protected:
  void CreateWindowHandle(const TCreateParams& Params) override;
  void SaveWindowState() override;
  void DefaultHandler(TMessage& Message) override;
  virtual void Change();
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();
  virtual void DrawItem(Integer Index, TRect Rect, TOwnerDrawState State);
  virtual void MeasureItem(Integer Index, Integer& Height);
  // Not virtual, unlike TCustomListBox::SyncItems: a subclass that declares the same name hides
  // this one, and calls made from this class still land here.
  void SyncItems();

  std::unique_ptr<TWideStringList> FItems;

private:
  friend struct TComboAccess;
  std::unique_ptr<TControlCanvas> FCanvas;
  Integer FItemIndex = -1;
  // Kept apart from FItemIndex because typed text need not match an item: with the items "red" and
  // "green", typing "blue" gives a text but no index to go with it.
  WideString FComboText;
  TComboBoxStyle FStyle = csDropDown;
  Integer FDropDownCount = 8;
  Integer FItemHeight = 16;
  Integer FMaxLength = 0;
  bool FAutoComplete = true;
  bool FSyncing = false;
};

class TComboBox : public TCustomComboBox {
  VX_CLASS(TComboBox, TCustomComboBox)
  using TCustomComboBox::TCustomComboBox;
};
