/*
 * Edits one calendar event in a window and writes the outcome to the scheduler's storage.
 * Initialize prepares the controls and loads the event into them; ShowModal runs the window, and
 * FinishEditing acts on the modal result: mrOk posts the controls into Event and stores it,
 * mrAbort removes it, mrCancel drops the changes. Silent runs skip the window but end in the same
 * step. Until then the controls hold the pending values, many of them in tags and hints. Loading
 * keeps the program's own assignments from counting as edits, and FModified tells whether there is
 * something to save.
 */
#include "sections/calendar/cxSchedulerEventEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/PlixWrappers.h"
#include "controls/ToolbarPlaces.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CalendarStorage.h"
#include "engine/foundations/WideStringList.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/Lookups.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewBodies.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/audio/SoundPlayer.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/SchedulerRecurrenceSelectionDialog.h"
#include "platform/scheduler/SchedulerRecurrenceText.h"
#include "platform/scheduler/SchedulerUtils.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/ShellOpen.h"
#include "platform/vcl/StdCtrls.h"
#include "sections/calendar/uCalendarForm.h"
#include "sections/notes/uNoteEditForm.h"

namespace fs = std::filesystem;

// An empty hook until it is assigned; btnRecurrenceClick tests it and shows a message when there
// is none.
TEventRecurrenceEditor EventRecurrenceEditor;

// One player serves the whole process. It is created under the lock at the first sound, so the
// device variable is read once and a later change of it has no effect; an unset or empty variable
// selects "default".
void PlayEventSound(const WideString& FileName) {
  static std::mutex lock;
  static std::unique_ptr<TSoundPlayer> player;
  const std::lock_guard<std::mutex> guard(lock);
  if (!player) {
    const char* device = std::getenv("VELLUMIX_SOUND_DEVICE");
    player = std::make_unique<TSoundPlayer>(device != nullptr && *device != '\0' ? AnsiString(device) : "default");
  }
  // A missing or unreadable file stays silent: the system's business.
  player->PlayAsync(UTF8Encode(FileName));
}

// Opens a linked file through ShellOpen after turning away what would run as a program. Path may
// be relative; ExpandProgramPath completes it from the program folder, and the tests and the
// opening use that same full path.
void OpenLinkedFile(Tdm& Dm, const WideString& Path) {
  const WideString path = Trim(Path);
  if (path.empty()) return;
  // Programs, scripts and desktop entries are not started from a link.
  const AnsiString full = ExpandProgramPath(UTF8Encode(path), Dm.Folders().ProgramFolder);
  std::error_code error;
  const fs::perms perms = fs::status(full, error).permissions();
  AnsiString extension = fs::path(full).extension().string();
  // Lower-cased for A to Z only, so that ".SH" compares equal to ".sh"; the other bytes of the
  // extension stay as they are.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  // Folders normally carry execute bits too, so the permission test applies to regular files only
  // and a link to a folder can still be opened. The extension test below also catches scripts that
  // have no execute bit.
  const bool executable = !error && fs::is_regular_file(full, error) &&
                          (perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
                              fs::perms::none;
  if (executable || extension == ".desktop" || extension == ".sh" || extension == ".exe") {
    if (Dm.Dialogs != nullptr)
      Dm.Dialogs->ShowMessage(TDataModuleMessage::Warning,
                              u"Programs and scripts are not opened from a link: " + UTF8Decode(full));
    return;
  }
  if (!ShellOpen(UTF8Decode(full)) && Dm.Dialogs != nullptr)
    Dm.Dialogs->ShowMessage(TDataModuleMessage::Error, u"Unable to open " + UTF8Decode(full));
}

namespace {

constexpr const char* EditorSettingsSection = "CalEventEditor";
constexpr const char16_t* EditorNotesLayout = u"CalEventEditorNoteEdit";
// Caps both the list in memory and the number of entries ReadSettings takes from the settings.
constexpr Integer EditorMaxRecentSounds = 20;
constexpr Integer EditorCategoriesImage = 138;
// Indexed by the event's State, 0 to 3; the pictures made in BuildCaption follow the same order.
const char16_t* const EditorStateCaptions[4] = {u"Free", u"Tentative", u"Busy", u"Out Of Office"};
const char16_t* const EditorStateMenuCaptions[4] = {u"Free", u"Tentative", u"Busy", u"Out of Office"};

// A single ampersand in a menu caption marks the access key, so "R&D" has to become "R&&D" to show
// as written.
WideString EdDoubled(const WideString& Text) {
  WideString out;
  for (char16_t c : Text) {
    out += c;
    if (c == u'&') out += u'&';
  }
  return out;
}

TLabel* EdLabel(TComponent* Owner, TWinControl* Parent, Integer X, Integer Y, const WideString& Caption) {
  auto* label = new TLabel(Owner);
  label->SetParent(Parent);
  label->SetLeft(X);
  label->SetTop(Y);
  label->SetCaption(Caption);
  return label;
}

TEdit* EdEdit(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W) {
  auto* edit = new TEdit(Owner);
  edit->SetName(Name);
  edit->SetParent(Parent);
  edit->SetBounds(X, Y, W, 22);
  return edit;
}

TButton* EdButton(TComponent* Owner, TWinControl* Parent, const char* Name, TRect R, const WideString& Caption) {
  auto* button = new TButton(Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetBounds(R.Left, R.Top, R.Width(), R.Height());
  button->SetCaption(Caption);
  return button;
}

TPanel* EdPanel(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align, Integer Height) {
  auto* panel = new TPanel(Owner);
  panel->SetName(Name);
  panel->SetParent(Parent);
  panel->SetBevelOuter(bvNone);
  panel->SetCaption(WideString());
  panel->SetHeight(Height);
  panel->SetAlign(Align);
  return panel;
}

TSpTBXToolbar* EdBar(TComponent* Owner, TWinControl* Parent, const char* Name, TRect R) {
  auto* bar = new TSpTBXToolbar(Owner);
  bar->SetName(Name);
  bar->SetParent(Parent);
  bar->SetBounds(R.Left, R.Top, R.Width(), R.Height());
  return bar;
}

TDateTimePicker* EdPicker(TComponent* Owner, TWinControl* Parent, const char* Name, TRect R, TDateTimeKind Kind) {
  auto* picker = new TDateTimePicker(Owner);
  picker->SetName(Name);
  picker->SetParent(Parent);
  picker->SetKind(Kind);
  picker->SetBounds(R.Left, R.Top, R.Width(), R.Height());
  return picker;
}

template <class T>
T* EdMenuItem(TComponent* Owner, TTBCustomItem* Parent, const WideString& Caption) {
  auto* item = new T(Owner);
  item->SetCaption(Caption);
  Parent->Add(item);
  return item;
}

void EdSeparator(TComponent* Owner, TTBCustomItem* Parent) { Parent->Add(new TSpTBXSeparatorItem(Owner)); }

// The text of a message, through the data module's dialogs (none in a run
// without windows).
void EdSay(Tdm& Dm, TDataModuleMessage Kind, const WideString& Text) {
  if (Dm.Dialogs != nullptr) Dm.Dialogs->ShowMessage(Kind, Text);
}

// Without dialogs the answer is the third button, which is Cancel in the three-button questions of
// FormCloseQuery: with nobody to ask, the window does not close on that question.
Integer EdAsk(Tdm& Dm, const WideString& Text, const std::vector<WideString>& Buttons) {
  return Dm.Dialogs != nullptr ? Dm.Dialogs->Ask(TDataModuleMessage::Warning, Text, Buttons) : mrThirdButton;
}

}  // namespace

// ============================================================================
// the frame
// ============================================================================

TcxSchedulerCustomEditorForm::TcxSchedulerCustomEditorForm(TSchedulerEvent& AEvent, Tdm& ADm, Integer AFlagMarkerId,
                                                           bool AStoreCalendarNotes)
    : TWinMagnetForm(nullptr), Event(AEvent), FDm(ADm), FlagMarkerId(AFlagMarkerId),
      StoreCalendarNotes(AStoreCalendarNotes) {}

// Kept out of the constructor because PrepareControls and LoadEventValues are implemented further
// down the class line, and a virtual call made while the base is being constructed would not reach
// them. The modified mark is cleared last, since filling the controls may set it.
void TcxSchedulerCustomEditorForm::Initialize() {
  PrepareControls();
  LoadEventValues();
  FModified = false;
  // Overlaps are allowed until SetOverlapAllowed says otherwise; as long as that holds,
  // TestOverlap passes at once without asking the storage.
  OverlapAllowed = true;
}

// Both ways end in FinishEditing, so a silent run stores or removes just as a closed window does.
// The silent run returns 0 rather than the result it used.
Integer TcxSchedulerCustomEditorForm::ShowModal() {
  if (Silent()) {
    // The mode preset the result; the window never shows.
    FinishEditing(ModalResult());
    return 0;
  }
  const TModalResult result = TWinMagnetForm::ShowModal();
  FinishEditing(result);
  return result;
}

TColor TcxSchedulerCustomEditorForm::FormColor() { return ThemeBtnFace; }

void TcxSchedulerCustomEditorForm::SetReadOnlyMode(bool Value) {
  ReadOnlyMode = Value;
  TcxSchedulerEventEditor::SetReadOnlyMode(Value);
}

// ============================================================================
// the mechanics
// ============================================================================

TcxSchedulerCustomEventEditor::TcxSchedulerCustomEventEditor(TSchedulerEvent& AEvent, TSchedulerDBStorage& AStorage,
                                                             Tdm& ADm, Integer AFlagMarkerId,
                                                             bool AStoreCalendarNotes)
    : TcxSchedulerCustomEditorForm(AEvent, ADm, AFlagMarkerId, AStoreCalendarNotes), Storage(AStorage) {
  // The series is remembered by store id at the start, because Event may lose its series type
  // during editing and the pattern could then no longer be found from it.
  if (TSchedulerEvent* pattern = SeriesPattern()) {
    FPatternStoreId = pattern->StoreId();
    FCameFromSeries = true;
  }
}

// KeptLength is the event's length in days, 0.0625 for an hour and a half; StartDateChanged uses
// it to move the end date along with the start.
void TcxSchedulerCustomEventEditor::Initialize() {
  TcxSchedulerCustomEditorForm::Initialize();
  TSchedulerEvent* pattern = SeriesPattern();
  SeriesHasChangedOccurrences = pattern != nullptr && Storage.HasExceptions(*pattern);
  KeptLength = Event.EndDate - Event.StartDate;
}

// Returns the storage's own event for the edited copy, or null for one that was not posted or has
// no store id. The pointer belongs to the storage, so it is looked up at each use rather than
// kept.
TSchedulerEvent* TcxSchedulerCustomEventEditor::SourceEvent() const {
  if (!Event.Posted() || Event.StoreId() == 0) return nullptr;
  return Storage.FindEvent(Event.StoreId());
}

// Prefers the remembered id, which keeps working after the recurrence was removed from Event.
// Without it the event's type decides: a pattern is its own source, an occurrence or exception
// leads to its pattern, and a simple event gives null.
TSchedulerEvent* TcxSchedulerCustomEventEditor::SeriesPattern() const {
  if (FPatternStoreId != 0) return Storage.FindEvent(FPatternStoreId);
  if (Event.EventType == etPattern) return SourceEvent();
  if (Event.EventType == etOccurrence || Event.EventType == etCustom || Event.EventType == etException)
    return Storage.FindPattern(Event);
  return nullptr;
}

// Asks the storage whether the times on screen collide with another event. IsEventIntersect takes
// an event, so the edited times are put into Event for the call and the old ones restored
// afterwards; a mere test does not make Event take over what the user has typed.
bool TcxSchedulerCustomEventEditor::TestOverlap() {
  if (OverlapAllowed) return true;
  const Integer state = Event.State;
  const TDateTime start = Event.StartDate, finish = Event.EndDate;
  const WideString resource = Event.ResourceID;
  TDateTime s = start, f = finish;
  Integer st = state;
  ReadEditedTimes(s, f, st);
  Event.StartDate = s;
  Event.EndDate = f;
  Event.State = st;
  const bool overlaps = Storage.IsEventIntersect(Event);
  Event.State = state;
  Event.StartDate = start;
  Event.EndDate = finish;
  Event.ResourceID = resource;
  return !overlaps;
}

// Runs for mrAbort. Four ways are tried in order: the scheduler's own delete path, the whole
// series, an occurrence still tied to its pattern, and last the stored event, where a changed
// occurrence goes through DeleteOccurrence instead of DeleteEvent.
void TcxSchedulerCustomEventEditor::RemoveEditedEvent() {
  // The scheduler's delete path asks its own questions and removes the event.
  if (DeleteHook) {
    DeleteHook();
    return;
  }
  if (RemoveWholeSeries) {
    if (TSchedulerEvent* pattern = SeriesPattern()) Storage.DeleteEvent(*pattern);
    return;
  }
  if (Event.EventType == etOccurrence && Event.Pattern() != nullptr) {
    Storage.DeleteOccurrence(Event);
  } else if (TSchedulerEvent* source = SourceEvent()) {
    if (source->EventType == etCustom) Storage.DeleteOccurrence(*source);
    else Storage.DeleteEvent(*source);
  }
}

bool TcxSchedulerCustomEventEditor::SeekFreeTime() {
  TDateTime start = 0, finish = 0;
  Integer state = Event.State;
  ReadEditedTimes(start, finish, state);
  // A copy carries the edited times into the search, so a search without a result leaves Event as
  // it was.
  TSchedulerEvent probe = Event;
  probe.StartDate = start;
  probe.EndDate = finish;
  TDateTime freeStart = 0, freeFinish = 0;
  if (!Storage.FindAvailableTime(probe, start, freeStart, freeFinish)) return false;
  ShowEventTimes(Event.AllDay, freeFinish - DisplayOffset, freeStart - DisplayOffset);
  // PostEventValues skips the date fields in series mode, so for a pattern the found times go
  // straight into Event.
  if (Event.EventType == etPattern) {
    Event.StartDate = freeStart;
    Event.EndDate = freeFinish;
    Event.State = state;
  }
  return true;
}

// Decides which stored event receives the edited copy. A simple event replaces its former series
// or its own source, or is posted as new; in series mode or for a pattern the pattern is
// rewritten; what is left is one occurrence, which updates an already changed occurrence or
// becomes one through StoreOccurrence. FStored is left pointing at the event written.
void TcxSchedulerCustomEventEditor::StoreEditedEvent() {
  TSchedulerEvent* pattern = SeriesPattern();
  // Done before the source is looked up: an edited occurrence that this call drops from the
  // storage is then not found below, instead of being reached through a stale pointer.
  if (PatternTouched && pattern != nullptr) Storage.RemoveExceptions(*pattern);
  TSchedulerEvent* source = SourceEvent();
  // Nothing changed: nothing is written (the silent modes always write).
  if (!FModified && !Silent() && source != nullptr) return;
  Event.RecType = CalendarEventKind;
  if (Event.EventType == etNone) {
    if (RecurrenceRemoved() && pattern != nullptr) {
      // The series becomes this one simple event.
      const Integer id = pattern->RecId;
      *pattern = Event;
      // The assignment copied the series fields of Event as well. They are cleared and the old
      // record id is put back, so PostEvent gets a simple event under the record id the series
      // had.
      pattern->EventType = etNone;
      pattern->ParentID = 0;
      pattern->OccurrenceIndex = 0;
      pattern->RecId = id;
      Storage.PostEvent(*pattern);
      FStored = pattern;
    } else if (source != nullptr) {
      *source = Event;
      Storage.PostEvent(*source);
      FStored = source;
    } else {
      // A new event is the store's own created event.
      Storage.PostEvent(Event);
      FStored = &Event;
    }
    return;
  }
  if (SeriesMode || Event.EventType == etPattern) {
    TSchedulerEvent* target = pattern != nullptr ? pattern : source;
    if (target == nullptr) {
      // Neither a pattern nor a source is in the storage, so the series is new and is posted as it
      // is.
      Storage.PostEvent(Event);
      FStored = &Event;
      return;
    }
    *target = Event;
    // Event may still carry the type of the occurrence from which the series was opened.
    target->EventType = etPattern;
    Storage.PostEvent(*target);
    FStored = target;
    return;
  }
  // One occurrence: a changed occurrence of its series.
  if (source != nullptr && source->EventType == etCustom) {
    *source = Event;
    Storage.PostEvent(*source);
    FStored = source;
    return;
  }
  FStored = &Storage.StoreOccurrence(Event);
}

// BeginUpdate and EndUpdate bracket both steps, and the handler ends the update before passing the
// exception on, so the two calls stay paired. The controls must be posted into Event first, as
// StoreEditedEvent writes from there.
void TcxSchedulerCustomEventEditor::PostAndStore() {
  Storage.BeginUpdate();
  try {
    PostEventValues();
    StoreEditedEvent();
  } catch (...) {
    Storage.EndUpdate();
    throw;
  }
  Storage.EndUpdate();
}

void TcxSchedulerCustomEventEditor::SetDeleteAllowed(bool Value) { DeleteAllowed = Value; }

void TcxSchedulerCustomEventEditor::SetRecurrenceAllowed(bool Value) { RecurrenceAllowed = Value; }

void TcxSchedulerCustomEventEditor::SetOverlapAllowed(bool Value) {
  if (Value == OverlapAllowed) return;
  OverlapAllowed = Value;
  TestOverlap();
}

// ============================================================================
// the window: building
// ============================================================================

TcxSchedulerEventEditorForm::TcxSchedulerEventEditorForm(TSchedulerEvent& AEvent, TSchedulerDBStorage& AStorage,
                                                         Tdm& ADm, Integer AFlagMarkerId, bool AStoreCalendarNotes)
    : TcxSchedulerCustomEventEditor(AEvent, AStorage, ADm, AFlagMarkerId, AStoreCalendarNotes) {
  SetName("cxSchedulerEventEditorForm");
  SetCaption(u"Calendar Event");
  SetBorderStyle(bsSizeable);
  SetPosition(poScreenCenter);
  SetClientWidth(640);
  SetClientHeight(560);
  // Lets FormKeyDown see Escape before the focused control does.
  SetKeyPreview(true);
  // Made before the pages, because BuildEventPage hands it to the menu item that lists the recent
  // sounds.
  MRUSoundFiles = new TTBMRUList(this);
  MRUSoundFiles->SetName("MRUSoundFiles");
  MRUSoundFiles->SetMaxItems(EditorMaxRecentSounds);
  MRUSoundFiles->SetPrefix(u"mruAlarm");
  MRUSoundFiles->SetHidePathExtension(true);
  MRUSoundFiles->OnClick = [this](TObject* S, const WideString& F) { MRUSoundFilesClick(S, F); };

  pnlButtons = EdPanel(this, this, "pnlButtons", alBottom, 40);
  ButtonHelp = EdButton(this, pnlButtons, "ButtonHelp", TRect{8, 8, 88, 32}, u"&Help");
  btnDelete = EdButton(this, pnlButtons, "btnDelete", TRect{380, 8, 460, 32}, u"&Delete");
  btnDelete->SetVisible(false);
  btnOk = EdButton(this, pnlButtons, "btnOk", TRect{468, 8, 548, 32}, u"&Save");
  btnOk->SetDefault(true);
  btnCancel = EdButton(this, pnlButtons, "btnCancel", TRect{554, 8, 634, 32}, u"&Cancel");
  // Cancel carries its modal result itself, while Save has none: btnOkClick checks the resource
  // first and sets mrOk only when it is found.
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetCancel(true);
  ButtonHelp->OnClick = [this](TObject* S) { ButtonHelpClick(S); };
  btnDelete->OnClick = [this](TObject* S) { btnDeleteClick(S); };
  btnOk->OnClick = [this](TObject* S) { btnOkClick(S); };

  BuildCaption();

  pnlResource = EdPanel(this, this, "pnlResource", alTop, 64);
  EdLabel(this, pnlResource, 8, 6, u"Resource(s):");
  cbResources = new TCheckListBox(this);
  cbResources->SetName("cbResources");
  cbResources->SetParent(pnlResource);
  cbResources->SetBounds(90, 4, 540, 56);
  cbResources->OnClickCheck = [this](TObject* S) { OnResourceIDChanged(S); };
  pnlResource->SetVisible(false);

  // Top to bottom: the caption area, the resources, the tabs.
  pnlResource->SetTop(pnlCaption->Height());
  TPanel* tabs = EdPanel(this, this, "PanelRecordTabs", alTop, 26);
  tabs->SetTop(pnlCaption->Height() + pnlResource->Height());
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetParent(tabs);
  RecordTabs->SetTabStyle(tsSingleSlant);
  RecordTabs->SetAlign(alClient);
  for (const char16_t* caption : {u"&Event Details and Comments", u"&Files"})
    RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  // Connected after the tabs were added, so adding them cannot call RecordTabsChange before
  // PanelTab1 and PanelTab2 exist.
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool&) { RecordTabsChange(NewTab); };
  PanelTab1 = EdPanel(this, this, "PanelTab1", alClient, 300);
  PanelTab2 = EdPanel(this, this, "PanelTab2", alClient, 300);
  PanelTab2->SetVisible(false);
  BuildEventPage();
  BuildFilesPage();

  OnActivate = [this](TObject* S) { FormActivate(S); };
  OnKeyDown = [this](TObject* S, Word& Key, TShiftState Shift) { FormKeyDown(S, Key, Shift); };
  Loaded();
}

TcxSchedulerEventEditorForm::~TcxSchedulerEventEditorForm() {
  // The notes pane is the application's: it goes with the window all the same.
  delete NotesPane;
  NotesPane = nullptr;
}

TSpTBXItem* TcxSchedulerEventEditorForm::NewItem(TTBCustomItem* Parent, const char* Name, const WideString& Caption) {
  auto* item = EdMenuItem<TSpTBXItem>(this, Parent, Caption);
  item->SetName(Name);
  return item;
}

void TcxSchedulerEventEditorForm::AddMenuTail(TTBCustomItem* Menu) {
  EdSeparator(this, Menu);
  EdMenuItem<TSpTBXItem>(this, Menu, u"Cancel");
}

// The pickers here are toolbar items that keep their own values: Tag holds the type, category,
// flag or state, and cbUser's Hint holds the resource id. PostEventValues reads them from there,
// so code that changes a caption has to change the tag or hint with it.
void TcxSchedulerEventEditorForm::BuildCaption() {
  pnlCaption = EdPanel(this, this, "pnlCaption", alTop, 118);
  EdLabel(this, pnlCaption, 8, 11, u"Subject");
  teSubject = EdEdit(this, pnlCaption, "teSubject", 72, 8, 380);
  teSubject->OnChange = [this](TObject* S) { OnChanged(S); };
  tbSubjectStyle = EdBar(this, pnlCaption, "tbSubjectStyle", TRect{458, 6, 634, 30});
  TTBCustomItem* style = tbSubjectStyle->Items();
  struct TStyleButton {
    TSpTBXItem** Item;
    const char* Name;
    const char16_t* Caption;
    const char16_t* Hint;
    void (TcxSchedulerEventEditorForm::*Click)(TObject*);
  };
  const TStyleButton buttons[] = {
      {&bSubjectTextColor, "bSubjectTextColor", u"A", u"Change Text Color",
       &TcxSchedulerEventEditorForm::bSubjectTextColorClick},
      {&bSubjectBackColor, "bSubjectBackColor", u"Bk", u"Change Background Color",
       &TcxSchedulerEventEditorForm::bSubjectBackColorClick},
      {&LuButton5, "LuButton5", u"B", u"Bold", &TcxSchedulerEventEditorForm::LuButton5Click},
      {&LuButton6, "LuButton6", u"I", u"Italic", &TcxSchedulerEventEditorForm::LuButton6Click},
      {&LuButton7, "LuButton7", u"S", u"Strike-through", &TcxSchedulerEventEditorForm::LuButton7Click},
      {&LuButton8, "LuButton8", u"R", u"Reset Font Style and Color", &TcxSchedulerEventEditorForm::LuButton8Click}};
  for (const TStyleButton& b : buttons) {
    *b.Item = NewItem(style, b.Name, b.Caption);
    (*b.Item)->SetHint(b.Hint);
    // Copied out of the table, which is local to this method; the click handler runs after the
    // table is gone.
    auto click = b.Click;
    (*b.Item)->OnClick = [this, click](TObject* S) { (this->*click)(S); };
  }

  EdLabel(this, pnlCaption, 8, 39, u"Location");
  teLocation = EdEdit(this, pnlCaption, "teLocation", 72, 36, 250);
  teLocation->OnChange = [this](TObject* S) { OnChanged(S); };
  EdLabel(this, pnlCaption, 334, 39, u"Show As");
  tbShowAs = EdBar(this, pnlCaption, "tbShowAs", TRect{392, 34, 634, 58});
  StateImages = std::make_unique<TImageList>(nullptr);
  StateImages->SetWidth(16);
  StateImages->SetHeight(16);
  // Each state's picture is drawn on a fuchsia ground that AddMasked then makes transparent. The
  // images are added in the order 0 to 3, so a state is also its image index.
  for (Integer state = 0; state < 4; ++state) {
    TBitmap picture;
    picture.SetSize(16, 16);
    picture.Canvas()->Brush()->SetColor(clFuchsia);
    picture.Canvas()->FillRect(TRect{0, 0, 16, 16});
    cxDrawEventStateImage(picture.Canvas(), TRect{3, 1, 13, 15}, state);
    StateImages->AddMasked(&picture, clFuchsia);
  }
  tbShowAs->SetImages(StateImages.get());
  cbShowTimeAs = EdMenuItem<TSpTBXSubmenuItem>(this, tbShowAs->Items(), u"Busy");
  cbShowTimeAs->SetName("cbShowTimeAs");
  cbShowTimeAs->SetDisplayMode(nbdmImageAndText);
  for (Integer state = 0; state < 4; ++state) {
    auto* item = EdMenuItem<TSpTBXItem>(this, cbShowTimeAs, EditorStateMenuCaptions[state]);
    item->SetTag(state);
    item->SetImageIndex(state);
    item->OnClick = [this](TObject* S) { SpTBXItem5Click(S); };
  }

  EdLabel(this, pnlCaption, 8, 67, u"Type");
  tbPickers = EdBar(this, pnlCaption, "tbPickers", TRect{72, 62, 330, 86});
  tbPickers->SetImages(FDm.ImageListSmall);
  cbType = EdMenuItem<TSpTBXSubmenuItem>(this, tbPickers->Items(), u"Choose Type");
  cbType->SetName("cbType");
  cbType->OnPopup = [this](TObject* S) { cbTypePopup(S); };
  SpTBXItem2 = NewItem(tbPickers->Items(), "SpTBXItem2", u"...");
  SpTBXItem2->SetHint(u"Add or Edit Event Types");
  SpTBXItem2->OnClick = [this](TObject* S) { SpTBXItem2Click(S); };
  EdLabel(this, pnlCaption, 334, 67, u"Categ");
  tbClasses = EdBar(this, pnlCaption, "tbClasses", TRect{392, 62, 634, 86});
  tbClasses->SetImages(FDm.ImageListSmall);
  cbClass = EdMenuItem<TSpTBXSubmenuItem>(this, tbClasses->Items(), u"Choose Category");
  cbClass->SetName("cbClass");
  cbClass->OnPopup = [this](TObject* S) { cbClassPopup(S); };
  SpTBXItem3 = NewItem(tbClasses->Items(), "SpTBXItem3", u"...");
  SpTBXItem3->SetHint(u"Edit Task Category Classes");
  SpTBXItem3->OnClick = [this](TObject* S) { SpTBXItem3Click(S); };

  EdLabel(this, pnlCaption, 8, 95, u"Resource");
  tbUser = EdBar(this, pnlCaption, "tbUser", TRect{72, 90, 250, 114});
  cbUser = EdMenuItem<TSpTBXSubmenuItem>(this, tbUser->Items(), u"Choose Resource");
  cbUser->SetName("cbUser");
  tbiAddUser = NewItem(cbUser, "tbiAddUser", u"Add Resource");
  tbiAddUser->SetVisible(false);
  tbiEditUser = NewItem(cbUser, "tbiEditUser", u"Edit Resource");
  tbiEditUser->SetVisible(false);
  tbMarkers = EdBar(this, pnlCaption, "tbMarkers", TRect{256, 90, 452, 114});
  tbMarkers->SetImages(FDm.ImageListFlagMarkers);
  cbFlagMarker = EdMenuItem<TSpTBXSubmenuItem>(this, tbMarkers->Items(), u"Not Flagged");
  cbFlagMarker->SetName("cbFlagMarker");
  cbFlagMarker->SetDisplayMode(nbdmImageAndText);
  SpTBXItem13 = NewItem(tbMarkers->Items(), "SpTBXItem13", u"...");
  SpTBXItem13->SetHint(u"Edit Flag Markers");
  SpTBXItem13->OnClick = [this](TObject* S) { SpTBXItem13Click(S); };
  EdLabel(this, pnlCaption, 460, 95, u"Ref");
  cbxContact = EdEdit(this, pnlCaption, "cbxContact", 488, 92, 146);
  cbxContact->OnChange = [this](TObject* S) { OnChanged(S); };
}

// Stacks the parts of the first tab as top-aligned panels, placed at 0, 30, 90 and 150, with the
// notes area taking what is left. Some are switched later: RefreshTimeArea shows either the time
// or the recurrence panel, and PrepareControls shows the reminder panel if reminders are active.
void TcxSchedulerEventEditorForm::BuildEventPage() {
  pnlInformation = EdPanel(this, PanelTab1, "pnlInformation", alTop, 30);
  btnFindTime = EdButton(this, pnlInformation, "btnFindTime", TRect{8, 4, 148, 26}, u"Find available time");
  btnFindTime->OnClick = [this](TObject* S) { btnFindTimeClick(S); };
  lbInformation = EdLabel(this, pnlInformation, 156, 8, u"Conflicts with another event in your schedule.");
  lbInformation->Font()->SetColor(clRed);
  lbInformation->SetVisible(false);
  pnlInformation->SetVisible(false);

  pnlTime = EdPanel(this, PanelTab1, "pnlTime", alTop, 60);
  pnlTime->SetTop(30);
  EdLabel(this, pnlTime, 8, 9, u"Start");
  deStart = EdPicker(this, pnlTime, "deStart", TRect{72, 4, 200, 26}, dtkDate);
  teStart = EdPicker(this, pnlTime, "teStart", TRect{206, 4, 290, 26}, dtkTime);
  EdLabel(this, pnlTime, 8, 35, u"End");
  deEnd = EdPicker(this, pnlTime, "deEnd", TRect{72, 30, 200, 52}, dtkDate);
  teEnd = EdPicker(this, pnlTime, "teEnd", TRect{206, 30, 290, 52}, dtkTime);
  cbAllDayEvent = new TCheckBox(this);
  cbAllDayEvent->SetName("cbAllDayEvent");
  cbAllDayEvent->SetParent(pnlTime);
  cbAllDayEvent->SetBounds(304, 6, 150, 20);
  cbAllDayEvent->SetCaption(u"All day event");
  // The start date has a handler of its own because the end date moves with it; a change of the
  // other fields moves nothing else.
  deStart->OnChange = [this](TObject* S) { StartDateChanged(S); };
  deEnd->OnChange = [this](TObject* S) { OnChanged(S); };
  teStart->OnChange = [this](TObject* S) { OnEventTimeChanged(S); };
  teEnd->OnChange = [this](TObject* S) { OnEventTimeChanged(S); };
  cbAllDayEvent->OnClick = [this](TObject* S) { cbAllDayEventPropertiesChange(S); };

  pnlRecurrenceInfo = EdPanel(this, PanelTab1, "pnlRecurrenceInfo", alTop, 60);
  pnlRecurrenceInfo->SetTop(90);
  lbRecurrencePattern = EdLabel(this, pnlRecurrenceInfo, 8, 8, WideString());
  lbRecurrencePattern->SetWordWrap(true);
  lbRecurrencePattern->SetAutoSize(false);
  lbRecurrencePattern->SetBounds(8, 8, 480, 44);
  btnRecurrence = EdButton(this, pnlRecurrenceInfo, "btnRecurrence", TRect{500, 8, 630, 32}, u"&Edit Recurrence");
  btnRecurrence->OnClick = [this](TObject* S) { btnRecurrenceClick(S); };
  pnlRecurrenceInfo->SetVisible(false);

  pnlReminder = EdPanel(this, PanelTab1, "pnlReminder", alTop, 54);
  pnlReminder->SetTop(150);
  grpReminder = new TGroupBox(this);
  grpReminder->SetName("grpReminder");
  grpReminder->SetParent(pnlReminder);
  grpReminder->SetBounds(4, 0, 630, 50);
  grpReminder->SetCaption(u" Alarm &Reminder ");
  cbReminder = new TCheckBox(this);
  cbReminder->SetName("cbReminder");
  cbReminder->SetParent(grpReminder);
  cbReminder->SetBounds(8, 20, 100, 20);
  cbReminder->SetCaption(u"Show Alarm");
  cbReminder->OnClick = [this](TObject* S) { cbReminderClick(S); };
  cbReminderMinutesBeforeStart = new TComboBox(this);
  cbReminderMinutesBeforeStart->SetName("cbReminderMinutesBeforeStart");
  cbReminderMinutesBeforeStart->SetParent(grpReminder);
  cbReminderMinutesBeforeStart->SetBounds(112, 18, 120, 22);
  cbReminderMinutesBeforeStart->SetStyle(csDropDown);
  cbReminderMinutesBeforeStart->OnDropDown = [this](TObject* S) {
    cbReminderMinutesBeforeStartPropertiesPopup(S);
  };
  cbReminderMinutesBeforeStart->OnChange = [this](TObject* S) { OnChanged(S); };
  cbReminderMinutesBeforeStart->OnExit = [this](TObject*) {
    if (!cbReminderMinutesBeforeStartPropertiesValidate() && cbReminderMinutesBeforeStart->CanFocus())
      cbReminderMinutesBeforeStart->SetFocus();
  };
  tbSound = EdBar(this, grpReminder, "tbSound", TRect{240, 16, 620, 42});
  cbSoundFile = EdMenuItem<TSpTBXSubmenuItem>(this, tbSound->Items(), u"Choose Sound");
  cbSoundFile->SetName("cbSoundFile");
  cbSoundFile->OnPopup = [this](TObject* S) { cbSoundFilePopup(S); };
  SpTBXItem9 = NewItem(cbSoundFile, "SpTBXItem9", u"Choose a Sound File...");
  SpTBXItem9->OnClick = [this](TObject* S) { SpTBXItem9Click(S); };
  SpTBXItem11 = NewItem(cbSoundFile, "SpTBXItem11", u"No Sound");
  SpTBXItem11->OnClick = [this](TObject* S) { SpTBXItem11Click(S); };
  EdSeparator(this, cbSoundFile);
  MRUSoundFilesItem = EdMenuItem<TSpTBXMRUListItem>(this, cbSoundFile, WideString());
  MRUSoundFilesItem->SetMRUList(MRUSoundFiles);
  EdSeparator(this, cbSoundFile);
  smiSoundFiles = EdMenuItem<TSpTBXSubmenuItem>(this, cbSoundFile, u"Sound Files");
  smiSoundFiles->SetName("smiSoundFiles");
  smiSoundFiles->OnPopup = [this](TObject* S) { smiSoundFilesPopup(S); };
  EdSeparator(this, cbSoundFile);
  SpTBXItem8 = NewItem(cbSoundFile, "SpTBXItem8", u"Clear History");
  SpTBXItem8->OnClick = [this](TObject* S) { SpTBXItem8Click(S); };
  AddMenuTail(cbSoundFile);
  SpTBXItem10 = NewItem(tbSound->Items(), "SpTBXItem10", u"...");
  SpTBXItem10->SetHint(u"Choose Sound File from Disk");
  SpTBXItem10->OnClick = [this](TObject* S) { SpTBXItem9Click(S); };
  btnAlarmFile = NewItem(tbSound->Items(), "btnAlarmFile", u"Play");
  btnAlarmFile->SetHint(u"Play Selected Sound");
  btnAlarmFile->OnClick = [this](TObject* S) { btnAlarmFileClick(S); };
  btnAlarmFile->SetEnabled(false);

  pnlMessage = EdPanel(this, PanelTab1, "pnlMessage", alClient, 200);
}

// The tree holds bare nodes without data of their own: a node's index is the index into Files, and
// the texts are worked out from there on demand.
void TcxSchedulerEventEditorForm::BuildFilesPage() {
  TLabel* title = EdLabel(this, PanelTab2, 8, 6, u"Files");
  title->Font()->SetStyle({fsBold});
  // Labels made while the form loads keep their first width: this one is
  // given the width its line needs.
  EdLabel(this, PanelTab2, 8, 26, u"Links to event related files contained on your storage media.")->SetWidth(400);
  tbFiles = EdBar(this, PanelTab2, "tbFiles", TRect{8, 46, 400, 70});
  TBXItem31 = NewItem(tbFiles->Items(), "TBXItem31", u"Add");
  TBXItem33 = NewItem(tbFiles->Items(), "TBXItem33", u"Remove");
  TBXItem32 = NewItem(tbFiles->Items(), "TBXItem32", u"Open");
  TBXItem34 = NewItem(tbFiles->Items(), "TBXItem34", u"Move Up");
  TBXItem35 = NewItem(tbFiles->Items(), "TBXItem35", u"Move Down");
  TBXItem31->OnClick = [this](TObject* S) { TBXItem31Click(S); };
  TBXItem32->OnClick = [this](TObject* S) { TBXItem32Click(S); };
  TBXItem33->OnClick = [this](TObject* S) { TBXItem33Click(S); };
  TBXItem34->OnClick = [this](TObject* S) { TBXItem34Click(S); };
  TBXItem35->OnClick = [this](TObject* S) { TBXItem35Click(S); };
  vstExtra = new TVirtualStringTree(this);
  vstExtra->SetName("vstExtra");
  vstExtra->SetParent(PanelTab2);
  vstExtra->SetBounds(8, 74, 624, 300);
  vstExtra->SetAnchors({akLeft, akTop, akRight, akBottom});
  vstExtra->Header()->SetVisible(true);
  struct TColumnSpec {
    const char16_t* Text;
    Integer Width;
    bool Shown;
  };
  // The second column has no text and is hidden, but it still counts, so Filename and Folder are
  // columns 2 and 3 in OnGetText.
  const TColumnSpec columns[4] = {{u"Num", 45, true}, {u"", 20, false}, {u"Filename", 220, true},
                                  {u"Folder", 350, true}};
  for (const TColumnSpec& spec : columns) {
    TVirtualTreeColumn* column = vstExtra->Header()->Columns()->Add();
    column->SetText(spec.Text);
    column->SetWidth(spec.Width);
    column->SetOptions(spec.Shown ? TVTColumnOptions{coVisible} : TVTColumnOptions{});
  }
  vstExtra->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                               WideString& Text) {
    const std::size_t i = Node->Index();
    // Covers a text asked for while nodes and Files are out of step, as between an erase and
    // FilesChanged; such a node stays blank.
    if (i >= Files.size()) return;
    const AnsiString path = UTF8Encode(Files[i].Path);
    if (Column == 0) Text = AnsiToWide(IntToStr(static_cast<Int64>(i) + 1));
    if (Column == 2) Text = UTF8Decode(ExtractFileName(path));
    if (Column == 3) Text = UTF8Decode(ExtractFilePath(path));
  };
  vstExtra->OnChange = [this](TBaseVirtualTree*, TVirtualNode*) { vstExtraChange(); };
  vstExtra->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { vstExtraChange(); };
  vstExtra->OnDblClick = [this](TObject* S) { vstExtraDblClick(S); };
  vstExtra->OnKeyUp = [this](TObject* S, Word& Key, TShiftState Shift) { vstExtraKeyUp(S, Key, Shift); };
  RefreshFileCommands();
}

// The base fills the controls, which can leave modified marks on the edits and the notes; they are
// therefore cleared once everything is loaded.
void TcxSchedulerEventEditorForm::Initialize() {
  TcxSchedulerCustomEventEditor::Initialize();
  pnlInformation->SetVisible(true);
  ResetChangeMarks();
}

// ============================================================================
// the window: the operations
// ============================================================================

void TcxSchedulerEventEditorForm::PrepareControls() {
  const TColor panel = ShiftColor(ThemeBtnFace, -32);
  pnlCaption->SetColor(ShiftColor(ThemeBtnFace, 8));
  RecordTabs->SetBackgroundColor(panel);
  RecordTabs->SetTabBorderColor(ShiftColor(panel, -64));
  RecordTabs->SetSelectedColor(ThemeWindow);
  RecordTabs->SetUnselectedColor(ThemeBtnFace);
  for (Integer i = 0; i < RecordTabs->AdvTabs()->Count(); ++i)
    RecordTabs->AdvTabs()->Items(i)->SetTextColor(ThemeWindowText);
  RecordTabs->SetTabIndex(0);
  // The theme goes first, because the loop below then sets its own colours on the input controls.
  FDm.ApplyThemeToForm(this);
  // The fields and lists in the window colours.
  for (Integer i = 0; i < ComponentCount(); ++i) {
    auto* control = dynamic_cast<TWinControl*>(Components(i));
    if (dynamic_cast<TCustomEdit*>(control) == nullptr && dynamic_cast<TCustomComboBox*>(control) == nullptr &&
        dynamic_cast<TDateTimePicker*>(control) == nullptr && dynamic_cast<TVirtualStringTree*>(control) == nullptr &&
        dynamic_cast<TCheckListBox*>(control) == nullptr)
      continue;
    control->SetColor(ThemeWindow);
    control->Font()->SetColor(ThemeWindowText);
  }

  const AnsiString timeFormat = FDm.Settings.CalUse24HourFormat ? "HH:mm" : "h:mm AMPM";
  teStart->SetFormat(timeFormat);
  teEnd->SetFormat(timeFormat);

  const bool reminders = Storage.Reminders().Active;
  pnlReminder->SetVisible(reminders);
  if (reminders) {
    TWideStrings* items = cbReminderMinutesBeforeStart->Items();
    items->Clear();
    // Filled in the order of LeadTimeMinutes, so an index in that table is also an item index; the
    // drop-down handler relies on this.
    for (Integer minutes : LeadTimeMinutes) items->Add(DurationToText(minutes));
    cbReminder->SetChecked(FDm.Settings.EnableAlarmForNewEvents);
  }
  cbFlagMarker->OnPopup = [this](TObject* S) { cbFlagMarkerPopup(S); };
  cbUser->OnPopup = [this](TObject* S) { cbUserPopup(S); };

  // Created without an owner, which is why the destructor has to delete it. It is docked and shown
  // before its layout is loaded.
  NotesPane = new TNoteEditForm(nullptr);
  NotesPane->SetName("CalEventEditorNotes");
  NotesPane->DockInto(pnlMessage);
  NotesPane->EditorMode = 0;
  NotesPane->Show();
  ReadSettings();
  NotesPane->LoadLayout(EditorNotesLayout);
}

void TcxSchedulerEventEditorForm::LoadEventValues() {
  // Held until the controls are filled: the change handlers return at once while Loading is set,
  // so these assignments do not mark the event as modified.
  Loading = true;
  teSubject->SetText(Event.Subject);
  teLocation->SetText(Event.Location);
  teSubject->SetEnabled(!ReadOnlyMode);
  teLocation->SetEnabled(!ReadOnlyMode);

  // Resource: the event's, the signed-in user's, the store's first.
  WideString resource = Event.ResourceID;
  if (resource.empty()) resource = FDm.SignInState().UserResourceKey;
  if (resource.empty() && Storage.ResourceCount() > 0) resource = Storage.Resources(0).ResourceID;
  WideString caption;
  Integer image = -1;
  // An unknown resource leaves the picker without a resource id in its hint; btnOkClick then
  // refuses to save until a user is chosen.
  if (FindCalendarUser(resource, &caption, &image)) {
    cbUser->SetHint(resource);
    cbUser->SetCaption(caption);
    cbUser->SetImageIndex(image);
  }

  ShowLookup(cbType, "AppTypes", Event.GenericType > 0 ? Event.GenericType : 0);
  ShowLookup(cbClass, "AppCategories", Event.GenericCategory > 0 ? Event.GenericCategory : 0);
  ShowFlagMarker(Event.flag1);
  if (!Event.AlarmFileName.empty()) {
    SetSoundFile(Event.AlarmFileName, false);
  } else {
    btnAlarmFile->SetEnabled(false);
  }

  Files = ParseLinkedFiles(Event.Attachments, FDm.Folders().ProgramFolder);
  FilesChanged();

  WideString notes = Event.Notes;
  if (teSubject->Text().empty() && notes.empty() && !FDm.NewItemText.empty()) {
    // "As New Linked Event": the first line is the subject, the others the
    // notes.
    const WideString& text = FDm.NewItemText;
    // Walks the text line by line, taking CR LF as one break. With "Call", CR LF and "Bring
    // notes", the first break is at 4 and the walk goes on at 6, which gives "Call" as the subject
    // and the second line, with a break added, as the notes.
    std::size_t from = 0;
    bool first = true;
    while (from <= text.size()) {
      std::size_t end = text.find_first_of(u"\r\n", from);
      if (end == WideString::npos) end = text.size();
      const WideString line = text.substr(from, end - from);
      if (first) teSubject->SetText(line);
      else notes += line + u"\r\n";
      first = false;
      if (end >= text.size()) break;
      from = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
  }
  if (StoreCalendarNotes) {
    // The notes come from the calendar window's own pane when it exists, replacing those of the
    // event. The preset mrOk is what a silent ShowModal passes on to FinishEditing.
    TNoteEditForm* pane = CalendarForm != nullptr ? CalendarForm->NoteEdit : nullptr;
    if (pane != nullptr) notes = StoredBodyToWideText(pane->GetContentText());
    SetModalResult(mrOk);
  }
  NotesPane->LoadContentFromText(notes);
  ApplyThemeToRichView(NotesPane->rve);
  NotesPane->SetIsModified(false);

  teSubject->SetColor(ShownSubjectBackColor(Event.BackColor, ThemeWindow));
  teSubject->Font()->SetColor(ShownSubjectFontColor(Event.FontColor, ThemeWindowText));
  teSubject->Font()->SetStyle(TextToFontStyle(UTF8Encode(Event.FontStyle)));
  cbxContact->SetText(Event.Contact);

  ShowEventTimes(Event.AllDay, Event.EndDate, Event.StartDate);
  SetShowTimeAs(Event.State);
  // An empty subject is taken as the sign of a new event, which gets the default from the settings
  // instead of its own ReminderOn.
  cbReminder->SetChecked(teSubject->Text().empty() ? FDm.Settings.EnableAlarmForNewEvents : Event.ReminderOn);
  cbReminderMinutesBeforeStart->SetText(DurationToText(Event.ReminderLeadMinutes));
  cbReminderMinutesBeforeStart->SetEnabled(cbReminder->Checked());
  Loading = false;
  FillResourceList();
  // A caller can ask for a flag to be set: an id of 0 or more is shown in the picker and mrOk is
  // preset, while a negative one means no such request.
  if (FlagMarkerId >= 0) {
    ShowFlagMarker(FlagMarkerId);
    SetModalResult(mrOk);
  }
}

// Puts the times into the pickers with both guards up. Loading gets its old value back instead of
// false, since LoadEventValues calls this while it is loading itself. An all-day event ends at the
// midnight after its last day: 10 March 0:00 to 12 March 0:00 shows 11 March as its end, and
// EditedFinish adds the day back.
void TcxSchedulerEventEditorForm::ShowEventTimes(bool AllDay, TDateTime Finish, TDateTime Start) {
  const bool loading = Loading;
  Loading = true;
  FSettingDates = true;
  deStart->SetDate(std::floor(Start));
  teStart->SetTime(Start - std::floor(Start));
  const TDateTime end = AllDay ? Finish - 1 : Finish;
  // A billionth of a day is under a tenth of a millisecond. It keeps an end that rounding left
  // just below midnight on the right date, and the negative time that then results is shown as 0.
  deEnd->SetDate(std::floor(end + 1e-9));
  teEnd->SetTime(end - std::floor(end + 1e-9) < 0 ? 0 : end - std::floor(end + 1e-9));
  cbAllDayEvent->SetChecked(AllDay);
  FSettingDates = false;
  Loading = loading;
}

TDateTime TcxSchedulerEventEditorForm::EditedStart() const { return deStart->Date() + teStart->Time(); }

TDateTime TcxSchedulerEventEditorForm::EditedFinish() const {
  return deEnd->Date() + teEnd->Time() + (cbAllDayEvent->Checked() ? 1 : 0);
}

void TcxSchedulerEventEditorForm::ReadEditedTimes(TDateTime& Start, TDateTime& Finish, Integer& State) {
  // The scheduler's offset is display time minus stored time.
  Start = EditedStart() - DisplayOffset;
  Finish = EditedFinish() - DisplayOffset;
  State = cbShowTimeAs->Tag();
}

void TcxSchedulerEventEditorForm::SetReadOnlyMode(bool Value) {
  TcxSchedulerCustomEventEditor::SetReadOnlyMode(Value);
  teSubject->SetEnabled(!Value);
  teLocation->SetEnabled(!Value);
  // Saving needs both a writable event and times that pass; the overlap test is not run when
  // overlaps are allowed.
  btnOk->SetEnabled(!Value && (OverlapAllowed || TestOverlap()));
}

// Copies the controls into Event, the step before StoreEditedEvent. Hidden panels are not read, so
// the reminder values of Event stay as they are when the window did not offer them.
void TcxSchedulerEventEditorForm::PostEventValues() {
  Event.Subject = teSubject->Text();
  Event.Location = teLocation->Text();
  Event.flag1 = cbFlagMarker->Tag();
  // A series keeps the dates it already has: its times come from the recurrence editor, and the
  // date pickers are hidden meanwhile.
  if (Event.EventType == etNone || !SeriesMode) {
    Event.StartDate = EditedStart() - DisplayOffset;
    Event.EndDate = EditedFinish() - DisplayOffset;
    Event.AllDay = cbAllDayEvent->Checked();
  }
  Event.State = cbShowTimeAs->Tag();
  Event.BackColor = StoredSubjectBackColor(teSubject->Color(), ThemeWindow);
  Event.GenericType = cbType->Tag();
  Event.GenericCategory = cbClass->Tag();
  Event.Contact = cbxContact->Text();
  Event.RecType = CalendarEventKind;
  Event.FontColor = StoredSubjectFontColor(teSubject->Font()->Color(), ThemeWindowText);
  Event.FontStyle = UTF8Decode(FontStyleToText(teSubject->Font()->Style()));
  Event.flag1 = cbFlagMarker->Tag();
  Event.AlarmFileName = cbSoundFile->Hint();
  Event.Attachments = LinkedFilesText(Files);
  Event.Notes = StoredBodyToWideText(NotesPane->GetContentText());
  // Has to come before ResourceID is read, because PostResourceList delivers its choice through
  // cbUser's hint.
  if (pnlResource->Visible() && FResourcesChanged) PostResourceList();
  Event.ResourceID = cbUser->Hint();
  if (pnlReminder->Visible()) {
    Event.ReminderOn = cbReminder->Checked();
    PostLeadTime();
  }
}

// A duration that cannot be read leaves the lead time at its old number of minutes; both ways go
// through the same setter.
void TcxSchedulerEventEditorForm::PostLeadTime() {
  Integer minutes = 0;
  if (TextToDuration(cbReminderMinutesBeforeStart->Text(), minutes)) Event.SetReminderLead(minutes);
  else Event.SetReminderLead(Event.ReminderLeadMinutes);
}

void TcxSchedulerEventEditorForm::PostResourceList() {
  // An event belongs to one calendar user here: the first one checked.
  for (Integer i = 0; i < cbResources->Items()->Count(); ++i) {
    if (!cbResources->Checked(i)) continue;
    // The list's object slot holds an index into the storage, not a pointer; list rows and storage
    // indexes differ as soon as FillResourceList has skipped a resource.
    const Integer index = static_cast<Integer>(reinterpret_cast<intptr_t>(cbResources->Items()->Objects(i)));
    if (index >= 0 && index < Storage.ResourceCount()) {
      cbUser->SetHint(Storage.Resources(index).ResourceID);
      return;
    }
  }
}

// Hidden resources are left out unless the event belongs to one, so that one still appears,
// checked. With resource 0 hidden, rows 0 and 1 carry the indexes 1 and 2.
void TcxSchedulerEventEditorForm::FillResourceList() {
  cbResources->Items()->Clear();
  for (Integer i = 0; i < Storage.ResourceCount(); ++i) {
    const TSchedulerResource& r = Storage.Resources(i);
    if (r.ResourceID.empty()) continue;
    const bool own = r.ResourceID == Event.ResourceID;
    if (!r.Visible && !own) continue;
    void* index = reinterpret_cast<void*>(static_cast<intptr_t>(i));
    const Integer at = cbResources->Items()->AddObject(Storage.ResourceDisplayName(i), index);
    cbResources->SetChecked(at, own);
  }
  cbResources->SetItemIndex(-1);
}

bool TcxSchedulerEventEditorForm::TestOverlap() {
  const bool ok = TcxSchedulerCustomEventEditor::TestOverlap();
  pnlInformation->SetVisible(true);
  lbInformation->SetVisible(false);
  btnFindTime->SetVisible(true);
  btnOk->SetEnabled(ok && !ReadOnlyMode);
  return ok;
}

void TcxSchedulerEventEditorForm::SetDeleteAllowed(bool Value) {
  TcxSchedulerCustomEventEditor::SetDeleteAllowed(Value);
  btnDelete->SetEnabled(Value);
}

void TcxSchedulerEventEditorForm::SetRecurrenceAllowed(bool Value) {
  TcxSchedulerCustomEventEditor::SetRecurrenceAllowed(Value);
  btnRecurrence->SetEnabled(Value);
}

void TcxSchedulerEventEditorForm::SetOverlapAllowed(bool Value) {
  TcxSchedulerCustomEventEditor::SetOverlapAllowed(Value);
  TestOverlap();
}

void TcxSchedulerEventEditorForm::ResetChangeMarks() {
  for (TEdit* edit : {teSubject, teLocation, cbxContact}) edit->SetModified(false);
  FModified = false;
  FResourcesChanged = false;
  if (NotesPane != nullptr) NotesPane->SetIsModified(false);
}

// A pattern under edit is described from Event, not from the storage, so a rule that was changed
// but not saved yet is the one shown. Without a series the text is empty.
void TcxSchedulerEventEditorForm::PatternSentence(WideString& Text) {
  TSchedulerEvent* pattern = Event.EventType == etPattern ? &Event : SeriesPattern();
  // The leading colons pick the free function; without them the method of the same name would be
  // found instead.
  Text = pattern != nullptr ? ::PatternSentence(*pattern) : WideString();
}

void TcxSchedulerEventEditorForm::ShowPatternSentence() {
  WideString text;
  PatternSentence(text);
  lbRecurrencePattern->SetCaption(text);
}

// Compares the shown fields without the extra day that EditedFinish adds for all-day events, so
// the same day as start and end is equal and accepted. Both sides go through RoundTime first and
// are compared in the same rounded form.
bool TcxSchedulerEventEditorForm::CheckDateOrder() {
  const TDateTime start = RoundTime(deStart->Date() + teStart->Time());
  const TDateTime finish = RoundTime(deEnd->Date() + teEnd->Time());
  if (finish >= start) return true;
  EdSay(FDm, TDataModuleMessage::Warning, u"The end date you entered occurs before the start date.");
  if (deEnd->CanFocus()) deEnd->SetFocus();
  return false;
}

// A new event starts in the subject and one that exists already in the notes; the start date is
// the fallback when the notes cannot take the focus.
void TcxSchedulerEventEditorForm::FocusStartControl() {
  if (SourceEvent() == nullptr && Event.Pattern() == nullptr && teSubject->Enabled()) {
    SetActiveControl(teSubject);
  } else if (NotesPane != nullptr && NotesPane->rve != nullptr && NotesPane->rve->Enabled()) {
    SetActiveControl(NotesPane->rve);
  } else {
    SetActiveControl(deStart);
  }
}

// Brings the window in line with Event after a change of its type or its all-day state. A simple
// event or a single occurrence shows the date fields, while a pattern or an occurrence in series
// mode shows the rule as a sentence.
void TcxSchedulerEventEditorForm::RefreshTimeArea() {
  pnlResource->SetVisible(ResourcesPanelWanted());
  const bool single =
      Event.EventType == etNone || ((Event.EventType == etOccurrence || Event.EventType == etCustom) && !SeriesMode);
  if (single) {
    pnlRecurrenceInfo->SetVisible(false);
    pnlTime->SetVisible(true);
  } else {
    ShowPatternSentence();
    pnlRecurrenceInfo->SetVisible(true);
    pnlTime->SetVisible(false);
  }
  const bool loading = Loading;
  Loading = true;
  // The time fields are set again from Event, since toggling all-day changes Event and not the
  // pickers.
  const TDateTime start = Event.StartDate + DisplayOffset, finish = Event.EndDate + DisplayOffset;
  teStart->SetTime(start - std::floor(start));
  teEnd->SetTime(finish - std::floor(finish));
  Loading = loading;
  teStart->SetVisible(!cbAllDayEvent->Checked());
  teEnd->SetVisible(!cbAllDayEvent->Checked());
  TestOverlap();
}

Integer TcxSchedulerEventEditorForm::ShowModal() {
  if (!Silent()) {
    // The offset comes after construction: the shown times take it now.
    if (DisplayOffset != 0 && !FTimesOffset) {
      FTimesOffset = true;
      ShowEventTimes(Event.AllDay, Event.EndDate + DisplayOffset, Event.StartDate + DisplayOffset);
    }
    RefreshTimeArea();
    FocusStartControl();
  }
  return TcxSchedulerCustomEventEditor::ShowModal();
}

void TcxSchedulerEventEditorForm::FinishEditing(TModalResult Result) {
  switch (Result) {
    case mrOk: PostAndStore(); break;
    case mrCancel:
      // The working copy is the scheduler's to drop: nothing of it reached
      // the store.
      FModified = false;
      break;
    case mrAbort: RemoveEditedEvent(); break;
    default: break;
  }
}

// ============================================================================
// the window: handlers
// ============================================================================

void TcxSchedulerEventEditorForm::FormActivate(TObject*) {
  // Activation comes again when a dialog on top closes, so the flag is set before the recurrence
  // editor opens; otherwise closing that editor would open it once more.
  if (FActivated) return;
  FActivated = true;
  if (PatternFirst) btnRecurrenceClick(this);
}

// Runs the window's own query first and stops the close with caNone when it is refused, so layout
// and settings are saved only when the close goes ahead.
void TcxSchedulerEventEditorForm::DoClose(TCloseAction& Action) {
  bool canClose = true;
  FormCloseQuery(this, canClose);
  if (!canClose) {
    Action = caNone;
    return;
  }
  FormClose(this, Action);
  TcxSchedulerCustomEventEditor::DoClose(Action);
}

// Turns the requested result into the final one. Choosing to save in answer to Cancel changes
// mrCancel to mrOk, and FinishEditing then stores the event; choosing not to save keeps mrCancel.
// An unknown resource stops the save here just as in btnOkClick.
void TcxSchedulerEventEditorForm::FormCloseQuery(TObject*, bool& CanClose) {
  const bool userFound = FindCalendarUser(cbUser->Hint());
  const TModalResult result = ModalResult();
  CanClose = true;
  // Cancel with Save disabled closes without a question, because the offer to save could not be
  // honoured.
  if (result == mrOk || !FModified || (result == mrCancel && !btnOk->Enabled())) {
    // closes as asked
  } else if (result == mrAbort) {
    CanClose = EdAsk(FDm, u"Delete this Event?", {u"&Delete", u"Do &Not Delete", u"&Cancel"}) == mrFirstButton;
  } else if (result == mrCancel) {
    const Integer answer = EdAsk(FDm, u"This Event has changed. Do you want to save the changes?",
                                   {u"&Save Changes", u"Do &Not Save", u"&Cancel"});
    if (answer == mrSecondButton) {
      CanClose = true;
    } else if (answer != mrFirstButton) {
      CanClose = false;
    } else if (!userFound) {
      EdSay(FDm, TDataModuleMessage::Error, u"You must choose a Resource to assign this Event to.");
      CanClose = false;
    } else {
      if (RecurrenceRemoved())
        if (TSchedulerEvent* pattern = SeriesPattern()) Storage.RemoveExceptions(*pattern);
      SetModalResult(mrOk);
    }
  }
  // A modal window ends once its result is set, so a refusal has to clear the result or the window
  // would go away all the same.
  if (!CanClose) SetModalResult(mrNone);
  if (CanClose && ModalResult() == mrOk) CanClose = CheckDateOrder();
}

void TcxSchedulerEventEditorForm::FormClose(TObject*, TCloseAction&) {
  if (NotesPane != nullptr) NotesPane->SaveLayout(EditorNotesLayout);
  WriteSettings();
}

void TcxSchedulerEventEditorForm::FormKeyDown(TObject*, Word& Key, TShiftState) {
  if (Key != VK_ESCAPE) return;
  // An open drop-down takes its own Escape.
  if (cbReminderMinutesBeforeStart->DroppedDown() || deStart->DroppedDown() || deEnd->DroppedDown()) return;
  // Used up here, so the Cancel button does not get the same key press as well.
  Key = 0;
  SetModalResult(mrCancel);
}

void TcxSchedulerEventEditorForm::OnChanged(TObject*) {
  if (Loading) return;
  FModified = true;
  TestOverlap();
}

void TcxSchedulerEventEditorForm::OnEventTimeChanged(TObject* Sender) {
  if (Loading) return;
  OnChanged(Sender);
  TestOverlap();
}

// Moves the end date so that the event keeps its length. A two-day all-day event has KeptLength 2:
// with the start on the 10th the end becomes 10 + 2 - 1 = 11, and the last line works out 11 - 10
// + 1 = 2 again.
void TcxSchedulerEventEditorForm::StartDateChanged(TObject* Sender) {
  if (Loading || FSettingDates) return;
  OnChanged(Sender);
  const bool allDay = cbAllDayEvent->Checked();
  FSettingDates = true;
  deEnd->SetDate(deStart->Date() + std::floor(KeptLength + 1e-9) - (allDay ? 1 : 0));
  FSettingDates = false;
  KeptLength = (deEnd->Date() + teEnd->Time()) - (deStart->Date() + teStart->Time()) + (allDay ? 1 : 0);
}

// FResourcesChanged is set besides FModified so that PostEventValues overrides the picked user
// only when the list itself was used.
void TcxSchedulerEventEditorForm::OnResourceIDChanged(TObject* Sender) {
  if (Loading) return;
  FResourcesChanged = true;
  OnChanged(Sender);
}

// Works on Event directly and lets RefreshTimeArea bring the time fields along. The state moves
// between Free and Busy only if it still has the default of the old kind, 0 for all-day and 2
// otherwise, so a user's choice such as Out Of Office stays.
void TcxSchedulerEventEditorForm::cbAllDayEventPropertiesChange(TObject*) {
  if (Loading) return;
  const bool was = Event.AllDay;
  const bool now = cbAllDayEvent->Checked();
  auto defaultState = [](bool AllDay) { return AllDay ? 0 : 2; };
  Event.AllDay = now;
  if (now) {
    Event.StartDate = std::floor(Event.StartDate + 1e-9);
    // The end is rounded up to a midnight and is at least one day after the start: 10:00 to 11:30
    // on the 5th becomes the 5th 0:00 to the 6th 0:00. The small subtraction keeps an end already
    // at midnight from gaining a day through rounding.
    Event.EndDate = std::max(Event.StartDate + 1, std::ceil(Event.EndDate - 1e-9));
  } else {
    Event.StartDate = std::floor(Event.StartDate + 1e-9) + 8.0 / 24;
    Event.EndDate = std::floor(Event.EndDate + 1e-9) + 8.5 / 24;
  }
  if (cbShowTimeAs->Tag() == defaultState(was)) SetShowTimeAs(defaultState(now));
  FModified = true;
  RefreshTimeArea();
}

// Hands Event to the recurrence editor, which works on it in place. On true the event is treated
// as a series: the controls are loaded again from it, SeriesMode is set, and PatternTouched makes
// StoreEditedEvent drop the exceptions of the old rule. On false that mark is set only if the
// recurrence was removed or had been touched before.
void TcxSchedulerEventEditorForm::btnRecurrenceClick(TObject*) {
  if (!EventRecurrenceEditor) {
    EdSay(FDm, TDataModuleMessage::Information, u"The recurrence editor is not part of the program yet.");
    return;
  }
  // A simple event has its latest times only in the controls, so they go into Event first and the
  // recurrence editor starts from what is shown.
  if (Event.EventType == etNone) {
    Event.AllDay = cbAllDayEvent->Checked();
    Event.StartDate = EditedStart() - DisplayOffset;
    Event.EndDate = EditedFinish() - DisplayOffset;
  }
  bool changed = false;
  if (EventRecurrenceEditor(Event, SeriesHasChangedOccurrences, ReadOnlyMode, changed)) {
    const bool loading = Loading;
    Loading = true;
    cbAllDayEvent->SetChecked(Event.AllDay);
    Loading = loading;
    ShowEventTimes(Event.AllDay, Event.EndDate + DisplayOffset, Event.StartDate + DisplayOffset);
    PatternTouched = true;
    SeriesMode = true;
    SeriesHasChangedOccurrences = false;
  } else {
    PatternTouched = PatternTouched || RecurrenceRemoved();
  }
  FModified = !ReadOnlyMode && (FModified || changed);
  RefreshTimeArea();
}

// Save only sets the result; the close query and the storing in FinishEditing follow from it. For
// an event without a known resource the window stays open.
void TcxSchedulerEventEditorForm::btnOkClick(TObject*) {
  if (FindCalendarUser(cbUser->Hint())) {
    SetModalResult(mrOk);
    return;
  }
  EdSay(FDm, TDataModuleMessage::Error,
      u"You must choose a Calendar Resource to assign this Event to. If you don't have a Resource, then please add "
      u"one in the Resources Section.");
}

// Asks whether one occurrence or the series is meant, unless DeleteHook takes over or series mode
// has settled it. Backing out of that question leaves the result unset and the window open. The
// removal itself comes later, through mrAbort and RemoveEditedEvent.
void TcxSchedulerEventEditorForm::btnDeleteClick(TObject*) {
  // With the scheduler's delete path, that path asks about the series itself.
  if (!DeleteHook && (Event.EventType == etOccurrence || Event.EventType == etCustom)) {
    if (SeriesMode) {
      RemoveWholeSeries = true;
    } else {
      bool occurrence = true;
      if (!cxShowRecurrenceSelectionDialog(Event, rsmDeleting, occurrence)) return;
      RemoveWholeSeries = !occurrence;
    }
  }
  FDeleteChosen = true;
  SetModalResult(mrAbort);
}

// The test is called here because ShowEventTimes changes the fields with Loading set, so OnChanged
// does not run it.
void TcxSchedulerEventEditorForm::btnFindTimeClick(TObject*) {
  SeekFreeTime();
  TestOverlap();
  if (pnlRecurrenceInfo->Visible()) ShowPatternSentence();
}

void TcxSchedulerEventEditorForm::ButtonHelpClick(TObject*) { FDm.ShowHelpTopic("Managing Events"); }

void TcxSchedulerEventEditorForm::RecordTabsChange(Integer NewTab) {
  PanelTab1->SetVisible(NewTab == 0);
  PanelTab2->SetVisible(NewTab == 1);
}

// ============================================================================
// pickers
// ============================================================================

void TcxSchedulerEventEditorForm::SetShowTimeAs(Integer State) {
  // The tag is the value that gets saved; image and caption merely follow it. A state outside 0 to
  // 3 is kept in the tag and leaves the caption unchanged.
  cbShowTimeAs->SetTag(State);
  cbShowTimeAs->SetImageIndex(State);
  if (State >= 0 && State < 4) cbShowTimeAs->SetCaption(EditorStateCaptions[State]);
}

void TcxSchedulerEventEditorForm::SpTBXItem5Click(TObject* Sender) {
  SetShowTimeAs(static_cast<TComponent*>(Sender)->Tag());
  FModified = true;
  TestOverlap();
}

// Stores the id in the tag and finds a caption for it: the cached name, then the name in the
// table's row, and finally a prompt when the id is not above 0 or no name turns up. The id stays
// in the tag even when no name is found, so saving does not lose it.
void TcxSchedulerEventEditorForm::ShowLookup(TSpTBXSubmenuItem* Menu, const AnsiString& Table, Integer Id) {
  Menu->SetTag(Id);
  WideString name = Id > 0 ? FDm.GetLookupName(&FDm.Table(Table), Id, true) : WideString();
  if (name.empty() && Id > 0) {
    // Not among the cached lookups: read the row.
    TPlixDBTable& t = FDm.Table(Table);
    if (t.GetActive() && t.Locate("id", Variant(Id), {})) name = EdDoubled(t.GetWideString("Name"));
  }
  if (name.empty()) name = Table == "AppTypes" ? u"Choose Type" : u"Choose Category";
  Menu->SetCaption(name);
}

namespace {

// The rows of a lookup or flag table in their order: id, name, colour and
// the home-page mark.
struct TEdLookupRow {
  Integer Id;
  WideString Name;
  Integer Color;
  bool OnHomePage;
};

// Reads the whole result into memory and closes the query before a menu is built from it. Flags
// picks the extra column: the flag table is asked for ShowOnHomePage, the others for Color, and
// the field not read keeps its 0 or false.
std::vector<TEdLookupRow> EdLookupRows(Tdm& Dm, const WideString& Sql, bool Flags) {
  std::vector<TEdLookupRow> rows;
  TPlixDBQuery query(&Dm.VxOrg());
  query.SetDatabaseName(Dm.VxOrg().DatabaseName());
  query.GetSQL().SetText(Sql);
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) {
    TEdLookupRow row{query.GetInteger("id"), query.GetWideString("Name"), 0, false};
    if (Flags) row.OnHomePage = query.GetInteger("ShowOnHomePage") != 0;
    else row.Color = query.GetInteger("Color");
    rows.push_back(std::move(row));
  }
  query.Close();
  return rows;
}

}  // namespace

// Rebuilt on each opening, so that types edited meanwhile appear, with the current one as the
// default item. The items hold the id in Tag and the row's colour in HelpContext, which names no
// help topic here.
void TcxSchedulerEventEditorForm::cbTypePopup(TObject*) {
  cbType->Clear();
  auto* edit = EdMenuItem<TSpTBXItem>(this, cbType, u"Add or Edit Event Types");
  edit->SetImageIndex(EditorCategoriesImage);
  edit->OnClick = [this](TObject* S) { SpTBXItem2Click(S); };
  EdSeparator(this, cbType);
  for (const TEdLookupRow& row : EdLookupRows(FDm, u"SELECT * FROM AppTypes ORDER BY Position;", false)) {
    auto* item = EdMenuItem<TSpTBXItem>(this, cbType, EdDoubled(row.Name));
    item->SetTag(row.Id);
    item->SetHelpContext(row.Color);
    if (row.Id == cbType->Tag()) item->SetOptions({tboDefault});
    item->OnClick = [this](TObject* S) { cbTypeClick(S); };
  }
  AddMenuTail(cbType);
}

void TcxSchedulerEventEditorForm::cbClassPopup(TObject*) {
  cbClass->Clear();
  auto* edit = EdMenuItem<TSpTBXItem>(this, cbClass, u"Add or Edit Event Categories");
  edit->SetImageIndex(EditorCategoriesImage);
  edit->OnClick = [this](TObject* S) { SpTBXItem3Click(S); };
  EdSeparator(this, cbClass);
  for (const TEdLookupRow& row : EdLookupRows(FDm, u"SELECT * FROM AppCategories ORDER BY Position;", false)) {
    auto* item = EdMenuItem<TSpTBXItem>(this, cbClass, EdDoubled(row.Name));
    item->SetTag(row.Id);
    item->SetHelpContext(row.Color);
    if (row.Id == cbClass->Tag()) item->SetOptions({tboDefault});
    item->OnClick = [this](TObject* S) { cbClassClick(S); };
  }
  AddMenuTail(cbClass);
}

void TcxSchedulerEventEditorForm::cbTypeClick(TObject* Sender) {
  ShowLookup(cbType, "AppTypes", static_cast<TComponent*>(Sender)->Tag());
  FModified = true;
}

void TcxSchedulerEventEditorForm::cbClassClick(TObject* Sender) {
  ShowLookup(cbClass, "AppCategories", static_cast<TComponent*>(Sender)->Tag());
  FModified = true;
}

// A result other than 0 makes the caption be looked up again, since the chosen type may have been
// renamed; the id stays the same.
void TcxSchedulerEventEditorForm::SpTBXItem2Click(TObject*) {
  if (FDm.ShowCategoriesEditor("AppTypes", u"Event Types", true, false) != 0)
    ShowLookup(cbType, "AppTypes", cbType->Tag());
}

void TcxSchedulerEventEditorForm::SpTBXItem3Click(TObject*) {
  if (FDm.ShowCategoriesEditor("AppCategories", u"Event Categories", true, false) != 0)
    ShowLookup(cbClass, "AppCategories", cbClass->Tag());
}

// Sets tag, caption and image together, so they cannot drift apart. Id 0 is the unflagged state
// and needs no lookup.
void TcxSchedulerEventEditorForm::ShowFlagMarker(Integer Id) {
  cbFlagMarker->SetTag(Id);
  if (Id == 0) {
    cbFlagMarker->SetCaption(u"Not Flagged");
    cbFlagMarker->SetImageIndex(-1);
    return;
  }
  cbFlagMarker->SetCaption(FDm.GetFlagName(Id, true));
  cbFlagMarker->SetImageIndex(FDm.GetFlagImageIndex(Id));
}

void TcxSchedulerEventEditorForm::cbFlagMarkerPopup(TObject*) {
  cbFlagMarker->Clear();
  auto* manager = EdMenuItem<TSpTBXItem>(this, cbFlagMarker, WideString());
  manager->SetAction(FDm.actLaunchFlagMarkers);
  manager->SetCaption(u"Flag Markers");
  EdSeparator(this, cbFlagMarker);
  auto* none = EdMenuItem<TSpTBXItem>(this, cbFlagMarker, u"Not Flagged");
  none->SetTag(0);
  none->OnClick = [this](TObject* S) { FlagMarkerClick(S); };
  for (const TEdLookupRow& row : EdLookupRows(FDm, u"SELECT * FROM FlagMarkers ORDER BY Position;", true)) {
    WideString caption = EdDoubled(row.Name);
    if (row.OnHomePage) caption += u" [On Home Page]";
    auto* item = EdMenuItem<TSpTBXItem>(this, cbFlagMarker, caption);
    item->SetTag(row.Id);
    item->SetImageIndex(FDm.GetFlagImageIndex(row.Id));
    if (row.Id == cbFlagMarker->Tag()) item->SetOptions({tboDefault});
    item->OnClick = [this](TObject* S) { FlagMarkerClick(S); };
  }
  AddMenuTail(cbFlagMarker);
}

void TcxSchedulerEventEditorForm::FlagMarkerClick(TObject* Sender) {
  if (Loading) return;
  ShowFlagMarker(static_cast<TComponent*>(Sender)->Tag());
  FModified = true;
}

void TcxSchedulerEventEditorForm::SpTBXItem13Click(TObject*) {
  if (FDm.Table("FlagMarkers").GetActive() && FDm.CommandWindows != nullptr)
    FDm.CommandWindows->ShowManager(mkFlagMarkers);
}

// Answers whether an id belongs to a calendar user. Caption and Image are optional and are written
// only on success, so a caller's defaults survive a miss; an empty id fails without a search.
bool TcxSchedulerEventEditorForm::FindCalendarUser(const WideString& ResourceID, WideString* Caption,
                                                   Integer* Image) const {
  if (ResourceID.empty()) return false;
  const TdvResData* user = FDm.FindResourceByResourceID(ResourceID);
  if (user == nullptr) return false;
  if (Caption != nullptr) *Caption = user->Caption;
  if (Image != nullptr) *Image = user->ImageIndex;
  return true;
}

void TcxSchedulerEventEditorForm::cbUserPopup(TObject*) {
  // The two hidden items stay; the users' entries are rebuilt.
  while (cbUser->Count() > 2) {
    // Taken from the end, so the two fixed items at 0 and 1 are never reached; the menu lets go of
    // an item before it is deleted.
    TTBCustomItem* item = cbUser->Items(cbUser->Count() - 1);
    cbUser->Remove(item);
    delete item;
  }
  if (FDm.SchedulerResources) {
    Integer index = 0;
    for (const TdvResData& user : *FDm.SchedulerResources) {
      auto* item = EdMenuItem<TSpTBXItem>(this, cbUser, user.Caption);
      item->SetHint(user.ResourceID);
      item->SetImageIndex(user.ImageIndex);
      item->SetTag(index++);
      if (user.ResourceID == cbUser->Hint()) item->SetOptions({tboDefault});
      item->OnClick = [this](TObject* S) { UserClick(S); };
    }
  }
  AddMenuTail(cbUser);
}

// The hint carries the resource id and is what gets saved; caption and image are copied for show
// only.
void TcxSchedulerEventEditorForm::UserClick(TObject* Sender) {
  auto* item = static_cast<TTBCustomItem*>(Sender);
  cbUser->SetCaption(item->Caption());
  cbUser->SetImageIndex(item->ImageIndex());
  cbUser->SetHint(item->Hint());
  FModified = true;
}

// The dialog starts from the present colour, and a cancelled dialog changes neither the colour nor
// the modified mark.
void TcxSchedulerEventEditorForm::bSubjectTextColorClick(TObject*) {
  if (Loading || FDm.cd == nullptr) return;
  FDm.cd->SetColor(teSubject->Font()->Color());
  if (!FDm.cd->Execute()) return;
  teSubject->Font()->SetColor(FDm.cd->Color());
  FModified = true;
}

void TcxSchedulerEventEditorForm::bSubjectBackColorClick(TObject*) {
  if (Loading || FDm.cd == nullptr) return;
  FDm.cd->SetColor(teSubject->Color());
  if (!FDm.cd->Execute()) return;
  teSubject->SetColor(FDm.cd->Color());
  FModified = true;
}

namespace {

// Flips one style and leaves the others, so bold and italic can be combined.
void EdToggleStyle(TEdit* Edit, TFontStyle Style) {
  TFontStyles styles = Edit->Font()->Style();
  if (styles.Contains(Style)) styles.Exclude(Style);
  else styles.Include(Style);
  Edit->Font()->SetStyle(styles);
}

}  // namespace

void TcxSchedulerEventEditorForm::LuButton5Click(TObject*) {
  if (Loading) return;
  EdToggleStyle(teSubject, fsBold);
  FModified = true;
}

void TcxSchedulerEventEditorForm::LuButton6Click(TObject*) {
  if (Loading) return;
  EdToggleStyle(teSubject, fsItalic);
  FModified = true;
}

void TcxSchedulerEventEditorForm::LuButton7Click(TObject*) {
  if (Loading) return;
  EdToggleStyle(teSubject, fsStrikeOut);
  FModified = true;
}

void TcxSchedulerEventEditorForm::LuButton8Click(TObject*) {
  if (Loading) return;
  teSubject->Font()->SetStyle({});
  teSubject->Font()->SetColor(ThemeWindowText);
  teSubject->SetColor(ThemeWindow);
  FModified = true;
}

void TcxSchedulerEventEditorForm::cbReminderClick(TObject*) {
  if (Loading) return;
  FModified = true;
  cbReminderMinutesBeforeStart->SetEnabled(cbReminder->Checked());
}

// Tidies the typed duration before the list drops down. Text that cannot be read stays as it is,
// without a message; that is left to the check on leaving the field.
void TcxSchedulerEventEditorForm::cbReminderMinutesBeforeStartPropertiesPopup(TObject*) {
  TComboBox* combo = cbReminderMinutesBeforeStart;
  Integer minutes = 0;
  if (!TextToDuration(combo->Text(), minutes)) return;
  const WideString canonical = DurationToText(minutes);
  if (canonical != combo->Text()) combo->SetText(canonical);
  // The nearest entry is taken when it is the value itself: the combo cannot
  // mark an entry without showing its text, and the user's value stays.
  const Integer nearest = NearestLeadTimeIndex(minutes);
  if (LeadTimeMinutes[static_cast<std::size_t>(nearest)] == minutes) combo->SetItemIndex(nearest);
}

// Returns false after telling the user, and the exit handler then takes the focus back if it can.
// A readable value is rewritten in the form DurationToText gives it.
bool TcxSchedulerEventEditorForm::cbReminderMinutesBeforeStartPropertiesValidate() {
  TComboBox* combo = cbReminderMinutesBeforeStart;
  Integer minutes = 0;
  if (!TextToDuration(combo->Text(), minutes)) {
    EdSay(FDm, TDataModuleMessage::Error, u"You must enter a valid number.");
    return false;
  }
  const WideString canonical = DurationToText(minutes);
  if (canonical != combo->Text()) combo->SetText(canonical);
  return true;
}

// The full path lives in the hint, which PostEventValues saves, while the caption is only for
// reading. An empty path clears both and disables Play. Any other path joins the recent list, even
// one from the loaded event; the sound is played only if the caller asks for it and the preview
// setting is on.
void TcxSchedulerEventEditorForm::SetSoundFile(const WideString& Path, bool Play) {
  if (Path.empty()) {
    cbSoundFile->SetCaption(u"Choose Sound");
    cbSoundFile->SetHint(WideString());
    btnAlarmFile->SetEnabled(false);
    return;
  }
  cbSoundFile->SetCaption(SoundCaption(Path));
  cbSoundFile->SetHint(Path);
  MRUSoundFiles->Add(Path);
  btnAlarmFile->SetEnabled(true);
  if (Play && FDm.Settings.PlayPreviewSound) PlayEventSound(Path);
}

// Offers the files SoundFolderFiles finds except those already among the recent ones, which the
// outer menu lists itself.
void TcxSchedulerEventEditorForm::smiSoundFilesPopup(TObject*) {
  smiSoundFiles->Clear();
  const std::vector<WideString>& recent = MRUSoundFiles->Items();
  for (const AnsiString& file : SoundFolderFiles(FDm.Folders().ProgramFolder)) {
    const WideString path = UTF8Decode(file);
    if (std::find(recent.begin(), recent.end(), path) != recent.end()) continue;
    auto* item = EdMenuItem<TSpTBXItem>(this, smiSoundFiles, SoundCaption(path));
    item->SetHint(path);
    item->OnClick = [this](TObject* S) { sbmSoundFilesClick(S); };
  }
}

void TcxSchedulerEventEditorForm::cbSoundFilePopup(TObject*) {
  SpTBXItem8->SetEnabled(MRUSoundFiles->Count() > 0);
  smiSoundFilesPopup(smiSoundFiles);
}

void TcxSchedulerEventEditorForm::sbmSoundFilesClick(TObject* Sender) {
  SetSoundFile(static_cast<TTBCustomItem*>(Sender)->Hint(), true);
  FModified = true;
}

void TcxSchedulerEventEditorForm::MRUSoundFilesClick(TObject*, const WideString& FileName) {
  SetSoundFile(FileName, true);
  FModified = true;
}

// Forgets the recent list only; the event keeps the sound it has.
void TcxSchedulerEventEditorForm::SpTBXItem8Click(TObject*) { MRUSoundFiles->Clear(); }

// Shared by the menu entry and the "..." button. A cancelled dialog or an empty name changes
// nothing.
void TcxSchedulerEventEditorForm::SpTBXItem9Click(TObject*) {
  if (FDm.Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Filter = u"Sound files (*.wav)|*.wav";
  dialog.InitialFolder = UTF8Decode(FDm.Folders().ProgramFolder + "Sounds");
  WideString file;
  if (!FDm.Dialogs->AskOpenDatabaseFile(dialog, file) || file.empty()) return;
  SetSoundFile(file, true);
  FModified = true;
}

void TcxSchedulerEventEditorForm::SpTBXItem11Click(TObject*) {
  SetSoundFile(WideString(), false);
  FModified = true;
}

void TcxSchedulerEventEditorForm::btnAlarmFileClick(TObject*) {
  if (!cbSoundFile->Hint().empty()) PlayEventSound(cbSoundFile->Hint());
}

// ============================================================================
// linked files
// ============================================================================

Integer TcxSchedulerEventEditorForm::FocusedFile() const {
  // The node's index is the index into Files, as FilesChanged makes one node per file in the same
  // order; -1 means nothing is focused.
  TVirtualNode* node = vstExtra->FocusedNode();
  return node != nullptr ? static_cast<Integer>(node->Index()) : -1;
}

// Needed after FilesChanged, which throws away the nodes and with them the focus. An index outside
// the list clears the focus; that covers -1, which is what removing the only file leads to.
void TcxSchedulerEventEditorForm::FocusFile(Integer Index) {
  vstExtra->ClearSelection();
  if (Index < 0 || Index >= static_cast<Integer>(Files.size())) {
    vstExtra->SetFocusedNode(nullptr);
    RefreshFileCommands();
    return;
  }
  TVirtualNode* node = vstExtra->GetFirst();
  for (Integer i = 0; i < Index && node != nullptr; ++i) node = vstExtra->GetNext(node);
  vstExtra->SetFocusedNode(node);
  vstExtra->SetSelected(node, true);
  vstExtra->ScrollIntoView(node);
  RefreshFileCommands();
}

void TcxSchedulerEventEditorForm::FilesChanged() {
  vstExtra->Clear();
  for (std::size_t i = 0; i < Files.size(); ++i) vstExtra->AddChild(nullptr);
  vstExtra->Invalidate();
  RefreshFileCommands();
}

// With three files and index 1 focused both moves are on; at 0 Move Up is off, and at 2 Move Down
// is, as 2 + 1 < 3 fails.
void TcxSchedulerEventEditorForm::RefreshFileCommands() {
  const Integer focused = FocusedFile();
  const bool some = focused >= 0 && !Files.empty();
  TBXItem32->SetEnabled(some);
  TBXItem33->SetEnabled(some);
  TBXItem34->SetEnabled(some && focused > 0);
  TBXItem35->SetEnabled(some && focused + 1 < static_cast<Integer>(Files.size()));
}

void TcxSchedulerEventEditorForm::vstExtraChange() { RefreshFileCommands(); }

void TcxSchedulerEventEditorForm::vstExtraDblClick(TObject* Sender) { TBXItem32Click(Sender); }

void TcxSchedulerEventEditorForm::vstExtraKeyUp(TObject* Sender, Word& Key, TShiftState) {
  if (Key == VK_INSERT) TBXItem31Click(Sender);
  else if (Key == VK_DELETE) TBXItem33Click(Sender);
  else if (Key == VK_RETURN) TBXItem32Click(Sender);
}

// Files must have the new entry before the tree is rebuilt, and the tree its new node before it
// can be focused. The path is stored as RelativeProgramPath returns it and expanded again in
// OpenLinkedFile.
void TcxSchedulerEventEditorForm::AddLinkedFile(const WideString& Path) {
  Files.push_back({UTF8Decode(RelativeProgramPath(UTF8Encode(Path), FDm.Folders().ProgramFolder)), WideString()});
  FilesChanged();
  FocusFile(static_cast<Integer>(Files.size()) - 1);
  FModified = true;
}

void TcxSchedulerEventEditorForm::TBXItem31Click(TObject*) {
  if (FDm.Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Filter = u"All Files (*.*)|*.*";
  WideString file;
  if (FDm.Dialogs->AskOpenDatabaseFile(dialog, file) && !file.empty()) AddLinkedFile(file);
}

void TcxSchedulerEventEditorForm::TBXItem32Click(TObject*) {
  const Integer i = FocusedFile();
  if (i < 0 || i >= static_cast<Integer>(Files.size())) return;
  OpenLinkedFile(FDm, Files[i].Path);
}

void TcxSchedulerEventEditorForm::TBXItem33Click(TObject*) {
  const Integer i = FocusedFile();
  if (i < 0 || i >= static_cast<Integer>(Files.size())) return;
  // Without dialogs the answer counts as No, so nothing is removed unasked.
  const Integer answer =
      FDm.Dialogs != nullptr
          ? FDm.Dialogs->AskTwoButtons(TDataModuleMessage::Warning,
                                       u"Are you sure you want to remove the selected item from the list?", u"&Yes",
                                       u"&No")
          : mrSecondButton;
  if (answer != mrFirstButton) return;
  Files.erase(Files.begin() + i);
  FilesChanged();
  // The focus stays on the same position, now the next file, or goes to the new last one: removing
  // index 2 of three leaves two files and focuses index 1.
  FocusFile(std::min<Integer>(i, static_cast<Integer>(Files.size()) - 1));
  FModified = true;
}

void TcxSchedulerEventEditorForm::TBXItem34Click(TObject*) {
  const Integer i = FocusedFile();
  if (i <= 0 || i >= static_cast<Integer>(Files.size())) return;
  std::swap(Files[i], Files[i - 1]);
  FilesChanged();
  // The focus follows the moved file to its new index, so repeated clicks carry it further up.
  FocusFile(i - 1);
  FModified = true;
}

void TcxSchedulerEventEditorForm::TBXItem35Click(TObject*) {
  const Integer i = FocusedFile();
  if (i < 0 || i + 1 >= static_cast<Integer>(Files.size())) return;
  std::swap(Files[i], Files[i + 1]);
  FilesChanged();
  FocusFile(i + 1);
  FModified = true;
}

// ============================================================================
// settings
// ============================================================================

std::vector<TSpTBXToolbar*> TcxSchedulerEventEditorForm::Toolbars() const {
  // ReadSettings and WriteSettings both use this list, so a toolbar missing from it would neither
  // save nor restore its place.
  return {tbSubjectStyle, tbShowAs, tbPickers, tbClasses, tbUser, tbMarkers, tbSound, tbFiles};
}

void TcxSchedulerEventEditorForm::ReadSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  LoadToolbarPositions(settings, AnsiString(EditorSettingsSection) + "\\Toolbar_", Toolbars());
  // Without a stored section, as on a first run, the window keeps the size and place it was built
  // with.
  if (!settings.OpenKey(EditorSettingsSection, false)) return;
  if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
  if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
  if (settings.ValueExists("Height")) SetHeight(settings.ReadInteger("Height"));
  // The loop below caps this count at EditorMaxRecentSounds, so a larger number in the settings
  // cannot stretch it; a count of 3 reads the entries 2, 1 and 0.
  const Integer count = settings.ValueExists("mruAlarms.Count") ? settings.ReadInteger("mruAlarms.Count") : 0;
  const AnsiString folder = FDm.Folders().ProgramFolder;
  // The oldest first, so the most recent ends on top.
  for (Integer i = std::min(count, EditorMaxRecentSounds) - 1; i >= 0; --i) {
    const AnsiString name = "mruAlarm" + std::to_string(i);
    if (!settings.ValueExists(name)) continue;
    const AnsiString path = Trim(ExpandProgramPath(settings.ReadString(name), folder));
    std::error_code error;
    if (!path.empty() && fs::exists(path, error)) MRUSoundFiles->Add(UTF8Decode(path));
  }
}

void TcxSchedulerEventEditorForm::WriteSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  SaveToolbarPositions(settings, AnsiString(EditorSettingsSection) + "\\Toolbar_", Toolbars());
  if (!settings.OpenKey(EditorSettingsSection, true)) return;
  settings.WriteInteger("Top", Top());
  settings.WriteInteger("Left", Left());
  settings.WriteInteger("Height", Height());
  const AnsiString folder = FDm.Folders().ProgramFolder;
  // Numbers only the entries really written, so the names run without gaps from mruAlarm0 and the
  // count matches. Entries left over from a longer list lie beyond the count and are not read.
  Integer written = 0;
  for (const WideString& entry : MRUSoundFiles->Items()) {
    if (entry.empty()) continue;
    settings.WriteString("mruAlarm" + std::to_string(written++), RelativeProgramPath(UTF8Encode(entry), folder));
  }
  settings.WriteInteger("mruAlarms.Count", written);
}
