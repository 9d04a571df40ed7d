// Files and disk folders linked to the current item, and the commands that
// open an editor for a new or an existing item: resources, finance
// transactions, sub-tasks, draft messages, journal entries, a contact from
// a vCard, a stored message, and the import wizard for calendar files.
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "datamodule/BlobBytes.h"
#include "datamodule/CommandRights.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/mime/IdMessage.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"

namespace {

// Each number is used twice for one link: as ConnectionType in the path's own row and as the kind
// of the link's target. The two have to agree for a link to lead to the right sort of path.
constexpr Integer LinkedFileKind = 60000, LinkedFolderKind = 61000;
// A path must be shorter than this to be stored (its column's width).
constexpr std::size_t LinkedPathLimit = 250;
constexpr Integer RightAddRelatedLinks = 23, RightAddResources = 25, RightEditResources = 26,
                  RightEditTransactions = 105,
                  RightImport = 13;
// The step of the import and export window that the iCal command opens; the general command opens
// step 0.
constexpr Integer ImportExportStepICalendarImport = 43;
// The value of EmailList.MailType that lets a stored message be edited. Messages with another
// value open read-only.
constexpr Integer DraftMailType = 1;

using THandler = void (Tdm::*)(TObject*);

// One row per command. Field is a pointer to the Tdm member that receives the action, which lets
// one loop create them all. Execute is null for commands whose handler is set later in
// CreateFileLinkCommands.
struct TFileLinkCommandEntry {
  TAction* Tdm::*Field;
  const char* Name;
  const char16_t* Caption;
  const char16_t* Hint;
  THandler Execute;
};

// clang-format off
const TFileLinkCommandEntry FileLinkCommandEntries[] = {
    {&Tdm::actAddLinkedFile, "actAddLinkedFile", u"Add Link to File...", u"", &Tdm::actAddLinkedFileExecute},
    {&Tdm::actAddLinkedLocalFolder, "actAddLinkedLocalFolder", u"Add Link to Disk Folder...", u"",
     &Tdm::actAddLinkedLocalFolderExecute},
    {&Tdm::actAddNewResource, "actAddNewResource", u"Add New Resource", u"", &Tdm::actAddNewResourceExecute},
    {&Tdm::actEditResource, "actEditResource", u"Edit Resource Details", u"", &Tdm::actEditResourceExecute},
    {&Tdm::actResourceCategories, "actResourceCategories", u"Resource Categories", u"", nullptr},
    {&Tdm::actResourceTypes, "actResourceTypes", u"Resource Types", u"", nullptr},
    {&Tdm::actAddNewSalesTransaction, "actAddNewSalesTransaction", u"Add New Sales Transaction", u"",
     &Tdm::actAddNewSalesTransactionExecute},
    {&Tdm::actAddNewTransaction, "actAddNewTransaction", u"Add New Transaction", u"",
     &Tdm::actAddNewTransactionExecute},
    {&Tdm::actEditTransaction, "actEditTransaction", u"Edit Transaction", u"", &Tdm::actEditTransactionExecute},
    {&Tdm::actAddSubTask, "actAddSubTask", u"Add SubTask", u"Add a New Sub-Task", &Tdm::actAddSubTaskExecute},
    {&Tdm::actAddNewDraft, "actAddNewDraft", u"Compose Draft/Template Message", u"", &Tdm::actAddNewDraftExecute},
    {&Tdm::actAddNewJournal, "actAddNewJournal", u"Add New Journal Entry", u"", &Tdm::actAddNewJournalExecute},
    {&Tdm::actImportICAL, "actImportICAL", u"Import from iCal file...", u"", &Tdm::actImportICALExecute},
};
// clang-format on

void SetFileCommandState(TAction* Action, bool Enabled, bool Visible) {
  Action->SetEnabled(Enabled);
  Action->SetVisible(Visible);
}

// Only a missing slash is added: "/home/docs" becomes "/home/docs/", and a path that ends in one
// comes back unchanged. The result can thus be one character longer than the input, which matters
// for the length limit.
WideString WithTrailingSlash(const WideString& Path) {
  if (!Path.empty() && Path.back() == u'/') return Path;
  return Path + u"/";
}

}  // namespace

// Creates the actions from the table, then gives each its update rule. The order matters: the
// update handlers copy the action pointers when they are set up, so each member must already point
// to its action.
void Tdm::CreateFileLinkCommands() {
  for (const TFileLinkCommandEntry& e : FileLinkCommandEntries) {
    // A reference to the member, not a copy of it: the assignment below is what fills the Tdm
    // field that the rest of the program uses.
    TAction*& action = this->*e.Field;
    action = new TAction(this);
    action->SetName(e.Name);
    action->SetCategory(u"Database");
    action->SetCaption(e.Caption);
    action->SetHint(e.Hint);
    // Commands start disabled and hidden, and each one's OnUpdate decides from then on, so none
    // can be chosen before its conditions were checked.
    action->SetEnabled(false);
    action->SetVisible(false);
    // Rows without a handler must be skipped here, as calling through a null member pointer is
    // undefined. The two rows concerned, resource categories and resource types, get theirs
    // further down.
    if (e.Execute != nullptr)
      action->OnExecute = [this, execute = e.Execute](TObject* Sender) { (this->*execute)(Sender); };
  }
  // Captured by value in the handlers below. They outlive this function, so a reference to this
  // local would dangle.
  const auto open = [this] { return FVxOrg->GetConnected() || Table("Folders").GetActive(); };
  // The link commands need the right and a current item, and no sign-in.
  for (TAction* action : {actAddLinkedFile, actAddLinkedLocalFolder})
    action->OnUpdate = [this, action](TObject*) {
      TCurrentItemRef item;
      // The item is looked up afresh at every update, so the commands follow the selection. They
      // vanish when it is empty instead of turning grey.
      const bool on = FSignIn.HasRight(RightAddRelatedLinks) && GetCurrentItemRef(item) != 0;
      SetFileCommandState(action, on, on);
    };
  // Builds the rule shared by the commands that depend on one right. Also is an optional further
  // condition, and an empty function means there is none.
  auto byRight = [this, open](TAction* Action, Integer Right, const std::function<bool()>& Also) {
    Action->OnUpdate = [this, open, Action, Right, Also](TObject*) {
      const bool right = FSignIn.HasRight(Right);
      // Visibility follows the right alone, while enabling needs everything. A user who may edit
      // resources but has none selected (CurrentResID is -1) sees the command greyed, and a user
      // without the right does not see it at all.
      SetFileCommandState(Action, open() && FSignIn.SignedIn && right && (!Also || Also()), right);
    };
  };
  byRight(actAddNewResource, RightAddResources, nullptr);
  // The current ids are -1 while nothing is selected, hence the test for 0 and above.
  byRight(actEditResource, RightEditResources, [this] { return DatabaseState.CurrentResID >= 0; });
  byRight(actAddSubTask, RightAddTasks, [this] { return DatabaseState.CurrentTaskID >= 0; });
  byRight(actAddNewDraft, RightComposeMail, nullptr);
  byRight(actAddNewJournal, RightAddJournal, nullptr);
  for (TAction* action : {actResourceCategories, actResourceTypes})
    action->OnUpdate = [this, open, action](TObject*) {
      const bool on = open() && FSignIn.SignedIn;
      SetFileCommandState(action, on, on);
    };
  // The handler repeats the test of its own table, since the update rule asks just for an open
  // database and a sign-in, not for this table.
  actResourceCategories->OnExecute = [this](TObject*) {
    if (Table("ResourceCategories").GetActive())
      ShowCategoriesEditor("ResourceCategories", u"Resource Categories", true, false);
  };
  actResourceTypes->OnExecute = [this](TObject*) {
    if (Table("ResourceTypes").GetActive()) ShowCategoriesEditor("ResourceTypes", u"Resource Types", true, false);
  };
  // Ties a command to two types of finance folder. In a folder of another type it is hidden, not
  // greyed.
  auto byFolderType = [this](TAction* Action, Integer Type1, Integer Type2) {
    Action->OnUpdate = [this, Action, Type1, Type2](TObject*) {
      const bool on = FSignIn.HasRight(RightAddTransactions) &&
                      (CurrentFinanceFolderType == Type1 || CurrentFinanceFolderType == Type2);
      SetFileCommandState(Action, on, on);
    };
  };
  // With the right, a folder of type 1760 or 1765 offers the sales command and one of type 1790 or
  // 1730 the general one. The pairs do not overlap, so at most one of the two shows at a time.
  byFolderType(actAddNewSalesTransaction, 1760, 1765);
  byFolderType(actAddNewTransaction, 1790, 1730);
  actEditTransaction->OnUpdate = [this](TObject*) {
    const bool on = DatabaseState.CurrentFinanceTransID > 0 && FSignIn.HasRight(RightEditTransactions);
    SetFileCommandState(actEditTransaction, on, on);
  };
  // Needs two rights at once, the one to import and the one to the calendar.
  actImportICAL->OnUpdate = [this, open](TObject*) {
    const bool on = open() && FSignIn.SignedIn && FSignIn.HasRight(RightImport) &&
                    FSignIn.HasRight(RightAccessCalendar);
    SetFileCommandState(actImportICAL, on, on);
  };
}

// ---- files and folders ---------------------------------------------------------------

bool Tdm::LinkPathToCurrentItem(const TCurrentItemRef& Item, const WideString& Path, Integer Kind) {
  // Tested before a row is appended, so a refused path leaves nothing in the table: 249 characters
  // pass, 250 do not.
  if (Path.size() >= LinkedPathLimit) return false;
  TPlixDBTable& links = Table("FileLinkProperties");
  // A link takes two steps: a row that holds the path, then a link from the item to that row. The
  // row must be posted first because its id is the target of the link.
  links.Append();
  links.SetWideString("LinkedFileName", Path);
  links.SetInteger("ConnectionType", Kind);
  links.Post();
  // The counter value belongs to the row just posted, so it is read before another row can be
  // added. A negative value means there is no id to link to, and the method reports failure.
  const auto id = static_cast<Integer>(links.GetLastAutoInc("id"));
  if (id < 0) return false;
  return AddLink(Item.Kind, Item.Id, Kind, id);
}

// Links files whose names the caller already has, without a dialog. The names are tied to the item
// that is current at the time of the call.
void Tdm::LinkFilesToCurrentItem(const std::vector<WideString>& FileNames) {
  TCurrentItemRef item;
  if (!Table("FileLinkProperties").GetActive() || FileNames.empty() || GetCurrentItemRef(item) == 0) return;
  // The results are not looked at: a path that is too long is passed over and the remaining ones
  // are still linked. The lists are refreshed once at the end and not per file.
  for (const WideString& name : FileNames) LinkPathToCurrentItem(item, name, LinkedFileKind);
  RefreshLinkLists();
}

void Tdm::actAddLinkedFileExecute(TObject*) {
  // The item is fixed before the dialog opens, so the chosen files go to the item the command was
  // started on.
  TCurrentItemRef item;
  if (!Table("FileLinkProperties").GetActive() || GetCurrentItemRef(item) == 0) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Link Item to File(s)";
  dialog.Filter = u"All files (*.*)|*.*";
  dialog.FilterIndex = 1;
  std::vector<WideString> files;
  if (Dialogs == nullptr || !Dialogs->AskOpenFiles(dialog, files)) return;
  for (const WideString& name : files) LinkPathToCurrentItem(item, name, LinkedFileKind);
  RefreshLinkLists();
}

void Tdm::actAddLinkedLocalFolderExecute(TObject*) {
  TCurrentItemRef item;
  if (!Table("FileLinkProperties").GetActive() || GetCurrentItemRef(item) == 0) return;
  // The variable serves both ways: it offers the last folder used and receives the one chosen.
  WideString folder = LastLinkedFolder;
  if (Dialogs == nullptr || !Dialogs->SelectDiskFolder(u"Choose a folder to link item to", folder)) return;
  // A folder link ends in the path separator, so that it opens as a folder.
  folder = WithTrailingSlash(folder);
  // Remembered before the length test, so a folder that is too long to link is still where the
  // next dialog starts.
  LastLinkedFolder = folder;
  // Measured with the slash included: a folder path of 249 characters without one becomes 250 and
  // is refused. Returning here also saves a refresh of lists that have not changed.
  if (folder.size() >= LinkedPathLimit) return;
  LinkPathToCurrentItem(item, folder, LinkedFolderKind);
  RefreshLinkLists();
}

// ---- resources -----------------------------------------------------------------------

void Tdm::actAddNewResourceExecute(TObject*) {
  // An active Folders table stands for an open database here, as in the other commands that add
  // items.
  if (!Table("Folders").GetActive()) return;
  TEditorRequest request;
  request.Kind = ekResource;
  OpenNewEditor(request, u"Add/Edit Resource");
}

void Tdm::actEditResourceExecute(TObject*) {
  if (!FVxOrg->GetConnected() || DatabaseState.CurrentResID < 0 || !FSignIn.SignedIn) return;
  TEditorRequest request;
  request.Kind = ekResource;
  request.Id = DatabaseState.CurrentResID;
  request.Caption = u"Add/Edit Resource";
  // The last argument lists the editor kinds to search for one that already shows this record. A
  // resource has a single kind.
  OpenRecordEditor(request, "Resources", {ekResource});
}

// ---- finance transactions ------------------------------------------------------------

namespace {

// Builds the request for both kinds of trade. Kind, captions and TransactionKind (10 for a sale,
// 20 for a purchase) must change together, because the editing command picks the editor by these
// same numbers.
TEditorRequest SalesEditor(Integer Id, bool Purchase) {
  TEditorRequest request;
  request.Kind = Purchase ? ekPurchaseTransaction : ekSaleTransaction;
  request.Id = Id;
  request.Caption = Purchase ? u"Add/Edit Purchase Transactions" : u"Add/Edit Sales Transactions";
  request.TransactionKind = Purchase ? 20 : 10;
  request.KindMenuCaption = Purchase ? u"Purchase" : u"Sale";
  return request;
}

}  // namespace

void Tdm::actAddNewSalesTransactionExecute(TObject*) {
  if (!Table("Folders").GetActive()) return;
  // An id of -1 marks a transaction that does not exist yet.
  const TEditorRequest request = SalesEditor(-1, false);
  OpenNewEditor(request, request.Caption);
}

void Tdm::actAddNewTransactionExecute(TObject*) {
  if (!Table("Folders").GetActive()) return;
  TEditorRequest request;
  request.Kind = ekGeneralTransaction;
  OpenNewEditor(request, u"Add/Edit General Transaction");
}

void Tdm::actEditTransactionExecute(TObject*) {
  const Integer id = DatabaseState.CurrentFinanceTransID;
  if (!FVxOrg->GetConnected() || id < 0 || !FSignIn.SignedIn) return;
  TEditorRequest request;
  // The stored kind of the current transaction picks the editor, so CurrentTransactionKind must
  // belong to the same record as the id. Id 57 with kind 20 opens the purchase editor on record
  // 57; a kind not listed, such as 5, falls back to the general editor.
  switch (CurrentTransactionKind) {
    case 3:
      request.Kind = ekBankTransaction;
      request.Id = id;
      request.Caption = u"Add/Edit Bank Transactions";
      break;
    case 10: request = SalesEditor(id, false); break;
    case 20: request = SalesEditor(id, true); break;
    default:
      request.Kind = ekGeneralTransaction;
      request.Id = id;
      request.Caption = u"Add/Edit General Transaction";
      break;
  }
  // Every finance editor of the record is looked for: two editors of one
  // transaction would overwrite each other's changes.
  OpenRecordEditor(request, "FinanceTrans",
                   {ekGeneralTransaction, ekBankTransaction, ekSaleTransaction, ekPurchaseTransaction});
}

// ---- other editors -------------------------------------------------------------------

void Tdm::actAddSubTaskExecute(TObject*) {
  if (!Table("Folders").GetActive()) return;
  TEditorRequest request;
  request.Kind = ekSubTask;
  // The current task becomes the parent, which is why the command is enabled just while a task is
  // selected.
  request.ParentTaskId = DatabaseState.CurrentTaskID;
  OpenNewEditor(request, u"Add/Edit Task");
}

void Tdm::actAddNewDraftExecute(TObject*) {
  // Having no window provider and getting no window from it are treated alike: the user is told
  // which window is missing and nothing else happens.
  TMailMessageWindow* window = CommandWindows != nullptr ? CommandWindows->CreateMailMessageWindow() : nullptr;
  if (window == nullptr) {
    ReportMissingWindow(u"Vellumix - Compose New Draft Message");
    return;
  }
  window->SetCaption(u"Vellumix - Compose New Draft Message");
  window->SetDraftTemplate();
  window->ShowModeless();
  window->InsertNewMailTemplate();
}

void Tdm::actAddNewJournalExecute(TObject*) {
  // A date below 1, such as an empty date of 0, is refused, as the entry is filed under today's
  // date.
  if (!Table("Folders").GetActive() || Date() < 1) return;
  const WideString name = MakeNewFolderName(102, 1);
  SwitchToSection(SectionJournal);
  // Without the journal window the entry is stored all the same and shows
  // once that window reads its folder.
  const Integer id = AddLinkedFolderItem(SectionJournal, GetTopFolderId(100), name, NewItemText, Date(), 102);
  // The value -1 means that no entry was stored. The previous current entry then stays selected.
  if (id != -1) CurrentJournalID = id;
}

void Tdm::EditContact(TStream* VCard) {
  // Opens a new contact, filled from the card. The request carries the bare stream pointer and
  // nothing here frees it, so the stream stays the caller's concern.
  TEditorRequest request;
  request.Kind = ekContact;
  request.VCard = VCard;
  OpenNewEditor(request, u"Add/Edit Contact");
}

void Tdm::actImportICALExecute(TObject*) {
  if (!FVxOrg->GetConnected() || !FSignIn.HasRight(RightImport)) return;
  // The order of the two tests matters, as the second calls through the pointer the first one
  // checks. The path used for the last import is passed along as the starting point.
  if (CommandWindows == nullptr ||
      !CommandWindows->ShowImportExportStep(ImportExportStepICalendarImport, Settings.LastImportTextPath))
    ReportMissingWindow(u"Import / Export");
}

void Tdm::ShowImportExport() {
  if (CommandWindows == nullptr || !CommandWindows->ShowImportExportStep(0, WideString()))
    ReportMissingWindow(u"Import / Export");
}

// ---- a stored message ----------------------------------------------------------------

Integer Tdm::EditDraftMessage(Integer MailId) {
  // Opens a stored message in a window of its own, a draft for editing and others for reading.
  // Returns 1 once the window is shown and 0 when the id, the connection, either record or the
  // window is missing.
  if (MailId < 0 || !FVxOrg->GetConnected()) return 0;
  Integer bodyId = -1, folderId = 0, mailType = 0;
  {
    // The inner block ends the first query before the second one starts; just the three values it
    // read live on.
    TPlixDBQuery list(FVxOrg.get());
    list.SetDatabaseName(FVxOrg->DatabaseName());
    list.GetSQL().SetText(u"SELECT BodyId, FolderId, MailType FROM EmailList WHERE id = :id;");
    list.ParamByName("id")->SetAsInteger(MailId);
    list.Open();
    if (list.GetEof()) return 0;
    bodyId = list.GetInteger("BodyId");
    folderId = list.GetInteger("FolderId");
    mailType = list.GetInteger("MailType");
  }
  TPlixDBQuery body(FVxOrg.get());
  body.SetDatabaseName(FVxOrg->DatabaseName());
  body.GetSQL().SetText(u"SELECT Body FROM EmailBody WHERE id = :id;");
  body.ParamByName("id")->SetAsInteger(bodyId);
  body.Open();
  // A missing body record ends the call with 0, whereas a record with an empty or unreadable body
  // still opens the window.
  if (body.GetEof()) return 0;
  // The bytes are copied out first, so the query can be closed before the window is created and no
  // cursor stays open while the user reads.
  const AnsiString bytes = ReadBlobBytes(body, "Body");
  body.Close();
  TMailMessageWindow* window = CommandWindows != nullptr ? CommandWindows->CreateMailMessageWindow() : nullptr;
  if (window == nullptr) {
    ReportMissingWindow(u"Vellumix - Mail Message");
    return 0;
  }
  TIdMessage& message = window->Message();
  // Parsing fills the window's own message object through the reference, so the address lists and
  // the subject have to be read after it.
  if (!bytes.empty()) {
    try {
      message.LoadFromBytes(bytes);
    } catch (const std::exception&) {
      // A body that cannot be read leaves the window empty; it opens all
      // the same.
    }
  }
  // Tells the window which record and folder it shows, whether or not the body could be parsed.
  window->SetEditedMail(MailId, folderId);
  const WideString to = message.Recipients.EMailAddresses(), cc = message.CCList.EMailAddresses(),
                   bcc = message.BccList.EMailAddresses();
  // The type read from EmailList decides here. The fields and the body are filled the same way in
  // both branches; the caption and the read-only state differ.
  if (mailType == DraftMailType) {
    window->SetCaption(u"Vellumix - Edit Draft Mail Message");
    window->SetFields(WideString(), to, message.Subject, cc, bcc);
    window->LoadMessageBody();
  } else {
    window->SetCaption(u"Vellumix - Mail Message");
    // The read-only window shows the subject too, as the message has one.
    window->SetFields(WideString(), to, message.Subject, cc, bcc);
    window->LoadMessageBody();
    // Comes last in this branch, once the fields and the body are filled in.
    window->SetReadOnly();
  }
  window->RefreshAttachmentList();
  window->RefreshHeaderList();
  window->ShowModeless();
  window->FocusEditor();
  return 1;
}
