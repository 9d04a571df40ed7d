// The rows of the messages section's list: the record each list node
// carries, the texts its eleven columns show, the group each row falls in,
// the order of the columns' sorting and the query that loads a folder.
// Window-free: the section window looks names up and caches them in the
// rows before it asks for texts.
#pragma once

#include <vector>

#include "datamodule/NavigationTree.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class TcgCellObject;

// The list's columns.
enum TMailListColumn : Integer {
  mlcFlag = 0, mlcPriority, mlcAttachments, mlcSubject, mlcFrom, mlcSent, mlcReceived, mlcAge, mlcTo, mlcSize,
  mlcFolder
};
inline constexpr Integer MailListColumnCount = 11;
// The Id of a group row.
inline constexpr Integer MailGroupRowId = -2;
// The card colour that stands for "none".
inline constexpr Integer MailNoRowColor = 0x1FFFFFFF;

class TMailListRow : public TListNodeRecord {
public:
  Integer ListItemId() const override { return Id; }

  TcgCellObject* Card = nullptr;
  Integer Mark = 0;
  WideString FolderName;
  bool FolderNameLoaded = false;
  WideString FlagName;
  Integer FlagId = 0;
  bool FlagNameLoaded = false;
  Integer FlagImage = -1;
  Integer Id = 0;
  Integer FolderId = 0;
  WideString EntryId;
  WideString SentFrom;
  WideString SentTo;
  // Lower case.
  WideString RawSentFrom;
  WideString RawSentTo;
  WideString Subject;
  WideString SubjectKey;
  TDateTime SentDate = 0;
  TDateTime ReceivedDate = 0;
  Integer Size = 0;
  Integer Priority = 2;
  bool IsKnownContact = false;
  bool KnownContactChecked = false;
  bool HasAttachments = false;
  bool HasRepliedTo = false;
  bool HasRead = false;
  Cardinal HasReadMU = 0;
  Integer BodyId = 0;
  Integer RowColor = 0;
  Integer MailType = 0;
  bool Whitelisted = false;
  bool WhitelistChecked = false;
  bool Blacklisted = false;
  bool BlacklistChecked = false;
  WideString Excerpt;

  bool IsGroup() const noexcept { return Id == MailGroupRowId; }
  // Read in mail group Group (bit Group of HasReadMU).
  bool ReadBy(Integer Group) const noexcept { return Group >= 0 && Group < 32 && (HasReadMU >> Group & 1u) != 0; }
};

// The subject without a short prefix: when the first ":" stands at
// position 1 to 4, everything up to and including it goes; then trimmed.
WideString SubjectKey(const WideString& Subject);
// "n b", "n kb", "n MB", "n GB" by the size's range; empty for a negative
// size.
WideString FormatMessageSize(Integer Bytes);
// "Lowest", "Low", "", "High", "Highest" for priorities 0 to 4; empty for
// others.
WideString MailPriorityText(Integer Priority);
// The sender or recipient column by "MailListShowAddType": 0 the name part
// of the stored text (the raw address when it has none), 1 the raw address,
// 2 the stored text as it is.
WideString MailAddressText(const WideString& Stored, const WideString& Raw, Integer ShowAddType);
// A date column: with TimeOnly (grouped by that column) or OnlyTimeIfToday
// and a date of Today the time alone, else "ddddd" and, unless midnight,
// " t". Empty for a date not after 1.
WideString MailDateText(TDateTime Value, bool TimeOnly, bool OnlyTimeIfToday, TDateTime Today);
// The age of the sent date at Now: whole days, hours and minutes, each
// only when above 0.
WideString MailAgeText(TDateTime Sent, TDateTime Now);

// What the texts of a row depend on besides the row.
struct TMailListView {
  Integer GroupColumn = -1;
  Integer ShowAddType = 0;
  bool OnlyTimeIfToday = true;
  bool Printing = false;
  bool ShowKnownContactIcon = false;
  TDateTime Today = 0;
  TDateTime Now = 0;
};

// The text a group row shows for its group column (its folder and flag
// names looked up before).
WideString MailGroupText(const TMailListRow& Row, Integer Column, const TMailListView& View);
// The normal text of a message row's cell (folder and flag names, and the
// contact test while printing, looked up before).
WideString MailCellText(const TMailListRow& Row, Integer Column, const TMailListView& View);
// The static text of a group row: its number of messages and " message  "
// or " messages  ".
WideString MailGroupCountText(Cardinal Children);
// The group row made for a message row: Id -2 and the row's value in the
// field of the column.
TMailListRow MailGroupRowFor(const TMailListRow& Row, Integer Column);
// Ascending order of A against B in the column (negative: A first); flag
// and folder names must be looked up before.
Integer CompareMailRows(const TMailListRow& A, const TMailListRow& B, Integer Column);

// The state image of a message row in columns 1 to 3 (-1 for none), read
// in mail group Group.
Integer MailStateImage(const TMailListRow& Row, Integer Column, Integer Group);
// The sender icon from the three tests, each counted only while its
// command is checked: contact 188, whitelisted 246, blacklisted 243,
// contact and whitelisted 244, contact and blacklisted 245; -1 for none.
Integer MailSenderImage(bool Contact, bool Whitelisted, bool Blacklisted);

// Whether a message read in the group passes the read-state filters.
bool PassesReadFilter(Cardinal HasReadMU, Integer Group, bool ShowUnread, bool ShowRead);

// The start and end of a date filter tab 1 to 7 around Today (weeks from
// Monday, ends of day at 23:59:59.999); false for tab 0 and others.
bool MailFilterRange(Integer Tab, TDateTime Today, TDateTime& Start, TDateTime& End);

// What the loading query of a folder depends on.
struct TMailListQuery {
  bool Root = false;
  Integer FolderId = 0;
  // The ids of the selected tree nodes in tree order (more than one: IN).
  std::vector<Integer> SelectedIds;
  bool IgnoreDeleted = true;
  bool IgnoreJunk = true;
  Integer DeletedFolderId = 0;
  Integer JunkFolderId = 0;
  Integer FilterTab = 0;
  AnsiString FilterDateField = "EmailRecdDate";
  TDateTime Today = 0;
};
WideString MailListSQL(const TMailListQuery& Query);
