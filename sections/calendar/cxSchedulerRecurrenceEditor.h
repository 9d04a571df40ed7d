// The modal "Event recurrence" dialog: the time of day and length of each
// occurrence, the pattern (daily, weekly, monthly, yearly and their
// variants) and the range of a calendar event's series, and the removal of
// a recurrence. It edits the working copy the event editor hands it and
// computes on a copy of that; the store is only touched when a removal also
// drops the series' changed and deleted occurrences.
#pragma once

#include "sections/calendar/cxSchedulerEventEditor.h"

class TRadioButton;

// The recurrence half of the editor frame: it turns the event into a
// series' pattern.
class TcxSchedulerCustomRecurrenceEventEditor : public TcxSchedulerCustomEditorForm {
  VX_CLASS(TcxSchedulerCustomRecurrenceEventEditor, TcxSchedulerCustomEditorForm)
  // Made with what it edits, never from a class reference.
  template <class T>
  using MetaClassFor = TMetaClass;
  TcxSchedulerCustomRecurrenceEventEditor(TSchedulerEvent& AEvent, Tdm& ADm);

  // The event becomes a pattern; a new one marks the dialog changed; then
  // the edited values go into it.
  virtual void MakePattern();

  // Whether OK asks before the series' changed occurrences are lost.
  bool WarnExceptions = false;
  // Removing the recurrence leaves the series' changed and deleted
  // occurrences in the store (their owner drops them when it saves).
  bool KeepExceptionsOnRemove = false;
};

class TcxSchedulerRecurrenceEventEditorForm : public TcxSchedulerCustomRecurrenceEventEditor {
  VX_CLASS(TcxSchedulerRecurrenceEventEditorForm, TcxSchedulerCustomRecurrenceEventEditor)
  // Made with what it edits, never from a class reference.
  template <class T>
  using MetaClassFor = TMetaClass;
  TcxSchedulerRecurrenceEventEditorForm(TSchedulerEvent& AEvent, Tdm& ADm);

  void FinishEditing(TModalResult Result) override;
  TColor FormColor() override;
  void PrepareControls() override;
  void LoadEventValues() override;
  void SetReadOnlyMode(bool Value) override;
  void PostEventValues() override;
  virtual void FillLists();
  // The edited times, pattern and range into Target; false (OK disabled)
  // when the pattern has no occurrence.
  virtual bool PostPattern(TSchedulerEvent& Target);
  virtual void SetCaptions();

  // ---- handlers ----
  void FormShow(TObject* Sender);
  void btnOkClick(TObject* Sender);
  void plixButton1Click(TObject* Sender);
  void SelectPeriodicityClick(TObject* Sender);
  void DoChange(TObject* Sender);
  void ValidateNumber(TObject* Sender);
  void meDayPropertiesChange(TObject* Sender);
  void rbEveryWeekdayClick(TObject* Sender);
  void SetDayRadioButtonChecked(TObject* Sender);
  void SetTheRadioButtonChecked(TObject* Sender);
  void cbMonthsPropertiesChange(TObject* Sender);
  void cbWeek1PropertiesChange(TObject* Sender);
  void deStartPropertiesEditValueChanged(TObject* Sender);
  void rbNoEndDateClick(TObject* Sender);
  void meEndAfterPropertiesChange(TObject* Sender);
  void meEndAfterPropertiesEditValueChanged(TObject* Sender);
  void meEndAfterExit(TObject* Sender);
  void deEndByPropertiesChange(TObject* Sender);
  void deEndByPropertiesEditValueChanged(TObject* Sender);
  void cbDurationPropertiesPopup(TObject* Sender);
  // False for a text that is no duration (the text is rewritten from the
  // times).
  bool cbDurationPropertiesValidate();
  void StartTimeChanged(TObject* Sender);
  void EndTimeChanged(TObject* Sender);

  // The kind of the shown page: 0 daily .. 3 yearly.
  Integer Periodicity() const;
  // A number field's value: trimmed, empty or unreadable counts as 1.
  static Integer NumberOf(const TEdit* Edit);
  // The length of an occurrence in days: the duration text's, else the
  // pattern event's.
  TDateTime CurrentDuration() const;
  // The count from the end date, or the end date from the count.
  void RecalcRange();

  // ---- controls ----
  TGroupBox* gbTime = nullptr;
  TLabel* lbStart = nullptr;
  TDateTimePicker* teStart = nullptr;
  TLabel* lbEnd = nullptr;
  TDateTimePicker* teEnd = nullptr;
  TLabel* lbDuration = nullptr;
  TComboBox* cbDuration = nullptr;
  TGroupBox* gbPattern = nullptr;
  TPanel* pnlKinds = nullptr;
  TRadioButton* rbDaily = nullptr;
  TRadioButton* rbWeekly = nullptr;
  TRadioButton* rbMonthly = nullptr;
  TRadioButton* rbYearly = nullptr;
  TPanel* Pages[4] = {};
  // daily
  TRadioButton* rbEvery = nullptr;
  TEdit* meDay = nullptr;
  TLabel* lbDay = nullptr;
  TRadioButton* rbEveryWeekday = nullptr;
  // weekly
  TLabel* lbRecurEvery = nullptr;
  TEdit* meNumOfWeek = nullptr;
  TLabel* lbWeeksOn = nullptr;
  TCheckBox* cbWeekDays[7] = {};
  // monthly
  TRadioButton* rbDay = nullptr;
  TEdit* meNumOfDay = nullptr;
  TLabel* lbOfEvery = nullptr;
  TEdit* meNumMonth = nullptr;
  TLabel* lbMonths = nullptr;
  TRadioButton* rbThe = nullptr;
  TComboBox* cbWeek = nullptr;
  TComboBox* cbDay = nullptr;
  TLabel* lbOfEvery1 = nullptr;
  TEdit* meNumMonth1 = nullptr;
  TLabel* lbMonths1 = nullptr;
  // yearly
  TRadioButton* rbEvery1 = nullptr;
  TComboBox* cbMonths = nullptr;
  TEdit* meDayOfMonth = nullptr;
  TRadioButton* rbThe1 = nullptr;
  TComboBox* cbWeek1 = nullptr;
  TComboBox* cbDay1 = nullptr;
  TLabel* lbOf = nullptr;
  TComboBox* cbMonths1 = nullptr;
  // range
  TGroupBox* gbRange = nullptr;
  TLabel* lbStartDate = nullptr;
  TDateTimePicker* deStart = nullptr;
  TRadioButton* rbNoEndDate = nullptr;
  TRadioButton* rbEndAfter = nullptr;
  TEdit* meEndAfter = nullptr;
  TLabel* lbOccurrences = nullptr;
  TRadioButton* rbEndBy = nullptr;
  TDateTimePicker* deEndBy = nullptr;
  // buttons and help
  TButton* btnOk = nullptr;
  TButton* btnCancel = nullptr;
  TButton* btnRemove = nullptr;
  TButton* plixButton1 = nullptr;
  TPanel* Panel2 = nullptr;
  TLabel* lbHelp = nullptr;

protected:
  void DoShow() override;

private:
  // Runs Body with every change handler quiet.
  template <class F>
  void Quietly(F Body);
  bool Quiet() const noexcept { return Loading || FQuiet; }
  // The page of the kind with its defaults from the range's start.
  void ShowPage(Integer Kind);
  void PageDefaults(Integer Kind);
  // The event whose times the series has: its pattern, or itself.
  const TSchedulerEvent& TimesEvent() const;
  // The date the range starts on.
  TDateTime PatternStartDate() const;
  // Checks the page before saving; false after moving the focus to the
  // field and the warning.
  bool CheckPage();
  // The field of the page that fails the check of saving; nullptr for none.
  TWinControl* PageProblem() const;
  void SayInvalid();
  void SetEndTimeFromDuration(TDateTime Duration);
  void WriteDurationFromTimes();
  bool FQuiet = false;
};

// Shows the dialog modally on Event (a working copy): true when it closed
// with OK; Modified tells whether the pattern changed. The task editor and
// the event editor open it through here.
bool cxShowRecurrenceEditor(TSchedulerEvent& Event, Tdm& Dm, bool WarnExceptions, bool ReadOnly,
                            bool KeepExceptionsOnRemove, bool& Modified);
// Makes "&Edit Recurrence" of the event editor open the dialog.
void RegisterRecurrenceEditor(Tdm& Dm);
