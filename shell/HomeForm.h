// The home section's window: the header band with the database's name and
// the sign-in time, the side panel with the month navigator and the side
// page (picture and quote of the day, or the start page), and the content
// area that shows the introduction (no database), the sign-in panel (nobody
// signed in) or the information panels (a card per panel letter).
#pragma once

#include <functional>
#include <memory>

#include "datamodule/LinkDispatcher.h"
#include "platform/rtl/Strings.h"
#include "shell/BaseSubForm.h"

class TAction;
class TActionList;
class TBitmap;
class TBitmap32;
class TCanvas;
class TDateNavigator;
class THtmlView;
class TMenuItem;
class TPaintBox32;
class TPlixSplitter;
class TPopupMenu;
class TcgCellObject;
class TplixButton;
class TplixCheckBox;
class TplixContactGrid;
class TplixEdit;
class TplixLabel;
class TplixPanel;
struct TcgCellData;

// What the home window reaches of windows built elsewhere (the task editor,
// the journal's new-entry command, the print preview); a missing one does
// nothing.
struct THomeFormHooks {
  // A new task editor (modeless) with the start and due dates (0: cleared).
  std::function<void(TDateTime StartDate, TDateTime DueDate)> NewTask;
  // The journal window's "add note" command.
  std::function<void()> AddJournalEntry;
  // Instead of the print preview (a test's): the rendered summary, to be
  // shown (Preview) or printed at once.
  std::function<void(TBitmap& Summary, bool Preview)> PrintSummary;
  // The picture dialog: false when cancelled.
  std::function<bool(WideString& FileName)> ChoosePicture;
};
THomeFormHooks& HomeFormHooks();

// The home window while it exists (nullptr otherwise).
class THomeForm;
extern THomeForm* HomeForm;

class THomeForm : public TBaseSubForm, public THomeWindow {
  VX_CLASS(THomeForm, TBaseSubForm)
  explicit THomeForm(TComponent* AOwner);
  ~THomeForm() override;

  TplixPanel* PanelHomeBack = nullptr;
  TPaintBox32* pbHomeHead = nullptr;
  TplixLabel* LabelDBName = nullptr;
  TplixLabel* Label9 = nullptr;
  TplixLabel* Label1 = nullptr;
  TplixLabel* Label3 = nullptr;
  TplixLabel* Label8 = nullptr;
  TplixLabel* Label7 = nullptr;
  TplixLabel* lblStarterHelp = nullptr;
  TPlixSplitter* SplitterHomeLeft = nullptr;
  TplixPanel* PanelLeftSide = nullptr;
  TDateNavigator* HomeDateNavigator = nullptr;
  THtmlView* rveHome = nullptr;
  TplixPanel* PanelContent = nullptr;
  THtmlView* rveIntro = nullptr;
  TplixPanel* SectionAccessPanel = nullptr;
  TplixLabel* sapLabel1 = nullptr;
  TplixLabel* sapLabel2 = nullptr;
  TplixLabel* sapLabel3 = nullptr;
  TplixLabel* sapLabel4 = nullptr;
  TplixEdit* sapUserName = nullptr;
  TplixEdit* sapPassword = nullptr;
  TplixCheckBox* cbRememberUsername = nullptr;
  TplixCheckBox* cbRememberPassword = nullptr;
  TplixButton* sapOK = nullptr;
  TPopupMenu* pmHome = nullptr;
  TPopupMenu* pmDateNav = nullptr;
  TActionList* alHome = nullptr;

  TAction* actRefresh = nullptr;
  TAction* actShowHeader = nullptr;
  TAction* actShowLeftPanel = nullptr;
  TAction* actIncreaseVerticalSplitter = nullptr;
  TAction* actReduceVerticalSplitter = nullptr;
  TAction* actExpandAll = nullptr;
  TAction* actCollapseAll = nullptr;
  TAction* actTogglePanelRollup = nullptr;
  TAction* actPrintPreview = nullptr;
  TAction* actPrintHome = nullptr;
  TAction* actCustomizeHomePage = nullptr;
  TAction* actReplaceSideImage = nullptr;
  TAction* actReplaceBackgroundImage = nullptr;
  TAction* actGoToCalendarSectionDate = nullptr;
  TAction* actAddEventFromDate = nullptr;
  TAction* actAddJournalFromDate = nullptr;
  TAction* actAddTaskFromDate = nullptr;
  TAction* actAddTaskFromDateSD = nullptr;
  TAction* actAddTaskFromDateDD = nullptr;

  // Created by the first rebuild with a database open; owned by the window.
  TplixContactGrid* PanelGrid = nullptr;
  std::unique_ptr<TBitmap32> HeaderImage;

  // ---- the window (its own settings, header, sign-in) ----
  void LoadSettings();
  void SaveSettings();
  void LoadHeaderImage();
  void ApplyTheme() override;
  void pbHomeHeadPaintBuffer(TObject* Sender);
  void pbSectionHeaderMouseUp(TMouseButton Button, Integer X);
  void sapOKClick(TObject* Sender);
  void sapUserNameKeyUp(TObject* Sender, Word& Key);
  // The two printing commands: false when nothing was rendered.
  bool PrintHomeSummary(bool Preview);
  // The text of LabelDBName for the open database.
  WideString DatabaseTitle() const;

  // ---- the panels ----
  void RebuildPanels();
  void CreatePanelGrid();
  Integer FillFlaggedPanel(TcgCellObject* Panel, const WideString& Caption, Integer Code, const AnsiString& Table);
  Integer FillRecentPanel(TcgCellObject* Panel, const WideString& Caption, Integer Code, const AnsiString& Table);
  Integer FillRecentJotletsPanel(TcgCellObject* Panel, Integer Limit);
  // The events due, tasks due and finance panels (HomeDuePanels.cpp).
  Integer FillEventsDuePanel(TcgCellObject* Panel);
  Integer FillTasksDuePanel(TcgCellObject* Panel);
  Integer FillFinancePanel(TcgCellObject* Panel, const WideString& Caption, const AnsiString& Table);
  void HomeGridLaunchHyperLink(TcgCellData* Line);
  void SetPanelsRolledUp(bool RolledUp);
  void TogglePanelRollup();
  // The reference day of the panels: the navigator's day while it shows,
  // else today.
  TDateTime PanelDay() const;
  // Set while panels are filled (the navigator's settings then move
  // without a rebuild).
  bool Rebuilding() const noexcept { return FRebuilding; }

  // ---- the date navigator ----
  void SetUpDateNavigator();
  void HomeDateNavigatorSelectionChanged(TObject* Sender);
  // The selected day's links.
  AnsiString CalendarDateLink() const;
  AnsiString JournalDateLink() const;
  void pmDateNavPopup(TObject* Sender);

  // ---- the side page ----
  void BuildHomePage();
  void BuildIntroPage();
  // The picture of a source text at the requested size (see the side page's
  // sources); a white dotted placeholder when nothing loads.
  void rvhiHomeImageRequired2(const WideString& Source, Integer Width, Integer Height, TBitmap& Picture);
  // The hint of a point of either view.
  WideString HomeViewHint(THtmlView* View, Integer X, Integer Y) const;

  // THomeWindow
  void HideSectionAccessPanel() override;
  void ShowSectionAccessPanel() override;
  void PostMessage(Cardinal Msg) override;
  void RepaintSectionHeader() override;

  // Built panels in the order of the panel letters (their order numbers are
  // the place + 1), hidden ones included.
  Integer PanelCount() const;
  TcgCellObject* Panel(Integer Index) const;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  void WndProc(TMessage& Message) override;

private:
  void BuildControls();
  void BuildActions();
  void BuildMenus();
  void FormKeyDown(Word& Key, TShiftState Shift);
  void LayoutHeaderLabels();
  void SetSignInTimeLabel();
  void ChangeSplitterWidth(Integer Delta);
  void ReplaceBackgroundImage();
  void LoadGridBackground();
  void RunLink(const AnsiString& Link);
  void UpdateHomeActions();
  bool GridUsable() const;

  bool FShownOnce = false;
  bool FRebuilding = false;
  // The tick of the last accepted key-up of the sign-in edits.
  Cardinal FLastSignInKeyUp = 0;
  bool FHasSignInKeyUp = false;
};

// Registers the home window as section 0's window.
void RegisterHomeForm();
