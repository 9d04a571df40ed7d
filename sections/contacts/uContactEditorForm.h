// "Add/Edit Contact": the window in which one contact is made or edited. Any
// number can be open, each a top-level window with its own taskbar button,
// at most one per stored contact; it reads and writes its row of Contacts
// through the data module's table and frees itself when it closes.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "datamodule/SectionWindows.h"
#include "platform/rtl/Types.h"
#include "sections/contacts/ContactInputAids.h"
#include "sections/contacts/ContactLabelLists.h"
#include "sections/contacts/ContactListText.h"
#include "sections/contacts/ContactNames.h"

class TBitmap;
class TButton;
class TCheckBox;
class TGroupBox;
class TImage;
class TLabel;
class TMFDateTimeEdit;
class TMFEdit;
class TMemo;
class TMenuItem;
class TNoteEditForm;
class TPanel;
class TPopupMenu;
class TStream;
class TVSTEditor;
class TVirtualNode;
class TVirtualStringTree;
class TWinControl;
class TplixTabset;
class Tdm;
struct TContactCardFields;

// How the editor takes a part of the screen: nullptr when the user
// cancelled, else the captured picture. Tests put a fake in its place.
using TContactScreenCapture = std::function<std::unique_ptr<TBitmap>()>;

class TContactEditorForm : public TWinMagnetForm, public TItemEditorWindow {
  VX_CLASS(TContactEditorForm, TWinMagnetForm)
  // On the program's data module, or on Dm.
  explicit TContactEditorForm(TComponent* AOwner);
  TContactEditorForm(TComponent* AOwner, Tdm& Dm);
  ~TContactEditorForm() override;

  // ---- TItemEditorWindow ----
  TItemEditorKind EditorKind() const override { return ekContact; }
  Integer EditedId() const override { return ContactId; }
  void BringToFront() override;

  // The opening protocol: ContactId first, then one of these, then Show.
  // LoadContact closes the window, and answers false, when the row is gone.
  bool LoadContact();
  void InitNewContact();
  void ImportVCard(TStream& Stream);
  // "&Save": false when the store stopped (a message, the folder chooser
  // cancelled) and the window stays open.
  bool SaveContact();

  Integer ContactId = -1;
  bool Loading = false;
  bool Modified = false;
  bool HasImage = false;
  TPendingLink LinkRequest;
  WideString PrimaryMailText, PrimaryURLText, PrimaryPhoneText;
  std::vector<WideString> TitlePrefixes, NameSuffixes;
  TFileAsPatterns FileAs;
  TContactLabelLists LabelLists;
  // The four lists' entries, in list order (telephone, e-mail, URL, custom).
  std::array<std::vector<TContactListEntry>, 4> Entries;
  Integer CurrentRecordTab = 0;
  // The screen capture of "Capture..."; the platform's by default.
  TContactScreenCapture ScreenCapture;

  // ---- controls ----
  TPanel* PanelHeader = nullptr;
  TMFEdit *edtTitle = nullptr, *edtFirstName = nullptr, *edtMiddleName = nullptr, *edtLastName = nullptr,
          *edtSuffix = nullptr, *edtFullName = nullptr;
  TButton* btnSmartPaste = nullptr;
  TplixTabset* RecordTabs = nullptr;
  std::array<TPanel*, 6> Pages{};
  // General page.
  TMFEdit *edtMail = nullptr, *edtWebAddress = nullptr, *edtPhone1 = nullptr;
  TButton *btnComposeMail = nullptr, *btnLaunchURL = nullptr, *btnDial = nullptr;
  TplixTabset* AddressTabs = nullptr;
  struct TAddressPage {
    TPanel* Page = nullptr;
    TMemo* Street = nullptr;
    TMFEdit *City = nullptr, *State = nullptr, *PostCode = nullptr, *Country = nullptr;
    TButton *Copy = nullptr, *Paste = nullptr;
  };
  std::array<TAddressPage, 3> Addresses{};
  TMFEdit *edtJobTitle = nullptr, *edtCompany = nullptr, *edtNetwork = nullptr;
  TButton* smFileAs = nullptr;
  TButton* eb_ItemFolder = nullptr;
  TCheckBox* cbPrivate = nullptr;
  TButton* ColorPicker = nullptr;
  // The card colour under the picker; hidden for no colour.
  TPanel* ColorSwatch = nullptr;
  TButton* tbiFlagMarker = nullptr;
  TButton* btnEditFlagMarkers = nullptr;
  TPanel* PanelImage = nullptr;
  TImage* imgContact = nullptr;
  TButton *btnAddImage = nullptr, *btnRemoveImage = nullptr, *btnCapture = nullptr, *btnPasteImage = nullptr;
  // Details page.
  TMFEdit *edtDepartment = nullptr, *edtOffice = nullptr, *edtProfession = nullptr, *edtManager = nullptr,
          *edtAssistant = nullptr, *edtNickName = nullptr, *edtSpouse = nullptr;
  TMFDateTimeEdit *dtBirthday = nullptr, *dtAnniversary = nullptr;
  TLabel *labBirthdayDue = nullptr, *labBirthdayAge = nullptr, *labAnniversaryDue = nullptr,
         *labAnniversaryAge = nullptr;
  TPanel* PanelComments = nullptr;
  TNoteEditForm* NoteEdit = nullptr;
  // The lists and their commands, by TContactListKind.
  std::array<TVirtualStringTree*, 4> Lists{};
  struct TListCommands {
    TButton *Launch = nullptr, *Add = nullptr, *Edit = nullptr, *Delete = nullptr, *MoveUp = nullptr,
            *MoveDown = nullptr, *MakePrimary = nullptr;
  };
  std::array<TListCommands, 4> ListCommands{};
  std::array<TPopupMenu*, 4> ListMenus{};
  TPopupMenu* pmLabelHistory = nullptr;
  TVSTEditor* CellEditors = nullptr;
  TMFEdit* CellEdit = nullptr;
  class TMFComboEdit* CellCombo = nullptr;
  // Bottom.
  TLabel *labCreationTime = nullptr, *labModTime = nullptr;
  TButton *btnHelp = nullptr, *btnSave = nullptr, *btnCancel = nullptr;
  // The menus, rebuilt each time they open.
  TPopupMenu *pmFileAs = nullptr, *pmFlagMarker = nullptr, *pmTitle = nullptr, *pmSuffix = nullptr,
             *pmCountry = nullptr;

  // ---- commands, as their controls run them ----
  void BuildFileAsMenu();
  void BuildFlagMarkerMenu();
  void BuildChooserMenu(TPopupMenu* Menu, const std::vector<WideString>& Items, TMFEdit* Field);
  void ChooseFolder();
  void ChooseColour();
  void SmartPasteFullName();
  void CopyAddress(Integer Page);
  void PasteAddress(Integer Page);
  void AddEntry(TContactListKind Kind);
  void EditEntry(TContactListKind Kind);
  void DeleteEntry(TContactListKind Kind);
  void MoveEntry(TContactListKind Kind, Integer Delta);
  void MakePrimary(TContactListKind Kind);
  void LaunchEntry(TContactListKind Kind);
  void LaunchValue(TContactListKind Kind, const WideString& Value);
  // "Remove Item From History" (All false) or "Clear All Items From
  // History" of the label combo, asked first; the label file is rewritten.
  void RemoveLabel(bool All);
  // A committed cell of a list (Column 2 the label, 3 the value).
  void CommitCell(TContactListKind Kind, Integer Index, Integer Column, const WideString& Text);
  void DropTextOnList(TContactListKind Kind, const WideString& Text);
  void AddImageFromFile(const AnsiString& FileName);
  void PasteImage();
  void CaptureImage();
  void RemoveImage();
  void SetRecordTab(Integer Tab);
  void SetAddressTab(Integer Tab);
  void RefreshListCommands();
  void UpdateDateLabels();
  void UpdateAddressTabMarks();
  // The picture box's bitmap (the placeholder while HasImage is false).
  TBitmap* Picture() const;
  TColor CardColor() const noexcept { return FColor; }
  Integer FolderId() const;
  // The folder button's id and caption ("Choose a folder" for 0 or less),
  // and the flag marker's.
  void SetFolder(Integer Id);
  void SetFlagMarker(Integer Id);
  Integer FlagMarkerId() const;
  // The list's entries back into its tree, the focused entry kept.
  void ReloadList(TContactListKind Kind, Integer Focused = -1);
  Integer FocusedEntry(TContactListKind Kind) const;
  TplixPersonName CurrentName() const;

  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void CreateParams(TCreateParams& Params) override;

private:
  // The theme palette on the header, the tab strips and the fields.
  void ApplyPalette();
  void ShowCardColor();
  void BuildHeader();
  void BuildGeneralPage();
  void BuildDetailsPage();
  void BuildListPage(TContactListKind Kind);
  void BuildBottom();
  void BuildLabelMenu();
  void BindChanges();
  void ReadWindowSettings();
  void WriteWindowSettings();
  void NameChanged();
  void DetailChanged();
  void PrimaryChanged(TContactListKind Kind);
  void ApplyFileAs();
  void SetPicture(const TBitmap* Bitmap);
  void TakePicture(TBitmap& Bitmap);
  void FillFromCard(const TContactCardFields& Card);
  void LoadPlainComments(const WideString& Text);
  void WriteRow();
  void AfterStore(bool IsNew);
  WideString& PrimaryText(TContactListKind Kind);
  TMFEdit* PrimaryField(TContactListKind Kind) const;
  void SetPrimarySilently(TContactListKind Kind, const WideString& Text);
  TContactAddress AddressOf(Integer Page) const;
  void SetAddress(Integer Page, const TContactAddress& Address);
  void FormCloseQuery(bool& CanClose);

  Tdm& FDm;
  TColor FColor;
  bool FSettingPrimary = false;
  bool FSwitchingTab = false;
  std::unique_ptr<TBitmap> FPlaceholder;
};

// The opening protocol: a new window (owned by the application) loaded
// from the request's row, made new (with the pending link, when one is
// given) or filled from its vCard, and shown. True when a window opened.
bool OpenContactEditor(Tdm& Dm, const TEditorRequest& Request, const TPendingLink* Link);

// A new bitmap of FitImageBox's size, resampled from Source with a linear
// filter; a copy when Source needs no scaling.
std::unique_ptr<TBitmap> ScaleContactImage(const TBitmap& Source);
