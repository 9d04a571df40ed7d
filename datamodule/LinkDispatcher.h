// What the link dispatcher (Tdm::ExecuteLinkURL) reaches outside the data
// module: the section windows, the program's commands, the browser and the
// mail editor. The program's main body implements it; tests fake it.
#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"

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
  virtual void SelectNoteboardBlock(Integer BlockId) = 0;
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
  virtual void DialPhoneNumber(const AnsiString& Number) = 0;
  // A new message window addressed to the text.
  virtual void ComposeNewMail(const AnsiString& Address) = 0;
  // Target: the tag of a browser window, plus 1000 for a new tab.
  virtual void OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) = 0;
  virtual bool IsEmailAddressText(const AnsiString& Text) = 0;
};
