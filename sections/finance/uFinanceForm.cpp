/*
 * Runs the finance window: a folder tree, the transaction list of the chosen folder, and record
 * tabs with card, notes, links and lines below it. The constructor builds actions first, then the
 * menus and panes that place them, then applies the stored settings and fills the tree.
 * LoadFolderList switches between the list page and the spreadsheet page, and FillTransactionList
 * queries the rows, groups them and sums them. Layout records stand between the list headers and
 * the settings file, so a header is copied into its record before each save and back after each
 * load.
 */
#include "sections/finance/uFinanceForm.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixSplitter.h"
#include "controls/PlixWrappers.h"
#include "controls/ToolbarPlaces.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CommandFocus.h"
#include "datamodule/AppFolders.h"
#include "datamodule/CSVImportWindow.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/ImportFileDialog.h"
#include "datamodule/DataModuleHooks.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/richview/RVRuler.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/finance/FinanceAmounts.h"
#include "sections/finance/FinanceFolderRules.h"
#include "sections/finance/FinanceRecordTabs.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/RecordLists.h"
#include "sections/records/RecordDetailsPane.h"
#include "shell/SectionFormParts.h"
#include "shell/SectionForms.h"

// The window in use, or nullptr. The constructor sets it; the destructor and an accepted close
// clear it, and both do so only while it still points at their own form, so a newer window is not
// lost.
TFinanceForm* FinanceForm = nullptr;

namespace {

constexpr const char* SettingsSection = "Finance";
// The number of quick search entries LoadSettings keeps in memory.
constexpr Integer HistoryLimit = 20;
// The item kind under which links to a spreadsheet are stored; DeleteOneFolder removes links by
// this kind together with the id, since an id alone does not tell the kinds apart.
constexpr Integer LinkKindSpreadsheet = 82000;

// Initialised for its side effect: the comma expression registers a factory that makes this form
// for its section, and leaves true in the constant.
const bool FinanceFormRegistered =
    (RegisterSectionForm(SectionFinance, [](TComponent* Owner) -> TBaseSubForm* { return new TFinanceForm(Owner); }),
     true);

AnsiString NumA(Int64 Value) { return IntToStr(Value); }

TSpTBXDock* NewDock(TComponent* Owner, TWinControl* Parent, const char* Name, TTBDockPosition Position) {
  auto* dock = new TSpTBXDock(Owner);
  dock->SetName(Name);
  dock->SetParent(Parent);
  dock->SetPosition(Position);
  return dock;
}

TSpTBXToolbar* NewToolbar(TComponent* Owner, TSpTBXDock* Dock, const char* Name, const char16_t* Caption) {
  auto* bar = new TSpTBXToolbar(Owner);
  bar->SetName(Name);
  bar->SetCaption(Caption);
  bar->SetParent(Dock);
  return bar;
}

// Makes one header column per designed column in the same order, so a column's index in the header
// equals its index in Columns. The text, paint and sort handlers use that index as the column
// number, and it stays the same when the user moves a column; only the position changes.
TVirtualStringTree* NewList(TComponent* Owner, TWinControl* Parent, const char* Name,
                            const std::vector<TFinanceColumn>& Columns) {
  auto* list = new TVirtualStringTree(Owner);
  list->SetName(Name);
  list->SetParent(Parent);
  list->SetAlign(alClient);
  list->Header()->SetVisible(true);
  for (const TFinanceColumn& designed : Columns) {
    TVirtualTreeColumn* column = list->Header()->Columns()->Add();
    column->SetText(designed.Caption);
    column->SetHint(designed.Hint);
    column->SetWidth(designed.Width > 0 ? designed.Width : TFinanceListLayout::DefaultColumnWidth);
    // The option set is replaced as a whole: a hidden column is one with no options.
    // LayoutToHeader sets columns in the same way.
    column->SetOptions(designed.Visible ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
    if (designed.RightAligned) column->SetAlignment(taRightJustify);
  }
  return list;
}

// Gives a query bound to the open database but not yet opened, so that the caller can set its
// parameters first. The caller owns it, and it ends with the caller's pointer.
std::unique_ptr<TPlixDBQuery> NewQuery(Tdm& D, const WideString& Sql) {
  auto query = std::make_unique<TPlixDBQuery>(&D.VxOrg());
  query->SetDatabaseName(D.VxOrg().DatabaseName());
  query->GetSQL().SetText(Sql);
  return query;
}

// The names the list shows, through the data module's lookup caches; the
// captions of resources and names of contacts by their ids.
class TFinanceDmLookups : public TFinanceListLookups {
public:
  explicit TFinanceDmLookups(Tdm& D) : FDm(D) {}
  WideString FlagName(Integer Id) override { return FDm.GetFlagName(Id, false); }
  WideString ResourceCaption(Integer Id) override {
    return Field(FResources, u"SELECT Caption FROM Resources WHERE id = :Id;", Id, "Caption");
  }
  WideString ContactName(Integer Id) override {
    return Field(FContacts, u"SELECT FileAs FROM Contacts WHERE id = :Id;", Id, "FileAs");
  }
  WideString TypeName(Integer Id) override { return FDm.GetLookupName(&FDm.Table("FinanceTransTypes"), Id, false); }
  WideString CategoryName(Integer Id) override {
    return FDm.GetLookupName(&FDm.Table("FinanceTransCategories"), Id, false);
  }

private:
  // Query is a reference to the member of the calling method, so the first lookup creates the
  // query and later ones reuse it with another id. Without a connection, or when no row has the
  // id, the name is empty. The query is closed after each read, so no cursor stays open between
  // lookups.
  WideString Field(std::unique_ptr<TPlixDBQuery>& Query, const char16_t* Sql, Integer Id, const char* Name) {
    if (!FDm.VxOrg().GetConnected()) return WideString();
    if (Query == nullptr) Query = NewQuery(FDm, Sql);
    Query->Close();
    Query->ParamByName("Id")->SetAsInteger(Id);
    Query->Open();
    Query->First();
    const WideString value = Query->GetEof() ? WideString() : Query->GetWideString(Name);
    Query->Close();
    return value;
  }
  Tdm& FDm;
  std::unique_ptr<TPlixDBQuery> FResources, FContacts;
};

// The folders below Id, each listed after its parent.
std::vector<std::pair<Integer, Integer>> SubFolders(Tdm& D, Integer Id) {
  std::vector<std::pair<Integer, Integer>> found;
  auto query = NewQuery(D, u"SELECT id, FolderType FROM Folders WHERE ParentId = :Parent;");
  // A stack of folders whose children are still to be read. A child is added to the result while
  // its parent is being read, so parents come first. With 6 and 7 below folder 5 and 8 below 7 the
  // result is 6, 7, 8; read backwards it gives 8, 7, 6, the order in which actNavDeleteExecute
  // deletes.
  std::vector<Integer> pending{Id};
  while (!pending.empty()) {
    const Integer parent = pending.back();
    pending.pop_back();
    query->Close();
    query->ParamByName("Parent")->SetAsInteger(parent);
    query->Open();
    for (query->First(); !query->GetEof(); query->Next()) {
      const Integer child = query->GetInteger("id");
      // A row that names itself as its parent, or a loop, is visited once.
      if (child == Id || std::any_of(found.begin(), found.end(), [child](const auto& F) { return F.first == child; }))
        continue;
      found.emplace_back(child, query->GetInteger("FolderType"));
      pending.push_back(child);
    }
  }
  return found;
}

}  // namespace

// ============================================================================
// creation
// ============================================================================

TFinanceForm::TFinanceForm(TComponent* AOwner) : TBaseSubForm(AOwner) {
  (void)FinanceFormRegistered;
  SetName("FinanceForm");
  Section = SectionFinance;
  FinanceForm = this;
  SetCaption(u"Vellumix  - Finance");
  if (dm != nullptr) {
    // Query and lookups exist only with a data module. FillTransactionList leaves early without
    // one, and the list's text and compare handlers test FLookups.
    FListQuery = NewQuery(*dm, WideString());
    FLookups = std::make_unique<TFinanceDmLookups>(*dm);
  }
  ListLayout = TFinanceListLayout::Designed(TFinanceListLayout::ListColumns(), TFinanceListLayout::DesignedSortColumn);
  LineLayout = TFinanceListLayout::Designed(TFinanceListLayout::LineColumns(), -1);
  // The order of these calls matters: the menus and panes place the actions by pointer or find
  // them by name, the totals bar needs its panel from the transaction page, and the list handlers
  // need the list. The notes pane later docks into a tab panel made by BuildDetails.
  BuildActions();
  BuildMenus();
  BuildNavigator();
  BuildTransactionPage();
  BuildDetails();
  BuildTotalsBar();
  AssignListHandlers();
  RecordTabsPart = std::make_unique<TFinanceRecordTabs>(*this);
  // Can run only now, as it writes to the status bar labels of the transaction page and to the
  // labels of the totals bar.
  ShowTotals();
  // The links list has no designed layout record, so one is taken from its header as just built.
  // LoadSettings then reads the stored values into that record.
  LinksLayout.Columns.resize(static_cast<size_t>(vstFinanceLinks->Header()->Columns()->Count()));
  HeaderToLayout(vstFinanceLinks, LinksLayout);
  if (dm != nullptr) {
    AssignNavigationTreeHandlers(*dm, *vstFinanceTree);
    dm->AssignLinksListHandlers(vstFinanceLinks);
    if (dm->pmLinksList != nullptr) vstFinanceLinks->SetPopupMenu(dm->pmLinksList);
    if (dm->pmRV != nullptr && rveFinanceDet->PopupMenu() == nullptr) rveFinanceDet->SetPopupMenu(dm->pmRV);
  }
  BuildNotesPane();
  // No grouping and the "ALL" tab, until LoadSettings or the user says otherwise.
  GroupColumn = -1;
  JumpBarTab = 0;
  BuildJumpBar();
  if (dm != nullptr) {
    const AnsiString cards = dm->Folders().SystemFolder + "System/PreviewCards/Finance/";
    for (const char* name : {"TransactionDetails.html", "TransactionDetailsSales.html",
                             "TransactionDetailsPurchase.html", "TransactionDetailsBanking.html",
                             "SpreadSheetDetails.html"})
      TemplatePaths.push_back(cards + name);
  }
  // Applied when every control the settings name exists, and before the tree is filled. The
  // expanded state of the tree waits until after BuildFinanceTree, as it needs nodes to work on.
  LoadSettings();
  BuildFinanceTree();
  if (dm != nullptr) dm->RestoreTreeExpandedState(u"FinanceTreeExpandedNodes", vstFinanceTree);
  SpreadsheetModified = false;
  UpdateActions();
}

// The pane is not owned by this form, so it has to be deleted here. The notification is taken back
// first, so that the delete does not call into a form that is already being destroyed.
TFinanceForm::~TFinanceForm() {
  if (FinanceForm == this) FinanceForm = nullptr;
  if (NotesPane != nullptr) {
    NotesPane->RemoveFreeNotification(this);
    delete NotesPane;
    NotesPane = nullptr;
  }
}

// Clears the pointer when the notes pane is freed from outside, for example by its owner
// Application. Without this the destructor would delete it a second time.
void TFinanceForm::Notification(TComponent* AComponent, TOperation Operation) {
  TBaseSubForm::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == NotesPane) NotesPane = nullptr;
}

// Gives nullptr when there is no tree or no focused folder, so callers must test it. The record
// belongs to its node: the pointer is good only until that node is deleted or the tree is cleared.
const TFolderNodeData* TFinanceForm::FocusedFolder() const {
  return vstFinanceTree != nullptr ? vstFinanceTree->GetNodeRecord<TFolderNodeData>(vstFinanceTree->FocusedNode())
                                   : nullptr;
}

void TFinanceForm::BuildActions() {
  // The local helpers are captured by value in the action handlers, because the handlers outlive
  // this method.
  auto folders = [] { return dm != nullptr && dm->Table("Folders").GetActive(); };
  // A type of -1 stands for no focused folder, so the update handlers need no null test of their
  // own.
  auto focusedType = [this]() -> Integer {
    const TFolderNodeData* n = FocusedFolder();
    return n != nullptr ? n->FolderType : -1;
  };
  // Only sub-folders are offered: "Add New Folder" stays disabled and hidden.
  actNavAddFolder = NewAction("actNavAddFolder", u"Add New Folder", [this] { actNavAddFolderExecute(false); },
                              [](TAction& A) {
                                A.SetEnabled(false);
                                A.SetVisible(false);
                              });
  actNavAddSubFolder = NewAction("actNavAddSubFolder", u"Add New Sub Folder", [this] { actNavAddFolderExecute(true); },
                                 [this, folders](TAction& A) { A.SetEnabled(folders() && FocusedFolder() != nullptr); });
  actNavAddSubFolder->SetShortCut(ShortCut('A', scCtrl | scShift));
  actNavRename = NewAction(
      "actNavRename", u"Rename",
      [this] {
        if (TVirtualNode* n = vstFinanceTree->FocusedNode()) vstFinanceTree->EditNode(n, 0);
      },
      [folders, focusedType](TAction& A) {
        A.SetEnabled(folders() && TFinanceFolderRules::CanRenameOrDelete(focusedType()));
      });
  actNavRename->SetShortCut(0x71);  // F2
  actNavProperties = NewAction(
      "actNavProperties", u"Properties...",
      [this] {
        if (dm != nullptr && vstFinanceTree->FocusedNode() != nullptr)
          dm->ShowFolderProperties(vstFinanceTree, vstFinanceTree->FocusedNode());
      },
      [this, folders](TAction& A) { A.SetEnabled(folders() && FocusedFolder() != nullptr); });
  actNavMoveUp = NewAction("actNavMoveUp", u"Move Up", [this] { actNavMoveExecute(true); }, [this](TAction& A) {
    TVirtualNode* n = vstFinanceTree->FocusedNode();
    A.SetEnabled(n != nullptr && n->Index() > 0);
  });
  actNavMoveUp->SetShortCut(ShortCut(0x26, scAlt));
  actNavMoveDown = NewAction("actNavMoveDown", u"Move Down", [this] { actNavMoveExecute(false); }, [this](TAction& A) {
    TVirtualNode* n = vstFinanceTree->FocusedNode();
    // A node at the top level is counted through the tree, any other through its parent. The last
    // sibling cannot move down: of three siblings it has index 2, and 2 + 1 < 3 is false.
    const Cardinal siblings =
        n != nullptr && n->Parent() != nullptr ? n->Parent()->ChildCount() : vstFinanceTree->RootNodeCount();
    A.SetEnabled(n != nullptr && n->Index() + 1 < siblings);
  });
  actNavMoveDown->SetShortCut(ShortCut(0x28, scAlt));
  // Enabled only for a folder without children in the tree and while the tree has the focus.
  // actNavDeleteExecute checks the folder again, because what the tree shows may be less than what
  // the table holds.
  actNavDelete = NewAction("actNavDelete", u"Delete", [this] { actNavDeleteExecute(); },
                           [this, folders, focusedType](TAction& A) {
                             TVirtualNode* n = vstFinanceTree->FocusedNode();
                             // Del in the list or an edit box is theirs, not the folder's.
                             A.SetEnabled(folders() && TFinanceFolderRules::CanRenameOrDelete(focusedType()) &&
                                          n != nullptr && n->ChildCount() == 0 &&
                                          CommandFocusOn({vstFinanceTree}, this));
                           });
  actNavDelete->SetShortCut(0x2E);  // Del
  // Kept as designed: the command has no handler.
  actNavRefresh = NewAction("actNavRefresh", u"Refresh Navigator Tree", {}, [](TAction& A) { A.SetEnabled(false); });
  actNavRefresh->SetShortCut(0x74);  // F5
  actFlagSelectedItem = NewAction("actFlagSelectedItem", u"Flag Selected Item", {}, [focusedType](TAction& A) {
    A.SetEnabled(TFinanceFolderRules::IsUserFolder(focusedType()));
  });
  // The transaction commands come with the list; until then they stand
  // disabled.
  actFlagMark = NewAction("actFlagMark", u"Flag Transactions", {}, [](TAction& A) { A.SetEnabled(false); });
  // These actions get no member of their own. BuildMenus and BuildTransactionPage find them in
  // Actions by these names, so a name changed here must be changed there too, or the command
  // silently drops out of the menu and toolbar.
  const std::pair<const char*, const char16_t*> later[] = {
      {"actAddTransaction", u"Add Transaction"},       {"actEditTransaction", u"Edit Transaction"},
      {"actDeleteTransaction", u"Delete Transaction"}, {"actMoveTransactions", u"Move Transactions"},
      {"actNewSpreadSheet", u"New SpreadSheet"},       {"actPrintTransactions", u"Print Transactions"}};
  for (const auto& [name, caption] : later) {
    TAction* a = NewAction(name, caption, {}, [](TAction& A) { A.SetEnabled(false); });
    // Disabled directly as well, so that the state does not depend on the update handler having
    // run once.
    a->SetEnabled(false);
  }
  // The check mark is read from the splitter and not kept apart, so it is also right when the user
  // collapses the pane with the splitter itself. The record card and filter tab commands below
  // work alike.
  actShowNavigatorTree = NewAction(
      "actShowNavigatorTree", u"Navigator Tree", [this] { SplitterFinance->SetCollapsed(!SplitterFinance->Collapsed()); },
      [this](TAction& A) { A.SetChecked(!SplitterFinance->Collapsed()); });
  actShowRecordCard = NewAction(
      "actShowRecordCard", u"Record Card",
      [this] { SplitterFinanceDet->SetCollapsed(!SplitterFinanceDet->Collapsed()); },
      [this](TAction& A) { A.SetChecked(!SplitterFinanceDet->Collapsed()); });
  actShowFileAsFilter = NewAction(
      "actShowFileAsFilter", u"Filter Tabs",
      [this] { TransactionJumpBar->SetVisible(!TransactionJumpBar->Visible()); },
      [this](TAction& A) { A.SetChecked(TransactionJumpBar->Visible()); });
  // Makes an action whose own check mark is the setting. A click only flips the mark;
  // FillTransactionList, PaintListCell and ShowTotals read it when they next run, and SaveSettings
  // stores it.
  auto check = [this](const char* Name, const char16_t* Caption, bool Checked) {
    TAction* a = NewAction(Name, Caption, {});
    // Assigned after the action exists, because the handler has to capture the action's own
    // pointer.
    a->OnExecute = [a](TObject*) { a->SetChecked(!a->Checked()); };
    a->SetChecked(Checked);
    return a;
  };
  actExpandAllGroups = check("actExpandAllGroups", u"Always Expand All Groups", false);
  actHighlightCurrentBalance = check("actHighlightCurrentBalance", u"Highlight Current Balance", true);
  actBackColourOfType = check("actBackColourOfType", u"Type Colour", false);
  actBackColourOfCategory = check("actBackColourOfCategory", u"Category Colour", false);
  actBackColourOfTransaction = check("actBackColourOfTransaction", u"Transaction Colour", true);
  actBackColourOfGrid = check("actBackColourOfGrid", u"Grid Colour", false);
  actSaveComments = NewAction("actSaveComments", u"Save", {}, [](TAction& A) { A.SetEnabled(false); });
  // Shared by import and export: the command is hidden as well as disabled when the folder is a
  // spreadsheet or the signed-in user lacks the right. With no folder focused the type is -1,
  // which is not the spreadsheet type, so the right alone decides.
  auto listRight = [focusedType](TAction& A, Integer Right) {
    const bool on = focusedType() != TFinanceFolderRules::SpreadsheetType && dm != nullptr &&
                    dm->SignInState().HasRight(Right);
    A.SetEnabled(on);
    A.SetVisible(on);
  };
  actImportTrans = NewAction("actImportTrans", u"Import Transactions from CSV...", [this] { actImportTransExecute(); },
                             [listRight](TAction& A) { listRight(A, 13); });
  actExportTrans = NewAction("actExportTrans", u"Export List of Transactions to CSV file...",
                             [this] { actExportTransExecute(); }, [listRight](TAction& A) { listRight(A, 14); });
}

void TFinanceForm::BuildMenus() {
  // Creates a top-level menu at a fixed place. AddNamedSubmenu adds it to the menu first, so it is
  // taken out again and inserted at the wanted index.
  auto top = [this](const char* Name, const char16_t* Caption, Integer At) {
    TSpTBXSubmenuItem* s = AddNamedSubmenu(this, tbMainMenu->Items(), Name, Caption);
    tbMainMenu->Items()->Remove(s);
    tbMainMenu->Items()->Insert(At, s);
    return s;
  };
  // Inserted in rising order from 3 to 6, so that no later insert shifts an earlier menu. The menu
  // bar must already hold three items at this point.
  smNavigator = top("smFinanceNavigator", u"&Navigator", 3);
  smTransactions = top("smFinanceTransactions", u"T&ransactions", 4);
  smSpreadSheet = top("smFinanceSpreadSheet", u"&SpreadSheet", 5);
  smInsert = top("smFinanceInsert", u"&Insert", 6);
  for (TAction* a : {actNavAddFolder, actNavAddSubFolder, actNavRename, actNavProperties, actNavMoveUp,
                     actNavMoveDown, actNavDelete, actNavRefresh})
    AddActionItem(this, smNavigator, a);
  sbmFlagSelectedNavItem = AddNamedSubmenu(this, smNavigator, "sbmFlagSelectedNavItem", u"Flag Selected Item");
  sbmFlagSelectedNavItem->SetAction(actFlagSelectedItem);
  // The markers are read from the database each time the submenu opens, so markers added or
  // renamed meanwhile appear without rebuilding the menu.
  sbmFlagSelectedNavItem->OnPopup = [this](TObject*) { sbmFlagSelectedNavItemPopup(); };
  // The outer loop runs over Actions, so the items appear in the order in which BuildActions made
  // them, whatever the order of the names in the inner list.
  for (TAction* a : Actions)
    for (const char* later : {"actAddTransaction", "actEditTransaction", "actDeleteTransaction",
                              "actMoveTransactions", "actPrintTransactions"})
      if (a->Name() == later) AddActionItem(this, smTransactions, a);
  // The data module's commands that add bank, sales and purchase
  // transactions keep their own enabling; the window only places them.
  if (dm != nullptr)
    for (TAction* a : {dm->actAddNewBankTransaction, dm->actAddNewSalesTransaction, dm->actAddNewPurchaseTransaction})
      if (a != nullptr) AddActionItem(this, smTransactions, a);
  AddActionItem(this, smTransactions, actFlagMark);
  for (TAction* a : Actions)
    if (a->Name() == "actNewSpreadSheet") AddActionItem(this, smSpreadSheet, a);
  AddActionItem(this, smFile, actSaveComments);
  smFinanceImport = AddNamedSubmenu(this, smFile, "smFinanceImport", u"Import");
  AddActionItem(this, smFinanceImport, actImportTrans);
  smFinanceExport = AddNamedSubmenu(this, smFile, "smFinanceExport", u"Export");
  AddActionItem(this, smFinanceExport, actExportTrans);
  for (TAction* a : {actShowNavigatorTree, actShowRecordCard, actExpandAllGroups, actHighlightCurrentBalance,
                     actBackColourOfType, actBackColourOfCategory, actBackColourOfTransaction, actBackColourOfGrid})
    AddActionItem(this, smView, a);
  // "Filter Tabs" is reached by its shortcut only.
  AddActionItem(this, smView, actShowFileAsFilter)->SetVisible(false);
  SpTBXSubmenuItem7 = AddNamedSubmenu(this, smView, "SpTBXSubmenuItem7", u"Show or Hide Record Tabs");
  // Filled when it opens, because the tabs shown can change between two openings.
  SpTBXSubmenuItem7->OnPopup = [this](TObject*) { SpTBXSubmenuItem7Popup(); };
  TSpTBXSubmenuItem* position = AddNamedSubmenu(this, smView, "smFinanceRecordTabsPosition", u"Record Tabs Position");
  AddRecordTabsPositionItems(this, position, [this](Integer Tag) { SpTBXItem53Click(Tag); });
}

void TFinanceForm::BuildNavigator() {
  PanelFinanceNav = NewSectionPanel(this, PanelBodyBack, "PanelFinanceNav", alLeft);
  PanelFinanceNav->SetWidth(189);
  SplitterFinance = new TPlixSplitter(this);
  SplitterFinance->SetName("SplitterFinance");
  SplitterFinance->SetParent(PanelBodyBack);
  SplitterFinance->SetAlign(alLeft);
  // Controls aligned to the same side are ordered by their position. A left edge just beyond the
  // panel's puts the splitter to the right of the panel it resizes.
  SplitterFinance->SetLeft(PanelFinanceNav->Width() + 1);
  SplitterFinance->SetWidth(3);
  TBXDock5 = NewDock(this, PanelFinanceNav, "TBXDock5", dpTop);
  tbNavigator = NewToolbar(this, TBXDock5, "tbNavigator", u"Navigator Toolbar");
  if (dm != nullptr) tbNavigator->SetImages(dm->ImageListSmall);
  for (TAction* a : {actNavAddSubFolder, actNavRename, actNavDelete, actNavMoveUp, actNavMoveDown})
    AddActionItem(this, tbNavigator->Items(), a);
  vstFinanceTree = new TVirtualStringTree(this);
  vstFinanceTree->SetName("vstFinanceTree");
  vstFinanceTree->SetParent(PanelFinanceNav);
  vstFinanceTree->SetAlign(alClient);
  vstFinanceTree->SetTag(SectionFinance);
  vstFinanceTree->SetMultiSelect(true);
  vstFinanceTree->Header()->Columns()->Add()->SetWidth(136);
  vstFinanceTree->Header()->Columns()->Add()->SetWidth(50);
  // The folder name is in column 0, the column the rename command edits; the tree must be editable
  // for that edit to start.
  vstFinanceTree->SetFocusedColumn(0);
  vstFinanceTree->SetEditable(true);
  if (dm != nullptr) {
    vstFinanceTree->SetImages(dm->ImageListFolders);
    vstFinanceTree->SetStateImages(dm->ImageListFlagMarkers);
  }
}

void TFinanceForm::BuildTransactionPage() {
  PanelBody = NewSectionPanel(this, PanelBodyBack, "PanelFinanceBody", alClient);
  PanelFinanceDet = NewSectionPanel(this, PanelBody, "PanelFinanceDet", alBottom);
  PanelFinanceDet->SetHeight(162);
  SplitterFinanceDet = new TPlixSplitter(this);
  SplitterFinanceDet->SetName("SplitterFinanceDet");
  SplitterFinanceDet->SetParent(PanelBody);
  SplitterFinanceDet->SetAlign(alBottom);
  // The same rule as for the navigator's splitter, from below: a top edge above that of the
  // details panel places the splitter over it and not beneath it.
  SplitterFinanceDet->SetTop(PanelFinanceDet->Top() - 1);
  SplitterFinanceDet->SetHeight(3);

  // This panel and PanelSpreadSheet both fill what is left of PanelBody. Only one of them may be
  // visible at a time; LoadFolderList and FillTransactionList switch them as a pair.
  PanelTrans = NewSectionPanel(this, PanelBody, "PanelTrans", alClient);
  TBXDock11 = NewDock(this, PanelTrans, "TBXDock11", dpTop);
  tbFinanceList = NewToolbar(this, TBXDock11, "tbFinanceList", u"Transactions Toolbar");
  for (TAction* a : Actions)
    for (const char* later : {"actAddTransaction", "actEditTransaction", "actDeleteTransaction"})
      if (a->Name() == later) AddActionItem(this, tbFinanceList->Items(), a);
  if (dm != nullptr)
    for (TAction* a : {dm->actAddNewBankTransaction, dm->actAddNewSalesTransaction, dm->actAddNewPurchaseTransaction})
      if (a != nullptr) AddActionItem(this, tbFinanceList->Items(), a);
  AddActionItem(this, tbFinanceList->Items(), actFlagMark);
  tbTransFilter = NewToolbar(this, TBXDock11, "tbTransFilter", u"Transaction Filter");
  TBXDock17 = NewDock(this, PanelTrans, "TBXDock17", dpTop);
  tbQuickSearch = NewToolbar(this, TBXDock17, "tbQuickSearch", u"Quick Search");
  cbQuickSearchField = AddNamedSubmenu(this, tbQuickSearch->Items(), "cbQuickSearchField", u"Reference");
  // The tag holds the chosen search field and the caption shows it. Neither is derived from the
  // other, so both are stored and restored; the operator item below works the same way.
  cbQuickSearchField->SetTag(1);
  smiQuickSearchOperator = AddNamedSubmenu(this, tbQuickSearch->Items(), "smiQuickSearchOperator", u"Contains");
  smiQuickSearchOperator->SetTag(1);
  edQuickSearchTerm = new TSpTBXEditItem(this);
  edQuickSearchTerm->SetName("edQuickSearchTerm");
  edQuickSearchTerm->SetEditWidth(150);
  tbQuickSearch->Items()->Add(edQuickSearchTerm);
  smiGroupBy = AddNamedSubmenu(this, tbQuickSearch->Items(), "smiGroupBy", u"Group By");

  PanelTotals = NewSectionPanel(this, PanelTrans, "PanelTotals", alBottom);
  PanelTotals->SetHeight(22);
  TransactionJumpBar = new TplixTabset(this);
  TransactionJumpBar->SetName("TransactionJumpBar");
  TransactionJumpBar->SetParent(PanelTrans);
  TransactionJumpBar->SetAlign(alBottom);
  TransactionJumpBar->SetHeight(20);
  TransactionJumpBar->SetTabPosition(pBottom);
  TransactionJumpBar->SetTabStyle(tsSingleSlant);
  // Hidden as designed; "Filter Tabs" shows it.
  TransactionJumpBar->SetVisible(false);
  vstFinanceList = NewList(this, PanelTrans, "vstFinanceList", TFinanceListLayout::ListColumns());
  vstFinanceList->SetMultiSelect(true);
  vstFinanceList->SetDragMode(dmManual);
  // Together with the direction below this is what FillTransactionList sorts by after each fill,
  // until a header click or a stored layout changes it.
  vstFinanceList->Header()->SetSortColumn(TFinanceListLayout::DesignedSortColumn);
  vstFinanceList->Header()->SetShowSortGlyphs(true);
  vstFinanceList->Header()->SetAllowResize(true);
  vstFinanceList->Header()->SetAllowDrag(true);
  vstFinanceList->Header()->SetSortDirection(sdAscending);
  if (dm != nullptr) vstFinanceList->SetImages(dm->ImageListFlagMarkers);

  // The spreadsheet page: its sheet comes with the spreadsheet commands.
  PanelSpreadSheet = NewSectionPanel(this, PanelBody, "PanelSpreadSheet", alClient);
  PanelSpreadSheet->SetVisible(false);
  PanelCellText = NewSectionPanel(this, PanelSpreadSheet, "PanelCellText", alTop);
  PanelCellText->SetHeight(24);

  // The order is fixed by use: ShowTotals writes the item count to index 0, net, tax and gross to
  // 1 to 3, and the three custom amounts to 4 to 6.
  const char* const names[] = {"labTotalItems",   "labTotalNet",     "labTotalTax",    "labTotalGross",
                               "labTotalAmount1", "labTotalAmount2", "labTotalAmount3"};
  for (size_t i = 0; i < 7; ++i) {
    auto* label = new TSpTBXLabelItem(this);
    label->SetName(names[i]);
    tbStatusBar->Items()->Add(label);
    TotalLabels.push_back(label);
  }
}

void TFinanceForm::BuildDetails() {
  PanelRecordTabs = NewSectionPanel(this, PanelFinanceDet, "PanelRecordTabs", alTop);
  PanelRecordTabs->SetHeight(24);
  tbRecordTabsToolbar = new TSpTBXToolbar(this);
  tbRecordTabsToolbar->SetName("tbRecordTabsToolbar");
  tbRecordTabsToolbar->SetCaption(u"Record Tabs Toolbar");
  tbRecordTabsToolbar->SetParent(PanelRecordTabs);
  tbRecordTabsToolbar->SetAlign(alRight);
  tbRecordTabsToolbar->SetWidth(90);
  AddActionItem(this, tbRecordTabsToolbar->Items(), actSaveComments);
  TTBCustomItem* back = ActionItem(this, "actLinksHistoryBack", u"Back");
  tbRecordTabsToolbar->Items()->Add(back);
  TTBCustomItem* forward = ActionItem(this, "actLinksHistoryForward", u"Forward");
  tbRecordTabsToolbar->Items()->Add(forward);
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetParent(PanelRecordTabs);
  RecordTabs->SetTabStyle(tsSingleSlant);
  for (const char16_t* caption : {u"Finance &Details", u"&Transactions", u"All &Related Links"})
    RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  // Set before OnChange is attached at the end of this method, so choosing the first tab runs no
  // handler.
  RecordTabs->SetTabIndex(0);
  // Places the strip for the size the panel has now; DoShow repeats the call when the window has
  // been laid out.
  PlaceRecordTabs(*PanelRecordTabs, *RecordTabs, tbRecordTabsToolbar, RecordTabsPosition);

  // Four panels share the same space: the card view here, the notes editor in PanelTab2, the links
  // in PanelTab3 and the transaction lines in PanelTab4. All but the first start hidden.
  PanelTab1 = NewSectionPanel(this, PanelFinanceDet, "PanelTab1", alClient);
  rveFinanceDet = new TplixRichView(this);
  rveFinanceDet->SetName("rveFinanceDet");
  rveFinanceDet->SetParent(PanelTab1);
  rveFinanceDet->SetAlign(alClient);
  // The item number is checked against the view, as it may name no item. The click then goes to
  // the data module through a TDetailsLinks object that lives for this one call, so the data
  // module must not keep its address.
  rveFinanceDet->OnJump = [this](TObject*, Integer ItemNo) {
    if (dm == nullptr || ItemNo < 0 || ItemNo >= rveFinanceDet->ItemCount()) return;
    TDetailsLinks links(*rveFinanceDet);
    dm->rveHomeJump(&links, ItemNo);
  };
  // Leaves Hint as it came in when the number names no item.
  rveFinanceDet->OnItemHint = [this](TObject*, TCustomRVData*, Integer ItemNo, WideString& Hint) {
    if (dm == nullptr || ItemNo < 0 || ItemNo >= rveFinanceDet->ItemCount()) return;
    TDetailsLinks links(*rveFinanceDet);
    dm->rveHomeItemHint(&links, ItemNo, Hint);
  };
  PanelTab2 = NewSectionPanel(this, PanelFinanceDet, "PanelTab2", alClient);
  PanelTab2->SetVisible(false);
  PanelTab3 = NewSectionPanel(this, PanelFinanceDet, "PanelTab3", alClient);
  PanelTab3->SetVisible(false);
  vstFinanceLinks = new TVirtualStringTree(this);
  vstFinanceLinks->SetName("vstFinanceLinks");
  vstFinanceLinks->SetParent(PanelTab3);
  vstFinanceLinks->SetAlign(alClient);
  vstFinanceLinks->Header()->SetVisible(true);
  const std::pair<const char16_t*, Integer> links[] = {{u"Name", 200}, {u"Details", 285}, {u"Date", 100}};
  for (const auto& [caption, width] : links) {
    TVirtualTreeColumn* column = vstFinanceLinks->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  PanelTab4 = NewSectionPanel(this, PanelFinanceDet, "PanelTab4", alClient);
  PanelTab4->SetVisible(false);
  vstTrans = NewList(this, PanelTab4, "vstTrans", TFinanceListLayout::LineColumns());
  // RecordTabsChange goes through RecordTabsPart, which the constructor makes only after this
  // method. Nothing may change the tab between the two, or the call would go through a null
  // pointer.
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    RecordTabsChange(NewTab);
  };
}

void TFinanceForm::BuildNotesPane() {
  // Owned by Application and not by this form. FreeNotification is therefore needed for the form
  // to hear when the pane is freed by someone else, and the destructor has to free it otherwise.
  NotesPane = new TNoteEditForm(Application);
  NotesPane->FreeNotification(this);
  NotesPane->DockInto(PanelTab2);
  NotesPane->LayoutPrefix = u"finance";
  // The pane is a whole note editor; these parts of it have no use in the small tab. Each is
  // tested, as the pane may have been made without it.
  for (TControl* hidden : std::initializer_list<TControl*>{NotesPane->ExSplitter3, NotesPane->PanelRichTools,
                                                          NotesPane->RVRuler1, NotesPane->tbrveTable,
                                                          NotesPane->tbrveInsertTools})
    if (hidden != nullptr) hidden->SetVisible(false);
  for (TSpTBXDock* dock : {NotesPane->RVEDockTop, NotesPane->RVEDockBottom})
    if (dock != nullptr) dock->SetAllowDrag(false);
  // Shown with the window (DoShow): shown now, while the window has no
  // parent yet, it would become a window of its own on the screen.
}

void TFinanceForm::BuildJumpBar() {
  // Tab 0 is "ALL", tab 1 "123", and the letters follow from tab 2, so tab 4 is "C".
  // FillTransactionList passes both the index and the caption to the query, so an extra tab in
  // front would shift the meaning of every index.
  TransactionJumpBar->AdvTabs()->Clear();
  TransactionJumpBar->AdvTabs()->Add()->SetCaption(u"ALL");
  TransactionJumpBar->AdvTabs()->Add()->SetCaption(u"123");
  for (char16_t c = u'A'; c <= u'Z'; ++c) TransactionJumpBar->AdvTabs()->Add()->SetCaption(WideString(1, c));
}

// ============================================================================
// the folder tree
// ============================================================================

void TFinanceForm::BuildFinanceTree() {
  // Makes sure the default folders exist, gives new ones an order, and then builds the tree with
  // its root alone. It runs at creation and again after a failed delete, so it must be able to run
  // repeatedly on the same database without adding folders twice.
  if (dm == nullptr) return;
  Tdm& d = *dm;
  if (!d.Table("Folders").GetActive()) return;
  // The default kinds the database lacks, known before anything is added:
  // the data module's ids of the opening, asked of the table again so that a
  // window made anew on the same database adds nothing.
  const TFixedFolderIds& fixed = d.FixedFolders();
  // An id found at opening is enough; only when it is missing is the table asked.
  auto known = [&d](Integer Id, Integer Type) { return Id > 0 || d.GetTopFolderId(Type) > 0; };
  // have[k] answers for entry k of DefaultFolders(), so the four types here must keep the order
  // and the number of that list.
  const bool have[4] = {known(fixed.FinanceSales, 1760), known(fixed.FinancePurchases, 1770),
                        known(fixed.FinanceBanking, 1780), known(fixed.FinanceFolder, 1790)};
  Integer top = d.GetTopFolderId(TFinanceFolderRules::TopType);
  if (top <= 0) {
    top = d.AddFolderRecord(0, TFinanceFolderRules::TopType, u"Finance", TFinanceFolderRules::TopImage, Now(), 0,
                            WideString(), false);
    const TFinanceDefaultFolder& first = TFinanceFolderRules::TransactionsFolder();
    const Integer transactions =
        d.AddFolderRecord(top, first.FolderType, first.Caption, first.ImageIndex, Now(), 1, WideString(), false);
    // Makes the new folder the last one used. DoShow selects the folder with this id, and the CSV
    // import puts its rows there.
    if (transactions > 0) d.DatabaseState.LastFinanceFolderId = transactions;
  }
  // Without a top folder there is nothing to attach the others to, so the tree stays as it was.
  if (top <= 0) return;
  // A database that had no top folder thus gets "Transactions" and
  // "General", both of type 1790.
  const std::vector<TFinanceDefaultFolder>& defaults = TFinanceFolderRules::DefaultFolders();
  for (size_t k = 0; k < defaults.size(); ++k)
    if (!have[k])
      d.AddFolderRecord(top, defaults[k].FolderType, defaults[k].Caption, defaults[k].ImageIndex, Now(), 1,
                        WideString(), false);
  // New rows come unordered (order -1000): they follow the others in the
  // order they were made.
  {
    // The children are read into memory and the query closed before any row is edited, so the
    // edits do not disturb a running read.
    std::vector<std::pair<Integer, Integer>> children;  // id, order
    auto q = NewQuery(d, u"SELECT * FROM Folders WHERE ParentId = :Top;");
    q->ParamByName("Top")->SetAsInteger(top);
    q->Open();
    for (q->First(); !q->GetEof(); q->Next()) children.emplace_back(q->GetInteger("id"), q->GetInteger("order"));
    q->Close();
    // Starts from the highest order already given, or 0 when there is none. With orders 1, 2,
    // -1000 and -1000 for ids 11 to 14, next is 2, and folders 13 and 14 get 3 and 4.
    Integer next = 0;
    for (const auto& [id, order] : children)
      if (order != -1000) next = std::max(next, order);
    // The pairs sort by id, which grows with each new row and so gives the order of creation.
    std::sort(children.begin(), children.end());
    TPlixDBTable& folders = d.Table("Folders");
    for (const auto& [id, order] : children)
      if (order == -1000 && folders.Locate("id", Variant(id), {})) {
        folders.Edit();
        folders.SetInteger("order", ++next);
        folders.Post();
      }
  }
  vstFinanceTree->BeginUpdate();
  // Deletes every node, so a node pointer taken before this call must not be used after it.
  vstFinanceTree->Clear();
  TVirtualNode* root = vstFinanceTree->AddChild(nullptr);
  auto record = std::make_unique<TFolderNodeData>();
  record->id = top;
  record->Name = u"Finance";
  record->FolderType = TFinanceFolderRules::TopType;
  record->ImageIndex = TFinanceFolderRules::TopImage;
  // Taken before the record is moved into the node, because the unique pointer is empty
  // afterwards. The object itself stays where it is.
  TFolderNodeData* data = record.get();
  vstFinanceTree->SetNodeRecord(root, std::move(record));
  d.ReadFolderNode(top, *data);
  // ReadFolderNode has just filled the record from the row, so the fixed caption and image are set
  // once more; whatever the row says, the root reads "Finance".
  data->Name = u"Finance";
  data->ImageIndex = TFinanceFolderRules::TopImage;
  vstFinanceTree->ReinitNode(root, false);
  // No child nodes are added here. The root is only marked as having some, so that expanding it
  // asks the tree's handlers for them; those must be assigned before this method runs.
  vstFinanceTree->SetHasChildren(root, true);
  vstFinanceTree->SetExpanded(root, true);
  vstFinanceTree->EndUpdate();
  vstFinanceTree->Invalidate();
}

// Adds below the focused folder when Sub is true, else beside it. In both cases the type of the
// new folder is worked out from the focused one.
void TFinanceForm::actNavAddFolderExecute(bool Sub) {
  if (dm == nullptr || !dm->Table("Folders").GetActive()) return;
  TVirtualNode* focused = vstFinanceTree->FocusedNode();
  const TFolderNodeData* data = FocusedFolder();
  if (focused == nullptr || data == nullptr) return;
  const Integer type = TFinanceFolderRules::NewSubFolderType(data->FolderType);
  if (Sub) {
    // The number handed over is one above the count of children: a folder with three gets 4 for
    // the next name.
    const WideString name =
        dm->MakeNewFolderName(TFinanceFolderRules::UserType, static_cast<Integer>(focused->ChildCount()) + 1);
    dm->AddFolderNode(vstFinanceTree, focused, name, WideString(), Now(), true, type);
  } else {
    TVirtualNode* parent = focused->Parent();
    // The parent of a top-level node is the tree's hidden root. It is turned into nullptr, which
    // here means the top level, and the siblings are then counted through the tree.
    if (parent == vstFinanceTree->RootNode()) parent = nullptr;
    const Cardinal siblings = parent != nullptr ? parent->ChildCount() : vstFinanceTree->RootNodeCount();
    const WideString name = dm->MakeNewFolderName(TFinanceFolderRules::UserType, static_cast<Integer>(siblings) + 1);
    dm->AddSectionFolderNode(vstFinanceTree, parent, name, WideString(), Now(), true, type);
  }
  vstFinanceTree->Invalidate();
}

// Moves the focused folder one place among its siblings, first in the tree and then in the stored
// order. The bounds are tested here again, because the enabled state of the action is only as
// fresh as its last update.
void TFinanceForm::actNavMoveExecute(bool Up) {
  if (dm == nullptr || !dm->Table("Folders").GetActive()) return;
  TVirtualNode* node = vstFinanceTree->FocusedNode();
  if (node == nullptr || node->Parent() == nullptr) return;
  TVirtualNode* parent = node->Parent();
  if (Up) {
    if (node->Index() == 0) return;
    vstFinanceTree->MoveTo(node, parent->Child(node->Index() - 1), amInsertBefore);
  } else {
    if (node->Index() + 1 >= parent->ChildCount()) return;
    // The target is the next sibling and the node goes behind it: moving B down in A, B, C gives
    // A, C, B. Inserted before C it would stay where it is.
    vstFinanceTree->MoveTo(node, parent->Child(node->Index() + 1), amInsertAfter);
  }
  vstFinanceTree->ScrollIntoView(node, true);
  // Called after the move, when the tree already shows the new order that is to be stored.
  dm->RenumberFolders(vstFinanceTree, node);
  vstFinanceTree->Invalidate();
}

// Deletes one folder with what it holds, in one transaction: the folder row, then the spreadsheet
// or the transactions, and the links of each. Sub-folders are not touched; the caller deletes
// those first. It needs a data module and gives false when the folder's row was already gone.
bool TFinanceForm::DeleteOneFolder(Integer Id, Integer FolderType) {
  Tdm& d = *dm;
  bool deleted = false;
  std::vector<Integer> transactions;
  RunInOneTransaction(d.VxOrg(), [&] {
    deleted = d.Table("Folders").LocateAndDelete("id", Variant(Id), {});
    // A folder someone else has deleted leaves nothing more to do: no links are touched and the
    // list of transactions stays empty.
    if (!deleted) return;
    // An item can stand at either end of a link, so both ends are searched. Id and kind are bound
    // twice under different names, one pair for each end, and unlink fills all four before each
    // run.
    auto links = NewQuery(d, u"DELETE FROM Links WHERE ((FromId = :Id1) AND (FromIdType = :Kind1)) OR ((ToId = :Id2) "
                             u"AND (ToIdType = :Kind2));");
    auto unlink = [&links](Integer Item, Integer Kind) {
      links->ParamByName("Id1")->SetAsInteger(Item);
      links->ParamByName("Kind1")->SetAsInteger(Kind);
      links->ParamByName("Id2")->SetAsInteger(Item);
      links->ParamByName("Kind2")->SetAsInteger(Kind);
      links->ExecSQL();
    };
    // A spreadsheet has the id of its folder, so the same number finds the sheet, its links and
    // the folder. It holds no transactions, so the method ends here.
    if (FolderType == TFinanceFolderRules::SpreadsheetType) {
      auto sheet = NewQuery(d, u"DELETE FROM SpreadSheets WHERE SpreadSheetId = :Id;");
      sheet->ParamByName("Id")->SetAsInteger(Id);
      sheet->ExecSQL();
      unlink(Id, LinkKindSpreadsheet);
      return;
    }
    // The ids are collected before the rows are deleted, since the links and, later, the index
    // entries are found by them.
    auto rows = NewQuery(d, u"SELECT id FROM FinanceTrans WHERE FolderId = :Folder;");
    rows->ParamByName("Folder")->SetAsInteger(Id);
    rows->Open();
    for (rows->First(); !rows->GetEof(); rows->Next()) transactions.push_back(rows->GetInteger("id"));
    rows->Close();
    for (const Integer t : transactions) unlink(t, itFinanceTransaction);
    if (!transactions.empty()) d.DeleteFolderItems("FinanceTrans", Id);
  });
  // Runs after the transaction, as the full-text index is not part of it. The hook may be unset,
  // in which case no postings are removed here.
  if (d.Hooks.DeleteRecordPostings)
    for (const Integer t : transactions) d.Hooks.DeleteRecordPostings("FinanceTrans", t);
  return deleted;
}

// Asks as the kind of folder needs, deletes from the leaves upward, and takes the node out of the
// tree last. Each folder is deleted in a transaction of its own, so a failure halfway keeps the
// folders already deleted as deleted.
void TFinanceForm::actNavDeleteExecute() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  // While a name is being edited in the tree, Del belongs to that edit and not to the folder.
  if (vstFinanceTree->IsEditing() || !d.Table("Folders").GetActive()) return;
  TVirtualNode* node = vstFinanceTree->FocusedNode();
  const TFolderNodeData* data = vstFinanceTree->GetNodeRecord<TFolderNodeData>(node);
  if (data == nullptr || !TFinanceFolderRules::CanRenameOrDelete(data->FolderType)) return;
  vstFinanceTree->SetExpanded(node, true);
  // Copied out of the node's record, because the questions below run other windows in between and
  // a later rebuild of the tree frees the record.
  const Integer id = data->id;
  const Integer type = data->FolderType;
  const WideString caption = data->Name;
  std::vector<std::pair<Integer, Integer>> doomed;
  if (type == TFinanceFolderRules::SpreadsheetType) {
    // A spreadsheet with sub-folders is refused outright; unlike an ordinary folder it is not
    // offered for deletion along with them.
    if (d.FolderHasChildren(id)) {
      d.ShowMessage(TDataModuleMessage::Information, TFinanceFolderRules::SpreadsheetRefusal());
      return;
    }
    if (d.Ask(TDataModuleMessage::Warning, TFinanceFolderRules::SpreadsheetQuestion(caption),
              {u"&Delete SpreadSheet", u"&Cancel"}) != mrFirstButton)
      return;
  } else {
    // Asked of the table, so that sub-folders not yet loaded count too.
    doomed = SubFolders(d, id);
    if (!doomed.empty() && d.Ask(TDataModuleMessage::Warning, TFinanceFolderRules::SubFoldersQuestion(),
                                 {u"Continue to &Delete", u"&Cancel"}) != mrFirstButton)
      return;
    // Counts the transactions that would go, for the question below. Spreadsheet folders are left
    // out, as they hold none. With 4 in the folder and 3 and 0 in two sub-folders the question
    // names 7.
    Integer count = d.CountFolderItems("FinanceTrans", id);
    for (const auto& [folder, kind] : doomed)
      if (kind != TFinanceFolderRules::SpreadsheetType) count += d.CountFolderItems("FinanceTrans", folder);
    // With the setting off, this question is skipped; the one about sub-folders above is asked all
    // the same.
    bool showAgain = d.Settings.ConfirmDeleteItem;
    if (d.Settings.ConfirmDeleteItem) {
      const Integer answer = d.AskOnce(TDataModuleMessage::Warning, TFinanceFolderRules::FolderQuestion(caption, count),
                                       {u"&Delete Folder", u"&Cancel"}, showAgain);
      // Stored before the answer is looked at, so a changed "ask again" choice holds even when the
      // user cancels.
      d.Settings.ConfirmDeleteItem = showAgain;
      if (answer != mrFirstButton) return;
    }
  }
  if (d.Dialogs != nullptr) d.Dialogs->SetBusyCursor(true);
  // Restores the cursor in its destructor, so every way out of this method does so, the early
  // returns and exceptions included.
  struct TBusyEnd {
    Tdm& D;
    ~TBusyEnd() {
      if (D.Dialogs != nullptr) D.Dialogs->SetBusyCursor(false);
    }
  } busy{d};
  bool deleted = false;
  try {
    // The deepest first: a failure leaves every remaining folder under its
    // parent.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) DeleteOneFolder(it->first, it->second);
    // The folder itself goes last; its result decides whether the node leaves the tree.
    deleted = DeleteOneFolder(id, type);
  } catch (const std::exception& error) {
    d.ShowMessage(TDataModuleMessage::Error, u"The folder could not be deleted: " + UTF8Decode(error.what()));
    // What is gone stays gone; the tree shows the rest.
    BuildFinanceTree();
    // BuildFinanceTree has cleared the tree, so node is no longer valid and the code below must
    // not be reached.
    return;
  }
  if (!deleted) return;
  // Found before the node is deleted, as it is reached from that node. Focus and selection then
  // move to it, so that the tree is not left without a focused folder.
  TVirtualNode* before = vstFinanceTree->GetPreviousVisible(node);
  vstFinanceTree->DeleteNode(node);
  if (before != nullptr) {
    vstFinanceTree->ClearSelection();
    vstFinanceTree->SetFocusedNode(before);
    vstFinanceTree->SetSelected(before, true);
  }
}

// Builds the marker menu anew: the command that opens the marker list, "Clear Flag Marker", one
// item per marker in the database, and "Cancel".
void TFinanceForm::sbmFlagSelectedNavItemPopup() {
  sbmFlagSelectedNavItem->Clear();
  if (dm == nullptr) return;
  if (TBasicAction* markers = dm->FindAction(u"actLaunchFlagMarkers")) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(markers);
    sbmFlagSelectedNavItem->Add(i);
  }
  auto add = [this](const WideString& Caption, Integer Marker) {
    auto* i = new TSpTBXItem(this);
    i->SetCaption(Caption);
    i->SetTag(Marker);
    // The marker value decides what an item does: 0 clears the flag, a value above 0 sets that
    // marker, and -1 gives "Cancel", which gets no handler and just closes the menu.
    if (Marker >= 0) i->OnClick = [this, Marker](TObject*) { FlagSelNavItemClick(Marker); };
    sbmFlagSelectedNavItem->Add(i);
    return i;
  };
  sbmFlagSelectedNavItem->Add(new TSpTBXSeparatorItem(this));
  add(u"Clear Flag Marker", 0);
  sbmFlagSelectedNavItem->Add(new TSpTBXSeparatorItem(this));
  if (dm->VxOrg().GetConnected()) {
    auto query = NewQuery(*dm, u"SELECT * FROM FlagMarkers ORDER BY Position;");
    try {
      query->Open();
      for (query->First(); !query->GetEof(); query->Next()) {
        const Integer marker = query->GetInteger("id");
        // A single "&" in a menu caption marks the shortcut letter and is not shown. Doubled, it
        // is: a marker "R&D" is passed as "R&&D" and reads "R&D".
        add(StringReplace(query->GetWideString("Name"), u"&", u"&&", rfReplaceAll), marker)
            ->SetImageIndex(dm->GetFlagImageIndex(marker));
      }
    } catch (const std::exception&) {
      // A database without markers gives a menu without them.
    }
  }
  sbmFlagSelectedNavItem->Add(new TSpTBXSeparatorItem(this));
  add(u"Cancel", -1);
}

// Writes the marker to every selected folder, each in a transaction of its own, so that one folder
// that fails does not undo the others.
void TFinanceForm::FlagSelNavItemClick(Integer MarkerId) {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  TPlixDBTable& folders = d.Table("Folders");
  if (!folders.GetActive()) return;
  for (TVirtualNode* n = vstFinanceTree->GetFirstSelected(); n != nullptr; n = vstFinanceTree->GetNextSelected(n)) {
    TFolderNodeData* data = vstFinanceTree->GetNodeRecord<TFolderNodeData>(n);
    // Nodes without a stored row have no id above 0 and are passed over.
    if (data == nullptr || data->id <= 0) continue;
    d.StartTransaction();
    try {
      // Thrown to reach the handler below, so a missing row ends like a failed write: the edit is
      // cancelled and the transaction rolled back.
      if (!folders.Locate("id", Variant(data->id), {})) throw Exception("The folder's row is missing.");
      folders.Edit();
      folders.SetInteger("flag1", MarkerId);
      folders.Post();
      d.CommitTransaction();
      // Changed only after the commit, so the tree does not show a flag that was not stored.
      data->Flags[0] = MarkerId;
    } catch (const std::exception&) {
      // This node keeps its flag; the next one is done.
      folders.Cancel();
      d.RollbackTransaction();
    }
  }
  vstFinanceTree->Invalidate();
}

// ============================================================================
// record tabs and panels
// ============================================================================

void TFinanceForm::SpTBXSubmenuItem7Popup() {
  FillRecordTabsMenu(this, *SpTBXSubmenuItem7, *RecordTabs, RecordTabIndex);
}

void TFinanceForm::ShowOrHideTabRecordTab(Integer Index) { ToggleRecordTab(*RecordTabs, Index); }

void TFinanceForm::SpTBXItem53Click(Integer Tag) {
  // Tags 0 to 3 are the known positions; any other leaves the strip where it is.
  if (Tag < 0 || Tag > 3) return;
  RecordTabsPosition = Tag;
  PlaceRecordTabs(*PanelRecordTabs, *RecordTabs, tbRecordTabsToolbar, Tag);
}

void TFinanceForm::RecordTabsChange(Integer NewTab) { RecordTabsPart->TabChange(NewTab); }

void TFinanceForm::TransactionJumpBarChange(Integer NewTab) {
  // Stored before the refresh, because FillTransactionList takes the tab from this field when the
  // folder is listed again.
  JumpBarTab = NewTab;
  if (dm != nullptr && vstFinanceTree->FocusedNode() != nullptr)
    dm->RefreshNavigationTree(vstFinanceTree, vstFinanceTree->FocusedNode());
}

bool TFinanceForm::TBXDock13RequestDock(const TComponent& Dock, const TComponent& Toolbar) {
  // A toolbar may dock only where the dock carries the same tag, which keeps toolbars of different
  // groups apart.
  return Dock.Tag() == Toolbar.Tag();
}

// ============================================================================
// what the data module calls
// ============================================================================

void TFinanceForm::LoadFolderList(const TFolderNodeData& Node) {
  // Nothing is switched while the database or the table is closed, so the page shown before stays.
  // A folder type that is neither a list nor a spreadsheet also leaves the pages alone, although
  // the current type above has then been set.
  if (dm == nullptr || !dm->VxOrg().GetConnected() || !dm->Table("FinanceTrans").GetActive()) return;
  // The add-transaction commands are offered by the kind of folder shown.
  dm->CurrentFinanceFolderType = Node.FolderType;
  TTabCollection* tabs = RecordTabs->AdvTabs();
  if (TFinanceFolderRules::ListsTransactions(Node.FolderType)) {
    PanelSpreadSheet->SetVisible(false);
    PanelTrans->SetVisible(true);
    tabs->Items(0)->SetCaption(u"&Details");
    FillTransactionList(Node);
  } else if (Node.FolderType == TFinanceFolderRules::SpreadsheetType) {
    PanelSpreadSheet->SetVisible(true);
    PanelTrans->SetVisible(false);
    tabs->Items(0)->SetCaption(u"&Details");
    RecordTabsPart->ShowSpreadsheetTab();
    SpreadsheetModified = false;
  }
}

// The record tabs live in RecordTabsPart. This method and the similar ones below keep the form's
// entry points for outside callers and pass the call on unchanged.
void TFinanceForm::ShowRecordDetails(Integer Id) { RecordTabsPart->ShowRecordDetails(Id); }

void TFinanceForm::SaveSpreadsheet() {
  // Nothing to save while no sheet is open; the sheet's storage keeps it.
  SpreadsheetModified = false;
}

void TFinanceForm::ShowTransactionLines(Integer TransactionId) {
  RecordTabsPart->ShowTransactionLines(TransactionId);
}

void TFinanceForm::vstFinanceListChange(TVirtualNode* Node) { RecordTabsPart->ListChange(Node); }

void TFinanceForm::ShowSpreadsheetDetails(Integer SpreadsheetId) {
  RecordTabsPart->ShowSpreadsheetDetails(SpreadsheetId);
}

void TFinanceForm::FillTransactionCard(const AnsiString& TemplatePath, Integer Id) {
  RecordTabsPart->FillTransactionCard(TemplatePath, Id);
}

void TFinanceForm::FillSpreadsheetCard(const AnsiString& TemplatePath, Integer Id) {
  RecordTabsPart->FillSpreadsheetCard(TemplatePath, Id);
}

WideString TFinanceForm::FillPreviewFields(const WideString& Name) { return RecordTabsPart->FillPreviewFields(Name); }

WideString TFinanceForm::GetSpreadsheetField(const WideString& Name) {
  return RecordTabsPart->GetSpreadsheetField(Name);
}

void TFinanceForm::SaveListLayout() {
  if (dm == nullptr) return;
  // A separate settings object for each call. The key is opened with creation allowed here, while
  // LoadListLayout opens it without, so that loading leaves no empty section behind.
  TplixRegistry s(dm->Folders().SettingsFileName());
  if (!s.OpenKey(SettingsSection, true)) return;
  WriteListLayout(s);
  s.CloseKey();
}

void TFinanceForm::LoadListLayout() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  if (!s.OpenKey(SettingsSection, false)) return;
  ReadListLayout(s);
  s.CloseKey();
}

void TFinanceForm::WriteListLayout(TplixRegistry& Settings) {
  // The key prefix comes from the type of the folder chosen now, so each type keeps its own
  // columns and grouping. The call must therefore come while the folder whose layout is meant is
  // still the chosen one; after a change of folder it would write to the other type's keys.
  const AnsiString prefix = TFinanceListLayout::TypePrefix(dm->ChosenFolders[SectionFinance].FolderType);
  // The records hold what was last loaded or saved; what the user has resized or moved since is
  // only in the headers, so these are copied first.
  HeaderToLayout(vstFinanceList, ListLayout);
  HeaderToLayout(vstTrans, LineLayout);
  TFinanceListLayout::Save(Settings, prefix, "vstFinanceList", ListLayout);
  TFinanceListLayout::Save(Settings, prefix, "vstTrans", LineLayout);
  Settings.WriteInteger(prefix + "groupbycolumn", GroupColumn);
}

void TFinanceForm::ReadListLayout(TplixRegistry& Settings) {
  const AnsiString prefix = TFinanceListLayout::TypePrefix(dm->ChosenFolders[SectionFinance].FolderType);
  TFinanceListLayout::Load(Settings, prefix, "vstFinanceList", ListLayout);
  TFinanceListLayout::Load(Settings, prefix, "vstTrans", LineLayout);
  LayoutToHeader(ListLayout, vstFinanceList);
  LayoutToHeader(LineLayout, vstTrans);
  // With no stored value for this type the grouping in use stays.
  if (Settings.ValueExists(prefix + "groupbycolumn")) GroupColumn = Settings.ReadInteger(prefix + "groupbycolumn");
  ApplyGrouping();
}

namespace {

// Whether the positions of the layout are the places 0 to Count - 1 of a
// header of Count columns, each once: what the header can take.
bool IsColumnOrder(const TFinanceListState& State, Integer Count) {
  if (static_cast<Integer>(State.Columns.size()) != Count) return false;
  std::vector<bool> taken(static_cast<size_t>(Count), false);
  for (const TFinanceColumnState& column : State.Columns) {
    // With three columns the positions 2, 0, 1 pass. The positions 0, 0, 2 fail at the second 0,
    // because that place is already taken.
    if (column.Position < 0 || column.Position >= Count || taken[static_cast<size_t>(column.Position)]) return false;
    taken[static_cast<size_t>(column.Position)] = true;
  }
  return true;
}

}  // namespace

void TFinanceForm::HeaderToLayout(TVirtualStringTree* Tree, TFinanceListState& State) const {
  TVTHeader* header = Tree->Header();
  // The header's order replaces the positions read when they were a whole
  // order (the header took them) or a column was moved; other positions
  // read are kept as they were.
  bool moved = false;
  // Compares each column's place with its index: in the designed order they are equal, so one
  // difference shows that a column was moved.
  for (Integer c = 0; c < header->Columns()->Count(); ++c)
    moved = moved || header->Columns()->Items(c)->Position() != c;
  // Tested before the resize below, because IsColumnOrder also compares the number of entries,
  // which the resize would make equal.
  const bool order = moved || IsColumnOrder(State, header->Columns()->Count());
  State.Columns.resize(static_cast<size_t>(header->Columns()->Count()));
  for (Integer c = 0; c < header->Columns()->Count(); ++c) {
    const TVirtualTreeColumn* column = header->Columns()->Items(c);
    State.Columns[static_cast<size_t>(c)].Width = column->Width();
    State.Columns[static_cast<size_t>(c)].Visible = column->IsVisible();
    if (order) State.Columns[static_cast<size_t>(c)].Position = column->Position();
  }
  State.SortColumn = header->SortColumn();
  // The direction is stored as 1 for descending and 0 for ascending; LayoutToHeader reads it the
  // same way and takes anything but 1 as ascending.
  State.SortDirection = header->SortDirection() == sdDescending ? 1 : 0;
}

void TFinanceForm::LayoutToHeader(const TFinanceListState& State, TVirtualStringTree* Tree) const {
  TVTHeader* header = Tree->Header();
  // Bounded by both counts, so a record with fewer entries than the header leaves the remaining
  // columns as they are.
  for (Integer c = 0; c < header->Columns()->Count() && c < static_cast<Integer>(State.Columns.size()); ++c) {
    TVirtualTreeColumn* column = header->Columns()->Items(c);
    column->SetWidth(State.Columns[static_cast<size_t>(c)].Width);
    column->SetOptions(State.Columns[static_cast<size_t>(c)].Visible ? TVTColumnOptions{coVisible}
                                                                     : TVTColumnOptions{});
  }
  // Place by place from the left: each step leaves the places before it.
  const Integer count = header->Columns()->Count();
  // With positions 2, 0, 1 for columns 0 to 2, place 0 takes column 1, place 1 column 2 and place
  // 2 column 0. A record that is not a whole order changes no positions.
  if (IsColumnOrder(State, count))
    for (Integer place = 0; place < count; ++place)
      for (Integer c = 0; c < count; ++c)
        if (State.Columns[static_cast<size_t>(c)].Position == place) header->Columns()->Items(c)->SetPosition(place);
  header->SetSortColumn(State.SortColumn);
  header->SetSortDirection(State.SortDirection == 1 ? sdDescending : sdAscending);
}

void TFinanceForm::ApplyGrouping() {
  // 0 to 29 groups the rows; anything else is no grouping.
  if (GroupColumn < -1 || GroupColumn > 29) GroupColumn = -1;
  // The tree layer draws no root lines and has no main column to move: the
  // grouping itself is the list's filling.
}

void TFinanceForm::CollapseDetailSplitter() { SplitterFinanceDet->SetCollapsed(true); }

// Gives the finance type code of the focused row, or -1 when no row or a group row has the focus.
// 0 cannot stand for "none", as it is the code of a general transaction.
Integer TFinanceForm::FocusedTransactionKind() {
  const TFinanceListRow* row = FinanceRow(vstFinanceList->FocusedNode());
  return row != nullptr && !row->IsGroup() ? row->FinanceType : -1;
}

TBaseVirtualTree* TFinanceForm::ItemList() { return vstFinanceList; }

bool TFinanceForm::IsItemSource(const TObject* Source) { return Source != nullptr && Source == vstFinanceList; }

// Takes rows out of the list that are already gone or moved elsewhere, without a new query. An id
// that is not listed is passed over.
void TFinanceForm::RemoveItems(const std::vector<Integer>& Ids) {
  for (const Integer id : Ids)
    for (TVirtualNode* n = vstFinanceList->GetFirst(); n != nullptr; n = vstFinanceList->GetNext(n)) {
      const auto* row = vstFinanceList->GetNodeRecord<TListNodeRecord>(n);
      if (row != nullptr && row->ListItemId() == id) {
        // The search for this id ends with the delete: going on would ask for the node after one
        // that no longer exists. The next id starts again from the first node.
        vstFinanceList->DeleteNode(n);
        break;
      }
    }
}

TplixRichViewEdit* TFinanceForm::NotesEditor() const { return NotesPane != nullptr ? NotesPane->rve : nullptr; }

// Gives the notes editor's content as text. A missing pane, a failed save and an empty document
// all give an empty text, so the caller cannot tell them apart here.
WideString TFinanceForm::GetNotesXml() const {
  if (NotesPane == nullptr) return WideString();
  TMemoryStream stream;
  if (!NotesPane->SaveContentToStream(stream)) return WideString();
  AnsiString bytes(static_cast<std::size_t>(stream.Size()), '\0');
  // Saving leaves the stream at its end; without going back to the start the read would find
  // nothing.
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  return UTF8Decode(bytes);
}

WideString TFinanceForm::HeaderTitle() const {
  if (dm == nullptr) return WideString();
  return dm->ChosenFolders[static_cast<std::size_t>(SectionFinance)].FolderName;
}

// ============================================================================
// settings
// ============================================================================

void TFinanceForm::LoadSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  // The toolbar keys carry the section in their prefix, so they are read before the section is
  // opened and also when it does not exist yet.
  LoadToolbarPositions(s, AnsiString(SettingsSection) + "\\Toolbar_",
                       {tbNavigator, tbQuickSearch, tbFinanceList, tbTransFilter, tbRecordTabsToolbar});
  dm->LoadToolbarLayout(this, "ToolbarOptions", dm->ImageListSectionsLarge, dm->ImageListSectionsMedium,
                        dm->ImageListSectionsSmall);
  if (!s.OpenKey(SettingsSection, false)) return;
  // These helpers leave the target as it is when the key is missing, so a first start keeps the
  // values set during construction.
  auto readInt = [&s](const AnsiString& Key, Integer& Value) {
    if (s.ValueExists(Key)) Value = s.ReadInteger(Key);
  };
  auto readBool = [&s](const AnsiString& Key, bool& Value) {
    if (s.ValueExists(Key)) Value = s.ReadBool(Key);
  };
  auto readCheck = [&s](const AnsiString& Key, TAction* Action) {
    if (s.ValueExists(Key)) Action->SetChecked(s.ReadBool(Key));
  };
  auto readVisible = [&s](const AnsiString& Key, TControl* Control) {
    if (s.ValueExists(Key)) Control->SetVisible(s.ReadBool(Key));
  };
  // Position and size are taken only when the window has a border; without one it is not placed by
  // these settings.
  if (BorderStyle() != bsNone) {
    if (s.ValueExists("Maximized") && s.ReadBool("Maximized")) {
      SetWindowState(wsMaximized);
    } else {
      // Starts from the present bounds, so that a single missing key keeps that edge or size while
      // the others are applied.
      Integer top = Top(), left = Left(), width = Width(), height = Height();
      readInt("Top", top);
      readInt("Left", left);
      readInt("Width", width);
      readInt("Height", height);
      SetBounds(left, top, width, height);
    }
  }
  readBool("ss.ShowGrid", SheetShowGrid);
  readBool("ss.ShowHeaders", SheetShowHeaders);
  readBool("ss.ShowPageNavBar", SheetShowPageNavBar);
  readVisible("PanelSectionHeader.visible", PanelSectionHeader);
  readVisible("StatusBar.visible", tbStatusBar);
  // This key has no type prefix, unlike the one ReadListLayout uses. It gives the grouping at the
  // start, until a layout for a folder type is read.
  if (s.ValueExists("groupbycolumn")) {
    GroupColumn = s.ReadInteger("groupbycolumn");
    ApplyGrouping();
  }
  readCheck("ExpandAllGroups", actExpandAllGroups);
  readInt("FlagMark.tag", FlagMarkTag);
  // DoShow picks the action's image from this tag, when it is above 0.
  actFlagMark->SetTag(FlagMarkTag);
  // The transaction list's layout of the current folder type, then the two
  // lists without a prefix.
  {
    const AnsiString prefix = TFinanceListLayout::TypePrefix(dm->ChosenFolders[SectionFinance].FolderType);
    TFinanceListLayout::Load(s, prefix, "vstFinanceList", ListLayout);
    LayoutToHeader(ListLayout, vstFinanceList);
  }
  TFinanceListLayout::Load(s, AnsiString(), "vstFinanceLinks", LinksLayout);
  LayoutToHeader(LinksLayout, vstFinanceLinks);
  TFinanceListLayout::Load(s, AnsiString(), "vstTrans", LineLayout);
  LayoutToHeader(LineLayout, vstTrans);
  // A collapsed splitter keeps the stored size as the size it restores.
  auto pane = [&s](const char* ShrunkKey, TPlixSplitter* Splitter, const char* SizeKey, TControl* Panel, bool Width) {
    const bool shrunk = s.ValueExists(ShrunkKey) && s.ReadBool(ShrunkKey);
    Splitter->SetCollapsed(shrunk);
    // The collapsed state is applied even when no size was stored; the pane then keeps its
    // designed size.
    if (!s.ValueExists(SizeKey)) return;
    const Integer size = s.ReadInteger(SizeKey);
    if (shrunk)
      Splitter->SetRestoreSize(size);
    else if (Width)
      Panel->SetWidth(size);
    else
      Panel->SetHeight(size);
  };
  pane("SplitterFinanceDet.shrunken", SplitterFinanceDet, "PanelFinanceDet.height", PanelFinanceDet, false);
  pane("SplitterFinance.shrunken", SplitterFinance, "PanelFinanceNav.width", PanelFinanceNav, true);
  // The history was written newest first; read from the last index down,
  // each entry goes to the front.
  QuickSearchHistory.clear();
  Integer count = 0;
  readInt("MRUQuickSearchs.Count", count);
  // With a count of 3 the keys 2, 1 and 0 are read, and each goes to the front, so the list ends
  // as 0, 1, 2 with the newest first.
  for (Integer k = count - 1; k >= 0; --k) {
    const AnsiString key = "MRUQuickSearch" + NumA(k);
    if (!s.ValueExists(key)) continue;
    const WideString entry = Trim(UTF8Decode(s.ReadString(key)));
    if (entry.empty()) continue;
    QuickSearchHistory.insert(QuickSearchHistory.begin(), entry);
    // Later keys hold newer entries, so what falls off the back is the oldest. Of 22 stored
    // entries, 21 and 20 are dropped.
    if (static_cast<Integer>(QuickSearchHistory.size()) > HistoryLimit) QuickSearchHistory.pop_back();
  }
  readCheck("HighlightCurrentBalance", actHighlightCurrentBalance);
  if (s.ValueExists("GridFieldsSearchTerm.text")) QuickSearchTerm = UTF8Decode(s.ReadString("GridFieldsSearchTerm.text"));
  edQuickSearchTerm->SetText(QuickSearchTerm);
  readInt("GridSearchOperator", SearchOperatorTag);
  readInt("GridSearchField", SearchFieldTag);
  if (s.ValueExists("GridSearchOperator.caption"))
    SearchOperatorCaption = UTF8Decode(s.ReadString("GridSearchOperator.caption"));
  if (s.ValueExists("GridSearchField.caption")) SearchFieldCaption = UTF8Decode(s.ReadString("GridSearchField.caption"));
  smiQuickSearchOperator->SetTag(SearchOperatorTag);
  smiQuickSearchOperator->SetCaption(SearchOperatorCaption);
  cbQuickSearchField->SetTag(SearchFieldTag);
  cbQuickSearchField->SetCaption(SearchFieldCaption);
  readCheck("ShowBackColourOfType", actBackColourOfType);
  readCheck("ShowBackColourOfCategory", actBackColourOfCategory);
  readCheck("ShowBackColourOfTransaction", actBackColourOfTransaction);
  readCheck("ShowBackColourOfGrid", actBackColourOfGrid);
  s.CloseKey();
}

void TFinanceForm::SaveSettings() {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  // Toolbars and the tree's expanded state are written before the section is opened, so they are
  // stored even if opening it fails.
  SaveToolbarPositions(s, AnsiString(SettingsSection) + "\\Toolbar_",
                       {tbNavigator, tbQuickSearch, tbFinanceList, tbTransFilter, tbRecordTabsToolbar});
  dm->SaveToolbarLayout(this, "ToolbarOptions");
  dm->SaveTreeExpandedState(u"FinanceTreeExpandedNodes", vstFinanceTree);
  if (!s.OpenKey(SettingsSection, true)) return;
  s.WriteBool("ss.ShowGrid", SheetShowGrid);
  s.WriteBool("ss.ShowHeaders", SheetShowHeaders);
  s.WriteBool("ss.ShowPageNavBar", SheetShowPageNavBar);
  s.WriteInteger("groupbycolumn", GroupColumn);
  s.WriteBool("ExpandAllGroups", actExpandAllGroups->Checked());
  s.WriteInteger("FlagMark.tag", FlagMarkTag);
  s.WriteBool("PanelSectionHeader.visible", PanelSectionHeader->Visible());
  s.WriteBool("StatusBar.visible", tbStatusBar->Visible());
  s.WriteInteger("RecordTabs.index", RecordTabIndex);
  {
    // The list's columns go under the type of the folder chosen now, while the links and lines
    // lists below use keys without a prefix, the ones LoadSettings reads.
    const AnsiString prefix = TFinanceListLayout::TypePrefix(dm->ChosenFolders[SectionFinance].FolderType);
    HeaderToLayout(vstFinanceList, ListLayout);
    TFinanceListLayout::Save(s, prefix, "vstFinanceList", ListLayout);
  }
  HeaderToLayout(vstFinanceLinks, LinksLayout);
  TFinanceListLayout::Save(s, AnsiString(), "vstFinanceLinks", LinksLayout);
  HeaderToLayout(vstTrans, LineLayout);
  TFinanceListLayout::Save(s, AnsiString(), "vstTrans", LineLayout);
  // A size is written only while its pane is open: a collapsed one keeps
  // the size stored before.
  if (!SplitterFinanceDet->Collapsed()) s.WriteInteger("PanelFinanceDet.height", PanelFinanceDet->Height());
  s.WriteBool("SplitterFinanceDet.shrunken", SplitterFinanceDet->Collapsed());
  if (!SplitterFinance->Collapsed()) s.WriteInteger("PanelFinanceNav.width", PanelFinanceNav->Width());
  s.WriteBool("SplitterFinance.shrunken", SplitterFinance->Collapsed());
  std::vector<WideString> history;
  // Empty entries are dropped before the count is written, so count and numbering agree without
  // gaps. When the history gets shorter, keys from a longer one may remain in the file, but
  // LoadSettings stops at the count.
  for (const WideString& entry : QuickSearchHistory)
    if (!entry.empty()) history.push_back(entry);
  s.WriteInteger("MRUQuickSearchs.Count", static_cast<Integer>(history.size()));
  for (size_t k = 0; k < history.size(); ++k) s.WriteString("MRUQuickSearch" + NumA(static_cast<Int64>(k)), UTF8Encode(history[k]));
  s.WriteBool("HighlightCurrentBalance", actHighlightCurrentBalance->Checked());
  // Taken from the edit box, where the user types; the field itself is only as new as the last
  // load or save.
  QuickSearchTerm = edQuickSearchTerm->Text();
  s.WriteString("GridFieldsSearchTerm.text", UTF8Encode(QuickSearchTerm));
  s.WriteInteger("GridSearchOperator", SearchOperatorTag);
  s.WriteInteger("GridSearchField", SearchFieldTag);
  s.WriteString("GridSearchOperator.caption", UTF8Encode(SearchOperatorCaption));
  s.WriteString("GridSearchField.caption", UTF8Encode(SearchFieldCaption));
  s.WriteBool("ShowBackColourOfType", actBackColourOfType->Checked());
  s.WriteBool("ShowBackColourOfCategory", actBackColourOfCategory->Checked());
  s.WriteBool("ShowBackColourOfTransaction", actBackColourOfTransaction->Checked());
  s.WriteBool("ShowBackColourOfGrid", actBackColourOfGrid->Checked());
  s.CloseKey();
}

// ============================================================================
// theme, showing, closing
// ============================================================================

void TFinanceForm::ApplyTheme() {
  TBaseSubForm::ApplyTheme();
  PanelRecordTabs->SetColor(ShiftColor(ThemeBtnFace, -32));
  RecordTabs->SetBackgroundColor(ShiftColor(ThemeBtnFace, -32));
  PanelTotals->SetColor(ThemeBtnFace);
  rveFinanceDet->SetColor(ThemeWindow);
  ApplyThemeToUnicodeRichView(rveFinanceDet);
  if (NotesPane != nullptr) RestyleForm(NotesPane);
  PanelSpreadSheet->SetColor(ThemeWindow);
  PanelCellText->SetColor(ThemeWindow);
  // The font settings are copied, changed in their colour alone and set again, so size and style
  // stay as they were.
  for (TTBCustomItem* item : std::initializer_list<TTBCustomItem*>{cbQuickSearchField, smiQuickSearchOperator, smiGroupBy}) {
    TTBXFontSettings font = item->FontSettings();
    font.Color = ThemeHyperlink;
    item->SetFontSettings(font);
  }
  edQuickSearchTerm->SetEditColor(ThemeWindow);
  TransactionJumpBar->SetBackgroundColor(ThemeBtnFace);
  vstFinanceTree->SetColor(ShiftColor(ThemeBtnFace, 8));
  // The user's custom labels name list columns 11 to 19 and are their hints.
  if (dm != nullptr) {
    const TAppSettings& a = dm->Settings;
    // The order here is the order of the columns: three dates, three amounts, three texts. Label i
    // goes to column 11 + i, so index 3, the first amount, names column 14. The list must have at
    // least 20 columns.
    const WideString* labels[9] = {&a.GenFinancelabCustomDate1,   &a.GenFinancelabCustomDate2,
                                   &a.GenFinancelabCustomDate3,   &a.GenFinancelabCustomAmount1,
                                   &a.GenFinancelabCustomAmount2, &a.GenFinancelabCustomAmount3,
                                   &a.GenFinancelabCustomText1,   &a.GenFinancelabCustomText2,
                                   &a.GenFinancelabCustomText3};
    for (Integer i = 0; i < 9; ++i) {
      TVirtualTreeColumn* column = vstFinanceList->Header()->Columns()->Items(11 + i);
      column->SetText(*labels[i]);
      column->SetHint(*labels[i]);
    }
  }
  vstFinanceList->Invalidate();
}

void TFinanceForm::DoShow() {
  TBaseSubForm::DoShow();
  // What follows belongs to the first showing; showing the window again keeps folder, focus and
  // tabs as the user left them.
  if (FShown) return;
  FShown = true;
  if (NotesPane != nullptr && !NotesPane->Visible()) NotesPane->Show();
  // Applied after the notes pane is shown, as it restyles that pane too.
  ApplyTheme();
  if (dm != nullptr) {
    // Opens the window on the finance folder used last; on a new database that is the
    // "Transactions" folder BuildFinanceTree made.
    dm->SelectRootNodeById(vstFinanceTree, dm->DatabaseState.LastFinanceFolderId);
    if (actFlagMark->Tag() > 0) actFlagMark->SetImageIndex(dm->GetFlagImageIndex(static_cast<Integer>(actFlagMark->Tag())));
  }
  // Attached only now, so that building the tabs filled nothing.
  TransactionJumpBar->OnChange = [this](TObject*, Integer NewTab, bool& Allow) {
    Allow = true;
    TransactionJumpBarChange(NewTab);
  };
  // The strip's width follows the panel as laid out now.
  PlaceRecordTabs(*PanelRecordTabs, *RecordTabs, tbRecordTabsToolbar, RecordTabsPosition);
  // Setting the focus on a control that is hidden or disabled raises an exception, so it is asked
  // first.
  if (vstFinanceList->CanFocus()) vstFinanceList->SetFocus();
}

void TFinanceForm::DoClose(TCloseAction& Action) {
  SaveSpreadsheet();
  // Saved whatever the answer of the close.
  SaveSettings();
  if (NotesPane != nullptr) NotesPane->SaveLayout(u"List");
  TBaseSubForm::DoClose(Action);
  // The base class may have changed Action: caNone means the window stays open and must stay
  // reachable. In the other cases the pointer is cleared at once, before the form object itself is
  // gone, so a new window can take its place.
  if (Action != caNone && FinanceForm == this) FinanceForm = nullptr;
}

// ============================================================================
// the transaction list
// ============================================================================

void TFinanceForm::BuildTotalsBar() {
  auto label = [this](const char* Name, const char16_t* Caption, Integer Width, bool Bold) {
    auto* l = new TLabel(this);
    l->SetName(Name);
    l->SetParent(PanelTotals);
    l->SetAlign(alLeft);
    // The widths are fixed, so the figures keep their places when their texts grow or shrink.
    l->SetAutoSize(false);
    l->SetWidth(Width);
    l->SetCaption(Caption);
    l->SetLayout(tlCenter);
    if (Bold) {
      TFontStyles style{fsBold};
      l->Font()->SetStyle(style);
    }
    return l;
  };
  // Made right to left: each new left-aligned label goes to the left of
  // the ones before it.
  labGridCurrentBalance = label("labGridCurrentBalance", u"", 110, true);
  labGridTotalBalance = label("labGridTotalBalance", u"", 100, true);
  labDescBalance = label("labDescBalance", u"Gross", 70, false);
  labGridTotalDebits = label("labGridTotalDebits", u"", 100, true);
  labDescDebits = label("labDescDebits", u"Tax", 80, false);
  labGridTotalCredits = label("labGridTotalCredits", u"", 100, true);
  labDescCredits = label("labDescCredits", u"Net", 70, false);
  labGridTotalItems = label("labGridTotalItems", u"0", 50, true);
  labListGridType = label("labListGridType", u"", 150, true);
  // Each label in turn is moved to the far right, so alignment leaves them in the order of this
  // list, from the folder kind on the left to the current balance on the right.
  for (TLabel* l : {labListGridType, labGridTotalItems, labDescCredits, labGridTotalCredits, labDescDebits,
                    labGridTotalDebits, labDescBalance, labGridTotalBalance, labGridCurrentBalance})
    l->SetLeft(PanelTotals->Width());
}

TFinanceListRow* TFinanceForm::FinanceRow(TVirtualNode* Node) const {
  return Node != nullptr ? vstFinanceList->GetNodeRecord<TFinanceListRow>(Node) : nullptr;
}

// Finds a group by the text its row shows in the column. It looks at top-level rows only, where
// groups are, and gives nullptr when none matches.
TVirtualNode* TFinanceForm::FindGroupNode(Integer Column, const WideString& Key) {
  TVirtualNode* root = vstFinanceList->RootNode();
  for (Cardinal i = 0; i < root->ChildCount(); ++i)
    if (vstFinanceList->Text(root->Child(i), Column) == Key) return root->Child(i);
  return nullptr;
}

void TFinanceForm::FillTransactionList(const TFolderNodeData& Node) {
  // Step 1: without the table the list and totals stay as they are.
  if (dm == nullptr || !dm->VxOrg().GetConnected() || !dm->Table("FinanceTrans").GetActive()) return;
  // From here the method clears the totals, works out the kind of list from the folder type,
  // queries the rows, adds them with their groups, and then sorts and shows the sums. The step
  // comments mark these parts.
  Tdm& d = *dm;
  // Step 2.
  labListGridType->SetCaption(WideString());
  Totals.Clear();
  // Step 3: a spreadsheet shows its page; other kinds list nothing.
  if (Node.FolderType == TFinanceFolderRules::SpreadsheetType) {
    // For a spreadsheet LoadFolderList must take its other branch and not call back here; this
    // holds as long as ListsTransactions is false for the spreadsheet type.
    LoadFolderList(Node);
    return;
  }
  // Step 4.
  Integer financeType = 0;
  // The type codes are those of the stored rows: 10 and 20 mark the head row of a sale or
  // purchase, 3 a bank line, and 0 stands for general transactions.
  const char16_t* gridType = nullptr;
  switch (Node.FolderType) {
    case 1700: gridType = u"Finance"; break;
    case 1790: case 1730: gridType = u"General Transactions"; break;
    case 1760: case 1765: financeType = 10; gridType = u"Credits/Sales"; break;
    case 1770: case 1775: financeType = 20; gridType = u"Debits/Purchases"; break;
    case 1780: case 1785: financeType = 3; gridType = u"Banking"; break;
    default: return;
  }
  const bool bank = financeType == 3;
  // The captions are set on every fill, as the same labels serve all kinds; a folder of another
  // kind would otherwise keep the banking words.
  labDescCredits->SetCaption(bank ? u"Deposits" : u"Net");
  labDescDebits->SetCaption(bank ? u"Withdrawals" : u"Tax");
  labDescBalance->SetCaption(bank ? u"Balance" : u"Gross");
  labListGridType->SetCaption(gridType);
  // Step 5.
  PanelSpreadSheet->SetVisible(false);
  PanelTrans->SetVisible(true);
  // Step 6.
  if (Node.FolderType == TFinanceFolderRules::TopType) {
    // The hot node is about to be deleted by Clear; left set, the paint and mouse handlers would
    // compare against a node that is gone.
    FHotNode = nullptr;
    vstFinanceList->Clear();
    ShowTotals();
    return;
  }
  // Step 7.
  TFinanceListQuery q;
  // Filled only when more than one folder is selected. Otherwise it stays empty and FolderListIds
  // gets just the folder itself to work from.
  std::vector<Integer> selected;
  if (vstFinanceTree->SelectedCount() > 1)
    for (TVirtualNode* n = vstFinanceTree->GetFirstSelected(); n != nullptr; n = vstFinanceTree->GetNextSelected(n))
      if (const TFolderNodeData* s = vstFinanceTree->GetNodeRecord<TFolderNodeData>(n)) selected.push_back(s->id);
  q.FolderIds = FolderListIds(Node.id, selected);
  q.FinanceType = financeType;
  q.JumpTab = JumpBarTab;
  // The index is checked because the caption is taken from the tab; outside the range the letter
  // stays empty.
  if (JumpBarTab >= 0 && JumpBarTab < TransactionJumpBar->AdvTabs()->Count())
    q.Letter = TransactionJumpBar->AdvTabs()->Items(JumpBarTab)->Caption();
  q.FilterOn = FilterOn;
  q.DateFrom = FilterDateFrom;
  q.DateTo = FilterDateTo;
  const WideString sql = TFinanceListSQL::Text(q);
  // Step 8.
  FListQuery->Close();
  // The statement differs from fill to fill, so a parameter is set only when its name is in the
  // text; asking for one that is not there raises an exception.
  FListQuery->GetSQL().SetText(sql);
  if (sql.find(u":edDateFrom") != WideString::npos)
    FListQuery->ParamByName("edDateFrom")->SetAsDateTime(TFinanceListSQL::FromParam(FilterDateFrom));
  if (sql.find(u":edDateTo") != WideString::npos)
    FListQuery->ParamByName("edDateTo")->SetAsDateTime(TFinanceListSQL::ToParam(FilterDateTo));
  // Opened before the list is cleared and before BeginUpdate: if the query fails, the old rows
  // stay and the list is not left locked against repainting.
  FListQuery->Open();
  vstFinanceList->BeginUpdate();
  FHotNode = nullptr;
  vstFinanceList->Clear();
  // Step 9.
  const bool highlight = actHighlightCurrentBalance->Checked();
  // Read once for the whole fill, so every row is measured against the same moment. Clock, when
  // set, replaces the system time.
  const TDateTime now = Clock ? Clock() : Now();
  const Integer groupColumn = GroupColumn;
  const Cardinal groupHeight = vstFinanceList->DefaultNodeHeight() + 6;
  // The group rows by key: the list's own FindGroupNode, without a walk
  // over every group for every row.
  std::map<WideString, std::pair<TVirtualNode*, TFinanceListRow*>> groups;
  auto amount = [this](const char* Name) { return StoredAmount(FListQuery->GetFloat(Name)); };
  // A stored date of 1 or less counts as empty and becomes 0, so a bare time such as 0.5 does not
  // show as a date.
  auto date = [this](const char* Name) {
    const TDateTime value = FListQuery->GetDateTime(Name);
    return value > 1 ? value : 0;
  };
  for (FListQuery->First(); !FListQuery->GetEof(); FListQuery->Next()) {
    auto record = std::make_unique<TFinanceListRow>();
    TFinanceListRow& r = *record;
    r.Id = FListQuery->GetInteger("id");
    r.FolderId = FListQuery->GetInteger("FolderId");
    r.FinanceType = FListQuery->GetInteger("FinanceType");
    r.ResourceId = FListQuery->GetInteger("ResourceId");
    r.ContactId = FListQuery->GetInteger("ContactId");
    r.Description = FListQuery->GetWideString("Description");
    r.ItemReference = FListQuery->GetWideString("ItemReference");
    r.TransType = FListQuery->GetInteger("TransType");
    r.TransCategory = FListQuery->GetInteger("TransCategory");
    r.Gross = amount("GrossAmount");
    r.Tax = amount("TaxAmount");
    r.Net = amount("NetAmount");
    r.TransDate = date("TransDate");
    r.Reference = FListQuery->GetWideString("TransactionRef");
    static const char* const customTexts[] = {"CustomText1", "CustomText2", "CustomText3"};
    static const char* const customDates[] = {"CustomDate1", "CustomDate2", "CustomDate3"};
    static const char* const customAmounts[] = {"CustomAmount1", "CustomAmount2", "CustomAmount3"};
    for (int i = 0; i < 3; ++i) {
      r.Texts[i] = FListQuery->GetWideString(customTexts[i]);
      r.Dates[i] = date(customDates[i]);
      r.Amounts[i] = amount(customAmounts[i]);
    }
    r.Quantity = amount("Quantity");
    r.BackColor = FListQuery->GetInteger("BackColor");
    r.Importance = FListQuery->GetInteger("Importance");
    r.Created = date("CreationDate");
    r.Modified = date("LastModificationTime");
    r.FlagMarker = FListQuery->GetInteger("flag01");
    // -1 means no image; the image handler tests for 0 and above, since 0 is a valid index.
    r.FlagImage = r.FlagMarker > 0 ? d.GetFlagImageIndex(r.FlagMarker) : -1;
    // Steps 9.3 to 9.6: the totals and the running sums in the query's order.
    Totals.Add(r, bank, highlight, now);
    TVirtualNode* parent = nullptr;
    TFinanceListRow* group = nullptr;
    if (groupColumn >= 0) {
      // Step 9.1. Every row of one key joins the group its first row made.
      const WideString key = FinanceGroupKey(r, groupColumn, *FLookups);
      auto found = groups.find(key);
      if (found == groups.end()) {
        // The group row starts as a copy of the first row, which gives it the value of the group
        // column.
        auto g = std::make_unique<TFinanceListRow>(r);
        g->Id = FinanceGroupRowId;
        g->GroupKey = key;
        g->GroupKeyValue = FinanceSortNumber(r, groupColumn);
        // The copied sums are set to zero, because the first row is added through
        // AddToFinanceGroup like the others. For rows of 10 and 5 the group goes 0, 10, 15;
        // without the reset it would end at 25.
        g->Gross = g->Tax = g->Net = g->Quantity = Currency();
        g->Amounts[0] = g->Amounts[1] = g->Amounts[2] = Currency();
        g->RunningGross = g->RunningTax = g->RunningNet = g->UnitCost = Currency();
        g->Importance = g->ImportanceSum = g->ImportanceCount = 0;
        // The resource and contact names belong to the first row alone, so the group keeps one
        // only when it is the column being grouped by.
        if (groupColumn != 2) g->ResourceCaption = WideString();
        if (groupColumn != 3) g->ContactName = WideString();
        TVirtualNode* node = vstFinanceList->AddChild(nullptr);
        vstFinanceList->SetNodeHeight(node, groupHeight);
        // The raw pointer is taken before the record is moved to the node. Moving the unique
        // pointer does not move the record, so the map's pointer stays good while the node exists.
        found = groups.emplace(key, std::make_pair(node, g.get())).first;
        vstFinanceList->SetNodeRecord(node, std::move(g));
      }
      parent = found->second.first;
      group = found->second.second;
    }
    // Step 9.2: names computed for the key count as loaded only when they
    // name something.
    r.ResourceLoaded = r.ResourceLoaded && r.ResourceId >= 1 && !r.ResourceCaption.empty();
    // A name that was not found leaves the flag false, as for the resource above, so it can be
    // looked up again when the cell is drawn.
    r.ContactLoaded = r.ContactLoaded && r.ContactId >= 1 && !r.ContactName.empty();
    // Step 9.7.
    if (group != nullptr) AddToFinanceGroup(*group, r);
    // Without grouping parent is nullptr and the row goes to the top level, otherwise below its
    // group.
    TVirtualNode* node = vstFinanceList->AddChild(parent);
    vstFinanceList->SetNodeRecord(node, std::move(record));
  }
  FListQuery->Close();
  // Step 10.
  TVTHeader* header = vstFinanceList->Header();
  // Sorted once after all rows are in. The running sums were worked out in the query's order
  // before this, so another sort order does not change them.
  vstFinanceList->SortTree(header->SortColumn(), header->SortDirection());
  ShowTotals();
  if (groupColumn >= 0 && actExpandAllGroups->Checked()) vstFinanceList->FullExpand();
  vstFinanceList->EndUpdate();
  // Step 11.
  if (vstFinanceTree->SelectedCount() <= 1 && Totals.Count != Node.NumOfItems) {
    // Reached with at most one folder selected; with several the count would belong to none of
    // them. The number is corrected in the tree, and below in the data module, only when it
    // differs from the one shown.
    for (TVirtualNode* n = vstFinanceTree->GetFirst(); n != nullptr; n = vstFinanceTree->GetNext(n))
      if (TFolderNodeData* data = vstFinanceTree->GetNodeRecord<TFolderNodeData>(n); data != nullptr && data->id == Node.id)
        data->NumOfItems = Totals.Count;
    vstFinanceTree->Invalidate();
    d.SetFolderItemCount(Node.id, Totals.Count);
  }
  // Step 12.
  vstFinanceList->SetHeight(vstFinanceList->Height() + 1);
}

// Writes the same Totals to two places, the status bar labels and the bar under the list. It reads
// nothing from the rows, so Totals must be complete before the call.
void TFinanceForm::ShowTotals() {
  auto money = [](Currency Value) { return FinanceCurrencyText(Value); };
  TotalLabels[0]->SetCaption(u"Items: " + UTF8Decode(IntToStr(Totals.Count)));
  TotalLabels[1]->SetCaption(u"Net: " + money(Totals.Net));
  TotalLabels[2]->SetCaption(u"Tax: " + money(Totals.Tax));
  TotalLabels[3]->SetCaption(u"Gross: " + money(Totals.Gross));
  const char16_t* const amounts[3] = {u"Amt 1: ", u"Amt 2: ", u"Amt 3: "};
  // The first four labels are taken above, so the amounts start at index 4.
  for (size_t i = 0; i < 3; ++i) TotalLabels[i + 4]->SetCaption(amounts[i] + money(Totals.Amounts[i]));
  labGridTotalItems->SetCaption(UTF8Decode(IntToStr(Totals.Count)));
  labGridTotalCredits->SetCaption(money(Totals.Credits));
  labGridTotalDebits->SetCaption(money(Totals.Debits));
  labGridTotalBalance->SetCaption(money(Totals.Balance));
  labGridCurrentBalance->SetCaption(money(Totals.CurrentBalance));
  // The current balance is shown only while its command is checked; the setting is read here, so a
  // change takes effect at the next call.
  labGridCurrentBalance->SetVisible(actHighlightCurrentBalance->Checked());
}

void TFinanceForm::vstFinanceListHeaderClick(Integer Column) {
  // A click beside the last column gives a negative index and sorts nothing.
  if (Column < 0) return;
  TVTHeader* header = vstFinanceList->Header();
  // A click on the sorted column turns the direction; a click on another column keeps the
  // direction in force. After column 3 descending, a click on column 5 sorts that descending too.
  if (header->SortColumn() == Column)
    header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
  header->SetSortColumn(Column);
  vstFinanceList->SortTree(Column, header->SortDirection());
  if (vstFinanceList->FocusedNode() != nullptr) vstFinanceList->ScrollIntoView(vstFinanceList->FocusedNode(), true);
}

// Draws the background of one cell before its text. Group rows get a gradient with a line on top;
// other rows get a colour, and column 10 gets the importance bar on it.
void TFinanceForm::PaintListCell(TCanvas* Canvas, TVirtualNode* Node, Integer Column, const TRect& Cell) {
  TFinanceListRow* row = FinanceRow(Node);
  if (row == nullptr) return;
  if (row->IsGroup()) {
    Canvas->GradientFill(Cell, ShiftColor(ThemeBtnFace, 8), ThemeWindow, true);
    Canvas->Brush()->SetColor(ThemeBtnShadow);
    Canvas->FillRect(TRect{Cell.Left, Cell.Top, Cell.Right, Cell.Top + 1});
    return;
  }
  // Starts with the row's own colour. The category colour goes before the type colour, and that
  // before the grid setting; a row without a category falls through to the type, so several
  // settings can be on at once.
  Integer colour = row->BackColor;
  if (dm != nullptr && actBackColourOfCategory->Checked() && row->TransCategory > 0)
    colour = dm->GetRecordColor(&dm->Table("FinanceTransCategories"), row->TransCategory);
  else if (dm != nullptr && actBackColourOfType->Checked() && row->TransType > 0)
    colour = dm->GetRecordColor(&dm->Table("FinanceTransTypes"), row->TransType);
  else if (actBackColourOfGrid->Checked())
    colour = static_cast<Integer>(clNone);
  TColor fill;
  // Both clNone and 0 mean "no colour", so a row cannot be painted black by its stored value. Such
  // a row is drawn as hot, striped or plain, in that order.
  if (colour == static_cast<Integer>(clNone) || colour == 0) {
    // The stripes go by the row's index below its parent, so they start anew in each group.
    if (Node == FHotNode)
      fill = ThemeBtnFace;
    else if (Node->Index() % 2 == 1)
      fill = ShiftColor(ThemeWindow, dm != nullptr ? dm->Settings.ListViewAltColorTint : -8);
    else
      fill = ThemeWindow;
  } else {
    fill = static_cast<TColor>(colour);
  }
  Canvas->Brush()->SetColor(fill);
  Canvas->FillRect(Cell);
  if (Column != 10) return;
  Integer right = 0;
  // Gives the bar's right edge for the importance and the cell's width, or false when there is no
  // bar to draw.
  if (!FinanceImportanceBar(row->Importance, Cell.Left, Cell.Right - Cell.Left, right)) return;
  const TRect bar{Cell.Left + 2, Cell.Top + 2, right - 2, Cell.Bottom - 2};
  Integer band = static_cast<Integer>(clNavy);
  if (dm != nullptr) {
    const TAppSettings& a = dm->Settings;
    const Integer bands[10] = {a.ListRatingTextColor00, a.ListRatingTextColor01, a.ListRatingTextColor02,
                               a.ListRatingTextColor03, a.ListRatingTextColor04, a.ListRatingTextColor05,
                               a.ListRatingTextColor06, a.ListRatingTextColor07, a.ListRatingTextColor08,
                               a.ListRatingTextColor09};
    // An index from 0 to 9 picks one of the ten colours above; a negative one means no band fits,
    // and the default colour is taken.
    const Integer k = FinanceImportanceBand(row->Importance);
    band = k >= 0 ? bands[k] : a.ListRatingTextColorDef;
  }
  Canvas->GradientFill(TRect{bar.Left + 1, bar.Top + 1, bar.Right - 1, bar.Bottom - 1},
                       ShiftColor(static_cast<TColor>(band), 16), static_cast<TColor>(band), true);
  Canvas->Pen()->SetColor(ThemeBtnShadow);
  Canvas->Pen()->SetWidth(1);
  // With a clear brush RoundRect draws the outline alone and leaves the gradient visible. The
  // solid style is set back afterwards, because the canvas goes on to draw other cells.
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->RoundRect(bar.Left, bar.Top, bar.Right, bar.Bottom, 3, 3);
  Canvas->Brush()->SetStyle(bsSolid);
}

void TFinanceForm::AssignListHandlers() {
  TVirtualStringTree* l = vstFinanceList;
  // Needed for the second text of a cell, which the group rows use to show how many rows they
  // hold.
  l->SetShowStaticText(true);
  l->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType Type,
                        WideString& Text) {
    TFinanceListRow* row = FinanceRow(Node);
    // Emptied first, so a node without a record shows blank.
    Text = WideString();
    if (row == nullptr || FLookups == nullptr) return;
    if (Type == ttStatic) {
      if (row->IsGroup() && Column == GroupColumn) Text = FinanceGroupStaticText(Node->ChildCount());
      return;
    }
    Text = FinanceCellText(*row, Column, GroupColumn, *FLookups);
  };
  l->OnPaintText = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                          TVSTTextType Type) {
    TFinanceListRow* row = FinanceRow(Node);
    // Selected rows keep the selection's own text colour, as red or link colour could be hard to
    // read on it.
    if (row == nullptr || vstFinanceList->Selected(Node)) return;
    if (Type == ttStatic) {
      Canvas->Font()->SetColor(ThemeHyperlink);
      return;
    }
    if (row->IsGroup()) Canvas->Font()->SetStyle(TFontStyles{fsBold});
    // True where the cell shows a figure at all: in a group row the group column and the summed
    // columns, in other rows everything but the group column. Only such cells turn red when the
    // amount is below zero.
    const bool shown = row->IsGroup() ? (Column == GroupColumn || IsFinanceSummedColumn(Column)) : Column != GroupColumn;
    if (shown && IsFinanceRedColumn(Column) && FinanceColumnAmount(*row, Column) < Currency())
      Canvas->Font()->SetColor(ThemeWarning);
  };
  l->OnBeforeCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                                TVTCellPaintMode Mode, const TRect& Cell, TRect&) {
    if (Mode == cpmPaint) PaintListCell(Canvas, Node, Column, Cell);
  };
  l->OnGetImageIndex = [this](TBaseVirtualTree*, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column, bool&,
                              Integer& Index) {
    TFinanceListRow* row = FinanceRow(Node);
    if (row == nullptr || Column != 0 || (Kind != ikNormal && Kind != ikSelected)) return;
    // The flag belongs to column 0. When the list is grouped by that column the group rows carry
    // the image, otherwise the ordinary rows do; the other kind shows none.
    if (row->IsGroup() != (GroupColumn == 0)) return;
    if (row->FlagImage >= 0) Index = row->FlagImage;
  };
  l->OnCompareNodes = [this](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                             Integer& Result) {
    TFinanceListRow* a = FinanceRow(A);
    TFinanceListRow* b = FinanceRow(B);
    // Without both records nothing is compared and Result stays as it came in.
    if (a == nullptr || b == nullptr || FLookups == nullptr) return;
    Result = CompareFinanceRows(*a, *b, Column, GroupColumn,
                                vstFinanceList->Header()->SortDirection() == sdDescending, *FLookups);
  };
  l->OnHeaderClick = [this](TVTHeader*, const TVTHeaderHitInfo& Hit) {
    if (Hit.Button == mbLeft) vstFinanceListHeaderClick(Hit.Column);
  };
  l->OnMouseMove = [this](TObject*, TShiftState, Integer X, Integer Y) {
    TVirtualNode* hot = vstFinanceList->GetHitTestInfoAt(X, Y).HitNode;
    // Mouse moves come in great number; the list is redrawn only when the pointer reaches another
    // row, or leaves the rows and the node becomes nullptr.
    if (hot == FHotNode) return;
    FHotNode = hot;
    vstFinanceList->Invalidate();
  };
  l->OnDragAllowed = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex, bool& Allowed) {
    const TFinanceListRow* row = FinanceRow(Node);
    // Group rows stand for no stored transaction, so they cannot be dragged.
    Allowed = row != nullptr && !row->IsGroup();
  };
}

// Asks for a file, lets the user match its columns in the import window, and reloads the folder
// afterwards. Each cancelled or unavailable step ends the method with nothing changed.
void TFinanceForm::actImportTransExecute() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  WideString fileName;
  if (!ChooseImportFile(d, u"Vellumix  - Import Transactions from CSV", u"Comma Separated Values|*.csv", fileName))
    return;
  // Redraws the area the file dialog covered before the next window opens.
  Repaint();
  if (!d.CSVImportWindowFactory) return;
  std::unique_ptr<TCSVImportWindow> window = d.CSVImportWindowFactory();
  if (window == nullptr) return;
  // Each name serves twice, as the field's key and as the text shown for it, so a name changed
  // here changes both.
  static const char* const fields[] = {
      "Name",        "ItemReference", "TransactionRef", "TransType",     "TransCategory", "GrossAmount",
      "TaxAmount",   "NetAmount",     "TransDate",      "Description",   "CustomText1",   "CustomText2",
      "CustomText3", "CustomAmount1", "CustomAmount2",  "CustomAmount3", "CustomDate1",   "CustomDate2",
      "CustomDate3", "Importance",    "Quantity",       "Status"};
  for (const char* field : fields) window->AddField(field, UTF8Decode(field));
  window->BuildFieldMenu();
  // The rows go to the finance folder used last, which need not be the one focused in the tree.
  window->SetTarget(d.Table("FinanceTrans"), fileName, d.DatabaseState.LastFinanceFolderId, WideString());
  // When the import window reports no import, the list is still right and is not read again.
  if (!window->Execute()) return;
  if (vstFinanceTree->FocusedNode() != nullptr) d.RefreshNavigationTree(vstFinanceTree, vstFinanceTree->FocusedNode());
}

void TFinanceForm::actExportTransExecute() {
  // Hands over the list control and not a query, so the export works from the rows
  // FillTransactionList last put there, filter included.
  if (dm != nullptr) dm->ExportTreeAsCSV(vstFinanceList, WideString(), dm->SaveDialog1.FilterIndex);
}
