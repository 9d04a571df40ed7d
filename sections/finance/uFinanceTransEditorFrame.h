// What the three transaction editors share: the window that owns its taskbar
// entry, the header (reference, folder, flag marker, colour, type and
// category menus, contact and resource choosers), the bottom buttons, the
// state (transaction id, modified flag, updating guard, link request, the
// ids the header holds), the close query and the window settings. An editor
// adds its body and its own load and save.
#pragma once

#include <functional>

#include "controls/WinMagnetForm.h"
#include "datamodule/SectionWindows.h"
#include "platform/rtl/Types.h"
#include "sections/finance/FinanceTransStore.h"
#include "shell/ChooseFolderForm.h"

class TButton;
class TLabel;
class TMFEdit;
class TMFNullDateEdit;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TPlixDBTable;
class TplixRegistry;
class Tdm;

class TFinanceTransEditorFrame : public TWinMagnetForm, public TItemEditorWindow {
  VX_CLASS(TFinanceTransEditorFrame, TWinMagnetForm)

  // ---- TItemEditorWindow ----
  Integer EditedId() const override { return TransactionId; }
  void BringToFront() override;

  // The item chooser of the contact and resource buttons: the chosen item's
  // folder type and id, false when cancelled. By default the chooser window
  // pinned to the caller's section; tests put a fake here.
  std::function<bool(TChooserCaller Caller, Integer& FolderType, Integer& Id)> ChooseItem;

  // ---- state ----
  Integer TransactionId = -1;
  bool Modified = false;
  // Set while a transaction loads and while an amount handler recomputes.
  bool Updating = false;
  TFinanceLinkRequest LinkRequest;
  Integer FolderId = 0, FlagId = 0, ContactId = 0, ResourceId = 0, TypeId = 0, CategoryId = 0;
  // 0: no colour.
  Integer BackColor = 0;

  // ---- the header's commands ----
  void plixButton5Click();
  void eb_ItemFolderClick();
  void SetFolder(Integer Id);
  void SetFlag(Integer Id);
  void BuildFlagMenu();
  void SpTBXItem1Click();
  void SetBackColor(Integer Color);
  void edBackColorClick();
  void BuildLookupMenu(bool Types);
  // "Manage ..." and the "Edit Types" buttons: the lookup editor, then the
  // caption again.
  void EditLookups(bool Types);
  void SetLookup(bool Types, Integer Id);
  void cbContactClick();
  void SetContact(Integer Id);
  void actEditContactExecute();
  void actLocateContactExecute();
  void actClearContactExecute();
  void cbResourceClick();
  void SetResource(Integer Id);
  void actEditResourceExecute();
  void actLocateResourceExecute();
  void actClearResourceExecute();
  // "&Save": the reference check, then the editor's save and the close.
  void LuButton1Click();
  void ShowStamps(TDateTime Created, TDateTime Changed);

  // ---- controls ----
  TPanel* pnlHeader = nullptr;
  TMFEdit* edTransactionRef = nullptr;
  TButton *plixButton5 = nullptr, *eb_ItemFolder = nullptr, *TBXSubmenuItem31 = nullptr, *SpTBXItem1 = nullptr,
          *edBackColor = nullptr, *cbType = nullptr, *SpTBXItem2 = nullptr, *cbCat = nullptr, *SpTBXItem9 = nullptr,
          *cbContact = nullptr, *btnContactMenu = nullptr, *cbResource = nullptr, *btnResourceMenu = nullptr;
  TPanel* pnlBackColor = nullptr;
  TPopupMenu *pmFlag = nullptr, *pmColor = nullptr, *pmType = nullptr, *pmCat = nullptr, *pmContact = nullptr,
             *pmResource = nullptr;
  TMenuItem *actEditContact = nullptr, *actLocateContact = nullptr, *actClearContact = nullptr,
            *actEditResource = nullptr, *actLocateResource = nullptr, *actClearResource = nullptr;
  TLabel *labCreationTime = nullptr, *labModTime = nullptr;
  TButton *ButtonHelp = nullptr, *LuButton1 = nullptr, *LuButton2 = nullptr;

protected:
  TFinanceTransEditorFrame(TComponent* AOwner, Tdm& Dm);
  void CreateParams(TCreateParams& Params) override;

  // What differs per editor.
  virtual const char* SettingsSection() const = 0;
  virtual const char* HelpTopic() const = 0;
  // The type of folders the folder chooser makes.
  virtual Integer NewFolderType() const = 0;
  virtual const char16_t* CategoryManageCaption() const { return u"Manage Finance Categories"; }
  virtual const char16_t* ContactClearCaption() const { return u"Choose Contact"; }
  virtual TChooserCaller ContactCaller() const { return ccFinanceContact; }
  // Writes the transaction; false when nothing was written (the editor
  // stays open).
  virtual bool SaveTransaction() = 0;
  // A resource was chosen through the chooser.
  virtual void ResourceChosen() {}
  // A contact was chosen through the chooser (before the editor is marked
  // modified), and the contact button's caption was set (chosen, loaded or
  // cleared).
  virtual void ContactChosen() {}
  virtual void ContactChanged() {}
  // An item of the type or category menu was chosen (after the header took
  // it, before the editor is marked modified).
  virtual void LookupChosen(bool Types) { (void)Types; }
  // The settings beyond the window's place (the section is open).
  virtual void LoadMoreSettings(TplixRegistry& Settings) { (void)Settings; }
  virtual void SaveMoreSettings(TplixRegistry& Settings) { (void)Settings; }

  // A date and time box with its Clear, Now and Today buttons to the right.
  TMFNullDateEdit* MakeDate(TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W);
  // Places the bottom row at Top of a client area of Width.
  void PlaceBottom(Integer Width, Integer Top);
  void LoadSettings();
  void SaveSettings();
  TFinanceStoreUser StoreUser();
  // Marks the editor modified unless it is loading or recomputing.
  void Changed();

  Tdm& FDm;

private:
  void BuildHeader();
  void FormCloseQuery(bool& CanClose);
  void Say(TDataModuleMessage Kind, const WideString& Text);
  TPlixDBTable& LookupTable(bool Types);
};
