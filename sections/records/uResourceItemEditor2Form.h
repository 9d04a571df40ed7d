// "Add/Edit Resource": the editor of one row of Resources (a person or
// user, a product or a service). Any number can be open, each a top-level
// window with its own taskbar button, at most one per stored resource. For
// an administrator it also holds the resource's sign-in: its role, user
// name, password, rights, accessible folders and calendars.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "datamodule/SectionWindows.h"
#include "platform/rtl/Types.h"
#include "sections/records/RecordThumbnails.h"
#include "sections/records/ResourceFigures.h"
#include "sections/records/ResourceSignIn.h"

class TButton;
class TCheckBox;
class TCustomImageList;
class TGroupBox;
class TImage;
class TImageList;
class TJPEGImage;
class TLabel;
class TMFEdit;
class TMFNullDateEdit;
class TMFTimeEdit;
class TNoteEditForm;
class TPanel;
class TPopupMenu;
class TRadioButton;
class TSpTBXPopupMenu;
class TTBXToolPalette;
class TVirtualNode;
class TVirtualStringTree;
class TplixTabset;
class Tdm;

// What the editor asks of the calendar window after a save that kept a
// resource in the calendar: the resource's column takes its new name and
// colours, the users' working hours are applied again, the layout and the
// record tabs are refreshed. The calendar window sets ResourceCalendarView
// while it exists; tests put a fake there.
class TResourceCalendarView {
public:
  virtual ~TResourceCalendarView() = default;
  virtual void UpdateResource(const WideString& ResourceID, const WideString& Caption, Integer Color) = 0;
  virtual void ApplyUserWorkHours() = 0;
  virtual void RefreshLayout() = 0;
  virtual void UpdateRecordTabs() = 0;
};
extern TResourceCalendarView* ResourceCalendarView;

// The data module's image list of resource icons ("ImageListUsers"), made on
// first use and owned by the data module.
TCustomImageList* ResourceUserImages(Tdm& Dm);

class TResourceItemEditor2Form : public TWinMagnetForm, public TItemEditorWindow {
  VX_CLASS(TResourceItemEditor2Form, TWinMagnetForm)
  // On the program's data module, or on Dm.
  explicit TResourceItemEditor2Form(TComponent* AOwner);
  TResourceItemEditor2Form(TComponent* AOwner, Tdm& Dm);
  ~TResourceItemEditor2Form() override;

  // ---- TItemEditorWindow ----
  TItemEditorKind EditorKind() const override { return ekResource; }
  Integer EditedId() const override { return RecordId; }
  void BringToFront() override;

  // The opening protocol: RecordId (and PendingLink) first, then one of
  // these, then Show. LoadResource closes the window when the row is gone.
  bool LoadResource();
  void InitNewResource();
  // "&Save": the name and sign-in checks, the save, then the close query.
  void LuButton1Click();
  // False when nothing was written.
  bool SaveResource();

  // ---- the sign-in page ----
  void BuildRightsTree();
  void CollectRights();
  void BuildFolderTree();
  void BuildCalendarTree();
  void CheckCalendars(const WideString& Text);
  // "Assign Folder" entry 0 to 9.
  void mnuAddFolderClick(Integer Entry);
  void actRemoveFolderExecute();
  void actSelectAllExecute();
  void actSelectNoneExecute();
  // The enabled states of the page's lists and buttons.
  void UpdateSignInStates();
  void SetRole(Integer Role);
  Integer Role() const;
  void SetMailGroup(Integer Group);
  Integer MailGroup() const noexcept { return FMailGroup; }
  void ShowPermissionTab(Integer Tab);
  // A list row and its check (rights and calendars).
  struct TListRow {
    Integer Id = -1;
    Integer FolderType = -1;
    WideString Caption;
    WideString Key;
    Integer Image = -1;
    bool HasCheck = false;
    bool Checked = false;
  };
  static TListRow* RowOf(TVirtualStringTree* Tree, TVirtualNode* Node);
  void SetChecked(TVirtualStringTree* Tree, TVirtualNode* Node, bool Checked);

  // ---- the editor's small commands ----
  void ShowResourceKind(Integer Kind);
  Integer ResourceKind() const noexcept { return FKind; }
  void BuildPageNavigator();
  // Shows the page of a navigator code (0 to 9).
  void ShowPage(Integer Code);
  Integer ShownPage() const noexcept { return FShownPage; }
  // The navigator's captions in tree order, children after their parents.
  std::vector<WideString> NavigatorCaptions() const;
  void SetFolder(Integer Id);
  Integer FolderId() const noexcept { return FFolderId; }
  void SetFlagMarker(Integer Id);
  void SetIcon(Integer Index);
  Integer Icon() const noexcept { return FIcon; }
  void plixButton6Click();
  void eb_ItemFolderClick();
  void ShowIconPalette();
  WideString GetNotesXML();
  void LoadNotes(const WideString& Text);
  void SaveWindowSettings();
  void LoadWindowSettings();
  // The common change handler: the modified mark, the sign-in boxes' state
  // and the own row of the calendars list.
  void edNameChange();

  // ---- working hours ----
  // The days', begins' and ends' "All Same" boxes: checked, the other six
  // days' controls of the column follow Monday and are disabled.
  void AllSameDaysClick();
  void AllSameBeginsClick();
  void AllSameEndsClick();
  void MondayClick();
  // A begin or end field of a day (0 Monday to 6) changed; half-typed text
  // only marks the editor modified.
  void DayBeginChange(Integer Day);
  void DayEndChange(Integer Day);
  // Checks each "All Same" box whose column equals Monday (never unchecks).
  void DeriveAllSame();

  // ---- prices and costs ----
  TResourceFigures Figures() const;
  void ShowFigures(const TResourceFigures& F);
  // Net price or tax rate changed; the tax-code menu runs it too.
  void PriceChange();
  // Component, other or purchase cost changed.
  void CostChange();
  // A cell of the location cost grid changed.
  void LocationCostChange();

  // ---- pickers; every menu is rebuilt as it opens ----
  void smiResourceKindPopup();
  void ResourceKindClick(Integer Kind);
  void cbTypePopup();
  void ResourceTypeClick(Integer Id);
  void SpTBXItem2Click();
  void cbClassPopup();
  void ResourceCategoryClick(Integer Id);
  void SpTBXItem3Click();
  void cbTaxCodePopup();
  void smiTaxCodeClick(const WideString& Caption);
  // Unit menus of length, weight, width and height (0 to 3).
  void UnitPopup(Integer Measure);
  void UnitClick(Integer Measure, const WideString& Name);
  // Department menus of the rows Storage to Dispatch (0 to 3).
  void LocationPopup(Integer Row);
  void LocationClick(Integer Row, Integer Position);

  // ---- the picture ----
  // False when nothing was taken (no file, too wide); the loader's error
  // goes on.
  bool LoadImageFile(const AnsiString& Path);
  bool SetImageBitmap(const TBitmap& Picture);
  bool HasImage() const;
  const TJPEGImage* ImageJpeg() const noexcept { return FJpeg.get(); }
  void MMButton8Click();   // "Removes image"
  void MMButton9Click();   // "Replace image"
  void MMButton10Click();  // "Paste from clipboard"
  void MMButton12Click();  // "Save image"
  void SpTBXItem11Click(); // "Capture Part of Desktop"
  // The capture and its question; tests put fakes here.
  TDesktopCapture Capture;

  Integer RecordId = -1;
  WideString ResourceKey;
  TPendingLink PendingLink;
  bool Loading = false;
  bool Modified = false;
  std::vector<WideString> DimensionNames, Departments;
  TResourceRightsBlock Rights{};
  std::vector<Integer> GrantedFolders;
  Integer ListColor = 536870911;
  Integer TitleColor = 0;
  Integer DayColor = 13358025;

  // ---- controls ----
  TPanel* pnlHeader = nullptr;
  TButton* smiResourceKind = nullptr;
  TPopupMenu* pmKind = nullptr;
  TMFEdit *edSerialNum = nullptr, *edName = nullptr;
  TButton *plixButton6 = nullptr, *cbType = nullptr, *cbClass = nullptr, *cpColor = nullptr, *eb_ItemFolder = nullptr,
          *TBXSubmenuItem31 = nullptr, *SpTBXItem1 = nullptr;
  TPanel* pnlListColor = nullptr;
  TPopupMenu* pmFlag = nullptr;
  TGroupBox* gbImage = nullptr;
  TImage* Image321 = nullptr;
  TButton *MMButton8 = nullptr, *MMButton9 = nullptr, *MMButton10 = nullptr, *MMButton12 = nullptr,
          *SpTBXItem11 = nullptr, *SpTBXItem2 = nullptr, *SpTBXItem3 = nullptr, *cbTaxCode = nullptr;
  TSpTBXPopupMenu *pmType = nullptr, *pmClass = nullptr, *pmTax = nullptr, *pmUnits = nullptr,
                  *pmLocation = nullptr;
  std::array<TButton*, 4> UnitButtons{};  // smiLength, smiWeight, smiWidth, smiHeight
  TCheckBox *LuCheckBox10 = nullptr, *LuCheckBox8 = nullptr, *LuCheckBox9 = nullptr;
  TVirtualStringTree* vstNav = nullptr;
  std::array<TPanel*, 8> Pages{};  // by page code 0 to 7 (7 holds 7 to 9)
  TMFEdit *edDesc = nullptr, *edContactName = nullptr, *edOtherref1 = nullptr, *edMail = nullptr, *edURL = nullptr,
          *edExpiryReason = nullptr;
  TButton *btnLaunchMail = nullptr, *btnLaunchURL = nullptr;
  TMFNullDateEdit *edStartDate = nullptr, *edExpiresOn = nullptr, *edCustomDate1 = nullptr, *edLastCheck = nullptr,
                  *edLastVisit = nullptr, *edLastStockTake = nullptr;
  TLabel* lblLastVisit = nullptr;
  TGroupBox *gbDimensions = nullptr, *gbStatus = nullptr;
  std::array<TMFEdit*, 4> Measures{};      // length, weight, width, height
  std::array<TMFEdit*, 4> MeasureUnits{};  // their units
  TRadioButton *rbStatusForSale = nullptr, *rbStatusPromotional = nullptr, *rbStatusInactive = nullptr;
  TNoteEditForm* NoteEdit = nullptr;
  TCheckBox* cbShowInCalendar = nullptr;
  TPanel *clrColor = nullptr, *dyColor = nullptr;
  TButton* smUserIcon = nullptr;
  TImage* imgUserIcon = nullptr;
  TPanel* pnlIconPalette = nullptr;
  TTBXToolPalette* TBXToolPalette1 = nullptr;
  std::array<TCheckBox*, 7> WorkDays{};
  std::array<TMFTimeEdit*, 7> DayBegins{}, DayEnds{};
  std::array<TMFEdit*, 5> CustomTexts{};
  std::array<TMFEdit*, 5> CustomValues{};
  std::array<TMFEdit*, 10> Costs{};
  std::array<TMFEdit*, 5> StockLevels{};
  std::array<TButton*, 4> smiLocation{};
  std::array<std::array<TMFEdit*, 4>, 4> LocationCosts{};
  // The sign-in page.
  TGroupBox *gbAccessType = nullptr, *gbSignIn = nullptr;
  TRadioButton *rbAdmin = nullptr, *rbManager = nullptr, *rbUser = nullptr, *rbNoSignIn = nullptr;
  TMFEdit *edUsername = nullptr, *edPassword = nullptr;
  TButton* edMailGroupNumber = nullptr;
  TPopupMenu* pmMailGroups = nullptr;
  TplixTabset* permTabs = nullptr;
  TVirtualStringTree *vstPerms = nullptr, *vstFolders = nullptr, *vstCalendars = nullptr;
  TButton *btnAssignFolder = nullptr, *btnRemoveFolder = nullptr, *btnAll = nullptr, *btnNone = nullptr;
  TPopupMenu* pmFolders = nullptr;
  TLabel *labCreationTime = nullptr, *labModTime = nullptr;
  TButton *ButtonHelp = nullptr, *LuButton1 = nullptr, *LuButton2 = nullptr;

  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void CreateParams(TCreateParams& Params) override;

private:
  void BuildHeader();
  void BuildDetailsPage();
  void BuildWorkTimePage();
  void BuildOtherPages();
  void BuildPermissionsPage();
  void BuildBottom();
  void FormCloseQuery(bool& CanClose);
  void BuildFlagMenu();
  void ChooseSwatchColor(TPanel* Swatch, Integer& Color);
  void ShowListColor();
  TVirtualNode* AddNavigatorPage(const WideString& Caption, Integer Code, TVirtualNode* Parent);
  TVirtualNode* AddRightsNode(TVirtualNode* Parent, const WideString& Caption, Integer Image, Integer Right,
                              bool CheckBox);
  TVirtualNode* AddFolderNode(TVirtualNode* Parent, const WideString& Caption, Integer Image, Integer FolderId,
                              Integer FolderType);
  void AddCalendarNode(const WideString& Caption, Integer Image, Integer Position, const WideString& Key);
  // Adds a folder's row under its section group; nullptr when no such folder.
  TVirtualNode* AppendFolder(Integer FolderId);
  void CheckAll(TVirtualStringTree* Tree, bool Checked);
  bool LimitedRole() const;
  void LoadSignIn();
  void WriteSignInColumns();
  void WriteRow(bool IsNew);
  void AfterSave(bool IsNew, bool WasVisible);
  void ReloadCalendar();
  void UpdateCalendarInPlace();
  bool IsAdministrator() const;
  void BuildImageBox();
  void BuildPickers();
  void ShowImageCommands();
  void LoadImage();
  void WriteImage();
  void FillLookupMenu(TSpTBXPopupMenu* Menu, const AnsiString& Table, Integer Current, const WideString& Manage,
                      std::function<void(Integer)> Choose, std::function<void()> ManageClick);
  void ManageLookup(TButton* Picker, const AnsiString& Table, const WideString& Title, const WideString& None);

  Tdm& FDm;
  Integer FKind = 0;
  Integer FShownPage = 0;
  Integer FFolderId = 0;
  Integer FFlag = 0;
  Integer FIcon = 0;
  Integer FMailGroup = 0;
  // Status as loaded: a value that selects no role button is kept.
  Integer FLoadedStatus = 0;
  std::array<TVirtualNode*, 10> FFolderGroups{};
  std::unique_ptr<TImageList> FCheckImages;
  // Held while a working-hours pass or a figures step writes its fields.
  bool FHoursGuard = false, FFiguresGuard = false;
  std::unique_ptr<TJPEGImage> FJpeg;
  std::unique_ptr<TImageList> FSwatches;
};

// The opening protocol: a new window (owned by the application) loaded from
// the request's row, or made new (with the pending link when one is given),
// and shown. True when a window opened.
bool OpenResourceEditor(Tdm& Dm, const TEditorRequest& Request, const TPendingLink* Link);
