// The calendar's record panel for every kind of item the scheduler shows:
// which item the panel holds after a selection, the captions of its tabs,
// each kind's card and comments, the link, edit and save commands, the
// go-to-tab menu and the files dropped on the links list. The calendar
// window owns one; the event's own card stays with the window.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TAction;
class TCalendarForm;
class TDropComboTarget;
class TGraphic;
class TResourceCalendarView;
class TRvHtmlImporter;
class TSpTBXSubmenuItem;

// The calendar window's side of the resource editor's calls.
std::unique_ptr<TResourceCalendarView> NewCalendarResourceView(TCalendarForm& Form);

class TCalendarRecordPanel {
public:
  explicit TCalendarRecordPanel(TCalendarForm& Form);
  ~TCalendarRecordPanel();
  TCalendarRecordPanel(const TCalendarRecordPanel&) = delete;
  TCalendarRecordPanel& operator=(const TCalendarRecordPanel&) = delete;
  // The links list takes dropped files from the window's first showing on.
  void RegisterDropTargets();

  TAction* actLinkAppointment = nullptr;
  TAction* actLinkTask = nullptr;
  TAction* actLinkResource = nullptr;
  TAction* actLinkContact = nullptr;
  TAction* actEditContact = nullptr;
  TAction* actSaveComments = nullptr;
  TSpTBXSubmenuItem* sbmGoToTab = nullptr;
  TRvHtmlImporter* rvhiAppDet = nullptr;
  TDropComboTarget* DropFileTarget1 = nullptr;
  // What the resource editor calls after a save, while the window exists.
  std::unique_ptr<TResourceCalendarView> ResourceView;

  // The scheduler's event selection changed (none selected, or the first).
  void EventSelectionChanged();
  // The first tab captioned and the panel reloaded for the selected kind.
  void UpdateRecordTabs();
  // After an event was resized: the card again, on the card's tab only.
  void AfterSizingEvent();
  // The record of a kind on the active tab (card or comments); the event's
  // goes to the window's own card.
  void ShowRecord(Integer Kind, Integer Id);
  // The current id of a kind in the panel's state (-1 none).
  Integer IdOf(Integer Kind) const;
  // "&Links", or "&Links (n)" for n links above 0.
  static WideString LinksCaption(Integer Count);
  void RefreshLinksCaption(Integer Kind, Integer Id);

  // The card's picture for a source of the template.
  void ImageRequired(const WideString& Source, Integer Width, Integer Height, std::unique_ptr<TGraphic>& Graphic);

  bool CanSaveComments() const;
  void SaveComments();
  void LinkItem(Integer Kind, Integer Id);
  // The contact's or the calendar user's editor (Contact false).
  void EditRecord(bool Contact);
  void GoToTabPopup();
  void GoToTabClick(Integer Tab);
  void DropFiles(const std::vector<WideString>& FileNames);

private:
  void BuildCommands();
  void FillCard(Integer Kind, Integer Id);
  TCalendarForm& F;
};
