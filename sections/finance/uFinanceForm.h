// The finance section window: the finance folder tree on the left, the
// transaction page (quick search, list toolbars, jump bar, list and totals)
// or the spreadsheet page in the body, and the record details below (the
// preview card, the notes pane, the related links and the line items). It
// is made once, at the first visit of the section, docked into its browser
// tab, and driven by the data module's navigator handlers.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "datamodule/NavigationTree.h"
#include "datamodule/SectionWindows.h"
#include "sections/finance/FinanceListLayout.h"
#include "sections/finance/FinanceTransList.h"
#include "platform/vcl/VclTypes.h"
#include "shell/BaseSubForm.h"

class TAction;
class TCanvas;
class TFinanceRecordTabs;
class TLabel;
class TNoteEditForm;
class TPanel;
class TPlixDBQuery;
class TPlixSplitter;
class TSpTBXDock;
class TSpTBXEditItem;
class TSpTBXItem;
class TSpTBXLabelItem;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TVirtualStringTree;
class TplixRegistry;
class TplixRichView;
class TplixRichViewEdit;
class TplixTabset;

class TFinanceForm : public TBaseSubForm, public TFinanceSectionWindow, public TSectionFolderTree {
  VX_CLASS(TFinanceForm, TBaseSubForm)
  explicit TFinanceForm(TComponent* AOwner);
  ~TFinanceForm() override;

  // ---- the window's parts ----
  TSpTBXSubmenuItem* smNavigator = nullptr;
  TSpTBXSubmenuItem* smTransactions = nullptr;
  TSpTBXSubmenuItem* smSpreadSheet = nullptr;
  TSpTBXSubmenuItem* smInsert = nullptr;
  TPanel* PanelFinanceNav = nullptr;
  TSpTBXDock* TBXDock5 = nullptr;
  TSpTBXToolbar* tbNavigator = nullptr;
  TVirtualStringTree* vstFinanceTree = nullptr;
  TPlixSplitter* SplitterFinance = nullptr;
  TPanel* PanelBody = nullptr;
  TPanel* PanelTrans = nullptr;
  TSpTBXDock* TBXDock17 = nullptr;
  TSpTBXToolbar* tbQuickSearch = nullptr;
  TSpTBXEditItem* edQuickSearchTerm = nullptr;
  TSpTBXSubmenuItem* smiQuickSearchOperator = nullptr;
  TSpTBXSubmenuItem* cbQuickSearchField = nullptr;
  TSpTBXSubmenuItem* smiGroupBy = nullptr;
  TSpTBXDock* TBXDock11 = nullptr;
  TSpTBXToolbar* tbFinanceList = nullptr;
  TSpTBXToolbar* tbTransFilter = nullptr;
  TplixTabset* TransactionJumpBar = nullptr;
  TVirtualStringTree* vstFinanceList = nullptr;
  TPanel* PanelTotals = nullptr;
  // The totals bar under the list: the kind of list, the item count and the
  // three bar values with their captions, the current balance.
  TLabel* labListGridType = nullptr;
  TLabel* labGridTotalItems = nullptr;
  TLabel* labDescCredits = nullptr;
  TLabel* labGridTotalCredits = nullptr;
  TLabel* labDescDebits = nullptr;
  TLabel* labGridTotalDebits = nullptr;
  TLabel* labDescBalance = nullptr;
  TLabel* labGridTotalBalance = nullptr;
  TLabel* labGridCurrentBalance = nullptr;
  TPanel* PanelSpreadSheet = nullptr;
  TPanel* PanelCellText = nullptr;
  TPlixSplitter* SplitterFinanceDet = nullptr;
  TPanel* PanelFinanceDet = nullptr;
  TPanel* PanelRecordTabs = nullptr;
  TplixTabset* RecordTabs = nullptr;
  TSpTBXToolbar* tbRecordTabsToolbar = nullptr;
  TPanel* PanelTab1 = nullptr;
  TplixRichView* rveFinanceDet = nullptr;
  TPanel* PanelTab2 = nullptr;
  TPanel* PanelTab3 = nullptr;
  TVirtualStringTree* vstFinanceLinks = nullptr;
  TPanel* PanelTab4 = nullptr;
  TVirtualStringTree* vstTrans = nullptr;
  // The status bar's totals: items, net, tax, gross, the three amounts.
  std::vector<TSpTBXLabelItem*> TotalLabels;
  TSpTBXSubmenuItem* smFinanceImport = nullptr;
  TSpTBXSubmenuItem* smFinanceExport = nullptr;
  TSpTBXSubmenuItem* SpTBXSubmenuItem7 = nullptr;  // "Show or Hide Record Tabs"
  TSpTBXSubmenuItem* sbmFlagSelectedNavItem = nullptr;
  TNoteEditForm* NotesPane = nullptr;

  // ---- commands ----
  TAction* actNavAddFolder = nullptr;
  TAction* actNavAddSubFolder = nullptr;
  TAction* actNavRename = nullptr;
  TAction* actNavProperties = nullptr;
  TAction* actNavMoveUp = nullptr;
  TAction* actNavMoveDown = nullptr;
  TAction* actNavDelete = nullptr;
  TAction* actNavRefresh = nullptr;
  TAction* actFlagSelectedItem = nullptr;
  TAction* actFlagMark = nullptr;
  TAction* actShowNavigatorTree = nullptr;
  TAction* actShowRecordCard = nullptr;
  TAction* actShowFileAsFilter = nullptr;
  TAction* actExpandAllGroups = nullptr;
  TAction* actHighlightCurrentBalance = nullptr;
  TAction* actSaveComments = nullptr;
  TAction* actImportTrans = nullptr;
  TAction* actExportTrans = nullptr;
  // The four row-colour choices: type, category, transaction, grid.
  TAction* actBackColourOfType = nullptr;
  TAction* actBackColourOfCategory = nullptr;
  TAction* actBackColourOfTransaction = nullptr;
  TAction* actBackColourOfGrid = nullptr;

  // ---- state ----
  Integer GroupColumn = -1;
  Integer JumpBarTab = 0;
  // The flag marker "Flag Transactions" applies.
  Integer FlagMarkTag = 0;
  // The current record tab (PanelRecordTabs' Tag).
  Integer RecordTabIndex = 0;
  Integer RecordTabsPosition = 0;
  std::vector<AnsiString> TemplatePaths;
  Integer CommentsId = -1;
  bool SpreadsheetModified = false;
  // The sheet's look as the settings keep it.
  bool SheetShowGrid = true;
  bool SheetShowHeaders = true;
  bool SheetShowPageNavBar = true;
  // The quick search as the settings keep it (history newest first).
  std::vector<WideString> QuickSearchHistory;
  WideString QuickSearchTerm;
  Integer SearchOperatorTag = 1;
  Integer SearchFieldTag = 1;
  WideString SearchOperatorCaption = u"Contains";
  WideString SearchFieldCaption = u"Reference";
  // The layouts of the transaction list and the line items: widths,
  // visibility and the header's order of the columns.
  TFinanceListState ListLayout;
  TFinanceListState LineLayout;
  TFinanceListState LinksLayout;
  // The totals of the last fill of the list.
  TFinanceTotals Totals;
  // The date filter ("Switch On Filter" and its two dates), set by the
  // list's filter commands; dates of 1 or less are not set.
  bool FilterOn = false;
  TDateTime FilterDateFrom = 0;
  TDateTime FilterDateTo = 0;
  // Where "now" comes from for the current balance (tests fix it).
  std::function<TDateTime()> Clock;

  // ---- creation steps ----
  void BuildJumpBar();
  void BuildFinanceTree();
  void LoadSettings();
  void SaveSettings();
  // The grouping look of GroupColumn.
  void ApplyGrouping();
  // Whether a toolbar may dock there: only of the dock's own tag.
  static bool TBXDock13RequestDock(const TComponent& Dock, const TComponent& Toolbar);

  // ---- the navigator ----
  void actNavAddFolderExecute(bool Sub);
  void actNavMoveExecute(bool Up);
  void actNavDeleteExecute();
  void sbmFlagSelectedNavItemPopup();
  // Marker 0 clears the flag.
  void FlagSelNavItemClick(Integer MarkerId);
  const TFolderNodeData* FocusedFolder() const;

  // ---- record tabs and panels ----
  void SpTBXSubmenuItem7Popup();
  void ShowOrHideTabRecordTab(Integer Index);
  void SpTBXItem53Click(Integer Tag);
  void RecordTabsChange(Integer NewTab);
  void TransactionJumpBarChange(Integer NewTab);

  // ---- what other parts call ----
  TplixRichViewEdit* NotesEditor() const;
  WideString GetNotesXml() const;
  void ShowTotals();
  // Rebuilds the transaction list and its totals for the chosen node.
  void FillTransactionList(const TFolderNodeData& Node);
  // The first top-level row whose text in Column is Key; nullptr for none.
  TVirtualNode* FindGroupNode(Integer Column, const WideString& Key);
  TFinanceListRow* FinanceRow(TVirtualNode* Node) const;
  void vstFinanceListHeaderClick(Integer Column);
  void actImportTransExecute();
  void actExportTransExecute();

  // ---- the record tabs' contents (TFinanceRecordTabs) ----
  // The list's focus change once its delay has passed.
  void vstFinanceListChange(TVirtualNode* Node);
  void ShowSpreadsheetDetails(Integer SpreadsheetId);
  void FillTransactionCard(const AnsiString& TemplatePath, Integer Id);
  void FillSpreadsheetCard(const AnsiString& TemplatePath, Integer Id);
  WideString FillPreviewFields(const WideString& Name);
  WideString GetSpreadsheetField(const WideString& Name);
  std::unique_ptr<TFinanceRecordTabs> RecordTabsPart;

  // TFinanceSectionWindow
  void LoadFolderList(const TFolderNodeData& Node) override;
  void ShowRecordDetails(Integer Id) override;
  void SaveSpreadsheet() override;
  void ShowTransactionLines(Integer TransactionId) override;
  void SaveListLayout() override;
  void LoadListLayout() override;
  void CollapseDetailSplitter() override;
  Integer FocusedTransactionKind() override;
  TBaseVirtualTree* ItemList() override;
  bool IsItemSource(const TObject* Source) override;
  void RemoveItems(const std::vector<Integer>& Ids) override;
  void RepaintSectionHeader() override { TBaseSubForm::RepaintSectionHeader(); }
  // TSectionWindow, TSectionFolderTree
  void ApplyTheme() override;
  TBaseVirtualTree* FolderTree() override { return vstFinanceTree; }
  WideString HeaderTitle() const override;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void BuildActions();
  void BuildMenus();
  void BuildNavigator();
  void BuildTransactionPage();
  void BuildDetails();
  void BuildNotesPane();
  void BuildTotalsBar();
  void AssignListHandlers();
  void PaintListCell(TCanvas* Canvas, TVirtualNode* Node, Integer Column, const TRect& Cell);
  void HeaderToLayout(TVirtualStringTree* Tree, TFinanceListState& State) const;
  void LayoutToHeader(const TFinanceListState& State, TVirtualStringTree* Tree) const;
  // The list layouts of the current folder type in an open "Finance" section.
  void WriteListLayout(TplixRegistry& Settings);
  void ReadListLayout(TplixRegistry& Settings);
  // Deletes one folder of a subtree, its transactions, their links and,
  // for a spreadsheet, its sheet row and links, in one database transaction.
  bool DeleteOneFolder(Integer Id, Integer FolderType);

  std::unique_ptr<TPlixDBQuery> FListQuery;
  std::unique_ptr<TFinanceListLookups> FLookups;
  TVirtualNode* FHotNode = nullptr;
  bool FShown = false;
};

// The one finance window; nullptr before its first use and after it closed.
extern TFinanceForm* FinanceForm;
