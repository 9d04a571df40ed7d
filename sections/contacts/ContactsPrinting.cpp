// The contacts window's print commands: the list as a table, the selected
// contacts' cards or comments one contact a page, and the address labels and
// letters window. All go through the data module, which hands the document
// to the print preview.
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PrintOnePerPage.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/richview/RichView.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "sections/contacts/uContactsForm.h"
#include "sections/notes/uNoteEditForm.h"

// Registers the commands that BuildPrintItems later looks up by name. The last argument passed on
// is 0 for the preview commands and 1 for the print commands; a null Hint leaves the action's hint
// unset.
void TContactsForm::BuildPrintActions() {
  auto action = [this](const char* Name, const char16_t* Caption, const char16_t* Hint, std::function<void()> Run) {
    TAction* a = NewAction(Name, Caption, std::move(Run));
    if (Hint != nullptr) a->SetHint(Hint);
    return a;
  };
  action("actPrintPreviewContactsList", u"Contacts List", u"Print Preview Contacts List", [this] {
    if (dm != nullptr) dm->PrintTreeView(vstContactsList, 0);
  });
  action("actPrintContactsList", u"Contacts List", u"Print Contacts List", [this] {
    if (dm != nullptr) dm->PrintTreeView(vstContactsList, 1);
  });
  action("actPrintPreviewContactDetails", u"Contact Details", nullptr, [this] { PrintRecordViews(0, 0); });
  action("actPrintContactDetails", u"Contact Details", nullptr, [this] { PrintRecordViews(0, 1); });
  action("actPrintPreviewContactComments", u"Contact Comments", nullptr, [this] { PrintRecordViews(1, 0); });
  action("actPrintContactComments", u"Contact Comments", nullptr, [this] { PrintRecordViews(1, 1); });
  action("actPrintAddressLabels", u"Address Labels and Letters", nullptr, [] {
    if (dm != nullptr) dm->PrintAddressLabels();
  });
}

// Matches the names against Actions, so BuildPrintActions has to have run first. A name that no
// action carries adds no item and raises no error, so renaming an action means changing it here
// too.
void TContactsForm::BuildPrintItems() {
  auto submenu = [this](const char* Name, const char16_t* Caption, std::initializer_list<const char*> Names) {
    auto* menu = new TSpTBXSubmenuItem(this);
    menu->SetName(Name);
    menu->SetCaption(Caption);
    smFile->Add(menu);
    for (const char* name : Names)
      for (TAction* a : Actions)
        if (a->Name() == name) {
          auto* i = new TSpTBXItem(this);
          i->SetAction(a);
          menu->Add(i);
        }
  };
  submenu("smContactsPrintPreview", u"Print Preview",
          {"actPrintPreviewContactsList", "actPrintPreviewContactDetails", "actPrintPreviewContactComments"});
  submenu("smContactsPrint", u"Print",
          {"actPrintContactsList", "actPrintContactDetails", "actPrintContactComments", "actPrintAddressLabels"});
}

// Tab 0 prints the contact card and Tab 1 the comments. Nothing happens without a data module or a
// selected row.
void TContactsForm::PrintRecordViews(Integer Tab, Integer Mode) {
  if (dm == nullptr || vstContactsList->SelectedCount() == 0) return;
  // The record card shows the tab it prints, and stays there.
  for (Integer p = 0; p < RecordTabs->AdvTabs()->Count(); ++p)
    if (RecordTabs->ItemOfPosition(p) == Tab) RecordTabs->SetTabIndex(p);
  // If setting the tab index did not bring RecordTabIndex to Tab, the change handler is run
  // directly, since the view printed below has to be the one on show.
  if (RecordTabIndex != Tab) RecordTabsChange(RecordTabs->TabIndex());
  TCustomRichView* view = Tab == 0 ? static_cast<TCustomRichView*>(rveContact)
                                   : (NotesPane != nullptr ? NotesPane->rve : nullptr);
  if (view == nullptr) return;
  // The ids are collected before printing starts, because the callback changes the record on show
  // for each contact.
  std::vector<Integer> ids;
  for (TContactRow* row : SelectedRows()) ids.push_back(row->Id);
  // One view serves the whole print: the inner callback loads the next contact into it before its
  // page is made. ids is captured by reference, so RunPrint must call back before this method
  // returns.
  dm->RunPrint(Mode, [this, view, &ids](TPrintPreviewHost& Preview) {
    AddRecordsOnePerPage(Preview, *view, ids, [this](Integer Id) {
      ShowRecordDetails(Id);
      return true;
    });
  });
}
