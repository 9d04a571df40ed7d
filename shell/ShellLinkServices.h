// The program's side of the link dispatcher: what the data module's
// link-opening routines call into. Commands, sections, help, databases,
// jotlets, mail and browser windows forward to the data module; what needs
// a section window (the folder and item selection of the section windows,
// the calendar and journal views, the documents editor) does nothing while
// that window does not exist.
#pragma once

#include "datamodule/LinkDispatcher.h"

class TShellLinkServices : public TLinkServices {
public:
  void PopupThemeMenu() override;
  void RunCommand(const AnsiString& ActionName) override;
  void CustomizeHomePage() override;
  void OpenRecentDatabase(const WideString& FileName) override;
  void RebuildHomePage() override;
  void OpenJotletFile(const WideString& FileName) override;
  void SwitchToSection(Integer Section) override;
  void ShowHelpTopic(const AnsiString& Topic) override;
  bool SectionWindowExists(Integer Section) override;
  bool SelectFolderNode(Integer Section, Integer FolderId) override;
  void SelectListItem(Integer Section, Integer ItemId) override;
  void FocusSectionList(Integer Section) override;
  void ShowCalendarEvent(TDateTime Date, Integer EventId, bool CalendarAndContactDatesOnly) override;
  void ShowJournalDate(TDateTime Date) override;
  void GoToDocumentAnchor(const WideString& Anchor) override;
  void RunDocumentQuickSearch(const WideString& Text) override;
  void RunJournalQuickSearch(const WideString& Text) override;
  void DialPhoneNumber(const AnsiString& Number) override;
  void ComposeNewMail(const AnsiString& Address) override;
  void OpenURLInBrowserWindow(const AnsiString& URL, Integer Target) override;
  bool IsEmailAddressText(const AnsiString& Text) override;
  THomeWindow* HomeWindow() override;
  // The noteboard window's (datamodule/SectionWindows.h).
  TNoteboardBlocks* NoteboardBoard() override;
  void RefreshNoteboardView() override;
  // The calendar window's (shell/CalendarSectionWindow.h).
  bool CalendarHasSelectedEvent() override;
  void EditSelectedCalendarEvent() override;
  TBaseVirtualTree* SectionLinksList(Integer Section) override;
  bool CalendarLinkOwner(Integer& Kind, Integer& Id) override;
  Integer CurrentCalendarEventId() override;
  // The open task editors' links lists (ItemEditorWindows.h).
  std::vector<std::pair<TBaseVirtualTree*, Integer>> TaskEditorLinkLists() override;
};
