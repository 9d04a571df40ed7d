// "Search Vellumix": the search across the open database. Tab 0 searches
// the full-text index and shows the hits as linked entries in a rich-text
// pane, tab 1 one field of one section's table, tab 2 runs the user's own
// SQL. Rows of tabs 1 and 2 fill the results tree; a row or an entry opens
// its item through the data module's link dispatcher.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/richview/RVStyle.h"
#include "platform/rtl/Types.h"
#include "sections/reports/search/FieldSearch.h"
#include "sections/reports/search/FullTextSearch.h"

class Tdm;
class TAction;
class TAnimationThread;
class TBaseVirtualTree;
class TMenuItem;
class TPaintBox;
class TPlixDBQuery;
class TPopupMenu;
class TTimer;
class TVirtualNode;
class TVirtualStringTree;
class TVTHeader;
class TplixButton;
class TplixCheckBox;
class TplixEdit;
class TplixLabel;
class TplixListBox;
class TplixMemo;
class TplixPanel;
class TplixRadioButton;
class TplixRichView;
class TRichViewLinks;
struct TRVDrawTextInfo;
class TplixTabset;
struct TVTHeaderHitInfo;

// One row of the results tree.
struct TSearchResultRow {
  static constexpr Integer MaxColumns = 201;
  Integer RecordId = -1;
  Byte Filled = 0;
  // Index 1..201 for result columns 1..201; -1: no numeric key.
  std::array<Integer, MaxColumns + 1> SortKeys{};
  std::array<WideString, MaxColumns + 1> Texts;
};

class TAllSearchForm : public TWinMagnetForm {
  VX_CLASS(TAllSearchForm, TWinMagnetForm)
  // On the program's data module (dm), or on Dm.
  explicit TAllSearchForm(TComponent* AOwner);
  TAllSearchForm(TComponent* AOwner, Tdm& Dm);
  ~TAllSearchForm() override;

  static constexpr Integer MaxResultColumns = 200;

  TplixPanel* HlpPanel;
  TplixLabel* Label1;
  TplixPanel* BusyImage;
  TPaintBox* BusyPaint;
  TplixPanel* PanelRecordTabs;
  TplixTabset* RecordTabs;
  TplixPanel* PanelTabControl;
  // Tab 0.
  TplixPanel* PanelIndexedSearch;
  TplixEdit* edSearchWords;
  // The history drop-down and the search button of tab 0.
  TplixButton* tbiFullSearch;
  TPopupMenu* pmFullSearchHistory;
  TplixButton* SpTBXItem33;
  TplixButton* tbiFullSearchOptions;
  TplixCheckBox *cbDocuments, *cbTasks, *cbContacts, *cbAppointments, *cbJournal, *cbPlanner, *cbMessages,
      *cbBookmarks, *cbNoteboard, *cbResources, *cbFinance;
  TplixCheckBox* cbWantInstantResults;
  TplixCheckBox* cbShowTextExtract;
  // Tab 1.
  TplixPanel* PanelSimple;
  TplixButton* smSearchIn;
  TPopupMenu* pmSections;
  TplixButton* smFieldName;
  TplixListBox* SearchFieldList;
  TplixRadioButton *rbContains, *rbStartWith, *rbEndsWith;
  TplixEdit* edSearchText;
  TplixCheckBox* cbCaseSensitive;
  // Tab 2.
  TplixPanel* PanelAdvanced;
  TplixLabel* LabelSQL;
  TplixMemo* SQLText;
  // Results.
  TplixPanel* PanelResults;
  TplixPanel* SpTBXToolbar1;
  TVirtualStringTree* vst;
  TplixPanel* PanelFullResults;
  TplixRichView* rvft;
  TRVStyle rvsft;
  TplixLabel* StatusBarCaption0;
  TplixPanel* PanelCmdButtons;
  TplixButton *LuButton11, *plixButton2, *plixButton1;
  TTimer* SearchTimer;

  TAction *actBeginSearch, *actBeginFullSearch, *actClearSearch, *actOpenSearch, *actSaveSearch, *actSaveSearchAs,
      *actCopySimpleSQLtoAdv, *actExportResults, *actPrintPreview, *actPrint, *actLocateRecord, *actAutoFitColumns;

  std::unique_ptr<TPlixDBQuery> ResultQuery;
  std::vector<WideString> HighlightWords;
  // The searched texts of tab 0, newest first, UTF-8.
  std::vector<AnsiString> MRUFullSearch;
  std::array<TColor, 50> HighlightColors{};
  AnsiString ScriptFileName = "untitled.sql";
  bool ScriptModified = false;
  bool Loading = false;
  bool AutoFit = false;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void RecordTabsChange(TObject* Sender);
  void actBeginSearchExecute(TObject* Sender);
  void actClearSearchExecute(TObject* Sender);
  void actOpenSearchExecute(TObject* Sender);
  void actSaveSearchExecute(TObject* Sender);
  void actSaveSearchAsExecute(TObject* Sender);
  void actCopySimpleSQLtoAdvExecute(TObject* Sender);
  void actExportResultsExecute(TObject* Sender);
  void actPrintPreviewExecute(TObject* Sender);
  void actPrintExecute(TObject* Sender);
  void actLocateRecordExecute(TObject* Sender);
  void actAutoFitColumnsExecute(TObject* Sender);
  // Every command's enabling and visibility from the present state.
  void UpdateActions();
  // A section menu item (its Tag the section tag).
  void SpTBXItem1Click(TObject* Sender);
  void SearchFieldListClick(TObject* Sender);
  void edSearchTextChange(TObject* Sender);
  void SQLTextChange(TObject* Sender);
  void vstHeaderClick(TVTHeader* Sender, const TVTHeaderHitInfo& HitInfo);

  // ---- tab 0 ----
  void FullTextSearch();
  // The notice on building the index, when the lexicon is open and empty.
  void ShowIndexNotice();
  void ApplyThemeColors();
  void edSearchWordsChange(TObject* Sender);
  void SearchTimerTimer(TObject* Sender);
  void tbiFullSearchPopup(TObject* Sender);
  void HistoryItemClick(TObject* Sender);
  void ClearHistoryClick(TObject* Sender);
  // Underlines the searched words in a text part the pane has drawn.
  void rvsftDrawStyleText(const TRVDrawTextInfo& Info);
  // The last full search, as run.
  const TFullTextSearch& LastFullSearch() const noexcept { return *FFullSearch; }

  void LoadSettings();
  void SaveSettings();
  void FillFieldList();
  void UpdateMatchCaptions();
  // The choices of tab 1 as the controls hold them.
  TFieldSearch FieldChoices() const;
  WideString BuildFieldSearchSQL() const { return FieldChoices().BuildFieldSearchSQL(); }
  AnsiString GetResultColumns() const { return FieldChoices().GetResultColumns(); }
  // The item URL of a record of that owner table code.
  AnsiString GetRecordURL(Integer Code, Integer RecordId) const;
  void FillResultTree();
  TSearchResultRow* RowOf(TVirtualNode* Node) const;
  // How many frames of the busy strip were shown during the last search.
  Integer BusyFramesShown() const noexcept { return FBusyFramesShown; }
  AnsiString LastSQLFileName() const;

private:
  void ResetSectionMenu();
  void EmptyFullResults();
  void ShowStatusInPane();
  void AddFullTextHit(Integer Number, const TFullTextEntry& Entry);
  void ResetFieldMenu();
  void BuildColumns(const std::vector<WideString>& Names);
  void FitColumns();
  // False when the user cancels.
  bool AskToSaveScript();
  void SaveScriptTo(const AnsiString& FileName);
  bool Connected() const;
  void StartBusy();
  void BusyStep();
  void StopBusy();
  void SearchBodies(Integer SectionTag);
  void vstGetText(TVirtualNode* Node, Integer Column, WideString& CellText);
  void vstCompareNodes(TVirtualNode* Node1, TVirtualNode* Node2, Integer Column, Integer& Result);

  Tdm& FDm;
  std::unique_ptr<TFullTextSearch> FFullSearch;
  std::unique_ptr<TRichViewLinks> FPaneLinks;
  std::unique_ptr<TAnimationThread> FBusy;
  TBitmap32 FBusyFrame;
  Integer FBusyFramesShown = 0;
  AnsiString FQueryFolder;
};

// The window while it exists (made on first request, cleared on close).
extern TAllSearchForm* AllSearchForm;
// Makes the window once (owner Application) and shows it.
TAllSearchForm* ShowAllSearchForm(Tdm& Dm);
// A research command: the window shown on tab 0 with the first 80
// characters of Words in the words box, searched unless the immediate
// search will run.
TAllSearchForm* ResearchInAllSearchForm(Tdm& Dm, const WideString& Words);
// The browser's search page: the window (made without owner when there is
// none) docked into Host, borderless, filling it.
TAllSearchForm* DockAllSearchForm(Tdm& Dm, TWinControl* Host);
void RegisterAllSearchForm();
