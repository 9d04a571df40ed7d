// The program's internal links: which marker a link holds, and what each
// one does in the sections.
#include "datamodule/LinkDispatcher.h"

#include <string>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/FilePaths.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/Files.h"

namespace {

// The text without the first occurrence of the marker (case-sensitive).
AnsiString RemoveFirst(AnsiString Text, const AnsiString& Marker) {
  const std::size_t at = Text.find(Marker);
  if (at != AnsiString::npos) Text.erase(at, Marker.size());
  return Text;
}

AnsiString RemoveAll(AnsiString Text, const AnsiString& Marker) {
  // The search goes on from the cut, where the following text has moved up. A marker that the cut
  // itself joins together from earlier text is not found.
  for (std::size_t at = Text.find(Marker); at != AnsiString::npos; at = Text.find(Marker, at))
    Text.erase(at, Marker.size());
  return Text;
}

bool Contains(const AnsiString& Text, const char* Marker) { return Text.find(Marker) != AnsiString::npos; }

// Folder and item of "<folder>/<item>", or of "<item>" alone (folder 0).
struct TFolderItem {
  // 0 stands for a part that is absent or not a number; callers treat it as "not given".
  Integer Folder = 0;
  Integer Item = 0;
};

TFolderItem ReadFolderItem(const AnsiString& Rest) {
  // The first slash divides: "12/345" gives folder 12 and item 345, "345" gives folder 0 and item
  // 345. In "12/3/4" the item text is "3/4", which is no number, so the item is 0.
  const std::size_t slash = Rest.find('/');
  if (slash == AnsiString::npos) return {0, StrToIntDef(Rest, 0)};
  return {StrToIntDef(Rest.substr(0, slash), 0), StrToIntDef(Rest.substr(slash + 1), 0)};
}

// "dd-mm-yyyy"; false for anything else.
bool ReadFixedDate(const AnsiString& Text, TDateTime& Date) {
  // The length test comes first, so the fixed positions read here and below exist.
  if (Text.size() != 10 || Text[2] != '-' || Text[5] != '-') return false;
  Integer day = 0, month = 0, year = 0;
  if (!TryStrToInt(Text.substr(0, 2), day) || !TryStrToInt(Text.substr(3, 2), month) ||
      !TryStrToInt(Text.substr(6, 4), year))
    return false;
  // A sign passes the shape test: "-1-05-2024" has ten characters and gives day -1. The cast to
  // Word would turn that into 65535, so negatives stop here.
  if (day < 0 || month < 0 || year < 0) return false;
  return TryEncodeDate(static_cast<Word>(year), static_cast<Word>(month), static_cast<Word>(day), Date);
}

// A date in the user's short date format; 0 when it does not parse.
TDateTime ReadLocaleDate(const AnsiString& Text) {
  // 0 doubles as the failure value, and callers reject dates of 0 or below. The text must match
  // the short date format in force when the link is read, not when it was written.
  TDateTime date = 0;
  return TryStrToDate(Text, date) ? date : 0;
}

}  // namespace

// True means the link was dealt with, even when its numbers are bad and nothing happens; false
// leaves it to the caller, as in rveHomeJump. Markers are found at any position, and the first
// test that matches wins, so the order of the tests matters.
bool Tdm::ExecuteLinkURL(const AnsiString& URL, Integer BrowserTarget) {
  TLinkServices* s = LinkServices;
  if (s == nullptr) return false;
  // The commands that a "vxsys://" marker runs, in the order they are
  // tested.
  struct TCommandMarker {
    const char* Marker;
    const char* Action;
  };
  // Tested before the home page marker, while laterCommands come after it. The order matters for a
  // text that holds more than one marker.
  static const TCommandMarker firstCommands[] = {
      {"vxsys://BuildFTindex", "actBuildIndexTasks"}, {"vxsys://createjotlet", "actNewJotlet"},
  };
  static const TCommandMarker laterCommands[] = {
      {"vxsys://Settings", "actSettings"},           {"vxsys://BackupFiles", "actBackupFiles"},
      {"vxsys://BackupDatabase", "actBackupDatabase"}, {"vxsys://Calculator", "actShowCalculator"},
      {"vxsys://CreateDatabase", "actCreateDatabase"},
  };

  if (Contains(URL, "vxsys://theme")) {
    s->PopupThemeMenu();
    return true;
  }
  for (const TCommandMarker& c : firstCommands)
    if (Contains(URL, c.Marker)) {
      s->RunCommand(c.Action);
      return true;
    }
  if (Contains(URL, "vxsys://CustomizeHomePage")) {
    s->CustomizeHomePage();
    return true;
  }
  for (const TCommandMarker& c : laterCommands)
    if (Contains(URL, c.Marker)) {
      s->RunCommand(c.Action);
      return true;
    }
  if (Contains(URL, "vxsys://ReadRoughGuide")) return true;
  if (Contains(URL, "vxsys://OpenSampleDatabase")) {
    s->OpenRecentDatabase(UTF8Decode(Folders().DataFolder + "/Sample Database.vxm"));
    return true;
  }
  if (Contains(URL, "vxsys://CheckForUpdates")) {
    s->RunCommand("actCheckForUpdates");
    return true;
  }
  if (Contains(URL, "vxsys://opendb=")) {
    // What is left after the marker is passed on as the file path, without a check that the file
    // exists.
    s->OpenRecentDatabase(UTF8Decode(RemoveFirst(URL, "vxsys://opendb=")));
    return true;
  }
  if (Contains(URL, "vxsys://LaunchScratchpad")) {
    s->RunCommand("actLaunchScratchpad");
    return true;
  }
  if (Contains(URL, "vxsys://GetHomePageRandomQuotation")) {
    s->RebuildHomePage();
    return true;
  }
  if (Contains(URL, "jotletrecd://") || Contains(URL, "jotlet://")) {
    const AnsiString file =
        Contains(URL, "jotletrecd://") ? RemoveFirst(URL, "jotletrecd://") : RemoveAll(URL, "jotlet://");
    // A file that is gone is ignored, yet the link still counts as handled, so the caller does not
    // send it to the browser.
    if (FileExists(file)) s->OpenJotletFile(UTF8Decode(file));
    return true;
  }
  if (Contains(URL, "section://")) {
    // Text that is not a number reads as 0 and so leads to section 0; a negative number does
    // nothing.
    const Integer section = StrToIntDef(RemoveFirst(URL, "section://"), 0);
    if (section >= 0) s->SwitchToSection(section);
    return true;
  }
  if (Contains(URL, "vxhelp://")) {
    s->ShowHelpTopic(RemoveFirst(URL, "vxhelp://"));
    return true;
  }

  // Folder/item links: the section, its default top folder type (0: none),
  // whether the folder must be above 0.
  auto folderItemLink = [&](const char* Marker, Integer Section, Integer TopType, bool FocusList) {
    TFolderItem link = ReadFolderItem(RemoveFirst(URL, Marker));
    if (link.Folder == 0 && TopType != 0) link.Folder = GetTopFolderId(TopType);
    // Checked before the switch, so a bad link leaves the user in the current section.
    if (link.Folder <= 0 || link.Item <= 0) return true;
    s->SwitchToSection(Section);
    if (!s->SelectFolderNode(Section, link.Folder)) return true;
    s->SelectListItem(Section, link.Item);
    if (FocusList) s->FocusSectionList(Section);
    return true;
  };
  if (Contains(URL, "contact://")) return folderItemLink("contact://", lsContacts, 600, false);
  if (Contains(URL, "calendarfd://") || Contains(URL, "calendar://")) {
    // Calendar links do nothing while no database is open, but still count as handled.
    if (!DatabaseOpen()) return true;
    const bool fixed = Contains(URL, "calendarfd://");
    const AnsiString rest = RemoveFirst(URL, fixed ? "calendarfd://" : "calendar://");
    const std::size_t at = rest.find('@');
    const AnsiString dateText = rest.substr(0, at);
    TDateTime date = 0;
    if (fixed) {
      if (!ReadFixedDate(dateText, date)) date = Date();
    } else {
      date = ReadLocaleDate(dateText);
    }
    // Without an "@" the whole rest was taken as the date, so the missing separator has to be
    // caught here, before at + 1 is used.
    if (date <= 0 || at == AnsiString::npos) return true;
    AnsiString event = rest.substr(at + 1);
    if (event.empty()) return true;
    // GetItemURL writes the resource after "^", so "88^3" is cut to "88". Without a "^" the text
    // stays whole.
    event = event.substr(0, event.find('^'));
    s->SwitchToSection(lsCalendar);
    if (s->SectionWindowExists(lsCalendar)) s->ShowCalendarEvent(date, StrToIntDef(event, 0), fixed);
    return true;
  }
  if (Contains(URL, "task://")) return folderItemLink("task://", lsTasks, 300, false);
  if (Contains(URL, "urlbookmark://")) return folderItemLink("urlbookmark://", lsBookmarks, 1100, false);
  if (Contains(URL, "resource://")) {
    // Written out instead of using folderItemLink: the top folder is looked up after the switch,
    // and only once the section window is known to exist.
    TFolderItem link = ReadFolderItem(RemoveFirst(URL, "resource://"));
    if (link.Item <= 0) return true;
    s->SwitchToSection(lsResources);
    if (!s->SectionWindowExists(lsResources)) return true;
    if (link.Folder == 0) link.Folder = GetTopFolderId(1500);
    if (!s->SelectFolderNode(lsResources, link.Folder)) return true;
    s->SelectListItem(lsResources, link.Item);
    s->FocusSectionList(lsResources);
    return true;
  }
  if (Contains(URL, "messages://")) return folderItemLink("messages://", lsMessages, 0, false);
  if (Contains(URL, "quillary://")) {
    // Every "quillary://id." goes, in any case.
    AnsiString rest = Trim(URL);
    // The search runs on a lower-case copy while the cut is made in the original, so the anchor
    // and the query keep their letter case. It restarts from the beginning each time, so a marker
    // joined by a cut goes too.
    const AnsiString marker = "quillary://id.";
    for (std::size_t at = LowerCase(rest).find(marker); at != AnsiString::npos;
         at = LowerCase(rest).find(marker))
      rest.erase(at, marker.size());
    AnsiString anchor, query;
    // The anchor is cut before the query is looked for, so the query must stand first.
    // "12&q=tax#part2" gives document 12, query "tax" and anchor "part2"; in "12#part2&q=tax" the
    // anchor takes everything after the "#".
    if (const std::size_t hash = rest.find('#'); hash != AnsiString::npos) {
      anchor = rest.substr(hash + 1);
      rest.erase(hash);
    }
    if (const std::size_t q = rest.find("&q="); q != AnsiString::npos) {
      query = rest.substr(q + 3);
      rest.erase(q);
    }
    // The default is -1 because 0 passes as a document number here, unlike in the folder and item
    // links.
    const Integer document = StrToIntDef(rest, -1);
    if (document < 0) return true;
    // Set before the switch, so the number is already in place if the switch creates the window.
    // An existing window gets its document from SelectFolderNode below.
    if (!s->SectionWindowExists(lsDocuments)) DatabaseState.CurrentNoteID = document;
    s->SwitchToSection(lsDocuments);
    if (!s->SectionWindowExists(lsDocuments)) return true;
    s->SelectFolderNode(lsDocuments, document);
    // The anchor and the search come after the selection because they are meant for the document
    // just selected.
    if (!anchor.empty()) s->GoToDocumentAnchor(UTF8Decode(anchor));
    if (!query.empty()) s->RunDocumentQuickSearch(UTF8Decode(query));
    return true;
  }
  if (Contains(URL, "note://")) {
    const TFolderItem link = ReadFolderItem(RemoveFirst(URL, "note://"));
    // Both numbers must be above 0, although only the folder number is used for the selection.
    if (link.Folder <= 0 || link.Item <= 0) return true;
    s->SwitchToSection(lsDocuments);
    s->SelectFolderNode(lsDocuments, link.Folder);
    return true;
  }
  // A node named by one number; with a "/", the part after it must be a
  // number above 0 as well, and the whole rest is read.
  auto singleNodeLink = [&](const char* Marker, Integer Section) {
    const AnsiString rest = RemoveFirst(URL, Marker);
    if (const std::size_t slash = rest.find('/'); slash != AnsiString::npos)
      if (StrToIntDef(rest.substr(slash + 1), 0) <= 0) return true;
    const Integer node = StrToIntDef(rest, 0);
    if (node <= 0) return true;
    s->SwitchToSection(Section);
    s->SelectFolderNode(Section, node);
    return true;
  };
  if (Contains(URL, "noteboard://")) return singleNodeLink("noteboard://", lsNoteboard);
  if (Contains(URL, "noteboardblock://")) {
    const TFolderItem link = ReadFolderItem(RemoveFirst(URL, "noteboardblock://"));
    if (link.Folder <= 0 || link.Item <= 0) return true;
    s->SwitchToSection(lsNoteboard);
    // The board is fetched after its node was selected; if the selection fails, no block is
    // touched.
    if (s->SelectFolderNode(lsNoteboard, link.Folder)) SelectNoteboardBlock(s->NoteboardBoard(), link.Item);
    return true;
  }
  if (Contains(URL, "financesheet://")) return singleNodeLink("financesheet://", lsFinance);
  // No default top folder here, so the link must name its folder; this is the one call that also
  // moves the focus to the list.
  if (Contains(URL, "financetrans://")) return folderItemLink("financetrans://", lsFinance, 0, true);
  if (Contains(URL, "planner://")) {
    const TFolderItem link = ReadFolderItem(RemoveFirst(URL, "planner://"));
    if (link.Folder <= 0 || link.Item <= 0) return true;
    s->SwitchToSection(lsPlanner);
    // The event is not selected through the services; its id is left in DatabaseState once the
    // planner node was selected.
    if (s->SelectFolderNode(lsPlanner, link.Folder)) DatabaseState.CurrentPlannerEventDBId = link.Item;
    return true;
  }
  if (Contains(URL, "journal://")) {
    // The entry may be written with or without "id.": "@id.17" and "@17" both give 17. The split
    // is at "@", since a locale date may hold slashes itself.
    const AnsiString rest = RemoveFirst(RemoveFirst(URL, "journal://"), "id.");
    const std::size_t at = rest.find('@');
    if (at == AnsiString::npos) return true;
    const TDateTime date = ReadLocaleDate(rest.substr(0, at));
    const Integer entry = StrToIntDef(rest.substr(at + 1), 0);
    if (date <= 0 || entry <= 0) return true;
    s->SwitchToSection(lsJournal);
    if (!s->SectionWindowExists(lsJournal)) return true;
    // The day is shown first, then the entry's node is selected; both values were checked before
    // the switch.
    s->ShowJournalDate(date);
    s->SelectFolderNode(lsJournal, entry);
    return true;
  }
  if (Contains(URL, "vx://.HomePageSelectorMenu.popup")) {
    s->CustomizeHomePage();
    return true;
  }
  if (Contains(URL, "vx://opendatabasedialog.execute")) {
    s->RunCommand("actOpenDatabase");
    return true;
  }
  if (Contains(URL, "dailer://") || Contains(URL, "dial://")) {
    s->DialPhoneNumber(RemoveFirst(URL, Contains(URL, "dailer://") ? "dailer://" : "dial://"));
    return true;
  }
  if (Contains(URL, "mailto:")) {
    if (Settings.UseMessages) {
      s->ComposeNewMail(RemoveFirst(URL, "mailto:"));
      return true;
    }
    s->OpenURLInBrowserWindow(URL, BrowserTarget);
    return false;
  }

  // Other text: outside links go back to the caller; a bare address is
  // mail when the program's own mail is on.
  for (const char* outside : {"vellumix://", "file:///", "://", ":\\", "|\\"})
    if (Contains(URL, outside)) return false;
  // Reached by text that matched nothing above. With the program's own mail off, even a valid
  // address returns false, and rveHomeJump then passes it to the browser window.
  if (!s->IsEmailAddressText(URL) || !Settings.UseMessages) return false;
  s->ComposeNewMail(URL);
  return true;
}

void Tdm::rveHomeItemHint(const AnsiString& Target, WideString& HintText) const {
  if (Contains(Target, "vxsys://opendb=")) {
    if (!HintText.empty()) HintText += u" ";
    HintText += u"Left Click to open the database:\r\n" + UTF8Decode(RemoveFirst(Target, "vxsys://opendb="));
    return;
  }
  if (Contains(Target, "vxsys://")) return;
  if (!HintText.empty()) HintText += u" ";
  const WideString target = UTF8Decode(Target);
  HintText += target.empty() ? WideString(u"Left Click to launch this hyperlink")
                             : WideString(u"Left Click to launch \r\n") + target;
  // In a VCL hint the text before "|" is the short pop-up hint and the text after it the long one,
  // so the target is given in both.
  HintText += u"|Left Click to launch: " + target;
}

namespace {

// The link of a rich-view item: its tag, else the text of a text item
// (Unicode or 8-bit as its style keeps it; an 8-bit reading that fails
// gives the Unicode text).
AnsiString ItemLinkText(TRichViewLinks& View, Integer ItemNo) {
  AnsiString text = View.ItemTag(ItemNo);
  // A tag wins over the visible text. An item with neither tag nor text, such as an untagged
  // picture, gives an empty link, which rveHomeJump ignores.
  if (!text.empty() || !View.ItemIsText(ItemNo)) return text;
  if (View.ItemIsUnicode(ItemNo)) return UTF8Encode(View.ItemUnicodeText(ItemNo));
  try {
    return View.ItemAnsiText(ItemNo);
  } catch (const std::exception&) {
    return UTF8Encode(View.ItemUnicodeText(ItemNo));
  }
}

WideString RemoveAllWide(WideString Text, const WideString& Marker) {
  for (std::size_t at = Text.find(Marker); at != WideString::npos; at = Text.find(Marker, at))
    Text.erase(at, Marker.size());
  return Text;
}

}  // namespace

void Tdm::rveHomeJump(TRichViewLinks* View, Integer ItemNo) {
  if (View == nullptr || ItemNo < 0) return;
  const AnsiString link = ItemLinkText(*View, ItemNo);
  if (link.empty() || View->IsMailView()) return;
  // The program's own links are tried first, and the browser gets what ExecuteLinkURL returns
  // false for. That includes the case without LinkServices, hence the second test.
  if (!ExecuteLinkURL(link, 1001) && LinkServices != nullptr) LinkServices->OpenURLInBrowserWindow(link, 1001);
}

void Tdm::rveHomeItemHint(TRichViewLinks* View, Integer ItemNo, WideString& HintText) const {
  if (View == nullptr || ItemNo < 0) return;
  // Both parts can apply: a picture that is a hyperlink gets the link hint first and its picture
  // details after it.
  if (View->ItemIsHyperlink(ItemNo)) rveHomeItemHint(ItemLinkText(*View, ItemNo), HintText);
  TRichViewPicture picture;
  if (!View->ItemPicture(ItemNo, picture)) return;
  AnsiString type = LowerCase(picture.GraphicClassName);
  // Drops the leading letter of the class name, the "T" of Delphi classes: "TBitmap" is shown as
  // "bitmap".
  if (!type.empty()) type.erase(0, 1);
  HintText += u" " + picture.AltText + RemoveAllWide(RemoveAllWide(picture.FileName, u"|~"), u"~|") +
              u" (Width: " + UTF8Decode(std::to_string(picture.Width)) + u"  Height: " +
              UTF8Decode(std::to_string(picture.Height)) + u"  Type: " + UTF8Decode(type) + u")";
}

void Tdm::HideSectionAccessPanel() {
  THomeWindow* home = LinkServices != nullptr ? LinkServices->HomeWindow() : nullptr;
  if (home == nullptr) return;
  home->HideSectionAccessPanel();
  // Posted, not sent: the refresh is handled after this method has returned to the message loop,
  // while the header below is repainted by a direct call.
  home->PostMessage(WM_HOME_REFRESH);
  home->RepaintSectionHeader();
}

void Tdm::SectionAccessPanelHide(TObject* Sender, TObject* Item) {
  (void)Sender;
  (void)Item;
  HideSectionAccessPanel();
}

void Tdm::actOpenDatabaseExecute() {
  if (Dialogs == nullptr) return;
  TOpenDatabaseFileDialog dialog;
  dialog.Title = u"Vellumix  - Open An Existing Database";
  dialog.Filter = u"Vellumix Database files (vxm)|*.vxm";
  dialog.FilterIndex = 1;
  // The hook is optional. When it is not set or returns nothing, the dialog starts in the data
  // folder.
  dialog.InitialFolder = Hooks.LastOpenDatabasePath ? Hooks.LastOpenDatabasePath() : WideString();
  if (dialog.InitialFolder.empty()) dialog.InitialFolder = UTF8Decode(Folders().DataFolder);
  WideString chosen;
  if (!Dialogs->AskOpenDatabaseFile(dialog, chosen) || chosen.empty()) return;
  // Remembered before the database is opened, so the folder is kept even if opening fails or the
  // chosen file is already open.
  if (Hooks.SetLastOpenDatabasePath) Hooks.SetLastOpenDatabasePath(UTF8Decode(ExtractFilePath(UTF8Encode(chosen))));

  const WideString openFile = UTF8Decode(VxOrg().GetDatabaseFileName());
  // Choosing the open database again, in whatever letter case, does nothing. The test counts only
  // while a database is open, so a closed one can be opened again.
  if (FDatabaseOpen && WideCompareText(chosen, openFile) == 0) return;
  // The opening always runs, since it stands first in the condition; mail is checked only after it
  // succeeds.
  if (OpenDatabaseInPlace(chosen) && Settings.CheckMailAtOpen && LinkServices != nullptr)
    LinkServices->RunCommand("actStartCheckingMails");
}

namespace {
// The pointer lives inside a function and starts as null, so it can be set from another file's
// static initialization whatever the order. Returning a reference lets the caller assign to it.
void (*&FileExplorerLinksRefresh())() {
  static void (*refresh)() = nullptr;
  return refresh;
}
}  // namespace

// There is one slot: a later registration replaces the earlier one, and nullptr clears it.
void RegisterFileExplorerLinksRefresh(void (*Refresh)()) { FileExplorerLinksRefresh() = Refresh; }

void RefreshRegisteredFileExplorerLinks() {
  // Does nothing until a function is registered. The slot is read once, so the test and the call
  // use the same pointer.
  if (void (*refresh)() = FileExplorerLinksRefresh()) refresh();
}
