// The stand-alone browser window: a top-level window of its own whose
// bounds and bars are kept in the settings section "vxBrowser" (shared by
// every such window; the one closed last wins), and whose tabs are saved
// when it closes.
#pragma once

#include "shell/BrowserForm.h"

class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTBCustomItem;

class TBrowserWinForm : public TBrowserForm {
  VX_CLASS(TBrowserWinForm, TBrowserForm)
  explicit TBrowserWinForm(TComponent* AOwner);

  // 0 address bar in the top row, 1 below the body, 2 in the title row.
  Integer NavBarDock = 0;
  // 0 "Menu" with caption (tab offset 65), 1 icon only (offset 25).
  Integer CornerMenuSizeMode = 0;

  // The corner toolbar with its "Menu" and the menu that sizes it.
  TSpTBXToolbar* tbMainMenuCorner = nullptr;
  TSpTBXSubmenuItem* smMenu = nullptr;
  TSpTBXPopupMenu* pmCornerMenu = nullptr;
  TTBCustomItem* pmcmLargeButton = nullptr;
  TTBCustomItem* pmcmSmallButton = nullptr;
  // 0: "Menu" with caption and tab offset 65; 1: icon only, offset 25.
  void SetCornerMenuSizeMode(Integer Mode);
  // A double click on the strip off the tabs: normal and maximised swap.
  void brTabsDblClick();
  void PanHolderResize();

  void LoadBrowserState();
  void SaveBrowserState();
  void SetNavBarDock(Integer Value);
  void Minimize() override;

protected:
  void WndProc(TMessage& Message) override;

  void DoShow() override;

private:
  void LockVaultOnMinimize();
  void BuildCornerMenu();
};
