/*
 * Runs the dialog that turns a calendar event into a repeating one, changes the repetition or
 * removes it. LoadEventValues copies the event, or the series it belongs to, into the controls,
 * and PostPattern reads the controls back into an event. The change handlers post to temporary
 * copies, which refreshes the OK button and keeps the end date and the occurrence count in step,
 * while Event is written when FinishEditing handles the closing result. Programmatic control
 * changes go through Quietly or the Loading flag, so that they are not taken for user edits.
 * RegisterRecurrenceEditor installs the dialog as the recurrence hook.
 */
#include "sections/calendar/cxSchedulerRecurrenceEditor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "controls/PlixControls.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerRecurrence.h"
#include "platform/scheduler/SchedulerUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr const char16_t* RecInvalidPattern = u"The recurrence pattern is not valid.";
// The position matters: index plus one is what PostPattern stores as DayIndex, so "first" is 1 and
// "last" is 5.
const char16_t* const RecWeekNames[5] = {u"first", u"second", u"third", u"fourth", u"last"};

// Creates a control, places it and returns a plain pointer. Nothing here deletes it, because Owner
// is handed to the constructor and owns the component. A null Name leaves the control unnamed.
template <class T>
T* RecMake(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W, Integer H) {
  auto* control = new T(Owner);
  if (Name != nullptr) control->SetName(Name);
  control->SetParent(Parent);
  control->SetBounds(X, Y, W, H);
  return control;
}

// Callers pass the same Y as the neighbouring input field. The extra 3 pixels lower the caption so
// that it lines up with the text inside that field.
TLabel* RecLabel(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y,
                 const WideString& Caption, Integer Width = 90) {
  auto* label = new TLabel(Owner);
  label->SetName(Name);
  label->SetParent(Parent);
  // Switched off before the bounds are set, since an auto-sizing label would shrink to its caption
  // and lose the given width.
  label->SetAutoSize(false);
  label->SetBounds(X, Y + 3, Width, 18);
  label->SetCaption(Caption);
  return label;
}

TRadioButton* RecRadio(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                       const WideString& Caption) {
  auto* radio = RecMake<TRadioButton>(Owner, Parent, Name, X, Y, W, 20);
  radio->SetCaption(Caption);
  return radio;
}

TPanel* RecPanel(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                 Integer H) {
  auto* panel = RecMake<TPanel>(Owner, Parent, Name, X, Y, W, H);
  panel->SetBevelOuter(bvNone);
  panel->SetCaption(WideString());
  return panel;
}

TComboBox* RecList(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W) {
  auto* combo = RecMake<TComboBox>(Owner, Parent, Name, X, Y, W, 22);
  combo->SetStyle(csDropDownList);
  return combo;
}

WideString RecNum(Integer N) { return UTF8Decode(std::to_string(N)); }

WideString RecLongDay(Integer Day) {  // 1 Sunday .. 7 Saturday
  // Adding 7 before the remainder keeps the index from going negative for a Day of 0, which gives
  // index 6, Saturday. Day 1 gives index 0 and day 7 gives index 6.
  return UTF8Decode(FormatSettings.LongDayNames[static_cast<std::size_t>((Day - 1 + 7) % 7)]);
}

// The week of the month a day falls in: 0 for days 1 to 7, 4 ("last") from
// the 29th.
Integer RecWeekOfMonth(Word Day) { return std::min<Integer>((Day - 1) / 7, 4); }

}  // namespace

// ============================================================================
// the recurrence half of the frame
// ============================================================================

TcxSchedulerCustomRecurrenceEventEditor::TcxSchedulerCustomRecurrenceEventEditor(TSchedulerEvent& AEvent, Tdm& ADm)
    : TcxSchedulerCustomEditorForm(AEvent, ADm, -1, false) {}

// Turns the event into a series head and then lets PostEventValues fill in the details. An event
// that had no recurrence counts as modified even if no control was touched, because accepting the
// defaults already changes it.
void TcxSchedulerCustomRecurrenceEventEditor::MakePattern() {
  const bool fresh = Event.EventType == etNone;
  Event.EventType = etPattern;
  if (fresh) FModified = true;
  PostEventValues();
}

// ============================================================================
// the dialog
// ============================================================================

TcxSchedulerRecurrenceEventEditorForm::TcxSchedulerRecurrenceEventEditorForm(TSchedulerEvent& AEvent, Tdm& ADm)
    : TcxSchedulerCustomRecurrenceEventEditor(AEvent, ADm) {
  SetName("cxSchedulerRecurrenceEventEditorForm");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(520);
  SetClientHeight(470);
  SetCaption(u"Event recurrence");

  Panel2 = RecPanel(this, this, "Panel2", 0, 0, 520, 36);
  Panel2->SetAlign(alTop);
  lbHelp = RecLabel(this, Panel2, "lbRecHelp", 10, 6,
                    u"An event that happens more than once can be defined to recur every day, week, month or year.", 500);
  lbHelp->SetWordWrap(true);
  lbHelp->SetHeight(30);

  // ---- event time ----
  gbTime = RecMake<TGroupBox>(this, this, "gbTime", 8, 42, 504, 56);
  lbStart = RecLabel(this, gbTime, "lbRecStart", 10, 22, u"&Start:", 48);
  teStart = RecMake<TDateTimePicker>(this, gbTime, "teRecStart", 60, 22, 90, 22);
  teStart->SetKind(dtkTime);
  lbEnd = RecLabel(this, gbTime, "lbRecEnd", 166, 22, u"&End:", 38);
  teEnd = RecMake<TDateTimePicker>(this, gbTime, "teRecEnd", 206, 22, 90, 22);
  teEnd->SetKind(dtkTime);
  lbDuration = RecLabel(this, gbTime, "lbRecDuration", 312, 22, u"Duration:", 62);
  cbDuration = RecMake<TComboBox>(this, gbTime, "cbDuration", 376, 22, 118, 22);
  teStart->OnChange = [this](TObject* S) { StartTimeChanged(S); };
  teEnd->OnChange = [this](TObject* S) { EndTimeChanged(S); };
  cbDuration->OnDropDown = [this](TObject* S) { cbDurationPropertiesPopup(S); };
  // Typed text is not judged while it is being entered; it is checked when a list item is picked
  // or the field is left, so a half-written duration is not rewritten under the user.
  cbDuration->OnSelect = [this](TObject*) { cbDurationPropertiesValidate(); };
  cbDuration->OnExit = [this](TObject*) { cbDurationPropertiesValidate(); };

  // ---- pattern ----
  gbPattern = RecMake<TGroupBox>(this, this, "gbPattern", 8, 104, 504, 150);
  // Radio buttons exclude each other within one parent. The four kinds therefore get their own
  // panel, and each page is a panel too, so choosing "Every" on a page does not clear "Daily"
  // here.
  pnlKinds = RecPanel(this, gbPattern, "pnlRecKinds", 8, 18, 84, 124);
  rbDaily = RecRadio(this, pnlKinds, "rbDaily", 0, 0, 84, u"&Daily");
  rbWeekly = RecRadio(this, pnlKinds, "rbWeekly", 0, 26, 84, u"&Weekly");
  rbMonthly = RecRadio(this, pnlKinds, "rbMonthly", 0, 52, 84, u"&Monthly");
  rbYearly = RecRadio(this, pnlKinds, "rbYearly", 0, 78, 84, u"&Yearly");
  TRadioButton* kinds[4] = {rbDaily, rbWeekly, rbMonthly, rbYearly};
  for (Integer k = 0; k < 4; ++k) {
    // The tag is the index into Pages, and SelectPeriodicityClick passes it straight to ShowPage.
    kinds[k]->SetTag(k);
    kinds[k]->OnClick = [this](TObject* S) { SelectPeriodicityClick(S); };
    static const char* const names[4] = {"pnlRecDaily", "pnlRecWeekly", "pnlRecMonthly", "pnlRecYearly"};
    Pages[k] = RecPanel(this, gbPattern, names[k], 96, 18, 402, 124);
    Pages[k]->SetVisible(false);
  }
  // Builds a number field. The limit of 4 characters matches NumberOf, which reads longer text as
  // 1. The exit handler set here is a default that a caller may replace, as meEndAfter does below.
  auto number = [this](TWinControl* Parent, const char* Name, Integer X, Integer Y) {
    TEdit* edit = RecMake<TEdit>(this, Parent, Name, X, Y, 44, 22);
    edit->SetMaxLength(4);
    edit->OnExit = [this](TObject* S) { ValidateNumber(S); };
    return edit;
  };
  // daily
  rbEvery = RecRadio(this, Pages[0], "rbEvery", 0, 0, 70, u"Every");
  meDay = number(Pages[0], "meDay", 74, 0);
  lbDay = RecLabel(this, Pages[0], "lbRecDay", 124, 0, u"day", 40);
  rbEveryWeekday = RecRadio(this, Pages[0], "rbEveryWeekday", 0, 28, 200, u"Every weekday");
  meDay->OnChange = [this](TObject* S) { meDayPropertiesChange(S); };
  rbEvery->OnClick = [this](TObject* S) { DoChange(S); };
  rbEveryWeekday->OnClick = [this](TObject* S) { rbEveryWeekdayClick(S); };
  // weekly
  lbRecurEvery = RecLabel(this, Pages[1], "lbRecurEvery", 0, 0, u"Recur every", 82);
  meNumOfWeek = number(Pages[1], "meNumOfWeek", 84, 0);
  lbWeeksOn = RecLabel(this, Pages[1], "lbWeeksOn", 134, 0, u"week(s) on:");
  for (Integer d = 0; d < 7; ++d) {
    const std::string name = "cbRecWeekDay" + std::to_string(d + 1);
    // Four boxes go on the first row and three on the second. For example, d = 5 lands at column
    // 1, row 1, which is X 100 and Y 56.
    TCheckBox* box = RecMake<TCheckBox>(this, Pages[1], name.c_str(), (d % 4) * 100, 30 + (d / 4) * 26, 100, 20);
    box->SetTag(d + 1);
    box->SetCaption(RecLongDay(d + 1));
    box->OnClick = [this](TObject* S) { DoChange(S); };
    cbWeekDays[d] = box;
  }
  meNumOfWeek->OnChange = [this](TObject* S) { DoChange(S); };
  // monthly
  rbDay = RecRadio(this, Pages[2], "rbDay", 0, 0, 60, u"Day");
  meNumOfDay = number(Pages[2], "meNumOfDay", 64, 0);
  lbOfEvery = RecLabel(this, Pages[2], "lbOfEvery", 114, 0, u"of every", 54);
  meNumMonth = number(Pages[2], "meNumMonth", 170, 0);
  lbMonths = RecLabel(this, Pages[2], "lbMonths", 220, 0, u"month(s)");
  rbThe = RecRadio(this, Pages[2], "rbThe", 0, 30, 60, u"The");
  cbWeek = RecList(this, Pages[2], "cbWeek", 64, 30, 80);
  cbDay = RecList(this, Pages[2], "cbDay", 148, 30, 100);
  lbOfEvery1 = RecLabel(this, Pages[2], "lbOfEvery1", 254, 30, u"of every", 50);
  meNumMonth1 = number(Pages[2], "meNumMonth1", 306, 30);
  lbMonths1 = RecLabel(this, Pages[2], "lbMonths1", 306, 56, u"month(s)");
  for (TEdit* e : {meNumOfDay, meNumMonth}) e->OnChange = [this](TObject* S) { SetDayRadioButtonChecked(S); };
  meNumMonth1->OnChange = [this](TObject* S) { SetTheRadioButtonChecked(S); };
  for (TComboBox* c : {cbWeek, cbDay}) c->OnChange = [this](TObject* S) { SetTheRadioButtonChecked(S); };
  rbDay->OnClick = [this](TObject* S) { DoChange(S); };
  rbThe->OnClick = [this](TObject* S) { DoChange(S); };
  // yearly
  rbEvery1 = RecRadio(this, Pages[3], "rbEvery1", 0, 0, 70, u"Every");
  cbMonths = RecList(this, Pages[3], "cbMonths", 74, 0, 110);
  meDayOfMonth = number(Pages[3], "meDayOfMonth", 190, 0);
  rbThe1 = RecRadio(this, Pages[3], "rbThe1", 0, 30, 60, u"The");
  cbWeek1 = RecList(this, Pages[3], "cbWeek1", 64, 30, 80);
  cbDay1 = RecList(this, Pages[3], "cbDay1", 148, 30, 100);
  lbOf = RecLabel(this, Pages[3], "lbOf", 254, 30, u"of", 18);
  cbMonths1 = RecList(this, Pages[3], "cbMonths1", 274, 30, 106);
  cbMonths->OnChange = [this](TObject* S) { cbMonthsPropertiesChange(S); };
  meDayOfMonth->OnChange = [this](TObject* S) { cbMonthsPropertiesChange(S); };
  for (TComboBox* c : {cbWeek1, cbDay1, cbMonths1}) c->OnChange = [this](TObject* S) { cbWeek1PropertiesChange(S); };
  rbEvery1->OnClick = [this](TObject* S) { DoChange(S); };
  rbThe1->OnClick = [this](TObject* S) { DoChange(S); };

  // ---- range ----
  gbRange = RecMake<TGroupBox>(this, this, "gbRange", 8, 260, 504, 112);
  lbStartDate = RecLabel(this, gbRange, "lbRecStartDate", 10, 22, u"Start:", 48);
  deStart = RecMake<TDateTimePicker>(this, gbRange, "deRecStart", 60, 22, 120, 22);
  rbNoEndDate = RecRadio(this, gbRange, "rbNoEndDate", 200, 20, 160, u"No end date");
  rbEndAfter = RecRadio(this, gbRange, "rbEndAfter", 200, 48, 100, u"End after:");
  meEndAfter = number(gbRange, "meEndAfter", 304, 48);
  lbOccurrences = RecLabel(this, gbRange, "lbOccurrences", 354, 48, u"occurrences");
  rbEndBy = RecRadio(this, gbRange, "rbEndBy", 200, 78, 100, u"End by:");
  deEndBy = RecMake<TDateTimePicker>(this, gbRange, "deEndBy", 304, 78, 120, 22);
  deStart->OnChange = [this](TObject* S) { deStartPropertiesEditValueChanged(S); };
  rbNoEndDate->OnClick = [this](TObject* S) { rbNoEndDateClick(S); };
  rbEndAfter->OnClick = [this](TObject* S) { DoChange(S); };
  rbEndBy->OnClick = [this](TObject* S) { DoChange(S); };
  // The order matters. The first call selects "End after", and the second recalculates from
  // whichever range option is selected. The other way round, with "End by" still selected, the
  // typed count would be overwritten by one derived from the old date.
  meEndAfter->OnChange = [this](TObject* S) {
    meEndAfterPropertiesChange(S);
    meEndAfterPropertiesEditValueChanged(S);
  };
  // Replaces the exit handler that number() installed; meEndAfterExit calls ValidateNumber itself.
  meEndAfter->OnExit = [this](TObject* S) { meEndAfterExit(S); };
  // As with the count, "End by" has to be selected before the recalculation, or the date just
  // picked would be replaced by one derived from the count.
  deEndBy->OnChange = [this](TObject* S) {
    deEndByPropertiesChange(S);
    deEndByPropertiesEditValueChanged(S);
  };

  // ---- buttons ----
  btnOk = RecMake<TButton>(this, this, "btnRecOk", 8, 384, 90, 26);
  btnOk->SetCaption(u"&Ok");
  btnOk->SetDefault(true);
  btnOk->OnClick = [this](TObject* S) { btnOkClick(S); };
  btnCancel = RecMake<TButton>(this, this, "btnRecCancel", 104, 384, 90, 26);
  btnCancel->SetCaption(u"&Cancel");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  btnRemove = RecMake<TButton>(this, this, "btnRecRemove", 200, 384, 150, 26);
  btnRemove->SetCaption(u"&Remove recurrence");
  btnRemove->SetModalResult(mrAbort);
  // Stays disabled until SetReadOnlyMode(false) enables it, which cxShowRecurrenceEditor triggers
  // for an editable event.
  btnRemove->SetEnabled(false);
  plixButton1 = RecMake<TButton>(this, this, "plixButton1", 422, 384, 90, 26);
  plixButton1->SetCaption(u"&Help");
  plixButton1->OnClick = [this](TObject* S) { plixButton1Click(S); };
  // Replaces the height set at the top. The buttons end at 384 + 26 = 410, which leaves a margin
  // of 10.
  SetClientHeight(420);
  // Comes last, when the controls and their handlers exist.
  Loaded();
}

// Runs Body with FQuiet set, so that handlers which test Quiet() can ignore changes made by code.
// The earlier value is restored rather than cleared, so a nested call does not end the quiet
// period of the outer one.
template <class F>
void TcxSchedulerRecurrenceEventEditorForm::Quietly(F Body) {
  const bool was = FQuiet;
  FQuiet = true;
  Body();
  FQuiet = was;
}

// ---- set-up ----

void TcxSchedulerRecurrenceEventEditorForm::SetCaptions() {
  SetCaption(u"Event recurrence");
  gbTime->SetCaption(u" Event time ");
  gbPattern->SetCaption(u" Recurrence pattern ");
  gbRange->SetCaption(u" Range of recurrence ");
  lbStart->SetCaption(u"&Start:");
  lbEnd->SetCaption(u"&End:");
  lbDay->SetCaption(u"day");
  lbRecurEvery->SetCaption(u"Rec&ur every");
  lbWeeksOn->SetCaption(u"week(s) on:");
  lbOfEvery->SetCaption(u"of every");
  lbOfEvery1->SetCaption(u"of every");
  lbMonths->SetCaption(u"month(s)");
  lbMonths1->SetCaption(u"month(s)");
  lbOf->SetCaption(u"of");
  lbStartDate->SetCaption(u"S&tart:");
  lbOccurrences->SetCaption(u"occurrences");
  rbDaily->SetCaption(u"&Daily");
  rbWeekly->SetCaption(u"&Weekly");
  rbMonthly->SetCaption(u"&Monthly");
  rbYearly->SetCaption(u"&Yearly");
  rbEvery->SetCaption(u"E&very");
  rbEvery1->SetCaption(u"E&very");
  rbEveryWeekday->SetCaption(u"Every wee&kday");
  rbDay->SetCaption(u"D&ay");
  rbThe->SetCaption(u"T&he");
  rbThe1->SetCaption(u"T&he");
  rbNoEndDate->SetCaption(u"&No end date");
  rbEndAfter->SetCaption(u"End a&fter:");
  rbEndBy->SetCaption(u"End &by:");
  btnOk->SetCaption(u"&OK");
  btnCancel->SetCaption(u"&Cancel");
  btnRemove->SetCaption(u"&Remove recurrence");
  // The day boxes begin at the scheduler's first day of the week.
  const Integer first = FDm.Settings.dnStartOfWeek;
  // A setting outside 1 to 7 falls back to Sunday first. With a first day of 2 the offset is 1,
  // and the boxes get the tags 2, 3, 4, 5, 6, 7, 1.
  const Integer offset = first >= 1 && first <= 7 ? first - 1 : 0;
  for (Integer d = 0; d < 7; ++d) {
    const Integer tag = (d + offset) % 7 + 1;
    // The tag, not the position in cbWeekDays, tells which weekday a box stands for. Loading,
    // posting and the defaults must go by the tag, because the positions shift with the setting.
    cbWeekDays[d]->SetTag(tag);
    cbWeekDays[d]->SetCaption(RecLongDay(tag));
  }
}

// Fills the lists in an order that other methods rely on, since they store and restore list
// indexes rather than texts.
void TcxSchedulerRecurrenceEventEditorForm::FillLists() {
  for (TComboBox* c : {cbWeek, cbWeek1}) {
    c->Items()->Clear();
    for (const char16_t* w : RecWeekNames) c->Items()->Add(w);
  }
  // Index plus one is the DayKind of a "The ..." pattern. Three general entries come first, so
  // weekday d (1 for Sunday) sits at index d + 2 and is stored as d + 3. Inserting an entry would
  // change the meaning of stored patterns.
  for (TComboBox* c : {cbDay, cbDay1}) {
    c->Items()->Clear();
    c->Items()->Add(u"day");
    c->Items()->Add(u"weekday");
    c->Items()->Add(u"weekend day");
    for (Integer d = 1; d <= 7; ++d) c->Items()->Add(RecLongDay(d));
  }
  for (TComboBox* c : {cbMonths, cbMonths1}) {
    c->Items()->Clear();
    for (const AnsiString& m : FormatSettings.LongMonthNames) c->Items()->Add(UTF8Decode(m));
  }
  cbDuration->Items()->Clear();
  // Same order as LeadTimeMinutes, because cbDurationPropertiesPopup uses an index into that array
  // as the item index.
  for (Integer minutes : LeadTimeMinutes) cbDuration->Items()->Add(DurationToText(minutes));
}

void TcxSchedulerRecurrenceEventEditorForm::PrepareControls() {
  SetCaptions();
  FillLists();
  const AnsiString timeFormat = FDm.Settings.CalUse24HourFormat ? "HH:mm" : "h:mm AMPM";
  teStart->SetFormat(timeFormat);
  teEnd->SetFormat(timeFormat);
}

TColor TcxSchedulerRecurrenceEventEditorForm::FormColor() { return teStart->Color(); }

void TcxSchedulerRecurrenceEventEditorForm::FormShow(TObject*) {
  Panel2->SetColor(ThemeWindow);
  Panel2->SetVisible(!FDm.Settings.HideHelperPanels);
  lbHelp->Font()->SetColor(ThemeWindowText);
  FDm.ApplyThemeToForm(this);
}

void TcxSchedulerRecurrenceEventEditorForm::DoShow() {
  FormShow(this);
  TcxSchedulerCustomRecurrenceEventEditor::DoShow();
}

// ---- values ----

const TSchedulerEvent& TcxSchedulerRecurrenceEventEditorForm::TimesEvent() const {
  if (Event.EventType == etOccurrence || Event.EventType == etCustom || Event.EventType == etException)
    if (const TSchedulerEvent* pattern = FDm.SchedulerDBStorage().FindPattern(Event)) return *pattern;
  return Event;
}

// Gives the day the series starts, without a time. A PatternStart below 1 counts as not set, and
// the start of the event takes its place.
TDateTime TcxSchedulerRecurrenceEventEditorForm::PatternStartDate() const {
  const TSchedulerEvent& source = TimesEvent();
  const TDateTime start = source.Recurrence.PatternStart >= 1 ? source.Recurrence.PatternStart : source.StartDate;
  // The small addition corrects rounding: a midnight stored a hair below the whole number would
  // otherwise be floored to the day before.
  return std::floor(start + 1e-9);
}

// Reads a field as a number and never fails: empty text, more than 4 characters or a non-digit
// gives 1. A typed "0" does come back as 0, which is how PageProblem recognises it. The length
// limit also keeps std::stoi within range.
Integer TcxSchedulerRecurrenceEventEditorForm::NumberOf(const TEdit* Edit) {
  const std::string text = Trim(UTF8Encode(Edit->Text()));
  if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 1;
  return std::stoi(text);
}

// Gives the length in days, so 90 minutes is 90 / 1440 = 0.0625. While the text cannot be read,
// the length of the stored event stands in.
TDateTime TcxSchedulerRecurrenceEventEditorForm::CurrentDuration() const {
  Integer minutes = 0;
  if (TextToDuration(cbDuration->Text(), minutes)) return minutes / 1440.0;
  const TSchedulerEvent& source = TimesEvent();
  return source.EndDate - source.StartDate;
}

// The visible page, not the radio buttons, decides the kind. ShowPage leaves one page visible;
// before its first call the answer is 0, daily.
Integer TcxSchedulerRecurrenceEventEditorForm::Periodicity() const {
  for (Integer k = 0; k < 4; ++k)
    if (Pages[k]->Visible()) return k;
  return 0;
}

// Shows one page and resets it to its defaults, so values typed there earlier are lost.
// LoadEventValues must therefore call this before it writes the stored values.
void TcxSchedulerRecurrenceEventEditorForm::ShowPage(Integer Kind) {
  TRadioButton* kinds[4] = {rbDaily, rbWeekly, rbMonthly, rbYearly};
  // Without this, checking the button would run SelectPeriodicityClick, which calls ShowPage
  // again.
  Quietly([&] {
    kinds[Kind]->SetChecked(true);
    for (Integer k = 0; k < 4; ++k) Pages[k]->SetVisible(k == Kind);
  });
  PageDefaults(Kind);
}

// Fills a page from the start date of the series. Both alternatives of the monthly and yearly
// pages get values, so switching between them finds usable input. For Thursday the 15th, the week
// index is (15 - 1) / 7 = 2, "third", and weekday 5 gives day index 7, "Thursday".
void TcxSchedulerRecurrenceEventEditorForm::PageDefaults(Integer Kind) {
  const TDateTime start = PatternStartDate();
  Word year = 0, month = 0, day = 0;
  DecodeDate(start, year, month, day);
  const Integer weekday = DayOfWeek(start);  // 1 Sunday
  Quietly([&] {
    switch (Kind) {
      case 0:
        rbEvery->SetChecked(true);
        meDay->SetText(u"1");
        break;
      case 1:
        meNumOfWeek->SetText(u"1");
        for (TCheckBox* box : cbWeekDays) box->SetChecked(box->Tag() == weekday);
        break;
      case 2:
        rbDay->SetChecked(true);
        meNumOfDay->SetText(RecNum(day));
        meNumMonth->SetText(u"1");
        meNumMonth1->SetText(u"1");
        cbWeek->SetItemIndex(RecWeekOfMonth(day));
        cbDay->SetItemIndex(weekday + 2);
        break;
      default:
        rbEvery1->SetChecked(true);
        cbMonths->SetItemIndex(month - 1);
        meDayOfMonth->SetText(RecNum(day));
        cbWeek1->SetItemIndex(RecWeekOfMonth(day));
        cbDay1->SetItemIndex(weekday + 2);
        cbMonths1->SetItemIndex(month - 1);
        break;
    }
  });
}

void TcxSchedulerRecurrenceEventEditorForm::LoadEventValues() {
  // While this is set, PostPattern skips the check against the calculator and leaves PatternStart
  // as it is, because the controls are only partly filled.
  Loading = true;
  const TSchedulerEvent& times = TimesEvent();
  const TSchedulerRecurrenceInfo& info = times.Recurrence;
  // The whole part of a TDateTime is the day and the fraction is the time, so subtracting the
  // floor leaves the time of day.
  teStart->SetTime(times.StartDate - std::floor(times.StartDate + 1e-9));
  teEnd->SetTime(times.EndDate - std::floor(times.EndDate + 1e-9));
  cbDuration->SetText(DurationToText(static_cast<Integer>(std::lround((times.EndDate - times.StartDate) * 1440))));
  deStart->SetDate(PatternStartDate());

  // Kept within 0 to 3 because it indexes Pages and the kind buttons.
  const Integer kind = std::clamp<Integer>(info.RecurKind, 0, 3);
  // Has to come before the switch, which overwrites the defaults that ShowPage sets.
  ShowPage(kind);
  switch (kind) {
    case 0:
      if (info.DayKind == 2) {
        rbEveryWeekday->SetChecked(true);
        meDay->SetText(u"1");
      } else {
        rbEvery->SetChecked(true);
        meDay->SetText(RecNum(info.Interval));
      }
      break;
    case 1:
      meNumOfWeek->SetText(RecNum(info.Interval));
      // An event without recurrence has no weekday choice of its own, so the box for its start
      // day, ticked by PageDefaults, stays. Otherwise bit 0 is Sunday and bit 6 Saturday: a set of
      // 10 (2 + 8) ticks Monday and Wednesday.
      if (Event.EventType != etNone)
        for (TCheckBox* box : cbWeekDays) box->SetChecked((info.WeekdaySet >> (box->Tag() - 1)) & 1);
      break;
    case 2:
      // DayKind 0 means a fixed day number held in DayIndex. Other values mean a "The ..."
      // pattern, where DayIndex is the week and DayKind the list entry, both counted from 1.
      if (info.DayKind != 0) {
        rbThe->SetChecked(true);
        meNumMonth1->SetText(RecNum(info.Interval));
        cbWeek->SetItemIndex(info.DayIndex - 1);
        cbDay->SetItemIndex(info.DayKind - 1);
      } else {
        rbDay->SetChecked(true);
        meNumOfDay->SetText(RecNum(info.DayIndex));
        meNumMonth->SetText(RecNum(info.Interval));
      }
      break;
    default:
      // For a yearly pattern Interval holds the month number, 1 for January, and not a number of
      // years.
      if (info.DayKind != 0) {
        rbThe1->SetChecked(true);
        cbMonths1->SetItemIndex(info.Interval - 1);
        cbWeek1->SetItemIndex(info.DayIndex - 1);
        cbDay1->SetItemIndex(info.DayKind - 1);
      } else {
        rbEvery1->SetChecked(true);
        cbMonths->SetItemIndex(info.Interval - 1);
        meDayOfMonth->SetText(RecNum(info.DayIndex));
      }
      break;
  }

  // The sign of the limit picks the option: negative has no end, zero uses RangeEnd and a positive
  // value is the number of occurrences.
  if (info.OccurrenceLimit < 0) {
    rbNoEndDate->SetChecked(true);
    meEndAfter->SetText(u"10");
  } else if (info.OccurrenceLimit == 0) {
    rbEndBy->SetChecked(true);
    deEndBy->SetDate(std::floor(info.RangeEnd + 1e-9));
  } else {
    rbEndAfter->SetChecked(true);
    meEndAfter->SetText(RecNum(info.OccurrenceLimit));
  }
  // Fills the range field that was not loaded. It runs before Loading is cleared, so its
  // PostPattern call still skips the calculator.
  RecalcRange();
  Loading = false;
}

// Reads the controls into Target, which is either a temporary copy or Event itself, and returns
// whether the pattern can be used. It also sets the enabled state of the OK button, so calling it
// on a copy is how the handlers refresh that button.
bool TcxSchedulerRecurrenceEventEditorForm::PostPattern(TSchedulerEvent& Target) {
  const TDateTime start = deStart->Date() + teStart->Time();
  const TDateTime finish = start + CurrentDuration();
  const auto timeOfDay = [](TDateTime T) { return T - std::floor(T + 1e-9); };
  // An all-day event starts and ends at midnight and lasts at least a day. From 0:00 to 0:00 with
  // a duration of one day qualifies; the same times with a duration of zero do not. The tolerances
  // absorb rounding in the fractions.
  Target.AllDay = std::fabs(timeOfDay(start)) < 1e-6 && std::fabs(timeOfDay(teEnd->Time())) < 1e-6 &&
                  finish - start >= 1 - 1e-9;
  Target.StartDate = start;
  Target.EndDate = finish;
  TSchedulerRecurrenceInfo& info = Target.Recurrence;
  info.RecurKind = static_cast<Byte>(Periodicity());

  if (rbNoEndDate->Checked()) {
    info.OccurrenceLimit = -1;
  } else if (rbEndAfter->Checked()) {
    // Only a typed zero gets here, as NumberOf reads an empty field as 1. It becomes 10, the same
    // count the dialog uses for a series without an end.
    if (NumberOf(meEndAfter) == 0) Quietly([&] { meEndAfter->SetText(u"10"); });
    info.OccurrenceLimit = NumberOf(meEndAfter);
  } else {
    // A date of 1 or less counts as not set, and the day on which the first event ends is used
    // instead.
    if (deEndBy->Date() <= 1) Quietly([&] { deEndBy->SetDate(std::floor(finish + 1e-9)); });
    info.OccurrenceLimit = NumberOf(meEndAfter);
    info.RangeEnd = deEndBy->Date();
  }

  switch (info.RecurKind) {
    case 0:
      if (rbEveryWeekday->Checked()) {
        // On the daily page DayKind tells the two choices apart: 2 is every weekday, 1 is every so
        // many days.
        info.DayKind = 2;
        info.Interval = 1;
      } else {
        info.DayKind = 1;
        info.Interval = NumberOf(meDay);
      }
      break;
    case 1: {
      info.Interval = NumberOf(meNumOfWeek);
      Byte set = 0;
      for (TCheckBox* box : cbWeekDays)
        if (box->Checked()) set = static_cast<Byte>(set | (1u << (box->Tag() - 1)));
      info.WeekdaySet = set;
      break;
    }
    case 2:
      if (rbDay->Checked()) {
        info.DayKind = 0;
        info.DayIndex = NumberOf(meNumOfDay);
        info.Interval = NumberOf(meNumMonth);
      } else {
        // With nothing selected the index is -1, and kind 1, "day", is stored. Kind 0 must not
        // result here, because it marks a fixed day number.
        info.DayKind = static_cast<Byte>(cbDay->ItemIndex() >= 0 ? cbDay->ItemIndex() + 1 : 1);
        info.DayIndex = cbWeek->ItemIndex() + 1;
        info.Interval = NumberOf(meNumMonth1);
      }
      break;
    default:
      if (rbEvery1->Checked()) {
        info.DayKind = 0;
        info.Interval = cbMonths->ItemIndex() + 1;
        info.DayIndex = NumberOf(meDayOfMonth);
      } else {
        info.DayKind = static_cast<Byte>(cbDay1->ItemIndex() >= 0 ? cbDay1->ItemIndex() + 1 : 1);
        info.DayIndex = cbWeek1->ItemIndex() + 1;
        info.Interval = cbMonths1->ItemIndex() + 1;
      }
      break;
  }

  bool ok = true;
  if (!Loading) {
    // The search for the first occurrence starts at the chosen date. PatternStart then moves to
    // the occurrence found: a weekly series on Fridays with a start on Monday the 1st gets the
    // 5th.
    info.PatternStart = deStart->Date();
    TSchedulerOccurrenceCalculator calculator(info, Target.StartDate, Target.EndDate);
    TSchedulerOccurrence first;
    ok = calculator.PatternValid() && calculator.First(first);
    if (ok) info.PatternStart = first.Start;
    // A page that fails its own check keeps OK, which then says what is
    // wrong and where.
    if (!ok && PageProblem() != nullptr) ok = true;
  }
  btnOk->SetEnabled(ok && !ReadOnlyMode);
  return ok;
}

// Keeps the two ways of ending a series in agreement. With "End by" selected the count follows
// from the date; otherwise the date follows from the count, which also gives a series without an
// end a date to offer.
void TcxSchedulerRecurrenceEventEditorForm::RecalcRange() {
  TSchedulerEvent temp = Event;
  PostPattern(temp);
  // PostPattern may have moved this to the first occurrence. The calculation is to start from the
  // date the user chose, so it is put back.
  temp.Recurrence.PatternStart = deStart->Date();
  Quietly([&] {
    if (rbEndBy->Checked()) {
      // The end time is added because a bare date means midnight, which would leave out an
      // occurrence later on the last day.
      const TDateTime until = deEndBy->Date() + teEnd->Time();
      const Integer count = TSchedulerOccurrenceCalculator::UnboundedCountUpTo(temp, until);
      meEndAfter->SetText(RecNum(std::max<Integer>(1, count)));
    } else {
      TSchedulerOccurrence last;
      // If no such occurrence is found, the end date stays as it was.
      if (TSchedulerOccurrenceCalculator::RangeEndForCount(temp, std::max<Integer>(1, NumberOf(meEndAfter)), last))
        deEndBy->SetDate(std::floor(last.Start + 1e-9));
    }
  });
}

// Posts into Event itself, unlike the change handlers, which post into copies. MakePattern relies
// on this to store the accepted values.
void TcxSchedulerRecurrenceEventEditorForm::PostEventValues() {
  PostPattern(Event);
  Event.EndDate = Event.StartDate + CurrentDuration();
}

void TcxSchedulerRecurrenceEventEditorForm::SetReadOnlyMode(bool Value) {
  TcxSchedulerCustomRecurrenceEventEditor::SetReadOnlyMode(Value);
  for (TWinControl* c : std::initializer_list<TWinControl*>{gbTime, gbPattern, gbRange, btnCancel, btnRemove})
    c->SetEnabled(!Value);
  // Leaving read-only mode does not enable OK here; PostPattern does that once the pattern is
  // usable. It also tests ReadOnlyMode, so a later change cannot enable the button again.
  if (Value) btnOk->SetEnabled(false);
}

// ---- saving ----

void TcxSchedulerRecurrenceEventEditorForm::SayInvalid() {
  if (FDm.Dialogs != nullptr) FDm.Dialogs->ShowMessage(TDataModuleMessage::Warning, RecInvalidPattern);
}

// Returns the first control on the visible page whose value cannot be used, or null. Empty fields
// pass, since NumberOf reads them as 1; a number fails when it is zero or, for the day of a yearly
// pattern, too large for the month.
TWinControl* TcxSchedulerRecurrenceEventEditorForm::PageProblem() const {
  switch (Periodicity()) {
    case 0:
      if (rbEvery->Checked() && NumberOf(meDay) < 1) return meDay;
      break;
    case 1:
      if (NumberOf(meNumOfWeek) < 1) return meNumOfWeek;
      if (std::none_of(std::begin(cbWeekDays), std::end(cbWeekDays), [](TCheckBox* b) { return b->Checked(); }))
        return cbWeekDays[0];
      break;
    case 2:
      if (NumberOf(meNumMonth) < 1) return meNumMonth;
      if (NumberOf(meNumMonth1) < 1) return meNumMonth1;
      break;
    default:
      if (rbEvery1->Checked()) {
        const Integer day = NumberOf(meDayOfMonth);
        // No selected month gives 0, which is raised to 1 so that the day is checked against
        // January.
        const Integer month = std::max<Integer>(cbMonths->ItemIndex() + 1, 1);
        // The year 2000 is a leap year, so 29 February is accepted and 30 February is refused.
        if (day < 1 || day > DaysInAMonth(2000, static_cast<Word>(month))) return meDayOfMonth;
      }
      break;
  }
  return nullptr;
}

bool TcxSchedulerRecurrenceEventEditorForm::CheckPage() {
  TWinControl* bad = PageProblem();
  if (bad == nullptr) return true;
  // Tested first because SetFocus raises an error on a control that cannot take the focus. The
  // field is made active before the message, so the user returns to it afterwards.
  if (bad->CanFocus()) bad->SetFocus();
  SetActiveControl(bad);
  SayInvalid();
  return false;
}

// Checks in stages and closes the dialog only when each one passes: the fields of the page, then
// the pattern, then its status together with the questions that go with it. The work is done on a
// copy, so a refusal leaves Event unchanged and the dialog open.
void TcxSchedulerRecurrenceEventEditorForm::btnOkClick(TObject*) {
  if (!CheckPage()) return;
  TSchedulerEvent temp = Event;
  temp.EventType = etPattern;
  if (!PostPattern(temp)) {
    SayInvalid();
    return;
  }
  // Without a dialog service the question counts as refused, so the dialog stays open rather than
  // going on without consent.
  const auto askOk = [this](const WideString& Text) {
    return FDm.Dialogs != nullptr &&
           FDm.Dialogs->Ask(TDataModuleMessage::Warning, Text, {u"OK", u"Cancel"}) == mrFirstButton;
  };
  const auto exceptionsOk = [&] {
    return !WarnExceptions || askOk(u"Any exceptions associated with this recurring event will be lost. Is this OK?");
  };
  switch (RecurrenceValidStatus(temp)) {
    case rvsValid:
      if (exceptionsOk()) SetModalResult(mrOk);
      break;
    // Two questions may follow each other here, first about lost exceptions and then about short
    // months. Both have to be accepted.
    case rvsReplaceOccurrenceDate: {
      if (!exceptionsOk()) break;
      // The yearly page has its own day field; the other kinds read the monthly one.
      const Integer day = Periodicity() == 3 ? NumberOf(meDayOfMonth) : NumberOf(meNumOfDay);
      const WideString text = u"Some months have fewer than " + RecNum(day) +
                              u" days. For these months, the occurrence will fall on the last day of the month.";
      if (askOk(text)) SetModalResult(mrOk);
      break;
    }
    case rvsInvalidDuration:
      if (FDm.Dialogs != nullptr)
        FDm.Dialogs->ShowMessage(TDataModuleMessage::Warning,
                                 u"The duration of the event must be shorter than how frequently it occurs. Shorten "
                                 u"the duration, or change the recurrence pattern in the Recurrence dialog box.");
      break;
    default:
      SayInvalid();
      break;
  }
}

// Applies the way the dialog was closed to Event. OK writes the pattern unless the dialog is
// read-only, and mrAbort, the result of the Remove button, takes the recurrence away.
void TcxSchedulerRecurrenceEventEditorForm::FinishEditing(TModalResult Result) {
  switch (Result) {
    case mrOk:
      if (!ReadOnlyMode) MakePattern();
      break;
    case mrCancel:
      // An event that was not yet posted and is not a pattern goes back to having no recurrence.
      if (!Event.Posted() && Event.EventType != etPattern) Event.EventType = etNone;
      break;
    case mrAbort:
      // The exceptions belong to the stored series, so that is looked up by its id; nothing is
      // removed if it is missing or is not a pattern. The caller sets KeepExceptionsOnRemove when
      // it will deal with them itself.
      if (!KeepExceptionsOnRemove)
        if (TSchedulerEvent* pattern = FDm.SchedulerDBStorage().FindEvent(Event.StoreId()))
          if (pattern->EventType == etPattern) FDm.SchedulerDBStorage().RemoveExceptions(*pattern);
      Event.EventType = etNone;
      FModified = true;
      break;
    default:
      break;
  }
}

void TcxSchedulerRecurrenceEventEditorForm::plixButton1Click(TObject*) { FDm.ShowHelpTopic("Recurrence Editor"); }

// ---- change handlers ----

void TcxSchedulerRecurrenceEventEditorForm::SelectPeriodicityClick(TObject* Sender) {
  if (Quiet()) return;
  const auto* radio = dynamic_cast<TRadioButton*>(Sender);
  // Ignores a click from a button that is not checked, so only the newly chosen kind switches the
  // page.
  if (radio == nullptr || !radio->Checked()) return;
  ShowPage(radio->Tag());
  // Comes after ShowPage because the new page changes the pattern, and with it the matching end
  // date or count.
  RecalcRange();
  FModified = true;
}

// The common end of most change handlers: it cleans a number field, marks the dialog as modified
// and posts to a copy to refresh the OK button.
void TcxSchedulerRecurrenceEventEditorForm::DoChange(TObject* Sender) {
  if (Quiet()) return;
  // Typing keeps a number field to its digits.
  if (auto* edit = dynamic_cast<TEdit*>(Sender)) {
    const WideString text = edit->Text();
    WideString digits;
    for (char16_t c : text)
      if (c >= u'0' && c <= u'9' && digits.size() < 4) digits += c;
    // "1a2" becomes "12", and digits after the fourth are dropped. The text is written quietly, or
    // this handler would start again for its own correction.
    if (digits != text) Quietly([&] { edit->SetText(digits); });
  }
  FModified = true;
  TSchedulerEvent temp = Event;
  PostPattern(temp);
}

// Rewrites the field as the number that NumberOf reads, so "007" becomes "7" and an empty field
// becomes "1". A zero stays visible, so that PageProblem can still point to it.
void TcxSchedulerRecurrenceEventEditorForm::ValidateNumber(TObject* Sender) {
  auto* edit = dynamic_cast<TEdit*>(Sender);
  if (edit == nullptr) return;
  const WideString text = RecNum(NumberOf(edit));
  if (text != edit->Text()) Quietly([&] { edit->SetText(text); });
}

void TcxSchedulerRecurrenceEventEditorForm::meDayPropertiesChange(TObject* Sender) {
  if (Quiet()) return;
  // Editing the number implies choosing its option. The button is checked quietly so that its
  // click handler does not run DoChange a second time.
  Quietly([&] { rbEvery->SetChecked(true); });
  DoChange(Sender);
}

void TcxSchedulerRecurrenceEventEditorForm::rbEveryWeekdayClick(TObject* Sender) {
  if (Quiet() || !rbEveryWeekday->Checked()) return;
  // Has to be quiet: otherwise the change would reach meDayPropertiesChange, which selects "Every"
  // again and undoes the click.
  Quietly([&] { meDay->SetText(u"1"); });
  DoChange(Sender);
}

void TcxSchedulerRecurrenceEventEditorForm::SetDayRadioButtonChecked(TObject* Sender) {
  if (Quiet()) return;
  Quietly([&] { rbDay->SetChecked(true); });
  DoChange(Sender);
}

void TcxSchedulerRecurrenceEventEditorForm::SetTheRadioButtonChecked(TObject* Sender) {
  if (Quiet()) return;
  Quietly([&] { rbThe->SetChecked(true); });
  DoChange(Sender);
}

void TcxSchedulerRecurrenceEventEditorForm::cbMonthsPropertiesChange(TObject* Sender) {
  if (Quiet()) return;
  Quietly([&] { rbEvery1->SetChecked(true); });
  DoChange(Sender);
}

void TcxSchedulerRecurrenceEventEditorForm::cbWeek1PropertiesChange(TObject* Sender) {
  if (Quiet()) return;
  Quietly([&] { rbThe1->SetChecked(true); });
  DoChange(Sender);
}

void TcxSchedulerRecurrenceEventEditorForm::deStartPropertiesEditValueChanged(TObject* Sender) {
  if (Quiet()) return;
  // The range starts there; the event itself takes it when the dialog saves.
  RecalcRange();
  DoChange(Sender);
}

void TcxSchedulerRecurrenceEventEditorForm::rbNoEndDateClick(TObject*) {
  if (Quiet() || !rbNoEndDate->Checked()) return;
  // Written quietly, since a normal change of this field would select "End after" and undo the
  // choice just made.
  Quietly([&] { meEndAfter->SetText(u"10"); });
  RecalcRange();
  FModified = true;
}

void TcxSchedulerRecurrenceEventEditorForm::meEndAfterPropertiesChange(TObject* Sender) {
  if (Quiet()) return;
  Quietly([&] { rbEndAfter->SetChecked(true); });
  DoChange(Sender);
}

void TcxSchedulerRecurrenceEventEditorForm::meEndAfterPropertiesEditValueChanged(TObject*) {
  if (Quiet()) return;
  RecalcRange();
}

void TcxSchedulerRecurrenceEventEditorForm::meEndAfterExit(TObject* Sender) {
  ValidateNumber(Sender);
  // Leaving the field may have changed its number, for instance from empty to 1, so the end date
  // has to be worked out again.
  if (!Loading) RecalcRange();
}

void TcxSchedulerRecurrenceEventEditorForm::deEndByPropertiesChange(TObject* Sender) {
  if (Quiet()) return;
  Quietly([&] { rbEndBy->SetChecked(true); });
  // Does not go through DoChange. The posting that refreshes OK happens in RecalcRange, which the
  // second call of the same OnChange handler runs.
  FModified = true;
  (void)Sender;
}

void TcxSchedulerRecurrenceEventEditorForm::deEndByPropertiesEditValueChanged(TObject*) {
  if (Quiet()) return;
  RecalcRange();
}

// Sets only the time of day, so whole days in Duration drop out: 23:00 plus 2 hours gives 1:00.
// The number of days lives on in the duration text.
void TcxSchedulerRecurrenceEventEditorForm::SetEndTimeFromDuration(TDateTime Duration) {
  const TDateTime end = teStart->Time() + Duration;
  Quietly([&] { teEnd->SetTime(end - std::floor(end + 1e-9)); });
}

// Derives the duration from the two times and keeps the whole days of the current one. With 1 day
// 2 hours from 9:00, moving the end to 10:00 gives 1 day 1 hour.
void TcxSchedulerRecurrenceEventEditorForm::WriteDurationFromTimes() {
  TDateTime length = teEnd->Time() - teStart->Time() + std::floor(CurrentDuration() + 1e-9);
  // An end before the start lies on the next day: 22:00 to 1:00 is -21 hours, plus 24 makes 3.
  if (length < 0) length += 1;
  Quietly([&] { cbDuration->SetText(DurationToText(static_cast<Integer>(std::lround(length * 1440)))); });
}

// A new start keeps the duration and moves the end, whereas EndTimeChanged keeps the start and
// changes the duration.
void TcxSchedulerRecurrenceEventEditorForm::StartTimeChanged(TObject* Sender) {
  if (Quiet()) return;
  SetEndTimeFromDuration(CurrentDuration());
  DoChange(Sender);
}

void TcxSchedulerRecurrenceEventEditorForm::EndTimeChanged(TObject* Sender) {
  if (Quiet()) return;
  WriteDurationFromTimes();
  DoChange(Sender);
}

void TcxSchedulerRecurrenceEventEditorForm::cbDurationPropertiesPopup(TObject*) {
  Integer minutes = 0;
  if (!TextToDuration(cbDuration->Text(), minutes)) return;
  const WideString canonical = DurationToText(minutes);
  Quietly([&] {
    if (canonical != cbDuration->Text()) cbDuration->SetText(canonical);
    const Integer nearest = NearestLeadTimeIndex(minutes);
    // Selects an item only on an exact match, because selecting the merely nearest one would
    // replace the user's duration.
    if (LeadTimeMinutes[static_cast<std::size_t>(nearest)] == minutes) cbDuration->SetItemIndex(nearest);
  });
}

// Returns false when the text could not be read, after rebuilding it from the two times. Readable
// text is put into its standard form and moves the end time.
bool TcxSchedulerRecurrenceEventEditorForm::cbDurationPropertiesValidate() {
  if (Quiet()) return true;
  Integer minutes = 0;
  if (!TextToDuration(cbDuration->Text(), minutes)) {
    WriteDurationFromTimes();
    return false;
  }
  const WideString canonical = DurationToText(minutes);
  Quietly([&] {
    if (canonical != cbDuration->Text()) cbDuration->SetText(canonical);
  });
  SetEndTimeFromDuration(minutes / 1440.0);
  DoChange(cbDuration);
  return true;
}

// ============================================================================
// opening
// ============================================================================

bool cxShowRecurrenceEditor(TSchedulerEvent& Event, Tdm& Dm, bool WarnExceptions, bool ReadOnly,
                            bool KeepExceptionsOnRemove, bool& Modified) {
  auto dialog = TcxSchedulerCustomEditorForm::Create<TcxSchedulerRecurrenceEventEditorForm>(Event, Dm);
  dialog->KeepExceptionsOnRemove = KeepExceptionsOnRemove;
  dialog->SetReadOnlyMode(ReadOnly);
  dialog->WarnExceptions = WarnExceptions;
  const Integer result = dialog->ShowModal();
  Modified = dialog->Modified();
  return result == mrOk;
}

void RegisterRecurrenceEditor(Tdm& Dm) {
  // The hook keeps this pointer after the function returns, so the data module must outlive any
  // use of the hook.
  Tdm* dm = &Dm;
  // The event editor drops the series' changed occurrences itself when it
  // saves a removed recurrence, so a cancelled event editor loses nothing.
  EventRecurrenceEditor = [dm](TSchedulerEvent& Event, bool WarnExceptions, bool ReadOnly, bool& Changed) {
    return cxShowRecurrenceEditor(Event, *dm, WarnExceptions, ReadOnly, true, Changed);
  };
}
