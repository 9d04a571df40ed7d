// The MiniBar's menus: the tray menu, its main menu (bar object sbMenu1),
// the right-click bar menu, the layouts menu, the bookmarks, tools and
// Jotlet menus and the theme menu. Items of data-module commands bind to the
// data module's actions by name: an action the data module does not have
// hides its item, and one added later makes it work without a change here.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TMenuItem;
class TPopupMenu;
class TSmallMain;

class TMiniBarMenus {
public:
  explicit TMiniBarMenus(TSmallMain& Bar);

  TPopupMenu* TrayMenu = nullptr;
  TPopupMenu* MainMenu = nullptr;
  TPopupMenu* BarMenu = nullptr;
  TPopupMenu* LayoutsMenu = nullptr;
  TPopupMenu* BookmarksMenu = nullptr;
  TPopupMenu* ToolsMenu = nullptr;
  TPopupMenu* JotletMenu = nullptr;
  TPopupMenu* ThemeMenu = nullptr;

  // The first item of the menu (sub-menus searched too) with that caption;
  // nullptr when there is none.
  static TMenuItem* FindItem(TMenuItem* Root, const WideString& Caption);
  // The "MiniBar Style" list into Menu: "Run MiniBar Editor", "Default",
  // the other layout files of the MiniBar folder by name, "Cancel".
  void FillStyleList(TMenuItem* Menu);
  // The layout files of the MiniBar folder without "default.mbd", sorted,
  // as captions without the extension.
  std::vector<WideString> LayoutNames() const;
  void ChooseLayout(const WideString& Caption);
  void RunBarEditor();

private:
  TMenuItem* AddAction(TMenuItem* Parent, const char16_t* ActionName, const char16_t* Caption = nullptr);
  TMenuItem* AddItem(TMenuItem* Parent, const WideString& Caption, std::function<void()> Click);
  TMenuItem* AddSub(TMenuItem* Parent, const WideString& Caption);
  void AddLine(TMenuItem* Parent);
  void AddSections(TMenuItem* Parent, bool MainOrder);
  void AddToolsItems(TMenuItem* Parent);
  void AddBarSwitches(TMenuItem* Parent);
  void AddShowHide(TMenuItem* Parent);
  void AddPositions(TMenuItem* Parent);
  void FillJotletMenu(TMenuItem* Menu);
  void FillBookmarks(TMenuItem* Menu);
  void UpdateItems(TMenuItem* Root);
  TPopupMenu* NewMenu(const char* Name);

  TSmallMain& FBar;
};
