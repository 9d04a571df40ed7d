// Pop-up menus of the toolbar pack: a pop-up menu component whose items are
// toolbar items, and the pop-up window that shows the sub-items of an item
// (for pop-up menus, submenus, drop-down and split buttons and the menu bar).
//
// A pop-up window is a modal form: it shows until an item is chosen, Escape
// is pressed or it loses the activation; the chosen item's Click runs after
// it has closed. Tests answer it through the layer's modal answers
// (VclTest::AnswerModal) and click at ItemRect.
#pragma once

#include <memory>

#include "platform/toolbar/TBXViews.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

class TTBItemEditor;
class TSpTBXItemHintWindow;
class TTimer;

class TTBPopupWindow : public TCustomForm {
  VX_CLASS(TTBPopupWindow, TCustomForm)
  // Shows the sub-items of ParentItem with Images (the item's SubMenuImages
  // when set) in Font (the screen's menu font when nullptr).
  // Without a parent item it shows nothing.
  explicit TTBPopupWindow(TComponent* AOwner, TTBCustomItem* ParentItem = nullptr, TCustomImageList* Images = nullptr,
                          const TFont* AFont = nullptr, TTBPopupWindow* ParentPopup = nullptr);
  ~TTBPopupWindow() override;

  // Shows the pop-up with its top-left corner at the screen point (moved to
  // stay on the desktop; ParentRect, in screen coordinates, is the item it
  // opened from) and returns the chosen item, or nullptr.
  TTBCustomItem* Execute(TPoint At, const TRect& ParentRect);

  TTBCustomItem* ParentItem() const noexcept { return FParentItem; }
  TTBView& View() noexcept { return FView; }
  // Where an item shows, in client coordinates (empty when not shown).
  TRect ItemRect(const TTBCustomItem* Item);
  // The submenu window open now, or nullptr.
  TTBPopupWindow* ChildPopup() const noexcept { return FChild; }
  // The pop-up windows open now, the innermost last.
  static const std::vector<TTBPopupWindow*>& OpenPopups();

  // Chooses an item as a click would; a submenu item opens its submenu.
  void ClickItem(TTBCustomItem* Item);

  // The hint of the item (or of a palette's cell) under the mouse shows as
  // a toolbar's item hints do: after the application's hint pause, below
  // the item or cell, hidden after SpTBXItemHintHidePause, when the mouse
  // moves to another or presses, and with the menu. nullptr until a hint
  // first showed.
  TSpTBXItemHintWindow* ItemHintWindow() const noexcept { return FHintWindow; }

protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void WndProc(TMessage& Message) override;
  void Deactivate() override;

private:
  void Choose(TTBCustomItem* Item);
  void OpenSubmenu(TTBItemViewer& V);
  void SetHot(TTBCustomItem* Item, TTBXHoverKind Kind);
  void MoveHot(Integer Delta);
  void OnItemChange(TTBCustomItem* Item, TTBItemChange Change);
  TSize Arrange();
  // Starts the hint of what is under the mouse now (Text at Where, client
  // coordinates); an empty text, or another than the one pending, hides
  // the hint shown.
  void HintFor(const WideString& Text, const TRect& Where);
  void ShowItemHint();
  void HideItemHint();

  TTBCustomItem* FParentItem;
  TTBPopupWindow* FParentPopup;
  TTBView FView;
  std::unique_ptr<TFont> FViewFont;
  TTBCustomItem* FChosen = nullptr;
  TTBPopupWindow* FChild = nullptr;
  TTBItemEditor* FEditor = nullptr;
  TPoint FBorder;
  TTBItemChangeEvent FSavedRootChange;
  Integer FThemeToken = 0;
  TSpTBXItemHintWindow* FHintWindow = nullptr;
  TTimer* FHintShowTimer = nullptr;
  TTimer* FHintHideTimer = nullptr;
  WideString FHintText;
  TRect FHintWhere;
};

// A pop-up menu of toolbar items.
class TSpTBXPopupMenu : public TPopupMenu {
  VX_CLASS(TSpTBXPopupMenu, TPopupMenu)
  explicit TSpTBXPopupMenu(TComponent* AOwner);
  ~TSpTBXPopupMenu() override;

  // The menu's items (in place of the plain menu's).
  TTBRootItem* Items() const noexcept { return FItems.get(); }
  // OnPopup and the root's OnPopup, then the items at the screen point; the
  // chosen item's Click runs before Popup returns.
  void Popup(Integer X, Integer Y) override;
  // The toolbar items' shortcuts in place of the plain menu's.
  bool IsShortCut(TShortCut Key) override;

private:
  std::unique_ptr<TTBRootItem> FItems;
};

// Shows Item's sub-items as a pop-up at the screen point and returns the
// chosen item (not yet clicked), or nullptr. Item's OnPopup runs first.
TTBCustomItem* TBPopupSubItems(TTBCustomItem* Item, TCustomImageList* Images, const TFont* Font, TPoint At,
                               const TRect& ParentRect);
