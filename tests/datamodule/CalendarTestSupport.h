// What the sign-in and calendar store tests share: a home window and link
// services that record what the data module asks of them, the calendar
// windows faked, and rows written into the tables of the schema.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "datamodule/BlobBytes.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Strings.h"

// Appends one line per call to a log it only borrows by reference, so that log must outlive the
// window. Sharing the owner's log keeps window calls and service calls in one sequence, which lets
// a test check their relative order.
class TRecordingHomeWindow : public THomeWindow {
public:
  explicit TRecordingHomeWindow(std::vector<std::string>& Log) : FLog(Log) {}
  void HideSectionAccessPanel() override { FLog.push_back("hide panel"); }
  void ShowSectionAccessPanel() override { FLog.push_back("show panel"); }
  void PostMessage(Cardinal Msg) override { FLog.push_back("post " + std::to_string(Msg)); }
  void RepaintSectionHeader() override { FLog.push_back("repaint header"); }

private:
  std::vector<std::string>& FLog;
};

// Only the home window is reached; every other service notes its name.
class THomeOnlyLinkServices : public TLinkServices {
public:
  // Clearing HasHome makes this return null, as if no home window were open. The pointer otherwise
  // refers to a member, so it is valid only as long as this object.
  THomeWindow* HomeWindow() override { return HasHome ? &Home : nullptr; }
  void PopupThemeMenu() override { Log.push_back("theme menu"); }
  void RunCommand(const AnsiString& ActionName) override { Log.push_back("run " + ActionName); }
  void CustomizeHomePage() override { Log.push_back("customize"); }
  // The file name is dropped, so a test can tell that the call happened but not which database was
  // asked for.
  void OpenRecentDatabase(const WideString&) override { Log.push_back("open recent"); }
  void RebuildHomePage() override { Log.push_back("rebuild home"); }
  void OpenJotletFile(const WideString&) override { Log.push_back("jotlet"); }
  void SwitchToSection(Integer Section) override { Log.push_back("section " + std::to_string(Section)); }
  void ShowHelpTopic(const AnsiString&) override { Log.push_back("help"); }
  // Answers false without logging, so a query like this leaves no trace in Log.
  bool SectionWindowExists(Integer) override { return false; }
  bool SelectFolderNode(Integer, Integer) override { return false; }
  void SelectListItem(Integer, Integer) override { Log.push_back("select item"); }
  void FocusSectionList(Integer) override { Log.push_back("focus list"); }
  void ShowCalendarEvent(TDateTime, Integer, bool) override { Log.push_back("calendar event"); }
  void ShowJournalDate(TDateTime) override { Log.push_back("journal date"); }
  void GoToDocumentAnchor(const WideString&) override { Log.push_back("anchor"); }
  void RunDocumentQuickSearch(const WideString&) override { Log.push_back("quick search"); }
  void DialPhoneNumber(const AnsiString&) override { Log.push_back("dial"); }
  void ComposeNewMail(const AnsiString&) override { Log.push_back("compose"); }
  void OpenURLInBrowserWindow(const AnsiString&, Integer) override { Log.push_back("browser"); }
  bool IsEmailAddressText(const AnsiString&) override { return false; }
  // The pointer is read afresh on each call, so a test can change the pointed-to id between calls;
  // null reports -1. The Integer it points at must stay alive while it is set.
  Integer CurrentCalendarEventId() override { return CalendarEventId ? *CalendarEventId : -1; }

  // What the calendar reports as its current event.
  const Integer* CalendarEventId = nullptr;
  std::vector<std::string> Log;
  bool HasHome = true;
  // Bound to this object's own Log, which is declared above it and so is constructed first.
  TRecordingHomeWindow Home{Log};
};

class TRecordingCalendarWindows : public TCalendarWindows {
public:
  // Finds only ids present in OpenEditors, put there by OpenContactEditor or directly by a test. A
  // miss returns false and logs nothing.
  bool BringContactEditorToFront(Integer ContactId) override {
    for (Integer open : OpenEditors)
      if (open == ContactId) {
        Log.push_back("raise editor " + std::to_string(ContactId));
        return true;
      }
    return false;
  }
  void OpenContactEditor(Integer ContactId) override {
    // Remembering the id makes a later BringContactEditorToFront for the same contact succeed.
    OpenEditors.push_back(ContactId);
    Log.push_back("new editor " + std::to_string(ContactId));
  }
  bool CalendarWindowExists() override { return Exists; }
  void ShowCalendarDate(TDateTime Date) override {
    // Flooring drops the time of day, so 45000.75 logs "date 45000"; a negative value goes down,
    // -1.25 giving -2.
    Log.push_back("date " + std::to_string(static_cast<long long>(std::floor(Date))));
  }
  std::vector<Integer> ShownEventStoreIds() override { return Shown; }
  // The id is not checked against Shown.
  void SelectShownEvent(Integer StoreId) override { Log.push_back("select " + std::to_string(StoreId)); }
  void EditSelectedAppointment() override { Log.push_back("edit selected"); }

  bool Exists = true;
  std::vector<Integer> Shown;
  std::vector<Integer> OpenEditors;
  std::vector<std::string> Log;
};

// The bytes of 32-bit values, little-endian.
inline AnsiString Int32Bytes(std::initializer_list<Integer> Values) {
  AnsiString bytes;
  // Each value adds four bytes, lowest first: 258 becomes 02 01 00 00. Casting to Cardinal makes
  // the shifts unsigned, so -1 becomes FF FF FF FF.
  for (Integer value : Values)
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((static_cast<Cardinal>(value) >> (8 * i)) & 0xFF);
  return bytes;
}
