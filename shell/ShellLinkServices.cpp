/*
 * Carries out what the data module asks of the user interface when it opens a link. Program-wide
 * work goes to a global object such as dm, while work on one view looks up the section's window in
 * dm->SectionForms and casts it to the interface that can do the job. A null dm, a closed window
 * and a window of another kind end alike, with no action or with an empty answer (false, nullptr
 * or -1). No window pointer is kept between calls, so a window may close and reopen in between.
 */
#include "shell/ShellLinkServices.h"

#include "datamodule/SectionWindows.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/WinApi.h"
#include "shell/CalendarSectionWindow.h"
#include "shell/HomeForm.h"
#include "shell/ItemEditorWindows.h"
#include "shell/MiniBarMenus.h"
#include "shell/SmallMain.h"

void TShellLinkServices::PopupThemeMenu() {
  if (SmallMain == nullptr) return;
  TPoint p;
  GetCursorPos(p);
  SmallMain->Menus().ThemeMenu->Popup(p.X, p.Y);
}

void TShellLinkServices::RunCommand(const AnsiString& ActionName) {
  if (dm == nullptr) return;
  // FindAction takes a wide name, so the UTF-8 text is decoded first. A name without an action
  // gives null, and the command is dropped without a message.
  if (TBasicAction* action = dm->FindAction(UTF8Decode(ActionName))) action->Execute();
}

void TShellLinkServices::CustomizeHomePage() {
  if (dm != nullptr) dm->CustomizeHomePage();
}

void TShellLinkServices::OpenRecentDatabase(const WideString& FileName) {
  if (dm != nullptr) dm->mruDatabasesClick(nullptr, FileName);
}

void TShellLinkServices::RebuildHomePage() {
  if (HomeForm != nullptr) HomeForm->BuildHomePage();
}

THomeWindow* TShellLinkServices::HomeWindow() { return HomeForm; }

void TShellLinkServices::OpenJotletFile(const WideString& FileName) {
  if (dm != nullptr) dm->MRUJotletsClick(nullptr, FileName);
}

void TShellLinkServices::SwitchToSection(Integer Section) {
  if (dm != nullptr) dm->SwitchToSection(Section);
}

void TShellLinkServices::ShowHelpTopic(const AnsiString& Topic) {
  if (dm != nullptr) dm->ShowHelpTopic(Topic);
}

bool TShellLinkServices::SectionWindowExists(Integer Section) {
  // The range test has to stand before the array access: SectionForms is indexed directly, and -1
  // or SectionCount would read outside it.
  return dm != nullptr && Section >= 0 && Section < SectionCount && dm->SectionForms[Section] != nullptr;
}

// The section windows that select folders, items, events and dates are not
// built yet: with no window there is nothing to select.
bool TShellLinkServices::SelectFolderNode(Integer Section, Integer FolderId) {
  // The noteboard, documents and journal windows' trees; the other windows'
  // selection comes later.
  if (dm == nullptr || (Section != SectionNoteboard && Section != SectionDocuments && Section != SectionJournal))
    return false;
  // The cast covers the closed window too, since dynamic_cast of a null pointer gives null. True
  // therefore means that the window is open, offers a folder tree and has a node with this id.
  auto* tree = dynamic_cast<TSectionFolderTree*>(dm->SectionForms[static_cast<std::size_t>(Section)]);
  return tree != nullptr && dm->SelectNodeById(tree->FolderTree(), FolderId) != nullptr;
}
void TShellLinkServices::SelectListItem(Integer, Integer) {}
void TShellLinkServices::FocusSectionList(Integer) {}

// ---- the documents and journal windows, while they exist ----
template <class T> static T* NotesWindowAs(Integer Section) {
  // Asks the section's window for one interface, T. The result is null when dm is missing, the
  // window is closed or it does not implement T, so callers need a single test. Section is not
  // range-checked here; the callers pass constants.
  return dm != nullptr ? dynamic_cast<T*>(dm->SectionForms[static_cast<std::size_t>(Section)]) : nullptr;
}

void TShellLinkServices::ShowJournalDate(TDateTime Date) {
  if (auto* journal = NotesWindowAs<TJournalDateNavigator>(SectionJournal)) journal->GoToDate(Date);
}

void TShellLinkServices::GoToDocumentAnchor(const WideString& Anchor) {
  if (auto* documents = NotesWindowAs<TNotesEditorLinks>(SectionDocuments)) documents->GoToAnchor(Anchor);
}

void TShellLinkServices::RunDocumentQuickSearch(const WideString& Text) {
  if (auto* documents = NotesWindowAs<TNotesEditorLinks>(SectionDocuments)) documents->RunQuickSearch(Text);
}

void TShellLinkServices::RunJournalQuickSearch(const WideString& Text) {
  if (auto* journal = NotesWindowAs<TNotesEditorLinks>(SectionJournal)) journal->RunQuickSearch(Text);
}

void TShellLinkServices::DialPhoneNumber(const AnsiString& Number) {
  if (dm != nullptr) dm->DialPhoneNumber(Number);
}

void TShellLinkServices::ComposeNewMail(const AnsiString& Address) {
  // A link of this kind gives just the address. The third argument is the subject, and it stays
  // empty like the first.
  if (dm != nullptr) dm->ComposeNewMail(WideString(), UTF8Decode(Address), WideString());
}

void TShellLinkServices::OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) {
  if (dm != nullptr) dm->OpenURLInBrowserWindow(URL, Target);
}

bool TShellLinkServices::IsEmailAddressText(const AnsiString& Text) { return IsEmailAddress(Text); }

// ---- the calendar window, while it exists ----
TCalendarSectionWindow* CalendarSectionWindow() {
  if (dm == nullptr) return nullptr;
  // Slot 1 is the calendar's; SectionLinksList tests for the same number, so the two must change
  // together.
  return dynamic_cast<TCalendarSectionWindow*>(dm->SectionForms[1]);
}

void TShellLinkServices::ShowCalendarEvent(TDateTime Date, Integer EventId, bool CalendarAndContactDatesOnly) {
  if (TCalendarSectionWindow* calendar = CalendarSectionWindow())
    calendar->ShowCalendarEvent(Date, EventId, CalendarAndContactDatesOnly);
}

bool TShellLinkServices::CalendarHasSelectedEvent() {
  TCalendarSectionWindow* calendar = CalendarSectionWindow();
  return calendar != nullptr && calendar->CalendarHasSelectedEvent();
}

void TShellLinkServices::EditSelectedCalendarEvent() {
  if (TCalendarSectionWindow* calendar = CalendarSectionWindow()) calendar->EditSelectedCalendarEvent();
}

// ---- the noteboard window, while it exists ----
TNoteboardBlocks* TShellLinkServices::NoteboardBoard() {
  return dm != nullptr ? dynamic_cast<TNoteboardBlocks*>(dm->SectionForms[SectionNoteboard]) : nullptr;
}

void TShellLinkServices::RefreshNoteboardView() {
  if (dm == nullptr) return;
  if (auto* window = dynamic_cast<TNoteboardSectionWindow*>(dm->SectionForms[SectionNoteboard])) window->RefreshView();
}

TBaseVirtualTree* TShellLinkServices::SectionLinksList(Integer Section) {
  // The noteboard and the calendar are the two sections answered here; another number gives
  // nullptr even while its window is open.
  if (Section == SectionNoteboard && dm != nullptr) {
    auto* window = dynamic_cast<TNoteboardSectionWindow*>(dm->SectionForms[SectionNoteboard]);
    return window != nullptr ? window->NoteboardLinksList() : nullptr;
  }
  if (Section != 1) return nullptr;
  TCalendarSectionWindow* calendar = CalendarSectionWindow();
  return calendar != nullptr ? calendar->CalendarLinksList() : nullptr;
}

bool TShellLinkServices::CalendarLinkOwner(Integer& Kind, Integer& Id) {
  TCalendarSectionWindow* calendar = CalendarSectionWindow();
  return calendar != nullptr && calendar->CalendarLinkOwner(Kind, Id);
}

Integer TShellLinkServices::CurrentCalendarEventId() {
  TCalendarSectionWindow* calendar = CalendarSectionWindow();
  // -1 stands for a missing calendar window; while there is one, its own answer is passed on
  // unchanged.
  return calendar != nullptr ? calendar->CurrentCalendarEventId() : -1;
}

// Pairs the links list of each open task editor with the id of the task it edits. Editors of other
// kinds and those without a list are left out, so the result may be empty. The trees remain part
// of their editors: use the pairs at once and do not store them.
std::vector<std::pair<TBaseVirtualTree*, Integer>> TShellLinkServices::TaskEditorLinkLists() {
  std::vector<std::pair<TBaseVirtualTree*, Integer>> lists;
  for (TItemEditorWindow* editor : OpenItemEditorWindows())
    if (editor->EditorKind() == ekTask && editor->LinksList() != nullptr)
      lists.emplace_back(editor->LinksList(), editor->EditedId());
  return lists;
}
