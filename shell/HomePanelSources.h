// Where the home page's flagged and recent panels read their items: one row
// per section code with its table, columns, order, link template and date,
// and the texts and links the panels build from a row read.
#pragma once

#include <vector>

#include "platform/rtl/Strings.h"

struct THomePanelSource {
  Integer Code = 0;
  const char* Table = "";
  // The flag column (flag1, FlagId or flag01).
  const char* FlagColumn = "flag1";
  // Rows of the Folders table are told apart by FolderType = Code.
  bool ByFolderType = false;
  // Flagged panels: the order (newest first) and the date shown.
  const char* FlaggedOrder = "CreationDate";
  const char* FlaggedDate = "CreationDate";
  // Recent panels: the columns read, the date column (bounded by the
  // parameters, and ordered newest first), and whether the lower bound 60
  // days back applies too.
  const char* RecentColumns = "";
  const char* RecentDate = "CreationDate";
  const char* RecentOrder = "CreationDate";
  bool RecentFromDate90 = false;
  // The panel's title icon (ImageListSectionsLarge).
  Integer TitleIcon = 0;
};

// The twelve sources; nullptr for any other code.
const THomePanelSource* FindHomePanelSource(Integer Code);
const std::vector<THomePanelSource>& HomePanelSources();

// One row as the panels use it.
struct THomePanelRow {
  Integer Id = 0;
  Integer Folder = 0;
  WideString Text;
  WideString Address;
  WideString ResourceID;
  TDateTime Date = 0;
  // The date some links carry (a journal's CreationDate, an event's start).
  TDateTime LinkDate = 0;
  Integer Flag = 0;
  // Tasks.
  bool Done = false;
  Integer FontColor = 0;
  Integer BackColor = 0;
  // Messages.
  Integer MailType = 0;
  Cardinal HasReadMU = 0;
  bool HasRepliedTo = false;
};

// The item link of a row of the source's code ("journal://~JournalDate~@~id~"
// and the others); empty for an unknown code.
AnsiString HomePanelLink(Integer Code, const THomePanelRow& Row);

// The statements: the flagged rows of marker F (F and the code written as
// quoted numbers) and the recent rows (parameters :date99 and :date90; the
// mail options as given).
WideString HomeFlaggedSQL(const THomePanelSource& Source, Integer FlagId);
WideString HomeRecentSQL(const THomePanelSource& Source, Integer MailFolderId, Integer MailTypeOption);

// A task's due text for the day difference (due day - today); the tasks due
// panel writes its day words capitalised.
WideString HomeTaskDueText(Integer Days, bool Capitalised = false);
// The mail icon of ImageListSmall for a message.
Integer HomeMailIcon(Integer MailType, bool Read, bool RepliedTo);
// "Flagged " + caption with its count prefix, and the recent panels' title.
WideString HomeFlaggedTitle(const WideString& Caption, Integer Count);
WideString HomeRecentTitle(Integer Code, const WideString& Caption, Integer Count);
WideString HomeJotletsTitle(Integer Count);

// Whether an address line links: web addresses and mail addresses (also a
// sender written "Name <address>"); any other text is shown plain.
bool HomeAddressIsLink(const WideString& Address);
