// What the link dispatcher (Tdm::ExecuteLinkURL) reaches outside the data
// module: the section windows, the program's commands, the browser and the
// mail editor. The program's main body implements it; tests fake it.
#pragma once

#include <utility>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

class TBaseVirtualTree;

// Section numbers the links switch to.
enum TLinkSection : Integer {
  lsHome = 0,
  lsCalendar = 1,
  lsContacts = 2,
  lsTasks = 3,
  lsDocuments = 4,
  lsJournal = 5,
  lsNoteboard = 6,
  lsPlanner = 7,
  lsMessages = 9,
  lsBookmarks = 10,
  lsFinance = 12,
  lsResources = 13,
};

// The blocks of a noteboard (the board control of the noteboard window),
// by their place in the board's list.
class TNoteboardBlocks {
public:
  virtual ~TNoteboardBlocks() = default;
  virtual Integer BlockCount() = 0;
  virtual Integer BlockId(Integer Index) = 0;
  // Sets or clears every block's selected flag.
  virtual void SelectAll(bool Selected) = 0;
  virtual void SetBlockSelected(Integer Index, bool Selected) = 0;
  virtual void SetFocusedBlock(Integer Index) = 0;
  virtual void CountSelected() = 0;
  virtual void ScrollBlockIntoView(Integer Index) = 0;
};

// The home window's parts the data module refreshes.
class THomeWindow {
public:
  virtual ~THomeWindow() = default;
  virtual void HideSectionAccessPanel() = 0;
  // Shows the sign-in panel (SectionAccessPanel).
  virtual void ShowSectionAccessPanel() {}
  // Posts the window a message (WM_HOME_REFRESH rebuilds its panels).
  virtual void PostMessage(Cardinal Msg) = 0;
  virtual void RepaintSectionHeader() = 0;
};

// A picture or hot picture of a rich view, as its hint shows it.
struct TRichViewPicture {
  WideString AltText;
  WideString FileName;
  Integer Width = 0;
  Integer Height = 0;
  // The graphic's class name ("TPngImage").
  AnsiString GraphicClassName;
};

// A read-only rich view's items, as the shared link handlers read them.
class TRichViewLinks {
public:
  virtual ~TRichViewLinks() = default;
  // The mail window's message and header views handle their own links.
  virtual bool IsMailView() = 0;
  // The item's link target (its tag text).
  virtual AnsiString ItemTag(Integer ItemNo) = 0;
  virtual bool ItemIsText(Integer ItemNo) = 0;
  virtual bool ItemIsHyperlink(Integer ItemNo) = 0;
  // Whether the item's style keeps Unicode text, and its text either way;
  // the 8-bit reading may raise.
  virtual bool ItemIsUnicode(Integer ItemNo) = 0;
  virtual WideString ItemUnicodeText(Integer ItemNo) = 0;
  virtual AnsiString ItemAnsiText(Integer ItemNo) = 0;
  // A picture or hot-picture item of the program's own rich view; false
  // for any other item or view.
  virtual bool ItemPicture(Integer ItemNo, TRichViewPicture& Picture) = 0;
};

// WM_USER + 201: the home window rebuilds its panels.
inline constexpr Cardinal WM_HOME_REFRESH = 0x0400 + 201;

// The files explorer's links list, as its window registers it (nothing
// while none is registered).
void RegisterFileExplorerLinksRefresh(void (*Refresh)());
void RefreshRegisteredFileExplorerLinks();

class TLinkServices {
public:
  virtual ~TLinkServices() = default;

  // The theme menu at the mouse cursor.
  virtual void PopupThemeMenu() = 0;
  // Runs the data module's command of that action name ("actSettings").
  virtual void RunCommand(const AnsiString& ActionName) = 0;
  virtual void CustomizeHomePage() = 0;
  // Opens a database file as a click in the recent-databases list does
  // (which offers to drop a missing file from the list).
  virtual void OpenRecentDatabase(const WideString& FileName) = 0;
  // Rebuilds the home page when its window exists.
  virtual void RebuildHomePage() = 0;
  // A new jotlet window with the file, shown in the foreground.
  virtual void OpenJotletFile(const WideString& FileName) = 0;
  // Creates the section's window on first use and shows its tab.
  virtual void SwitchToSection(Integer Section) = 0;
  virtual void ShowHelpTopic(const AnsiString& Topic) = 0;
  virtual bool SectionWindowExists(Integer Section) = 0;
  // Selects the node of that folder id in the section's folder tree; false
  // when the window or the node is missing.
  virtual bool SelectFolderNode(Integer Section, Integer FolderId) = 0;
  // Selects the item in the section's list.
  virtual void SelectListItem(Integer Section, Integer ItemId) = 0;
  // The section's list takes the focus when it can.
  virtual void FocusSectionList(Integer Section) = 0;
  // The calendar's scheduler moves to the day and selects the event whose
  // stored item id is EventId: with CalendarAndContactDatesOnly only an
  // event of item type 3000 or 2000, brought into view at its start.
  virtual void ShowCalendarEvent(TDateTime Date, Integer EventId, bool CalendarAndContactDatesOnly) = 0;
  // The journal's date navigator at the date, the window refreshed.
  virtual void ShowJournalDate(TDateTime Date) = 0;
  // The documents window's editor at the checkpoint of that name.
  virtual void GoToDocumentAnchor(const WideString& Anchor) = 0;
  // The documents window's quick search for the text, "Find First".
  virtual void RunDocumentQuickSearch(const WideString& Text) = 0;
  // The journal window's quick search for the text, "Find First"; nothing
  // while that window is not built.
  virtual void RunJournalQuickSearch(const WideString& Text) { (void)Text; }
  // The messages window's quick search for the text in the message bodies
  // (field "Mail Message", operator "Contains"); nothing while that window is
  // not built.
  virtual void RunMailQuickSearch(const WideString& Text) { (void)Text; }
  virtual void DialPhoneNumber(const AnsiString& Number) = 0;
  // A new message window addressed to the text.
  virtual void ComposeNewMail(const AnsiString& Address) = 0;
  // Target: the tag of a browser window, plus 1000 for a new tab.
  virtual void OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) = 0;
  virtual bool IsEmailAddressText(const AnsiString& Text) = 0;

  // ---- the noteboard and home windows ----
  // The noteboard window's board; nullptr while that window does not exist.
  virtual TNoteboardBlocks* NoteboardBoard() { return nullptr; }
  // The noteboard window's board, cell list, minimap and status texts.
  virtual void RefreshNoteboardView() {}
  // The home window; nullptr while it does not exist.
  virtual THomeWindow* HomeWindow() { return nullptr; }

  // ---- what the links lists open ----
  // Whether the calendar's scheduler has a selected event, and its command
  // that edits that event.
  virtual bool CalendarHasSelectedEvent() { return false; }
  virtual void EditSelectedCalendarEvent() {}

  // ---- the open links lists ----
  // The related-links list of the section's window (1 calendar, 7 the
  // planner's event links, ...); nullptr while the window does not exist.
  virtual TBaseVirtualTree* SectionLinksList(Integer Section) {
    (void)Section;
    return nullptr;
  }
  // The item whose links the calendar window shows: 3000 its current event,
  // 4000 its task, 71000 its resource, 6000 its journal entry, 2000 its
  // contact; false without one.
  virtual bool CalendarLinkOwner(Integer& Kind, Integer& Id) {
    (void)Kind;
    (void)Id;
    return false;
  }
  // The current entry of the journal window (-1 for none).
  virtual Integer CurrentJournalEntryId() { return -1; }
  // The calendar's current event (-1 for none).
  virtual Integer CurrentCalendarEventId() { return -1; }
  // Whether the finance window shows a spreadsheet rather than a list.
  virtual bool FinanceShowsSpreadsheet() { return false; }
  // The open task editors: each one's links list and task id.
  virtual std::vector<std::pair<TBaseVirtualTree*, Integer>> TaskEditorLinkLists() { return {}; }
  // The file explorer window refreshes its own file links.
  virtual void RefreshFileExplorerLinks() { RefreshRegisteredFileExplorerLinks(); }
};
