/*
 * Keeps the record panel beside the scheduler in step with the selected item. A selection change
 * arrives in EventSelectionChanged, which stores the item's id and kind in the form or in dm, then
 * has ShowRecord load the card (tab 0) or the comments (tab 1), while RefreshLinksCaption handles
 * the links (tab 2). The table CrpKinds tells the shared code where a kind's data lives and which
 * right guards its comments. Loading comments records their item in CommentsItemId and
 * CommentsItemKind, and SaveComments writes back to that pair. Many steps read the current row of
 * a shared table, so the locate must come before the read.
 */
#include "sections/calendar/CalendarRecordPanel.h"

#include <algorithm>
#include <exception>

#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/DropTarget.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Jpeg.h"
#include "sections/calendar/CalendarCardFields.h"
#include "sections/calendar/CardTableRow.h"
#include "sections/calendar/uCalendarForm.h"
#include "sections/notes/NoteBodyStore.h"
#include "sections/notes/uNoteEditForm.h"
#include "sections/records/uResourceItemEditor2Form.h"

namespace {

constexpr Integer CrpRightAddLinks = 23;

// What the panel knows of each kind: the first tab's caption, the table the
// item is located in, the column of its comments (none for finance), the
// right that lets the comments be edited and the card's template.
struct TCrpKind {
  // The key CrpKindOf searches by. The rows are not in template order, so a row's position in
  // CrpKinds must not be used in place of Template.
  Integer Kind;
  const char16_t* Caption;
  const char* Table;
  const char* CommentColumn;
  // Handed to SaveNoteField together with the comments column. It is empty for events because
  // SaveComments sends those through the event editor and returns before SaveNoteField, and null
  // for finance, which has no comments to save.
  const char* TimeColumn;
  // The -1 of the finance row can never be granted, since CrpHasRight turns down numbers that are
  // not above 0.
  Integer Right;
  // Index into the form's CardTemplates, read by FillCard: a contact, for example, takes
  // CardTemplates[3] and a calendar user CardTemplates[2].
  std::size_t Template;
};
constexpr TCrpKind CrpKinds[] = {
    {CalendarEventKind, u"&Event", "DayViewEvents", "Notes", "", 32, 0},
    {TaskEventKind, u"Tas&k", "TaskEvents", "Notes", "LastModificationTime", 29, 1},
    {ContactDateKind, u"C&ontact", "Contacts", "Body", "LastModificationTime", 35, 3},
    {CalendarUserKind, u"&Resource", "Resources", "Notes", "LastModificationTime", 26, 2},
    {JournalEntryKind, u"&Journal", "Folders", "DocumentBody", "ModifiedDate", 44, 4},
    {FinanceTransactionKind, u"&Finance", "FinanceTrans", nullptr, nullptr, -1, 5},
};

// Returns a pointer into the constant table, so it stays valid for the whole run. An unlisted kind
// gives null, which ShowRecord, UpdateRecordTabs and the comment saving take as nothing to do.
const TCrpKind* CrpKindOf(Integer Kind) {
  for (const TCrpKind& k : CrpKinds)
    if (k.Kind == Kind) return &k;
  return nullptr;
}

// False without a data module, so commands that depend on a right are switched off rather than
// failing.
bool CrpHasRight(Integer Right) { return dm != nullptr && Right > 0 && dm->SignInState().HasRight(Right); }

void CrpSay(const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(TDataModuleMessage::Error, Text);
}

// Also serves as the null test for dm: code that has passed it, such as EditRecord, goes on to use
// dm without asking again.
bool CrpConnected() { return dm != nullptr && dm->VxOrg().GetConnected(); }

// Works by moving the shared table's cursor, and the caller then reads the row it landed on. A
// closed table or an id of 0 or less answers false without a search, which covers the -1 that
// stands for no selection.
bool CrpLocate(const char* Table, Integer Id) {
  if (dm == nullptr || Id <= 0) return false;
  TPlixDBTable& t = dm->Table(Table);
  return t.GetActive() && t.Locate("id", Variant(Id), {});
}

// The busy cursor for the card's import, back on every way out.
class TCrpBusy {
public:
  TCrpBusy() {
    if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(true);
  }
  ~TCrpBusy() {
    if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
  }
  // A copy would have its own destructor call and switch the busy cursor off while the first
  // object still needs it.
  TCrpBusy(const TCrpBusy&) = delete;
  TCrpBusy& operator=(const TCrpBusy&) = delete;
};

// The text of a column of another row, for the finance card's names. The
// table and column come from the card's own list, never from the template.
WideString CrpLookup(const AnsiString& Table, const AnsiString& Column, Integer Id) {
  if (dm == nullptr || !dm->Table(Table).GetActive()) return WideString();
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  // Table and column names cannot be bound as SQL parameters, so they are joined into the text and
  // only the id is bound. The alias v lets the result be read under one fixed name whichever
  // column was asked for.
  q.GetSQL().SetText(UTF8Decode("SELECT " + Column + " AS v FROM " + Table + " WHERE id = :id;"));
  q.ParamByName("id")->SetAsInteger(Id);
  q.Open();
  return q.GetEof() ? WideString() : q.GetWideString("v");
}

// Builds an action owned by Owner. The two callbacks are copied into the handlers, so the caller's
// lambdas may go out of scope, and the captured pointer a stays good because its handler lives
// inside that same action.
TAction* CrpAction(TComponent* Owner, const char* Name, const char16_t* Caption, std::function<void()> Execute,
                   std::function<void(TAction&)> Update) {
  auto* a = new TAction(Owner);
  a->SetName(Name);
  a->SetCaption(Caption);
  a->OnExecute = [Execute](TObject*) {
    if (Execute) Execute();
  };
  a->OnUpdate = [a, Update](TObject*) {
    if (Update) Update(*a);
  };
  return a;
}

// Hides as well as disables, so a command that does not apply to the selected item takes no room
// on the toolbar.
void CrpEnable(TAction& A, bool Enabled) {
  A.SetEnabled(Enabled);
  A.SetVisible(Enabled);
}

}  // namespace

// The form's rich view, scheduler and toolbar must already exist, as they are wired up here. The
// importer and the drop target get the form as owner. The drop target is only set up at this
// point; RegisterDropTargets attaches it to the list later.
TCalendarRecordPanel::TCalendarRecordPanel(TCalendarForm& Form) : F(Form) {
  rvhiAppDet = new TRvHtmlImporter(&F);
  rvhiAppDet->SetName("rvhiAppDet");
  rvhiAppDet->RichView = F.rveAppDet;
  rvhiAppDet->DefaultFontName = u"Segoe UI";
  rvhiAppDet->DefaultFontSize = 8;
  rvhiAppDet->DefaultCFontName = u"Courier New";
  rvhiAppDet->DefaultCFontSize = 8;
  rvhiAppDet->TextColor = 0x000000;
  rvhiAppDet->BackgroundColor = 0xFFFFFF;
  rvhiAppDet->OnImageRequired2 = [this](TObject*, const WideString& Source, Integer Width, Integer Height,
                                        std::unique_ptr<TGraphic>& Graphic) {
    ImageRequired(Source, Width, Height, Graphic);
  };
  DropFileTarget1 = new TDropComboTarget(&F);
  DropFileTarget1->SetName("DropFileTarget1");
  // A drag that carries no files, such as plain text, is turned away before OnDrop can run.
  DropFileTarget1->OnAcceptFormat = [](TDropComboTarget& Sender, TWinControl*, bool& Accept) {
    Accept = !Sender.Files().empty();
  };
  DropFileTarget1->OnDrop = [this](TDropComboTarget& Sender, TWinControl*, TPoint) { DropFiles(Sender.Files()); };
  ResourceView = NewCalendarResourceView(F);
  F.cxScheduler1->OnAfterSizingEvent = [this](TcxScheduler*, TSchedulerEvent*) { AfterSizingEvent(); };
  BuildCommands();
}

void TCalendarRecordPanel::RegisterDropTargets() {
  // Registering makes the list's window and its parents' up to the form:
  // made before the form is docked, the form's window would be one of its
  // own, which docking does not move into the browser's page.
  DropFileTarget1->Register(F.vstAppLinks);
}

void TCalendarRecordPanel::BuildCommands() {
  // Makes one link command for a kind. The id is not captured: IdOf is asked at the moment of the
  // click, so one action serves whatever item is selected by then. The right to add links is
  // joined to each command's own condition here, so the callers below pass just their own part.
  const auto link = [this](const char* Name, const char16_t* Caption, Integer Kind, auto Enabled) {
    return CrpAction(
        &F, Name, Caption,
        [this, Kind] {
          // Tested again at the click because not every Enabled condition below looks at the
          // Folders table.
          if (dm == nullptr || !dm->Table("Folders").GetActive()) return;
          const Integer id = IdOf(Kind);
          if (id >= 0) LinkItem(Kind, id);
        },
        [Enabled](TAction& A) { CrpEnable(A, Enabled() && CrpHasRight(CrpRightAddLinks)); });
  };
  const auto foldersOpen = [] { return dm != nullptr && dm->Table("Folders").GetActive() && CrpConnected(); };
  // Besides an id, this needs a live selection in the scheduler, since the event id is kept in dm
  // and not in the scheduler.
  actLinkAppointment = link("actLinkAppointment", u"Link Event to a Database Item", CalendarEventKind, [this, foldersOpen] {
    return IdOf(CalendarEventKind) != -1 && foldersOpen() && !F.cxScheduler1->SelectedEvents().empty();
  });
  actLinkTask = link("actLinkTask", u"Link Task to a Database Item", TaskEventKind,
                     [this] { return IdOf(TaskEventKind) != -1; });
  actLinkResource = link("actLinkResource", u"Link Resource to a Database Item", CalendarUserKind,
                         [this, foldersOpen] { return IdOf(CalendarUserKind) != -1 && foldersOpen(); });
  actLinkContact =
      link("actLinkContact", u"Link Contact to...", ContactDateKind, [this] { return IdOf(ContactDateKind) > 0; });
  actEditContact = CrpAction(
      &F, "actEditContact", u"Edit Contact", [this] { EditRecord(true); },
      [this](TAction& A) { CrpEnable(A, F.SelectedContactId > 0 && CrpHasRight(35)); });
  // The window's command for the calendar user takes the rules of the panel.
  if (F.actEditSelectedUser != nullptr) {
    F.actEditSelectedUser->SetCaption(u"Edit Resource Details");
    F.actEditSelectedUser->OnExecute = [this](TObject*) { EditRecord(false); };
    F.actEditSelectedUser->OnUpdate = [this](TObject*) {
      // Enabled and visible follow different rules here, unlike CrpEnable: with the right but no
      // user selected or no connection, the command stays in view greyed out.
      F.actEditSelectedUser->SetEnabled(CrpConnected() && F.SelectedCalendarUserId >= 0 && CrpHasRight(26));
      F.actEditSelectedUser->SetVisible(CrpHasRight(26));
    };
  }
  actSaveComments = CrpAction(
      &F, "actSaveComments", u"Save", [this] { SaveComments(); },
      [this](TAction& A) { CrpEnable(A, CanSaveComments()); });

  TSpTBXToolbar* bar = F.tbRecordTabsToolbar;
  sbmGoToTab = new TSpTBXSubmenuItem(&F);
  sbmGoToTab->SetName("sbmGoToTab");
  sbmGoToTab->SetCaption(u"Go To Tab");
  sbmGoToTab->OnPopup = [this](TObject*) { GoToTabPopup(); };
  bar->Items()->Add(sbmGoToTab);
  // The order of this list is the order on the toolbar, after the go-to-tab menu. Items take
  // caption and state from their action, so nothing more is set on them.
  for (TAction* a : {actSaveComments, actLinkAppointment, actLinkTask, actLinkResource, actLinkContact, actEditContact}) {
    auto* item = new TSpTBXItem(&F);
    item->SetAction(a);
    bar->Items()->Add(item);
  }
}

// The event's id lives in dm while the other kinds keep theirs in the form, so callers that handle
// any kind should come through here. Without dm an event reads as -1.
Integer TCalendarRecordPanel::IdOf(Integer Kind) const {
  switch (Kind) {
    case CalendarEventKind: return dm != nullptr ? dm->SelectedCalendarEventId : -1;
    case TaskEventKind: return F.SelectedTaskId;
    case ContactDateKind: return F.SelectedContactId;
    case JournalEntryKind: return F.SelectedJournalId;
    case FinanceTransactionKind: return F.SelectedFinanceId;
    case CalendarUserKind: return F.SelectedCalendarUserId;
    default: return -1;
  }
}

WideString TCalendarRecordPanel::LinksCaption(Integer Count) {
  return Count <= 0 ? WideString(u"&Links") : u"&Links (" + UTF8Decode(IntToStr(Count)) + u")";
}

// The list itself is filled only while its tab is showing, but the count in the caption is queried
// every time, so the number is right from the other tabs too. Without dm the caption falls back to
// the plain one.
void TCalendarRecordPanel::RefreshLinksCaption(Integer Kind, Integer Id) {
  const Integer tab = F.RecordTabs->TabIndex();
  if (tab == 2 && dm != nullptr) dm->ListItemLinks(F.vstAppLinks, Id, Kind);
  F.RecordTabs->AdvTabs()->Items(2)->SetCaption(LinksCaption(dm != nullptr ? dm->OpenItemLinksQuery(Id, Kind) : 0));
}

// Routes the first selected event by kind, clearing the ids of the other kinds so that one item
// owns the panel. Those cleared ids also drive the reload test: after contact 12, choosing journal
// 7 sets the contact id to -1, so going back to contact 12 counts as a change and loads again.
// Choosing contact 12 twice in a row loads it once.
void TCalendarRecordPanel::EventSelectionChanged() {
  // The balloon closes in the scheduler's selection handler, which every
  // click runs first.
  const std::vector<TSchedulerEvent*> events = F.cxScheduler1->SelectedEvents();
  // With nothing selected, ids, captions, views and the comments owner are reset together. Leaving
  // the comments owner set would let SaveComments write to an item no longer shown.
  if (events.empty()) {
    F.SelectedKind = F.RecordKind = -1;
    F.SelectedJournalId = F.SelectedContactId = F.SelectedFinanceId = F.SelectedTaskId = -1;
    if (dm != nullptr) dm->SelectedCalendarEventId = -1;
    F.RecordTabs->AdvTabs()->Items(2)->SetCaption(u"&Links");
    F.RecordTabs->AdvTabs()->Items(0)->SetCaption(u"&Detail");
    F.ClearRecordViews();
    F.CommentsItemId = F.CommentsItemKind = -1;
    F.vstAppLinks->Clear();
    return;
  }
  // A selection that fails half-way keeps what the panel reached.
  try {
    const TSchedulerEvent& event = *events.front();
    // A RecType of 0 or less marks a plain calendar event; the other kinds carry their own
    // positive number.
    const Integer kind = event.RecType > 0 ? event.RecType : CalendarEventKind;
    const Integer id = event.RecId;
    const WideString resourceId = event.ResourceID;
    F.SelectedKind = kind;
    const Integer tab = F.RecordTabs->TabIndex();
    const TCrpKind* info = CrpKindOf(kind);
    if (kind == ContactDateKind || kind == JournalEntryKind || kind == FinanceTransactionKind) {
      if (dm != nullptr) dm->SelectedCalendarEventId = -1;
      F.SelectedTaskId = -1;
      Integer* own = kind == ContactDateKind ? &F.SelectedContactId
                     : kind == JournalEntryKind ? &F.SelectedJournalId
                                                : &F.SelectedFinanceId;
      // The id of the item's own kind is left alone here, because the comparison below needs its
      // previous value.
      for (Integer* other : {&F.SelectedContactId, &F.SelectedJournalId, &F.SelectedFinanceId})
        if (other != own) *other = -1;
      if (*own != id) {
        *own = id;
        F.RecordKind = kind;
        // Just the card and comments tabs are loaded by ShowRecord; on the links tab the list is
        // refreshed by the call that follows.
        if (tab == 0 || tab == 1) ShowRecord(kind, id);
        RefreshLinksCaption(kind, id);
        F.RecordTabs->AdvTabs()->Items(0)->SetCaption(info->Caption);
      }
    } else if (kind == TaskEventKind) {
      if (dm != nullptr) dm->SelectedCalendarEventId = -1;
      F.SelectedContactId = F.SelectedJournalId = F.SelectedFinanceId = -1;
      if (F.SelectedTaskId != id) {
        if (dm != nullptr) dm->SelectTaskNode(F.vstTaskPad, id);
        F.SelectedTaskId = id;
        RefreshLinksCaption(kind, id);
      }
      F.RecordKind = TaskEventKind;
      // Outside the id test, so a task is shown again on each selection change, even when its id
      // is the same.
      if (tab == 0 || tab == 1) ShowRecord(kind, id);
      F.RecordTabs->AdvTabs()->Items(0)->SetCaption(u"Tas&k");
    } else if (kind == CalendarEventKind) {
      F.SelectedTaskId = F.SelectedJournalId = F.SelectedContactId = F.SelectedFinanceId = -1;
      if (dm != nullptr && dm->SelectedCalendarEventId != id) {
        dm->SelectedCalendarEventId = id;
        F.RecordKind = CalendarEventKind;
        if (tab == 0 || tab == 1) F.ShowEventRecordOf(id);
        RefreshLinksCaption(kind, id);
        F.RecordTabs->AdvTabs()->Items(0)->SetCaption(u"&Event");
      }
    }
    // The current calendar user follows the selected event's resource. An id with no matching
    // resource gives -1, yet it is still stored as current, so the lookup is not repeated until
    // another resource comes up.
    if (dm != nullptr && !resourceId.empty() && resourceId != dm->DatabaseState.CurrentResourceID) {
      TdvResData* user = dm->FindResourceByResourceID(resourceId);
      F.SelectedCalendarUserId = user != nullptr ? user->Id : -1;
      dm->DatabaseState.CurrentResourceID = resourceId;
    }
  } catch (const std::exception&) {
    // The panel keeps what it had reached.
  }
}

void TCalendarRecordPanel::UpdateRecordTabs() {
  // A negative Tag on the tabs' panel holds back the refresh altogether.
  if (F.PanelRecordTabs->Tag() < 0) return;
  const TCrpKind* info = CrpKindOf(F.SelectedKind);
  if (info == nullptr) return;
  F.RecordTabs->AdvTabs()->Items(0)->SetCaption(info->Caption);
  if (F.SelectedKind == CalendarEventKind)
    F.ShowEventRecordOf(IdOf(CalendarEventKind));
  else
    ShowRecord(F.SelectedKind, IdOf(F.SelectedKind));
}

void TCalendarRecordPanel::AfterSizingEvent() {
  if (F.RecordTabs->TabIndex() == 0) UpdateRecordTabs();
}

// Loads just the active tab. Views and comments owner are cleared first, so when the item cannot
// be located the panel stays empty and CanSaveComments answers no. Finance has no comments column,
// so its comments tab stays blank.
void TCalendarRecordPanel::ShowRecord(Integer Kind, Integer Id) {
  const TCrpKind* info = CrpKindOf(Kind);
  if (info == nullptr || dm == nullptr) return;
  if (Kind == CalendarEventKind) {
    F.ShowEventRecordOf(Id);
    return;
  }
  F.ClearRecordViews();
  F.CommentsItemId = F.CommentsItemKind = -1;
  const Integer tab = F.RecordTabs->TabIndex();
  // Leaves the table's cursor on the item; both LoadContentFromField and FillCard read from that
  // current row.
  if (CrpLocate(info->Table, Id)) {
    if (tab == 1 && info->CommentColumn != nullptr && F.NoteEdit != nullptr) {
      bool loaded = true;
      if (Kind == JournalEntryKind) {
        // A journal entry's text is read from DiaryProperties, found by DiaryId, and not from the
        // Folders row located above.
        TPlixDBTable& diary = dm->Table("DiaryProperties");
        loaded = diary.GetActive() && diary.Locate("DiaryId", Variant(Id), {});
        if (loaded) ReadDocumentBody(*F.NoteEdit, diary);
      } else {
        F.NoteEdit->LoadContentFromField(&dm->Table(info->Table), info->CommentColumn);
      }
      // The owner is recorded only once the text has been loaded. Setting it earlier would allow a
      // blank or foreign text to be saved over the item's comments.
      if (loaded) {
        F.CommentsItemId = Id;
        F.CommentsItemKind = Kind;
        // Loading must not count as an edit, or Save would be offered before the user has typed
        // anything.
        F.NoteEdit->SetIsModified(false);
      }
      F.NoteEdit->rve->SetReadOnly(F.CommentsItemId < 0 || !CrpHasRight(info->Right));
    } else if (tab == 0) {
      FillCard(Kind, Id);
    }
  }
  F.rveAppDet->Format();
}

// Expects the kind's table to stand on the wanted row already, which ShowRecord sees to; the id
// itself is not used. The template's lines are filled to HTML first and imported afterwards.
void TCalendarRecordPanel::FillCard(Integer Kind, Integer Id) {
  const TCrpKind* info = CrpKindOf(Kind);
  const AnsiString& path = F.CardTemplates[info->Template];
  TCrpBusy busy;
  std::vector<WideString> lines;
  F.rveAppDet->Clear();
  // Formatting sits after the catch, so whatever part was imported before an error is still laid
  // out.
  const auto import = [this](const WideString& Html) {
    try {
      rvhiAppDet->LoadHtml(Html);
    } catch (const std::exception&) {
      // The view keeps what the importer managed.
    }
    F.rveAppDet->Format();
  };
  // An unreadable template is replaced by a page built from its path, so the gap is visible in the
  // card instead of leaving it blank.
  if (!ReadTemplateLines(path, lines)) {
    F.ClearRecordViews();
    import(MissingCardTemplatePage(UTF8Decode(path)));
    return;
  }
  TTableCardRow row(dm->Table(info->Table));
  // The time is taken once, so fields of one card that depend on it agree with each other. A clock
  // set on the form takes precedence over the system's.
  const TDateTime now = F.Clock ? F.Clock() : Now();
  (void)Id;
  // The template asks for its fields one at a time through this callback. Tasks, contacts and
  // finance have fields of their own; journal entries and calendar users take the default, a plain
  // column of the row.
  const WideString html = TPreviewCardTemplate::Fill(lines, [&](const WideString& Field) -> TPreviewCardValue {
    switch (Kind) {
      case TaskEventKind: return TCalendarCardFields::Task(row, Field, now);
      case ContactDateKind: return TCalendarCardFields::Contact(row, Field, now);
      case FinanceTransactionKind: return TCalendarCardFields::Finance(row, Field, CrpLookup);
      default: return TCalendarCardFields::Column(row, Field);
    }
  });
  import(html);
}

// Called by the importer while it loads a card. The HTML is complete by then, so moving a table's
// cursor here cannot change the card's text. If no picture can be had, the placeholder at the end
// is handed out instead.
void TCalendarRecordPanel::ImageRequired(const WideString& Source, Integer Width, Integer Height,
                                         std::unique_ptr<TGraphic>& Graphic) {
  const bool resource = Source.find(u"|~img=ResourceImage~|") != WideString::npos;
  const bool contact = !resource && Source.find(u"|~img=ContactImage~|") != WideString::npos;
  if ((resource || contact) && dm != nullptr) {
    const char* table = resource ? "Resources" : "Contacts";
    const char* column = resource ? "ThumbImage" : "ContactImage";
    if (CrpLocate(table, resource ? F.SelectedCalendarUserId : F.SelectedContactId) &&
        dm->Table(table).FieldExists(column)) {
      try {
        std::unique_ptr<TStream> blob = dm->Table(table).CreateBlobStream(column, TPlixDBTable::bsRead);
        if (blob != nullptr && blob->GetSize() > 0) {
          blob->SetPosition(0);
          std::unique_ptr<TGraphic> picture;
          // The two columns hold different formats: the resource thumbnail is read as JPEG, the
          // contact's picture as a bitmap.
          if (resource)
            picture = std::make_unique<TJPEGImage>();
          else
            picture = std::make_unique<TBitmap>();
          picture->LoadFromStream(*blob);
          if (!picture->Empty()) Graphic = std::move(picture);
        }
      } catch (const std::exception&) {
        // Left empty so that the code below supplies the placeholder.
        Graphic.reset();
      }
    }
  }
  if (Graphic) return;
  // White, transparent, with a dotted border: the picture's place stays seen.
  auto box = std::make_unique<TBitmap>();
  box->SetPixelFormat(pf24bit);
  // Keeps the bitmap creatable whatever size the template gives: a width of 0 becomes 1 and one of
  // 9000 becomes 4096.
  box->SetSize(std::clamp<Integer>(Width, 1, 4096), std::clamp<Integer>(Height, 1, 4096));
  box->Canvas()->Brush()->SetColor(clWhite);
  box->Canvas()->FillRect(TRect{0, 0, box->Width(), box->Height()});
  box->Canvas()->DrawFocusRect(TRect{0, 0, box->Width(), box->Height()});
  box->SetTransparentMode(tmFixed);
  box->SetTransparentColor(clWhite);
  box->SetTransparent(true);
  Graphic = std::move(box);
}

// Decides whether Save is shown. After the views are cleared the kind is -1, which has no row in
// the table, so the answer is no before the editor is looked at.
bool TCalendarRecordPanel::CanSaveComments() const {
  const TCrpKind* info = CrpKindOf(F.CommentsItemKind);
  return info != nullptr && info->CommentColumn != nullptr && F.NoteEdit != nullptr &&
         !F.NoteEdit->rve->ReadOnly() && F.CommentsItemId >= 0 && F.NoteEdit->IsModified() &&
         CrpHasRight(info->Right);
}

// Writes to the item whose comments were loaded, by one of three routes: the document store for a
// journal entry, the event editor for an event, and the table's column for the rest. The modified
// flag is dropped only after a successful write, so a failed one leaves Save available for another
// try.
void TCalendarRecordPanel::SaveComments() {
  const TCrpKind* info = CrpKindOf(F.CommentsItemKind);
  if (dm == nullptr || info == nullptr || info->CommentColumn == nullptr || F.CommentsItemId < 0 ||
      F.NoteEdit == nullptr || !F.NoteEdit->IsModified() || !CrpHasRight(info->Right))
    return;
  const Integer id = F.CommentsItemId;
  switch (F.CommentsItemKind) {
    case JournalEntryKind:
      if (SaveDocumentBody(*F.NoteEdit, true, id)) F.NoteEdit->SetIsModified(false);
      return;
    case CalendarEventKind: {
      // The event editor writes the pane's text as the event's notes and
      // posts without showing itself; the store writes the table.
      if (!dm->Table("DayViewEvents").GetActive()) return;
      const std::vector<TSchedulerEvent*> selected = F.cxScheduler1->SelectedEvents();
      if (selected.empty()) return;
      if (F.cxScheduler1->EditEventUsingDialog(*selected.front(), -1, true)) F.NoteEdit->SetIsModified(false);
      return;
    }
    default: break;
  }
  // Located anew because the table is shared and its cursor may have moved since the comments were
  // loaded.
  if (!CrpLocate(info->Table, id)) return;
  if (!SaveNoteField(*F.NoteEdit, dm->Table(info->Table), info->CommentColumn, info->TimeColumn)) {
    CrpSay(u"The comments could not be saved.");
    return;
  }
  F.NoteEdit->SetIsModified(false);
  if (F.CommentsItemKind == TaskEventKind) {
    TCrpBusy busy;
    // Raises CalendarLoading for the length of the reload and lowers it in the destructor, so an
    // exception from the reload cannot leave it set.
    struct THold {
      explicit THold(bool& Flag) : Flag(Flag) { Flag = true; }
      ~THold() { Flag = false; }
      THold(const THold&) = delete;
      THold& operator=(const THold&) = delete;
      bool& Flag;
    } hold(dm->CalendarLoading);
    dm->LoadTasksIntoCalendar();
  }
}

void TCalendarRecordPanel::LinkItem(Integer Kind, Integer Id) {
  if (dm == nullptr) return;
  // A link refused as already there still refreshes the lists.
  if (dm->ChooseAndAddLink(Kind, Id)) {
    dm->RefreshLinkLists();
    RefreshLinksCaption(Kind, Id);
  }
}

// Allows one editor per item: one already open on the same kind and id is brought forward, and a
// new one is opened only if none is found. Kind and id must both match, since a contact and a
// resource may share a number.
void TCalendarRecordPanel::EditRecord(bool Contact) {
  if (!CrpConnected() || !dm->DatabaseOpen()) return;
  const Integer id = Contact ? F.SelectedContactId : F.SelectedCalendarUserId;
  if (id < 0) return;
  if (!CrpLocate(Contact ? "Contacts" : "Resources", id)) {
    CrpSay(u"Unable to edit this record because it no longer exists in the database.");
    return;
  }
  if (dm->CommandWindows == nullptr) return;
  const TItemEditorKind kind = Contact ? ekContact : ekResource;
  const std::vector<TItemEditorWindow*> editors = dm->CommandWindows->ItemEditors();
  // Goes from the end of the list, so if two editors hold the item, the later one in the list is
  // chosen.
  for (auto it = editors.rbegin(); it != editors.rend(); ++it)
    if ((*it)->EditorKind() == kind && (*it)->EditedId() == id) {
      (*it)->BringToFront();
      return;
    }
  dm->CommandWindows->OpenItemEditor(kind, id, nullptr);
}

// Rebuilt at each opening, because the tab captions change with the selected kind and the number
// of links. Without the clearing, entries would pile up from one opening to the next.
void TCalendarRecordPanel::GoToTabPopup() {
  sbmGoToTab->Clear();
  TTabCollection* tabs = F.RecordTabs->AdvTabs();
  for (Integer i = 0; i < tabs->Count(); ++i) {
    auto* item = new TSpTBXItem(&F);
    item->SetCaption(tabs->Items(i)->Caption());
    item->SetTag(i);
    if (i == F.RecordTabs->TabIndex()) item->SetOptions(TTBItemOptions{tboDefault});
    // The index is captured by value, so each entry keeps its own tab after the loop has ended.
    item->OnClick = [this, i](TObject*) { GoToTabClick(i); };
    sbmGoToTab->Add(item);
  }
  sbmGoToTab->Add(new TSpTBXSeparatorItem(&F));
}

void TCalendarRecordPanel::GoToTabClick(Integer Tab) {
  if (Tab < 0 || Tab >= F.RecordTabs->AdvTabs()->Count()) return;
  // The index is set before the change is handled, as the panel's loading code reads TabIndex to
  // decide what to fill.
  F.RecordTabs->SetTabIndex(Tab);
  F.RecordTabsChange(Tab);
}

void TCalendarRecordPanel::DropFiles(const std::vector<WideString>& FileNames) {
  if (dm != nullptr) dm->LinkFilesToCurrentItem(FileNames);
}

void TCalendarForm::UpdateRecordTabs() { RecordPanel->UpdateRecordTabs(); }
