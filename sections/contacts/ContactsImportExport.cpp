// The contacts window's file commands: contacts imported from a CSV,
// tab-delimited or vCard file into the folder shown, and the selected
// contacts written to a vCard file.
#include <exception>
#include <memory>

#include "datamodule/CSVImportWindow.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Dialogs.h"
#include "sections/contacts/ContactVCardFileImport.h"

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "sections/contacts/ContactVCardWriter.h"
#include "sections/contacts/uContactsForm.h"

// Creates the actions that BuildImportExportItems puts into the File menu, so it has to run first.
void TContactsForm::BuildImportExportActions() {
  // No such mail program on this platform to drive: hidden, they do nothing.
  auto absent = [](TAction& A) {
    A.SetEnabled(false);
    A.SetVisible(false);
  };
  actImportFromOutlook = NewAction("actImportFromOutlook", u"Import From Outlook...", {}, absent);
  actImportFromOutlook->SetHint(u"Import Contacts From Outlook into Current folder");
  actExportContactDetails = NewAction("actExportContactDetails", u"Export Contacts to Outlook...", {}, absent);
  actExportContactComments = NewAction("actExportContactComments", u"Export Contact Comments", {}, absent);
  // The same function serves as the update callback, but it is also applied at once, so the items
  // are hidden from the start and not only after the first update.
  for (TAction* a : {actImportFromOutlook, actExportContactDetails, actExportContactComments}) absent(*a);
  // Always comma-separated, UTF-8.
  actExportContactsList = NewAction("actExportContactsList", u"Export Contacts List", [this] {
    if (dm != nullptr) dm->ExportTreeAsCSV(vstContactsList, WideString(), 1);
  });
}

// The import and the vCard export are plain items with click handlers; the others take their
// caption, state and visibility from their actions, so the Outlook entries are added but stay
// hidden.
void TContactsForm::BuildImportExportItems() {
  SpTBXItem75 = new TSpTBXItem(this);
  SpTBXItem75->SetName("SpTBXItem75");
  SpTBXItem75->SetCaption(u"Import from File...");
  SpTBXItem75->OnClick = [this](TObject*) { SpTBXItem75Click(); };
  smFile->Add(SpTBXItem75);
  SpTBXItem76 = new TSpTBXItem(this);
  SpTBXItem76->SetName("SpTBXItem76");
  SpTBXItem76->SetCaption(u"Export Contact to vCard file...");
  SpTBXItem76->OnClick = [this](TObject*) { ExportVCard(); };
  smFile->Add(SpTBXItem76);
  for (TAction* a : {actExportContactsList, actImportFromOutlook, actExportContactDetails, actExportContactComments}) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(a);
    smFile->Add(i);
  }
}

void TContactsForm::ExportVCard() {
  if (dm == nullptr || dm->Dialogs == nullptr || vstContactsTree->FocusedNode() == nullptr ||
      vstContactsList->SelectedCount() == 0)
    return;
  Tdm& d = *dm;
  TSaveFileDialog dialog;
  dialog.Title = u"Save as vCard File";
  dialog.DefaultExtension = u"vcf";
  dialog.Filter = u"vCard files (*.vcf)|*.vcf";
  WideString fileName;
  // False means the user cancelled, and nothing has been touched yet.
  if (!d.Dialogs->AskSaveFile(dialog, fileName)) return;
  // The cursor is reset by hand on both ways out below, so any further return added in between has
  // to reset it too.
  d.Dialogs->SetBusyCursor(true);
  try {
    // The cards are collected in memory and written only after the last row was read. An error
    // while reading therefore leaves an existing file of that name as it was.
    TContactVCardWriter writer;
    TPlixDBTable& contacts = d.Table("Contacts");
    // Rows gone meanwhile are left out.
    for (TVirtualNode* n = vstContactsList->GetFirstSelected(); n != nullptr; n = vstContactsList->GetNextSelected(n))
      if (const TContactRow* row = Row(n);
          row != nullptr && row->Id > 0 && contacts.Locate("id", Variant(row->Id), {}))
        writer.Add(TContactVCardFields::FromRow(contacts));
    writer.SaveToFile(UTF8Encode(fileName));
  } catch (const std::exception& error) {
    // Reset before the message, so the user does not answer it under a busy cursor.
    d.Dialogs->SetBusyCursor(false);
    d.Dialogs->ShowMessage(TDataModuleMessage::Error,
                           u"The vCard file " + fileName + u" could not be written: " + UTF8Decode(error.what()));
    return;
  }
  d.Dialogs->SetBusyCursor(false);
}

void TContactsForm::SpTBXItem75Click() {
  if (dm == nullptr) return;
  Tdm& d = *dm;
  // Imported contacts go into the contact folder used last; 0 or less means there is none, and the
  // command ends before asking for a file.
  const Integer folder = d.DatabaseState.LastContactFolderId;
  if (folder <= 0 || !d.Table("Contacts").GetActive()) return;
  TOpenDialog dialog(nullptr);
  dialog.SetTitle(u"Vellumix  - Import Contacts from File");
  dialog.SetFilter(
      u"Comma Separated Values files(*.csv)|*.csv|Tab Delimited Values files (*.csv)|*.csv|vCard files "
      u"(*.vcf)|*.vcf");
  // The index counts from 1 and follows the filter text above: 1 is comma-separated, 2
  // tab-delimited, 3 vCard. The tests below depend on that order, since both text kinds use the
  // extension csv.
  dialog.SetFilterIndex(1);
  dialog.SetInitialDir(d.Settings.LastImportTextPath);
  if (!dialog.Execute()) return;
  // Folder and filter are remembered before the import starts, so they are kept even if it fails.
  d.Settings.LastImportTextPath = UTF8Decode(ExtractFilePath(UTF8Encode(dialog.FileName())));
  d.Settings.LastImportFilterIndex = dialog.FilterIndex();
  // Draws the window at once where the dialog covered it, before the import keeps the thread busy.
  Repaint();
  if (dialog.FilterIndex() == 3) {
    try {
      TContactVCardFileImport::ImportFile(d.Table("Contacts"), dialog.FileName(), folder, Now());
    } catch (const std::exception& error) {
      if (d.Dialogs != nullptr) d.Dialogs->ShowMessage(TDataModuleMessage::Error, UTF8Decode(error.what()));
    }
    // Also after an error, so the list shows whatever is in the table by then.
    ReloadCurrentFolder();
    return;
  }
  if (!d.CSVImportWindowFactory) return;
  std::unique_ptr<TCSVImportWindow> window = d.CSVImportWindowFactory();
  if (window == nullptr) return;
  // Only the tab has to be set; for comma-separated files the window keeps its own delimiter.
  if (dialog.FilterIndex() == 2) window->SetDelimiter(u"\t");
  // The fields have to be added before BuildFieldMenu, which makes the menu from them.
  for (const TContactImportField& field : TContactImportFields::All())
    window->AddField(field.Column, field.Caption);
  window->BuildFieldMenu();
  window->SetTarget(d.Table("Contacts"), dialog.FileName(), folder, WideString());
  // Nothing is reloaded when the window reports that no import took place.
  if (window->Execute()) ReloadCurrentFolder();
}
