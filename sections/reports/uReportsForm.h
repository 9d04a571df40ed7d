// The reports section window: the reports of the current report-settings
// file in a list, the current report's parameters in a tree, and either the
// report's last result as a rich-text document or, for a group row of the
// list, one card per report on a card board. It runs, prints and exports
// reports and searches in the result. Made at the first visit of the
// section, docked into its browser tab and freed when it closes.
#pragma once

#include <functional>
#include <memory>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "shell/BaseSubForm.h"

class TAction;
class TNoteboard;
class TPanel;
class TPlixSplitter;
class TReportCompiler;
class TReportParamsEditor;
class TReportsModel;
class TRVStyle;
class TSpTBXDock;
class TSpTBXEditItem;
class TSpTBXLabelItem;
class TSpTBXPopupMenu;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTBCustomItem;
class TTBMRUList;
class TVirtualNode;
class TVirtualStringTree;
class TplixRichViewEdit;
struct TRepParamRow;
struct TParamMenuEntry;

class TReportsForm : public TBaseSubForm {
  VX_CLASS(TReportsForm, TBaseSubForm)
  explicit TReportsForm(TComponent* AOwner);
  ~TReportsForm() override;

  // ---- the window's parts ----
  TPanel* PanelReports = nullptr;
  TPanel* PanelReportNav = nullptr;
  TPlixSplitter* SplitterReportDet = nullptr;
  TPlixSplitter* SplitterReport = nullptr;
  TSpTBXToolbar* tbReps = nullptr;
  TVirtualStringTree* vstReps = nullptr;
  TPanel* PanelRepParams = nullptr;
  TSpTBXToolbar* tbRepParams = nullptr;
  TVirtualStringTree* vstRepParams = nullptr;
  TPanel* PanelResult = nullptr;
  TSpTBXToolbar* tbReport = nullptr;
  TSpTBXLabelItem* lbLastRun = nullptr;
  TSpTBXToolbar* tbQuickSearch = nullptr;
  TSpTBXEditItem* GridFieldsSearchTerm = nullptr;
  TSpTBXSubmenuItem* smQuickSearchHistory = nullptr;
  TplixRichViewEdit* tmprve = nullptr;
  TPanel* PanelFolder = nullptr;
  TNoteboard* mmfolder = nullptr;
  TTBMRUList* MRUQuickSearch = nullptr;
  TSpTBXPopupMenu* pmReps = nullptr;
  TSpTBXPopupMenu* pmReport = nullptr;
  TSpTBXPopupMenu* pmReportParams = nullptr;
  TSpTBXPopupMenu* pmFieldValue = nullptr;
  TSpTBXSubmenuItem* smReport = nullptr;
  TTBCustomItem* tbiFindFirst = nullptr;
  TTBCustomItem* tbiFindNext = nullptr;

  // ---- commands ----
  TAction* actCompileReport = nullptr;
  TAction* actPrintReport = nullptr;
  TAction* actPrintPreview = nullptr;
  TAction* actExportReport = nullptr;
  TAction* actCreateDocFromReport = nullptr;
  TAction* actEditWithJotlet = nullptr;
  TAction* actAddReport = nullptr;
  TAction* actDuplicateReport = nullptr;
  TAction* actRenameReport = nullptr;
  TAction* actRemoveReport = nullptr;
  TAction* actAddColumn = nullptr;
  TAction* actRemoveColumn = nullptr;
  TAction* actMoveColumnUp = nullptr;
  TAction* actMoveColumnDown = nullptr;
  TAction* actAddCondition = nullptr;
  TAction* actRemoveCondition = nullptr;
  TAction* actUseLongDateFormat = nullptr;
  TAction* actShowDOWinDate = nullptr;
  TAction* actCreateReportSettings = nullptr;
  TAction* actOpenReportSettings = nullptr;
  TAction* actSaveReportSettingsAs = nullptr;
  TAction* actCopyResult = nullptr;
  TAction* actShowQuickSearch = nullptr;

  // ---- state ----
  TReportsModel& Model() const noexcept { return *FModel; }
  TReportCompiler& Compiler() const noexcept { return *FCompiler; }
  TRVStyle& ResultStyle() const noexcept { return *FStyle; }
  // The moment of the last run in this window.
  TDateTime LastRunTime() const;
  // Tests give a fixed clock for the runs.
  void SetClock(std::function<TDateTime()> Now, std::function<Cardinal()> Ticks = {});

  // ---- loading ----
  void LoadSettings();
  void SaveSettings();
  void LoadReportList();
  // The parameters tree of the current report, or the cards of a group.
  void LoadReportDefinition();
  void LoadReportResult();
  void SaveReportResult();
  void ShowReportCards();
  void ReportCardDblClick();
  // The list's focused row became current (the list's change handler).
  void vstRepsChange();
  // The list row of that report or group number: focused and shown.
  void SelectReportRow(Integer Number);

  // ---- the parameters tree ----
  TRepParamRow* ParamRow(TVirtualNode* Node) const;
  TVirtualNode* ParamNodeByRole(Integer Role, Integer Number = 0) const;
  WideString ParamText(TVirtualNode* Node, Integer Column, bool Static = false) const;
  void vstRepParamsMouseUp(TVirtualNode* Node, Integer Column, bool OnArrow);
  void vstRepParamsNewText(TVirtualNode* Node, Integer Column, const WideString& Text);
  // Fills pmFieldValue for the focused row and the editor kind; the items'
  // clicks go to FieldValueItemClick.
  void pmFieldValuePopup(Integer Kind);
  void FieldValueItemClick(TTBCustomItem* Item);

  // ---- result and output ----
  void actCompileReportExecute();
  // A click on a linked item of the result (in the document or a table
  // cell): the link goes to the data module's dispatcher.
  void ResultLinkClick(class TCustomRVData& Data, Integer ItemNo);
  void actEditWithJotletExecute();
  void actCreateDocFromReportExecute();
  void PrintOrPreviewReport(Integer Mode);
  void ExportReport();
  // Find First (Tag 0) and Find Next Match (Tag 1).
  void tbiFindQuickSearchClick(TTBCustomItem* Sender);

  // ---- theme ----
  void ApplyThemeColors();
  void ApplyTheme() override;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  void BuildActions();
  void BuildMenus();
  void BuildLeft();
  void BuildRight();
  void BuildParamsTree();
  void AddParamNodes(TVirtualNode* Parent, TRepParamRow& Row);
  void RefreshFromModel();
  void UpdateLastRunLabel();
  bool HasRight(Integer Right) const;
  bool ReportCurrent() const;
  bool ReportRowFocused() const;
  TTBCustomItem* ActionItemOf(TTBCustomItem* Parent, TAction* Action);
  void AddMenuLevel(TTBCustomItem* Parent, const struct TParamMenuLevel& Level, Integer Kind);
  void ReadHistory(class TplixRegistry& Settings);
  Integer ColumnPosition(const TRepParamRow& Row) const;

  std::unique_ptr<TRVStyle> FStyle;
  std::unique_ptr<TReportsModel> FModel;
  std::unique_ptr<TReportCompiler> FCompiler;
  std::unique_ptr<TReportParamsEditor> FEditor;
  std::unique_ptr<class TRichViewItemLinks> FLinks;
  std::vector<std::unique_ptr<TParamMenuEntry>> FMenuEntries;
  Integer FMenuKind = 0;
  bool FShown = false;
  bool FLoadingList = false;
};

// The one reports window; nullptr before the section was first shown and
// after the window closed.
extern TReportsForm* ReportsForm;

inline constexpr const char* ReportsSettingsSection = "Reports";
