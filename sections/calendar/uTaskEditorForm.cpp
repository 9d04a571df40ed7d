/*
 * Runs the window that edits one task: it builds the header, four tab pages and bottom buttons in
 * code, fills them from a TaskEvents row or from defaults, and writes them back on Save.
 * OpenTaskEditor sets TaskId, where a value below 0 means a new task, then calls LoadTask or
 * InitNewTask before Show. The controls hold the data themselves: chosen ids sit in button Tags,
 * the resource id and sound path in Hints, and WriteRow reads them from there. Loading mutes the
 * change handlers while code fills controls, and Modified drives the question on closing. Status,
 * progress and dates pass through TTaskStatusRules as one TTaskStatusState.
 */
#include "sections/calendar/uTaskEditorForm.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "controls/MFEdit.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/Lookups.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/RichViewBodies.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/richview/RVRuler.h"
#include "platform/richview/RichView.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WideStrings.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Guids.h"
#include "sections/calendar/cxSchedulerEventEditor.h"
#include "sections/calendar/uCalendarForm.h"
#include "sections/calendar/uTasksForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "shell/ItemEditorWindows.h"

namespace {

constexpr const char* TeSettingsSection = "TaskEditorForm";
constexpr const char16_t* TeNotesLayout = u"TaskEditorFormNoteEdit";
// The item kind passed whenever this window lists, adds or writes links for a task, paired with
// TaskId. All those calls have to use the same number, or a task's links would not be found again.
constexpr Integer TeTaskItemType = 4000;
// The first two are handed to the folder chooser, and the first also starts the item chooser in
// ChooseParent. The third is the type the item chooser must give back for the choice to count as a
// task.
constexpr Integer TeTasksTopType = 300, TeTasksFolderType = 301, TeTaskResultType = 302;
// Caps the sound history both when LoadSettings reads it and when SetSoundFile adds to it.
constexpr Integer TeMaxRecentSounds = 20;
constexpr Integer TeCategoriesImage = 138;
// The calendar window's place among the section windows.
constexpr Integer TeCalendarSection = 1;

// The order is that of Pages: the index of a caption is the index of its page and the number
// SetRecordTab takes. An ampersand marks the access key.
const char16_t* const TeTabCaptions[4] = {u"&Task Details and Comments", u"&Other Details", u"&Files",
                                        u"Related &Links"};
// Runs parallel to TeOtherCaptions and to the edit names in BuildOtherPage, so a column moved here
// must move there too. Contact has to stay last: WriteRow stores it from index 7 by itself, and
// its loop covers only 0 to 6.
const char* const TeOtherColumns[8] = {"WorkTime", "TimeSpent", "MileageRequired", "MileageOccurred",
                                     "Billing",  "Companies", "Individuals",     "Contact"};
const char16_t* const TeOtherCaptions[8] = {u"Estimated Total Work Time", u"Actual Time Spent", u"Mileage Required",
                                          u"Mileage Occurred",          u"Billing Information",
                                          u"Organizations/Businesses",  u"Individuals",       u"Reference"};

// Captions of menus and buttons take a single ampersand as the access key mark and swallow it.
// Doubled, it is shown as typed: "R&D" is passed on as "R&&D".
WideString TeDoubled(const WideString& Text) { return StringReplace(Text, u"&", u"&&", rfReplaceAll); }

// Joins the lead text, the time in the short format ("t") and the date in the long format
// ("dddddd"), as the locale writes them. LoadTask uses it for the two labels at the bottom.
WideString TeStampText(const char16_t* Lead, TDateTime When) {
  return WideString(Lead) + u" " + AnsiToWide(FormatDateTime("t", When)) + u", " +
         AnsiToWide(FormatDateTime("dddddd", When));
}

// Owner frees the label and Parent shows it, so X and Y count from the parent's corner. The other
// TeNew helpers split the two roles in the same way.
TLabel* TeNewLabel(TComponent* Owner, TWinControl* Parent, Integer X, Integer Y, const WideString& Caption,
                 Integer W = 110) {
  auto* label = new TLabel(Owner);
  label->SetParent(Parent);
  label->SetBounds(X, Y, W, 17);
  label->SetCaption(Caption);
  return label;
}

TMFEdit* TeNewEdit(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W) {
  auto* edit = new TMFEdit(Owner);
  edit->SetName(Name);
  edit->SetParent(Parent);
  edit->SetBounds(X, Y, W, 22);
  return edit;
}

// Without a hint argument the button's Hint stays empty. That matters for cbUser and cbSoundFile,
// whose Hint later holds the resource id and the sound path and where empty means that nothing is
// chosen.
TButton* TeNewButton(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                   const WideString& Caption, const WideString& Hint = WideString()) {
  auto* button = new TButton(Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetBounds(X, Y, W, 23);
  button->SetCaption(Caption);
  if (!Hint.empty()) {
    button->SetHint(Hint);
    button->SetShowHint(true);
  }
  return button;
}

// The caption is cleared after the name is set, because a VCL panel takes a new name over as its
// caption and would show it.
TPanel* TeNewPanel(TComponent* Owner, TWinControl* Parent, const char* Name) {
  auto* panel = new TPanel(Owner);
  panel->SetName(Name);
  panel->SetParent(Parent);
  panel->SetBevelOuter(bvNone);
  panel->SetCaption(WideString());
  return panel;
}

TGroupBox* TeNewGroup(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y, Integer W,
                    Integer H, const WideString& Caption) {
  auto* group = new TGroupBox(Owner);
  group->SetName(Name);
  group->SetParent(Parent);
  group->SetBounds(X, Y, W, H);
  group->SetCaption(Caption);
  return group;
}

TMFDateTimeEdit* TeNewDate(TComponent* Owner, TWinControl* Parent, const char* Name, Integer X, Integer Y,
                         Integer W = 110) {
  auto* edit = new TMFDateTimeEdit(Owner);
  edit->SetName(Name);
  edit->SetParent(Parent);
  edit->SetBounds(X, Y, W, 22);
  // Empty until a date is chosen or loaded.
  edit->SetDateTime(0);
  return edit;
}

// The menu owns the item, and the caption "-" makes a separator. Items made without a handler,
// such as "Cancel", do nothing but close the menu.
TMenuItem* TeAddItem(TPopupMenu* Menu, const WideString& Caption, TNotifyEvent OnClick = nullptr) {
  auto* item = new TMenuItem(Menu);
  item->SetCaption(Caption);
  item->OnClick = std::move(OnClick);
  Menu->Items()->Add(item);
  return item;
}

// The point (0, height) is the control's lower left corner, turned into screen coordinates because
// Popup expects those. A button 23 high whose corner is at 300, 200 on the screen opens its menu
// at 300, 223.
void TePopupBelow(TPopupMenu* Menu, TControl* Control) {
  const TPoint at = Control->ClientToScreen(TPoint{0, Control->Height()});
  Menu->Popup(at.X, at.Y);
}

// One menu row from a lookup table. Depending on the Flags argument of TeLookupRows either
// OnHomePage or Color is read; the other keeps its false or 0.
struct TTeLookupRow {
  Integer Id;
  WideString Name;
  Integer Color;
  bool OnHomePage;
};

// Reads the rows in the order the SQL gives. Flags tells which extra column the table has:
// ShowOnHomePage for FlagMarkers, Color for the task types and categories. A closed database gives
// an empty list, and an error halfway keeps the rows read so far, so a menu can still open.
std::vector<TTeLookupRow> TeLookupRows(Tdm& Dm, const WideString& Sql, bool Flags) {
  std::vector<TTeLookupRow> rows;
  if (!Dm.VxOrg().GetConnected()) return rows;
  TPlixDBQuery query(&Dm.VxOrg());
  query.SetDatabaseName(Dm.VxOrg().DatabaseName());
  query.GetSQL().SetText(Sql);
  try {
    query.Open();
    for (query.First(); !query.GetEof(); query.Next()) {
      TTeLookupRow row{query.GetInteger("id"), query.GetWideString("Name"), 0, false};
      if (Flags) row.OnHomePage = query.GetInteger("ShowOnHomePage") != 0;
      else row.Color = query.GetInteger("Color");
      rows.push_back(std::move(row));
    }
  } catch (const std::exception&) {
    // A database without the table gives a menu without its rows.
  }
  return rows;
}

}  // namespace

// ---- creation -----------------------------------------------------------------------

TTaskEditorForm::TTaskEditorForm(TComponent* AOwner) : TTaskEditorForm(AOwner, *dm) {}

// Builds the window in a fixed order: the header and empty pages first, then what goes on the
// pages, then the bottom, whose loops reach into controls of the pages. Palette, theme and
// settings come last because they touch controls from all of these. Filling in a task is left to
// LoadTask or InitNewTask, which the caller runs afterwards.
TTaskEditorForm::TTaskEditorForm(TComponent* AOwner, Tdm& Dm) : TWinMagnetForm(AOwner, 0), FDm(Dm) {
  // Unnamed: any number of these windows are open under the application.
  SetCaption(u"Task");
  // The default place, for a first use without stored settings. LoadSettings switches to
  // poDesigned when it finds a stored Top or Left.
  SetPosition(poScreenCenter);
  // The bounds of the controls below are laid out for this client size, and the anchors stretch
  // them from there. It therefore has to be set before any control is placed, and the stored size
  // applied after.
  SetClientWidth(697);
  SetClientHeight(560);
  SetShowHint(true);
  // The one source of the current time for Today(), the check of the reminder and the time stamps
  // in the row. Replacing this function moves them all together.
  Clock = [] { return Now(); };

  BuildHeader();
  RecordTabs = new TplixTabset(this);
  RecordTabs->SetName("RecordTabs");
  RecordTabs->SetParent(this);
  RecordTabs->SetTabStyle(tsSingleSlant);
  RecordTabs->SetBounds(0, 112, 697, 26);
  RecordTabs->SetAnchors({akLeft, akTop, akRight});
  for (const char16_t* caption : TeTabCaptions) RecordTabs->AdvTabs()->Add()->SetCaption(caption);
  static const char* const pageNames[4] = {"PageTaskDetails", "PageOtherDetails", "PageFiles", "PageLinks"};
  for (Integer i = 0; i < 4; ++i) {
    // The index ties page and tab together. The pages share one rectangle that starts where the
    // strip ends, at 112 + 26 = 138, and only the first starts visible.
    Pages[i] = TeNewPanel(this, this, pageNames[i]);
    Pages[i]->SetBounds(0, 138, 697, 380);
    Pages[i]->SetAnchors({akLeft, akTop, akRight, akBottom});
    Pages[i]->SetVisible(i == 0);
  }
  BuildDetailsPage();
  BuildOtherPage();
  BuildFilesPage();
  BuildLinksPage();
  BuildBottom();
  // Attached after the tabs are added and the pages filled, so that no change of the strip can
  // call SetRecordTab while the window is still being built.
  RecordTabs->OnChange = [this](TObject*, Integer NewTab, bool&) { SetRecordTab(NewTab); };

  OnCloseQuery = [this](TObject*, bool& CanClose) { FormCloseQuery(CanClose); };
  // Runs for Save and for Cancel alike, once FormCloseQuery has let the window go. The settings
  // and the note pane's layout are stored here, so they are kept even when the edits are dropped.
  OnClose = [this](TObject*, TCloseAction& Action) {
    Modified = false;
    SaveSettings();
    if (NotesPane != nullptr) NotesPane->SaveLayout(TeNotesLayout);
    // Hidden at once: a window still shown when the program quits would be
    // asked to close again.
    Hide();
    // The form frees itself after closing; OpenTaskEditor keeps no pointer to it. Code that calls
    // Close must not count on the form for long afterwards.
    Action = caFree;
  };
  // Colours and the tickle label are taken again here, since theme and settings may have changed
  // between creation and showing. The subject gets the focus only if it can take it, because
  // SetFocus on a hidden or disabled control raises an error in the VCL.
  OnShow = [this](TObject*) {
    ApplyPalette();
    PanelHeader->SetColor(ShiftColor(ThemeBtnFace, 16));
    labTickle->SetCaption(FDm.Settings.TaskCustomDateLabel);
    if (edtSubject->CanFocus()) edtSubject->SetFocus();
    // Filling controls from code can set Modified by way of their handlers. A window that has just
    // been shown must count as unchanged, or closing it would ask about edits nobody made.
    Modified = false;
  };
  ApplyPalette();
  FDm.ApplyThemeToForm(this);
  LoadSettings();
  if (NotesPane != nullptr) NotesPane->LoadLayout(TeNotesLayout);
  SetRecordTab(0);
}

// The free notification is taken back before the pane is deleted, so its end is not reported to a
// form already being destroyed. NotesPane is null here if the pane was freed earlier.
TTaskEditorForm::~TTaskEditorForm() {
  if (NotesPane != nullptr) {
    NotesPane->RemoveFreeNotification(this);
    delete NotesPane;
    NotesPane = nullptr;
  }
}

// Drops the pointer when the note pane is freed by someone else. This is why the code that uses
// NotesPane after the window is built tests it for null first.
void TTaskEditorForm::Notification(TComponent* AComponent, TOperation Operation) {
  TWinMagnetForm::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == NotesPane) NotesPane = nullptr;
}

void TTaskEditorForm::CreateParams(TCreateParams& Params) {
  TWinMagnetForm::CreateParams(Params);
  // Its own taskbar button, over no other window of the program.
  Params.ExStyle |= WS_EX_APPWINDOW;
  // Without an owner window, Windows neither holds the editor above the main window nor hides it
  // when the main window is minimised.
  Params.WndParent = 0;
}

// Enforces a smallest outer size so the fixed header and groups stay reachable. A request for 500
// x 400 becomes 697 x 497; larger sizes and the position pass unchanged.
void TTaskEditorForm::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TWinMagnetForm::SetBounds(ALeft, ATop, std::max<Integer>(AWidth, 697), std::max<Integer>(AHeight, 497));
}

// A minimised window is restored first, as raising it alone would leave it in the taskbar. The
// focus is set only if the window can take it.
void TTaskEditorForm::BringToFront() {
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
  Show();
  TWinMagnetForm::BringToFront();
  if (CanFocus()) SetFocus();
}

// Recaptions the tickle date in a window that is already open; OnShow takes the same label from
// the settings.
void TTaskEditorForm::ShowCustomDateLabel(const WideString& Label) { labTickle->SetCaption(Label); }

// Needs the strip, the file list and the message panel, so it may run only after all the Build
// methods. It is called once at creation and again from OnShow. The strip is drawn 32 steps darker
// than the button face so that the selected tab stands out.
void TTaskEditorForm::ApplyPalette() {
  SetColor(ThemeBtnFace);
  Font()->SetColor(ThemeWindowText);
  const TColor strip = ShiftColor(ThemeBtnFace, -32);
  RecordTabs->SetBackgroundColor(strip);
  RecordTabs->SetSelectedColor(ThemeWindow);
  RecordTabs->SetUnselectedColor(ThemeBtnFace);
  for (Integer i = 0; i < RecordTabs->AdvTabs()->Count(); ++i)
    RecordTabs->AdvTabs()->Items(i)->SetTextColor(ThemeWindowText);
  vstExtra->SetColor(ThemeWindow);
  MsgPanel->SetColor(clInfoBk);
}

// Kind is the integer value of a TDataModuleMessage. Without a dialog service the message is
// dropped and the caller simply goes on.
void TTaskEditorForm::Say(Integer Kind, const WideString& Text) {
  if (FDm.Dialogs != nullptr) FDm.Dialogs->ShowMessage(static_cast<TDataModuleMessage>(Kind), Text);
}

// A TDateTime counts days, with the time of day as the fraction, so rounding down leaves midnight:
// 45000.75, which is 18:00, becomes 45000. The dates compared with it are cut the same way by
// DateOf.
TDateTime TTaskEditorForm::Today() const { return std::floor(Clock()); }

// ---- building -----------------------------------------------------------------------

void TTaskEditorForm::BuildHeader() {
  PanelHeader = TeNewPanel(this, this, "PanelHeader");
  PanelHeader->SetBounds(0, 0, 697, 112);
  PanelHeader->SetAnchors({akLeft, akTop, akRight});
  TeNewLabel(this, PanelHeader, 8, 10, u"Subject", 60);
  edtSubject = TeNewEdit(this, PanelHeader, "edtSubject", 72, 6, 440);
  edtSubject->SetMaxLength(200);
  edtSubject->SetAnchors({akLeft, akTop, akRight});
  edtSubject->OnChange = [this](TObject*) {
    if (!Loading) Modified = true;
  };
  // One row for each style button. Button is the address of the form's field, so the loop can
  // create the button and store it in the right member.
  struct TStyleButton {
    const char* Name;
    const char16_t* Caption;
    const char16_t* Hint;
    TButton** Button;
  };
  const TStyleButton styles[] = {{"btnTextColor", u"A", u"Change Text Color", &btnTextColor},
                                 {"btnBackColor", u"\u25A0", u"Change Background Color", &btnBackColor},
                                 {"btnBold", u"B", u"Bold", &btnBold},
                                 {"btnItalic", u"I", u"Italic", &btnItalic},
                                 {"btnStrikeOut", u"S", u"Strike-through", &btnStrikeOut},
                                 {"btnResetStyle", u"\u00D7", u"Reset Font Style and Color", &btnResetStyle}};
  // Starts 6 pixels right of the subject, which ends at 72 + 440 = 512. Six buttons 28 apart put
  // the last at 658, and it ends at 685, inside the 697 of the header.
  Integer x = 518;
  for (const TStyleButton& s : styles) {
    *s.Button = TeNewButton(this, PanelHeader, s.Name, x, 6, 27, s.Caption, s.Hint);
    (*s.Button)->SetAnchors({akTop, akRight});
    x += 28;
  }
  // The fields are null until the loop above has filled them, so the handlers can be attached only
  // from here on.
  btnTextColor->OnClick = [this](TObject*) { ChooseSubjectColor(false); };
  btnBackColor->OnClick = [this](TObject*) { ChooseSubjectColor(true); };
  btnBold->OnClick = [this](TObject*) { ToggleSubjectStyle(fsBold); };
  btnItalic->OnClick = [this](TObject*) { ToggleSubjectStyle(fsItalic); };
  btnStrikeOut->OnClick = [this](TObject*) { ToggleSubjectStyle(fsStrikeOut); };
  btnResetStyle->OnClick = [this](TObject*) { ResetSubjectStyle(); };

  TeNewLabel(this, PanelHeader, 8, 38, u"Resource", 60);
  // This button and the ones like it act as drop-down boxes: the caption shows the choice, while
  // the Tag or, for the resource, the Hint holds the value that is saved.
  cbUser = TeNewButton(this, PanelHeader, "cbUser", 72, 34, 160, u"Choose User Resource");
  TeNewLabel(this, PanelHeader, 240, 38, u"Folder", 50);
  // The middle column's buttons start clear of "Category".
  ebFolder = TeNewButton(this, PanelHeader, "ebFolder", 298, 34, 154, u"Choose Folder");
  TeNewLabel(this, PanelHeader, 460, 38, u"Parent", 50);
  ebParentID = TeNewButton(this, PanelHeader, "ebParentID", 510, 34, 150, u"Optional Parent Task");
  btnClearParent = TeNewButton(this, PanelHeader, "btnClearParent", 662, 34, 27, u"\u00D7", u"Clear Parent");
  TeNewLabel(this, PanelHeader, 8, 66, u"Type", 60);
  cbType = TeNewButton(this, PanelHeader, "cbType", 72, 62, 160, u"Choose Type");
  TeNewLabel(this, PanelHeader, 240, 66, u"Category", 56);
  cbClass = TeNewButton(this, PanelHeader, "cbClass", 298, 62, 154, u"Choose Category");
  TeNewLabel(this, PanelHeader, 460, 66, u"Priority", 50);
  cbPriority = TeNewButton(this, PanelHeader, "cbPriority", 510, 62, 179, u"Normal");
  cbFlagMarker = TeNewButton(this, PanelHeader, "cbFlagMarker", 72, 88, 160, u"Not Flagged");
  btnEditFlagMarkers = TeNewButton(this, PanelHeader, "btnEditFlagMarkers", 234, 88, 27, u"\u2026", u"Edit Flag Markers");
  pmUser = new TPopupMenu(this);
  pmType = new TPopupMenu(this);
  pmClass = new TPopupMenu(this);
  pmPriority = new TPopupMenu(this);
  pmFlagMarker = new TPopupMenu(this);
  if (FDm.ImageListSmall != nullptr)
    for (TPopupMenu* m : {pmPriority, pmType, pmClass}) m->SetImages(FDm.ImageListSmall);
  // The menu is rebuilt at each click, so it shows the resources as they are now and marks the
  // present choice. The other drop-down buttons follow the same pattern.
  cbUser->OnClick = [this](TObject*) {
    BuildUserMenu();
    TePopupBelow(pmUser, cbUser);
  };
  ebFolder->OnClick = [this](TObject*) { ChooseFolder(); };
  ebParentID->OnClick = [this](TObject*) { ChooseParent(); };
  btnClearParent->OnClick = [this](TObject*) { ClearParent(); };
  cbType->OnClick = [this](TObject*) {
    BuildLookupMenu(false);
    TePopupBelow(pmType, cbType);
  };
  cbClass->OnClick = [this](TObject*) {
    BuildLookupMenu(true);
    TePopupBelow(pmClass, cbClass);
  };
  cbPriority->OnClick = [this](TObject*) {
    BuildPriorityMenu();
    TePopupBelow(pmPriority, cbPriority);
  };
  cbFlagMarker->OnClick = [this](TObject*) {
    BuildFlagMarkerMenu();
    TePopupBelow(pmFlagMarker, cbFlagMarker);
  };
  // Opens the manager only while the FlagMarkers table is open and a command service is there;
  // otherwise the click has no effect.
  btnEditFlagMarkers->OnClick = [this](TObject*) {
    if (FDm.Table("FlagMarkers").GetActive() && FDm.CommandWindows != nullptr)
      FDm.CommandWindows->ShowManager(mkFlagMarkers);
  };
}

void TTaskEditorForm::BuildDetailsPage() {
  TPanel* page = Pages[0];
  TGroupBox* status = TeNewGroup(this, page, "StatusGroup", 4, 2, 230, 130, u" Status of Task ");
  rbOpen = new TRadioButton(this);
  rbOpen->SetName("rbOpen");
  rbOpen->SetParent(status);
  rbOpen->SetBounds(8, 18, 100, 20);
  rbOpen->SetCaption(u"Task is Open");
  rbClosed = new TRadioButton(this);
  rbClosed->SetName("rbClosed");
  rbClosed->SetParent(status);
  rbClosed->SetBounds(112, 18, 110, 20);
  rbClosed->SetCaption(u"Task is Closed");
  // Checked before the click handlers are attached. OpenClosedClicked enables the date edits,
  // which are created further down and are still null at this point.
  rbOpen->SetChecked(true);
  rbOpen->OnClick = [this](TObject*) { OpenClosedClicked(); };
  rbClosed->OnClick = [this](TObject*) { OpenClosedClicked(); };
  cbStatus = TeNewButton(this, status, "cbStatus", 8, 42, 214, u"Not Started");
  TeNewLabel(this, status, 8, 74, u"Progress %", 70);
  spinComplete = TeNewEdit(this, status, "spinComplete", 80, 70, 70);
  // Set before OnChange is attached below, for the same reason: ProgressChanged reads the dates,
  // and those edits do not exist yet.
  spinComplete->SetText(u"0");
  btnProgressMenu = TeNewButton(this, status, "btnProgressMenu", 152, 70, 24, u"\u25BE");
  cbxPrivate = new TCheckBox(this);
  cbxPrivate->SetName("cbxPrivate");
  cbxPrivate->SetParent(status);
  cbxPrivate->SetBounds(8, 100, 120, 20);
  cbxPrivate->SetCaption(u"Private");
  pmStatus = new TPopupMenu(this);
  pmProgress = new TPopupMenu(this);
  if (FDm.ImageListSmall != nullptr) pmStatus->SetImages(FDm.ImageListSmall);
  cbStatus->OnClick = [this](TObject*) {
    BuildStatusMenu();
    TePopupBelow(pmStatus, cbStatus);
  };
  btnProgressMenu->OnClick = [this](TObject*) {
    BuildProgressMenu();
    TePopupBelow(pmProgress, btnProgressMenu);
  };
  spinComplete->OnChange = [this](TObject*) { ProgressChanged(); };
  cbxPrivate->OnClick = [this](TObject*) {
    if (!Loading) Modified = true;
  };

  TGroupBox* reminder = TeNewGroup(this, page, "ReminderGroup", 238, 2, 246, 130, u" Reminder Alarm ");
  cbxReminder = new TCheckBox(this);
  cbxReminder->SetName("cbxReminder");
  cbxReminder->SetParent(reminder);
  cbxReminder->SetBounds(8, 18, 220, 20);
  cbxReminder->SetCaption(u"Show Reminder Alarm at:");
  cbxReminder->OnClick = [this](TObject*) { ReminderClicked(); };
  // The reminder is one moment split over two edits: this one gives the day, the next the time of
  // day. ReminderMoment puts them together again.
  dtReminderDate = TeNewDate(this, reminder, "dtReminderDate", 8, 42, 110);
  dtReminderTime = TeNewDate(this, reminder, "dtReminderTime", 122, 42, 80);
  dtReminderTime->SetKind(dtkTime);
  // Read once while the window is built, so a window that is open keeps its format when the
  // setting changes.
  dtReminderTime->SetFormat(FDm.Settings.TaskUse24HourFormat ? "HH:mm" : "h:mm AMPM");
  cbSoundFile = TeNewButton(this, reminder, "cbSoundFile", 8, 70, 150, u"Choose Sound");
  btnChooseSound = TeNewButton(this, reminder, "btnChooseSound", 160, 70, 36, u"\u2026", u"Choose Sound File from Disk");
  btnPlaySound = TeNewButton(this, reminder, "btnPlaySound", 198, 70, 36, u"\u25B6", u"Play Selected Sound");
  pmSound = new TPopupMenu(this);
  cbSoundFile->OnClick = [this](TObject*) {
    BuildSoundMenu();
    TePopupBelow(pmSound, cbSoundFile);
  };
  btnChooseSound->OnClick = [this](TObject*) { ChooseSoundFromDisk(); };
  btnPlaySound->OnClick = [this](TObject*) { PlaySound(); };
  labTickle = TeNewLabel(this, reminder, 8, 102, u"Tickle date", 100);
  dtTickleDate = TeNewDate(this, reminder, "dtTickleDate", 112, 98, 110);

  TGroupBox* dates = TeNewGroup(this, page, "DatesGroup", 488, 2, 205, 160, u" Dates ");
  struct TDateRow {
    const char16_t* Caption;
    const char* Name;
    TMFDateTimeEdit** Edit;
  };
  const TDateRow rows[] = {{u"Start Date", "dtStartDate", &dtStartDate},
                           {u"Due Date", "dtDueDate", &dtDueDate},
                           {u"Completed", "dtCompletedDate", &dtCompletedDate},
                           {u"Last Activity", "dtLastActivityDate", &dtLastActivityDate},
                           {u"Review", "dtReviewDate", &dtReviewDate}};
  // Five rows 27 apart start at 18, 45, 72, 99 and 126. The last edit ends at 148, which fits the
  // group's height of 160. The labels sit 3 lower than the edits so that the texts line up.
  Integer y = 18;
  for (const TDateRow& r : rows) {
    TeNewLabel(this, dates, 8, y + 3, r.Caption, 80);
    *r.Edit = TeNewDate(this, dates, r.Name, 90, y);
    y += 27;
  }
  // Start and due date can move the reminder, and the due date decides the message, so these edits
  // go through DateChanged. The edits in the next loop have no such followers and only mark the
  // task as changed.
  for (TMFDateTimeEdit* d : {dtStartDate, dtDueDate, dtLastActivityDate, dtReviewDate})
    d->OnChange = [this](TObject*) { DateChanged(); };
  for (TMFDateTimeEdit* d : {dtCompletedDate, dtTickleDate, dtReminderDate, dtReminderTime})
    d->OnChange = [this](TObject*) {
      if (!Loading) Modified = true;
    };

  // Starts hidden; ShowDueMessage shows it whenever it has a text. It takes the gap between the
  // groups and the notes, from 136 to 158.
  MsgPanel = TeNewPanel(this, page, "MsgPanel");
  MsgPanel->SetBounds(4, 136, 480, 22);
  MsgPanel->SetAlignment(taLeftJustify);
  MsgPanel->SetVisible(false);
  PanelRVE = TeNewPanel(this, page, "PanelRVE");
  PanelRVE->SetBounds(4, 166, 689, 210);
  PanelRVE->SetAnchors({akLeft, akTop, akRight, akBottom});
  // The notes are edited by a whole note editor form docked into the panel, without its ruler and
  // two of its toolbars. It keeps its own modified flag, so changes in the notes are asked from
  // the pane and not read from Modified.
  NotesPane = new TNoteEditForm(this);
  // The pane is a form of its own, which a program closing may free first.
  NotesPane->FreeNotification(this);
  NotesPane->DockInto(PanelRVE);
  NotesPane->EditorMode = 0;
  if (NotesPane->RVRuler1 != nullptr) NotesPane->RVRuler1->SetVisible(false);
  if (NotesPane->tbrveTable != nullptr) NotesPane->tbrveTable->SetVisible(false);
  if (NotesPane->tbrveInsertTools != nullptr) NotesPane->tbrveInsertTools->SetVisible(false);
  NotesPane->Show();
  // The reminder box starts clear, so this switches its time, date and sound controls off from the
  // start.
  EnableReminderControls();
}

void TTaskEditorForm::BuildOtherPage() {
  TPanel* page = Pages[1];
  static const char* const names[8] = {"edtWorkTime", "edtTimeSpent", "edtMileageRequired", "edtMileageOccurred",
                                       "edtBilling",  "edtCompanies", "edtIndividuals",     "edtContact"};
  // The index i picks the caption, the control name and later the column, all from parallel
  // arrays. Rows are 30 apart, from 10 to 220.
  Integer y = 10;
  for (Integer i = 0; i < 8; ++i) {
    TeNewLabel(this, page, 8, y + 3, TeOtherCaptions[i], 170);
    OtherTexts[i] = TeNewEdit(this, page, names[i], 184, y, 400);
    OtherTexts[i]->SetMaxLength(100);
    OtherTexts[i]->OnChange = [this](TObject*) {
      if (!Loading) Modified = true;
    };
    y += 30;
  }
}

void TTaskEditorForm::BuildFilesPage() {
  TPanel* page = Pages[2];
  btnAddFile = TeNewButton(this, page, "btnAddFile", 8, 8, 80, u"Add");
  btnRemoveFile = TeNewButton(this, page, "btnRemoveFile", 92, 8, 80, u"Remove");
  btnOpenFile = TeNewButton(this, page, "btnOpenFile", 176, 8, 80, u"Open");
  btnFileUp = TeNewButton(this, page, "btnFileUp", 260, 8, 80, u"Move Up");
  btnFileDown = TeNewButton(this, page, "btnFileDown", 344, 8, 80, u"Move Down");
  btnAddFile->OnClick = [this](TObject*) { AddFile(); };
  btnRemoveFile->OnClick = [this](TObject*) { RemoveFiles(); };
  btnOpenFile->OnClick = [this](TObject*) { OpenFile(); };
  btnFileUp->OnClick = [this](TObject*) { MoveFile(-1); };
  btnFileDown->OnClick = [this](TObject*) { MoveFile(1); };
  vstExtra = new TVirtualStringTree(this);
  vstExtra->SetName("vstExtra");
  vstExtra->SetParent(page);
  vstExtra->SetBounds(8, 38, 681, 336);
  vstExtra->SetAnchors({akLeft, akTop, akRight, akBottom});
  vstExtra->Header()->SetVisible(true);
  const std::pair<const char16_t*, Integer> columns[4] = {{u"Num", 45}, {u"", 25}, {u"Filename", 220}, {u"Folder", 380}};
  for (const auto& [text, width] : columns) {
    TVirtualTreeColumn* column = vstExtra->Header()->Columns()->Add();
    column->SetText(text);
    column->SetWidth(width);
  }
  // The nodes carry no data: a node's index is the index into Files. The check on the range covers
  // a moment when tree and list differ in length. Numbers are shown from 1, so index 0 reads "1";
  // the second column gets no text.
  vstExtra->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                               WideString& Text) {
    const std::size_t i = Node->Index();
    if (i >= Files.size()) return;
    const AnsiString path = UTF8Encode(Files[i].Path);
    if (Column == 0) Text = AnsiToWide(IntToStr(static_cast<Int64>(i) + 1));
    if (Column == 2) Text = UTF8Decode(ExtractFileName(path));
    if (Column == 3) Text = UTF8Decode(ExtractFilePath(path));
  };
  // Selection and focus can change separately, so both events refresh the buttons, which go by the
  // focused node.
  vstExtra->OnChange = [this](TBaseVirtualTree*, TVirtualNode*) { RefreshFileCommands(); };
  vstExtra->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { RefreshFileCommands(); };
  vstExtra->OnDblClick = [this](TObject*) { OpenFile(); };
  vstExtra->OnKeyUp = [this](TObject*, Word& Key, TShiftState) {
    if (Key == VK_INSERT) AddFile();
    else if (Key == VK_DELETE) RemoveFiles();
    else if (Key == VK_RETURN) OpenFile();
  };
  // Entering the list, for example by keyboard, brings its page to the front. BuildBottom does the
  // same for the edits of the first two pages.
  vstExtra->OnEnter = [this](TObject*) {
    if (RecordTabs->TabIndex() != 2) SetRecordTab(2);
  };
  RefreshFileCommands();
}

void TTaskEditorForm::BuildLinksPage() {
  TPanel* page = Pages[3];
  btnAddLink = TeNewButton(this, page, "btnAddLink", 8, 8, 90, u"Add Link");
  btnRemoveLink = TeNewButton(this, page, "btnRemoveLink", 102, 8, 90, u"Remove Link");
  btnAddLink->OnClick = [this](TObject*) { AddLink(); };
  btnRemoveLink->OnClick = [this](TObject*) { RemoveLink(); };
  vstTaskLinks = new TVirtualStringTree(this);
  vstTaskLinks->SetName("vstTaskLinks");
  vstTaskLinks->SetParent(page);
  vstTaskLinks->SetBounds(8, 38, 681, 336);
  vstTaskLinks->SetAnchors({akLeft, akTop, akRight, akBottom});
  vstTaskLinks->Header()->SetVisible(true);
  const std::pair<const char16_t*, Integer> links[] = {{u"Name", 260}, {u"Details", 260}, {u"Date", 140}};
  for (const auto& [caption, width] : links) {
    TVirtualTreeColumn* column = vstTaskLinks->Header()->Columns()->Add();
    column->SetText(caption);
    column->SetWidth(width);
  }
  // The data module supplies the handlers that draw and open links, as for other link lists. Its
  // nodes hold a TLinkNodeData, which RemoveLink reads back.
  FDm.AssignLinksListHandlers(vstTaskLinks);
  if (FDm.pmLinksList != nullptr) vstTaskLinks->SetPopupMenu(FDm.pmLinksList);
  vstTaskLinks->OnFocusChanged = [this](TBaseVirtualTree*, TVirtualNode*, TColumnIndex) { RefreshLinkCommands(); };
  RefreshLinkCommands();
}

// Runs after the pages are built, because its last loops attach OnEnter to edits that live on
// them. The two time labels stay empty until LoadTask fills them, so a new task shows none.
void TTaskEditorForm::BuildBottom() {
  labCreationTime = TeNewLabel(this, this, 8, 524, WideString(), 340);
  labCreationTime->Font()->SetSize(8);
  labCreationTime->SetAnchors({akLeft, akBottom});
  labModTime = TeNewLabel(this, this, 8, 540, WideString(), 340);
  labModTime->Font()->SetSize(8);
  labModTime->SetAnchors({akLeft, akBottom});
  btnHelp = TeNewButton(this, this, "btnHelp", 425, 528, 80, u"&Help");
  btnSave = TeNewButton(this, this, "btnSave", 515, 528, 80, u"&Save");
  btnCancel = TeNewButton(this, this, "btnCancel", 605, 528, 80, u"&Cancel");
  for (TButton* b : {btnHelp, btnSave, btnCancel}) b->SetAnchors({akRight, akBottom});
  btnHelp->OnClick = [this](TObject*) { FDm.ShowHelpTopic("Managing Tasks"); };
  btnSave->OnClick = [this](TObject*) { SaveClick(); };
  // Close goes through FormCloseQuery, so this button asks first if there are unsaved edits.
  btnCancel->OnClick = [this](TObject*) { Close(); };
  // Entering a control of a tab shows that tab.
  for (TWinControl* c : std::initializer_list<TWinControl*>{cbxReminder, dtReminderDate, dtReminderTime, dtStartDate,
                                                            dtDueDate, dtCompletedDate, dtLastActivityDate,
                                                            dtReviewDate, dtTickleDate})
    c->OnEnter = [this](TObject*) {
      if (RecordTabs->TabIndex() != 0) SetRecordTab(0);
    };
  for (TMFEdit* e : OtherTexts)
    e->OnEnter = [this](TObject*) {
      if (RecordTabs->TabIndex() != 1) SetRecordTab(1);
    };
}

// Shows one page and brings the strip in line with it, whether the call came from the strip, from
// a control being entered or from the constructor. Numbers outside 0 to 3 are ignored.
void TTaskEditorForm::SetRecordTab(Integer Tab) {
  if (Tab < 0 || Tab > 3 || FSwitchingTab) return;
  for (Integer i = 0; i < 4; ++i) Pages[i]->SetVisible(i == Tab);
  // The strip tells its change back through OnChange.
  FSwitchingTab = true;
  if (RecordTabs->TabIndex() != Tab) RecordTabs->SetTabIndex(Tab);
  FSwitchingTab = false;
}

// ---- what the controls hold ------------------------------------------------------------

Integer TTaskEditorForm::FolderId() const { return ebFolder->Tag(); }

// The Tag is what FolderId() returns and WriteRow stores. With an id of 0 or less the button asks
// for a choice, and SaveTask then opens the folder chooser before it writes.
void TTaskEditorForm::SetFolder(Integer Id) {
  ebFolder->SetTag(Id);
  ebFolder->SetCaption(Id > 0 ? TeDoubled(FDm.GetFolderName(Id)) : WideString(u"Choose Folder"));
}

// An id of 0 means no flag and an image of -1 means no picture. The Tag is the value that goes
// into the flag1 column.
void TTaskEditorForm::SetFlagMarker(Integer Id) {
  cbFlagMarker->SetTag(Id);
  if (Id != 0) {
    cbFlagMarker->SetCaption(FDm.GetFlagName(Id, true));
    FlagImage = FDm.GetFlagImageIndex(Id);
  } else {
    cbFlagMarker->SetCaption(u"Not Flagged");
    FlagImage = -1;
  }
}

// Serves both the type and the category button. Ids of 0 or less are stored as 0 and shown as not
// chosen. Calling it again with the same id reads the name afresh, which BuildLookupMenu uses
// after the table was edited.
void TTaskEditorForm::SetLookup(bool Categories, Integer Id) {
  TButton* button = Categories ? cbClass : cbType;
  if (Id <= 0) {
    button->SetTag(0);
    button->SetCaption(Categories ? u"Choose Category" : u"Choose Type");
    return;
  }
  button->SetTag(Id);
  button->SetCaption(FDm.GetLookupName(&FDm.Table(Categories ? "TaskCategories" : "TaskTypes"), Id, true));
}

// An empty priority, as in a row that has none, is shown as "Normal". The caption itself is what
// WriteRow stores, so such a task is saved as "Normal" from then on.
void TTaskEditorForm::SetPriority(const WideString& Priority) {
  cbPriority->SetCaption(Priority.empty() ? WideString(u"Normal") : Priority);
  PriorityImage = TaskPriorityImage(cbPriority->Caption(), PriorityImage);
}

// Changes only the text and the image. A choice made by the user must go through ChooseStatus, so
// that progress, dates and the closed state can follow.
void TTaskEditorForm::SetStatus(const WideString& Status, Integer Image) {
  cbStatus->SetCaption(Status);
  StatusImage = Image;
}

void TTaskEditorForm::SetParentTask(Integer Id, const WideString& Subject) {
  ebParentID->SetTag(Id);
  ebParentID->SetCaption(Id > 0 ? TeDoubled(Subject) : WideString(u"Optional Parent Task"));
}

// Looks the id up in the resource list and keeps it in the Hint, from where it is saved. An empty
// or unknown id returns false and leaves the button as it was, which lets InitNewTask try one
// candidate after another.
bool TTaskEditorForm::SetResource(const WideString& ResourceID) {
  const TdvResData* user = ResourceID.empty() ? nullptr : FDm.FindResourceByResourceID(ResourceID);
  if (user == nullptr) return false;
  cbUser->SetHint(user->ResourceID);
  cbUser->SetCaption(user->Caption);
  UserImage = user->ImageIndex;
  return true;
}

// Turns the typed text into a number from 0 to 100: "150" gives 100, "-5" gives 0, and an empty or
// unreadable text gives 0. The text in the edit is left alone.
Double TTaskEditorForm::Progress() const {
  Double value = 0;
  if (!TryStrToFloat(UTF8Encode(Trim(spinComplete->Text())), value)) return 0;
  return std::clamp<Double>(value, 0, 100);
}

void TTaskEditorForm::SetProgress(Double Value) { spinComplete->SetText(AnsiToWide(FloatToStr(Value))); }

// Cuts the time off and treats values up to 1 as no date, returned as 0. So 45000.75 gives 45000,
// while a bare time such as 0.5 gives 0.
TDateTime TTaskEditorForm::DateOf(const TMFDateTimeEdit* Edit) {
  const TDateTime value = Edit->DateTime();
  return value > 1 ? std::floor(value) : 0;
}

// The counterpart of DateOf: a value up to 1 empties the edit instead of showing a day at the
// start of the calendar.
void TTaskEditorForm::SetDateOf(TMFDateTimeEdit* Edit, TDateTime Value) { Edit->SetDateTime(Value > 1 ? Value : 0); }

// Adds the day of one edit to the time fraction of the other: 45000 and 0.375 give 45000.375,
// which is 09:00 on that day. With no day chosen only the fraction is left, and SaveClick turns it
// down as past.
TDateTime TTaskEditorForm::ReminderMoment() const {
  const TDateTime time = dtReminderTime->DateTime();
  return DateOf(dtReminderDate) + (time - std::floor(time));
}

// Copies the status fields from the controls into a plain value that the rules can change without
// touching the window. ApplyStatusState is the way back.
TTaskStatusState TTaskEditorForm::StatusState() const {
  TTaskStatusState s;
  s.Status = cbStatus->Caption();
  s.StatusImage = StatusImage;
  s.Progress = Progress();
  s.Closed = rbClosed->Checked();
  s.StartDate = DateOf(dtStartDate);
  s.CompletedDate = DateOf(dtCompletedDate);
  return s;
}

// Writes the result of the rules into the controls. Loading is set so that the handlers of these
// controls do not start the rules again, and the earlier value is put back so the method also
// works inside a load. Since the handlers were muted, the enabling and the due message are brought
// up to date here.
void TTaskEditorForm::ApplyStatusState(const TTaskStatusState& State) {
  const bool loading = Loading;
  Loading = true;
  SetStatus(State.Status, State.StatusImage);
  // Compared as numbers, so a typed "50.0" is not rewritten as "50" under the user's cursor. The
  // dates below are likewise set only when they differ.
  if (Progress() != State.Progress) SetProgress(State.Progress);
  if (State.Closed != rbClosed->Checked()) (State.Closed ? rbClosed : rbOpen)->SetChecked(true);
  if (DateOf(dtStartDate) != State.StartDate) SetDateOf(dtStartDate, State.StartDate);
  if (DateOf(dtCompletedDate) != State.CompletedDate) SetDateOf(dtCompletedDate, State.CompletedDate);
  Loading = loading;
  EnableOpenControls();
  ShowDueMessage();
}

// ---- status, progress, dates and reminder ----------------------------------------------

void TTaskEditorForm::ChooseStatus(const WideString& Status) {
  TTaskStatusState s = StatusState();
  // The rules change s in place, given the chosen status, today's date and the setting for closing
  // completed tasks. Nothing is visible until ApplyStatusState runs.
  TTaskStatusRules::ChooseStatus(s, Status, Today(), FDm.Settings.TaskAutoClosedOnComplete);
  ApplyStatusState(s);
  Modified = true;
}

// Runs for each change of the text, so typing 100 passes through 1 and 10 first. The rules may
// alter the status, the closed state and the dates in s. Putting Progress() back into s makes
// ApplyStatusState find no difference and leave the edit alone.
void TTaskEditorForm::ProgressChanged() {
  if (Loading) return;
  TTaskStatusState s = StatusState();
  TTaskStatusRules::ProgressChanged(s, Progress(), Today());
  // A typed value keeps its text; only what follows from it is applied.
  s.Progress = Progress();
  ApplyStatusState(s);
  Modified = true;
}

// A closed task has its dates, progress, status and reminder box locked. The two radio buttons are
// not in the list, so the task can be opened again; the subject, notes and other pages stay
// editable as well.
void TTaskEditorForm::EnableOpenControls() {
  const bool open = rbOpen->Checked();
  for (TControl* c : std::initializer_list<TControl*>{dtStartDate, dtDueDate, dtCompletedDate, spinComplete,
                                                      btnProgressMenu, cbStatus, cbxReminder, dtLastActivityDate,
                                                      dtReviewDate, dtTickleDate})
    c->SetEnabled(open);
}

// The click changes only the open or closed state. Status and progress keep their values, as the
// status rules are not run from here.
void TTaskEditorForm::OpenClosedClicked() {
  if (Loading) return;
  Modified = true;
  EnableOpenControls();
  ShowDueMessage();
}

// The rules decide the text from the closed state, the due date and today; an empty text hides the
// panel. It has to be called after any change to one of these, which is why loading, clicking and
// date changes all end with it.
void TTaskEditorForm::ShowDueMessage() {
  LastDueMessage = TTaskStatusRules::DueMessage(rbClosed->Checked(), DateOf(dtDueDate), Today());
  MsgPanel->SetCaption(LastDueMessage);
  MsgPanel->SetVisible(!LastDueMessage.empty());
}

// With a reminder set, a new start or due date may move the reminder's day, so the preset is
// worked out again. Without one the reminder date stays untouched.
void TTaskEditorForm::DateChanged() {
  if (Loading) return;
  if (cbxReminder->Checked()) PresetReminderDate();
  ShowDueMessage();
  Modified = true;
}

// Follows the check box for the time and sound controls; the play button also needs a sound. The
// date edit is only switched off here: whether it may be switched on is decided by
// PresetReminderDate or LoadTask.
void TTaskEditorForm::EnableReminderControls() {
  const bool on = cbxReminder->Checked();
  dtReminderTime->SetEnabled(on);
  cbSoundFile->SetEnabled(on);
  btnChooseSound->SetEnabled(on);
  btnPlaySound->SetEnabled(on && !cbSoundFile->Hint().empty());
  if (!on) dtReminderDate->SetEnabled(false);
}

void TTaskEditorForm::ReminderClicked() {
  if (Loading) return;
  EnableReminderControls();
  Modified = true;
  // Comes after EnableReminderControls because it has the last word on the date edit, which may
  // stay locked although the reminder is on.
  PresetReminderDate();
}

// Fills the reminder's day from the start date, the due date, today or the present entry, as the
// settings ask. The rules also report through editable whether the user may change that day. When
// the box is clear the date is kept and only locked.
void TTaskEditorForm::PresetReminderDate() {
  if (!cbxReminder->Checked()) {
    dtReminderDate->SetEnabled(false);
    return;
  }
  const TAppSettings& s = FDm.Settings;
  const TReminderPreset preset = TTaskStatusRules::PresetFromSettings(
      s.TaskAlarmDateAs, s.TaskAlarmAsDueDate, s.TaskAlarmAsStartDate, s.TaskAlarmBestGuess, s.TaskAlarmAsCustom);
  bool editable = true;
  const TDateTime date = TTaskStatusRules::PresetReminderDate(preset, DateOf(dtStartDate), DateOf(dtDueDate),
                                                              Today(), DateOf(dtReminderDate), editable);
  // Loading keeps the date edit's handler from marking the task as changed. The callers set
  // Modified themselves where it is wanted.
  const bool loading = Loading;
  Loading = true;
  dtReminderDate->SetDateTime(date);
  Loading = loading;
  dtReminderDate->SetEnabled(editable);
}

// ---- menus ---------------------------------------------------------------------------

void TTaskEditorForm::BuildUserMenu() {
  pmUser->Items()->Clear();
  if (FDm.SchedulerResources)
    for (const TdvResData& user : *FDm.SchedulerResources) {
      // A copy, because the handler runs later, when the loop variable is gone and the resource
      // list may have been loaded again.
      const WideString id = user.ResourceID;
      TMenuItem* item = TeAddItem(pmUser, user.Caption, [this, id](TObject*) {
        SetResource(id);
        Modified = true;
      });
      item->SetHint(id);
      item->SetImageIndex(user.ImageIndex);
      // The VCL draws the default item in bold, which marks the present choice. The lookup and
      // flag menus do the same by comparing Tags.
      item->SetDefault(id == cbUser->Hint());
    }
  TeAddItem(pmUser, u"-");
  TeAddItem(pmUser, u"Cancel");
}

// One method builds both menus, with Categories choosing the table, the button and the texts. The
// rows are read from the database at each opening, in the order of their Position.
void TTaskEditorForm::BuildLookupMenu(bool Categories) {
  TPopupMenu* menu = Categories ? pmClass : pmType;
  TButton* button = Categories ? cbClass : cbType;
  menu->Items()->Clear();
  TMenuItem* edit =
      TeAddItem(menu, Categories ? u"Add or Edit Task Categories" : u"Add or Edit Task Types", [this, Categories](TObject*) {
        const AnsiString table = Categories ? "TaskCategories" : "TaskTypes";
        FDm.ShowCategoriesEditor(table, Categories ? u"Task Categories" : u"Task Types", true, false);
        // The id is unchanged, but its name may have been edited in the window just used, so the
        // caption is read again.
        SetLookup(Categories, (Categories ? cbClass : cbType)->Tag());
      });
  edit->SetImageIndex(TeCategoriesImage);
  TeAddItem(menu, u"-");
  const WideString sql = Categories ? u"SELECT * FROM TaskCategories ORDER BY Position;"
                                    : u"SELECT * FROM TaskTypes ORDER BY Position;";
  for (const TTeLookupRow& row : TeLookupRows(FDm, sql, false)) {
    const Integer id = row.Id;
    TMenuItem* item = TeAddItem(menu, TeDoubled(row.Name), [this, Categories, id](TObject*) {
      SetLookup(Categories, id);
      Modified = true;
    });
    item->SetTag(id);
    item->SetDefault(id == button->Tag());
  }
  TeAddItem(menu, u"-");
  TeAddItem(menu, u"Cancel");
}

void TTaskEditorForm::BuildFlagMarkerMenu() {
  pmFlagMarker->Items()->Clear();
  // Needs no caption or handler of its own: the action assigned next supplies both, along with its
  // enabled state.
  TMenuItem* launch = TeAddItem(pmFlagMarker, WideString());
  launch->SetAction(FDm.actLaunchFlagMarkers);
  TeAddItem(pmFlagMarker, u"-");
  // Id 0 is the value for no flag, so this entry clears the choice and is stored as 0.
  TeAddItem(pmFlagMarker, u"Not Flagged", [this](TObject*) {
    SetFlagMarker(0);
    Modified = true;
  });
  for (const TTeLookupRow& row : TeLookupRows(FDm, u"SELECT * FROM FlagMarkers ORDER BY Position;", true)) {
    WideString caption = TeDoubled(row.Name);
    if (row.OnHomePage) caption += u" [On Home Page]";
    const Integer id = row.Id;
    TMenuItem* item = TeAddItem(pmFlagMarker, caption, [this, id](TObject*) {
      SetFlagMarker(id);
      Modified = true;
    });
    item->SetTag(id);
    item->SetImageIndex(FDm.GetFlagImageIndex(id));
    item->SetDefault(id == cbFlagMarker->Tag());
  }
  TeAddItem(pmFlagMarker, u"-");
  TeAddItem(pmFlagMarker, u"Cancel");
}

void TTaskEditorForm::BuildPriorityMenu() {
  pmPriority->Items()->Clear();
  // The texts double as stored values: the chosen one becomes the caption of the button and goes
  // from there into the Priority column.
  for (const char16_t* text : TaskPriorityTexts) {
    const WideString priority = text;
    TMenuItem* item = TeAddItem(pmPriority, priority, [this, priority](TObject*) {
      SetPriority(priority);
      Modified = true;
    });
    item->SetImageIndex(TaskPriorityImage(priority, -1));
  }
}

void TTaskEditorForm::BuildStatusMenu() {
  pmStatus->Items()->Clear();
  for (const char16_t* text : TaskStatusMenuTexts) {
    const WideString status = text;
    // Goes through ChooseStatus rather than SetStatus, so progress, dates and the closed state
    // follow the choice. Modified is set there too.
    TMenuItem* item = TeAddItem(pmStatus, status, [this, status](TObject*) { ChooseStatus(status); });
    item->SetImageIndex(TaskStatusImage(status, -1));
  }
}

void TTaskEditorForm::BuildProgressMenu() {
  pmProgress->Items()->Clear();
  // Eleven entries, from 100 % down to 0 % in steps of ten.
  for (Integer p = 100; p >= 0; p -= 10) {
    // Sets only the text. The edit's OnChange then calls ProgressChanged, which applies the status
    // rules and marks the task as changed, just as for a typed value.
    TMenuItem* item = TeAddItem(pmProgress, AnsiToWide(IntToStr(p)) + u" %", [this, p](TObject*) {
      SetProgress(p);
    });
    item->SetTag(p);
  }
}

// Lists the sounds of the program folder first and the recently used ones below. The history part
// and its "Clear History" entry are left out while the history is empty.
void TTaskEditorForm::BuildSoundMenu() {
  pmSound->Items()->Clear();
  TeAddItem(pmSound, u"Choose a Sound File...", [this](TObject*) { ChooseSoundFromDisk(); });
  TeAddItem(pmSound, u"No Sound", [this](TObject*) {
    SetSoundFile(WideString(), false);
    Modified = true;
  });
  TeAddItem(pmSound, u"-");
  for (const AnsiString& file : SoundFolderFiles(FDm.Folders().ProgramFolder)) {
    const WideString path = UTF8Decode(file);
    // A sound in the history is shown in the lower part, so it is skipped here to avoid listing it
    // twice.
    if (std::find(SoundHistory.begin(), SoundHistory.end(), path) != SoundHistory.end()) continue;
    TMenuItem* item = TeAddItem(pmSound, SoundCaption(path), [this, path](TObject*) {
      SetSoundFile(path, true);
      Modified = true;
    });
    item->SetHint(path);
  }
  if (!SoundHistory.empty()) {
    TeAddItem(pmSound, u"-");
    for (const WideString& path : SoundHistory) {
      // The handler holds its own copy of the path. SetSoundFile moves entries within
      // SoundHistory, so a reference into that list would no longer point at this entry.
      TMenuItem* item = TeAddItem(pmSound, SoundCaption(path), [this, path](TObject*) {
        SetSoundFile(path, true);
        Modified = true;
      });
      item->SetHint(path);
    }
    // Forgets the list but not the chosen sound, which is held in the button's Hint. The history
    // belongs to the settings and not to the task, so Modified stays as it is.
    TeAddItem(pmSound, u"Clear History", [this](TObject*) { SoundHistory.clear(); });
  }
  TeAddItem(pmSound, u"-");
  TeAddItem(pmSound, u"Cancel");
}

// ---- folder, parent, subject look ----------------------------------------------------

void TTaskEditorForm::ChooseFolder() {
  const Integer folder = FDm.ChooseFolder(TeTasksTopType, TeTasksFolderType, 0);
  // A negative answer means the choice was cancelled, and the folder stays as it was.
  if (folder < 0) return;
  SetFolder(folder);
  Modified = true;
}

void TTaskEditorForm::ChooseParent() {
  if (FDm.ItemChooser == nullptr) return;
  // The chooser starts at the task branch and changes both values. Only a result of the task type
  // with an id above 0 is accepted; anything else, such as a folder, is ignored.
  Integer type = TeTasksTopType, id = -1;
  if (!FDm.ItemChooser->Choose(type, id) || type != TeTaskResultType || id <= 0) return;
  TPlixDBTable& t = FDm.Table("TaskEvents");
  // Checks that the row still exists and moves the table to it, so that its Subject can be read
  // below.
  if (!t.GetActive() || !t.Locate("id", Variant(id), {})) return;
  // A task cannot be its own parent. For a new task TaskId is below 0, so the comparison cannot
  // match.
  if (id == TaskId) {
    Say(static_cast<Integer>(TDataModuleMessage::Error), u"This task cannot be the same as the selected parent task.");
    return;
  }
  SetParentTask(id, t.GetWideString("Subject"));
}

void TTaskEditorForm::ClearParent() { SetParentTask(0, WideString()); }

void TTaskEditorForm::ToggleSubjectStyle(Integer Style) {
  TFontStyles styles = edtSubject->Font()->Style();
  const auto style = static_cast<TFontStyle>(Style);
  if (styles.Contains(style)) styles.Exclude(style);
  else styles.Include(style);
  edtSubject->Font()->SetStyle(styles);
  Modified = true;
}

// Goes back to the theme's colours. WriteRow hands these same theme colours to its conversion
// helpers next to those of the subject.
void TTaskEditorForm::ResetSubjectStyle() {
  edtSubject->Font()->SetStyle({});
  edtSubject->Font()->SetColor(ThemeWindowText);
  edtSubject->SetColor(ThemeWindow);
  Modified = true;
}

void TTaskEditorForm::ChooseSubjectColor(bool Background) {
  if (FDm.cd == nullptr) return;
  // The colour dialog is shared through the data module, so it is first set to the present colour
  // instead of showing the last one used elsewhere.
  FDm.cd->SetColor(Background ? edtSubject->Color() : edtSubject->Font()->Color());
  if (!FDm.cd->Execute()) return;
  if (Background) edtSubject->SetColor(FDm.cd->Color());
  else edtSubject->Font()->SetColor(FDm.cd->Color());
  Modified = true;
}

// ---- sounds --------------------------------------------------------------------------

void TTaskEditorForm::SetSoundFile(const WideString& Path, bool Play) {
  // Without a path the button returns to its prompt, and the empty Hint stands for no sound. With
  // a path the caption shows a readable name while the Hint keeps the full path, which is what
  // gets saved and played.
  if (Path.empty()) {
    cbSoundFile->SetCaption(u"Choose Sound");
    cbSoundFile->SetHint(WideString());
  } else {
    cbSoundFile->SetCaption(SoundCaption(Path));
    cbSoundFile->SetHint(Path);
    // Moves the sound to the front without doubling it: a, b, c with c chosen becomes c, a, b.
    // Path must not refer to an entry of SoundHistory itself, as the erase would change it before
    // it is inserted.
    SoundHistory.erase(std::remove(SoundHistory.begin(), SoundHistory.end(), Path), SoundHistory.end());
    SoundHistory.insert(SoundHistory.begin(), Path);
    // A 21st sound pushes the oldest one off the end.
    if (SoundHistory.size() > TeMaxRecentSounds) SoundHistory.resize(TeMaxRecentSounds);
    // Play is false when a task is loaded or the sound is removed, so a preview is heard only
    // after a choice by the user, and then only if the setting allows it.
    if (Play && FDm.Settings.PlayPreviewSound) PlayEventSound(Path);
  }
  btnPlaySound->SetEnabled(cbxReminder->Checked() && !cbSoundFile->Hint().empty());
}

void TTaskEditorForm::ChooseSoundFromDisk() {
  if (FDm.Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Choose a sound file";
  dialog.Filter = u"Sound files (*.wav)|*.wav";
  // Joined without a separator, so ProgramFolder has to end with one.
  dialog.InitialFolder = UTF8Decode(FDm.Folders().ProgramFolder + "Sounds");
  WideString file;
  if (!FDm.Dialogs->AskOpenDatabaseFile(dialog, file) || file.empty()) return;
  SetSoundFile(file, true);
  Modified = true;
}

void TTaskEditorForm::PlaySound() {
  if (!cbSoundFile->Hint().empty()) PlayEventSound(cbSoundFile->Hint());
}

// ---- files ---------------------------------------------------------------------------

Integer TTaskEditorForm::FocusedFile() const {
  // The list is flat and has one node for each entry of Files, so the node's index can be used
  // directly. Without a focused node the answer is -1, which the callers test for.
  TVirtualNode* node = vstExtra->FocusedNode();
  return node != nullptr ? static_cast<Integer>(node->Index()) : -1;
}

// Selects and focuses one file by stepping from the first node: index 2 takes two steps. An index
// outside the list, such as the -1 from RemoveFiles when nothing is left, clears both selection
// and focus.
void TTaskEditorForm::FocusFile(Integer Index) {
  vstExtra->ClearSelection();
  TVirtualNode* node = nullptr;
  if (Index >= 0 && Index < static_cast<Integer>(Files.size())) {
    node = vstExtra->GetFirst();
    for (Integer i = 0; i < Index && node != nullptr; ++i) node = vstExtra->GetNext(node);
  }
  vstExtra->SetFocusedNode(node);
  if (node != nullptr) {
    vstExtra->SetSelected(node, true);
    vstExtra->ScrollIntoView(node);
  }
  RefreshFileCommands();
}

// Rebuilds the nodes to match Files; their texts are fetched through OnGetText. Clearing the tree
// loses the selection, so the callers that want a file focused call FocusFile afterwards. It must
// follow each change to Files.
void TTaskEditorForm::FilesChanged() {
  vstExtra->Clear();
  for (std::size_t i = 0; i < Files.size(); ++i) vstExtra->AddChild(nullptr);
  vstExtra->Invalidate();
  RefreshFileCommands();
}

// Goes by the focused file. With three files and the last one focused, index 2, Move Up is on,
// while Move Down is off because 2 + 1 is not below 3.
void TTaskEditorForm::RefreshFileCommands() {
  const Integer focused = FocusedFile();
  const bool some = focused >= 0 && !Files.empty();
  btnOpenFile->SetEnabled(some);
  btnRemoveFile->SetEnabled(some);
  btnFileUp->SetEnabled(some && focused > 0);
  btnFileDown->SetEnabled(some && focused + 1 < static_cast<Integer>(Files.size()));
}

void TTaskEditorForm::AddFilePath(const WideString& Path) {
  // The path is made relative to the program's folder where the helper can do so, by way of UTF-8
  // because it takes narrow strings. The second field of the entry starts empty.
  Files.push_back({UTF8Decode(RelativeProgramPath(UTF8Encode(Path), FDm.Folders().ProgramFolder)), WideString()});
  FilesChanged();
  FocusFile(static_cast<Integer>(Files.size()) - 1);
  Modified = true;
}

void TTaskEditorForm::AddFile() {
  if (FDm.Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Directly Attach a File";
  dialog.Filter = u"All Files (*.*)|*.*";
  WideString file;
  if (FDm.Dialogs->AskOpenDatabaseFile(dialog, file) && !file.empty()) AddFilePath(file);
}

void TTaskEditorForm::RemoveFiles() {
  const Integer i = FocusedFile();
  if (i < 0 || i >= static_cast<Integer>(Files.size())) return;
  const Integer answer =
      FDm.Dialogs != nullptr
          ? FDm.Dialogs->AskTwoButtons(TDataModuleMessage::Confirmation,
                                       u"Are you sure you want to remove the selected item from the list?", u"&Yes",
                                       u"&No")
          : mrSecondButton;
  if (answer != mrFirstButton) return;
  std::vector<TLinkedFile> kept;
  Integer index = 0, firstKept = -1;
  // Walks nodes and Files in step and keeps what is neither selected nor focused. From A, B, C
  // with B selected and focused, A and C are kept. The walk has to end before Files is replaced,
  // because FilesChanged throws these nodes away.
  for (TVirtualNode* n = vstExtra->GetFirst(); n != nullptr; n = vstExtra->GetNext(n), ++index) {
    if (vstExtra->Selected(n) || index == i) continue;
    // The first kept file lands at position 0, so the focus goes to the top of the remaining list.
    // It stays at -1 if no file is kept.
    if (firstKept < 0) firstKept = static_cast<Integer>(kept.size());
    kept.push_back(Files[static_cast<std::size_t>(index)]);
  }
  Files = std::move(kept);
  FilesChanged();
  FocusFile(firstKept);
  Modified = true;
}

void TTaskEditorForm::OpenFile() {
  const Integer i = FocusedFile();
  if (i < 0 || i >= static_cast<Integer>(Files.size())) return;
  OpenLinkedFile(FDm, Files[static_cast<std::size_t>(i)].Path);
}

// Swaps the focused file with its neighbour, Delta being -1 or 1, and lets the focus travel with
// it. At either end of the list nothing happens and the task is not marked as changed.
void TTaskEditorForm::MoveFile(Integer Delta) {
  const Integer i = FocusedFile();
  const Integer j = i + Delta;
  if (i < 0 || j < 0 || j >= static_cast<Integer>(Files.size())) return;
  std::swap(Files[static_cast<std::size_t>(i)], Files[static_cast<std::size_t>(j)]);
  FilesChanged();
  FocusFile(j);
  Modified = true;
}

// ---- links ---------------------------------------------------------------------------

TBaseVirtualTree* TTaskEditorForm::LinksTree() const { return vstTaskLinks; }

// A link needs the id of a stored task, so both buttons stay off for a new one. Removing also
// needs a focused link.
void TTaskEditorForm::RefreshLinkCommands() {
  btnAddLink->SetEnabled(TaskId > 0);
  btnRemoveLink->SetEnabled(TaskId > 0 && vstTaskLinks->FocusedNode() != nullptr);
}

void TTaskEditorForm::AddLink() {
  if (TaskId <= 0) return;
  if (FDm.ChooseAndAddLink(TeTaskItemType, TaskId)) FDm.RefreshLinkLists();
  RefreshLinkCommands();
}

// Works on the Links table at once, apart from Save: cancelling the window does not bring the link
// back, and Modified is not touched.
void TTaskEditorForm::RemoveLink() {
  TVirtualNode* node = vstTaskLinks->FocusedNode();
  if (TaskId <= 0 || node == nullptr) return;
  const TLinkNodeData* data = vstTaskLinks->GetNodeRecord<TLinkNodeData>(node);
  if (data == nullptr || data->LinkId <= 0) return;
  // The answer to whether to ask again is stored even if the removal itself is cancelled. With the
  // setting off, or without a dialog service, the link is removed without a question.
  if (FDm.Settings.ConfirmDeleteItem && FDm.Dialogs != nullptr) {
    bool showAgain = true;
    const Integer answer = FDm.Dialogs->AskOnce(
        TDataModuleMessage::Confirmation,
        u"Are you sure you want to remove this link? This doesn't delete the actual records.",
        {u"&Remove Link", u"&Cancel"}, showAgain);
    FDm.Settings.ConfirmDeleteItem = showAgain;
    if (answer != mrFirstButton) return;
  }
  TPlixDBTable& links = FDm.Table("Links");
  // The row is deleted first. If it cannot be found, the node stays and the list still shows what
  // it showed before.
  if (!links.GetActive() || !links.LocateAndDelete("id", Variant(data->LinkId), {})) return;
  vstTaskLinks->DeleteNode(node);
  FDm.RefreshLinkLists();
  RefreshLinkCommands();
}

// ---- settings ------------------------------------------------------------------------

void TTaskEditorForm::LoadSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  // With false the section is not created when it is missing, so a first use keeps the centred
  // position and the size set by the constructor.
  if (!settings.OpenKey(TeSettingsSection, false)) return;
  if (settings.ValueExists("Maximized") && settings.ReadBool("Maximized")) {
    SetWindowState(wsMaximized);
  } else {
    // With poScreenCenter the window would be centred when shown, and the stored position would be
    // lost.
    if (settings.ValueExists("Top") || settings.ValueExists("Left")) SetPosition(poDesigned);
    if (settings.ValueExists("Top")) SetTop(settings.ReadInteger("Top"));
    if (settings.ValueExists("Left")) SetLeft(settings.ReadInteger("Left"));
    if (settings.ValueExists("Width")) SetWidth(settings.ReadInteger("Width"));
    if (settings.ValueExists("Height")) SetHeight(settings.ReadInteger("Height"));
  }
  SoundHistory.clear();
  const Integer count = settings.ValueExists("mruAlarms.Count") ? settings.ReadInteger("mruAlarms.Count") : 0;
  // Reads from the last entry to the first and inserts each at the front, which restores the
  // order: with three entries 2, 1 and 0 go in, and the list ends up as 0, 1, 2. At most twenty
  // are read.
  for (Integer i = std::min<Integer>(count, TeMaxRecentSounds) - 1; i >= 0; --i) {
    const AnsiString key = "mruAlarm" + std::to_string(i);
    if (!settings.ValueExists(key)) continue;
    // Entries are stored relative to the program's folder, so they are expanded to full paths
    // before use.
    const AnsiString path = ExpandProgramPath(UTF8Encode(Trim(UTF8Decode(settings.ReadString(key)))),
                                              FDm.Folders().ProgramFolder);
    // With an error code, is_regular_file reports a bad path as false instead of throwing. Sounds
    // that have since been deleted drop out of the history here.
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) continue;
    const WideString full = UTF8Decode(path);
    // If two entries expand to the same path, the one read later stays, which is the more recent
    // of the two.
    SoundHistory.erase(std::remove(SoundHistory.begin(), SoundHistory.end(), full), SoundHistory.end());
    SoundHistory.insert(SoundHistory.begin(), full);
  }
  if (settings.ValueExists("LastUser")) LastUser = UTF8Decode(settings.ReadString("LastUser"));
}

void TTaskEditorForm::SaveSettings() {
  TplixRegistry settings(FDm.Folders().SettingsFileName());
  if (!settings.OpenKey(TeSettingsSection, true)) return;
  const bool maximized = WindowState() == wsMaximized;
  settings.WriteBool("Maximized", maximized);
  // A maximised window does not write its bounds. The ones already in the file stay as they were
  // from the last normal close.
  if (!maximized) {
    settings.WriteInteger("Top", Top());
    settings.WriteInteger("Left", Left());
    settings.WriteInteger("Width", Width());
    settings.WriteInteger("Height", Height());
  }
  // Numbers the entries without gaps although empty ones are skipped. The count is written last
  // and limits the reading, so old entries with higher numbers do no harm.
  Integer written = 0;
  for (const WideString& entry : SoundHistory) {
    if (entry.empty()) continue;
    settings.WriteString("mruAlarm" + std::to_string(written++),
                         RelativeProgramPath(UTF8Encode(entry), FDm.Folders().ProgramFolder));
  }
  settings.WriteInteger("mruAlarms.Count", written);
  // Taken from the button as the window closes, saved or not. InitNewTask offers this resource for
  // the next new task.
  settings.WriteString("LastUser", UTF8Encode(cbUser->Hint()));
}

// ---- load ----------------------------------------------------------------------------

bool TTaskEditorForm::LoadTask() {
  // A new task has no row to load; that counts as success.
  if (TaskId < 0) return true;
  RecordTabs->AdvTabs()->Items(3)->SetVisible(true);
  TPlixDBTable& t = FDm.Table("TaskEvents");
  // The task may have been deleted since the request. Modified is cleared so that closing asks
  // nothing, and the window then frees itself: after a false result the caller must not touch it.
  if (!t.GetActive() || !t.Locate("id", Variant(TaskId), {})) {
    Modified = false;
    Close();
    return false;
  }
  SetResource(t.GetWideString("ResourceID"));
  // A resource the list does not know stays stored until another is chosen.
  if (cbUser->Hint().empty()) cbUser->SetHint(t.GetWideString("ResourceID"));
  // From here to the end of the fill the handlers neither mark the task as changed nor apply the
  // status rules, which could alter the stored dates.
  Loading = true;
  SetFolder(t.GetInteger("FolderId"));
  SetFlagMarker(t.GetInteger("flag1"));
  // Read now, because looking up the parent's subject further down moves the shared table to
  // another row. Every column of this task has to be read before that.
  const Integer parent = t.GetInteger("ParentID");
  const TDateTime created = t.GetDateTime("CreatedOn"), modified = t.GetDateTime("LastModificationTime");
  // Values up to 1 mean that no time is stored, and the label then stays empty.
  if (created > 1) labCreationTime->SetCaption(TeStampText(u"Created on", created));
  if (modified > 1) labModTime->SetCaption(TeStampText(u"Modified on", modified));
  const std::pair<const char*, TMFDateTimeEdit*> dates[] = {
      {"StartDate", dtStartDate},   {"DueDate", dtDueDate},       {"CompletedDate", dtCompletedDate},
      {"LastActivityDate", dtLastActivityDate}, {"ReviewDate", dtReviewDate}, {"TickleDate", dtTickleDate}};
  for (const auto& [column, edit] : dates) SetDateOf(edit, t.GetDateTime(column));
  SetLookup(false, t.GetInteger("GenericType"));
  SetLookup(true, t.GetInteger("GenericCategory"));
  const WideString sound = t.GetWideString("AlarmFileName");
  // The sound is entered without playing it. It also moves to the front of the sound history.
  if (!sound.empty()) SetSoundFile(sound, false);
  const TDateTime reminder = t.GetDateTime("ReminderDate");
  // The reminder list reads only ReminderDate: a date above 0 is a reminder.
  cbxReminder->SetChecked(reminder > 0);
  if (reminder > 0) {
    // Splits the stored moment over the two edits: 45000.375 gives the day 45000 and the time
    // 0.375, which is 09:00.
    dtReminderDate->SetDateTime(std::floor(reminder));
    dtReminderTime->SetDateTime(reminder - std::floor(reminder));
  }
  Files = ParseLinkedFiles(t.GetWideMemo("Attachments"), FDm.Folders().ProgramFolder);
  FilesChanged();
  edtSubject->SetText(t.GetWideString("Subject"));
  cbxPrivate->SetChecked(t.GetBoolean("Private"));
  // Shown as a whole number, cut and not rounded: 33.7 becomes 33. WriteRow cuts in the same way.
  SetProgress(std::trunc(t.GetFloat("PercentComplete")));
  // Rows without a status are shown as not started, and saving then stores that text.
  const WideString status = t.GetWideString("Status").empty() ? WideString(u"Not Started") : t.GetWideString("Status");
  SetStatus(status, TaskStatusImage(status, StatusImage));
  const Integer back = static_cast<Integer>(t.GetFloat("BackColor"));
  const Integer fore = t.GetInteger("FontColor");
  // The helpers turn the stored colour numbers into what is shown, given the theme's colours.
  // WriteRow uses their counterparts for the way back.
  edtSubject->SetColor(ShownSubjectBackColor(back, ThemeWindow));
  edtSubject->Font()->SetColor(ShownSubjectFontColor(fore, ThemeWindowText));
  edtSubject->Font()->SetStyle(TextToFontStyle(UTF8Encode(t.GetWideString("FontStyle"))));
  const WideString notes = t.GetWideMemo("Notes");
  if (NotesPane != nullptr && !notes.empty()) {
    NotesPane->LoadContentFromText(notes);
    // Loading the text may set the pane's own flag, which FormCloseQuery would take for an edit by
    // the user.
    NotesPane->SetIsModified(false);
  }
  SetPriority(t.GetWideString("Priority"));
  (t.GetBoolean("Done") ? rbClosed : rbOpen)->SetChecked(true);
  for (Integer i = 0; i < 8; ++i) OtherTexts[i]->SetText(t.GetWideString(TeOtherColumns[i]));
  // The click handlers were muted, so the enabled states are set by hand. EnableReminderControls
  // does not switch the date edit on, hence the line after it; EnableOpenControls then locks the
  // controls of a closed task.
  EnableReminderControls();
  dtReminderDate->SetEnabled(cbxReminder->Checked());
  EnableOpenControls();
  SetParentTask(0, WideString());
  // Keeps the parent's id even when its row is not found below, so saving the task does not lose
  // the reference.
  ebParentID->SetTag(parent);
  // Moves the table away from this task's row, so it must stay behind the last read of its
  // columns.
  if (parent > 0 && t.Locate("id", Variant(parent), {})) SetParentTask(parent, t.GetWideString("Subject"));
  FDm.ListItemLinks(vstTaskLinks, TaskId, TeTaskItemType);
  RefreshLinkCommands();
  Loading = false;
  ShowDueMessage();
  Modified = false;
  return true;
}

// Fills the window for a task without a row. TaskId stays below 0 until SaveTask has stored it,
// and the Links tab is hidden because links need an id.
void TTaskEditorForm::InitNewTask() {
  RecordTabs->AdvTabs()->Items(3)->SetVisible(false);
  if (FDm.SchedulerResources && !FDm.SchedulerResources->empty()) {
    // Tries the user selected in the calendar window, then the one last used here, then the first
    // in the list. An id that is no longer known makes SetResource return false and leads to the
    // next candidate.
    bool found = false;
    // The cast gives null when there is no calendar window, and the choice then falls to LastUser.
    if (auto* calendar = dynamic_cast<TCalendarForm*>(FDm.SectionForms[TeCalendarSection]))
      if (!calendar->SelectedUserName.empty()) found = SetResource(calendar->SelectedUserName);
    if (!found && !LastUser.empty()) found = SetResource(LastUser);
    if (!found) SetResource(FDm.SchedulerResources->front().ResourceID);
  }
  // Carries over choices from the task saved before: WriteRow leaves its priority, type and
  // category here. Ids of 0 and an empty priority mean that there is nothing to carry over.
  const TDatabaseState& state = FDm.DatabaseState;
  if (state.LastTaskFolderId > 0) SetFolder(state.LastTaskFolderId);
  if (!state.LastTaskPriority.empty()) SetPriority(state.LastTaskPriority);
  if (state.LastTaskTypeId > 0) SetLookup(false, state.LastTaskTypeId);
  if (state.LastTaskCategoryId > 0) SetLookup(true, state.LastTaskCategoryId);
  SetStatus(u"Not Started", 93);
  if (FDm.Settings.TaskAutoStartDate) {
    SetDateOf(dtStartDate, Today());
    SetDateOf(dtDueDate, Today());
  }
  // Only the time of day is taken, by dropping the whole days. The day itself stays empty until
  // the reminder is switched on and PresetReminderDate fills it.
  dtReminderTime->SetDateTime(FDm.Settings.DefTaskReminderTime - std::floor(FDm.Settings.DefTaskReminderTime));
  // Set by OpenTaskEditor for a subtask. If the parent can no longer be found, the task starts
  // without one.
  if (NewParentId != 0) {
    TPlixDBTable& t = FDm.Table("TaskEvents");
    if (t.GetActive() && t.Locate("id", Variant(NewParentId), {})) SetParentTask(NewParentId, t.GetWideString("Subject"));
  }
  // Text waiting for a new item is split: the first line becomes the subject, the others the
  // notes. "Buy paint", "white", "2 tins" gives the subject "Buy paint" and two lines of notes.
  if (!FDm.NewItemText.empty()) {
    TWideStringList lines;
    lines.SetText(FDm.NewItemText);
    if (lines.Count() > 0) edtSubject->SetText(lines.Get(0));
    WideString rest;
    for (Integer i = 1; i < lines.Count(); ++i) rest += lines.Get(i) + u"\r\n";
    if (NotesPane != nullptr && !rest.empty()) NotesPane->LoadContentFromText(rest);
  }
  ShowDueMessage();
  // The fields above were filled without Loading, so their handlers may have set Modified.
  // Defaults alone should not count as edits.
  Modified = false;
}

// ---- save ----------------------------------------------------------------------------

void TTaskEditorForm::SaveClick() {
  // Checked before anything is written, so a refused save leaves the window and the row as they
  // were. The message appears for any ticked reminder before the present moment, including one
  // that came with the loaded task.
  if (cbxReminder->Checked() && ReminderMoment() < Clock()) {
    Say(static_cast<Integer>(TDataModuleMessage::Error), u"You cannot set a reminder that occurs in the past.");
    return;
  }
  Modified = false;
  if (SaveTask()) {
    Close();
    return;
  }
  // Nothing was written: the edits stay and still count as unsaved.
  Modified = true;
}

// Stores the task as one row and returns false if nothing was written: the database is closed, no
// folder was chosen, or the user declined to save a vanished task as new. SaveClick then keeps the
// window open.
bool TTaskEditorForm::SaveTask() {
  if (!FDm.VxOrg().GetConnected()) {
    Say(static_cast<Integer>(TDataModuleMessage::Error),
        u"Unable to save this record because the database has been closed.");
    return false;
  }
  // A task must have a folder, so one is asked for now if none was chosen. Cancelling the choice
  // cancels the save.
  if (FolderId() < 1) {
    const Integer folder = FDm.ChooseFolder(TeTasksTopType, TeTasksFolderType, 0);
    if (folder < 0) return false;
    SetFolder(folder);
  }
  TPlixDBTable& t = FDm.Table("TaskEvents");
  // Ids from 0 up name an existing row, which is put into edit mode. If someone has deleted it
  // meanwhile, the user may store the task as a new one.
  if (TaskId >= 0) {
    if (t.GetActive() && t.Locate("id", Variant(TaskId), {})) {
      t.Edit();
    } else {
      const Integer answer =
          FDm.Dialogs != nullptr
              ? FDm.Dialogs->AskTwoButtons(TDataModuleMessage::Warning,
                                           u"Unable to save this Task because it no longer exists in the database. "
                                           u"Would you like to save it as a new record?",
                                           u"&Save as New Task", u"&Cancel")
              : mrSecondButton;
      if (answer != mrFirstButton) return false;
      // Sends the code below down the path for a new task, which appends a row with its own
      // EventID and creation time.
      TaskId = -1;
    }
  }
  const bool isNew = TaskId < 0;
  if (isNew) {
    t.Append();
    // The EventID and the creation time are written only here, so later saves leave them
    // unchanged.
    t.SetWideString("EventID", UTF8Decode(CreateGUIDText()));
    t.SetDateTime("CreatedOn", Clock());
  }
  try {
    WriteRow(isNew);
    t.Post();
  } catch (...) {
    t.Cancel();
    throw;
  }
  if (FDm.Hooks.MarkTableChanged) FDm.Hooks.MarkTableChanged("TaskEvents", Now());
  Modified = false;
  // Read while the table still stands on the posted row, as the id exists only after Post. It must
  // come before AfterStore, which uses TaskId for links, the index and the selection.
  if (isNew) TaskId = t.GetInteger("id");
  AfterStore(isNew);
  return true;
}

// Fills the row that SaveTask has just put into edit or append mode and leaves the Post to it.
// Nothing in here may move the table to another row, or the rest would go elsewhere.
void TTaskEditorForm::WriteRow(bool) {
  TPlixDBTable& t = FDm.Table("TaskEvents");
  t.SetInteger("FolderId", FolderId());
  // The Hint holds the resource id, and the caption only its display name. For a resource not in
  // the list, LoadTask has put the stored id here, so it survives the save.
  t.SetWideString("ResourceID", cbUser->Hint());
  t.SetInteger("flag1", cbFlagMarker->Tag());
  t.SetInteger("ParentID", ebParentID->Tag() > 0 ? ebParentID->Tag() : 0);
  const std::pair<const char*, TMFDateTimeEdit*> dates[] = {
      {"StartDate", dtStartDate},   {"DueDate", dtDueDate},       {"CompletedDate", dtCompletedDate},
      {"LastActivityDate", dtLastActivityDate}, {"ReviewDate", dtReviewDate}, {"TickleDate", dtTickleDate}};
  // DateOf stores whole days, and 0 for an empty edit. The pairs of column and edit match those in
  // LoadTask.
  for (const auto& [column, edit] : dates) t.SetDateTime(column, DateOf(edit));
  t.SetWideString("AlarmFileName", cbSoundFile->Hint());
  // Stored relative to the program's folder, as each file was added, so a
  // loaded list does not come back with full paths.
  std::vector<TLinkedFile> stored = Files;
  for (TLinkedFile& file : stored)
    if (!file.Path.empty())
      file.Path = UTF8Decode(RelativeProgramPath(UTF8Encode(file.Path), FDm.Folders().ProgramFolder));
  t.SetWideMemo("Attachments", LinkedFilesText(stored));
  // Flag and date are kept in step. Clearing the date matters as much as the flag, because a date
  // above 0 is read as a reminder when the task is loaded.
  if (cbxReminder->Checked()) {
    t.SetDateTime("ReminderDate", ReminderMoment());
    t.SetBoolean("Reminder", true);
  } else {
    t.SetBoolean("Reminder", false);
    t.SetDateTime("ReminderDate", 0);
  }
  t.SetWideString("Subject", edtSubject->Text());
  t.SetWideString("Contact", OtherTexts[7]->Text());
  t.SetBoolean("Private", cbxPrivate->Checked());
  t.SetFloat("PercentComplete", std::trunc(Progress()));
  t.SetWideString("Status", cbStatus->Caption());
  t.SetFloat("BackColor", StoredSubjectBackColor(edtSubject->Color(), ThemeWindow));
  t.SetInteger("FontColor", StoredSubjectFontColor(edtSubject->Font()->Color(), ThemeWindowText));
  TDatabaseState& state = FDm.DatabaseState;
  // Remembers the choices for the next new task, where InitNewTask picks them up.
  state.LastTaskPriority = cbPriority->Caption();
  state.LastTaskTypeId = cbType->Tag();
  state.LastTaskCategoryId = cbClass->Tag();
  t.SetWideString("FontStyle", UTF8Decode(FontStyleToText(edtSubject->Font()->Style())));
  t.SetInteger("FontSize", edtSubject->Font()->Size());
  t.SetWideString("Priority", cbPriority->Caption());
  t.SetWideMemo("Notes", NotesPane != nullptr ? StoredBodyToWideText(NotesPane->GetContentText()) : WideString());
  t.SetBoolean("Done", rbClosed->Checked());
  t.SetInteger("EventKind", 1);
  t.SetWideString("OwnedBy", WideString());
  // Stops before index 7, the Contact column, which is written further up.
  for (Integer i = 0; i < 7; ++i) t.SetWideString(TeOtherColumns[i], OtherTexts[i]->Text());
  t.SetInteger("GenericType", cbType->Tag());
  t.SetInteger("GenericCategory", cbClass->Tag());
  t.SetDateTime("LastModificationTime", Clock());
  t.SetDateTime("LastIndexTime", 0);
}

// Brings the rest of the program in line after the row is posted: the requested link, the search
// index, the task list, reminders, calendar and home page. It relies on TaskId already being the
// stored id.
void TTaskEditorForm::AfterStore(bool IsNew) {
  // The link from the item that asked for this task can be written only now that the task has an
  // id, and only for a new one, so later saves do not add it again.
  if (IsNew && LinkRequest.WritesLink() && TaskId > 0) {
    FDm.AddLink(LinkRequest.SourceKind, LinkRequest.SourceId, TeTaskItemType, TaskId);
    FDm.RefreshLinkLists();
  }
  if (FDm.Settings.IndexBuildMode == 1 && FDm.Hooks.IndexRecordText)
    FDm.Hooks.IndexRecordText("TaskEvents", TaskId, !IsNew);
  // The notes are stored, so the pane's own flag is cleared; otherwise the Close after saving
  // would ask about unsaved changes.
  if (NotesPane != nullptr) NotesPane->SetIsModified(false);
  FDm.DatabaseState.CurrentTaskID = TaskId;
  // The cast gives null when there is no tasks window, and the list is then left out. A new task
  // needs the list reloaded so that it can be selected; for an existing one only the details of
  // the focused task are refreshed.
  if (auto* tasks = dynamic_cast<TTasksForm*>(FDm.SectionForms[SectionTasks])) {
    if (IsNew) {
      tasks->RefreshList();
      if (TBaseVirtualTree* list = tasks->ItemList()) FDm.SelectTaskNode(list, TaskId);
    } else {
      tasks->ShowFocusedTaskDetails();
    }
  }
  FDm.LoadTaskReminders();
  FDm.LoadTasksIntoCalendar();
  if (FDm.LinkServices != nullptr)
    if (THomeWindow* home = FDm.LinkServices->HomeWindow()) home->PostMessage(WM_HOME_REFRESH);
}

void TTaskEditorForm::FormCloseQuery(bool& CanClose) {
  // The fields and the notes record changes separately, so both have to be asked.
  const bool changed = Modified || (NotesPane != nullptr && NotesPane->IsModified());
  if (!changed) return;
  const Integer answer =
      FDm.Dialogs != nullptr
          ? FDm.Dialogs->AskTwoButtons(TDataModuleMessage::Warning,
                                       u"This task hasn't been saved. Are you sure you want to cancel any changes?",
                                       u"&Cancel Changes", u"Do &Not Cancel")
          : mrFirstButton;
  // The first button means dropping the changes, so it lets the window close; the other keeps it
  // open. Without a dialog service the window closes as if the first had been chosen.
  CanClose = answer == mrFirstButton;
  if (CanClose) Modified = false;
}

// ---- opening ------------------------------------------------------------------------

bool OpenTaskEditor(Tdm& Dm, const TEditorRequest& Request, const TPendingLink* Link) {
  auto* form = new TTaskEditorForm(Application, Dm);
  // A subtask request always opens a new task; its parent comes from ParentTaskId. Otherwise an id
  // below 0 means new and any other names the row to load.
  form->TaskId = Request.Kind == ekSubTask ? -1 : Request.Id;
  if (form->TaskId >= 0) {
    // After a failed load the window has closed and will free itself, so the pointer is not used
    // again.
    if (!form->LoadTask()) return false;
  } else {
    // The parent has to be set before InitNewTask, which looks up its subject. The link request
    // just waits in the form until AfterStore.
    if (Request.Kind == ekSubTask && Request.ParentTaskId > 0) form->NewParentId = Request.ParentTaskId;
    if (Link != nullptr) form->LinkRequest = *Link;
    form->InitNewTask();
  }
  // Not modal: the call returns at once, and several tasks can be open side by side.
  form->Show();
  return true;
}

namespace {

// Exists for its side effect: the comma expression registers the three openers while the program's
// static data is set up, before main runs. The data module is not there yet at that time, so each
// opener tests dm when it is called.
const bool TaskEditorRegistered =
    (RegisterItemEditor(ekTask,
                        [](const TEditorRequest& Request) { return dm != nullptr && OpenTaskEditor(*dm, Request, nullptr); }),
     RegisterItemEditor(ekSubTask,
                        [](const TEditorRequest& Request) { return dm != nullptr && OpenTaskEditor(*dm, Request, nullptr); }),
     RegisterLinkedItemEditor(leTask,
                              [](const TPendingLink& Link) {
                                if (dm == nullptr) return;
                                TEditorRequest request;
                                request.Kind = ekTask;
                                OpenTaskEditor(*dm, request, &Link);
                              }),
     true);

}  // namespace
