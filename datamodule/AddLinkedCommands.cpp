// The commands that add an item linked to the current item of the current
// section: the link prompt, the current-item reference, the creation of each
// kind, the compose commands and the document made from code.
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

namespace {

// Gives the noun the link prompt uses for the item about to be created, by its kind number.
struct TLinkedKindName {
  Integer Kind;
  const char16_t* Name;
};

// clang-format off
constexpr TLinkedKindName LinkedKindNames[] = {
    {1000, u"Document"}, {2000, u"Contact"}, {3000, u"Calendar Event"}, {4000, u"Task"}, {5000, u"Noteboard"},
    {6000, u"Journal Entry"}, {7000, u"Planner"}, {13000, u"Planner Event"}, {20000, u"Noteboard Note Block"},
    {31000, u"Bookmark"}, {51000, u"Mail"}, {71000, u"Resource"}, {81000, u"Finance Transaction"},
    {82000, u"Spreadsheet"}};
// clang-format on

WideString LinkedKindName(Integer Kind) {
  // An unlisted kind gives an empty name, which would leave a gap in the prompt's sentence, so a
  // new linkable kind needs a row.
  for (const TLinkedKindName& k : LinkedKindNames)
    if (k.Kind == Kind) return k.Name;
  return WideString();
}

// What the prompt calls the current item, and its button.
struct TSourceWords {
  Integer Kind;
  const char16_t* Noun;
  const char16_t* Button;
};

// Holds a row for each kind that CurrentItemOfSection can return. A kind returned there without a
// row here makes LinkNewItemPrompt answer 0 before it asks.
constexpr TSourceWords SourceWords[] = {
    {itSpreadsheet, u"Spreadsheet", u"&Link to Spreadsheet"},
    {itFinanceTransaction, u"Transaction", u"&Link to Transaction"},
    {itTask, u"Task", u"&Link to Task"},
    {itContact, u"Contact", u"&Link to Contact"},
    {itCalendarEvent, u"Event", u"&Link to Event"},
    {itBookmark, u"Bookmark", u"&Link to Bookmark"},
    {itResource, u"Resource", u"&Link to Resource"},
    {itMessage, u"Mail", u"&Link to Mail"},
    {itNote, u"Note", u"&Link to Note"},
    {itJournal, u"Journal", u"&Link to Journal"},
    {itNoteboardBlock, u"Noteboard Note Block", u"&Link to Cell"},
    {itPlannerEvent, u"Planner Event", u"&Link to Event"},
};

// Returns a pointer into the constant table, or nullptr when the kind has no row; the prompt takes
// that as "nothing to link to".
const TSourceWords* SourceWordsOf(Integer Kind) {
  for (const TSourceWords& w : SourceWords)
    if (w.Kind == Kind) return &w;
  return nullptr;
}

constexpr Integer PromptReportsSection = 8;
constexpr Integer PromptSpreadsheetsFolderType = 1740;
constexpr Integer RightComposeMailMessages = 86;

}  // namespace

// Maps the current section to the item selected in it. Sections without a case, and sections with
// nothing selected, give an empty reference.
TCurrentItemRef Tdm::CurrentItemOfSection() const {
  const TDatabaseState& s = DatabaseState;
  // Ids start above 0 here. The -1 that a failed actAddLinkedNoteExecute leaves in CurrentNoteID
  // therefore counts as no selection.
  auto item = [](Integer Kind, Integer Id) { return Id > 0 ? TCurrentItemRef{Kind, Id} : TCurrentItemRef{}; };
  switch (CurrentSection) {
    case lsFinance:
      // The finance section shows two kinds of item, and the type of the chosen folder decides
      // which of the two ids counts.
      if (ChosenFolders[SectionFinance].FolderType == PromptSpreadsheetsFolderType)
        return item(itSpreadsheet, s.CurrentSpreadSheetID);
      return item(itFinanceTransaction, s.CurrentFinanceTransID);
    case lsTasks: return item(itTask, s.CurrentTaskID);
    case lsContacts: return item(itContact, s.CurrentContactID);
    // The calendar and the journal keep their selection behind LinkServices. Without it the id is
    // 0 and the reference comes back empty.
    case lsCalendar: return item(itCalendarEvent, LinkServices != nullptr ? LinkServices->CurrentCalendarEventId() : 0);
    case lsBookmarks: return item(itBookmark, s.CurrentBookmarkID);
    case lsResources: return item(itResource, s.CurrentResID);
    case lsMessages: return item(itMessage, s.CurrentMailID);
    case lsDocuments: return item(itNote, s.CurrentNoteID);
    case lsJournal: return item(itJournal, LinkServices != nullptr ? LinkServices->CurrentJournalEntryId() : 0);
    case lsNoteboard: return item(itNoteboardBlock, s.CurrentNoteboardCellDBId);
    case lsPlanner: return item(itPlannerEvent, s.CurrentPlannerEventDBId);
    default: return {};
  }
}

Integer Tdm::GetCurrentItemRef(TCurrentItemRef& Ref) const {
  Ref = CurrentItemOfSection();
  return Ref.Kind;
}

// Returns 0 to stop the command, -1 to create the item without a link, or the source kind to
// create and link it. Both source values stay 0 unless the link was accepted, so a caller can pass
// them on after any result.
Integer Tdm::LinkNewItemPrompt(Integer NewKind, Integer& SourceKind, Integer& SourceId) {
  SourceKind = 0;
  SourceId = 0;
  // An item made from a report is made without asking, and linked to
  // nothing.
  if (CurrentSection == PromptReportsSection) return -1;
  const TCurrentItemRef current = CurrentItemOfSection();
  const TSourceWords* words = SourceWordsOf(current.Kind);
  if (words == nullptr) return 0;
  // With the confirmation switched off, the link counts as accepted. With it on but no dialog
  // service present, the third button is assumed, which stops the command.
  Integer answer = mrFirstButton;
  if (Settings.ConfirmAddOtherLink) {
    const WideString text =
        u"Would you like to link the new " + LinkedKindName(NewKind) + u" to your selected " + words->Noun + u"?";
    answer = Dialogs != nullptr ? Dialogs->AskOnce(TDataModuleMessage::Confirmation, text,
                                                   {words->Button, u"&Cancel"}, Settings.ConfirmAddOtherLink)
                                : mrThirdButton;
  }
  if (answer != mrFirstButton) return 0;
  SourceKind = current.Kind;
  SourceId = current.Id;
  return current.Kind;
}

// Prepares the link and tells whether the command may go on. Call it before SwitchToSection: the
// prompt reads the current section, and after the switch it would take the source from the new
// item's section.
bool Tdm::AskLinkedItem(Integer NewKind, TPendingLink& Link) {
  Link = TPendingLink();
  Link.TargetKind = NewKind;
  if (!Table("Folders").GetActive()) return false;
  Link.PromptResult = LinkNewItemPrompt(NewKind, Link.SourceKind, Link.SourceId);
  // The -1 of the reports section passes as true: the item is made and the source stays empty.
  return Link.PromptResult != 0;
}

void Tdm::AddPendingLink(const TPendingLink& Link, Integer NewId) {
  if (Link.WritesLink() && NewId > 0) AddLink(Link.SourceKind, Link.SourceId, Link.TargetKind, NewId);
}

// Creates a folder item and returns its id, or -1. When the section has a tree, the item is added
// as a node under its parent; otherwise the record is written directly.
Integer Tdm::AddLinkedFolderItem(Integer Section, Integer ParentId, const WideString& Name, const WideString& Body,
                                 TDateTime CreationDate, Integer FolderType) {
  // The cast gives null both for a section form that was not created and for one of another class,
  // and both lead to the direct record.
  auto* window = dynamic_cast<TSectionFolderTree*>(SectionForms[static_cast<std::size_t>(Section)]);
  TBaseVirtualTree* tree = window != nullptr ? window->FolderTree() : nullptr;
  if (tree == nullptr)
    return AddFolderRecord(ParentId, FolderType, Name, GetFolderTypeImageIndex(FolderType), CreationDate, 0, Body,
                           false);
  TVirtualNode* parent = SelectNodeById(tree, ParentId);
  // A parent that the tree cannot find ends the call before anything is created.
  if (parent == nullptr) return -1;
  TVirtualNode* node = AddFolderNode(tree, parent, Name, Body, CreationDate, false, FolderType);
  const TFolderNodeData* data = node != nullptr ? tree->GetNodeRecord<TFolderNodeData>(node) : nullptr;
  return data != nullptr ? data->id : -1;
}

// ---- the commands ------------------------------------------------------------------

void Tdm::actAddLinkedNoteExecute(TObject* Sender) {
  TPendingLink link;
  if (!AskLinkedItem(itNote, link)) return;
  // Called from code without a sender, the note gets the fixed text as its name; from a menu it
  // gets a generated one.
  WideString name = Sender == nullptr ? NewItemText : MakeNewFolderName(202, 1);
  const Integer folder = ChooseFolderAndName(200, 201, name);
  if (folder < 0) return;
  SwitchToSection(SectionDocuments);
  // The rich-text menu's "As New Linked Document" hands its selection over
  // as the body (empty otherwise).
  const Integer id =
      AddLinkedFolderItem(SectionDocuments, folder, name, NewItemBody.empty() ? NewItemText : NewItemBody, 0, 202);
  // Stored even when it is -1, which clears the current note.
  DatabaseState.CurrentNoteID = id;
  if (id == -1) return;
  AddPendingLink(link, id);
  RefreshLinkLists();
}

void Tdm::actAddLinkedJournalExecute(TObject*) {
  TPendingLink link;
  if (!AskLinkedItem(itJournal, link)) return;
  const WideString name = MakeNewFolderName(102, 1);
  SwitchToSection(SectionJournal);
  // No folder is asked for: the entry goes under the top folder of type 100 and carries today's
  // date.
  const Integer id = AddLinkedFolderItem(SectionJournal, GetTopFolderId(100), name, NewItemText, Date(), 102);
  CurrentJournalID = id;
  if (id == -1) return;
  AddPendingLink(link, id);
  RefreshLinkLists();
}

void Tdm::actAddLinkedNoteboardExecute(TObject*) {
  // The only add-linked command that does not test the open database first;
  // the chooser finds no folder without one.
  TPendingLink link;
  link.TargetKind = itNoteboard;
  link.PromptResult = LinkNewItemPrompt(itNoteboard, link.SourceKind, link.SourceId);
  if (link.PromptResult == 0) return;
  WideString name = MakeNewFolderName(402, 1);
  const Integer folder = ChooseFolderAndName(400, 401, name);
  if (folder < 0) return;
  SwitchToSection(SectionNoteboard);
  const Integer id = AddLinkedFolderItem(SectionNoteboard, folder, name, WideString(), 0, 402);
  if (id == -1) return;
  // Set after the failure test, unlike the note's id, so a failed creation keeps the former
  // current noteboard.
  DatabaseState.CurrentNoteboardId = id;
  AddPendingLink(link, id);
  RefreshLinkLists();
}

void Tdm::actAddLinkedAppointmentExecute(TObject*) {
  TPendingLink link;
  if (!AskLinkedItem(itCalendarEvent, link)) return;
  SwitchToSection(lsCalendar);
  // The link is parked in members because the event editor, opened below, may write it itself. The
  // flag tells afterwards whether it did.
  PendingEventLink = link;
  PendingEventLinkSet = true;
  if (CommandWindows != nullptr) CommandWindows->NewCalendarEventAtSelection();
  // The event editor clears the pending link once it wrote the link itself.
  if (PendingEventLinkSet) {
    Integer id = 0;
    try {
      // Falls back on the last id the events table handed out. If that cannot be read, the id is 0
      // and no link is written.
      id = static_cast<Integer>(Table("DayViewEvents").GetLastAutoInc("id"));
    } catch (const std::exception&) {
      id = 0;
    }
    if (id > 0) {
      AddPendingLink(PendingEventLink, id);
      RefreshLinkLists();
    }
  }
  // Clears the parked link on both paths, so an event made later is not tied to this source item.
  PendingEventLinkSet = false;
  PendingEventLink = TPendingLink();
}

namespace {

struct TEditorCommand {
  Integer Kind;
  TLinkedEditorKind Editor;
};

}  // namespace

// Shared by the task, contact, transaction, bookmark and resource commands. Nothing is created
// here, so cancelling in the editor leaves no item and no link behind.
static void OpenLinkedEditor(Tdm& Dm, TEditorCommand Command) {
  TPendingLink link;
  // The link prompt first; the editor writes the link when it saves.
  if (!Dm.Table("Folders").GetActive()) return;
  link.TargetKind = Command.Kind;
  link.PromptResult = Dm.LinkNewItemPrompt(Command.Kind, link.SourceKind, link.SourceId);
  if (link.PromptResult == 0 || Dm.CommandWindows == nullptr) return;
  Dm.CommandWindows->OpenLinkedItemEditor(Command.Editor, link);
}

void Tdm::actAddLinkedTaskExecute(TObject*) { OpenLinkedEditor(*this, {itTask, leTask}); }
void Tdm::actAddLinkedContactExecute(TObject*) { OpenLinkedEditor(*this, {itContact, leContact}); }
void Tdm::actAddLinkedTransactionExecute(TObject*) {
  OpenLinkedEditor(*this, {itFinanceTransaction, leTransaction});
}
void Tdm::actAddLinkedBookmarkExecute(TObject*) { OpenLinkedEditor(*this, {itBookmark, leBookmark}); }
void Tdm::actAddLinkedResourceExecute(TObject*) { OpenLinkedEditor(*this, {itResource, leResource}); }

void Tdm::actAddLinkedMailExecute(TObject*) {
  TPendingLink link;
  if (!AskLinkedItem(itMessage, link) || CommandWindows == nullptr) return;
  TNewMailMessage message = NewMailDefaults();
  // The link travels inside the message, because there is no mail id to link to yet.
  message.Link = link;
  CommandWindows->OpenNewMailMessage(message);
}

void Tdm::actAddLinkedPasswordExecute(TObject*) {
  ShowMessage(TDataModuleMessage::Error, u"Unable to create a link to a protected area.");
}

// ---- composing -----------------------------------------------------------------------

TNewMailMessage Tdm::NewMailDefaults() const {
  // Collects the user's standing mail values. From stays empty unless the last address is to be
  // reused.
  TNewMailMessage message;
  message.Caption = u"Vellumix - Compose New Mail Message";
  if (Settings.UseLastAddress) message.From = Settings.LastFromAddress;
  message.Subject = Settings.DefaultSubject;
  message.CC = Settings.DefaultCC;
  message.BCC = Settings.DefaultBCC;
  return message;
}

void Tdm::actAddMailExecute(TObject*) {
  if (CommandWindows != nullptr) CommandWindows->OpenNewMailMessage(NewMailDefaults());
}

void Tdm::ComposeNewMail(const WideString& From, const WideString& To, const WideString& Subject) {
  // Returns silently when the database is closed, nobody is signed in, the right is lacking or no
  // window service is there.
  if (!FVxOrg->GetConnected() || !FSignIn.SignedIn || !FSignIn.HasRight(RightComposeMailMessages) ||
      CommandWindows == nullptr)
    return;
  TNewMailMessage message = NewMailDefaults();
  // An empty sender or subject keeps the default, while the recipients are replaced even by an
  // empty text.
  if (!From.empty()) message.From = From;
  // The To box takes the recipients as given, separated by commas.
  message.To = To;
  if (!Subject.empty()) message.Subject = Subject;
  message.ForceForeground = true;
  CommandWindows->OpenNewMailMessage(message);
}

// ---- a document from code ------------------------------------------------------------

void Tdm::CreateDocumentNote(const WideString& Title, const WideString& Body) {
  // Same route as the linked note but with no prompt and no link; a failed creation keeps the
  // current note.
  if (!Table("Folders").GetActive()) return;
  WideString name = Title;
  const Integer folder = ChooseFolderAndName(200, 201, name);
  if (folder < 0) return;
  SwitchToSection(SectionDocuments);
  const Integer id = AddLinkedFolderItem(SectionDocuments, folder, name, Body, 0, 202);
  if (id != -1) DatabaseState.CurrentNoteID = id;
}
