// The modal event editor of the calendar's scheduler: the editor frame
// (shared with the recurrence editor), the event-editing mechanics over the
// scheduler's store and the window with every control of an event: subject
// with its colours and style, location, type, category, flag marker, busy
// state, calendar user, reference, times with the all-day switch, the
// reminder with its lead time and sound, the recurrence, the linked files and
// the notes in a docked notes pane.
//
// The editor works on the working copy the scheduler hands it and writes the
// result into the store itself (StoreEditedEvent) when it closes with OK or
// runs in one of its two silent modes (a preset flag marker, the calendar's
// notes); the store's notifications write the table.
//
// Two-step construction: a derived class's operations only run once the
// object is whole, so Create makes the window and then runs Initialize
// (PrepareControls, LoadEventValues, ...).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "controls/WinMagnetForm.h"
#include "platform/scheduler/Scheduler.h"
#include "sections/calendar/EventEditorLists.h"

class TButton;
class TCheckBox;
class TCheckListBox;
class TComboBox;
class TDateTimePicker;
class TEdit;
class TGroupBox;
class TImageList;
class TLabel;
class TNoteEditForm;
class TPanel;
class TSpTBXItem;
class TSpTBXMRUListItem;
class TSpTBXSubmenuItem;
class TSpTBXToolbar;
class TTBCustomItem;
class TTBMRUList;
class TVirtualStringTree;
class TplixTabset;
class Tdm;

// Runs the recurrence editor on the event: true after OK; Changed tells
// whether the user changed the pattern. The recurrence editor fills it when
// the program starts; while it is empty "&Edit Recurrence" says that the
// editor is not there.
using TEventRecurrenceEditor =
    std::function<bool(TSchedulerEvent& Event, bool WarnExceptions, bool ReadOnly, bool& Changed)>;
extern TEventRecurrenceEditor EventRecurrenceEditor;

// Plays a sound file in the background (the program's sound device).
void PlayEventSound(const WideString& FileName);
// Opens a linked file (relative to the program's folder) with the desktop's
// application for it; programs, scripts and desktop entries are refused.
void OpenLinkedFile(Tdm& Dm, const WideString& Path);

// ---- the editor frame ----------------------------------------------------------------

class TcxSchedulerCustomEditorForm : public TWinMagnetForm, public TcxSchedulerEventEditor {
  VX_CLASS(TcxSchedulerCustomEditorForm, TWinMagnetForm)
  // Made with what it edits, never from a class reference.
  template <class T>
  using MetaClassFor = TMetaClass;
  TcxSchedulerCustomEditorForm(TSchedulerEvent& AEvent, Tdm& ADm, Integer AFlagMarkerId, bool AStoreCalendarNotes);

  // The window made whole: constructed, then initialised.
  template <class T, class... TArgs>
  static std::unique_ptr<T> Create(TArgs&&... Args) {
    std::unique_ptr<T> form(new T(std::forward<TArgs>(Args)...));
    form->Initialize();
    return form;
  }

  // Shows the window modally (in a silent mode: not at all, answering 0),
  // then FinishEditing acts on the result.
  Integer ShowModal() override;
  bool Modified() const override { return FModified; }
  void SetModified(bool Value) noexcept { FModified = Value; }

  // ---- the operations, in their order ----
  virtual void FinishEditing(TModalResult Result) { (void)Result; }
  virtual TColor FormColor();
  virtual void PrepareControls() {}
  virtual void LoadEventValues() {}
  virtual void ShowEventTimes(bool AllDay, TDateTime Finish, TDateTime Start) {
    (void)AllDay, (void)Finish, (void)Start;
  }
  void SetReadOnlyMode(bool Value) override;
  virtual void PostEventValues() {}

  TSchedulerEvent& Event;
  Tdm& FDm;
  Integer FlagMarkerId;
  bool StoreCalendarNotes;
  bool Loading = false;
  bool ReadOnlyMode = false;
  bool Silent() const noexcept { return FlagMarkerId >= 0 || StoreCalendarNotes; }

  // The second half of construction (Create runs it).
  virtual void Initialize();

protected:
  bool FModified = false;
};

// ---- the event-editing mechanics -------------------------------------------------------

class TcxSchedulerCustomEventEditor : public TcxSchedulerCustomEditorForm {
  VX_CLASS(TcxSchedulerCustomEventEditor, TcxSchedulerCustomEditorForm)
  // Made with what it edits, never from a class reference.
  template <class T>
  using MetaClassFor = TMetaClass;
  TcxSchedulerCustomEventEditor(TSchedulerEvent& AEvent, TSchedulerDBStorage& AStorage, Tdm& ADm,
                                Integer AFlagMarkerId, bool AStoreCalendarNotes);

  virtual bool TestOverlap();
  virtual void RemoveEditedEvent();
  virtual bool SeekFreeTime();
  virtual void ReadEditedTimes(TDateTime& Start, TDateTime& Finish, Integer& State) = 0;
  virtual bool ResourcesPanelWanted() { return ResourcesPanelOn; }
  virtual void StoreEditedEvent();
  virtual void PostAndStore();
  virtual void PostResourceList() {}
  void SetDeleteAllowed(bool Value) override;
  void SetRecurrenceAllowed(bool Value) override;
  void SetOverlapAllowed(bool Value) override;

  bool StoresEvent() const override { return true; }
  TSchedulerEvent* StoredEvent() const override { return FStored; }

  // The stored event the working copy stands for; nullptr for a new event
  // or a computed occurrence.
  TSchedulerEvent* SourceEvent() const;
  // The posted pattern of the series the event came from; nullptr for none.
  TSchedulerEvent* SeriesPattern() const;
  // The event came from a series but is a simple event now (its recurrence
  // was removed).
  bool RecurrenceRemoved() const { return FCameFromSeries && Event.EventType == etNone; }

  TSchedulerDBStorage& Storage;
  bool PatternTouched = false;
  bool RemoveWholeSeries = false;
  bool PatternFirst = false;
  bool SeriesHasChangedOccurrences = false;
  TDateTime KeptLength = 0;
  bool OverlapAllowedNow() const noexcept { return OverlapAllowed; }
  bool DeleteAllowedNow() const noexcept { return DeleteAllowed; }
  bool RecurrenceAllowedNow() const noexcept { return RecurrenceAllowed; }

  void Initialize() override;

protected:
  TSchedulerEvent* FStored = nullptr;
  bool FCameFromSeries = false;
  Integer FPatternStoreId = 0;
};

// ---- the window ------------------------------------------------------------------------

class TcxSchedulerEventEditorForm : public TcxSchedulerCustomEventEditor {
  VX_CLASS(TcxSchedulerEventEditorForm, TcxSchedulerCustomEventEditor)
  // Made with what it edits, never from a class reference.
  template <class T>
  using MetaClassFor = TMetaClass;
  TcxSchedulerEventEditorForm(TSchedulerEvent& AEvent, TSchedulerDBStorage& AStorage, Tdm& ADm,
                              Integer AFlagMarkerId, bool AStoreCalendarNotes);
  ~TcxSchedulerEventEditorForm() override;

  Integer ShowModal() override;
  void FinishEditing(TModalResult Result) override;
  void PrepareControls() override;
  void LoadEventValues() override;
  void ShowEventTimes(bool AllDay, TDateTime Finish, TDateTime Start) override;
  void SetReadOnlyMode(bool Value) override;
  void PostEventValues() override;
  bool TestOverlap() override;
  void ReadEditedTimes(TDateTime& Start, TDateTime& Finish, Integer& State) override;
  void PostResourceList() override;
  void SetDeleteAllowed(bool Value) override;
  void SetRecurrenceAllowed(bool Value) override;
  void SetOverlapAllowed(bool Value) override;
  virtual void ResetChangeMarks();
  virtual void PatternSentence(WideString& Text);
  virtual bool CheckDateOrder();
  virtual void ShowPatternSentence();
  virtual void FocusStartControl();
  virtual void PostLeadTime();

  // ---- handlers ----
  void FormActivate(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void OnChanged(TObject* Sender);
  void OnEventTimeChanged(TObject* Sender);
  void StartDateChanged(TObject* Sender);
  void OnResourceIDChanged(TObject* Sender);
  void cbAllDayEventPropertiesChange(TObject* Sender);
  void btnRecurrenceClick(TObject* Sender);
  void btnOkClick(TObject* Sender);
  void btnDeleteClick(TObject* Sender);
  void btnFindTimeClick(TObject* Sender);
  void ButtonHelpClick(TObject* Sender);
  void RecordTabsChange(Integer NewTab);
  // The time panel, the recurrence information and the conflict test again.
  void RefreshTimeArea();

  // ---- pickers ----
  void SetShowTimeAs(Integer State);
  void SpTBXItem5Click(TObject* Sender);
  void cbTypePopup(TObject* Sender);
  void cbClassPopup(TObject* Sender);
  void cbTypeClick(TObject* Sender);
  void cbClassClick(TObject* Sender);
  void SpTBXItem2Click(TObject* Sender);
  void SpTBXItem3Click(TObject* Sender);
  void cbFlagMarkerPopup(TObject* Sender);
  void FlagMarkerClick(TObject* Sender);
  void SpTBXItem13Click(TObject* Sender);
  void cbUserPopup(TObject* Sender);
  void UserClick(TObject* Sender);
  void bSubjectTextColorClick(TObject* Sender);
  void bSubjectBackColorClick(TObject* Sender);
  void LuButton5Click(TObject* Sender);
  void LuButton6Click(TObject* Sender);
  void LuButton7Click(TObject* Sender);
  void LuButton8Click(TObject* Sender);
  void cbReminderClick(TObject* Sender);
  void cbReminderMinutesBeforeStartPropertiesPopup(TObject* Sender);
  // False (after the message) for a text that is no lead time.
  bool cbReminderMinutesBeforeStartPropertiesValidate();
  void smiSoundFilesPopup(TObject* Sender);
  virtual void cbSoundFilePopup(TObject* Sender);
  void sbmSoundFilesClick(TObject* Sender);
  void MRUSoundFilesClick(TObject* Sender, const WideString& FileName);
  void SpTBXItem8Click(TObject* Sender);
  void SpTBXItem9Click(TObject* Sender);
  void SpTBXItem11Click(TObject* Sender);
  void btnAlarmFileClick(TObject* Sender);
  // The sound of the reminder (empty for none): caption, hint, the recent
  // list and the play button.
  void SetSoundFile(const WideString& Path, bool Play);

  // ---- linked files ----
  void vstExtraChange();
  void vstExtraDblClick(TObject* Sender);
  void vstExtraKeyUp(TObject* Sender, Word& Key, TShiftState Shift);
  void TBXItem31Click(TObject* Sender);
  void TBXItem32Click(TObject* Sender);
  void TBXItem33Click(TObject* Sender);
  void TBXItem34Click(TObject* Sender);
  void TBXItem35Click(TObject* Sender);
  // Adds the file (as chosen in the dialog) at the end of the list.
  void AddLinkedFile(const WideString& Path);
  Integer FocusedFile() const;
  void FocusFile(Integer Index);
  void FilesChanged();
  std::vector<TLinkedFile> Files;

  // ---- settings "CalEventEditor" ----
  void ReadSettings();
  void WriteSettings();
  // The window's toolbars, as the settings keep them.
  std::vector<TSpTBXToolbar*> Toolbars() const;

  // ---- controls ----
  TPanel* pnlButtons = nullptr;
  TButton* btnOk = nullptr;
  TButton* btnCancel = nullptr;
  TButton* btnDelete = nullptr;
  TButton* ButtonHelp = nullptr;
  TPanel* pnlCaption = nullptr;
  TEdit* teSubject = nullptr;
  TEdit* teLocation = nullptr;
  TEdit* cbxContact = nullptr;
  TSpTBXToolbar* tbSubjectStyle = nullptr;
  TSpTBXItem* bSubjectTextColor = nullptr;
  TSpTBXItem* bSubjectBackColor = nullptr;
  TSpTBXItem* LuButton5 = nullptr;  // bold
  TSpTBXItem* LuButton6 = nullptr;  // italic
  TSpTBXItem* LuButton7 = nullptr;  // strike-through
  TSpTBXItem* LuButton8 = nullptr;  // reset
  TSpTBXToolbar* tbPickers = nullptr;
  TSpTBXSubmenuItem* cbType = nullptr;
  TSpTBXItem* SpTBXItem2 = nullptr;
  TSpTBXToolbar* tbClasses = nullptr;
  TSpTBXSubmenuItem* cbClass = nullptr;
  TSpTBXItem* SpTBXItem3 = nullptr;
  TSpTBXToolbar* tbMarkers = nullptr;
  TSpTBXSubmenuItem* cbFlagMarker = nullptr;
  TSpTBXItem* SpTBXItem13 = nullptr;
  TSpTBXToolbar* tbShowAs = nullptr;
  TSpTBXSubmenuItem* cbShowTimeAs = nullptr;
  TSpTBXToolbar* tbUser = nullptr;
  TSpTBXSubmenuItem* cbUser = nullptr;
  TSpTBXItem* tbiAddUser = nullptr;
  TSpTBXItem* tbiEditUser = nullptr;
  TPanel* pnlResource = nullptr;
  TCheckListBox* cbResources = nullptr;
  TplixTabset* RecordTabs = nullptr;
  TPanel* PanelTab1 = nullptr;
  TPanel* PanelTab2 = nullptr;
  TPanel* pnlInformation = nullptr;
  TButton* btnFindTime = nullptr;
  TLabel* lbInformation = nullptr;
  TPanel* pnlTime = nullptr;
  TDateTimePicker* deStart = nullptr;
  TDateTimePicker* teStart = nullptr;
  TDateTimePicker* deEnd = nullptr;
  TDateTimePicker* teEnd = nullptr;
  TCheckBox* cbAllDayEvent = nullptr;
  TPanel* pnlReminder = nullptr;
  TGroupBox* grpReminder = nullptr;
  TCheckBox* cbReminder = nullptr;
  TComboBox* cbReminderMinutesBeforeStart = nullptr;
  TSpTBXToolbar* tbSound = nullptr;
  TSpTBXSubmenuItem* cbSoundFile = nullptr;
  TSpTBXItem* SpTBXItem9 = nullptr;   // "Choose a Sound File..."
  TSpTBXItem* SpTBXItem11 = nullptr;  // "No Sound"
  TSpTBXMRUListItem* MRUSoundFilesItem = nullptr;
  TSpTBXSubmenuItem* smiSoundFiles = nullptr;
  TSpTBXItem* SpTBXItem8 = nullptr;   // "Clear History"
  TSpTBXItem* SpTBXItem10 = nullptr;  // "Choose Sound File from Disk"
  TSpTBXItem* btnAlarmFile = nullptr;
  TTBMRUList* MRUSoundFiles = nullptr;
  TPanel* pnlRecurrenceInfo = nullptr;
  TLabel* lbRecurrencePattern = nullptr;
  TButton* btnRecurrence = nullptr;
  TPanel* pnlMessage = nullptr;
  TNoteEditForm* NotesPane = nullptr;
  TVirtualStringTree* vstExtra = nullptr;
  TSpTBXToolbar* tbFiles = nullptr;
  TSpTBXItem* TBXItem31 = nullptr;  // Add
  TSpTBXItem* TBXItem33 = nullptr;  // Remove
  TSpTBXItem* TBXItem32 = nullptr;  // Open
  TSpTBXItem* TBXItem34 = nullptr;  // Move Up
  TSpTBXItem* TBXItem35 = nullptr;  // Move Down
  std::unique_ptr<TImageList> StateImages;

  // Whether the window was deleted through the delete button.
  bool DeleteChosen() const noexcept { return FDeleteChosen; }

  void Initialize() override;

protected:
  void DoClose(TCloseAction& Action) override;

private:
  void BuildCaption();
  void BuildEventPage();
  void BuildFilesPage();
  void RefreshFileCommands();
  TSpTBXItem* NewItem(TTBCustomItem* Parent, const char* Name, const WideString& Caption);
  void AddMenuTail(TTBCustomItem* Menu);
  // Sets a type or category menu's tag and caption.
  void ShowLookup(TSpTBXSubmenuItem* Menu, const AnsiString& Table, Integer Id);
  void ShowFlagMarker(Integer Id);
  // The calendar user of the store's resource list with that ResourceID;
  // false when none.
  bool FindCalendarUser(const WideString& ResourceID, WideString* Caption = nullptr, Integer* Image = nullptr) const;
  void FillResourceList();
  TDateTime EditedStart() const;
  TDateTime EditedFinish() const;
  bool FResourcesChanged = false;
  bool FDeleteChosen = false;
  bool FActivated = false;
  bool FTimesOffset = false;
  bool FSettingDates = false;
};
