// The planner section window: the planners and their folders in a
// navigator tree, the year grid of the chosen planner with its event types,
// its category filter and the calendar and task overlays, folder cards for a
// chosen folder, and under the navigator the chosen event's card, comments
// and links. It is made once, at the first visit of the section, docked
// into its browser tab and kept until the program ends.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "datamodule/SectionWindows.h"
#include "platform/planner/SPPlannerLayout.h"
#include "platform/rtl/Strings.h"
#include "sections/calendar/PlannerRules.h"
#include "shell/BaseSubForm.h"

class TAction;
class TNoteboard;
class TPanel;
class TPlixDBQuery;
class TPlixSplitter;
class TRVStyle;
class TSPPlannerSource;
class TSPPlanItem;
class TSPYearPlanner;
class TSpTBXDock;
class TSpTBXItem;
class TSpTBXLabelItem;
class TSpTBXPopupMenu;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTBCustomItem;
class TVirtualStringTree;
class TplixRichView;
class TplixTabset;

class TPlannerForm : public TBaseSubForm, public TPlannerSectionWindow {
  VX_CLASS(TPlannerForm, TBaseSubForm)
  explicit TPlannerForm(TComponent* AOwner);
  ~TPlannerForm() override;

  // ---- the window's parts ----
  TPanel* PanelPlannerLeft = nullptr;
  TPlixSplitter* SplitterPlanner = nullptr;
  TSpTBXDock* TBXDock15 = nullptr;
  TSpTBXToolbar* TBXToolbar15 = nullptr;
  TVirtualStringTree* vstPlannersTree = nullptr;
  TPlixSplitter* SplitterPlannerDet = nullptr;
  TPanel* PanelPlannerDet = nullptr;
  TPanel* PanelRecordTabs = nullptr;
  TplixTabset* RecordTabs = nullptr;
  TplixRichView* rvePlanner = nullptr;
  TVirtualStringTree* vstPlannerEventLinks = nullptr;
  TPanel* PanelPlannerRight = nullptr;
  TSpTBXDock* TBXDock13 = nullptr;
  TSpTBXToolbar* TBXToolbar13 = nullptr;
  TSpTBXLabelItem* tbYearLabel = nullptr;
  TSpTBXSubmenuItem* smPlannerLayout = nullptr;
  TSpTBXSubmenuItem* smCatFilter = nullptr;
  TSpTBXSubmenuItem* smOverlay = nullptr;
  TPanel* Panel25 = nullptr;
  TSPYearPlanner* PlannerGrid = nullptr;
  TSPPlannerSource* SPPlannerSource1 = nullptr;
  TPanel* PanelLegend = nullptr;
  TPanel* PanelFolder = nullptr;
  TNoteboard* mmfolder = nullptr;
  TSpTBXPopupMenu* pmPlanner = nullptr;
  TSpTBXPopupMenu* pmNavigator = nullptr;
  // The "Planner Layout" items, by view code.
  std::array<TSpTBXItem*, 19> LayoutItems{};

  // ---- commands ----
  TAction* actPlannerAddFolder = nullptr;
  TAction* actPlannerAddSubFolder = nullptr;
  TAction* actPlannerRename = nullptr;
  TAction* actAddPlanner = nullptr;
  TAction* actPlannerMoveUp = nullptr;
  TAction* actPlannerMoveDown = nullptr;
  TAction* actPlannerProperties = nullptr;
  TAction* actPlannerDelete = nullptr;
  TAction* actPrintPreviewPlanner = nullptr;
  TAction* actPrintPlanner = nullptr;
  TAction* actPreviousYear = nullptr;
  TAction* actNextYear = nullptr;
  TAction* actPreviousPeriod = nullptr;
  TAction* actNextPeriod = nullptr;
  TAction* actShowLegend = nullptr;
  TAction* actDayNumbers = nullptr;
  TAction* actEventGradients = nullptr;
  TAction* actMonthGradients = nullptr;
  TAction* actDayGradients = nullptr;
  TAction* actEventShadows = nullptr;
  TAction* actOverlayAppointments = nullptr;
  TAction* actOverlayAppOrigColor = nullptr;
  TAction* actOverlayAppAllDayOnly = nullptr;
  TAction* actOverlayTasks = nullptr;
  TAction* actOverlayTaskOrigColor = nullptr;

  // ---- state ----
  // The custom overlay colours ("OverlayAppColor", "OverlayTaskColor").
  TColor OverlayAppColor = 65535;
  TColor OverlayTaskColor = 16777215;
  // Set while a planner loads (and while the program adds an item).
  bool Loading = false;
  AnsiString CardPath;

  // ---- the navigator ----
  void LoadFolderTree();
  void AddFolder(bool Sub);
  void AddPlanner();
  void MoveNode(bool Up);
  void DeleteNode();
  // ---- the folder cards ----
  void ShowFolderCards(const TFolderNodeData& Node);
  void mmfolderDoubleClick();
  // ---- the grid ----
  void SetPlannerView(Integer ViewCode);
  void SavePlannerProperties();
  void UpdateYearLabel();
  void FillCategoryFilter(const std::vector<WideString>& Categories);
  // The filter menu's caption: "All Items" or a category.
  WideString CategoryFilter() const;
  void ChooseCategory(const WideString& Caption);
  void ChangeYear(Integer Delta);
  void ChangePeriod(bool Next);
  // ---- the detail pane ----
  void ShowEventDetails(Integer RecordId);
  void RecordTabsChange(Integer NewTab);
  // ---- settings, theme ----
  void LoadSettings();
  void SaveSettings();
  void ApplyThemeColors();

  // TPlannerSectionWindow
  void LoadPlanner(const TFolderNodeData& Node) override;
  bool IsPlannerGrid(const TObject* Source) override;
  std::vector<Integer> SelectedPlannerItems() override;
  void RemovePlannerItem(Integer Id) override;
  void RepaintSectionHeader() override { TBaseSubForm::RepaintSectionHeader(); }
  // TSectionWindow
  void ApplyTheme() override { ApplyThemeColors(); }
  WideString HeaderTitle() const override;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  bool HasRight(Integer Right) const;
  bool FoldersOpen() const;
  bool PlannerShown() const;
  const TFolderNodeData* FocusedFolder() const;
  void BuildActions();
  void BuildNavigator();
  void BuildDetails();
  void BuildGridArea();
  void BuildMenus();
  void AddCalendarOverlay();
  void AddTaskOverlay();
  void AddItem(const TPlannerItemSpec& Spec);
  std::array<TSPEventType, 16> EventTypes() const;
  std::unique_ptr<TPlixDBQuery> FQuery;
  std::unique_ptr<TRVStyle> rvsPlanner;
  bool FShown = false;
};

extern TPlannerForm* PlannerForm;
