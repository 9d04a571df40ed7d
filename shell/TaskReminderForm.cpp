/*
 * Shows due reminders in a list and lets the user open, locate, snooze or dismiss their items.
 * AddReminder fills FRows and the list view, which share their indexes, and ShowWindow refreshes
 * the due texts and shows the form. Snooze and dismiss take the selected row from CommandRow,
 * write the change through SetItemReminder, and RowDone then drops the row and reloads the data
 * module's reminders. Closing runs through DoClose, which lets FormCloseQuery treat the rows left
 * over and then empties the window for its next use.
 */
#include "shell/TaskReminderForm.h"

#include <algorithm>
#include <string>

#include "controls/plixRegistry.h"
#include "datamodule/DatabaseState.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/AlertWindow.h"
#include "shell/CalendarSectionWindow.h"
#include "shell/TaskReminderTexts.h"

// The combo box is filled in this order and the settings store the chosen index, not the minutes.
// Moving or inserting an entry therefore changes what a saved index means: 3 is 30 minutes and 16
// is 10080 minutes today.
const std::array<TTaskSnoozeInterval, 17> TaskSnoozeIntervals = {{
    {u"5 minutes", 5},  {u"10 minutes", 10}, {u"15 minutes", 15}, {u"30 minutes", 30}, {u"45 minutes", 45},
    {u"1 hour", 60},    {u"2 hours", 120},   {u"4 hours", 240},   {u"6 hours", 360},   {u"8 hours", 480},
    {u"1 day", 1440},   {u"2 days", 2880},   {u"3 days", 4320},   {u"4 days", 5760},   {u"5 days", 7200},
    {u"6 days", 8640},  {u"1 week", 10080},
}};

namespace {

constexpr const char* TaskReminderSection = "ReminderForm";

// Places a button on a 36-pixel command strip: top 4 and height 26 are fixed, so callers pass just
// the left edge and the width.
TButton* TrButton(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer W,
                  const WideString& Caption) {
  auto* button = new TButton(Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetBounds(X, 4, W, 26);
  button->SetCaption(Caption);
  return button;
}

}  // namespace

TTaskReminderForm::TTaskReminderForm(TComponent* AOwner) : TWinMagnetForm(AOwner) {
  SetName("TaskReminderForm");
  SetCaption(u"Task Reminder");
  SetPosition(poScreenCenter);
  SetClientWidth(460);
  SetClientHeight(340);
  pnlCommands = new TPanel(this);
  pnlCommands->SetName("pnlTaskRemCommands");
  pnlCommands->SetParent(this);
  pnlCommands->SetBevelOuter(bvNone);
  pnlCommands->SetCaption(WideString());
  pnlCommands->SetBounds(0, 302, 460, 36);
  pnlCommands->SetAnchors({akLeft, akRight, akBottom});
  btnOpenItem = TrButton(this, pnlCommands, "btnOpenItem", 4, 56, u"&Open");
  LuButton2 = TrButton(this, pnlCommands, "LuButton2", 62, 60, u"&Locate");
  LuButton1 = TrButton(this, pnlCommands, "LuButton1", 124, 80, u"Snoo&ze All");
  btnSnooze = TrButton(this, pnlCommands, "btnSnooze", 206, 64, u"&Snooze");
  cboSnoozeLead = new TComboBox(this);
  cboSnoozeLead->SetName("cboSnoozeLead");
  cboSnoozeLead->SetParent(pnlCommands);
  cboSnoozeLead->SetStyle(csDropDownList);
  cboSnoozeLead->SetBounds(274, 6, 100, 22);
  for (const TTaskSnoozeInterval& entry : TaskSnoozeIntervals) cboSnoozeLead->Items()->Add(entry.Caption);
  cboSnoozeLead->SetItemIndex(0);
  // The tag, not the item index, holds the chosen interval: SnoozeMinutes and WriteSettings read
  // it, and SpTBXItem22Click keeps the two together.
  cboSnoozeLead->SetTag(0);
  cboSnoozeLead->OnSelect = [this](TObject*) { SpTBXItem22Click(cboSnoozeLead->ItemIndex()); };
  bDismiss = TrButton(this, pnlCommands, "bDismiss", 378, 78, u"&Dismiss");
  bDismissAll = TrButton(this, this, "bDismissAll", 340, 0, u"Dismiss &All");
  // This button sits on the form itself, not on the command strip, so the strip position given by
  // TrButton is replaced here.
  bDismissAll->SetBounds(340, 272, 112, 26);
  bDismissAll->SetAnchors({akRight, akBottom});
  btnOpenItem->OnClick = [this](TObject* S) { btnOpenItemClick(S); };
  LuButton2->OnClick = [this](TObject* S) { LuButton2Click(S); };
  LuButton1->OnClick = [this](TObject*) { LuButton1Click(true); };
  btnSnooze->OnClick = [this](TObject* S) { btnSnoozeClick(S); };
  bDismiss->OnClick = [this](TObject* S) { btnDismissClick(S); };
  bDismissAll->OnClick = [this](TObject*) { btnDismissAllClick(true); };
  vstNoteLinks = new TListView(this);
  vstNoteLinks->SetParent(this);
  vstNoteLinks->SetViewStyle(vsReport);
  vstNoteLinks->SetRowSelect(true);
  vstNoteLinks->SetReadOnly(true);
  vstNoteLinks->SetHideSelection(false);
  vstNoteLinks->SetBounds(8, 8, 444, 170);
  vstNoteLinks->SetAnchors({akLeft, akTop, akRight, akBottom});
  TListColumn* subject = vstNoteLinks->Columns()->Add();
  subject->SetCaption(u"Subject");
  subject->SetWidth(300);
  TListColumn* due = vstNoteLinks->Columns()->Add();
  due->SetCaption(u"Due");
  due->SetWidth(136);
  vstNoteLinks->OnSelectItem = [this](TObject*, TListItem*, bool) { ShowNotes(); };
  rveNoteDet = new TMemo(this);
  rveNoteDet->SetParent(this);
  rveNoteDet->SetReadOnly(true);
  rveNoteDet->SetBounds(8, 186, 324, 110);
  rveNoteDet->SetAnchors({akLeft, akRight, akBottom});
  Loaded();
}

void TTaskReminderForm::DoShow() {
  // Read before the inherited show, so the window appears with its saved place and size, and the
  // test below sees those values.
  ReadSettings();
  // A place left on another screen comes back into sight.
  if (Left() + Width() > Screen->Width() || Top() + Height() > Screen->Height()) SetBounds(10, 10, Width(), Height());
  TWinMagnetForm::DoShow();
}

WideString TTaskReminderForm::DueText(const TReminderRow& Row, TDateTime Now) {
  return ReminderDueText(Row.DueTime, Now);
}

void TTaskReminderForm::FillRow(Integer Index) {
  const TReminderRow& row = FRows[static_cast<size_t>(Index)];
  TListItem* item = vstNoteLinks->Items()->Item(Index);
  item->SetCaption(row.Subject);
  item->SubItems()->Clear();
  item->SubItems()->Add(DueText(row, Clock ? Clock() : Now()));
}

// Keeps FRows and the list view in step: a known item is rewritten in place at the same index, a
// new one is appended to both. FillRow needs the list item to exist, so the item is added before
// it is called.
void TTaskReminderForm::AddReminder(Integer RowKind, Integer Id, const WideString& AlarmFileName, TDateTime Due,
                                    const WideString& Notes, const WideString& Subject) {
  const TReminderRow row{RowKind, Id, Subject, Notes, AlarmFileName, Due};
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].ItemId == Id) {
      FRows[i] = row;
      FillRow(static_cast<Integer>(i));
      // The notes box shows a copy of the selected row's text, so it must be set again when that
      // very row changes.
      if (vstNoteLinks->ItemIndex() == static_cast<Integer>(i)) ShowNotes();
      return;
    }
  FRows.push_back(row);
  vstNoteLinks->Items()->Add();
  FillRow(static_cast<Integer>(FRows.size() - 1));
}

void TTaskReminderForm::ShowWindow() {
  for (Integer i = 0; i < static_cast<Integer>(FRows.size()); ++i) FillRow(i);
  Show();
  // The first show selects the first row, whose sound then plays once.
  if (FPlayOnSelect && !FRows.empty()) {
    // Stays cleared until DoClose sets it again, so reminders reaching a window that is already
    // open neither move the selection nor play a sound. With no rows the flag is kept for the next
    // show.
    FPlayOnSelect = false;
    vstNoteLinks->SetItemIndex(0);
    ShowNotes();
    if (PlaySound && !FRows.front().SoundFile.empty()) PlaySound(FRows.front().SoundFile);
  }
}

void TTaskReminderForm::ShowNotes() {
  const Integer index = vstNoteLinks->ItemIndex();
  if (index < 0 || index >= static_cast<Integer>(FRows.size())) {
    rveNoteDet->SetText(WideString());
    return;
  }
  // Rich-text notes are shown as their text until the rich-text view exists.
  const WideString& notes = FRows[static_cast<size_t>(index)].Notes;
  // Text starting with "<?xml" is taken for rich text and reduced to plain text; other notes are
  // shown unchanged, without trimming.
  rveNoteDet->SetText(notes.compare(0, 5, u"<?xml") == 0 ? Trim(AlertPlainText(notes)) : notes);
}

// ---- commands ----

void TTaskReminderForm::SpTBXItem22Click(Integer Index) {
  // The tag takes the index even when it lies outside the list; SnoozeMinutes then answers 0,
  // while the box keeps its last entry.
  cboSnoozeLead->SetTag(Index);
  if (Index >= 0 && Index < static_cast<Integer>(TaskSnoozeIntervals.size())) cboSnoozeLead->SetItemIndex(Index);
}

Integer TTaskReminderForm::SnoozeMinutes() const {
  const Integer index = cboSnoozeLead->Tag();
  if (index < 0 || index >= static_cast<Integer>(TaskSnoozeIntervals.size())) return 0;
  return TaskSnoozeIntervals[static_cast<size_t>(index)].Minutes;
}

// A row returned here also proves that Dm is set and the database is connected, which the commands
// rely on. The pointer leads into FRows and dies when the rows change, so the commands copy the
// row before they act.
const TReminderRow* TTaskReminderForm::CommandRow() const {
  if (Dm == nullptr || !Dm->VxOrg().GetConnected() || !Dm->Table("DayViewEvents").GetActive()) return nullptr;
  const Integer index = vstNoteLinks->ItemIndex();
  if (index < 0 || index >= static_cast<Integer>(FRows.size())) return nullptr;
  const TReminderRow& row = FRows[static_cast<size_t>(index)];
  return row.ItemId > 0 ? &row : nullptr;
}

// Asks the table that belongs to the row's kind, 1 for TaskEvents and otherwise DayViewEvents. Dm
// must be set and connected.
bool TTaskReminderForm::ItemExists(const TReminderRow& Row) const {
  TPlixDBQuery q(&Dm->VxOrg());
  q.SetDatabaseName(Dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(Row.Kind == 1 ? u"SELECT id FROM TaskEvents WHERE id = :Id;"
                                   : u"SELECT id FROM DayViewEvents WHERE id = :Id;");
  q.ParamByName("Id")->SetAsInteger(Row.ItemId);
  q.Open();
  return !q.GetEof();
}

bool TTaskReminderForm::SetItemReminder(const TReminderRow& Row, bool On, TDateTime At) {
  if (Row.Kind == 1) {
    // An UPDATE that matches no row raises no error, so a deleted task has to be found out
    // beforehand to return false.
    if (!ItemExists(Row)) return false;
    TPlixDBQuery q(&Dm->VxOrg());
    q.SetDatabaseName(Dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"UPDATE TaskEvents SET Reminder = :On, ReminderDate = :At WHERE id = :Id;");
    q.ParamByName("On")->SetAsBoolean(On);
    q.ParamByName("At")->SetAsDateTime(At);
    q.ParamByName("Id")->SetAsInteger(Row.ItemId);
    q.ExecSQL();
    return true;
  }
  // An event goes through the calendar's store, which writes its row.
  TSchedulerDBStorage& store = Dm->SchedulerDBStorage();
  for (Integer i = 0; i < store.EventCount(); ++i) {
    // A reference into the store: the two fields are changed in place, and PostEvent then passes
    // the changed event on.
    TSchedulerEvent& e = store.Events(i);
    if (e.RecId != Row.ItemId) continue;
    e.ReminderOn = On;
    e.ReminderDate = At;
    store.PostEvent(e);
    return true;
  }
  return false;
}

void TTaskReminderForm::RowDone(const TReminderRow& Row) {
  // Copied first, because Row may refer to the very element that is erased below.
  const Integer id = Row.ItemId;
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].ItemId == id) {
      FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(i));
      vstNoteLinks->Items()->Delete(static_cast<Integer>(i));
      break;
    }
  Dm->LoadTaskReminders();
  if (!FRows.empty()) {
    vstNoteLinks->SetItemIndex(0);
    ShowNotes();
  } else {
    // FRows is empty by now, so the close that follows finds nothing left to snooze or dismiss.
    WriteSettings();
    Close();
  }
}

void TTaskReminderForm::btnOpenItemClick(TObject*) {
  const TReminderRow* row = CommandRow();
  if (row == nullptr) return;
  const TReminderRow item = *row;
  if (item.Kind == 1) {
    if (!ItemExists(item)) return;
    Dm->DatabaseState.CurrentTaskID = item.ItemId;
    Dm->actEditTask->Execute();
    return;
  }
  Dm->SwitchToSection(1);
  if (TCalendarSectionWindow* calendar = CalendarSectionWindow()) {
    calendar->ShowCalendarEvent(item.DueTime, item.ItemId, false);
    // The editor opens only if the event was found and selected; the item may have gone since its
    // reminder was listed.
    if (calendar->CalendarHasSelectedEvent()) calendar->EditSelectedCalendarEvent();
  }
}

void TTaskReminderForm::LuButton2Click(TObject*) {
  const TReminderRow* row = CommandRow();
  if (row == nullptr) return;
  const TReminderRow item = *row;
  if (item.Kind == 1) {
    TPlixDBQuery q(&Dm->VxOrg());
    q.SetDatabaseName(Dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT FolderId FROM TaskEvents WHERE id = :Id;");
    q.ParamByName("Id")->SetAsInteger(item.ItemId);
    q.Open();
    // Nothing happens for a deleted task or one without a folder, so the current task and the
    // section stay as they were.
    if (q.GetEof() || q.GetInteger("FolderId") <= 0) return;
    // The tasks window selects the current task when it shows.
    Dm->DatabaseState.CurrentTaskID = item.ItemId;
    Dm->SwitchToSection(SectionTasks);
    return;
  }
  Dm->SwitchToSection(1);
  if (TCalendarSectionWindow* calendar = CalendarSectionWindow())
    calendar->ShowCalendarEvent(item.DueTime, item.ItemId, false);
}

void TTaskReminderForm::btnDismissClick(TObject*) {
  const TReminderRow* row = CommandRow();
  if (row == nullptr) return;
  // Set even for a calendar event, whose reminder is left alone: closing the window afterwards
  // then does not snooze the remaining rows under close setting 0.
  ActedOn = true;
  const TReminderRow item = *row;
  // An event's reminder stays as it is: the window only notes the act.
  if (item.Kind != 1) return;
  if (!SetItemReminder(item, false, 0)) return;
  RowDone(item);
}

void TTaskReminderForm::btnSnoozeClick(TObject*) {
  const TReminderRow* row = CommandRow();
  if (row == nullptr) return;
  // TDateTime counts days, so minutes are divided by the 1440 of a day: "6 hours" is 360 minutes
  // and adds 0.25. The new time counts from now, not from the due time.
  const TDateTime at = (Clock ? Clock() : Now()) + SnoozeMinutes() / 1440.0;
  ActedOn = true;
  const TReminderRow item = *row;
  if (!SetItemReminder(item, true, at)) return;
  RowDone(item);
}

void TTaskReminderForm::LuButton1Click(bool FromControl) {
  if (Dm == nullptr || !Dm->VxOrg().GetConnected() || !Dm->Table("DayViewEvents").GetActive()) return;
  // Worked out once, so all tasks get the same moment. Calendar events in the list are skipped by
  // the test on Kind.
  const TDateTime at = (Clock ? Clock() : Now()) + SnoozeMinutes() / 1440.0;
  for (const TReminderRow& row : FRows)
    if (row.Kind == 1 && row.ItemId > 0) SetItemReminder(row, true, at);
  Dm->LoadTaskReminders();
  WriteSettings();
  if (FromControl) Close();
}

void TTaskReminderForm::btnDismissAllClick(bool FromControl) {
  if (Dm == nullptr || !Dm->VxOrg().GetConnected() || !Dm->Table("DayViewEvents").GetActive()) return;
  // FRows still holds the rows when Close runs below. Without this mark, close setting 0 would
  // make FormCloseQuery snooze the reminders just dismissed.
  ActedOn = true;
  for (const TReminderRow& row : FRows)
    if (row.Kind == 1 && row.ItemId > 0) SetItemReminder(row, false, 0);
  Dm->LoadTaskReminders();
  WriteSettings();
  if (FromControl) Close();
}

void TTaskReminderForm::RefreshReminders() {
  if (Dm == nullptr || !Dm->VxOrg().GetConnected() || !Dm->Table("DayViewEvents").GetActive()) return;
  // Runs from the last row to the first, so erasing row i does not shift the rows still to be
  // checked.
  for (size_t i = FRows.size(); i-- > 0;) {
    if (ItemExists(FRows[i])) continue;
    FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(i));
    vstNoteLinks->Items()->Delete(static_cast<Integer>(i));
  }
  ShowNotes();
}

void TTaskReminderForm::FormCloseQuery(TObject*, bool& CanClose) {
  if (!FRows.empty() && Dm != nullptr) {
    // Setting 1 dismisses the rows left, 0 snoozes them unless the user has acted, and other
    // values leave them. Both calls pass false because the window is closing already.
    if (Dm->Settings.AlarmActionOnClose == 1) btnDismissAllClick(false);
    else if (Dm->Settings.AlarmActionOnClose == 0 && !ActedOn) LuButton1Click(false);
  }
  WriteSettings();
  CanClose = true;
}

void TTaskReminderForm::DoClose(TCloseAction& Action) {
  // Guards against a second close while the first one is still running its query and clean-up.
  if (FClosing) return;
  FClosing = true;
  bool canClose = true;
  FormCloseQuery(this, canClose);
  TWinMagnetForm::DoClose(Action);
  // The data module keeps the window: the next reminders start it afresh.
  FRows.clear();
  vstNoteLinks->Items()->Clear();
  rveNoteDet->SetText(WideString());
  ActedOn = false;
  FPlayOnSelect = true;
  FClosing = false;
}

// ---- settings "ReminderForm" ----

void TTaskReminderForm::ReadSettings() {
  if (Dm == nullptr) return;
  TplixRegistry settings(Dm->Folders().SettingsFileName());
  if (!settings.OpenKey(TaskReminderSection, false)) return;
  // Each value is read only if it is there, so a first start keeps the sizes and widths set by the
  // constructor.
  if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
  if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
  if (settings.ValueExists("Width")) SetWidth(settings.ReadInteger("Width"));
  if (settings.ValueExists("Height")) SetHeight(settings.ReadInteger("Height"));
  for (Integer n = 0; n < vstNoteLinks->Columns()->Count(); ++n) {
    const AnsiString key = "vstNoteLinks.ListViewColWid." + std::to_string(n);
    if (settings.ValueExists(key)) vstNoteLinks->Columns()->Items(n)->SetWidth(settings.ReadInteger(key));
  }
  // Goes through the menu's handler so that the tag and the visible entry both take the saved
  // index.
  if (settings.ValueExists("SnoozeTime.index")) SpTBXItem22Click(settings.ReadInteger("SnoozeTime.index"));
}

void TTaskReminderForm::WriteSettings() {
  if (Dm == nullptr) return;
  TplixRegistry settings(Dm->Folders().SettingsFileName());
  if (!settings.OpenKey(TaskReminderSection, true)) return;
  settings.WriteInteger("Top", Top());
  settings.WriteInteger("Left", Left());
  settings.WriteInteger("Width", Width());
  settings.WriteInteger("Height", Height());
  for (Integer n = 0; n < vstNoteLinks->Columns()->Count(); ++n) {
    settings.WriteInteger("vstNoteLinks.ListViewColWid." + std::to_string(n), vstNoteLinks->Columns()->Items(n)->Width());
    settings.WriteInteger("vstNoteLinks.ListViewColPos." + std::to_string(n), n);
    settings.WriteBool("vstNoteLinks.ListViewColVis." + std::to_string(n), true);
  }
  settings.WriteInteger("SnoozeTime.index", cboSnoozeLead->Tag());
}
