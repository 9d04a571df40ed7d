// Items of toolbars, menu bars, status bars and pop-up menus: buttons and
// menu items (optionally bound to an action), submenus, drop-down and split
// buttons, separators, labels, a right-aligned spacer, edit and spin-edit
// items, and the items that show a recently-used list.
//
// Items form a tree: a view (toolbar, pop-up) shows the children of its
// root item. An item frees the sub-items it holds unless another owner does;
// every change reaches the view that shows the tree, which lays out and
// repaints.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"

class TCustomImageList;
class TTBCustomItem;

enum TTBItemOption { tboDefault, tboDropdownArrow, tboImageAboveCaption, tboNoRotation, tboShowHint, tboToolbarStyle };
using TTBItemOptions = TSet<TTBItemOption>;
// What an item shows: the view's choice (image only on toolbars, image and
// caption in menus), the caption only, or both.
enum TTBItemDisplayMode { nbdmDefault, nbdmTextOnly, nbdmTextOnlyInMenus, nbdmImageAndText };

enum TTBItemKind { ikItem, ikSubmenu, ikSeparator, ikLabel, ikSpacer, ikEdit, ikMRUList, ikColorPalette };

// Font changes of one item against the view's font.
struct TTBXFontSettings {
  // Percent of the view's font size.
  Integer Size = 100;
  // clNone: the theme's text colour.
  TColor Color = clNone;
  // Styles added to the view's font.
  TFontStyles Style;
};

// How a change of an item reaches its view.
// tbicInvalidated: only how the item is drawn changed (enabled, checked),
// not its size or place, so the views repaint it without laying out again.
enum TTBItemChange { tbicChanged, tbicInserted, tbicDeleting, tbicInvalidated };
using TTBItemChangeEvent = std::function<void(TTBCustomItem* Item, TTBItemChange Change)>;

class TTBCustomItem : public TComponent {
  VX_CLASS(TTBCustomItem, TComponent)
  explicit TTBCustomItem(TComponent* AOwner);
  ~TTBCustomItem() override;

  // The item's shortcut: clicks it when it is shown and enabled once its
  // action updated; true when it did.
  bool IsShortCut(TShortCut Key);
  // The item of this tree (this one or a sub-item) with that shortcut, or nullptr.
  TTBCustomItem* FindShortCut(TShortCut Key);

  virtual TTBItemKind ItemKind() const { return ikItem; }

  const WideString& Caption() const noexcept { return FCaption; }
  void SetCaption(const WideString& Value);
  const WideString& Hint() const noexcept { return FHint; }
  void SetHint(const WideString& Value);
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value);
  bool Checked() const noexcept { return FChecked; }
  // Checking a radio item (GroupIndex above 0) unchecks its siblings of the
  // same group.
  void SetChecked(bool Value);
  bool AutoCheck() const noexcept { return FAutoCheck; }
  void SetAutoCheck(bool Value) noexcept { FAutoCheck = Value; }
  Integer GroupIndex() const noexcept { return FGroupIndex; }
  void SetGroupIndex(Integer Value) noexcept { FGroupIndex = Value; }
  bool RadioItem() const noexcept { return FRadioItem; }
  void SetRadioItem(bool Value);
  Integer ImageIndex() const noexcept { return FImageIndex; }
  void SetImageIndex(Integer Value);
  TShortCut ShortCut() const noexcept { return FShortCut; }
  void SetShortCut(TShortCut Value);
  TTBItemOptions Options() const noexcept { return FOptions; }
  void SetOptions(TTBItemOptions Value);
  TTBItemDisplayMode DisplayMode() const noexcept { return FDisplayMode; }
  void SetDisplayMode(TTBItemDisplayMode Value);
  // 0 a stand-alone button, 1 the left end, 2 the middle and 3 the right end
  // of a group of buttons drawn as one (other values count as 0).
  Integer CustomPosDrawType() const noexcept { return FCustomPosDrawType; }
  void SetCustomPosDrawType(Integer Value);
  TTBXFontSettings& FontSettings() noexcept { return FFontSettings; }
  const TTBXFontSettings& FontSettings() const noexcept { return FFontSettings; }
  void SetFontSettings(const TTBXFontSettings& Value);
  // Images of the sub-items (the view's images when none).
  TCustomImageList* SubMenuImages() const noexcept { return FSubMenuImages; }
  void SetSubMenuImages(TCustomImageList* Value);
  // A submenu item with DropdownCombo is a split button: its left part
  // clicks, its arrow part drops the submenu down.
  bool DropdownCombo() const noexcept { return FDropdownCombo; }
  void SetDropdownCombo(bool Value);
  // A number the item carries for its handlers (a help topic, or what the
  // menu was opened for); nothing in the view reads it.
  Integer HelpContext() const noexcept { return FHelpContext; }
  void SetHelpContext(Integer Value) noexcept { FHelpContext = Value; }

  TBasicAction* Action() const noexcept { return FAction; }
  void SetAction(TBasicAction* Value);

  // Sub-items.
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  TTBCustomItem* Items(Integer Index) const;
  void Add(TTBCustomItem* Item);
  void Insert(Integer Index, TTBCustomItem* Item);
  // Takes the item out (it is not freed).
  void Delete(Integer Index);
  void Remove(TTBCustomItem* Item);
  // Frees every sub-item.
  void Clear();
  Integer IndexOf(const TTBCustomItem* Item) const;
  TTBCustomItem* Parent() const noexcept { return FParent; }
  // Whether the item opens a submenu of its sub-items.
  virtual bool HasSubmenu() const { return false; }

  // The item's OnClick, else its action's Execute; with AutoCheck the check
  // state flips first. Nothing while disabled.
  virtual void Click();
  // A submenu is about to show its sub-items (handlers fill it here).
  virtual void DoPopup();
  // Builds the items the view shows for this one: itself, or (a recently
  // used list) the entries it stands for.
  virtual void GetShownItems(std::vector<TTBCustomItem*>& Items);

  // Set on a root item by the view that shows its tree.
  TTBItemChangeEvent OnRootChange;

  TNotifyEvent OnClick;
  TNotifyEvent OnPopup;

  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  // Tells the view showing the tree.
  void Changed(TTBItemChange Change = tbicChanged);
  void NotifyRoot(TTBCustomItem* Item, TTBItemChange Change);
  virtual void ActionChanged();

private:
  WideString FCaption;
  WideString FHint;
  bool FEnabled = true;
  bool FVisible = true;
  bool FChecked = false;
  bool FAutoCheck = false;
  Integer FGroupIndex = 0;
  bool FRadioItem = false;
  Integer FImageIndex = -1;
  TShortCut FShortCut = 0;
  TTBItemOptions FOptions;
  TTBItemDisplayMode FDisplayMode = nbdmDefault;
  Integer FCustomPosDrawType = 0;
  TTBXFontSettings FFontSettings;
  TCustomImageList* FSubMenuImages = nullptr;
  bool FDropdownCombo = false;
  Integer FHelpContext = 0;
  TBasicAction* FAction = nullptr;
  std::vector<TTBCustomItem*> FItems;
  TTBCustomItem* FParent = nullptr;
};

// The root of a view's items.
class TTBRootItem : public TTBCustomItem {
  VX_CLASS(TTBRootItem, TTBCustomItem)
  using TTBCustomItem::TTBCustomItem;
  bool HasSubmenu() const override { return true; }
};

// A button on a toolbar, an item in a menu.
class TSpTBXItem : public TTBCustomItem {
  VX_CLASS(TSpTBXItem, TTBCustomItem)
  using TTBCustomItem::TTBCustomItem;
};

// A submenu in a menu; on a toolbar a drop-down button, or with
// DropdownCombo a split button.
class TSpTBXSubmenuItem : public TTBCustomItem {
  VX_CLASS(TSpTBXSubmenuItem, TTBCustomItem)
  using TTBCustomItem::TTBCustomItem;
  TTBItemKind ItemKind() const override { return ikSubmenu; }
  bool HasSubmenu() const override { return true; }
};

class TSpTBXSeparatorItem : public TTBCustomItem {
  VX_CLASS(TSpTBXSeparatorItem, TTBCustomItem)
  using TTBCustomItem::TTBCustomItem;
  TTBItemKind ItemKind() const override { return ikSeparator; }
  void Click() override {}
};

// A caption that is not clicked.
class TSpTBXLabelItem : public TTBCustomItem {
  VX_CLASS(TSpTBXLabelItem, TTBCustomItem)
  using TTBCustomItem::TTBCustomItem;
  TTBItemKind ItemKind() const override { return ikLabel; }
  void Click() override {}
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);

private:
  TAlignment FAlignment = taLeftJustify;
};

// A caption that takes the room left on its toolbar; a caption too long for
// it ends with an ellipsis.
class TSpTBXRightAlignSpacerItem : public TSpTBXLabelItem {
  VX_CLASS(TSpTBXRightAlignSpacerItem, TSpTBXLabelItem)
  using TSpTBXLabelItem::TSpTBXLabelItem;
  TTBItemKind ItemKind() const override { return ikSpacer; }
};

using TTBAcceptTextEvent = std::function<void(TObject* Sender, WideString& NewText, bool& Accept)>;

// An edit box on a toolbar or in a menu: an optional caption, then the text
// in a frame. Editing starts with a click and ends with Enter (accepted),
// Escape (cancelled) or the focus leaving.
class TSpTBXEditItem : public TTBCustomItem {
  VX_CLASS(TSpTBXEditItem, TTBCustomItem)
  using TTBCustomItem::TTBCustomItem;
  TTBItemKind ItemKind() const override { return ikEdit; }
  void Click() override {}

  const WideString& Text() const noexcept { return FText; }
  // Sets the text and fires OnChange when it differs.
  void SetText(const WideString& Value);
  const WideString& EditCaption() const noexcept { return FEditCaption; }
  void SetEditCaption(const WideString& Value);
  // Width of the edit box in pixels.
  Integer EditWidth() const noexcept { return FEditWidth; }
  void SetEditWidth(Integer Value);
  Integer MaxLength() const noexcept { return FMaxLength; }
  void SetMaxLength(Integer Value) noexcept { FMaxLength = Value; }
  // Background of the text (clNone: the window colour).
  TColor EditColor() const noexcept { return FEditColor; }
  void SetEditColor(TColor Value);
  // The button inside the frame's right edge: none here, EBT_DROPDOWN or
  // EBT_SPIN in descendants.
  virtual Integer ButtonType() const { return 0; }

  // The text the user typed is offered here first; clearing Accept keeps the
  // old text.
  virtual void AcceptText(WideString NewText);

  TNotifyEvent OnChange;
  TTBAcceptTextEvent OnAcceptText;
  TNotifyEvent OnBeginEdit;

private:
  WideString FText;
  WideString FEditCaption;
  Integer FEditWidth = 64;
  Integer FMaxLength = 0;
  TColor FEditColor = clNone;
};

enum TSEValueType { evtInteger, evtFloat };
using TSEValueChangeEvent = std::function<void(TObject* Sender, double Value)>;

// An edit item for a number with up and down buttons.
class TTBXSpinEditItem : public TSpTBXEditItem {
  VX_CLASS(TTBXSpinEditItem, TSpTBXEditItem)
  explicit TTBXSpinEditItem(TComponent* AOwner);
  Integer ButtonType() const override;

  double Value() const noexcept { return FValue; }
  // Clamped to the range; updates the text and fires OnValueChange when it
  // differs.
  void SetValue(double Value);
  double MinValue() const noexcept { return FMinValue; }
  void SetMinValue(double Value);
  double MaxValue() const noexcept { return FMaxValue; }
  void SetMaxValue(double Value);
  double Increment() const noexcept { return FIncrement; }
  void SetIncrement(double Value) noexcept { FIncrement = Value; }
  TSEValueType ValueType() const noexcept { return FValueType; }
  void SetValueType(TSEValueType Value);
  // Digits after the decimal point of a float value.
  Integer Decimal() const noexcept { return FDecimal; }
  void SetDecimal(Integer Value);
  bool ShowButtons() const noexcept { return FShowButtons; }
  void SetShowButtons(bool Value);

  void StepUp() { SetValue(FValue + FIncrement); }
  void StepDown() { SetValue(FValue - FIncrement); }
  // Typed text that is not a number keeps the old value.
  void AcceptText(WideString NewText) override;

  TSEValueChangeEvent OnValueChange;

private:
  WideString ValueText(double Value) const;
  double FValue = 0;
  double FMinValue = 0;
  double FMaxValue = 0;
  double FIncrement = 1;
  TSEValueType FValueType = evtInteger;
  Integer FDecimal = 2;
  bool FShowButtons = true;
};

using TTBMRUListClickEvent = std::function<void(TObject* Sender, const WideString& Filename)>;

// A list of recently used texts (file names, search terms), newest first,
// shown by TSpTBXMRUListItem items.
class TTBMRUList : public TComponent {
  VX_CLASS(TTBMRUList, TComponent)
  explicit TTBMRUList(TComponent* AOwner);
  ~TTBMRUList() override;

  const std::vector<WideString>& Items() const noexcept { return FItems; }
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  // Puts the text first (moving it when present, compared without case);
  // the oldest beyond MaxItems go. An empty text adds nothing.
  void Add(const WideString& Filename);
  void Remove(const WideString& Filename);
  void Clear();
  Integer MaxItems() const noexcept { return FMaxItems; }
  void SetMaxItems(Integer Value);
  // Prefix of the settings names of the entries.
  const WideString& Prefix() const noexcept { return FPrefix; }
  void SetPrefix(const WideString& Value) { FPrefix = Value; }
  // Whether the menu shows only the file name of each entry, without its
  // folder and extension.
  bool HidePathExtension() const noexcept { return FHidePathExtension; }
  void SetHidePathExtension(bool Value) noexcept { FHidePathExtension = Value; }
  // The caption an entry shows in a menu.
  WideString EntryCaption(Integer Index) const;

  TTBMRUListClickEvent OnClick;
  // Fired after every change of the entries.
  TNotifyEvent OnChange;

  // Used by the list items: the entry of that index was chosen.
  void EntryClicked(Integer Index);

private:
  void Changed();
  std::vector<WideString> FItems;
  Integer FMaxItems = 4;
  WideString FPrefix = u"MRU";
  bool FHidePathExtension = false;
};

// Stands in its menu for the entries of a recently-used list: one item per
// entry, which calls the list's OnClick with the entry.
class TSpTBXMRUListItem : public TTBCustomItem {
  VX_CLASS(TSpTBXMRUListItem, TTBCustomItem)
  explicit TSpTBXMRUListItem(TComponent* AOwner);
  ~TSpTBXMRUListItem() override;
  TTBItemKind ItemKind() const override { return ikMRUList; }
  TTBMRUList* MRUList() const noexcept { return FMRUList; }
  void SetMRUList(TTBMRUList* Value);
  void GetShownItems(std::vector<TTBCustomItem*>& Items) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TTBMRUList* FMRUList = nullptr;
  // The entry items shown now, rebuilt from the list each time.
  std::vector<std::unique_ptr<TSpTBXItem>> FEntries;
};

// The text of a shortcut as menus show it ("Ctrl+Shift+T", "F9").
WideString ShortCutToText(TShortCut ShortCut);
// The caption without its "&" marks ("&&" stays one "&").
WideString StripHotkey(const WideString& Caption);
