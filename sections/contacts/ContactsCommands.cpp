// The contacts window's commands on contacts: delete, move, link, card
// colour, flag markers, the Dial, Mail and Launch URL drop-downs and files
// dropped as links. Adding and editing go to the data module's commands.
#include <exception>
#include <functional>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/cgCellObject.h"
#include "controls/plixContactGrid.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CommandFocus.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/gr32/Color32.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/contacts/ContactColumns.h"
#include "sections/contacts/ContactFolderTypes.h"
#include "sections/contacts/uContactsForm.h"

namespace {

// Checked twice: when the flag menu is built, and again in CreateFlagMarker before a marker is
// stored.
constexpr Integer ContactsRightAddFlagMarkers = 58;
// An exclusive limit: a dropped name of 249 characters is linked, one of 250 is left out.
constexpr Integer ContactsLongestDroppedName = 250;

// Does nothing without a data module or its dialogs, so the error handlers below can call it
// without testing for them.
void SayContacts(const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(TDataModuleMessage::Error, Text);
}

}  // namespace

// Each command gets a handler and, where it depends on the focus or the selection, a second
// callback that sets its enabled state. The handlers repeat the conditions they rely on.
void TContactsForm::BuildContactCommands() {
  actDeleteContact = NewAction("actDeleteContact", u"Delete Contact", [this] { actDeleteContactExecute(); },
                               [this](TAction& A) {
                                 // Del typed in an edit box is the box's, and in the
                                 // navigator the folder's.
                                 A.SetEnabled(vstContactsList->FocusedNode() != nullptr && !EditBoxHasFocus() &&
                                              (Screen == nullptr || Screen->ActiveControl() != vstContactsTree));
                               });
  actDeleteContact->SetShortCut(0x2E);  // Del
  actMoveContacts = NewAction("actMoveContacts", u"Move to...", [this] { actMoveContactsExecute(); },
                              [this](TAction& A) { A.SetEnabled(vstContactsList->SelectedCount() > 0); });
  actMoveContacts->SetShortCut(ShortCut('M', scCtrl));
  actCreateLinkTo = NewAction("actCreateLinkTo", u"Link to...", [this] { actCreateLinkToExecute(); },
                              [this](TAction& A) {
                                // The link starts from CurrentContactID and not from the focused
                                // row, so both have to be present. An id of 0 passes this test;
                                // only negative ids mean no contact.
                                A.SetEnabled(vstContactsList->FocusedNode() != nullptr && dm != nullptr &&
                                             dm->DatabaseState.CurrentContactID >= 0);
                              });
  actCreateLinkTo->SetShortCut(ShortCut('L', scCtrl));
  actChangeColorOfContact =
      NewAction("actChangeColorOfContact", u"Change Contacts Card Color...", [this] { actChangeColorOfContactExecute(); },
                [this](TAction& A) { A.SetEnabled(vstContactsList->SelectedCount() > 0); });
  // Their menu items open the list toolbar's drop-downs; they run nothing.
  actLaunchURL = NewAction("actLaunchURL", u"Launch URL", {});
  actSendMailToContacts = NewAction("actSendMailToContacts", u"Send Mail", {});
  actDialPhone = NewAction("actDialPhone", u"Dial Telephone", {});
}

// Hangs the commands into the list toolbar, the contacts menu and the popup of the two contact
// views. The actions must have been created before, because the items take their pointers here and
// a later assignment to the members would not reach them.
void TContactsForm::BuildContactCommandItems() {
  auto add = [this](TTBCustomItem* Parent, TAction* Action) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(Action);
    Parent->Add(i);
    return i;
  };
  // Takes a pointer to a member of LinkMenus instead of a list, so that each opening reads the
  // list as it is then. A list bound here would show the contact that was current while the menus
  // were built.
  auto dropDown = [this](const char* Name, const char16_t* Caption,
                         const std::vector<TContactLinkItem> TContactLinkMenus::*Items,
                         void (TContactsForm::*Click)(const WideString&)) {
    auto* s = new TSpTBXSubmenuItem(this);
    if (Name != nullptr) s->SetName(Name);
    s->SetCaption(Caption);
    s->OnPopup = [this, s, Items, Click](TObject*) { FillLinkDropDown(s, LinkMenus.*Items, Click); };
    return s;
  };
  // Dial, Mail and Launch URL on the toolbar, refilled with every card.
  TBXSubmenuItem8 = dropDown("TBXSubmenuItem8", u"Dial", &TContactLinkMenus::Dial, &TContactsForm::cDialNumberClick);
  TBXSubmenuItem9 = dropDown("TBXSubmenuItem9", u"Mail", &TContactLinkMenus::Mail, &TContactsForm::cLaunchMailClick);
  TBXSubmenuItem11 =
      dropDown("TBXSubmenuItem11", u"Launch URL", &TContactLinkMenus::Urls, &TContactsForm::cLaunchURLClick);
  for (TSpTBXSubmenuItem* s : {TBXSubmenuItem8, TBXSubmenuItem9, TBXSubmenuItem11}) tbContactsList->Items()->Add(s);

  TBXSubmenuItem31->SetHint(u"Flag/Mark the Selected Contact as...");
  // Splits the button in two: the arrow opens the menu through OnPopup, while a click on the
  // button itself applies the marker in its Tag again through OnClick.
  TBXSubmenuItem31->SetDropdownCombo(true);
  TBXSubmenuItem31->OnPopup = [this](TObject*) { TBXSubmenuItem31Popup(); };
  TBXSubmenuItem31->OnClick = [this](TObject*) { TBXSubmenuItem31Click(); };
  if (dm != nullptr) TBXSubmenuItem31->SetSubMenuImages(dm->ImageListFlagMarkers);

  // Adds a submenu with the data module's actions for adding linked items. Actions that are null
  // are skipped, which is also how the password entry is left out: its place in the list holds
  // nullptr, and the order of the others stays the same. Without a data module the submenu is
  // added empty.
  auto linked = [this](TTBCustomItem* Parent, const char* Name, bool WithPassword) {
    auto* s = new TSpTBXSubmenuItem(this);
    s->SetName(Name);
    s->SetCaption(u"Add Other Linked Item");
    Parent->Add(s);
    if (dm == nullptr) return;
    for (TAction* a : {dm->actAddLinkedNote, dm->actAddLinkedContact, dm->actAddLinkedAppointment,
                       dm->actAddLinkedTask, dm->actAddLinkedMail, dm->actAddLinkedBookmark,
                       WithPassword ? dm->actAddLinkedPassword : nullptr, dm->actAddLinkedJournal,
                       dm->actAddLinkedNoteboard, dm->actAddLinkedResource, dm->actAddLinkedTransaction,
                       dm->actAddLinkedFile, dm->actAddLinkedLocalFolder})
      if (a != nullptr) {
        auto* i = new TSpTBXItem(this);
        i->SetAction(a);
        s->Add(i);
      }
  };
  linked(tbContactsList->Items(), "smContactsAddLinkedTb", true);

  // The "&Contacts" menu: the drop-downs again, under the actions' captions.
  if (auto* contacts = dynamic_cast<TTBCustomItem*>(FindComponent("smContactsCommands"))) {
    // These three get names of their own, since TBXSubmenuItem8, 9 and 11 are taken by the
    // toolbar's drop-downs; all of them read the same LinkMenus.
    contacts->Add(dropDown("smContactsLaunchURL", u"Launch URL", &TContactLinkMenus::Urls,
                           &TContactsForm::cLaunchURLClick));
    contacts->Add(dropDown("smContactsSendMail", u"Send Mail", &TContactLinkMenus::Mail,
                           &TContactsForm::cLaunchMailClick));
    contacts->Add(dropDown("smContactsDialPhone", u"Dial Telephone", &TContactLinkMenus::Dial,
                           &TContactsForm::cDialNumberClick));
  }

  pmContactsList = new TSpTBXPopupMenu(this);
  pmContactsList->SetName("pmContactsList");
  TTBCustomItem* pm = pmContactsList->Items();
  for (TAction* a : {actAddContact, actEditContact, actDeleteContact, actMoveContacts, actCreateLinkTo,
                     actChangeColorOfContact})
    add(pm, a);
  auto* flag = new TSpTBXSubmenuItem(this);
  flag->SetName("smContactsListFlag");
  flag->SetCaption(u"Flag Marker");
  if (dm != nullptr) flag->SetSubMenuImages(dm->ImageListFlagMarkers);
  // Filled at each opening, like the toolbar's flag button, so markers added or renamed since the
  // last time appear.
  flag->OnPopup = [this, flag](TObject*) { FillFlagMenu(flag); };
  pm->Add(flag);
  pm->Add(dropDown("smContactsListLaunchURL", u"Launch URL", &TContactLinkMenus::Urls,
                   &TContactsForm::cLaunchURLClick));
  pm->Add(dropDown("smContactsListSendMail", u"Send Mail", &TContactLinkMenus::Mail,
                   &TContactsForm::cLaunchMailClick));
  pm->Add(dropDown("smContactsListDialPhone", u"Dial Telephone", &TContactLinkMenus::Dial,
                   &TContactsForm::cDialNumberClick));
  linked(pm, "smContactsAddLinkedPm", false);
  // One popup serves the list and the card grid. Its commands read the focus and selection of
  // vstContactsList, so in the card grid too they act on what the list has selected.
  vstContactsList->SetPopupMenu(pmContactsList);
  CardGrid->SetPopupMenu(pmContactsList);
}

// ---- drop-downs -------------------------------------------------------------------

void TContactsForm::RefillLinkMenus(const TPlixDBTable* PositionedRow) {
  // No row means no contact to show: all three lists are emptied, so that no number or address of
  // the previous contact can still be dialled or opened.
  if (PositionedRow == nullptr) {
    LinkMenus = {};
  } else {
    // A column the table lacks counts as an empty list instead of raising an error.
    auto list = [PositionedRow](const char* Column) {
      return PositionedRow->FieldExists(Column) ? PositionedRow->GetWideMemo(Column) : WideString();
    };
    LinkMenus = TContactLinkMenus::FromLists(list("TelephoneNumbers"), list("EmailAddresses"), list("URLs"));
  }
  // Only the toolbar's drop-downs are filled here. Those in the contacts menu and the popup fill
  // themselves from LinkMenus when they open.
  FillLinkDropDown(TBXSubmenuItem8, LinkMenus.Dial, &TContactsForm::cDialNumberClick);
  FillLinkDropDown(TBXSubmenuItem9, LinkMenus.Mail, &TContactsForm::cLaunchMailClick);
  FillLinkDropDown(TBXSubmenuItem11, LinkMenus.Urls, &TContactsForm::cLaunchURLClick);
}

// Rebuilds the drop-down from nothing, one item per entry, and binds each item to the given click
// method. A null menu is skipped.
void TContactsForm::FillLinkDropDown(TTBCustomItem* Menu, const std::vector<TContactLinkItem>& Items,
                                     void (TContactsForm::*Click)(const WideString&)) {
  if (Menu == nullptr) return;
  Menu->Clear();
  for (const TContactLinkItem& entry : Items) {
    auto* i = new TSpTBXItem(this);
    i->SetCaption(entry.Caption);
    i->SetHint(entry.Hint);
    i->SetOptions(i->Options() + TTBItemOptions{tboShowHint});
    // The hint holds the full value that is dialled or opened; the caption is only what the menu
    // shows. The handler keeps its own copy because Items refers to LinkMenus, which is replaced
    // with the next contact while the menu items can still exist.
    const WideString value = entry.Hint;
    i->OnClick = [this, Click, value](TObject*) { (this->*Click)(value); };
    Menu->Add(i);
  }
}

void TContactsForm::cDialNumberClick(const WideString& Number) {
  if (dm != nullptr && dm->LinkServices != nullptr && !Number.empty())
    dm->LinkServices->DialPhoneNumber(UTF8Encode(Number));
}

void TContactsForm::cLaunchURLClick(const WideString& Url) {
  if (dm == nullptr || Url.empty()) return;
  const AnsiString text = UTF8Encode(Url);
  // The data module gets the first try. Only when it reports that it did not take the link does
  // the browser window get the same text.
  if (!dm->ExecuteLinkURL(text, 1001) && dm->LinkServices != nullptr)
    dm->LinkServices->OpenURLInBrowserWindow(text, 1001);
}

// Mail takes the same path as a web link, once MailTarget has made a link target of the address.
void TContactsForm::cLaunchMailClick(const WideString& Address) {
  if (!Address.empty()) cLaunchURLClick(TContactLinkMenus::MailTarget(Address));
}

// ---- rows ---------------------------------------------------------------------------

std::vector<TContactRow*> TContactsForm::SelectedRows() const {
  // Collects the selected rows in list order and leaves out those without a positive id, which
  // have no record to change. The pointers are borrowed from the list, so they must not be kept
  // over a reload of it.
  std::vector<TContactRow*> rows;
  for (TVirtualNode* n = vstContactsList->GetFirstSelected(); n != nullptr; n = vstContactsList->GetNextSelected(n))
    if (TContactRow* row = Row(n); row != nullptr && row->Id > 0) rows.push_back(row);
  return rows;
}

// Changes the selected contacts in two steps: Write sets the columns of each record inside one
// transaction, and after the commit Apply brings the rows on screen in line. It is all or nothing:
// if the third of three records cannot be posted, the first two are rolled back as well and no row
// changes its look. Callers must have tested dm.
bool TContactsForm::WriteSelectedRows(const std::function<void(TPlixDBTable&)>& Write,
                                      const std::function<void(TContactRow&)>& Apply) {
  TPlixDBTable& contacts = dm->Table("Contacts");
  std::vector<TContactRow*> written;
  try {
    dm->StartTransaction();
    for (TContactRow* row : SelectedRows()) {
      // A contact deleted meanwhile is passed over. It does not enter the written list either, so
      // its row on screen stays as it was.
      if (!contacts.Locate("id", Variant(row->Id), {})) continue;
      contacts.Edit();
      try {
        Write(contacts);
        contacts.Post();
      } catch (...) {
        // Takes the table out of edit mode before the error travels on to the rollback; otherwise
        // the half-made change would still be pending in the table.
        contacts.Cancel();
        throw;
      }
      written.push_back(row);
    }
    dm->CommitTransaction();
  } catch (const std::exception& error) {
    dm->RollbackTransaction();
    SayContacts(u"The contacts could not be changed: " + UTF8Decode(error.what()));
    return false;
  }
  // Only what was stored shows.
  for (TContactRow* row : written) Apply(*row);
  // Apply only changes the row objects, so both views have to be told to draw them again.
  vstContactsList->Invalidate();
  CardGrid->UpdateView();
  return true;
}

// Removes what refers to the given contacts from outside their own rows. It opens no transaction
// itself; actDeleteContactExecute calls it inside the one that deletes the rows, so both succeed
// or fail together.
void TContactsForm::DeleteContactLinksAndPostings(const std::vector<Integer>& Ids) {
  if (Ids.empty()) return;
  TPlixDBQuery work(&dm->VxOrg());
  work.SetDatabaseName(dm->VxOrg().DatabaseName());
  // A contact can stand at either end of a link, so both ends are compared. The type is compared
  // along with the id because links also join items of other kinds, whose ids may be the same
  // number.
  work.GetSQL().SetText(
      u"DELETE FROM Links WHERE ((FromId = :Id1) AND (FromIdType = :Kind1)) OR ((ToId = :Id2) AND (ToIdType = "
      u":Kind2));");
  // The statement is set once and only its parameters change per contact. Both pairs carry the
  // same values, one for each end of the link.
  for (const Integer id : Ids) {
    work.ParamByName("Id1")->SetAsInteger(id);
    work.ParamByName("Kind1")->SetAsInteger(ContactItemType);
    work.ParamByName("Id2")->SetAsInteger(id);
    work.ParamByName("Kind2")->SetAsInteger(ContactItemType);
    work.ExecSQL();
  }
  // The hook is optional; without it only the links are removed.
  if (dm->Hooks.DeleteRecordPostings)
    for (const Integer id : Ids) dm->Hooks.DeleteRecordPostings("Contacts", id);
}

// ---- delete, move, link, colour ---------------------------------------------------

void TContactsForm::actDeleteContactExecute() {
  if (dm == nullptr || vstContactsTree->FocusedNode() == nullptr || vstContactsList->SelectedCount() == 0) return;
  Tdm& d = *dm;
  std::vector<TContactDeleteRow> rows;
  // Walks all rows and not just the selected ones, because the plan also chooses which contact
  // becomes current afterwards and needs the neighbours for that. A node without row data takes
  // part with id 0.
  for (TVirtualNode* n = vstContactsList->GetFirst(); n != nullptr; n = vstContactsList->GetNext(n)) {
    const TContactRow* row = Row(n);
    rows.push_back({row != nullptr ? row->Id : 0, vstContactsList->Selected(n)});
  }
  const TContactDeletePlan plan = TContactDeletePlan::Make(rows);
  if (d.Settings.ConfirmDeleteItem) {
    // With confirmation switched on but no dialogs to ask through, nothing is deleted.
    if (d.Dialogs == nullptr) return;
    bool showAgain = true;
    const Integer answer =
        d.Dialogs->AskOnce(TDataModuleMessage::Warning, plan.Question, {u"&Delete", u"Do &Not Delete"}, showAgain);
    // Stored before the answer is looked at, so the choice not to be asked again is kept even when
    // the user declines this deletion.
    d.Settings.ConfirmDeleteItem = showAgain;
    if (answer != mrFirstButton) return;
  }
  if (plan.NextCurrentId > 0) d.DatabaseState.CurrentContactID = plan.NextCurrentId;
  // The rows, their links and their index postings go together.
  try {
    RunInOneTransaction(d.VxOrg(), [&] {
      TPlixDBTable& contacts = d.Table("Contacts");
      for (const Integer id : plan.Ids) contacts.LocateAndDelete("id", Variant(id), {});
      DeleteContactLinksAndPostings(plan.Ids);
    });
  } catch (const std::exception& error) {
    SayContacts(u"The contacts could not be deleted: " + UTF8Decode(error.what()));
  }
  // Runs after a failure too, so the window shows what the database really holds.
  d.RefreshNavigationTree(vstContactsTree, vstContactsTree->FocusedNode());
}

void TContactsForm::actMoveContactsExecute() {
  if (dm == nullptr || vstContactsList->FocusedNode() == nullptr || vstContactsTree->FocusedNode() == nullptr) return;
  Tdm& d = *dm;
  // A negative result means that no folder was chosen.
  const Integer folder = d.ChooseFolder(ContactsTopType, ContactsFolderType, -1);
  if (folder < 0) return;
  TPlixDBTable& contacts = d.Table("Contacts");
  // Each contact is posted on its own, unlike in WriteSelectedRows. If the third of five fails,
  // the loop stops: the first two stay in the new folder and the last three in the old one. The
  // refresh below then shows that state.
  for (const TContactRow* row : SelectedRows()) {
    if (!contacts.Locate("id", Variant(row->Id), {})) continue;
    try {
      contacts.Edit();
      contacts.SetInteger("Folder", folder);
      contacts.Post();
    } catch (const std::exception& error) {
      contacts.Cancel();
      SayContacts(u"The contact could not be moved: " + UTF8Decode(error.what()));
      break;
    }
  }
  // The setting decides whether the window follows the contacts into the chosen folder or stays on
  // the current one and reloads it.
  if (d.Settings.FocuseDestinationFolderAfterDD)
    d.SelectRootNodeById(vstContactsTree, folder);
  else
    d.RefreshNavigationTree(vstContactsTree, vstContactsTree->FocusedNode());
  vstContactsTree->Invalidate();
}

void TContactsForm::actCreateLinkToExecute() {
  if (dm == nullptr || !dm->Table("Folders").GetActive() || vstContactsTree->FocusedNode() == nullptr) return;
  const Integer id = dm->DatabaseState.CurrentContactID;
  // The link lists are refreshed only when a link was really added, not when the choice was
  // cancelled.
  if (id >= 0 && dm->ChooseAndAddLink(ContactItemType, id)) dm->RefreshLinkLists();
}

void TContactsForm::actChangeColorOfContactExecute() {
  if (dm == nullptr || !dm->Table("Folders").GetActive() || dm->cd == nullptr) return;
  // The focused contact only supplies the colour the dialog starts with; the chosen one goes to
  // every selected contact. Without a focused row the dialog starts with the window colour, and
  // for a row without a record it keeps the colour it had.
  const TContactRow* focused = Row(vstContactsList->FocusedNode());
  if (focused == nullptr)
    dm->cd->SetColor(ThemeWindow);
  else if (focused->Id > 0)
    dm->cd->SetColor(static_cast<TColor>(focused->Color));
  if (!dm->cd->Execute()) return;
  const TColor colour = dm->cd->Color();
  WriteSelectedRows([colour](TPlixDBTable& T) { T.SetInteger("flag5", static_cast<Integer>(colour)); },
                    [colour](TContactRow& R) {
                      R.Color = static_cast<Integer>(colour);
                      // For 0 and clNone, as for a row without a card, only the stored number
                      // changes and the card's colours are left alone.
                      if (R.Card == nullptr || colour == 0 || colour == clNone) return;
                      // ColorToRGB comes first because a system colour is an index and not a mix
                      // of red, green and blue that could be darkened. Header and frame get the
                      // darker shade, so they stand out from the body.
                      const TColor darker = ShiftColor(ColorToRGB(colour), -32);
                      R.Card->HeaderColor = Color32(darker);
                      R.Card->FrameColor = Color32(darker);
                      R.Card->BodyColor = Color32(colour);
                    });
}

// ---- flag markers -----------------------------------------------------------------

void TContactsForm::TBXSubmenuItem31Popup() {
  FillFlagMenu(TBXSubmenuItem31);
  // From now on a click on the button itself may apply a marker; TBXSubmenuItem31Click ignores
  // clicks before this.
  FFlagMenuBuilt = true;
}

// Rebuilds a flag menu from the FlagMarkers table, for the toolbar button as well as for the
// popup's submenu. Both take the default entry from the Tag of TBXSubmenuItem31, so they point out
// the same marker whichever menu is opened.
void TContactsForm::FillFlagMenu(TTBCustomItem* Menu) {
  Menu->Clear();
  if (dm == nullptr) return;
  std::vector<TFlagMarkerEntry> markers;
  // Without a connection the marker list stays empty and the menu is built from the remaining
  // entries.
  if (dm->VxOrg().GetConnected()) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT * FROM FlagMarkers ORDER BY Position;");
    query.Open();
    for (query.First(); !query.GetEof(); query.Next())
      markers.push_back({query.GetInteger("id"), query.GetWideString("Name"), query.GetInteger("ShowOnHomePage") != 0});
  }
  const auto items = TContactFlagMenu::Items(markers, HasRight(ContactsRightAddFlagMarkers),
                                             static_cast<Integer>(TBXSubmenuItem31->Tag()),
                                             [](Integer Id) { return dm->GetFlagImageIndex(Id); });
  for (const TContactFlagMenu::TItem& entry : items) {
    switch (entry.Kind) {
      case TContactFlagMenu::fmkSeparator: Menu->Add(new TSpTBXSeparatorItem(this)); break;
      case TContactFlagMenu::fmkMarkersCommand: {
        auto* i = new TSpTBXItem(this);
        i->SetCaption(entry.Caption);
        i->OnClick = [](TObject*) {
          if (dm != nullptr && dm->actLaunchFlagMarkers != nullptr) dm->actLaunchFlagMarkers->Execute();
        };
        Menu->Add(i);
        break;
      }
      case TContactFlagMenu::fmkCreate: {
        auto* e = new TSpTBXEditItem(this);
        e->SetCaption(entry.Caption);
        e->SetEditCaption(TContactFlagMenu::CreateEditCaption);
        e->SetEditWidth(TContactFlagMenu::CreateEditWidth);
        e->SetHint(TContactFlagMenu::CreateHint);
        e->SetImageIndex(entry.ImageIndex);
        e->OnAcceptText = [this](TObject*, WideString& Text, bool& Accept) {
          // The text never stays in the edit.
          Accept = false;
          CreateFlagMarker(Text);
        };
        Menu->Add(e);
        break;
      }
      // Clearing and setting a flag share one path: the tag is the flag id given to
      // FlagMarkerClick, where 0 stands for no flag.
      case TContactFlagMenu::fmkClear:
      case TContactFlagMenu::fmkMarker: {
        auto* i = new TSpTBXItem(this);
        i->SetCaption(entry.Caption);
        i->SetTag(entry.Tag);
        i->SetImageIndex(entry.ImageIndex);
        if (entry.Default) i->SetOptions(i->Options() + TTBItemOptions{tboDefault});
        const Integer id = entry.Tag;
        i->OnClick = [this, id](TObject*) { FlagMarkerClick(id); };
        Menu->Add(i);
        break;
      }
      // No handler: choosing it closes the menu and changes nothing.
      case TContactFlagMenu::fmkCancel: {
        auto* i = new TSpTBXItem(this);
        i->SetCaption(entry.Caption);
        Menu->Add(i);
        break;
      }
    }
  }
}

void TContactsForm::FlagMarkerClick(Integer FlagId) {
  if (dm == nullptr || !dm->Table("Folders").GetActive() || vstContactsTree->FocusedNode() == nullptr) return;
  // A real marker also becomes the button's own, for the next plain click. Clearing leaves the
  // button alone: after marker 7 and then 0, the contact has no flag and the button still offers
  // 7.
  if (FlagId > 0) {
    FlagMarkerTag = FlagId;
    TBXSubmenuItem31->SetTag(FlagId);
    TBXSubmenuItem31->SetImageIndex(dm->GetFlagImageIndex(FlagId));
  }
  // For a marker this reads back the image just set on the button, so the row, its card and the
  // button show the same one. -1 means no image.
  const Integer image = FlagId == 0 ? -1 : TBXSubmenuItem31->ImageIndex();
  WriteSelectedRows([FlagId](TPlixDBTable& T) { T.SetInteger("flag1", FlagId); },
                    [FlagId, image](TContactRow& R) {
                      R.FlagId = FlagId;
                      // The cached name belongs to the old flag, so it is dropped and marked as
                      // not loaded.
                      R.FlagName.clear();
                      R.FlagNameLoaded = false;
                      R.FlagImageIndex = image;
                      if (R.Card != nullptr) R.Card->HeaderImageIndex2 = image;
                    });
}

void TContactsForm::CreateFlagMarker(const WideString& Text) {
  if (dm == nullptr || !HasRight(ContactsRightAddFlagMarkers)) return;
  // Stays at -1 unless a marker was added, and only a positive id goes on to FlagMarkerClick,
  // which puts the new marker on the selected contacts at once.
  Integer id = -1;
  try {
    id = dm->AddFlagMarker(Text);
  } catch (const std::exception& error) {
    SayContacts(u"The flag marker could not be created: " + UTF8Decode(error.what()));
    return;
  }
  // The data module keeps it as the marker created last.
  if (id > 0) FlagMarkerClick(dm->PendingFlagId);
}

// Repeats the last marker without opening the menu. It does nothing until the menu has been opened
// once and the button carries a positive id.
void TContactsForm::TBXSubmenuItem31Click() {
  if (FFlagMenuBuilt && TBXSubmenuItem31->Tag() > 0) FlagMarkerClick(static_cast<Integer>(TBXSubmenuItem31->Tag()));
}

void TContactsForm::DropFileTarget1Drop(const std::vector<WideString>& FileNames) {
  if (dm == nullptr) return;
  std::vector<WideString> names;
  // Names that are too long are left out without a message, and the others are still linked. When
  // none remain, the data module is not called.
  for (const WideString& name : FileNames)
    if (static_cast<Integer>(name.size()) < ContactsLongestDroppedName) names.push_back(name);
  if (!names.empty()) dm->LinkFilesToCurrentItem(names);
}
