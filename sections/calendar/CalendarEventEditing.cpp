/*
 * Decides what a user may do to an item on the calendar and connects those decisions to the
 * scheduler and the window's commands. TCalendarEditRights turns an item's kind and the signed-in
 * user's rights into a route or a yes or no, without touching the window. BindSchedulerEditing
 * installs the scheduler hooks that ask it and creates the add, edit and delete actions. The hooks
 * start from refusal where an item is opened or deleted, and send journal entries, tasks and
 * contacts to windows of their own. The Flag menu is rebuilt each time it opens.
 */
#include "sections/calendar/CalendarEventEditing.h"

#include <cmath>
#include <string>

#include "controls/PlixPngImageList.h"
#include "datamodule/CalendarStorage.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/Lookups.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "sections/calendar/CalendarDrawing.h"
#include "sections/calendar/uCalendarForm.h"

namespace {

// The kinds are compared with an event's RecType, while the constants below are rights passed to
// HasRight. Both are plain integers, so the compiler does not notice a mix-up.
constexpr Integer ceEventKind = 3000, ceTaskKind = 4000, ceContactKind = 2000, ceJournalKind = 6000;
constexpr Integer ceAddEvents = 31, ceEditEvents = 32, ceDeleteEvents = 33, ceEditTasks = 29, ceDeleteTasks = 30,
                  ceAccessJournal = 5, ceEditJournal = 44, ceEditContacts = 35;

bool ceHasRight(Integer Right) { return dm != nullptr && dm->SignInState().HasRight(Right); }

// An exception while the table is looked up counts as "not open". A true result also proves that
// dm is set, which several callers rely on.
bool ceTableOpen(const char* Name) {
  if (dm == nullptr) return false;
  try {
    return dm->Table(Name).GetActive();
  } catch (const std::exception&) {
    return false;
  }
}

bool ceConnected() { return dm != nullptr && dm->VxOrg().GetConnected(); }

// A missing event or one without a positive RecType becomes -1, which equals none of the kinds and
// so ends in refusal wherever the rules look at the kind.
Integer ceKindOf(const TSchedulerEvent* Event) { return Event != nullptr && Event->RecType > 0 ? Event->RecType : -1; }

// Menu captions read a single ampersand as the mark of an access key, so "R&D" has to be passed as
// "R&&D" to show correctly.
WideString ceDoubleAmpersands(const WideString& Text) {
  WideString out;
  for (char16_t c : Text) {
    out += c;
    if (c == u'&') out += u'&';
  }
  return out;
}

}  // namespace

// ============================================================================
// the rules
// ============================================================================

TCalendarOpenRoute TCalendarEditRights::Open(Integer Kind, Integer Id) const {
  // An id of -1 stands for an event not stored yet. It is settled before the kind is looked at,
  // and needs the right to add rather than to edit.
  if (Id == -1) return Has(ceAddEvents) ? orEventEditor : orRefuse;
  if (Kind == ceJournalKind && Has(ceAccessJournal)) return orJournal;
  if (Kind == ceTaskKind && Has(ceEditTasks)) return orTaskEditor;
  if (Kind == ceContactKind && Has(ceEditContacts)) return orContactEditor;
  if (Kind == ceEventKind && Has(ceEditEvents)) return orEventEditor;
  return orRefuse;
}

// Only events ask before deletion, and not during a cut. Tasks go without a question if the right
// is there, and journal entries and contacts cannot be deleted from here.
TCalendarDeleteRule TCalendarEditRights::Delete(Integer Kind, bool Cutting) const {
  if (Kind == ceEventKind) {
    if (!Has(ceDeleteEvents)) return drRefuse;
    return Cutting ? drAllow : drAsk;
  }
  if (Kind == ceTaskKind) return Has(ceDeleteTasks) ? drAllow : drRefuse;
  return drRefuse;
}

// Each kind needs its own edit right. Contacts are not listed and so cannot be dragged, even by a
// user who may edit them.
bool TCalendarEditRights::Drag(Integer Kind) const {
  return (Kind == ceEventKind && Has(ceEditEvents)) || (Kind == ceTaskKind && Has(ceEditTasks)) ||
         (Kind == ceJournalKind && Has(ceEditJournal));
}

bool TCalendarEditRights::Size() const { return Has(ceEditEvents); }

// ============================================================================
// the window's editing hooks and commands
// ============================================================================

void TCalendarForm::BindSchedulerEditing() {
  // The hooks capture the window or use globals, so they must not fire after the window is gone.
  TcxScheduler& s = *cxScheduler1;
  s.OnBeforeEditing = [this](TcxScheduler*, TSchedulerEvent* E, bool& Allow) { cxScheduler1BeforeEditing(E, Allow); };
  // The editing flag set in cxScheduler1BeforeEditing is taken back first; then the selection and
  // the record tabs are refreshed to show what the editor changed.
  s.OnAfterEditing = [this](TcxScheduler*, TSchedulerEvent*) {
    if (dm != nullptr) CalendarEditing = false;
    cxScheduler1EventSelectionChanged(cxScheduler1);
    UpdateRecordTabs();
  };
  s.OnBeforeDeleting = [this](TcxScheduler*, TSchedulerEvent* E, bool& Allow) { cxScheduler1BeforeDeleting(E, Allow); };
  s.OnBeforeDragEvent = [](TcxScheduler*, TSchedulerEvent* E, bool& Allow) {
    HideEventBalloon();
    Allow = E != nullptr && TCalendarEditRights(ceHasRight).Drag(ceKindOf(E));
  };
  s.OnAfterDragEvent = [](TcxScheduler*, TSchedulerEvent*) {};
  // Sizing only ever withdraws permission and leaves a refusal made earlier in place, whereas the
  // drag hook above sets Allow either way.
  s.OnBeforeSizingEvent = [](TcxScheduler*, TSchedulerEvent*, bool& Allow) {
    if (!TCalendarEditRights(ceHasRight).Size()) Allow = false;
  };
  // The icons come from the window's own drawing.
  s.OnInitEventImages = [](TObject*, TSchedulerEvent*, std::vector<Integer>& Images) { Images.clear(); };
  s.OnGetEventDisplayText = [this](TObject*, TSchedulerEvent* E, WideString& Text) {
    cxScheduler1GetEventDisplayText(E, Text);
  };

  // Used for the enabled state only. Visibility depends on the right alone, so a user who may add
  // events still sees the commands, greyed, while the connection is down.
  const auto canAdd = [] { return ceTableOpen("Folders") && ceConnected() && ceHasRight(ceAddEvents); };
  AddNewAppointment = NewAction("AddNewAppointment", u"Add a New Event", [] {
    if (ceConnected() && CalendarForm != nullptr) CalendarForm->cxScheduler1->CreateEventUsingDialog();
  });
  AddNewAppointment->SetShortCut(ShortCut('N', scCtrl));
  actAddAllDayAppointment = NewAction("actAddAllDayAppointment", u"Add an All Day Event", [] {
    if (ceConnected() && CalendarForm != nullptr) CalendarForm->cxScheduler1->CreateEventUsingDialog(true);
  });
  for (TAction* a : {AddNewAppointment, actAddAllDayAppointment})
    a->OnUpdate = [a, canAdd](TObject*) {
      a->SetEnabled(canAdd());
      a->SetVisible(ceHasRight(ceAddEvents));
    };
  // Shared by the edit and delete commands; each adds its own right. It is copied into their
  // handlers, since this local is gone by the time they run.
  const auto selectedEvent = [this] {
    return dm != nullptr && dm->SelectedCalendarEventId != -1 && ceTableOpen("Folders") && ceConnected() &&
           !cxScheduler1->SelectedEvents().empty();
  };
  EditSelectedAppointmentCmd = NewAction("EditSelectedAppointment", u"Edit Selected Event", [this] {
    // Acts on exactly one selected event; with several selected, or in a read-only scheduler, the
    // command does nothing.
    if (ceConnected() && cxScheduler1->SelectedEvents().size() == 1 && !cxScheduler1->ReadOnly)
      cxScheduler1->EditEventUsingDialog(*cxScheduler1->SelectedEvents().front());
  });
  EditSelectedAppointmentCmd->OnUpdate = [this, selectedEvent](TObject*) {
    const bool on = selectedEvent() && ceHasRight(ceEditEvents);
    EditSelectedAppointmentCmd->SetEnabled(on);
    EditSelectedAppointmentCmd->SetVisible(on);
    // The Flag button follows the command.
    TBXSubmenuItem31->SetEnabled(on);
    TBXSubmenuItem31->SetVisible(on);
  };
  DeleteSelectedAppointment = NewAction("DeleteSelectedAppointment", u"Delete Selected Event", [this] {
    if (ceConnected() && !cxScheduler1->SelectedEvents().empty()) cxScheduler1->DeleteSelectedEvents();
  });
  DeleteSelectedAppointment->OnUpdate = [this, selectedEvent](TObject*) {
    const bool on = selectedEvent() && ceHasRight(ceDeleteEvents);
    DeleteSelectedAppointment->SetEnabled(on);
    DeleteSelectedAppointment->SetVisible(on);
  };
  TBXSubmenuItem31->SetHint(u"Assign or Clear Event's Flag Marker");
  TBXSubmenuItem31->OnPopup = [this](TObject*) { TBXSubmenuItem31Popup(); };
}

// Allow stays false unless the event editor is the route. The other routes open their own window
// from here, so the scheduler must not open its editor as well.
void TCalendarForm::cxScheduler1BeforeEditing(TSchedulerEvent* E, bool& Allow) {
  HideEventBalloon();
  Allow = false;
  if (E == nullptr || !ceTableOpen("DayViewEvents")) return;
  const Integer id = E->RecId;
  const Integer kind = ceKindOf(E);
  // An occurrence of a series may not be posted itself, but having a pattern makes it an existing
  // event, so the edit right applies. Only an unposted event without a pattern is passed as -1.
  switch (TCalendarEditRights(ceHasRight).Open(kind, E->Posted() || E->Pattern() != nullptr ? id : -1)) {
    case orEventEditor:
      Allow = true;
      CalendarEditing = true;
      break;
    case orJournal: OpenJournalEntry(id); break;
    case orTaskEditor: OpenOverlayTask(id); break;
    case orContactEditor: OpenContactEditor(id); break;
    case orRefuse: break;
  }
}

// Finds the day the entry was created and opens it through a link. The caller has already made
// sure that dm is set.
void TCalendarForm::OpenJournalEntry(Integer Id) {
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT CreationDate FROM Folders WHERE id = :Id;");
  q.ParamByName("Id")->SetAsInteger(Id);
  q.Open();
  if (q.GetEof()) return;
  // The link holds the day and the id, joined by "@". floor drops the time of day, so 45000.75 is
  // formatted as day 45000.
  const AnsiString link =
      "journal://" + DateToStr(std::floor(q.GetDateTime("CreationDate"))) + "@" + std::to_string(Id);
  dm->ExecuteLinkURL(link, 0);
}

void TCalendarForm::cxScheduler1BeforeDeleting(TSchedulerEvent* E, bool& Allow) {
  HideEventBalloon();
  Allow = false;
  if (E == nullptr || !ceTableOpen("Folders")) return;
  switch (TCalendarEditRights(ceHasRight).Delete(ceKindOf(E), Cutting)) {
    case drAllow: Allow = true; break;
    case drAsk:
      if (!AskBeforeDeletingEvent) {
        Allow = true;
        break;
      }
      // Only the first button, Delete, allows the deletion. Without a dialog service the question
      // cannot be asked and the answer is no.
      Allow = dm->Dialogs != nullptr &&
              dm->Dialogs->AskOnce(TDataModuleMessage::Confirmation, u"Are you sure you want to delete the selected Calendar Event?",
                          {u"&Delete", u"Do &Not Delete"}, AskBeforeDeletingEvent) == mrFirstButton;
      break;
    case drRefuse: break;
  }
}

void TCalendarForm::cxScheduler1GetEventDisplayText(TSchedulerEvent* E, WideString& Text) {
  // Returning here leaves Text as the scheduler supplied it; the same goes for kinds other than
  // events and tasks.
  if (E == nullptr || !actShowAppTypeOnEvent->Checked() || dm == nullptr) return;
  const Integer kind = ceKindOf(E);
  if (kind != ceEventKind && kind != ceTaskKind) return;
  // LookupTableNames is read in pairs of type and category: entries 0 and 1 for events, 2 and 3
  // for tasks.
  const int first = kind == ceEventKind ? 0 : 2;
  const auto name = [](int Index, Integer Id) {
    return dm->GetLookupName(&dm->Table(LookupTableNames[Index]), Id, false);
  };
  Text = TCalendarDrawRules::WithTypeAndCategory(E->Subject, name(first, E->GenericType),
                                                 name(first + 1, E->GenericCategory));
}

// ============================================================================
// the Flag menu
// ============================================================================

void TCalendarForm::TBXSubmenuItem31Popup() {
  TTBCustomItem* menu = TBXSubmenuItem31;
  // The menu is emptied first because the markers may have changed since it was last opened, and
  // entries would otherwise pile up.
  menu->Clear();
  if (dm == nullptr) return;
  menu->SetSubMenuImages(dm->ImageListFlagMarkers);
  const auto add = [this, menu](const WideString& Caption, Integer Tag) {
    auto* item = new TSpTBXItem(this);
    item->SetCaption(Caption);
    item->SetTag(Tag);
    // The tag doubles as the marker id: 0 clears the marker, and a negative tag, as on Cancel,
    // gets no handler, so the click changes nothing.
    if (Tag >= 0) item->OnClick = [this, Tag](TObject*) { ChangeAppFlagMarker(Tag); };
    menu->Add(item);
    return item;
  };
  const auto separator = [this, menu] { menu->Add(new TSpTBXSeparatorItem(this)); };
  if (dm->actLaunchFlagMarkers != nullptr) {
    auto* markers = new TSpTBXItem(this);
    markers->SetAction(dm->actLaunchFlagMarkers);
    menu->Add(markers);
  }
  separator();
  add(u"Clear Flag Marker", 0);
  separator();
  // With the marker table closed the menu still offers the clear and cancel entries.
  if (ceTableOpen("FlagMarkers")) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT id,Name,ShowOnHomePage FROM FlagMarkers ORDER BY Position;");
    q.Open();
    for (; !q.GetEof(); q.Next()) {
      const Integer id = q.GetInteger("id");
      WideString caption = ceDoubleAmpersands(q.GetWideString("Name"));
      if (q.GetInteger("ShowOnHomePage") != 0) caption += u" [On Home Page]";
      TSpTBXItem* item = add(caption, id);
      item->SetImageIndex(dm->GetFlagImageIndex(id));
      // The marker equal to FlagMarkerTag is drawn as the default item, so the current choice
      // stands out.
      if (id == FlagMarkerTag) item->SetOptions(TTBItemOptions{tboDefault});
    }
  }
  separator();
  add(u"Cancel", -1);
}

// Works on the first selected event only, and silently does nothing for tasks, journal entries and
// contacts or without the edit right.
void TCalendarForm::ChangeAppFlagMarker(Integer FlagId) {
  if (!ceTableOpen("DayViewEvents")) return;
  const std::vector<TSchedulerEvent*> selected = cxScheduler1->SelectedEvents();
  if (selected.empty()) return;
  TSchedulerEvent& event = *selected.front();
  if (ceKindOf(&event) != ceEventKind || !ceHasRight(ceEditEvents)) return;
  // The editor sets the marker and posts without showing itself; a series
  // asks first whether the occurrence or the series is meant.
  cxScheduler1->EditEventUsingDialog(event, FlagId);
}
