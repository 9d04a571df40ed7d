// "Customize Home Page": which information panels the home page shows and in
// which order, the page's style, and the filters of its events, tasks,
// flagged, recent-items and finance panels. It edits the data module's
// per-database state, which the home window reads when it rebuilds.
#pragma once

#include <functional>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "platform/vcl/StdCtrls.h"

class TCheckListBox;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TUpDown;
class TplixTabset;

// A picker of the dialog: a button that shows its value's caption and opens
// its menu, rebuilt at each opening, when clicked.
class THomePicker : public TButton {
  VX_CLASS(THomePicker, TButton)
  explicit THomePicker(TComponent* AOwner);
  Integer Value() const noexcept { return FValue; }
  void SetValue(Integer Value, const WideString& Caption);
  // The menu, filled by OnBuildMenu before it shows.
  TPopupMenu* Menu = nullptr;
  std::function<void(THomePicker& Picker)> OnBuildMenu;
  TMenuItem* AddItem(const WideString& Caption, std::function<void()> Chosen);
  void AddSeparator();
  void OpenMenu();

private:
  Integer FValue = 0;
};

// What the dialog reaches of windows built elsewhere: the flag marker
// editor (true after OK); without it "&Edit Flag Markers" is disabled.
struct TCustomHomePageHooks {
  std::function<bool()> EditFlagMarkers;
};
TCustomHomePageHooks& CustomHomePageHooks();

class TCustomHomePageForm : public TWinMagnetForm {
  VX_CLASS(TCustomHomePageForm, TWinMagnetForm)
  explicit TCustomHomePageForm(TComponent* AOwner);
  ~TCustomHomePageForm() override;

  enum { TabStyle, TabEvents, TabTasks, TabFlagged, TabRecent, TabFinance, TabCount };
  TplixTabset* Tabs = nullptr;
  TPanel* Pages[TabCount] = {};

  // Style.
  TCheckBox* cbShowHomeCalendar = nullptr;
  TCheckBox* cbShowPhrase = nullptr;
  TCheckBox* cbShowSideImage = nullptr;
  TEdit* edSideImage = nullptr;
  TButton* btnOpenSideImage = nullptr;
  THomePicker* pkSideImageAlign = nullptr;
  THomePicker* pkCalendarFontSize = nullptr;
  TEdit* edColumns = nullptr;
  TUpDown* udColumns = nullptr;
  TCheckBox* cbHideBorders = nullptr;
  TCheckBox* cbHideEmpty = nullptr;
  TCheckBox* cbShowBackImage = nullptr;
  TEdit* edBackImage = nullptr;
  TButton* btnOpenBackImage = nullptr;
  THomePicker* pkBackImageAlign = nullptr;
  TCheckBox* cbShowHeader = nullptr;
  TCheckBox* cbShowLeftPanel = nullptr;
  TListBox* lbPanels = nullptr;
  TButton* btnUp = nullptr;
  TButton* btnDown = nullptr;

  // Events.
  TCheckBox* cbShowEventsDue = nullptr;
  TCheckBox* cbEvUserName = nullptr;
  TCheckBox* cbEvIncludePast = nullptr;
  TCheckBox* cbEvDuration = nullptr;
  TCheckBox* cbEvTextColor = nullptr;
  TCheckBox* cbEvBackColor = nullptr;
  TCheckBox* cbEvFilterDesc = nullptr;
  // Start, end and reminder date.
  THomePicker* pkEvDates[3] = {};
  // Free, tentative, busy, out of office.
  TCheckBox* cbEvStates[4] = {};
  THomePicker* pkEvType = nullptr;
  THomePicker* pkEvCategory = nullptr;

  // Tasks.
  TCheckBox* cbShowTasksDue = nullptr;
  TCheckBox* cbTkTimeDue = nullptr;
  TCheckBox* cbTkUserName = nullptr;
  TCheckBox* cbTkOverdue = nullptr;
  TCheckBox* cbTkTextColor = nullptr;
  TCheckBox* cbTkBackColor = nullptr;
  TCheckBox* cbTkFilterDesc = nullptr;
  // Due, start, completed, review, tickle, last activity, reminder.
  THomePicker* pkTkDates[7] = {};
  // Open, closed, completed, in progress, waiting for someone, waiting for
  // something, deferred, not started.
  TCheckBox* cbTkStatus[8] = {};
  THomePicker* pkTkFolder = nullptr;
  THomePicker* pkTkType = nullptr;
  THomePicker* pkTkCategory = nullptr;
  THomePicker* pkTkPriority = nullptr;

  // Flagged.
  TCheckListBox* clbFlaggedData = nullptr;
  TCheckListBox* clbFlags = nullptr;
  TButton* btnEditFlagMarkers = nullptr;

  // Recent items.
  TCheckListBox* clbRecentData = nullptr;
  TEdit* edMaxCount = nullptr;
  TUpDown* udMaxCount = nullptr;
  THomePicker* pkMailFolder = nullptr;
  THomePicker* pkMailType = nullptr;

  // Finance.
  TCheckBox* cbShowTransactions = nullptr;
  TCheckBox* cbFnBalance = nullptr;
  TCheckBox* cbFnBackColor = nullptr;
  TCheckBox* cbFnContact = nullptr;
  TCheckBox* cbFnResource = nullptr;
  TCheckBox* cbFnFilterDesc = nullptr;
  // Transaction date, custom dates 1 to 3.
  THomePicker* pkFnDates[4] = {};
  TLabel* lblFnCustom[3] = {};
  THomePicker* pkFnFolder = nullptr;
  // Neither filled nor stored (hidden; their settings keep their values).
  THomePicker* pkFnType = nullptr;
  THomePicker* pkFnCategory = nullptr;
  THomePicker* pkFnImportance = nullptr;

  TButton* btnOK = nullptr;
  TButton* btnCancel = nullptr;
  TButton* btnApply = nullptr;
  TButton* btnHelp = nullptr;

  // The panel string as the panel list gives it now.
  WideString PanelString() const;
  void ShowTab(Integer Index);
  // "&Up" and "&Down" on the selected row of the panel list.
  void MovePanel(bool Up);
  // A dragged row dropped on a row: before it, or after it when Below.
  void DropPanel(Integer From, Integer Onto, bool Below);
  // Every setting from the controls (OK and "&Apply").
  void Store();
  // The date filter pick list's entries (codes 0 to 17).
  static const std::vector<WideString>& DateFilterEntries();

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  void BuildControls();
  void Fill();
  void FillFlags();
  void RebuildPanelList(const WideString& Letters);
  void StandardOrderChanged();
  void LoadWindowSettings();
  void SaveWindowSettings();

  bool FLoading = false;
  // The row pressed last in the panel list (a drag's source).
  Integer FDragRow = -1;
  WideString FPanelString;
  // The letters of the rows of the flagged-data and recent-items lists.
  std::vector<char16_t> FFlaggedLetters, FRecentLetters;
  // The flag markers' ids and the checks they were loaded with.
  std::vector<Integer> FFlagIds;
  std::vector<bool> FFlagLoaded;
};
