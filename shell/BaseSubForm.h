// The frame every section window shares: the main menu bar, the "Helper
// Bar", the main and sections toolbars on their docks, the painted section
// header, the body the section fills and the status bar. Section windows
// live docked in browser tabs and are kept until the program ends.
#pragma once

#include <functional>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "datamodule/SectionWindows.h"
#include "platform/rtl/Strings.h"

class TAction;
class TActionList;
class TControl;
class TPaintBox;
class TPanel;
class TSpTBXPopupMenu;
class TSpTBXDock;
class TSpTBXRightAlignSpacerItem;
class TSpTBXStatusBar;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTBCustomItem;
class TCanvas;

class TBaseSubForm : public TWinMagnetForm, public TSectionWindow {
  VX_CLASS(TBaseSubForm, TWinMagnetForm)
  explicit TBaseSubForm(TComponent* AOwner);
  ~TBaseSubForm() override;

  // The section the window shows (Tdm::SectionForms' index).
  Integer Section = 0;
  // True from creation; set at every show while nobody is signed in.
  bool AwaitingSignIn = true;

  TSpTBXDock* DockTop = nullptr;
  TSpTBXDock* DockBottom = nullptr;
  TSpTBXDock* DockLeft = nullptr;
  TSpTBXDock* DockRight = nullptr;
  TSpTBXToolbar* tbMainMenu = nullptr;
  TSpTBXToolbar* tbLogo = nullptr;
  TSpTBXToolbar* tbMain = nullptr;
  TSpTBXToolbar* tbSections = nullptr;
  TSpTBXSubmenuItem* smFile = nullptr;
  TSpTBXSubmenuItem* smGoToSection = nullptr;
  TSpTBXSubmenuItem* smEdit = nullptr;
  TSpTBXSubmenuItem* smView = nullptr;
  TSpTBXSubmenuItem* smTools = nullptr;
  TSpTBXSubmenuItem* smHelp = nullptr;
  TPanel* PanelSectionHeader = nullptr;
  TPaintBox* pbSectionHeader = nullptr;
  TPanel* PanelBodyBack = nullptr;
  TSpTBXStatusBar* tbStatusBar = nullptr;
  TSpTBXRightAlignSpacerItem* StatusBarCaptionItem = nullptr;

  // The generic commands.
  TActionList* ActionBaseList = nullptr;
  TAction* actGenCopy = nullptr;
  TAction* actGenPaste = nullptr;
  TAction* actGenCut = nullptr;
  TAction* actGenUndo = nullptr;
  TAction* actGenDelete = nullptr;
  TAction* actPrintSettings = nullptr;
  TAction* actCloseWindow = nullptr;
  TAction* actCopyItemAsURL = nullptr;
  TAction* actCopyItemAsNamedURL = nullptr;
  TAction* actCreateDTShortCut = nullptr;
  TAction* actImportExport = nullptr;
  // Runs every update handler of the generic commands.
  void UpdateGenericActions();

  // The context menu of the toolbars, the status bar and the header, and
  // its items.
  TSpTBXPopupMenu* pmToolbars = nullptr;
  TTBCustomItem* pmtHideToolbar = nullptr;
  TTBCustomItem* pmtCustomizeMain = nullptr;
  TTBCustomItem* pmtCustomizeSections = nullptr;
  TTBCustomItem* pmtDock[4] = {};  // top, bottom, left, right
  TTBCustomItem* pmtLargeIcons = nullptr;
  TTBCustomItem* pmtMediumIcons = nullptr;
  TTBCustomItem* pmtSmallIcons = nullptr;
  TTBCustomItem* pmtCaptionsUnder = nullptr;
  TTBCustomItem* pmtCaptionsRight = nullptr;
  TTBCustomItem* pmtNoCaptions = nullptr;
  TTBCustomItem* pmtView = nullptr;
  TTBCustomItem* pmtLockAll = nullptr;
  TTBCustomItem* pmtCancel = nullptr;
  // The control the menu was opened on.
  TControl* ToolbarsPopupTarget = nullptr;
  // Sets the menu's items for the control it opens on.
  void pmToolbarsPopup(TControl* Target);
  // The Tools menu's rules, as it opens.
  void smToolsPopup();

  // Themes the window: at every show and after theme changes.
  void ApplyTheme() override;

  // The section header's title: "HOME" or the database's name for home,
  // else the section's current folder name.
  virtual WideString HeaderTitle() const;
  // The text right of the header: the long date, with the user's name for a
  // user other than "Administrator".
  static WideString HeaderDateText(TDateTime Today);
  void PaintSectionHeader(TCanvas* Canvas, Integer Width, Integer Height);

  // TSectionWindow
  void HideAndDisable() override;
  void RequestClose() override;
  void Lock() override {}
  void RepaintSectionHeader() override;
  TSpTBXRightAlignSpacerItem* StatusBarCaption() override { return StatusBarCaptionItem; }

  // The section window's own commands, made by NewAction.
  std::vector<TAction*> Actions;
  // Runs every command's update (the layer's idle step does it too).
  void UpdateActions();

protected:
  // A command of the window: named, captioned, with its handlers, and kept
  // in Actions.
  TAction* NewAction(const char* Name, const char16_t* Caption, std::function<void()> Execute,
                     std::function<void(TAction&)> Update = {});
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  // An item bound to the data module's action of that name; disabled while
  // the action does not exist.
  TTBCustomItem* ActionItem(TComponent* Owner, const char* ActionName, const char16_t* Caption);

private:
  void BuildMenus();
  void BuildToolbars();
  void BuildGenericActions();
  void BuildToolbarsMenu();
  void SetToolbarImages(Integer Size);
  void SetToolbarCaptions(Integer Mode);
  void DockToolbarTo(Integer Dock);
};

// The small section icon of the header, by section (home 2, calendar 0, ...).
Integer SectionHeaderIcon(Integer Section);
