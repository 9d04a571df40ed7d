// The "Import / Export" wizard: one modal window through which data moves
// between the open database and files. Every screen is a step code; ShowStep
// turns a code into the page shown, its header text, the page's set-up and
// the steps Back and Next lead to. The import page reads a file into a
// section (CSV and tab files through the column-mapping window, vCards here,
// iCalendar and mail through their readers); the export page writes a
// section's rows to a file. The Outlook pages are shown with their texts and
// options only: no Outlook exists on this platform, and their Start says so.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "platform/rtl/DateTime.h"

class Tdm;
class TAction;
class TBaseVirtualTree;
class TDateTimePicker;
class TIdVCard;
class TImportCSVForm;
class TLabel;
class TPageControl;
class TPaintBox;
class TPanel;
class TPlixDBTable;
class TplixButton;
class TplixCheckBox;
class TplixEdit;
class TplixGroupBox;
class TplixRadioButton;
class TSpTBXPopupMenu;
class TSpTBXProgressBar;
class TTabSheet;
class TVirtualNode;
class TVirtualStringTree;

// The text columns of a new contact filled from one card, by column name.
// The contacts section gives the mapping (its editor reads cards the same
// way); without one no vCard can be imported.
using TVCardColumnMapper = std::vector<std::pair<const char*, WideString>> (*)(const TIdVCard& Card);
void RegisterVCardColumnMapper(TVCardColumnMapper Mapper);

// One entry of the export format list.
struct TExportFormatEntry {
  Integer Code = 0;
  WideString Caption;
  WideString Description;
  Integer ImageIndex = -1;
  WideString Extension;
};

// The step codes.
enum TImportExportStep : Integer {
  iesBegin = 0,
  iesFinished = 1,
  iesOutlookOptions = 2,
  iesImportFile = 42,
  iesImportEvents = 43,
  iesImportTasks = 44,
  iesImportContacts = 45,
  iesImportResources = 46,
  iesImportMail = 47,
  iesImportBookmarks = 48,
  iesImportFinance = 51,
  iesExportFile = 59,
  iesExportEvents = 60,
  iesExportTasks = 61,
  iesExportContacts = 62,
  iesExportResources = 63,
  iesExportMail = 64,
  iesExportBookmarks = 65,
};

class TImportExportForm : public TWinMagnetForm {
  VX_CLASS(TImportExportForm, TWinMagnetForm)
  // On the program's data module (dm), or on Dm.
  explicit TImportExportForm(TComponent* AOwner);
  TImportExportForm(TComponent* AOwner, Tdm& Dm);
  ~TImportExportForm() override;

  static constexpr Integer DesignedClientWidth = 577;
  static constexpr Integer DesignedClientHeight = 449;

  void ShowStep(Integer Step);
  Integer CurrentStep() const noexcept { return FCurrentStep; }
  Integer PreviousStep() const noexcept { return FPreviousStep; }
  Integer NextStep() const noexcept { return FNextStep; }

  // The export format list's entries in list order; the focused one's code
  // (-1 when none is focused).
  std::vector<TExportFormatEntry> ExportFormats() const;
  Integer ChosenExportFormat() const;
  // Focuses the entry of that code (the selection-change handler runs).
  void ChooseExportFormat(Integer Code);

  // Imports every card of the file as a new contact of FolderId in one
  // transaction; the number stored. A file that cannot be read or stored
  // stores nothing and raises.
  Integer ImportVCardFile(const WideString& FileName, Integer FolderId);

  // ---- the frame ----
  TPanel* HeaderPanel;
  TLabel* HeaderText;
  // The pictures of the header, the start page and the finished page.
  TPaintBox* imgHeader = nullptr;
  TPaintBox* imgBegin = nullptr;
  TPaintBox* imgFinished = nullptr;
  TPageControl* PageControl1;
  TplixButton* bHelp;
  TplixButton* bBack;
  TplixButton* bNext;
  TplixButton* bClose;
  TAction* actBeginImport;
  TAction* actBeginExport;
  TAction* actBeginSyncOutlook;
  TAction* actBack;
  TAction* actNext;
  TAction* actHelp;

  // ---- the pages ----
  TTabSheet* tsBegin;
  TTabSheet* tsImportFinished;
  TTabSheet* tsOutlookOptions;
  TTabSheet* tsImportOutlookFolder;
  TTabSheet* tsExportOutlookFolder;
  TTabSheet* tsGenImport;
  TTabSheet* tsGenImportFile;
  TTabSheet* tsGenExport;
  TTabSheet* tsGenExportFile;

  // Start page.
  TplixButton* btBeginImport;
  TplixButton* btBeginExport;
  TplixButton* btBeginSyncOutlook;

  // The three menus, their choices in the order of the page.
  std::vector<TplixRadioButton*> OutlookChoices;
  std::vector<TplixRadioButton*> ImportChoices;
  std::vector<TplixRadioButton*> ExportChoices;

  // Outlook pages.
  TVirtualStringTree* vstOutlook;
  TVirtualStringTree* vstDO;
  TPanel* PanelOutlookProgress;
  TplixRadioButton* rbCheckExists;
  TplixRadioButton* rbAlwaysAddRecord;
  TplixCheckBox* cbUpdateIfFound;
  TSpTBXProgressBar* ProgressBar;
  TLabel* plixLabel3;
  TplixButton* StartButton;
  TVirtualStringTree* vstOutlookExport;
  TVirtualStringTree* vstDOexport;
  TPanel* Paneldates;
  TDateTimePicker* dtFromExport;
  TDateTimePicker* dtToExport;
  TPanel* PanelOutlookExportProgress;
  TplixRadioButton* plixRadioButton1;
  TplixRadioButton* plixRadioButton2;
  TplixCheckBox* plixCheckBox1;
  TSpTBXProgressBar* ProgressBar4;
  TLabel* plixLabel8;
  TplixButton* StartButtonExport;

  // Import page.
  TplixButton* eb_ItemFolder;
  TplixButton* cbUserImportFile;
  TSpTBXPopupMenu* pmUserImportFile;
  TplixEdit* edFile;
  TplixButton* plixButton3;
  TSpTBXProgressBar* ProgressBarImportFile;
  TplixButton* plixButton2;

  // Export page.
  TplixRadioButton* rbExportSpecificFolder;
  TplixRadioButton* rbExportAllRecords;
  TplixRadioButton* rbExportSelectedRecords;
  TplixRadioButton* rbExportShownRecords;
  TplixButton* eb_ItemExportFolder;
  TplixButton* cbUser;
  TSpTBXPopupMenu* pmUser;
  TVirtualStringTree* vstExportFormat;
  TplixEdit* edExportFile;
  TplixButton* plixButton5;
  TSpTBXProgressBar* ProgressBarExport;
  TplixButton* plixButton4;

  // How the column-mapping window is shown (modal by default); a test
  // looks at the window and gives its result.
  std::function<TModalResult(TImportCSVForm& Window)> ShowColumnWindow;

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void actNextExecute(TObject* Sender);
  void bCloseClick(TObject* Sender);
  void plixButton2Click(TObject* Sender);
  void plixButton3Click(TObject* Sender);
  void plixButton4Click(TObject* Sender);
  void plixButton5Click(TObject* Sender);
  void eb_ItemFolderClick(TObject* Sender);
  void eb_ItemExportFolderClick(TObject* Sender);
  void cbUserPopup(TObject* Sender);
  void cbUserImportFilePopup(TObject* Sender);
  void vstExportFormatChange(TBaseVirtualTree* Sender, TVirtualNode* Node);
  void StartButtonClick(TObject* Sender);

private:
  void BuildPages();
  void UpdateCommands();
  void SetUpImportPage(Integer Step);
  void SetUpExportPage(Integer Step);
  void FillExportFormats(Integer Step);
  void PresetResource(TplixButton* Chooser);
  void FillResourceMenu(TSpTBXPopupMenu* Menu, TplixButton* Chooser);
  void ShowFolder(TplixButton* Button, Integer FolderId);
  bool ChooseFolderFor(Integer Step, TplixButton* Button, bool OnlyWhenNone, Integer& FolderId);
  void ImportDelimitedFile(const WideString& FileName, bool Tabs, Integer FolderId);
  void ReportImported(const WideString& FileName, Integer Count);
  void RefreshSection(Integer Section);
  void RunExport();

  Tdm& FDm;
  Integer FCurrentStep = 0;
  Integer FPreviousStep = -1;
  Integer FNextStep = -1;
  std::vector<TExportFormatEntry> FFormats;
  bool FFillingFormats = false;
};
