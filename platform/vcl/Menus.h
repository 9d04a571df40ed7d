// Menus: items in a tree, and the pop-up menu shown at a point.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/VclTypes.h"

class TCustomImageList;
class TMenu;

class TMenuItem : public TComponent {
  VX_CLASS(TMenuItem, TComponent)
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  // "-" makes a separator.
  const WideString& Caption() const noexcept { return FCaption; }
  void SetCaption(const WideString& Value) { FCaption = Value; }
  bool Checked() const noexcept { return FChecked; }
  // Checking a radio item unchecks the others of its group.
  void SetChecked(bool Value);
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value) noexcept { FEnabled = Value; }
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value) noexcept { FVisible = Value; }
  bool Default() const noexcept { return FDefault; }
  void SetDefault(bool Value) noexcept { FDefault = Value; }
  bool RadioItem() const noexcept { return FRadioItem; }
  void SetRadioItem(bool Value) noexcept { FRadioItem = Value; }
  bool AutoCheck() const noexcept { return FAutoCheck; }
  void SetAutoCheck(bool Value) noexcept { FAutoCheck = Value; }
  Byte GroupIndex() const noexcept { return FGroupIndex; }
  void SetGroupIndex(Byte Value) noexcept { FGroupIndex = Value; }
  Integer ImageIndex() const noexcept { return FImageIndex; }
  void SetImageIndex(Integer Value) noexcept { FImageIndex = Value; }
  TShortCut ShortCut() const noexcept { return FShortCut; }
  void SetShortCut(TShortCut Value) noexcept { FShortCut = Value; }
  const WideString& Hint() const noexcept { return FHint; }
  void SetHint(const WideString& Value) { FHint = Value; }
  bool IsLine() const { return FCaption == u"-"; }

  TBasicAction* Action() const noexcept { return FAction; }
  void SetAction(TBasicAction* Value);

  // Sub-items; the item frees the ones it holds (unless another owner does).
  Integer Count() const noexcept { return static_cast<Integer>(FItems.size()); }
  TMenuItem* Items(Integer Index) const { return FItems.at(static_cast<std::size_t>(Index)); }
  void Add(TMenuItem* Item);
  void Insert(Integer Index, TMenuItem* Item);
  void Delete(Integer Index);
  void Remove(TMenuItem* Item);
  void Clear();
  Integer IndexOf(const TMenuItem* Item) const;
  TMenuItem* Parent() const noexcept { return FParent; }
  Integer MenuIndex() const { return FParent != nullptr ? FParent->IndexOf(this) : -1; }

  // The item's action (its Execute) or OnClick; with AutoCheck the check
  // state flips first.
  virtual void Click();
  void Notification(TComponent* AComponent, TOperation Operation) override;

  TNotifyEvent OnClick;

private:
  void ActionChanged();
  WideString FCaption;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  bool FDefault = false;
  bool FRadioItem = false;
  bool FAutoCheck = false;
  Byte FGroupIndex = 0;
  Integer FImageIndex = -1;
  TShortCut FShortCut = 0;
  WideString FHint;
  TBasicAction* FAction = nullptr;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
};

class TMenu : public TComponent {
  VX_CLASS(TMenu, TComponent)
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  TMenuItem* Items() const noexcept { return FItems.get(); }
  TCustomImageList* Images() const noexcept { return FImages; }
  void SetImages(TCustomImageList* Value);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Clicks the item with that shortcut when it is enabled once its action
  // updated; true when it did (the key is then used up).
  virtual bool IsShortCut(TShortCut Key);

private:
  std::unique_ptr<TMenuItem> FItems;
  TCustomImageList* FImages = nullptr;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
  VX_CLASS(TPopupMenu, TMenu)
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;

  // OnPopup, then the menu at the screen point; the chosen item's Click
  // runs before Popup returns.
  virtual void Popup(Integer X, Integer Y);
  bool AutoPopup() const noexcept { return FAutoPopup; }
  void SetAutoPopup(bool Value) noexcept { FAutoPopup = Value; }
  TComponent* PopupComponent() const noexcept { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) noexcept { FPopupComponent = Value; }
  TPopupAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TPopupAlignment Value) noexcept { FAlignment = Value; }
  TPoint PopupPoint() const noexcept { return FPopupPoint; }

  TNotifyEvent OnPopup;

private:
  bool FAutoPopup = true;
  TComponent* FPopupComponent = nullptr;
  TPopupAlignment FAlignment = paLeft;
  TPoint FPopupPoint;
};
