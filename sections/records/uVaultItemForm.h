// The vault entry editor ("Add/Edit Vault Item"): one row of table Vault in a
// modeless window of its own. The entry's type picks one of seven field
// pages; every page stores into the same few columns (UserName, Password,
// Password2, Field01 to Field06, Comments and the two dates), and a page
// leaves the columns it does not show as they are.
#pragma once

#include <array>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "datamodule/SectionWindows.h"

class TButton;
class TColorPickerButton;
class TCustomEdit;
class TDateTimePicker;
class TEdit;
class TLabel;
class TNoteEditForm;
class TPanel;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TplixTabset;

// One box of a field page: its label, its column, and what it is.
struct TVaultBoxDef {
  const char16_t* Label;
  const char* Column;
  bool Memo;
  // 0 plain, 1 a website link, 2 a mail link.
  Integer Link;
  // Password and Password2: hidden behind stars with "***".
  bool Masked;
  Integer MaxLength;
};

struct TVaultPageDef {
  Integer Code;
  const char16_t* MenuCaption;
  const char16_t* Caption;
  Integer Image;
  std::vector<TVaultBoxDef> Boxes;
};

// The seven pages in page-index order (General, Banking, ATM / Cash Card,
// Credit Card, Office / Business, Software, Website).
const std::array<TVaultPageDef, 7>& VaultPages();
// The page of a type code; -1 for an unknown code.
Integer VaultPageOfCode(Integer Code);

class TVaultItemForm : public TWinMagnetForm, public TItemEditorWindow {
  VX_CLASS(TVaultItemForm, TWinMagnetForm)
  explicit TVaultItemForm(TComponent* AOwner);
  ~TVaultItemForm() override;

  struct TBox {
    const TVaultBoxDef* Def = nullptr;
    TCustomEdit* Edit = nullptr;
    TButton* Link = nullptr;
  };

  // ---- state ----
  Integer RecordId = -1;
  bool HidePasswords = false;
  bool Loading = false;
  bool Modified = false;

  // ---- controls ----
  TPanel* HlpPnl = nullptr;
  TEdit* RzMultiEdit1 = nullptr;  // Name
  TButton* eb_ItemFolder = nullptr;  // its tag the folder id
  TSpTBXToolbar* tbItem = nullptr;
  TSpTBXSubmenuItem* TBXSubmenuItem31 = nullptr;  // the flag marker; its tag the marker id
  TButton* SpTBXItem1 = nullptr;  // "Edit Flag Markers"
  TSpTBXSubmenuItem* SpTBXSubmenuItem1 = nullptr;  // the item type; its tag the type code
  TColorPickerButton* ColorPicker = nullptr;
  TplixTabset* RecordTabs = nullptr;
  TPanel* PanelDetails = nullptr;
  TPanel* tsGeneral = nullptr;  // the page container; its tag the page index
  std::array<TPanel*, 7> Pages{};
  std::array<std::vector<TBox>, 7> Boxes;
  std::array<TDateTimePicker*, 7> DateAdded{};
  std::array<TDateTimePicker*, 7> ExpiryDate{};
  TPanel* PanelNotes = nullptr;
  TNoteEditForm* NotesPane = nullptr;
  TLabel* lblCreated = nullptr;
  TLabel* lblModified = nullptr;
  TButton* plixButton1 = nullptr;  // "***"
  TButton* btnHelp = nullptr;
  TButton* OkButton = nullptr;
  TButton* CancelButton = nullptr;

  // The box of Column on a page; nullptr when the page has none.
  TBox* Box(Integer Page, const char* Column);
  Integer PageIndex() const;
  // The boxes hidden behind stars: every Password and Password2 box, and
  // the user-name boxes too (they hold PIN and card numbers).
  std::vector<TEdit*> SecretBoxes();

  // ---- the data module's calls ----
  // Fills the editor from row RecordId; false (the editor then closes) when
  // the row is gone.
  bool LoadVaultItem();
  void InitNewVaultItem();

  // ---- handlers ----
  void mb1Click(Integer Code);
  void eb_ItemFolderClick();
  void TBXSubmenuItem31Popup();
  void FlagMarkerClick(Integer FlagId);
  void SpTBXItem1Click();
  void ColorPickerClick();
  void ColorPickerDefaultSelect();
  void plixButton1Click();
  void LinkClick(const TBox& Box);
  void DataChanged();
  void RecordTabsChange(Integer NewTab);
  void OkButtonClick();
  void CancelButtonClick();
  void FormCloseQuery(bool& CanClose);
  // The vault locked (masked and hidden until it opens again) or opened.
  void SetVaultLocked(bool Locked);

  // TItemEditorWindow
  TItemEditorKind EditorKind() const override { return ekVaultItem; }
  Integer EditedId() const override { return RecordId; }
  void BringToFront() override;

protected:
  void CreateParams(TCreateParams& Params) override;
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void BuildHeader();
  void BuildPages();
  void BuildBottom();
  void ShowPage(Integer Page);
  void SetMasked(bool Masked);
  void SetFolder(Integer FolderId);
  void SetFlag(Integer FlagId);
  void ReadWindowSettings();
  void WriteWindowSettings();
  bool IsModified() const;
  bool FLockedHidden = false;
};

// Every open vault entry editor masks its secrets and hides while the vault
// is locked, and shows again once it is unlocked.
void SetVaultItemFormsLocked(bool Locked);
