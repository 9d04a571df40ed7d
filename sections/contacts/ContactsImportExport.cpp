// The contacts window's file commands: the selected contacts written to a
// vCard file.
#include <exception>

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

void TContactsForm::BuildImportExportItems() {
  SpTBXItem76 = new TSpTBXItem(this);
  SpTBXItem76->SetName("SpTBXItem76");
  SpTBXItem76->SetCaption(u"Export Contact to vCard file...");
  SpTBXItem76->OnClick = [this](TObject*) { ExportVCard(); };
  smFile->Add(SpTBXItem76);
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
  if (!d.Dialogs->AskSaveFile(dialog, fileName)) return;
  d.Dialogs->SetBusyCursor(true);
  try {
    TContactVCardWriter writer;
    TPlixDBTable& contacts = d.Table("Contacts");
    // Rows gone meanwhile are left out.
    for (TVirtualNode* n = vstContactsList->GetFirstSelected(); n != nullptr; n = vstContactsList->GetNextSelected(n))
      if (const TContactRow* row = Row(n);
          row != nullptr && row->Id > 0 && contacts.Locate("id", Variant(row->Id), {}))
        writer.Add(TContactVCardFields::FromRow(contacts));
    writer.SaveToFile(UTF8Encode(fileName));
  } catch (const std::exception& error) {
    d.Dialogs->SetBusyCursor(false);
    d.Dialogs->ShowMessage(TDataModuleMessage::Error,
                           u"The vCard file " + fileName + u" could not be written: " + UTF8Decode(error.what()));
    return;
  }
  d.Dialogs->SetBusyCursor(false);
}
