/*
 * Lists calendar reminders in a window where they can be opened, dismissed or snoozed. Rows stand
 * in the same order as the reminder list, and a selection is turned back into reminders by row
 * index, so the two must stay in step. A change of selection leads through the command states to
 * the detail pane and the snooze choices. The buttons, a double click and the Delete key share one
 * handler, which acts on the reminder list or posts a changed event to its storage. While rows are
 * rebuilt, a flag keeps the selection handler quiet. Position and layout are read at construction
 * and written on closing.
 */
#include "sections/calendar/cxSchedulerReminderWindow.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "controls/plixRegistry.h"
#include "datamodule/SectionWindows.h"
#include "controls/PlixControls.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/calendar/cxSchedulerEventEditor.h"
#include "shell/AlertWindow.h"

// Captions with their length in minutes, in the order they are shown. FillSnoozeChoices preselects
// by position, so moving the first entries changes the default.
const std::array<TSnoozeChoice, 20> CalendarSnoozeChoices = {{
    {u"5 minutes", 5},       {u"10 minutes", 10},     {u"15 minutes", 15},     {u"30 minutes", 30},
    {u"1 hour", 60},         {u"2 hours", 120},       {u"4 hours", 240},       {u"8 hours", 480},
    {u"12 hours", 720},      {u"1 day", 1440},        {u"2 days", 2880},       {u"3 days", 4320},
    {u"4 days", 5760},       {u"1 week", 10080},      {u"2 weeks", 20160},     {u"3 weeks", 30240},
    {u"4 weeks", 40320},     {u"8 weeks", 80640},     {u"12 weeks", 120960},   {u"16 weeks", 161280},
}};

namespace {

constexpr const char* CalReminderSection = "CalReminderForm";

// Tag is the command that ButtonClick switches on: 0 dismisses all, 1 opens, 2 dismisses the
// selection, 3 snoozes it.
TButton* RemButton(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer W,
                   const WideString& Caption, Integer Tag) {
  auto* button = new TButton(Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetBounds(X, 6, W, 26);
  button->SetCaption(Caption);
  button->SetTag(Tag);
  return button;
}

// The comma expression registers the maker while this constant is initialised, before anything
// here is called; the value itself is just true.
const bool CalendarReminderWindowRegistered =
    (RegisterCalendarReminderWindowMaker(&MakeCalendarReminderWindow), true);

}  // namespace

TcxSchedulerReminderForm::TcxSchedulerReminderForm(TSchedulerReminders& AReminders, Tdm& ADm)
    : TcxSchedulerCustomReminderForm(AReminders), FDm(ADm) {
  (void)CalendarReminderWindowRegistered;
  SetName("cxSchedulerReminderWindow");
  SetClientWidth(480);
  SetClientHeight(340);
  // With key preview the form sees keys before the focused control, so Escape reaches FormKeyDown
  // from the list or the memo too.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject* S, Word& K, TShiftState Sh) { FormKeyDown(S, K, Sh); };

  pnlCommands = new TPanel(this);
  pnlCommands->SetName("pnlRemCommands");
  pnlCommands->SetParent(this);
  pnlCommands->SetBevelOuter(bvNone);
  pnlCommands->SetCaption(WideString());
  pnlCommands->SetBounds(0, 0, 480, 38);
  pnlCommands->SetAlign(alTop);
  btnOpen = RemButton(this, pnlCommands, "btnRemOpen", 6, 64, u"&Open", 1);
  btnSnooze = RemButton(this, pnlCommands, "btnRemSnooze", 74, 70, u"&Snooze", 3);
  lbSnoozeFor = new TLabel(this);
  lbSnoozeFor->SetParent(pnlCommands);
  lbSnoozeFor->SetBounds(150, 12, 66, 18);
  lbSnoozeFor->SetCaption(u"Snooze for:");
  cbSnoozeTime = new TComboBox(this);
  cbSnoozeTime->SetName("cbSnoozeTime");
  cbSnoozeTime->SetParent(pnlCommands);
  cbSnoozeTime->SetStyle(csDropDownList);
  cbSnoozeTime->SetBounds(218, 8, 150, 22);
  auto* bottom = new TPanel(this);
  bottom->SetName("pnlRemButtons");
  bottom->SetParent(this);
  bottom->SetBevelOuter(bvNone);
  bottom->SetCaption(WideString());
  bottom->SetBounds(0, 302, 480, 38);
  bottom->SetAlign(alBottom);
  bDismissAll = RemButton(this, bottom, "bDismissAll", 266, 100, u"Dismiss &All", 0);
  bDismiss = RemButton(this, bottom, "bDismiss", 372, 100, u"&Dismiss", 2);
  for (TButton* b : {btnOpen, btnSnooze, bDismiss, bDismissAll})
    b->OnClick = [this](TObject* S) { ButtonClick(S); };

  PanelReminderDet = new TPanel(this);
  PanelReminderDet->SetName("PanelReminderDet");
  PanelReminderDet->SetParent(this);
  PanelReminderDet->SetBevelOuter(bvNone);
  PanelReminderDet->SetCaption(WideString());
  PanelReminderDet->SetBounds(0, 38, 480, 120);
  PanelReminderDet->SetAlign(alTop);
  lvItems = new TListView(this);
  lvItems->SetName("lvItems");
  lvItems->SetParent(PanelReminderDet);
  lvItems->SetAlign(alClient);
  lvItems->SetViewStyle(vsReport);
  lvItems->SetMultiSelect(true);
  lvItems->SetRowSelect(true);
  lvItems->SetReadOnly(true);
  lvItems->SetHideSelection(false);
  lvItems->SetShowColumnHeaders(false);
  lvItems->Columns()->Add()->SetWidth(320);
  lvItems->Columns()->Add()->SetWidth(140);
  lvItems->OnSelectItem = [this](TObject* S, TListItem*, bool) { lvItemsSelectItem(S); };
  lvItems->OnDblClick = [this](TObject* S) { lvItemsDblClick(S); };
  lvItems->OnKeyDown = [this](TObject* S, Word& K, TShiftState Sh) { lvItemsKeyDown(S, K, Sh); };
  SplitterReminderDet = new TSplitter(this);
  SplitterReminderDet->SetName("SplitterReminderDet");
  SplitterReminderDet->SetParent(this);
  SplitterReminderDet->SetAlign(alTop);
  SplitterReminderDet->SetBounds(0, 158, 480, 4);

  auto* detail = new TPanel(this);
  detail->SetName("pnlRemDetail");
  detail->SetParent(this);
  detail->SetBevelOuter(bvNone);
  detail->SetCaption(WideString());
  // The size is set before the memo is placed: its four anchors keep the margins to this 480 by
  // 140 area when the panel is later stretched.
  detail->SetBounds(0, 162, 480, 140);
  detail->SetAlign(alClient);
  lbEventCaption = new TLabel(this);
  lbEventCaption->SetParent(detail);
  lbEventCaption->SetAutoSize(false);
  lbEventCaption->SetBounds(8, 4, 460, 18);
  lbEventStartTime = new TLabel(this);
  lbEventStartTime->SetParent(detail);
  lbEventStartTime->SetBounds(8, 24, 460, 18);
  rveNoteDet = new TMemo(this);
  rveNoteDet->SetName("rveNoteDet");
  rveNoteDet->SetParent(detail);
  rveNoteDet->SetReadOnly(true);
  rveNoteDet->SetBounds(8, 46, 464, 88);
  rveNoteDet->SetAnchors({akLeft, akTop, akRight, akBottom});

  tmUpdate = new TTimer(this);
  // Stays off until DoShow, then refreshes the due texts every 30 seconds.
  tmUpdate->SetEnabled(false);
  tmUpdate->SetInterval(30000);
  tmUpdate->OnTimer = [this](TObject* S) { tmUpdateTimer(S); };
  PlaySounds = true;
  for (TLabel* l : {lbEventCaption, lbEventStartTime, lbSnoozeFor}) l->Font()->SetColor(ThemeWindowText);
  lvItems->SetColor(ThemeWindow);
  // Must follow the creation of the controls, since the stored values also set the height and
  // visibility of PanelReminderDet.
  ReadSettings();
  Loaded();
}

// The time all due texts and snooze choices are reckoned from: the Clock hook when one is set,
// else the system time.
TDateTime TcxSchedulerReminderForm::NowTime() const { return Clock ? Clock() : Now(); }

TColor TcxSchedulerReminderForm::FormColor() { return ThemeBtnFace; }

Integer TcxSchedulerReminderForm::RowImage(const TSchedulerEvent& Event) { return Event.EventType != etNone ? 3 : 2; }

void TcxSchedulerReminderForm::SetColumnCaptions() {
  lvItems->Columns()->Items(0)->SetCaption(u"Subject");
  lvItems->Columns()->Items(1)->SetCaption(u"Due in");
}

// Rebuilds the rows, one for each reminder in list order. Clearing drops the selection, so callers
// have to select again; FFilling stops the selection events of the rebuild from updating the
// commands halfway.
void TcxSchedulerReminderForm::FillList() {
  FFilling = true;
  lvItems->Items()->BeginUpdate();
  lvItems->Items()->Clear();
  const TDateTime now = NowTime();
  for (Integer i = 0; i < Reminders().Count(); ++i) {
    const TSchedulerReminder& r = Reminders().Items(i);
    TListItem* item = lvItems->Items()->Add();
    item->SetCaption(r.Event->Subject);
    item->SetImageIndex(RowImage(*r.Event));
    item->SubItems()->Add(Reminders().DueText(r, now));
  }
  lvItems->Items()->EndUpdate();
  FFilling = false;
}

// Pairs row i with reminder i; the smaller count bounds the loop in case one side has changed
// already. The pointers lead into the reminder list, so copy what they point to before doing
// anything that changes it.
std::vector<const TSchedulerReminder*> TcxSchedulerReminderForm::SelectedReminders() const {
  std::vector<const TSchedulerReminder*> out;
  const Integer n = std::min(lvItems->Items()->Count(), Reminders().Count());
  for (Integer i = 0; i < n; ++i)
    if (lvItems->Items()->Item(i)->Selected()) out.push_back(&Reminders().Items(i));
  return out;
}

void TcxSchedulerReminderForm::DoShow() {
  SetColumnCaptions();
  lbEventCaption->Font()->SetStyle({fsBold});
  TcxSchedulerCustomReminderForm::DoShow();
  const Integer count = lvItems->Items()->Count();
  // The last row is the starting selection, the same fallback that AfterRemindersChange uses.
  if (count > 0) lvItems->SetSelected(lvItems->Items()->Item(count - 1));
  btnOpen->SetVisible(CanOpenEvent());
  UpdateCommands();
  tmUpdate->SetEnabled(true);
}

// Remembers the selection by store id, because neither row indexes nor pointers into the list hold
// once it changes.
void TcxSchedulerReminderForm::BeforeRemindersChange() {
  FKeptSelection.clear();
  for (const TSchedulerReminder* r : SelectedReminders()) FKeptSelection.push_back(r->Event->StoreId());
}

void TcxSchedulerReminderForm::AfterRemindersChange() {
  // Skipped while the form is locked and the list is not; the remembered ids are then left as they
  // are.
  if (IsLocked() && !Reminders().IsLocked()) return;
  FillList();
  FFilling = true;
  bool any = false;
  for (Integer i = 0; i < lvItems->Items()->Count() && i < Reminders().Count(); ++i) {
    const Integer id = Reminders().Items(i).Event->StoreId();
    // Matching goes by id alone, so rows whose events share a store id are all selected again.
    const bool keep = std::find(FKeptSelection.begin(), FKeptSelection.end(), id) != FKeptSelection.end();
    lvItems->Items()->Item(i)->SetSelected(keep);
    any = any || keep;
  }
  const Integer count = lvItems->Items()->Count();
  // When no selected reminder is left, for example after it was dismissed, the last row takes
  // over, so a filled list keeps a selection.
  if (!any && count > 0) lvItems->Items()->Item(count - 1)->SetSelected(true);
  FFilling = false;
  FKeptSelection.clear();
  UpdateCommands();
}

// Open needs exactly one reminder, while dismissing and snoozing take several. It ends by
// refreshing the detail pane, which also rebuilds the snooze choices.
void TcxSchedulerReminderForm::UpdateCommands() {
  if (IsLocked()) return;
  const Integer selected = static_cast<Integer>(SelectedReminders().size());
  bDismiss->SetEnabled(selected > 0);
  btnSnooze->SetEnabled(selected > 0);
  cbSnoozeTime->SetEnabled(selected > 0);
  bDismissAll->SetEnabled(lvItems->Items()->Count() > 0);
  btnOpen->SetEnabled(selected == 1);
  UpdateDetail();
}

void TcxSchedulerReminderForm::UpdateDetail() {
  rveNoteDet->SetText(WideString());
  rveNoteDet->SetColor(ThemeWindow);
  const std::vector<const TSchedulerReminder*> selected = SelectedReminders();
  if (selected.size() == 1) {
    const TSchedulerEvent& e = *selected.front()->Event;
    // Shortened from its end to the label's width.
    WideString subject = e.Subject;
    // The bitmap is just a canvas to measure on; it takes the label's font because the bold style
    // set in DoShow makes the text wider.
    TBitmap probe;
    probe.Canvas()->Font()->Assign(lbEventCaption->Font());
    const Integer width = lbEventCaption->Width();
    if (probe.Canvas()->TextWidth(subject) > width) {
      while (!subject.empty() && probe.Canvas()->TextWidth(subject + u"...") > width) subject.pop_back();
      subject += u"...";
    }
    lbEventCaption->SetCaption(subject);
    lbEventStartTime->SetCaption(u"Start time: " + UTF8Decode(FormatDateTime("dddddd t", e.StartDate)));
    const WideString& notes = e.Notes;
    // Notes that begin with an XML declaration are reduced to plain text for the memo; others are
    // shown unchanged.
    rveNoteDet->SetText(notes.compare(0, 5, u"<?xml") == 0 ? Trim(AlertPlainText(notes)) : notes);
    // Needs the switch, a file name on the event and the hook; without any one of them the refresh
    // is silent.
    if (PlaySounds && !e.AlarmFileName.empty() && PlaySound) PlaySound(e.AlarmFileName);
  } else {
    // Reached for none as well as for several, so an empty selection reads "0 reminders are
    // selected".
    lbEventCaption->SetCaption(WideString());
    lbEventStartTime->SetCaption(UTF8Decode(std::to_string(selected.size())) + u" reminders are selected");
  }
  FillSnoozeChoices();
  TcxSchedulerCustomReminderForm::UpdateDetail();
}

// Rebuilds the combo box and FChoiceMinutes in parallel: entry i of one belongs to entry i of the
// other. The first BeforeStartCount entries count back from the event's start, the rest forward
// from now. The former are offered for a single reminder only, as several have no common start.
void TcxSchedulerReminderForm::FillSnoozeChoices() {
  BeforeStartCount = 0;
  FChoiceMinutes.clear();
  cbSnoozeTime->Items()->Clear();
  cbSnoozeTime->SetItemIndex(-1);
  if (SelectedReminders().size() == 1) AddBeforeStartChoices();
  for (const TSnoozeChoice& c : CalendarSnoozeChoices) {
    cbSnoozeTime->Items()->Add(c.Caption);
    FChoiceMinutes.push_back(c.Minutes);
  }
  // Applies when no entry before the start was preselected. For an event already begun, index 1 is
  // "10 minutes"; for one starting in 3 minutes, "0 hours before start" comes first and index 1 is
  // "5 minutes".
  if (cbSnoozeTime->ItemIndex() < 0) cbSnoozeTime->SetItemIndex(1);
}

// Offers just the moments still ahead. An event starting in 12 minutes gets the entries for 10, 5
// and 0 minutes, with "5 minutes before start" at index 1 preselected; one that has begun gets
// none.
void TcxSchedulerReminderForm::AddBeforeStartChoices() {
  const TDateTime now = NowTime();
  double m = 0;
  // The difference in days becomes whole minutes. The tiny addend keeps a value such as
  // 14.9999999, really 15 with rounding error, from being cut to 14.
  for (const TSchedulerReminder* r : SelectedReminders())
    m = std::max(m, std::trunc((r->Event->StartDate - now) * 1440 + 1e-6));
  Integer select = -1;
  const auto add = [&](const char16_t* Caption, Integer Minutes) {
    cbSnoozeTime->Items()->Add(Caption);
    FChoiceMinutes.push_back(Minutes);
    ++BeforeStartCount;
  };
  if (m > 15) add(u"15 minutes before start", 15);
  if (m > 10) add(u"10 minutes before start", 10);
  if (m > 5) {
    add(u"5 minutes before start", 5);
    select = BeforeStartCount - 1;
  }
  if (m > 0) add(u"0 hours before start", 0);
  if (select >= 0) cbSnoozeTime->SetItemIndex(select);
}

// The span in days, so 30 minutes gives 30 / 1440. Without a valid choice it is five minutes.
// Entries before the start are handled in ButtonClick before this is asked.
TDateTime TcxSchedulerReminderForm::ChosenSnoozeSpan() {
  const Integer index = cbSnoozeTime->ItemIndex();
  if (index < 0 || index >= static_cast<Integer>(FChoiceMinutes.size())) return 5.0 / 1440;
  return FChoiceMinutes[static_cast<std::size_t>(index)] / 1440.0;
}

// Runs the command in the sender's Tag. The selection is read anew here, so a key or double click
// with nothing suitable selected does nothing.
void TcxSchedulerReminderForm::ButtonClick(TObject* Sender) {
  const auto* control = dynamic_cast<TComponent*>(Sender);
  if (control == nullptr) return;
  TSchedulerDBStorage& storage = Reminders().Storage();
  const std::vector<const TSchedulerReminder*> selected = SelectedReminders();
  switch (control->Tag()) {
    case 0: Reminders().DismissAll(); break;
    case 1:
      if (selected.size() == 1) RequestOpen(*selected.front()->Event);
      break;
    case 2: {
      // The list changes with every dismissal: take the reminders first.
      std::vector<TSchedulerReminder> items;
      for (const TSchedulerReminder* r : selected) items.push_back(*r);
      storage.BeginUpdate();
      for (const TSchedulerReminder& r : items) Reminders().Dismiss(r);
      storage.EndUpdate();
      break;
    }
    case 3:
    case 4: {
      const Integer index = cbSnoozeTime->ItemIndex();
      // An entry before the start sets a fixed moment instead of a span from now: for a start at
      // 14:00, "10 minutes before start" gives 13:50.
      if (selected.size() == 1 && index >= 0 && index < BeforeStartCount) {
        // A copy, so the later lines do not depend on the list entry while the event is posted.
        const TSchedulerReminder r = *selected.front();
        const TDateTime at = r.Event->StartDate - FChoiceMinutes[static_cast<std::size_t>(index)] / 1440.0;
        // An ordinary occurrence of a series has its reminder kept on the pattern, so the pattern
        // is changed and posted, and the occurrence just follows in memory.
        if (r.Source != nullptr && r.Source->EventType == etPattern && r.Event->EventType != etCustom) {
          r.Source->ReminderDate = at;
          // Yields the day before the reminder's: for 45000.58 the inner floor gives 45000, a
          // minute less is 44999.999, and the outer floor gives 44999.
          r.Source->Recurrence.ReminderDay = static_cast<Integer>(std::floor(std::floor(at) - 1.0 / 1440));
          r.Event->ReminderDate = at;
          storage.PostEvent(*r.Source);
        } else if (r.Source != nullptr) {
          // Single events and changed occurrences carry the reminder on their own source; the
          // shown event is updated too when it is a separate object.
          r.Source->ReminderDate = at;
          if (r.Event != r.Source) r.Event->ReminderDate = at;
          storage.PostEvent(*r.Source);
        }
        break;
      }
      // Copied for the same reason as for dismissing: a snooze can alter the list that the
      // selected pointers lead into.
      std::vector<TSchedulerReminder> items;
      for (const TSchedulerReminder* r : selected) items.push_back(*r);
      const TDateTime span = ChosenSnoozeSpan();
      storage.BeginUpdate();
      for (const TSchedulerReminder& r : items) Reminders().Snooze(r, span);
      storage.EndUpdate();
      break;
    }
    default: break;
  }
}

void TcxSchedulerReminderForm::lvItemsSelectItem(TObject*) {
  if (FFilling) return;
  UpdateCommands();
}

void TcxSchedulerReminderForm::lvItemsDblClick(TObject* Sender) {
  (void)Sender;
  ButtonClick(btnOpen);
}

// Delete dismisses the selection. With nothing selected, the first press merely selects the last
// row, and a second one dismisses it.
void TcxSchedulerReminderForm::lvItemsKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key != VK_DELETE) return;
  if (!SelectedReminders().empty()) {
    ButtonClick(bDismiss);
  } else if (const Integer count = lvItems->Items()->Count(); count > 0) {
    lvItems->SetSelected(lvItems->Items()->Item(count - 1));
    UpdateCommands();
  }
}

void TcxSchedulerReminderForm::FormKeyDown(TObject*, Word& Key, TShiftState) {
  // While the snooze list is dropped down, Escape is left to the combo box, to close the list and
  // not the window.
  if (Key != VK_ESCAPE || cbSnoozeTime->DroppedDown()) return;
  Key = 0;
  Close();
}

// Rewrites just the due texts in place, so selection, detail pane and chosen snooze time survive
// the tick. The due text is the single subitem, so clearing them loses nothing else.
void TcxSchedulerReminderForm::tmUpdateTimer(TObject*) {
  if (IsLocked()) return;
  const TDateTime now = NowTime();
  for (Integer i = 0; i < lvItems->Items()->Count() && i < Reminders().Count(); ++i) {
    TListItem* item = lvItems->Items()->Item(i);
    item->SubItems()->Clear();
    item->SubItems()->Add(Reminders().DueText(Reminders().Items(i), now));
  }
}

void TcxSchedulerReminderForm::FormCloseQuery(TObject*, bool& CanClose) {
  WriteSettings();
  CanClose = true;
}

// Settings are saved before the base class handles the close, while the controls still have their
// final sizes. The timer stops here and DoShow starts it again.
void TcxSchedulerReminderForm::DoClose(TCloseAction& Action) {
  bool canClose = true;
  FormCloseQuery(this, canClose);
  tmUpdate->SetEnabled(false);
  TcxSchedulerCustomReminderForm::DoClose(Action);
}

// ---- settings "CalReminderForm" ----

void TcxSchedulerReminderForm::ReadSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  // Without a stored section the sizes from the constructor stand; each value is likewise optional
  // by itself.
  if (!settings.OpenKey(CalReminderSection, false)) return;
  if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
  if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
  if (settings.ValueExists("Width")) SetWidth(settings.ReadInteger("Width"));
  if (settings.ValueExists("Height")) SetHeight(settings.ReadInteger("Height"));
  if (settings.ValueExists("SnoozeTime.index")) SnoozeLeadIndex = settings.ReadInteger("SnoozeTime.index");
  const bool shrunken = settings.ValueExists("SplitterReminderDet.shrunken") &&
                        settings.ReadBool("SplitterReminderDet.shrunken");
  if (settings.ValueExists("PanelReminderDet.height")) PanelReminderDet->SetHeight(settings.ReadInteger("PanelReminderDet.height"));
  // A collapsed list keeps its height to come back to.
  PanelReminderDet->SetVisible(!shrunken);
}

void TcxSchedulerReminderForm::WriteSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  if (!settings.OpenKey(CalReminderSection, true)) return;
  settings.WriteInteger("Top", Top());
  settings.WriteInteger("Left", Left());
  settings.WriteInteger("Width", Width());
  settings.WriteInteger("Height", Height());
  settings.WriteInteger("SnoozeTime.index", SnoozeLeadIndex);
  const bool shrunken = !PanelReminderDet->Visible();
  // While the list is collapsed its height is not written, so the value stored earlier remains for
  // the next time.
  if (!shrunken) settings.WriteInteger("PanelReminderDet.height", PanelReminderDet->Height());
  settings.WriteBool("SplitterReminderDet.shrunken", shrunken);
}

// Builds the window and sets its hooks, which have to be in place before it is shown: otherwise
// the system time is used and no sound plays. The clock keeps a pointer to Dm, so Dm must outlive
// the window.
TSchedulerReminderWindow* MakeCalendarReminderWindow(Tdm& Dm, TSchedulerReminders& Of) {
  auto* window = new TcxSchedulerReminderForm(Of, Dm);
  if (Dm.Settings.AlarmOnTop) window->SetFormStyle(fsStayOnTop);
  Tdm* owner = &Dm;
  window->Clock = [owner] { return owner->ReminderNow(); };
  window->PlaySound = [](const WideString& FileName) { PlayEventSound(FileName); };
  return window;
}
