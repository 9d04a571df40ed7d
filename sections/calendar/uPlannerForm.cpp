/*
 * Runs the planner section: a folder navigator on the left with a detail pane below it, and on the
 * right either a year grid or a board of folder cards. LoadPlanner takes a folder node and decides
 * between the two; for a planner it reads the stored properties, the events and the overlays into
 * SPPlannerSource1, which feeds the grid. Changes of view or year go to the grid first and then to
 * the PlannerProperties row. The chosen folder and the current planner and event ids are shared
 * through the data module. Actions must exist before the toolbars and menus that show them.
 */
#include "sections/calendar/uPlannerForm.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <utility>
#include <cmath>
#include <exception>
#include <memory>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/ToolbarPlaces.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/planner/SPPlannerSource.h"
#include "platform/planner/SPYearPlanner.h"
#include "platform/richview/RVStyle.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "sections/calendar/CardTableRow.h"
#include "sections/calendar/PreviewCardTemplate.h"
#include "sections/noteboard/canvas/SuperNoteboardObj.h"
#include "shell/FolderTiles.h"
#include "shell/SectionFormParts.h"
#include "shell/SectionForms.h"

// Points to the most recently created form. Closing or destroying a form clears it only if it
// still points to that form.
TPlannerForm* PlannerForm = nullptr;

namespace {

// Values of FolderType for the section's root, its folders and its planners. Enabled states, card
// display and deletion all branch on them.
constexpr Integer PlannerTopType = 500;
constexpr Integer PlannerFolderType = 501;
constexpr Integer PlannerType = 502;
constexpr Integer PlannerItemKind = 13000;
constexpr Integer RightPlannerPrint = 19;
constexpr Integer RightAddPlanner = 46;
constexpr Integer RightEditPlanner = 47;
// The right to the items of the planner root; the rights editor offers no
// entry for it.
constexpr Integer RightPlannerRoot = 96;
// Key for the section's settings, and also the first part of the path under which its toolbar
// positions are kept.
const char* const PlannerSettingsSection = "Planner";
// Serves both as the menu entry and as the filter value that lets every event through.
// CategoryFilter reads it back from the menu's caption, so both uses must share this text.
const char16_t* const PlannerAllItems = u"All Items";

// Indexed by the grid's view code: 0 to 3 are quarters, 4 and 5 halves, 6 the full year and 7 to
// 18 the months. March is therefore code 9.
const char16_t* const PlannerLayoutCaptions[19] = {
    u"1st Qtr",  u"2nd Qtr",  u"3rd Qtr",   u"4th Qtr", u"1st Half", u"2nd Half",  u"Full Year",
    u"January",  u"February", u"March",     u"April",   u"May",      u"June",      u"July",
    u"August",   u"September", u"October",  u"November", u"December"};

WideString PlannerNumW(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// Creates a dock at the top of Parent and a toolbar inside it. The dock is handed back through
// Dock, and both carry the same tag.
TSpTBXToolbar* NewPlannerBar(TComponent* Owner, TWinControl* Parent, const char* DockName, Integer Tag,
                             const char* Name, const char16_t* Caption, TSpTBXDock*& Dock) {
  Dock = new TSpTBXDock(Owner);
  Dock->SetName(DockName);
  Dock->SetParent(Parent);
  Dock->SetPosition(dpTop);
  Dock->SetTag(Tag);
  auto* bar = new TSpTBXToolbar(Owner);
  bar->SetName(Name);
  bar->SetCaption(Caption);
  bar->SetParent(Dock);
  bar->SetTag(Tag);
  return bar;
}

// Appends an item tied to an action, so caption, enabled state and click come from the action and
// stay the same wherever the command appears.
TSpTBXItem* PlannerEntry(TComponent* Owner, TTBCustomItem* Parent, TAction* Action) {
  auto* item = new TSpTBXItem(Owner);
  item->SetAction(Action);
  Parent->Add(item);
  return item;
}

// Name may be null for a submenu that needs none. The new submenu is always appended; callers
// wanting another place move it afterwards.
TSpTBXSubmenuItem* PlannerSubmenu(TComponent* Owner, TTBCustomItem* Parent, const char* Name,
                                  const char16_t* Caption) {
  auto* submenu = new TSpTBXSubmenuItem(Owner);
  if (Name != nullptr) submenu->SetName(Name);
  submenu->SetCaption(Caption);
  Parent->Add(submenu);
  return submenu;
}

void PlannerSeparator(TComponent* Owner, TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(Owner)); }

// The menus' last entry, which only closes them.
void PlannerCancelEntry(TComponent* Owner, TTBCustomItem* Parent) {
  auto* item = new TSpTBXItem(Owner);
  item->SetCaption(u"Cancel");
  Parent->Add(item);
}

// Returns a query with its text set but not yet run. The caller fills in the parameters and then
// calls Open or ExecSQL; the query is freed with the returned pointer.
std::unique_ptr<TPlixDBQuery> PlannerQuery(Tdm& D, const WideString& Sql) {
  auto query = std::make_unique<TPlixDBQuery>(&D.VxOrg());
  query->SetDatabaseName(D.VxOrg().DatabaseName());
  query->GetSQL().SetText(Sql);
  return query;
}

// Builds a column name with a two-digit number: 3 and "BackColor" give "et03BackColor".
AnsiString PlannerTypeColumn(Integer N, const char* Field) {
  char name[32];
  std::snprintf(name, sizeof name, "et%2.2d%s", N, Field);
  return name;
}

// The browser window's section registration: the program's browser makes
// the window at the first visit of the planner section.
const bool PlannerFormRegistered =
    (RegisterSectionForm(SectionPlanner, [](TComponent* Owner) -> TBaseSubForm* { return new TPlannerForm(Owner); }),
     true);

}  // namespace

// ============================================================================
// creation
// ============================================================================

TPlannerForm::TPlannerForm(TComponent* AOwner)
    : TBaseSubForm(AOwner), FQuery(std::make_unique<TPlixDBQuery>(dm != nullptr ? &dm->VxOrg() : nullptr)),
      rvsPlanner(std::make_unique<TRVStyle>()) {
  (void)PlannerFormRegistered;
  SetName("PlannerForm");
  Section = SectionPlanner;
  // Set before the build steps, so code reached from them already finds this form.
  PlannerForm = this;
  if (dm != nullptr) FQuery->SetDatabaseName(dm->VxOrg().DatabaseName());
  SetCaption(u"Vellumix  - Planner");
  // The order matters: the navigator, grid and menus place the actions, the details go into a
  // panel made by BuildNavigator, and BuildMenus attaches popups to the tree and the grid.
  BuildActions();
  BuildNavigator();
  BuildDetails();
  BuildGridArea();
  BuildMenus();
  if (dm != nullptr) {
    // The handlers are attached before the tree is loaded, because LoadFolderTree adds only the
    // root and marks it as having children.
    AssignNavigationTreeHandlers(*dm, *vstPlannersTree);
    CardPath = dm->Folders().SystemFolder + "System/PreviewCards/Planner/Details.html";
  }
  LoadSettings();
  LoadFolderTree();
  // Needs the loaded tree, since there are no nodes to expand before that.
  if (dm != nullptr) dm->RestoreTreeExpandedState(u"PlannersTreeExpandedNodes", vstPlannersTree);
  UpdateActions();
  // Closing is never refused here; the query is used as the moment to save, while the controls
  // still exist.
  OnCloseQuery = [this](TObject*, bool& CanClose) {
    CanClose = true;
    SaveSettings();
  };
}

TPlannerForm::~TPlannerForm() {
  // Another planner form may have taken over the pointer, and that one must stay registered.
  if (PlannerForm == this) PlannerForm = nullptr;
  // The grid forgets its source before either goes.
  if (PlannerGrid != nullptr) PlannerGrid->SetSource(nullptr);
}

// Without a data module no right is granted.
bool TPlannerForm::HasRight(Integer Right) const { return dm != nullptr && dm->SignInState().HasRight(Right); }

bool TPlannerForm::FoldersOpen() const { return dm != nullptr && dm->Table("Folders").GetActive(); }

// Tests the folder chosen for the section, not the focused tree node. Grid commands depend on it,
// because for a folder the cards are shown in place of the grid.
bool TPlannerForm::PlannerShown() const {
  return dm != nullptr && dm->VxOrg().GetConnected() && dm->ChosenFolders[static_cast<std::size_t>(SectionPlanner)].FolderType == PlannerType;
}

// The folder data of the focused node; callers must be ready for null when nothing is focused.
const TFolderNodeData* TPlannerForm::FocusedFolder() const {
  return vstPlannersTree->GetNodeRecord<TFolderNodeData>(vstPlannersTree->FocusedNode());
}

// Creates the commands with their handlers and the callbacks that set their enabled state. The
// handlers use the grid and panels only when they run, which allows those to be built later.
void TPlannerForm::BuildActions() {
  auto nodeReady = [this] { return FoldersOpen() && FocusedFolder() != nullptr; };
  actPlannerAddFolder = NewAction("actPlannerAddFolder", u"Add Folder", [this] { AddFolder(false); },
                                  [nodeReady](TAction& A) { A.SetEnabled(nodeReady()); });
  actPlannerAddSubFolder = NewAction("actPlannerAddSubFolder", u"Add Sub Folder", [this] { AddFolder(true); },
                                     [nodeReady](TAction& A) { A.SetEnabled(nodeReady()); });
  // Without the right the command is hidden, not just greyed. With the right it still needs a
  // focused node to add the planner under.
  actAddPlanner = NewAction("actAddPlanner", u"Add a New Planner", [this] { AddPlanner(); },
                            [this, nodeReady](TAction& A) {
                              const bool right = HasRight(RightAddPlanner);
                              A.SetVisible(right);
                              A.SetEnabled(right && nodeReady());
                            });
  // Whether the focused node has one of the given folder types. It is false with no focused node
  // or a closed Folders table, so handlers can rely on it as their only test.
  auto typeIs = [this](std::initializer_list<Integer> Types) {
    const TFolderNodeData* data = FocusedFolder();
    return FoldersOpen() && data != nullptr && std::find(Types.begin(), Types.end(), data->FolderType) != Types.end();
  };
  actPlannerRename = NewAction(
      "actPlannerRename", u"Rename",
      [this, typeIs] {
        // Tested again at execution, because the focus may have changed since the enabled state
        // was last set.
        if (typeIs({PlannerFolderType, PlannerType})) vstPlannersTree->EditNode(vstPlannersTree->FocusedNode(), 0);
      },
      [typeIs](TAction& A) { A.SetEnabled(typeIs({PlannerFolderType, PlannerType})); });
  actPlannerMoveUp = NewAction("actPlannerMoveUp", u"Move Up", [this] { MoveNode(true); }, [this](TAction& A) {
    TVirtualNode* node = vstPlannersTree->FocusedNode();
    A.SetEnabled(FoldersOpen() && node != nullptr && node->Index() > 0);
  });
  actPlannerMoveDown = NewAction("actPlannerMoveDown", u"Move Down", [this] { MoveNode(false); }, [this](TAction& A) {
    TVirtualNode* node = vstPlannersTree->FocusedNode();
    A.SetEnabled(FoldersOpen() && node != nullptr && node->Parent() != nullptr &&
                 node->Index() + 1 < node->Parent()->ChildCount());
  });
  actPlannerProperties = NewAction(
      "actPlannerProperties", u"Properties",
      [this, typeIs] {
        if (typeIs({PlannerTopType, PlannerFolderType, PlannerType}))
          dm->ShowFolderProperties(vstPlannersTree, vstPlannersTree->FocusedNode());
      },
      [typeIs](TAction& A) { A.SetEnabled(typeIs({PlannerTopType, PlannerFolderType, PlannerType})); });
  actPlannerDelete = NewAction("actPlannerDelete", u"Delete", [this] { DeleteNode(); }, [this, typeIs](TAction& A) {
    TVirtualNode* node = vstPlannersTree->FocusedNode();
    // A node with visible children cannot be deleted, nor can one be deleted during a name edit,
    // when Delete belongs to the editor. DeleteNode checks the table as well.
    A.SetEnabled(typeIs({PlannerFolderType, PlannerType}) && node->ChildCount() == 0 &&
                 !vstPlannersTree->IsEditing());
  });

  // Shared by both print commands: hidden without the print right, greyed unless a planner is on
  // screen.
  auto printState = [this](TAction& A) {
    const bool right = HasRight(RightPlannerPrint);
    A.SetVisible(right);
    A.SetEnabled(right && PlannerShown());
  };
  actPrintPreviewPlanner = NewAction(
      "actPrintPreviewPlanner", u"Print Preview Planner",
      [this] {
        // The same call serves both print commands; 0 asks for the preview and 1, below, for
        // printing.
        if (dm != nullptr && PlannerShown()) dm->PrintYearPlanner(PlannerGrid, 0);
      },
      printState);
  actPrintPlanner = NewAction(
      "actPrintPlanner", u"Print Planner...",
      [this] {
        if (dm != nullptr && PlannerShown()) dm->PrintYearPlanner(PlannerGrid, 1);
      },
      printState);

  auto shown = [this](TAction& A) { A.SetEnabled(PlannerShown()); };
  actPreviousYear = NewAction("actPreviousYear", u"Previous Year", [this] { ChangeYear(-1); }, shown);
  actNextYear = NewAction("actNextYear", u"Next Year", [this] { ChangeYear(1); }, shown);
  actPreviousPeriod = NewAction("actPreviousPeriod", u"Previous Period View", [this] { ChangePeriod(false); },
                                [this](TAction& A) {
                                  // The view code alone decides whether there is an earlier
                                  // period, so stepping stops at the ends that the helper defines.
                                  A.SetEnabled(PlannerShown() && CanPreviousPlannerPeriod(PlannerGrid->ViewCode()));
                                });
  actNextPeriod = NewAction("actNextPeriod", u"Next Period View", [this] { ChangePeriod(true); }, [this](TAction& A) {
    A.SetEnabled(PlannerShown() && CanNextPlannerPeriod(PlannerGrid->ViewCode()));
  });

  // Creates an action that flips its own check mark and passes the new state to Apply. Initial
  // sets only the mark and does not call Apply, so the controls must be brought to the same state
  // separately, as BuildGridArea and LoadSettings do.
  auto toggle = [this](TAction*& Action, const char* Name, const char16_t* Caption, std::function<void(bool)> Apply,
                       bool Initial) {
    TAction* a = NewAction(Name, Caption, {});
    a->SetChecked(Initial);
    // Captures the pointer a by value. Action is a reference parameter of this helper and must not
    // be used after it returns.
    a->OnExecute = [a, Apply](TObject*) {
      a->SetChecked(!a->Checked());
      if (Apply) Apply(a->Checked());
    };
    Action = a;
  };
  toggle(actShowLegend, "actShowLegend", u"Show Event Type Legends", [this](bool On) { PanelLegend->SetVisible(On); },
         true);
  toggle(actDayNumbers, "actDayNumbers", u"Day Numbers", [this](bool On) { PlannerGrid->SetShowDayDates(On); }, true);
  toggle(actEventGradients, "actEventGradients", u"Event Gradients",
         [this](bool On) { PlannerGrid->SetItemGradient(On); }, false);
  toggle(actMonthGradients, "actMonthGradients", u"Month Gradients",
         [this](bool On) { PlannerGrid->SetMonthGradient(On); }, false);
  toggle(actDayGradients, "actDayGradients", u"Day Gradients", [this](bool On) { PlannerGrid->SetDaysGradient(On); },
         false);
  toggle(actEventShadows, "actEventShadows", u"Event Shadows", [this](bool On) { PlannerGrid->SetEventShadows(On); },
         false);
  // The overlays show from the next load of the planner.
  auto reload = [this](bool) {
    // Needs a focused node to refresh; without one the new check mark simply waits for the next
    // load.
    if (dm != nullptr && vstPlannersTree->FocusedNode() != nullptr)
      dm->RefreshNavigationTree(vstPlannersTree, vstPlannersTree->FocusedNode());
  };
  toggle(actOverlayAppointments, "actOverlayAppointments", u"Show Calendar Events", reload, false);
  toggle(actOverlayAppOrigColor, "actOverlayAppOrigColor", u"Use Original Event Color", reload, true);
  toggle(actOverlayAppAllDayOnly, "actOverlayAppAllDayOnly", u"Only Show All Day Events", reload, false);
  toggle(actOverlayTasks, "actOverlayTasks", u"Show All Tasks", reload, false);
  toggle(actOverlayTaskOrigColor, "actOverlayTaskOrigColor", u"Use Original Task Color", reload, true);
}

// Builds the left side. Aligned controls are laid out by their position, so each splitter is given
// a coordinate just past its panel to end up on the right side of it.
void TPlannerForm::BuildNavigator() {
  PanelPlannerLeft = NewSectionPanel(this, PanelBodyBack, "PanelPlannerLeft", alLeft);
  PanelPlannerLeft->SetWidth(186);
  SplitterPlanner = new TPlixSplitter(this);
  SplitterPlanner->SetName("SplitterPlanner");
  SplitterPlanner->SetParent(PanelBodyBack);
  SplitterPlanner->SetAlign(alLeft);
  // 186 + 1 = 187 puts the splitter to the right of the panel among the left-aligned controls.
  SplitterPlanner->SetLeft(PanelPlannerLeft->Width() + 1);
  SplitterPlanner->SetWidth(3);
  TBXToolbar15 = NewPlannerBar(this, PanelPlannerLeft, "TBXDock15", 15, "TBXToolbar15", u"Navigator Toolbar", TBXDock15);
  if (dm != nullptr) TBXToolbar15->SetImages(dm->ImageListSmall);
  for (TAction* a : {actPlannerAddFolder, actPlannerAddSubFolder, actPlannerRename, actAddPlanner, actPlannerMoveUp,
                     actPlannerMoveDown, actPlannerDelete})
    PlannerEntry(this, TBXToolbar15->Items(), a);

  PanelPlannerDet = NewSectionPanel(this, PanelPlannerLeft, "PanelPlannerDet", alBottom);
  PanelPlannerDet->SetHeight(248);
  SplitterPlannerDet = new TPlixSplitter(this);
  SplitterPlannerDet->SetName("SplitterPlannerDet");
  SplitterPlannerDet->SetParent(PanelPlannerLeft);
  SplitterPlannerDet->SetAlign(alBottom);
  // One pixel above the detail panel, so that the bottom alignment stacks the splitter over it.
  SplitterPlannerDet->SetTop(PanelPlannerDet->Top() - 1);
  SplitterPlannerDet->SetHeight(3);

  vstPlannersTree = new TVirtualStringTree(this);
  vstPlannersTree->SetName("vstPlannersTree");
  vstPlannersTree->SetParent(PanelPlannerLeft);
  // Takes the space left over by the toolbar, the splitter and the detail panel.
  vstPlannersTree->SetAlign(alClient);
  // The tag carries the section number for code that receives only the tree.
  vstPlannersTree->SetTag(SectionPlanner);
  vstPlannersTree->Header()->Columns()->Add()->SetWidth(180);
  vstPlannersTree->SetFocusedColumn(0);
  vstPlannersTree->SetEditable(true);
  if (dm != nullptr) vstPlannersTree->SetImages(dm->ImageListFolders);
}

// Builds the pane under the navigator: three tabs, a rich text view for the first two and a links
// list for the third. Both views fill the same area, so only one may be visible at a time.
void TPlannerForm::BuildDetails() {
  PanelRecordTabs = NewSectionPanel(this, PanelPlannerDet, "PanelRecordTabs", alTop);
  PanelRecordTabs->SetHeight(24);
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetParent(PanelRecordTabs);
  RecordTabs->SetAlign(alClient);
  RecordTabs->SetTabStyle(tsSingleSlant);
  // The order fixes the tab numbers that RecordTabsChange and ShowEventDetails test: 0 details, 1
  // comments, 2 links.
  for (const char16_t* caption : {u"Event &Details", u"&Comments", u"&Links"})
    RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  RecordTabs->SetTabIndex(0);
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    // Passes the new tab number along, so the handler does not depend on the tab set having
    // changed its own index already.
    RecordTabsChange(NewTab);
  };
  rvePlanner = new TplixRichView(this);
  rvePlanner->SetName("rvePlanner");
  rvePlanner->SetParent(PanelPlannerDet);
  rvePlanner->SetAlign(alClient);
  rvePlanner->SetStyle(rvsPlanner.get());
  BindCardViewLinks(*rvePlanner);
  if (dm != nullptr && dm->pmRV != nullptr) rvePlanner->SetPopupMenu(dm->pmRV);
  vstPlannerEventLinks = new TVirtualStringTree(this);
  vstPlannerEventLinks->SetName("vstPlannerEventLinks");
  vstPlannerEventLinks->SetParent(PanelPlannerDet);
  vstPlannerEventLinks->SetAlign(alClient);
  // Hidden at first to match tab 0; RecordTabsChange swaps the two views.
  vstPlannerEventLinks->SetVisible(false);
  vstPlannerEventLinks->Header()->SetVisible(true);
  const std::pair<const char16_t*, Integer> links[] = {{u"Name", 150}, {u"Details", 100}, {u"Date", 100}};
  for (const auto& [caption, width] : links) {
    TVirtualTreeColumn* column = vstPlannerEventLinks->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  if (dm != nullptr) {
    dm->AssignLinksListHandlers(vstPlannerEventLinks);
    if (dm->pmLinksList != nullptr) vstPlannerEventLinks->SetPopupMenu(dm->pmLinksList);
  }
}

// Builds the right side: the planner toolbar, the grid with its legend and source, and the card
// board. Panel25 and PanelFolder share the same area, and LoadPlanner and ShowFolderCards show one
// and hide the other.
void TPlannerForm::BuildGridArea() {
  PanelPlannerRight = NewSectionPanel(this, PanelBodyBack, "PanelPlannerRight", alClient);
  TBXToolbar13 = NewPlannerBar(this, PanelPlannerRight, "TBXDock13", 13, "TBXToolbar13", u"Planner Toolbar", TBXDock13);
  if (dm != nullptr) TBXToolbar13->SetImages(dm->ImageListSmall);
  TTBCustomItem* bar = TBXToolbar13->Items();
  PlannerEntry(this, bar, actPreviousYear);
  // A label between the two year buttons. It is filled by UpdateYearLabel, and stays blank while a
  // folder is shown.
  tbYearLabel = new TSpTBXLabelItem(this);
  tbYearLabel->SetName("tbYearLabel");
  TTBXFontSettings bold;
  bold.Style.Include(fsBold);
  tbYearLabel->SetFontSettings(bold);
  bar->Add(tbYearLabel);
  PlannerEntry(this, bar, actNextYear);
  smPlannerLayout = PlannerSubmenu(this, bar, "smPlannerLayout", u"Planner Layout");
  for (Integer code = 0; code < 19; ++code) {
    auto* item = new TSpTBXItem(this);
    item->SetCaption(PlannerLayoutCaptions[code]);
    // The tag is the view code plus one, and the click handler takes the one off again: "1st Qtr"
    // has tag 1 and sets view 0.
    item->SetTag(code + 1);
    item->SetGroupIndex(1);
    item->OnClick = [this, item](TObject*) {
      SetPlannerView(item->Tag() - 1);
      // Saved after the change, because SavePlannerProperties reads the view from the grid.
      SavePlannerProperties();
    };
    smPlannerLayout->Add(item);
    // Kept by view code so that SetPlannerView can move the check mark.
    LayoutItems[static_cast<std::size_t>(code)] = item;
    // Separators follow the fourth quarter (3), the second half (5) and the full year (6), which
    // splits the menu into quarters, halves, year and months.
    if (code == 3 || code == 5 || code == 6) PlannerSeparator(this, smPlannerLayout);
  }
  PlannerEntry(this, bar, actPreviousPeriod);
  PlannerEntry(this, bar, actNextPeriod);
  PlannerEntry(this, bar, actShowLegend);
  // The caption of this submenu is also the current filter, so it has to start as "All Items".
  smCatFilter = PlannerSubmenu(this, bar, "smCatFilter", PlannerAllItems);
  smOverlay = PlannerSubmenu(this, bar, "smOverlay", u"Overlay");
  for (TAction* a : {actOverlayAppointments, actOverlayAppOrigColor, actOverlayAppAllDayOnly})
    PlannerEntry(this, smOverlay, a);
  PlannerSeparator(this, smOverlay);
  for (TAction* a : {actOverlayTasks, actOverlayTaskOrigColor}) PlannerEntry(this, smOverlay, a);

  Panel25 = NewSectionPanel(this, PanelPlannerRight, "Panel25", alClient);
  PanelLegend = NewSectionPanel(this, Panel25, "PanelLegend", alBottom);
  PanelLegend->SetHeight(24);
  SPPlannerSource1 = new TSPPlannerSource(this);
  SPPlannerSource1->SetName("SPPlannerSource1");
  PlannerGrid = new TSPYearPlanner(this);
  PlannerGrid->SetName("PlannerGrid");
  PlannerGrid->SetParent(Panel25);
  PlannerGrid->SetAlign(alClient);
  PlannerGrid->SetSource(SPPlannerSource1);
  // The grid before any planner is loaded.
  PlannerGrid->SetShowDayDates(true);
  PlannerGrid->SetEvenMonthColor(16777215);
  PlannerGrid->SetOddMonthColor(16777215);
  PlannerGrid->SetMonthBorderColor(12632256);
  PlannerGrid->SetWeekEndColor(12632256);
  PlannerGrid->SetHeadingBackColor(16777215);
  PlannerGrid->SetHeadingFontColor(16777215);
  PlannerGrid->SetPlannerBackColor(16777215);
  PlannerGrid->Font()->SetName(MainThemeFontName);
  PlannerGrid->Font()->SetColor(clBlack);
  // Without the edit right the grid only displays. SavePlannerProperties checks the same right
  // again.
  PlannerGrid->SetReadOnly(!HasRight(RightEditPlanner));
  // View code 6 is the full year in PlannerLayoutCaptions.
  PlannerGrid->SetViewCode(6);

  PanelFolder = NewSectionPanel(this, PanelPlannerRight, "PanelFolder", alClient);
  PanelFolder->SetVisible(false);
  mmfolder = new TNoteboard(this);
  mmfolder->SetName("mmfolder");
  mmfolder->SetParent(PanelFolder);
  mmfolder->SetAlign(alClient);
  mmfolder->DefaultCanvasColor = mmfolder->CanvasColor = Color32(ThemeBtnFace);
  if (dm != nullptr) {
    mmfolder->CustomIcons = dm->ImageListFolders;
    mmfolder->SmallImages = dm->ImageListFolders;
  }
  // From here on the board is reduced to a plain set of tiles: no text editing, no moving and no
  // size handles. A double click opens the folder.
  mmfolder->BodyEditors = false;
  mmfolder->CanMoveCells = false;
  mmfolder->ShowSizeHandles = false;
  mmfolder->SizeHandleLeft = mmfolder->SizeHandleTop = mmfolder->SizeHandleBottom = mmfolder->SizeHandleRight = false;
  mmfolder->AutoArrange = true;
  // Margins, spacing and tile width are defaults that LoadSettings may replace; the tile height is
  // not read from the settings.
  mmfolder->ArrangeMarginLeft = mmfolder->ArrangeMarginRight = 10;
  mmfolder->ArrangeMarginTop = mmfolder->ArrangeMarginBottom = 10;
  mmfolder->ArrangeSpacingX = mmfolder->ArrangeSpacingY = 10;
  mmfolder->DefaultBlock.Width = 100;
  mmfolder->DefaultBlock.Height = 90;
  mmfolder->OnDoubleClick = [this](TObject*) { mmfolderDoubleClick(); };
}

// Fills the main menu and the two popup menus from the same helpers, so a command added to a
// helper appears in both places.
void TPlannerForm::BuildMenus() {
  PlannerEntry(this, smFile, actPrintPreviewPlanner);
  PlannerEntry(this, smFile, actPrintPlanner);
  for (TAction* a : {actDayNumbers, actEventGradients, actMonthGradients, actDayGradients, actEventShadows,
                     actShowLegend})
    PlannerEntry(this, smView, a);
  auto navigatorCommands = [this](TTBCustomItem* Menu) {
    for (TAction* a : {actPlannerAddFolder, actPlannerAddSubFolder, actAddPlanner, actPlannerRename,
                       actPlannerMoveUp, actPlannerMoveDown, actPlannerDelete, actPlannerProperties})
      PlannerEntry(this, Menu, a);
    PlannerSeparator(this, Menu);
    PlannerCancelEntry(this, Menu);
  };
  auto plannerCommands = [this](TTBCustomItem* Menu) {
    for (TAction* a : {actPreviousYear, actNextYear, actPreviousPeriod, actNextPeriod}) PlannerEntry(this, Menu, a);
    PlannerSeparator(this, Menu);
    PlannerCancelEntry(this, Menu);
  };
  TSpTBXSubmenuItem* navigator = PlannerSubmenu(this, tbMainMenu->Items(), "smPlannerNavigator", u"&Navigator");
  // PlannerSubmenu has already appended the submenu at the end, so it is taken out and put back at
  // index 3.
  tbMainMenu->Items()->Remove(navigator);
  tbMainMenu->Items()->Insert(3, navigator);
  navigatorCommands(navigator);
  TSpTBXSubmenuItem* planner = PlannerSubmenu(this, tbMainMenu->Items(), "smPlannerCommands", u"&Planner");
  tbMainMenu->Items()->Remove(planner);
  // Index 4 counts with the navigator submenu already at 3, so the two stand side by side.
  tbMainMenu->Items()->Insert(4, planner);
  plannerCommands(planner);
  pmNavigator = new TSpTBXPopupMenu(this);
  pmNavigator->SetName("pmNavigator");
  navigatorCommands(pmNavigator->Items());
  vstPlannersTree->SetPopupMenu(pmNavigator);
  pmPlanner = new TSpTBXPopupMenu(this);
  pmPlanner->SetName("pmPlanner");
  plannerCommands(pmPlanner->Items());
  PlannerGrid->SetPopupMenu(pmPlanner);
}

// ============================================================================
// the navigator
// ============================================================================

void TPlannerForm::LoadFolderTree() {
  // With the Folders table closed the tree is left as it is. This test also ensures that dm is not
  // null below.
  if (!FoldersOpen()) return;
  Tdm& d = *dm;
  const Integer top = d.GetTopFolderId(PlannerTopType);
  vstPlannersTree->BeginUpdate();
  vstPlannersTree->Clear();
  TVirtualNode* root = vstPlannersTree->AddChild(nullptr);
  auto record = std::make_unique<TFolderNodeData>();
  // Taken before the record is moved into the tree. The move hands over ownership but not a new
  // object, so the pointer stays valid.
  TFolderNodeData* data = record.get();
  vstPlannersTree->SetNodeRecord(root, std::move(record));
  d.ReadFolderNode(top, *data);
  // The top folder keeps its own caption, type and image whatever its row holds.
  data->id = top;
  data->Name = u"Year Planners";
  data->FolderType = PlannerTopType;
  data->ImageIndex = 16;
  vstPlannersTree->ReinitNode(root, false);
  // Only the root is added here, so it must be marked as a parent before it can be expanded.
  vstPlannersTree->SetHasChildren(root, true);
  vstPlannersTree->SetExpanded(root, true);
  vstPlannersTree->EndUpdate();
  vstPlannersTree->Invalidate();
}

// Adds a folder below the focused node when Sub is set, otherwise beside it. The number for the
// new name is the count of children plus one, so the third child is offered 3.
void TPlannerForm::AddFolder(bool Sub) {
  if (!FoldersOpen() || FocusedFolder() == nullptr) return;
  TVirtualNode* focused = vstPlannersTree->FocusedNode();
  if (Sub) {
    const WideString name = dm->MakeNewFolderName(PlannerFolderType, static_cast<Integer>(focused->ChildCount()) + 1);
    dm->AddFolderNode(vstPlannersTree, focused, name, WideString(), Now(), true, PlannerFolderType);
  } else {
    TVirtualNode* parent = focused->Parent();
    // The tree's hidden root is not a folder; null stands for the top level in the call below.
    if (parent == vstPlannersTree->RootNode()) parent = nullptr;
    // At the top level there is no parent to count, and the number is 1.
    const Integer number = parent != nullptr ? static_cast<Integer>(parent->ChildCount()) + 1 : 1;
    dm->AddSectionFolderNode(vstPlannersTree, parent, dm->MakeNewFolderName(PlannerFolderType, number), WideString(),
                             Now(), true, PlannerFolderType);
  }
  vstPlannersTree->Invalidate();
}

// Adds a planner below the focused node. The right is tested here too and not only in the action's
// enabled state.
void TPlannerForm::AddPlanner() {
  if (!FoldersOpen() || FocusedFolder() == nullptr || !HasRight(RightAddPlanner)) return;
  TVirtualNode* focused = vstPlannersTree->FocusedNode();
  const WideString name = dm->MakeNewFolderName(PlannerType, static_cast<Integer>(focused->ChildCount()) + 1);
  dm->AddFolderNode(vstPlannersTree, focused, name, WideString(), Now(), true, PlannerType);
  vstPlannersTree->Invalidate();
}

// Moves the focused node past one neighbour and then has the folders numbered again. At either end
// it returns before anything changes.
void TPlannerForm::MoveNode(bool Up) {
  if (!FoldersOpen()) return;
  TVirtualNode* node = vstPlannersTree->FocusedNode();
  if (node == nullptr || node->Parent() == nullptr) return;
  TVirtualNode* parent = node->Parent();
  if (Up) {
    if (node->Index() == 0) return;
    // With the node at index 2, it is placed before child 1; the other branch places it after
    // child 3.
    vstPlannersTree->MoveTo(node, parent->Child(node->Index() - 1), amInsertBefore);
  } else {
    if (node->Index() + 1 >= parent->ChildCount()) return;
    vstPlannersTree->MoveTo(node, parent->Child(node->Index() + 1), amInsertAfter);
  }
  vstPlannersTree->ScrollIntoView(node, true);
  // Comes after the move because it has to see the new order of the siblings.
  dm->RenumberFolders(vstPlannersTree, node);
  vstPlannersTree->Invalidate();
}

// Deletes the focused folder or planner. The checks run first, then the question, then the
// database, and the tree node goes last, so a refusal or a failure leaves the tree unchanged.
void TPlannerForm::DeleteNode() {
  if (dm == nullptr || vstPlannersTree->IsEditing() || !FoldersOpen()) return;
  Tdm& d = *dm;
  TVirtualNode* node = vstPlannersTree->FocusedNode();
  const TFolderNodeData* data = vstPlannersTree->GetNodeRecord<TFolderNodeData>(node);
  // The root's type is neither of the two, so it can never be deleted here.
  if (data == nullptr || (data->FolderType != PlannerFolderType && data->FolderType != PlannerType)) return;
  vstPlannersTree->SetExpanded(node, true);
  const WideString kind = data->FolderType == PlannerFolderType ? u"Folder" : u"Planner";
  const Integer id = data->id, type = data->FolderType;
  // Asks the table and not the tree, as a node's children need not be loaded and other types of
  // children count too.
  auto children = PlannerQuery(d, u"SELECT id FROM Folders WHERE ParentId = :P;");
  children->ParamByName("P")->SetAsInteger(id);
  children->Open();
  if (!children->GetEof()) {
    if (d.Dialogs != nullptr)
      d.Dialogs->ShowMessage(TDataModuleMessage::Information,
                             u"Any " + kind + u" that contains sub-items cannot be deleted. You must first delete the "
                                              u"sub-items before attempting to delete this " + kind + u".");
    return;
  }
  // Closes the finished query before the deletion starts its transaction.
  children.reset();
  if (d.Settings.ConfirmDeleteItem) {
    // A confirmation is required but cannot be shown, so nothing is deleted.
    if (d.Dialogs == nullptr) return;
    bool showAgain = true;
    const WideString text = data->Name + u"\r\n\r\nAre you sure you want to delete this " + kind +
                            u"? Once deleted, you will not be able to retrieve it.";
    const Integer answer =
        d.Dialogs->AskOnce(TDataModuleMessage::Warning, text, {u"&Delete " + kind, u"&Cancel"}, showAgain);
    // The "ask again" answer is kept whichever button was pressed.
    d.Settings.ConfirmDeleteItem = showAgain;
    if (answer != mrFirstButton) return;
  }
  // Found while the node still exists; it takes the focus afterwards.
  TVirtualNode* above = vstPlannersTree->GetPreviousVisible(node);
  bool deleted = false;
  try {
    // The folder row and its properties are deleted together, so that an error in the second
    // statement does not leave only one of them gone. Errors come out as exceptions and are
    // reported below.
    RunInOneTransaction(d.VxOrg(), [&] {
      // False when no row has this id; then the properties are not touched and the node stays in
      // the tree.
      deleted = d.Table("Folders").LocateAndDelete("id", Variant(id), {});
      // The planner's events stay in PlannerRecs.
      if (deleted && type == PlannerType) {
        auto q = PlannerQuery(d, u"DELETE FROM PlannerProperties WHERE PlannerId = :P;");
        q->ParamByName("P")->SetAsInteger(id);
        q->ExecSQL();
      }
    });
  } catch (const std::exception& error) {
    if (d.Dialogs != nullptr)
      d.Dialogs->ShowMessage(TDataModuleMessage::Error,
                             u"The " + kind + u" could not be deleted: " + UTF8Decode(error.what()));
    return;
  }
  if (!deleted) return;
  if (type == PlannerType && d.DatabaseState.CurrentPlannerID == id) {
    // The planner on screen no longer exists: the id goes back to -1, which also keeps
    // SavePlannerProperties from looking for its row.
    d.DatabaseState.CurrentPlannerID = -1;
    SPPlannerSource1->Clear();
  }
  vstPlannersTree->DeleteNode(node);
  if (above != nullptr) {
    // The old selection is dropped first, so that only the node above remains selected.
    vstPlannersTree->ClearSelection();
    vstPlannersTree->SetFocusedNode(above);
    vstPlannersTree->SetSelected(above, true);
  }
}

// ============================================================================
// the folder cards
// ============================================================================

void TPlannerForm::ShowFolderCards(const TFolderNodeData& Node) {
  // Swaps the grid for the board and shows one card for each subfolder or planner of Node. The
  // panels are switched and the board is emptied before any early return, so the previous folder's
  // cards do not remain.
  PanelFolder->SetVisible(true);
  Panel25->SetVisible(false);
  mmfolder->ClearBoard();
  mmfolder->Modified = false;
  mmfolder->CanvasColor = Color32(ThemeBtnFace);
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return;
  Tdm& d = *dm;
  // Without this right the root shows an empty board.
  if (Node.FolderType == PlannerTopType && !HasRight(RightPlannerRoot)) {
    mmfolder->RefreshBoard();
    return;
  }
  auto query = PlannerQuery(d, u"SELECT * FROM Folders WHERE (ParentId=:P) ORDER BY Folders.order;");
  query->ParamByName("P")->SetAsInteger(Node.id);
  // Looks for a granted folder at or above the focused node. If there is one, the children need no
  // grant of their own.
  const bool grantedAbove = d.GetNearestFolderId(vstPlannersTree, vstPlannersTree->FocusedNode()) > 0;
  mmfolder->BeginUpdate();
  try {
    query->Open();
    for (query->First(); !query->GetEof(); query->Next()) {
      const Integer type = query->GetInteger("FolderType");
      // Rows of other folder types are not part of this section.
      if (type != PlannerFolderType && type != PlannerType) continue;
      const Integer id = query->GetInteger("id");
      // A child is left out only if it has no entry of its own for the user and nothing above it
      // is granted either.
      if (d.UserFolderIndex(id) == -1 && !grantedAbove) continue;
      // The position is a placeholder; the tiles are arranged in rows once all of them exist.
      TmmObjectBase* card = mmfolder->AddBlock(-1, -1);
      // The folder id that mmfolderDoubleClick uses to find the tree node.
      card->InternalId = id;
      card->BorderWidth = 1;
      card->ShadowVisible = false;
      card->TitleBackground = Color32(type == PlannerFolderType ? ThemeBtnFace : ThemeBtnHighlight);
      card->BodyBackground = Color32(ThemeWindow);
      card->BorderColor = Color32(ThemeBtnShadow);
      card->TitleText = query->GetWideString("Name");
      card->DescriptionText = query->GetWideString("Notes");
      card->DescriptionFont->SetColor(ThemeWindowText);
      ReadFolderTileTitleFont(*card->TitleFont, *query);
      card->TitleVisible = true;
      // The tile's icon: the folder type's, or the row's own.
      const Integer stored = query->GetInteger("ImageIndex");
      card->CustomIconIndex =
          stored > 60 ? d.FolderRowImageIndex(id, type, stored, *query) : d.GetFolderTypeImageIndex(type);
    }
  } catch (...) {
    // Ends the update on the error path as well, or the board would stay locked; the error then
    // goes on to the caller.
    mmfolder->EndUpdate();
    throw;
  }
  mmfolder->EndUpdate();
  // Needs the complete set of cards, so it cannot run inside the loop.
  if (mmfolder->AutoArrange) mmfolder->ArrangeInRows();
  mmfolder->RefreshBoard();
}

// Opens a card by selecting its folder in the tree, so the navigator and the board stay on the
// same folder.
void TPlannerForm::mmfolderDoubleClick() {
  if (dm != nullptr && mmfolder->FocusedBlock != nullptr)
    dm->SelectNodeById(vstPlannersTree, mmfolder->FocusedBlock->InternalId);
}

// ============================================================================
// loading a planner
// ============================================================================

void TPlannerForm::LoadPlanner(const TFolderNodeData& Node) {
  // Shows a folder node: cards for the root and for folders, the grid for a planner. Other types
  // only clear the detail pane. For a planner the properties come first, then its own events, then
  // the overlays, because the overlays are limited to the year that the properties set.
  if (dm == nullptr || !dm->VxOrg().GetConnected()) return;
  // A negative id empties the detail pane, which may still show an event of the previous planner.
  ShowEventDetails(-1);
  if (Node.FolderType == PlannerTopType || Node.FolderType == PlannerFolderType) {
    ShowFolderCards(Node);
    UpdateYearLabel();
    return;
  }
  if (Node.FolderType != PlannerType) return;
  Tdm& d = *dm;
  PanelFolder->SetVisible(false);
  Panel25->SetVisible(true);
  // Marks changes to the source as coming from loading and not from the user. It is cleared on the
  // error path too, otherwise later edits would be taken for loading.
  Loading = true;
  // Emptied before the properties are looked up, so a planner without a properties row shows no
  // events of the previous one.
  SPPlannerSource1->Clear();
  std::vector<WideString> categories;
  try {
    TPlixDBTable& props = d.Table("PlannerProperties");
    // Events and overlays depend on this row: without it the planner stays empty and the filter
    // menu lists no categories.
    if (props.GetActive() && props.Locate("PlannerId", Variant(Node.id), {})) {
      PlannerGrid->SetPlannerBackColor(props.GetInteger("PlannerBackColor"));
      PlannerGrid->SetEvenMonthColor(props.GetInteger("EvenMonthColor"));
      PlannerGrid->SetOddMonthColor(props.GetInteger("OddMonthColor"));
      PlannerGrid->SetMonthBorderColor(props.GetInteger("MonthBorderColor"));
      PlannerGrid->SetWeekEndColor(props.GetInteger("WeekEndColor"));
      PlannerGrid->SetWeekEndFontColor(props.GetInteger("WeekEndFontColor"));
      PlannerGrid->SetHeadingBackColor(props.GetInteger("HeadingBackColor"));
      const Integer heading = props.GetInteger("HeadingFontColor");
      // A stored colour below 1, black included, is replaced by the theme's button colour.
      PlannerGrid->SetHeadingFontColor(heading < 1 ? ThemeBtnFace : static_cast<TColor>(heading));
      // Keeps the year inside the range that ChangeYear allows; a stored 0 becomes 1900.
      PlannerGrid->SetYear(std::clamp(props.GetInteger("PlannerYear"), 1900, 2100));
      // Follows the year on purpose, since SetPlannerView reads the grid's year and sets it again.
      SetPlannerView(props.GetInteger("PlannerView"));
      // Types 1 to 15 are stored, in columns et01 to et15; EventTypes reads a sixteenth from the
      // grid.
      for (Integer n = 1; n <= 15; ++n) {
        TSPEventType type;
        type.BackColor = props.GetInteger(PlannerTypeColumn(n, "BackColor"));
        type.FontColor = props.GetInteger(PlannerTypeColumn(n, "FontColor"));
        type.Name = props.GetWideString(PlannerTypeColumn(n, "Name"));
        // Text in the same colour as its background could not be read, so the background is
        // replaced.
        if (type.BackColor == type.FontColor) type.BackColor = 16777215;
        PlannerGrid->SetEventType(n, type);
      }
      // Holds back the grid's updates while many items are added. Both ways out of the block end
      // it.
      SPPlannerSource1->BeginUpdate();
      try {
        FQuery->Close();
        FQuery->GetSQL().SetText(u"SELECT * FROM PlannerRecs WHERE (PlannerId=:P);");
        FQuery->ParamByName("P")->SetAsInteger(Node.id);
        FQuery->Open();
        // Read once; the menu's caption does not change during the loop.
        const WideString filter = CategoryFilter();
        for (FQuery->First(); !FQuery->GetEof(); FQuery->Next()) {
          const WideString category = FQuery->GetWideString("EventCategory");
          // Collected before the filter is applied, so the menu goes on offering all categories of
          // the planner while only one is shown.
          AddPlannerCategory(categories, category);
          if (filter != PlannerAllItems && filter != category) continue;
          AddItem(TPlannerOverlay::PlannerEvent(FQuery->GetInteger("id"), FQuery->GetWideString("Description"),
                                                FQuery->GetDateTime("StartDate"), FQuery->GetDateTime("EndDate"),
                                                FQuery->GetInteger("EventTypeIndex")));
        }
        FQuery->Close();
        // An overlay needs both its toggle and the right to the section it comes from.
        if (actOverlayAppointments->Checked() && HasRight(RightAccessCalendar)) AddCalendarOverlay();
        if (actOverlayTasks->Checked() && HasRight(RightAccessTasks)) AddTaskOverlay();
      } catch (...) {
        SPPlannerSource1->EndUpdate();
        throw;
      }
      SPPlannerSource1->EndUpdate();
    }
  } catch (...) {
    // Resets the flag and passes the error on; the steps below run only after a complete load.
    Loading = false;
    throw;
  }
  // The menu is rebuilt only now because the categories are known after the events have been read.
  FillCategoryFilter(categories);
  PanelLegend->Invalidate();
  Loading = false;
  UpdateYearLabel();
}

// Copies a prepared item into the source. The tag tells the planner's own events from overlay
// items, and the record id has meaning only together with it.
void TPlannerForm::AddItem(const TPlannerItemSpec& Spec) {
  TSPPlanItem* item = SPPlannerSource1->Add();
  item->SetTag(Spec.Tag);
  item->SetText(Spec.Text);
  item->SetStartDate(Spec.Start);
  item->SetEndDate(Spec.End);
  item->SetColor(Spec.Color);
  item->SetAllDay(true);
  item->SetPrivate(false);
  item->SetRecordId(Spec.RecordId);
}

// Adds the calendar events of the grid's year. TPlannerOverlay decides for each event whether this
// viewer sees it and how it looks.
void TPlannerForm::AddCalendarOverlay() {
  const Integer year = PlannerGrid->Year();
  TPlannerViewer viewer{dm->SignInState().UserResourceKey, dm->SignInState().UserStatus == 1};
  TSchedulerEventList list =
      dm->SchedulerDBStorage().EventsBetween(TPlannerOverlay::YearStart(year), TPlannerOverlay::YearEnd(year));
  std::vector<const TSchedulerEvent*> events;
  // Pointers into list, which spares copying the events; list must therefore stay alive and
  // unchanged until the last loop ends.
  for (Integer i = 0; i < list.Count(); ++i) events.push_back(&list[i]);
  // A stable sort, so events with the same start keep the order in which the storage returned
  // them.
  std::stable_sort(events.begin(), events.end(),
                   [](const TSchedulerEvent* A, const TSchedulerEvent* B) { return A->StartDate < B->StartDate; });
  for (const TSchedulerEvent* event : events) {
    TPlannerItemSpec item;
    // A false result means the event is not shown, and item must then not be used.
    if (TPlannerOverlay::CalendarEvent(*event, viewer, actOverlayAppAllDayOnly->Checked(),
                                       actOverlayAppOrigColor->Checked(), OverlayAppColor, item))
      AddItem(item);
  }
}

// Adds the tasks due within the grid's year. The start date plays no part in the selection, so a
// task begun in December and due in January belongs to the later year.
void TPlannerForm::AddTaskOverlay() {
  const Integer year = PlannerGrid->Year();
  TPlannerViewer viewer{dm->SignInState().UserResourceKey, dm->SignInState().UserStatus == 1};
  // The year's bounds go in as date-time parameters, not as locale text.
  auto query = PlannerQuery(*dm, u"SELECT id,StartDate,DueDate,ResourceID,Subject,FolderId,BackColor FROM TaskEvents "
                                 u"WHERE (DueDate>=:A) and (DueDate<=:B);");
  query->ParamByName("A")->SetAsDateTime(TPlannerOverlay::YearStart(year));
  query->ParamByName("B")->SetAsDateTime(TPlannerOverlay::YearEnd(year));
  query->Open();
  for (query->First(); !query->GetEof(); query->Next()) {
    TPlannerTaskRow row;
    row.Id = query->GetInteger("id");
    row.StartDate = query->GetDateTime("StartDate");
    row.DueDate = query->GetDateTime("DueDate");
    row.ResourceID = query->GetWideString("ResourceID");
    row.Subject = query->GetWideString("Subject");
    row.FolderId = query->GetInteger("FolderId");
    row.BackColor = query->GetInteger("BackColor");
    TPlannerItemSpec item;
    // The year is passed along with the row, as the task may start outside the year that is shown.
    if (TPlannerOverlay::Task(row, year, viewer, actOverlayTaskOrigColor->Checked(), OverlayTaskColor, item))
      AddItem(item);
  }
}

// Copies the grid's types, numbered from 1, into an array numbered from 0: type 1 is at index 0
// and type 16 at 15. The preview card takes its type names and colours from this copy.
std::array<TSPEventType, 16> TPlannerForm::EventTypes() const {
  std::array<TSPEventType, 16> types;
  for (Integer n = 1; n <= 16; ++n) types[static_cast<std::size_t>(n - 1)] = PlannerGrid->EventType(n);
  return types;
}

// ============================================================================
// views, years, the filter
// ============================================================================

void TPlannerForm::SetPlannerView(Integer ViewCode) {
  // Sets the view and its check mark. A code outside 0 to 18 keeps the current view but still goes
  // through the refresh below.
  if (ViewCode >= 0 && ViewCode <= 18) {
    PlannerGrid->SetViewCode(ViewCode);
    for (Integer code = 0; code < 19; ++code) LayoutItems[static_cast<std::size_t>(code)]->SetChecked(code == ViewCode);
  }
  const Integer year = PlannerGrid->Year();
  // The year goes one forward and back again, so the grid receives a different value each time;
  // setting the same year would give it nothing to react to.
  PlannerGrid->SetYear(year + 1);
  PlannerGrid->SetYear(year);
  PlannerGrid->Invalidate();
}

// Writes the grid's colours, year, view and event types to the row of the current planner. It is
// the counterpart of the reading part of LoadPlanner, so a column added here has to be read there.
void TPlannerForm::SavePlannerProperties() {
  // PlannerShown comes first because it also proves that dm is not null. Without the edit right a
  // user can still change the view, but the change is not stored.
  if (!PlannerShown() || dm->DatabaseState.CurrentPlannerID == -1 || !HasRight(RightEditPlanner)) return;
  TPlixDBTable& props = dm->Table("PlannerProperties");
  if (!props.GetActive() || !props.Locate("PlannerId", Variant(dm->DatabaseState.CurrentPlannerID), {})) return;
  // The row found by Locate is the one being edited, so nothing may move the table before Post.
  props.Edit();
  props.SetInteger("PlannerBackColor", PlannerGrid->PlannerBackColor());
  props.SetInteger("EvenMonthColor", PlannerGrid->EvenMonthColor());
  props.SetInteger("OddMonthColor", PlannerGrid->OddMonthColor());
  props.SetInteger("MonthBorderColor", PlannerGrid->MonthBorderColor());
  props.SetInteger("WeekEndColor", PlannerGrid->WeekEndColor());
  props.SetInteger("WeekEndFontColor", PlannerGrid->WeekEndFontColor());
  props.SetInteger("HeadingBackColor", PlannerGrid->HeadingBackColor());
  props.SetInteger("HeadingFontColor", PlannerGrid->HeadingFontColor());
  props.SetInteger("PlannerYear", PlannerGrid->Year());
  props.SetInteger("PlannerView", PlannerGrid->ViewCode());
  // The same fifteen types that LoadPlanner reads.
  for (Integer n = 1; n <= 15; ++n) {
    const TSPEventType& type = PlannerGrid->EventType(n);
    props.SetInteger(PlannerTypeColumn(n, "BackColor"), type.BackColor);
    props.SetInteger(PlannerTypeColumn(n, "FontColor"), type.FontColor);
    props.SetWideString(PlannerTypeColumn(n, "Name"), type.Name);
  }
  props.Post();
}

// Shows the year only while a planner is chosen; for the root and for folders the label is blank.
void TPlannerForm::UpdateYearLabel() {
  const bool planner = dm != nullptr && dm->ChosenFolders[static_cast<std::size_t>(SectionPlanner)].FolderType == PlannerType;
  tbYearLabel->SetCaption(planner ? PlannerNumW(PlannerGrid->Year()) : WideString());
}

// Steps the year by Delta within 1900 to 2100. At 2100 a step forward changes and saves nothing,
// while a step back is still possible.
void TPlannerForm::ChangeYear(Integer Delta) {
  if (!PlannerShown()) return;
  const Integer year = PlannerGrid->Year();
  if ((Delta > 0 && year < 2100) || (Delta < 0 && year > 1900)) {
    PlannerGrid->SetYear(year + Delta);
    SavePlannerProperties();
  }
  UpdateYearLabel();
}

// Goes to the neighbouring period, as the two helpers define it, and stores the new view at once.
void TPlannerForm::ChangePeriod(bool Next) {
  if (!PlannerShown()) return;
  const Integer code = PlannerGrid->ViewCode();
  SetPlannerView(Next ? NextPlannerPeriod(code) : PreviousPlannerPeriod(code));
  SavePlannerProperties();
}

// The submenu's caption is the only place where the filter is kept, so it survives a rebuild of
// the entries and applies to the next planner as well.
WideString TPlannerForm::CategoryFilter() const { return smCatFilter->Caption(); }

// The caption must be changed before the refresh, since LoadPlanner reads the filter from it.
void TPlannerForm::ChooseCategory(const WideString& Caption) {
  smCatFilter->SetCaption(Caption);
  if (dm != nullptr && vstPlannersTree->FocusedNode() != nullptr)
    dm->RefreshNavigationTree(vstPlannersTree, vstPlannersTree->FocusedNode());
}

// Rebuilds the filter menu: all items, the planner's categories, the command to edit them and
// "Cancel". The entry equal to the current filter is shown in bold.
void TPlannerForm::FillCategoryFilter(const std::vector<WideString>& Categories) {
  smCatFilter->Clear();
  auto entry = [this](const WideString& Caption) {
    auto* item = new TSpTBXItem(this);
    item->SetCaption(Caption);
    if (Caption == CategoryFilter()) {
      TTBXFontSettings bold;
      bold.Style.Include(fsBold);
      item->SetFontSettings(bold);
    }
    // Each entry keeps its own copy of the caption, because the list it came from is gone when the
    // click arrives.
    item->OnClick = [this, Caption](TObject*) { ChooseCategory(Caption); };
    smCatFilter->Add(item);
  };
  entry(PlannerAllItems);
  PlannerSeparator(this, smCatFilter);
  for (const WideString& category : Categories) entry(category);
  PlannerSeparator(this, smCatFilter);
  smCatFilter->Add(ActionItem(this, "actPlannerEventCategories", u"Planner Event Categories"));
  PlannerSeparator(this, smCatFilter);
  PlannerCancelEntry(this, smCatFilter);
}

// Compares by identity, so only this form's own grid matches; null never does.
bool TPlannerForm::IsPlannerGrid(const TObject* Source) { return Source != nullptr && Source == PlannerGrid; }

std::vector<Integer> TPlannerForm::SelectedPlannerItems() {
  // Only the planner's own events: an overlay item's id is a calendar event's
  // or a task's, and would name an unrelated PlannerRecs row.
  std::vector<Integer> ids;
  for (Integer i = 0; i < PlannerGrid->SelectedCount(); ++i)
    if (const TSPPlanItem* item = PlannerGrid->SelectedItems(i); item->Tag() == TPlannerOverlay::OwnTag)
      ids.push_back(item->RecordId());
  return ids;
}

// Takes one of the planner's own events out of the source. The tag is tested as well, as an
// overlay item may carry the same number from another table.
void TPlannerForm::RemovePlannerItem(Integer Id) {
  // Runs from the end, because deleting an item moves the later ones down and a forward loop would
  // skip one.
  for (Integer i = SPPlannerSource1->Count() - 1; i >= 0; --i) {
    TSPPlanItem* item = SPPlannerSource1->Items(i);
    if (item->RecordId() == Id && item->Tag() == TPlannerOverlay::OwnTag) {
      // Gone to another planner: no delete reaches the table.
      Loading = true;
      SPPlannerSource1->Delete(item);
      Loading = false;
    }
  }
}

// ============================================================================
// the detail pane
// ============================================================================

void TPlannerForm::RecordTabsChange(Integer NewTab) {
  // The panel's tag is the form's record of the chosen tab. ShowEventDetails reads it, and it is
  // what gets saved, so it must be set before the details are shown.
  PanelRecordTabs->SetTag(NewTab);
  // Tabs 0 and 1 share the text view and differ only in what is loaded into it.
  rvePlanner->SetVisible(NewTab <= 1);
  vstPlannerEventLinks->SetVisible(NewTab == 2);
  if (dm == nullptr) return;
  // The event last made current; a negative id leads to an empty text view.
  const Integer current = dm->DatabaseState.CurrentPlannerEventDBId;
  if (NewTab <= 1)
    ShowEventDetails(current);
  else
    dm->ListItemLinks(vstPlannerEventLinks, current, PlannerItemKind);
}

// Fills the text view with the comments or the details card of one event, depending on the chosen
// tab. A negative id empties it; an id that is not in the table leaves the view as it was.
void TPlannerForm::ShowEventDetails(Integer RecordId) {
  if (RecordId < 0 || dm == nullptr) {
    rvePlanner->Clear();
    ApplyThemeToUnicodeRichView(rvePlanner);
    rvePlanner->Format();
    return;
  }
  TPlixDBTable& rows = dm->Table("PlannerRecs");
  if (!rows.GetActive() || !rows.Locate("id", Variant(RecordId), {})) return;
  rvePlanner->Clear();
  // Tab 1 shows the event's notes; any other tab value goes on to the card below.
  if (PanelRecordTabs->Tag() == 1) {
    const WideString notes = rows.GetWideString("Notes");
    // Notes come in two forms, told apart by their first five characters. Text shorter than that
    // simply does not match and is loaded as ordinary text.
    if (notes.compare(0, 5, u"<?xml") == 0)
      dm->LoadXMLIntoRichView(rvePlanner, UTF8Encode(notes));
    else
      dm->LoadRichViewText(rvePlanner, notes);
    rvePlanner->Format();
    return;
  }
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(true);
  TRvHtmlImporter importer(nullptr);
  importer.RichView = rvePlanner;
  std::vector<WideString> lines;
  // If the template cannot be read, the pane shows a page naming the expected path in place of the
  // card.
  if (!ReadTemplateLines(CardPath, lines)) {
    ApplyThemeToRichView(rvePlanner);
    importer.LoadHtml(MissingCardTemplatePage(UTF8Decode(CardPath)));
  } else {
    TTableCardRow row(rows);
    const std::array<TSPEventType, 16> types = EventTypes();
    const WideString html = TPreviewCardTemplate::Fill(
        lines, [&row, &types](const WideString& Field) { return TPlannerCardFields::Value(row, Field, types.data()); });
    importer.DefaultFontName = u"Segoe UI";
    importer.DefaultFontSize = 8;
    importer.DefaultCFontName = u"Courier New";
    importer.DefaultCFontSize = 8;
    importer.LoadHtml(html);
  }
  if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
  // The loaded text has to be laid out before the view can be scrolled to its top.
  rvePlanner->Format();
  rvePlanner->ScrollTo(0);
}

// ============================================================================
// settings
// ============================================================================

void TPlannerForm::LoadSettings() {
  // Reads back what SaveSettings wrote. A missing value leaves the default from the build steps,
  // so the form also starts without any settings.
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  // The toolbars use paths of their own and are read before the section's key is opened.
  LoadToolbarPositions(s, AnsiString(PlannerSettingsSection) + "\\Toolbar_", {TBXToolbar13, TBXToolbar15});
  dm->LoadToolbarLayout(this, "ToolbarOptions", dm->ImageListSectionsLarge, dm->ImageListSectionsMedium,
                        dm->ImageListSectionsSmall);
  // The key is not created here; on a first start there is nothing to read and the defaults
  // remain.
  if (!s.OpenKey(PlannerSettingsSection, false)) return;
  auto has = [&s](const AnsiString& Key) { return s.ValueExists(Key); };
  auto check = [&](const AnsiString& Key, TAction* Action) {
    // Sets only the check mark. The action's handler does not run, so its effect has to be applied
    // separately.
    if (has(Key)) Action->SetChecked(s.ReadBool(Key));
  };
  auto visible = [&](const AnsiString& Key, TControl* Control) {
    if (has(Key)) Control->SetVisible(s.ReadBool(Key));
  };
  visible("PanelSectionHeader.visible", PanelSectionHeader);
  visible("StatusBar.visible", tbStatusBar);
  // Only tabs 0 to 2 exist, so a stored 5 becomes 2. The tab itself is selected in DoShow.
  if (has("RecordTabs.index")) PanelRecordTabs->SetTag(std::clamp(s.ReadInteger("RecordTabs.index"), 0, 2));
  check("OverlayTasks", actOverlayTasks);
  check("OverlayTaskOrigColor", actOverlayTaskOrigColor);
  if (has("OverlayTaskColor")) OverlayTaskColor = s.ReadInteger("OverlayTaskColor");
  check("OverlayAppointments", actOverlayAppointments);
  check("OverlayAppOrigColor", actOverlayAppOrigColor);
  if (has("OverlayAppColor")) OverlayAppColor = s.ReadInteger("OverlayAppColor");
  check("PanelLegend.visible", actShowLegend);
  // Brings the panel in line with the action, whether or not a value was stored; the grid's five
  // options follow the same way below.
  PanelLegend->SetVisible(actShowLegend->Checked());
  check("PlannerGrid.ItemGradient", actEventGradients);
  check("PlannerGrid.MonthGradient", actMonthGradients);
  check("PlannerGrid.DaysGradient", actDayGradients);
  check("PlannerGrid.ShowDayDates", actDayNumbers);
  check("PlannerGrid.EventShadows", actEventShadows);
  PlannerGrid->SetItemGradient(actEventGradients->Checked());
  PlannerGrid->SetMonthGradient(actMonthGradients->Checked());
  PlannerGrid->SetDaysGradient(actDayGradients->Checked());
  PlannerGrid->SetShowDayDates(actDayNumbers->Checked());
  PlannerGrid->SetEventShadows(actEventShadows->Checked());
  // Restores one pane. If it was collapsed, the saved size becomes the size to return to;
  // otherwise it is applied to the panel at once, as width or height.
  auto pane = [&](const char* ShrunkKey, TPlixSplitter* Splitter, const char* SizeKey, TControl* Panel, bool Width) {
    const bool shrunk = has(ShrunkKey) && s.ReadBool(ShrunkKey);
    // Collapsed before the restore size is set, so that the stored size has the last word.
    if (shrunk) Splitter->SetCollapsed(true);
    if (!has(SizeKey)) return;
    const Integer size = s.ReadInteger(SizeKey);
    if (shrunk)
      Splitter->SetRestoreSize(size);
    else if (Width)
      Panel->SetWidth(size);
    else
      Panel->SetHeight(size);
  };
  pane("SplitterPlannerDet.shrunken", SplitterPlannerDet, "PanelPlannerDet.height", PanelPlannerDet, false);
  pane("SplitterPlanner.shrunken", SplitterPlanner, "PanelPlannerLeft.width", PanelPlannerLeft, true);
  auto readInt = [&](const AnsiString& Key, Integer& Value) {
    if (has(Key)) Value = s.ReadInteger(Key);
  };
  readInt("mmfolder.PageMarginLeft", mmfolder->ArrangeMarginLeft);
  readInt("mmfolder.PageMarginRight", mmfolder->ArrangeMarginRight);
  readInt("mmfolder.PageMarginTop", mmfolder->ArrangeMarginTop);
  readInt("mmfolder.PageMarginBottom", mmfolder->ArrangeMarginBottom);
  readInt("mmfolder.CellSpacingH", mmfolder->ArrangeSpacingX);
  readInt("mmfolder.CellSpacingV", mmfolder->ArrangeSpacingY);
  readInt("mmfolder.DefaultCell_Width", mmfolder->DefaultBlock.Width);
  TVTHeader* header = vstPlannerEventLinks->Header();
  if (has("vstPlannerEventLinks.Header.SortColumn")) {
    const Integer column = s.ReadInteger("vstPlannerEventLinks.Header.SortColumn");
    // A stored column number is used only if the list has such a column.
    if (column >= 0 && column < header->Columns()->Count()) header->SetSortColumn(column);
  }
  if (has("vstPlannerEventLinks.Header.SortDirection"))
    header->SetSortDirection(s.ReadInteger("vstPlannerEventLinks.Header.SortDirection") == 1 ? sdDescending
                                                                                              : sdAscending);
  for (Integer c = 0; c < header->Columns()->Count(); ++c) {
    TVirtualTreeColumn* column = header->Columns()->Items(c);
    const AnsiString n = IntToStr(c);
    if (has("vstPlannerEventLinks.ListViewColWid." + n))
      column->SetWidth(s.ReadInteger("vstPlannerEventLinks.ListViewColWid." + n));
    if (has("vstPlannerEventLinks.ListViewColVis." + n))
      column->SetOptions(s.ReadBool("vstPlannerEventLinks.ListViewColVis." + n) ? TVTColumnOptions{coVisible}
                                                                                 : TVTColumnOptions{});
  }
  s.CloseKey();
}

// Writes the layout under the names that LoadSettings reads, so a renamed key must be changed in
// both. It runs from OnCloseQuery.
void TPlannerForm::SaveSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  dm->SaveTreeExpandedState(u"PlannersTreeExpandedNodes", vstPlannersTree);
  SaveToolbarPositions(s, AnsiString(PlannerSettingsSection) + "\\Toolbar_", {TBXToolbar13, TBXToolbar15});
  dm->SaveToolbarLayout(this, "ToolbarOptions");
  // Here the key is created if it does not exist yet.
  if (!s.OpenKey(PlannerSettingsSection, true)) return;
  s.WriteBool("PanelSectionHeader.visible", PanelSectionHeader->Visible());
  s.WriteBool("StatusBar.visible", tbStatusBar->Visible());
  // The tag and not the tab set is saved, because RecordTabsChange keeps it up to date.
  s.WriteInteger("RecordTabs.index", PanelRecordTabs->Tag());
  s.WriteBool("OverlayTasks", actOverlayTasks->Checked());
  s.WriteBool("OverlayTaskOrigColor", actOverlayTaskOrigColor->Checked());
  s.WriteInteger("OverlayTaskColor", OverlayTaskColor);
  s.WriteBool("OverlayAppointments", actOverlayAppointments->Checked());
  s.WriteBool("OverlayAppOrigColor", actOverlayAppOrigColor->Checked());
  s.WriteInteger("OverlayAppColor", OverlayAppColor);
  s.WriteBool("PanelLegend.visible", actShowLegend->Checked());
  s.WriteBool("PlannerGrid.ItemGradient", actEventGradients->Checked());
  s.WriteBool("PlannerGrid.MonthGradient", actMonthGradients->Checked());
  s.WriteBool("PlannerGrid.DaysGradient", actDayGradients->Checked());
  s.WriteBool("PlannerGrid.ShowDayDates", actDayNumbers->Checked());
  s.WriteBool("PlannerGrid.EventShadows", actEventShadows->Checked());
  // A size is written only while its pane is shown.
  s.WriteBool("SplitterPlannerDet.shrunken", SplitterPlannerDet->Collapsed());
  if (!SplitterPlannerDet->Collapsed()) s.WriteInteger("PanelPlannerDet.height", PanelPlannerDet->Height());
  s.WriteBool("SplitterPlanner.shrunken", SplitterPlanner->Collapsed());
  if (!SplitterPlanner->Collapsed()) s.WriteInteger("PanelPlannerLeft.width", PanelPlannerLeft->Width());
  s.WriteInteger("mmfolder.PageMarginLeft", mmfolder->ArrangeMarginLeft);
  s.WriteInteger("mmfolder.PageMarginRight", mmfolder->ArrangeMarginRight);
  s.WriteInteger("mmfolder.PageMarginTop", mmfolder->ArrangeMarginTop);
  s.WriteInteger("mmfolder.PageMarginBottom", mmfolder->ArrangeMarginBottom);
  s.WriteInteger("mmfolder.CellSpacingH", mmfolder->ArrangeSpacingX);
  s.WriteInteger("mmfolder.CellSpacingV", mmfolder->ArrangeSpacingY);
  s.WriteInteger("mmfolder.DefaultCell_Width", mmfolder->DefaultBlock.Width);
  TVTHeader* header = vstPlannerEventLinks->Header();
  s.WriteInteger("vstPlannerEventLinks.Header.SortDirection", header->SortDirection() == sdDescending ? 1 : 0);
  // Loading checks this number against the columns before it is used.
  s.WriteInteger("vstPlannerEventLinks.Header.SortColumn", header->SortColumn());
  for (Integer c = 0; c < header->Columns()->Count(); ++c) {
    const TVirtualTreeColumn* column = header->Columns()->Items(c);
    const AnsiString n = IntToStr(c);
    s.WriteInteger("vstPlannerEventLinks.ListViewColWid." + n, column->Width());
    // The columns keep their designed order.
    s.WriteInteger("vstPlannerEventLinks.ListViewColPos." + n, c);
    s.WriteBool("vstPlannerEventLinks.ListViewColVis." + n, column->IsVisible());
  }
  s.CloseKey();
}

// ============================================================================
// theme, showing, closing
// ============================================================================

void TPlannerForm::ApplyThemeColors() {
  // The base class colours the form first; the lines below then replace the colours that differ in
  // this section.
  TBaseSubForm::ApplyTheme();
  const TColor tabs = ShiftColor(ThemeBtnFace, -32);
  PanelRecordTabs->SetColor(tabs);
  RecordTabs->SetBackgroundColor(tabs);
  vstPlannersTree->SetColor(ShiftColor(ThemeBtnFace, 8));
  ApplyThemeToUnicodeRichView(rvePlanner);
}

// The work after the base call is done only the first time. Later showings keep the selected
// folder and tab.
void TPlannerForm::DoShow() {
  TBaseSubForm::DoShow();
  if (FShown) return;
  FShown = true;
  ApplyThemeColors();
  const Integer tab = PanelRecordTabs->Tag();
  // The stored tab is selected and then applied by an explicit call, so the right view is visible
  // even if selecting it raises no change event.
  RecordTabs->SetTabIndex(tab);
  RecordTabsChange(tab);
  if (dm == nullptr) return;
  // Returns to the folder that was open last. If it cannot be focused, perhaps because it is gone,
  // the section's root is selected instead.
  dm->SelectRootNodeById(vstPlannersTree, dm->DatabaseState.LastPlannerFolderId);
  if (vstPlannersTree->FocusedNode() == nullptr)
    dm->SelectRootNodeById(vstPlannersTree, dm->GetTopFolderId(PlannerTopType));
}

void TPlannerForm::DoClose(TCloseAction& Action) {
  TBaseSubForm::DoClose(Action);
  // The base class or a handler has refused the closing, so the form stays open and must remain
  // reachable through PlannerForm.
  if (Action == caNone) return;
  if (PlannerForm == this) PlannerForm = nullptr;
}

// The name of the folder chosen for the section, or an empty title without a data module.
WideString TPlannerForm::HeaderTitle() const {
  if (dm == nullptr) return WideString();
  return dm->ChosenFolders[static_cast<std::size_t>(SectionPlanner)].FolderName;
}
