/*
 * Adds the calendar window's event commands to its toolbars and runs them. The constructor builds
 * the clipboard and recurrence actions, then the search bar, then the print menus, and their
 * closures call back into this object and the form, so both have to outlive the actions. A search
 * reads the chosen field, operator and term, collects candidates from the scheduler store, lets
 * TCalendarEventSearch sort and match them, and selects the hit in the scheduler. The last hit is
 * kept as a copy in FHit, which is what lets Find Next go on from it.
 */
#include "sections/calendar/CalendarEventCommands.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "controls/PlixWrappers.h"
#include "controls/plixTabset.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/PrintPreviewHost.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_shell.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Unicode.h"
#include "platform/scheduler/DateNavigator.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "sections/calendar/cxSchedulerEventEditor.h"
#include "sections/calendar/cxSchedulerRecurrenceEditor.h"
#include "sections/calendar/uCalendarForm.h"
#include "sections/notes/uNoteEditForm.h"

namespace {

constexpr Integer CecRightEditEvents = 32;

// Without a data module no right is granted, so callers need no null test of their own before
// asking.
bool CecHasRight(Integer Right) { return dm != nullptr && dm->SignInState().HasRight(Right); }

void CecSay(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

// Enabled is asked again on every update of the action, so it should stay cheap and must cope with
// whatever state the window is in at that moment.
TAction* CecAction(TComponent* Owner, const char* Name, const char16_t* Caption, const char16_t* Hint,
                   std::function<void()> Execute, std::function<bool()> Enabled) {
  auto* a = new TAction(Owner);
  a->SetName(Name);
  a->SetCaption(Caption);
  a->SetHint(Hint);
  a->OnExecute = [Execute](TObject*) { Execute(); };
  a->OnUpdate = [a, Enabled](TObject*) { a->SetEnabled(Enabled()); };
  return a;
}

// Name may be null, which leaves the item unnamed; the entries of the two search menus are made
// that way. The item is returned so that the caller can still set its tag.
TSpTBXItem* CecItem(TComponent* Owner, TTBCustomItem* Parent, const char* Name, const char16_t* Caption,
                    std::function<void()> Click) {
  auto* item = new TSpTBXItem(Owner);
  if (Name != nullptr) item->SetName(Name);
  item->SetCaption(Caption);
  item->OnClick = [Click](TObject*) { Click(); };
  Parent->Add(item);
  return item;
}

TDateTime CecMonthStart(TDateTime Day) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(Day, y, m, d);
  return EncodeDate(y, m, 1);
}

// Gives midnight at the start of the month's last day, not the end of that day. Find adds 1 to it
// so that events during the last day are covered.
TDateTime CecMonthEnd(TDateTime Day) {
  Word y = 0, m = 0, d = 0;
  DecodeDate(Day, y, m, d);
  return EncodeDate(y, m, DaysInAMonth(y, m));
}

// Whether a default printer is there; the message says so when not.
bool CecPrinterReady() {
  // A PrinterInstalled function set on the data module takes the place of the system check. dm is
  // used without a test here, so callers check it first.
  if (dm->PrinterInstalled ? dm->PrinterInstalled() : IsPrinterInstalled()) return true;
  CecSay(TDataModuleMessage::Error,
         u"A default printer must be defined first. Please consult the Windows help on setting up a default printer.");
  return false;
}

// Holds the data module's printing flag while a print runs, on every way out.
class TCecPrinting {
public:
  // Needs a data module, and must not be nested: the inner object would clear the flag while the
  // outer print is still running.
  TCecPrinting() { dm->Printing = true; }
  ~TCecPrinting() { dm->Printing = false; }
  TCecPrinting(const TCecPrinting&) = delete;
  TCecPrinting& operator=(const TCecPrinting&) = delete;
};

// The position in each array is the TField or TOperator value. The menus, the setters and the
// captions all rely on that order.
const char16_t* const CecFieldCaptions[] = {u"Subject", u"Comments"};
const char16_t* const CecOperatorCaptions[] = {u"Starts with", u"Contains", u"Ends with"};

}  // namespace

// ---- the search's rules ----

bool TCalendarEventSearch::Matches(const WideString& Text, const WideString& Term, Integer Operator) {
  // An empty term would otherwise match every text, since it is a prefix, suffix and substring of
  // anything.
  if (Term.empty()) return false;
  const WideString text = WideUpperCase(Text), term = WideUpperCase(Term);
  switch (Operator) {
    case soStartsWith: return text.compare(0, term.size(), term) == 0;
    case soContains: return text.find(term) != WideString::npos;
    // The length test comes first because the sizes are unsigned: a 3-letter text with a 5-letter
    // term would wrap around to a huge position and compare would throw.
    case soEndsWith: return text.size() >= term.size() && text.compare(text.size() - term.size(), term.size(), term) == 0;
    default: return false;
  }
}

// The id breaks ties, so two events of one start have a fixed order and Find can tell which of
// them lies after the last hit.
bool TCalendarEventSearch::CompareEventStarts(const TCalendarSearchEvent& A, const TCalendarSearchEvent& B) {
  if (A.Start != B.Start) return A.Start < B.Start;
  return A.StoreId < B.StoreId;
}

// Sorts the caller's vector in place, and the index returned belongs to the sorted order. The
// caller must therefore read the hit from that same vector.
Integer TCalendarEventSearch::Find(std::vector<TCalendarSearchEvent>& Events, Integer Field, Integer Operator,
                                   const WideString& Term, const TCalendarSearchEvent* After) {
  std::stable_sort(Events.begin(), Events.end(), CompareEventStarts);
  for (std::size_t i = 0; i < Events.size(); ++i) {
    // Skips everything up to and including After itself. With hits at 9:00 (id 4) and 9:00 (id 7)
    // and After being id 4, id 7 is the next candidate.
    if (After != nullptr && !CompareEventStarts(*After, Events[i])) continue;
    const TCalendarSearchEvent& e = Events[i];
    const WideString& text = Field == sfSubject ? e.Subject : Field == sfComments ? e.Comments : WideString();
    if (Matches(text, Term, Operator)) return static_cast<Integer>(i);
  }
  return -1;
}

// Only notes that begin with the XML declaration are converted; any others are searched as they
// stand.
WideString TCalendarEventSearch::CommentsText(const WideString& Notes) {
  return Notes.compare(0, 5, u"<?xml") == 0 ? HTMLToPlainText(Notes) : Notes;
}

// ---- the commands ----

TCalendarEventCommands::TCalendarEventCommands(TCalendarForm& Form) : F(Form) {
  // BuildCommands and BuildPrintMenus add to the same toolbar, so this order puts the print menus
  // after the clipboard and recurrence items.
  BuildCommands();
  BuildSearchBar();
  BuildPrintMenus();
}

void TCalendarEventCommands::BuildCommands() {
  TcxScheduler& s = *F.cxScheduler1;
  actCutAppointment = CecAction(
      &F, "actCutAppointment", u"Cut Event", u"Cut Event to Clipboard",
      [this] {
        if (!CecHasRight(CecRightEditEvents)) return;
        // The delete question is not asked while the cut deletes.
        F.Cutting = true;
        // The flag has to be reset on the failing path too. Left set, it would make later
        // deletions of events skip their question.
        try {
          F.cxScheduler1->CutToClipboard();
        } catch (...) {
          F.Cutting = false;
          throw;
        }
        F.Cutting = false;
      },
      [&s] { return !s.SelectedEvents().empty(); });
  actCopyAppointment = CecAction(
      &F, "actCopyAppointment", u"Copy Event", u"Copy Event to Clipboard", [&s] { s.CopyToClipboard(); },
      [&s] { return !s.SelectedEvents().empty(); });
  actPasteAppointment = CecAction(
      &F, "actPasteAppointment", u"Paste Event", u"Paste Event from Clipboard", [&s] { s.PasteFromClipboard(); },
      [&s] { return s.CanPaste(); });
  actEditRecurrence = CecAction(
      &F, "actEditRecurrence", u"Set Recurrence", u"Set Recurrence of Selected Event", [this] { EditRecurrence(); },
      [&s] {
        return dm != nullptr && dm->SelectedCalendarEventId != -1 && !s.SelectedEvents().empty() &&
               CecHasRight(CecRightEditEvents);
      });
  // The first handler is kept and called from the new one: it decides whether the action is
  // enabled, and the wrapper adds only the visibility.
  const auto update = actEditRecurrence->OnUpdate;
  actEditRecurrence->OnUpdate = [this, update](TObject* Sender) {
    update(Sender);
    bool visible = true;
    // The edit command is looked up at each update rather than here, so it may be created after
    // this object. It is updated first so that its enabled state is current when it is read.
    if (F.EditSelectedAppointmentCmd != nullptr) {
      F.EditSelectedAppointmentCmd->Update();
      visible = F.EditSelectedAppointmentCmd->Enabled();
    }
    actEditRecurrence->SetVisible(visible);
  };
  TTBCustomItem* bar = F.tbCalendarAppControl->Items();
  for (TAction* a : {actCutAppointment, actCopyAppointment, actPasteAppointment, actEditRecurrence}) {
    auto* item = new TSpTBXItem(&F);
    item->SetAction(a);
    bar->Add(item);
  }
  // The calendar's own exchange is the iCalendar wizard of the data module.
  if (dm != nullptr)
    for (TAction* a : {dm->actImportICAL, dm->actExportICAL})
      if (a != nullptr) {
        auto* item = new TSpTBXItem(&F);
        item->SetAction(a);
        bar->Add(item);
      }
}

void TCalendarEventCommands::BuildSearchBar() {
  TTBCustomItem* bar = F.tbQuickSearch->Items();
  auto* label = new TSpTBXLabelItem(&F);
  label->SetName("tblabAppSearch");
  label->SetCaption(u"Search");
  bar->Add(label);
  cbAppSearchField = new TSpTBXSubmenuItem(&F);
  cbAppSearchField->SetName("cbAppSearchField");
  bar->Add(cbAppSearchField);
  // The index serves as caption position, tag and the value passed to the setter, so it has to
  // stay within the range SetSearchField accepts.
  for (Integer i = 0; i < 2; ++i)
    CecItem(&F, cbAppSearchField, nullptr, CecFieldCaptions[i], [this, i] { SetSearchField(i); })->SetTag(i);
  cbAppSearchOperator = new TSpTBXSubmenuItem(&F);
  cbAppSearchOperator->SetName("cbAppSearchOperator");
  bar->Add(cbAppSearchOperator);
  for (Integer i = 0; i < 3; ++i)
    CecItem(&F, cbAppSearchOperator, nullptr, CecOperatorCaptions[i], [this, i] { SetSearchOperator(i); })->SetTag(i);
  cbAppFieldsSearchTerm = new TSpTBXEditItem(&F);
  cbAppFieldsSearchTerm->SetName("cbAppFieldsSearchTerm");
  cbAppFieldsSearchTerm->SetEditWidth(140);
  // Enter in the edit runs Find First.
  cbAppFieldsSearchTerm->OnAcceptText = [this](TObject*, WideString& Text, bool& Accept) {
    Accept = true;
    cbAppFieldsSearchTerm->SetText(Text);
    Find(false);
  };
  bar->Add(cbAppFieldsSearchTerm);
  // Both actions share this test, and it reads the edit's accepted text. That is why OnAcceptText
  // stores the text before it calls Find.
  const auto hasTerm = [this] { return !cbAppFieldsSearchTerm->Text().empty(); };
  actFindFirst = CecAction(&F, "actFindFirst", u"Find First", u"Find First Match", [this] { Find(false); }, hasTerm);
  actFindNext = CecAction(&F, "actFindNext", u"Find Next", u"Find Next Match", [this] { Find(true); }, hasTerm);
  actFindNext->SetTag(1);
  actFindNext->SetShortCut(0x72);  // F3
  actFindFirst->SetShortCut(ShortCut(0x72, scCtrl));
  for (TAction* a : {actFindFirst, actFindNext}) {
    auto* item = new TSpTBXItem(&F);
    item->SetAction(a);
    bar->Add(item);
  }
  // The window hears the two keys first, wherever its focus is; a handler
  // the window had runs for every other key.
  F.SetKeyPreview(true);
  // The old handler is moved into the closure before the new one is assigned, so it is not lost.
  // Each call of this function would wrap one more layer around it.
  F.OnKeyDown = [this, chained = std::move(F.OnKeyDown)](TObject* Sender, Word& Key, TShiftState Shift) {
    const TShortCut pressed =
        ShortCutOfKey(Key, Shift.Contains(ssShift), Shift.Contains(ssCtrl), Shift.Contains(ssAlt));
    for (TAction* action : {actFindFirst, actFindNext}) {
      if (action->ShortCut() != pressed) continue;
      // The enabled state may date from before the term changed, so it is refreshed before it is
      // trusted for the key.
      action->Update();
      // With no term the key is left as it was and goes on to the chained handler; only a key that
      // ran an action is set to 0.
      if (!action->Enabled()) break;
      Key = 0;
      action->Execute();
      return;
    }
    if (chained) chained(Sender, Key, Shift);
  };
  // The edit menu repeats both with their keys.
  if (F.smEdit != nullptr)
    for (TAction* a : {actFindFirst, actFindNext}) {
      auto* item = new TSpTBXItem(&F);
      item->SetAction(a);
      F.smEdit->Add(item);
    }
  // The setters also write the captions, so they can run only once both submenus exist.
  SetSearchField(TCalendarEventSearch::sfSubject);
  SetSearchOperator(TCalendarEventSearch::soContains);
}

// A value outside the caption array is ignored and the previous choice stays.
void TCalendarEventCommands::SetSearchField(Integer Field) {
  if (Field < 0 || Field > 1) return;
  SearchField = Field;
  cbAppSearchField->SetCaption(CecFieldCaptions[Field]);
}

void TCalendarEventCommands::SetSearchOperator(Integer Operator) {
  if (Operator < 0 || Operator > 2) return;
  SearchOperator = Operator;
  cbAppSearchOperator->SetCaption(CecOperatorCaptions[Operator]);
}

void TCalendarEventCommands::Find(bool Next) {
  const WideString term = cbAppFieldsSearchTerm->Text();
  if (dm == nullptr || !dm->VxOrg().GetConnected() || term.empty()) return;
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  if (store.EventCount() == 0) return;
  TcxScheduler& s = *F.cxScheduler1;
  // The searched span comes from the date navigators: the earliest and latest FirstDate among
  // them, or the selected day when there are none.
  const std::vector<TDateNavigator*>& navigators = s.DateNavigators();
  TDateTime first = std::trunc(s.SelStart()), last = first;
  if (!navigators.empty()) {
    first = last = navigators.front()->FirstDate();
    for (TDateNavigator* n : navigators) {
      first = std::min(first, n->FirstDate());
      last = std::max(last, n->FirstDate());
    }
  }
  // The span is widened to whole months. First dates of 10 March and 1 April search from 1 March
  // up to midnight at the start of 1 May.
  TDateTime from = CecMonthStart(first);
  const TDateTime until = CecMonthEnd(last) + 1;
  // Find Next goes on after the last hit in start order, so a second event
  // of the same day is found; without a hit, from the day after the
  // selected one.
  const bool afterHit = Next && FHasHit;
  // After a hit the range starts at midnight of the hit's day rather than at its time, and Find
  // then skips what lies at or before the hit.
  if (Next) from = afterHit ? std::trunc(FHit.Start) : std::trunc(s.SelStart()) + 1;
  std::vector<TCalendarSearchEvent> events;
  const TSchedulerEventList listed = store.EventsBetween(from, until);
  for (TSchedulerEvent* e : listed) {
    // An event that began before the range is left out even if it runs into it, because the search
    // order goes by start.
    if (e->StartDate < from) continue;
    events.push_back({e->StartDate, e->StoreId(), e->Subject, TCalendarEventSearch::CommentsText(e->Notes)});
  }
  // A search without a match returns below before FHit is touched, so a later Find Next still goes
  // on from the previous hit.
  const Integer found =
      TCalendarEventSearch::Find(events, SearchField, SearchOperator, term, afterHit ? &FHit : nullptr);
  if (found < 0) {
    CecSay(TDataModuleMessage::Information, u"No matching result was found.");
    return;
  }
  FHit = events[static_cast<std::size_t>(found)];
  FHasHit = true;
  try {
    s.UnselectEvents();
    // The hit's day is selected before the visible events are read, because the loop below looks
    // for the hit among those. If it is not there, the day stays selected without an event.
    s.SelectDays({std::trunc(FHit.Start)});
    for (TSchedulerEvent* e : s.VisibleEvents())
      if (e->StoreId() == FHit.StoreId) {
        const TSchedulerEvent copy = *e;
        s.SelectEvent(copy);
        s.MakeEventVisible(copy);
        break;
      }
  } catch (const std::exception&) {
    // The hit stays found; only its selection failed.
  }
}

// Edits a copy and writes it back only when the editor is confirmed, so a cancelled dialog leaves
// the stored event as it was.
void TCalendarEventCommands::EditRecurrence() {
  if (dm == nullptr) return;
  TcxScheduler& s = *F.cxScheduler1;
  const std::vector<TSchedulerEvent*> selected = s.SelectedEvents();
  if (selected.empty()) return;
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  // An occurrence's series is what gets the pattern.
  TSchedulerEvent* target = store.FindPattern(*selected.front());
  // An event that belongs to no series has no pattern, so the event itself is edited and can be
  // given one.
  if (target == nullptr) target = store.FindEvent(selected.front()->StoreId());
  if (target == nullptr) return;
  TSchedulerEvent copy = *target;
  bool changed = false;
  // When EventRecurrenceEditor is set it stands in for the dialog; both fill the same copy and
  // report acceptance through the return value.
  const bool ok = EventRecurrenceEditor ? EventRecurrenceEditor(copy, true, false, changed)
                                        : cxShowRecurrenceEditor(copy, *dm, true, false, true, changed);
  if (ok) {
    *target = copy;
    store.PostEvent(*target);
  } else {
    s.FullRefresh();
  }
}

// ---- printing ----

void TCalendarEventCommands::BuildPrintMenus() {
  // The preview and print menus offer the same three jobs and differ only in the mode they pass, 0
  // or 1.
  TTBCustomItem* bar = F.tbCalendarAppControl->Items();
  smPrintPreview = new TSpTBXSubmenuItem(&F);
  smPrintPreview->SetName("smCalendarPrintPreview");
  smPrintPreview->SetCaption(u"Print Preview");
  bar->Add(smPrintPreview);
  CecItem(&F, smPrintPreview, "SpTBXItem57", u"Event Details...", [this] { PrintDetails(0); });
  CecItem(&F, smPrintPreview, "SpTBXItem62", u"Event Comments...", [this] { PrintComments(0); });
  CecItem(&F, smPrintPreview, "SpTBXItem76", u"Calendar (as you see it)...", [this] { PrintScheduler(0); });
  smPrint = new TSpTBXSubmenuItem(&F);
  smPrint->SetName("smCalendarPrint");
  smPrint->SetCaption(u"Print");
  bar->Add(smPrint);
  CecItem(&F, smPrint, "SpTBXItem59", u"Event Details...", [this] { PrintDetails(1); });
  CecItem(&F, smPrint, "SpTBXItem69", u"Event Comments...", [this] { PrintComments(1); });
  CecItem(&F, smPrint, "SpTBXItem77", u"Calendar (as you see it)", [this] { PrintScheduler(1); });
}

// Does nothing for a null view. The printer check also comes before the printing flag is raised,
// so a refusal leaves the flag alone.
void TCalendarEventCommands::PrintRichView(TCustomRichView* View, Integer Mode) {
  if (dm == nullptr || View == nullptr) return;
  if (!CecPrinterReady()) return;
  TCecPrinting printing;
  dm->RunPrint(Mode, [View](TPrintPreviewHost& Preview) { Preview.AddRichView(View, false); });
}

void TCalendarEventCommands::PrintScheduler(Integer Mode) {
  if (dm == nullptr) return;
  if (!CecPrinterReady()) return;
  TCecPrinting printing;
  TcxScheduler* scheduler = F.cxScheduler1;
  // The scheduler is printed as an image of the control, which is why the menu says "as you see
  // it".
  dm->RunPrint(Mode, [scheduler](TPrintPreviewHost& Preview) { Preview.PreviewControlImage(scheduler); });
}

// Switches the record panel to its first tab before printing, and the window stays on that tab
// afterwards. The change handler is called directly so that the panel follows the new index before
// its view is handed over.
void TCalendarEventCommands::PrintDetails(Integer Mode) {
  F.RecordTabs->SetTabIndex(0);
  F.RecordTabsChange(0);
  PrintRichView(F.rveAppDet, Mode);
}

void TCalendarEventCommands::PrintComments(Integer Mode) {
  F.RecordTabs->SetTabIndex(1);
  F.RecordTabsChange(1);
  // NoteEdit is tested only after the switch to the comments tab; without an editor nothing is
  // printed.
  if (F.NoteEdit != nullptr) PrintRichView(F.NoteEdit->rve, Mode);
}
