/*
 * Answers the data module's requests for windows, mostly by passing each one on to whatever
 * another section has registered. Function pointers set by the Register functions here serve the
 * mail, bookmark, text viewer, statistics, tax-rate and scratchpad requests; the item, list and
 * category editors and the managers are reached through registries kept elsewhere. A request whose
 * pointer was never registered does nothing or returns an empty answer (null, false, 0 or an empty
 * string), so sections must register before their commands can have an effect. The import/export,
 * about, settings and toolbar windows are built directly here, with the global dm as their owner.
 */
#include "shell/ShellCommandWindows.h"

#include <memory>

#include "controls/PlixEdit.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/About.h"
#include "shell/CustomizeTBForm.h"
#include "shell/ItemEditorWindows.h"
#include "shell/SettingsForm.h"
#include "shell/SmallMain.h"
#include "tools/import/uImportExportForm.h"

namespace {
// These pointers are shared by every TShellCommandWindows object. They start as constant nullptr,
// set before any dynamic initialisation, so a section may register even from a static initialiser.
// Registering again replaces the earlier function, and registering nullptr switches the command
// off again.
TMailMessageWindow* (*MailWindowMaker)() = nullptr;
void (*NewMailOpener)(const TNewMailMessage&) = nullptr;
void (*NewBookmarkOpener)(const TNewBookmark&) = nullptr;
TTextViewerWindow* (*TextViewerMaker)() = nullptr;
bool (*StatisticsShower)(TObject*) = nullptr;
void (*TaxRatesDialog)(bool) = nullptr;
WideString (*ScratchpadPicker)() = nullptr;
}  // namespace

void RegisterTaxRatesDialog(void (*Show)(bool ShowHints)) { TaxRatesDialog = Show; }
void RegisterScratchpadPicker(WideString (*Show)()) { ScratchpadPicker = Show; }

void RegisterNewBookmarkEditor(void (*OpenNew)(const TNewBookmark& Bookmark)) { NewBookmarkOpener = OpenNew; }

void TShellCommandWindows::OpenNewBookmarkEditor(const TNewBookmark& Bookmark) {
  if (NewBookmarkOpener != nullptr) NewBookmarkOpener(Bookmark);
}

// Sets both pointers at once: passing nullptr for one of them clears an earlier registration of
// that one.
void RegisterNotesTextWindows(TTextViewerWindow* (*CreateViewer)(), bool (*ShowStatistics)(TObject* Editor)) {
  TextViewerMaker = CreateViewer;
  StatisticsShower = ShowStatistics;
}

TTextViewerWindow* TShellCommandWindows::CreateTextViewer() {
  return TextViewerMaker != nullptr ? TextViewerMaker() : nullptr;
}

bool TShellCommandWindows::EditItemHistory(std::vector<WideString>& Entries) {
  return EditItemHistoryAt(Entries, WideString());
}

// False means either that no list editor is registered or that the editor itself returned false;
// the caller can't tell the two apart.
bool TShellCommandWindows::EditItemHistoryAt(std::vector<WideString>& Entries, const WideString& Current) {
  TListEditorRoutine editor = RegisteredListEditor();
  return editor != nullptr && editor(Entries, Current);
}

Integer TShellCommandWindows::ShowCategoriesEditor(const AnsiString& TableName, const WideString& Title,
                                                   bool UseColor, bool UseIcon) {
  TCategoriesEditorRoutine editor = RegisteredCategoriesEditor();
  return editor != nullptr ? editor(TableName, Title, UseColor, UseIcon) : 0;
}

bool TShellCommandWindows::ShowDocumentStatistics(TObject* Editor) {
  return StatisticsShower != nullptr && StatisticsShower(Editor);
}

void RegisterMailMessageWindows(TMailMessageWindow* (*Create)(), void (*OpenNew)(const TNewMailMessage& Message)) {
  MailWindowMaker = Create;
  NewMailOpener = OpenNew;
}

TMailMessageWindow* TShellCommandWindows::CreateMailMessageWindow() {
  return MailWindowMaker != nullptr ? MailWindowMaker() : nullptr;
}

void TShellCommandWindows::OpenNewMailMessage(const TNewMailMessage& Message) {
  if (NewMailOpener != nullptr) NewMailOpener(Message);
}

// HidePasswords has three states: nullptr leaves the request's own initial value in place, while a
// pointer to true or false stores 1 or 0.
void TShellCommandWindows::OpenItemEditor(TItemEditorKind Kind, Integer Id, const bool* HidePasswords) {
  TEditorRequest request;
  request.Kind = Kind;
  request.Id = Id;
  if (HidePasswords != nullptr) request.HidePasswords = *HidePasswords ? 1 : 0;
  OpenRegisteredEditor(request);
}

void TShellCommandWindows::OpenNewTaskEditor() {
  TEditorRequest request;
  request.Kind = ekTask;
  OpenRegisteredEditor(request);
}

std::vector<TItemEditorWindow*> TShellCommandWindows::ItemEditors() { return OpenItemEditorWindows(); }

bool TShellCommandWindows::OpenEditor(const TEditorRequest& Request) { return OpenRegisteredEditor(Request); }

void TShellCommandWindows::ShowManager(TManagerKind Kind) { ShowRegisteredManager(Kind); }

void TShellCommandWindows::OpenLinkedItemEditor(TLinkedEditorKind Kind, const TPendingLink& Link) {
  OpenRegisteredLinkedEditor(Kind, Link);
}

bool TShellCommandWindows::VaultHidesPasswords(bool& Hidden) { return VaultPasswordsHidden(Hidden); }

// SmallMain may be null when no MiniBar exists, hence the test before closing.
void TShellCommandWindows::CloseMiniBar() {
  if (SmallMain != nullptr) SmallMain->Close();
}

void TShellCommandWindows::ShowImportExportWizard(Integer Step, const WideString& ExportFile) {
  ShowImportExportStep(Step, ExportFile);
}

bool TShellCommandWindows::ShowImportExportStep(Integer Step, const WideString& FileName) {
  // The wizard's constructor takes *dm by reference, so without a data module nothing can be built
  // and false is returned.
  if (dm == nullptr) return false;
  auto wizard = std::make_unique<TImportExportForm>(dm, *dm);
  wizard->ShowStep(Step);
  if (!FileName.empty()) {
    // The test relies on the import steps lying together in the enumeration, from iesImportFile to
    // iesImportFinance inclusive. An import step added outside that range would have its path put
    // into the export box.
    if (Step >= iesImportFile && Step <= iesImportFinance)
      wizard->edFile->SetText(FileName);
    else
      wizard->edExportFile->SetText(FileName);
  }
  // The modal result is not looked at: true says that the wizard was shown, not that anything was
  // imported or exported.
  wizard->ShowModal();
  return true;
}

WideString TShellCommandWindows::ShowScratchpad() {
  return ScratchpadPicker != nullptr ? ScratchpadPicker() : WideString();
}

void TShellCommandWindows::ShowTaxRatesDialog(bool ShowHints) {
  if (TaxRatesDialog != nullptr) TaxRatesDialog(ShowHints);
}

void TShellCommandWindows::ShowAboutBox(const WideString& ProductLine) {
  auto box = std::make_unique<TAbout>(dm);
  box->Label1->SetCaption(ProductLine);
  // The box can be shown without a data module; the address is then simply not set.
  if (dm != nullptr) box->SetWebAddress(dm->MakerWebAddress);
  box->ShowModal();
}

std::unique_ptr<TSettingsDialog> TShellCommandWindows::CreateSettingsDialog(bool DatabaseAndUser) {
  auto form = std::make_unique<TSettingsForm>(dm, DatabaseAndUser);
  // SmallMain is looked up each time an alert is shown, not when the dialog is created, so a
  // MiniBar that comes or goes while the dialog lives is handled.
  form->ShowAlert = [](Integer Kind, const WideString& Text) {
    if (SmallMain != nullptr) SmallMain->ShowAlert(Kind, Text);
  };
  return form;
}

TToolbarCustomisation TShellCommandWindows::CustomizeToolbar(TSpTBXToolbar* Toolbar,
                                                             const std::vector<const char*>& Commands) {
  auto form = std::make_unique<TCustomizeTBForm>(dm);
  form->SetCommands(Commands);
  form->LoadToolbar(Toolbar);
  // The edited layout reaches the toolbar only after OK. Any other way of closing returns
  // tcCancelled before ApplyToToolbar runs.
  if (form->ShowModal() != mrOk) return tcCancelled;
  form->ApplyToToolbar(Toolbar);
  // The given toolbar has been changed in both cases; tcAppliedToAll only reports the user's wish
  // to the caller, and no other toolbar is touched here.
  return form->ApplyToAll() ? tcAppliedToAll : tcApplied;
}
