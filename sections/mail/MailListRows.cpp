/*
 * Works out what the message list shows and in what order: cell and group texts, image numbers,
 * row comparison, the filter's date range and the SELECT that fetches the rows. The functions keep
 * no state between calls; the current day and time come in as arguments or in the view. For
 * grouping, MailGroupRowFor copies the fields of one column into a header row, and MailGroupText
 * and CompareMailRows read those same fields, so a new column needs a matching case in all three.
 */
#include "sections/mail/MailListRows.h"

#include <cmath>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"

namespace {

WideString Num(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

WideString Quoted(const WideString& Text) { return u"\"" + Text + u"\""; }

// Keeps the sign of a date difference. Converting the difference itself to Integer would cut 0.25,
// which is six hours, down to 0 and make the dates look equal.
Integer Sign(double Value) { return Value < 0 ? -1 : Value > 0 ? 1 : 0; }

// The whole part of a TDateTime is the day and the fraction the time, so floor drops any time
// before the last millisecond of the day is added.
TDateTime EndOfDay(TDateTime Day) { return std::floor(Day) + EncodeTime(23, 59, 59, 999); }

bool SameDay(TDateTime A, TDateTime B) { return std::floor(A) == std::floor(B); }

}  // namespace

// Cuts one short prefix, so that a reply gets the same key as its original: in "Re: Lunch" the
// colon is at 3, three characters go and Trim leaves "Lunch". "Re: Re: Lunch" loses only the first
// prefix, and a colon at position 5 or later, as in "Notes: Lunch", is left alone.
WideString SubjectKey(const WideString& Subject) {
  const Integer colon = Pos(u":", Subject);
  WideString key = Subject;
  if (colon >= 1 && colon <= 4) Delete(key, 1, colon);
  return Trim(key);
}

// The divisions drop the remainder, so 1536 bytes read "1 kb" and 1048575 read "1023 kb". A
// negative size gives an empty text.
WideString FormatMessageSize(Integer Bytes) {
  if (Bytes < 0) return WideString();
  if (Bytes < 1024) return Num(Bytes) + u" b";
  if (Bytes < 1048576) return Num(Bytes / 1024) + u" kb";
  if (Bytes < 1073741824) return Num(Bytes / 1048576) + u" MB";
  return Num(Bytes / 1048576 / 1024) + u" GB";
}

// Priority 2 and unknown values have no text, so the cell stays blank.
WideString MailPriorityText(Integer Priority) {
  switch (Priority) {
    case 0: return u"Lowest";
    case 1: return u"Low";
    case 3: return u"High";
    case 4: return u"Highest";
    default: return WideString();
  }
}

WideString MailAddressText(const WideString& Stored, const WideString& Raw, Integer ShowAddType) {
  switch (ShowAddType) {
    case 1: return Raw;
    case 2: return Stored;
    default: {
      WideString name, address;
      SplitNameAndAddress(Stored, name, address);
      // The name alone is shown when the stored text has one; otherwise the raw address keeps the
      // cell from being empty.
      return name.empty() ? Raw : name;
    }
  }
}

WideString MailDateText(TDateTime Value, bool TimeOnly, bool OnlyTimeIfToday, TDateTime Today) {
  // Values up to 1 fall at the very start of the TDateTime calendar and are taken as "no date".
  if (Value <= 1) return WideString();
  if (TimeOnly || (OnlyTimeIfToday && SameDay(Value, Today))) return UTF8Decode(FormatDateTime("t", Value));
  // A time of exactly midnight is left out and the date stands alone. This is tested after the
  // time-only case, which shows midnight as a time.
  const bool midnight = Frac(Value) == 0;
  return UTF8Decode(FormatDateTime(midnight ? "ddddd" : "ddddd t", Value));
}

WideString MailAgeText(TDateTime Sent, TDateTime Now) { return UTF8Decode(DurationText(Sent, Now)); }

WideString MailGroupText(const TMailListRow& Row, Integer Column, const TMailListView& View) {
  switch (Column) {
    case mlcFlag: return Row.FlagName;
    case mlcPriority: return MailPriorityText(Row.Priority);
    case mlcAttachments: return Row.HasAttachments ? u"Contains File Attachments" : u"No File Attachments";
    case mlcSubject: return Row.SubjectKey;
    case mlcFrom: return Row.RawSentFrom;
    case mlcSent:
    case mlcReceived: {
      const TDateTime date = Column == mlcSent ? Row.SentDate : Row.ReceivedDate;
      // The long date has no time in it, so all messages of one day get the same group text.
      return date > 1 ? UTF8Decode(FormatDateTime("dddddd", date)) : WideString();
    }
    case mlcAge: return MailAgeText(Row.SentDate, View.Now);
    case mlcTo: return Row.RawSentTo;
    case mlcSize: return FormatMessageSize(Row.Size);
    case mlcFolder: return Row.FolderName;
    default: return WideString();
  }
}

WideString MailCellText(const TMailListRow& Row, Integer Column, const TMailListView& View) {
  // A group row has text in the grouped column alone, and its other cells stay blank.
  if (Row.IsGroup()) return Column == View.GroupColumn ? MailGroupText(Row, Column, View) : WideString();
  // In the grouped column a message row leaves out what its header already says, such as flag,
  // sender or folder. Dates keep their time, as the header gives just the day, while subject,
  // priority, attachments and size are shown as usual.
  const bool grouped = Column == View.GroupColumn;
  switch (Column) {
    case mlcFlag: return grouped ? WideString() : Row.FlagName;
    case mlcPriority: return MailPriorityText(Row.Priority);
    case mlcAttachments:
      return Row.HasAttachments ? (View.Printing ? u"Att." : u"Contains Attachments") : WideString();
    case mlcSubject: return Row.Subject;
    case mlcFrom: {
      if (grouped) return WideString();
      const WideString text = MailAddressText(Row.SentFrom, Row.RawSentFrom, View.ShowAddType);
      // On paper the "* " marks a known contact, provided the icon setting is on. The whole &&
      // chain is the condition of the ?: here.
      return View.Printing && View.ShowKnownContactIcon && Row.IsKnownContact ? u"* " + text : text;
    }
    case mlcSent:
    case mlcReceived:
      return MailDateText(Column == mlcSent ? Row.SentDate : Row.ReceivedDate, grouped, View.OnlyTimeIfToday,
                          View.Today);
    case mlcAge: return grouped ? WideString() : MailAgeText(Row.SentDate, View.Now);
    case mlcTo: return grouped ? WideString() : MailAddressText(Row.SentTo, Row.RawSentTo, View.ShowAddType);
    case mlcSize: return FormatMessageSize(Row.Size);
    case mlcFolder: return grouped ? WideString() : Row.FolderName;
    default: return WideString();
  }
}

WideString MailGroupCountText(Cardinal Children) {
  return Num(Children) + (Children == 1 ? u" message  " : u" messages  ");
}

// Copies just the fields behind the grouped column and leaves the rest at their defaults. Sent and
// age share SentDate, because the age is worked out from it.
TMailListRow MailGroupRowFor(const TMailListRow& Row, Integer Column) {
  TMailListRow group;
  group.Id = MailGroupRowId;
  switch (Column) {
    case mlcFlag:
      group.FlagId = Row.FlagId;
      group.FlagName = Row.FlagName;
      group.FlagNameLoaded = Row.FlagNameLoaded;
      group.FlagImage = Row.FlagImage;
      break;
    case mlcPriority: group.Priority = Row.Priority; break;
    case mlcAttachments: group.HasAttachments = Row.HasAttachments; break;
    case mlcSubject: group.SubjectKey = Row.SubjectKey; break;
    case mlcFrom: group.RawSentFrom = Row.RawSentFrom; break;
    case mlcSent:
    case mlcAge: group.SentDate = Row.SentDate; break;
    case mlcReceived: group.ReceivedDate = Row.ReceivedDate; break;
    case mlcTo: group.RawSentTo = Row.RawSentTo; break;
    case mlcSize: group.Size = Row.Size; break;
    case mlcFolder:
      group.FolderId = Row.FolderId;
      group.FolderName = Row.FolderName;
      group.FolderNameLoaded = Row.FolderNameLoaded;
      break;
    default: break;
  }
  return group;
}

// Gives a negative, zero or positive result for A before, equal to or after B. Subjects are
// compared by key, which puts replies beside their original. Age compares the sent dates, so
// ascending order begins with the oldest message. An unknown column makes all rows equal.
Integer CompareMailRows(const TMailListRow& A, const TMailListRow& B, Integer Column) {
  switch (Column) {
    case mlcFlag: return WideCompareText(A.FlagName, B.FlagName);
    case mlcSubject: return WideCompareText(A.SubjectKey, B.SubjectKey);
    case mlcFrom: return WideCompareText(A.RawSentFrom, B.RawSentFrom);
    case mlcTo: return WideCompareText(A.RawSentTo, B.RawSentTo);
    case mlcFolder: return WideCompareText(A.FolderName, B.FolderName);
    case mlcPriority: return A.Priority < B.Priority ? -1 : A.Priority > B.Priority ? 1 : 0;
    case mlcSize: return A.Size < B.Size ? -1 : A.Size > B.Size ? 1 : 0;
    case mlcAttachments: return static_cast<Integer>(A.HasAttachments) - static_cast<Integer>(B.HasAttachments);
    case mlcSent:
    case mlcAge: return Sign(A.SentDate - B.SentDate);
    case mlcReceived: return Sign(A.ReceivedDate - B.ReceivedDate);
    default: return 0;
  }
}

// Returns -1 where the cell has no image. In the subject column the mail type decides first, and
// only the default case looks at the reply mark, which wins over read and unread.
Integer MailStateImage(const TMailListRow& Row, Integer Column, Integer Group) {
  switch (Column) {
    case mlcPriority:
      switch (Row.Priority) {
        case 0: return 507;
        case 1: return 506;
        case 3: return 504;
        case 4: return 505;
        default: return -1;
      }
    case mlcAttachments: return Row.HasAttachments ? 234 : -1;
    case mlcSubject: {
      const bool read = Row.ReadBy(Group);
      switch (Row.MailType) {
        case 1: return 247;
        case 2: return read ? 60 : 81;
        case 3: return read ? 535 : 536;
        default: return Row.HasRepliedTo ? 250 : read ? 249 : 248;
      }
    }
    default: return -1;
  }
}

// Later lines override earlier ones, so their order sets the rank. A contact on both lists passes
// through 188, 246, 243 and 244 and ends at 245: the blacklist wins.
Integer MailSenderImage(bool Contact, bool Whitelisted, bool Blacklisted) {
  Integer image = -1;
  if (Contact) image = 188;
  if (Whitelisted) image = 246;
  if (Blacklisted) image = 243;
  if (Contact && Whitelisted) image = 244;
  if (Contact && Blacklisted) image = 245;
  return image;
}

bool PassesReadFilter(Cardinal HasReadMU, Integer Group, bool ShowUnread, bool ShowRead) {
  // Each group has one bit in the mask: with HasReadMU 10 (binary 1010), group 3 has read the
  // message and group 2 has not. The range test keeps the shift within 32 bits, and a group
  // outside it counts as unread.
  const bool read = Group >= 0 && Group < 32 && (HasReadMU >> Group & 1u) != 0;
  return read ? ShowRead : ShowUnread;
}

// Both ends belong to the range. When the result is false there is no date filter, and Start and
// End are left untouched.
bool MailFilterRange(Integer Tab, TDateTime Today, TDateTime& Start, TDateTime& End) {
  const TDateTime day = std::floor(Today);
  switch (Tab) {
    case 1: Start = day; End = EndOfDay(day); return true;
    case 2: Start = day - 1; End = EndOfDay(day - 1); return true;
    case 3: {
      // DayOfWeek counts from Sunday (1); weeks begin on Monday.
      const Integer fromMonday = (DayOfWeek(day) + 5) % 7;
      // For a Wednesday DayOfWeek is 4, (4 + 5) % 7 is 2, and two days back is Monday. A Sunday
      // gives 6, so it closes the week and does not open a new one.
      Start = day - fromMonday;
      End = EndOfDay(Start + 6);
      return true;
    }
    case 4: {
      Word y = 0, m = 0, d = 0;
      DecodeDate(day, y, m, d);
      Start = EncodeDate(y, m, 1);
      End = EndOfDay(EncodeDate(y, m, DaysInAMonth(y, m)));
      return true;
    }
    case 5:
    case 6:
    case 7: {
      // The days are counted back from today, which is itself included.
      const Integer days = Tab == 5 ? 60 : Tab == 6 ? 90 : 120;
      Start = day - days;
      End = EndOfDay(day);
      return true;
    }
    default: return false;
  }
}

WideString MailListSQL(const TMailListQuery& Query) {
  WideString sql = u"SELECT EmailList.* FROM EmailList ";
  bool first = true;
  // The first condition opens with WHERE and later ones with AND, so any of them may be left out.
  // Each text must end with a space to keep the next word apart.
  auto condition = [&](const WideString& Text) {
    sql += (first ? u"WHERE " : u"AND ") + Text;
    first = false;
  };
  if (Query.Root) {
    if (Query.IgnoreDeleted) condition(u"(EmailList.FolderId<>" + Quoted(Num(Query.DeletedFolderId)) + u") ");
    if (Query.IgnoreJunk) condition(u"(EmailList.FolderId<>" + Quoted(Num(Query.JunkFolderId)) + u") ");
  } else if (Query.SelectedIds.size() <= 1) {
    condition(u"(EmailList.FolderId=" + Quoted(Num(Query.FolderId)) + u") ");
  } else {
    // The given folder first; the list holds at most 1000 ids.
    WideString ids = Num(Query.FolderId);
    // Starts at 1 because FolderId is in the list already, which leaves room for 999 selected ids.
    // If FolderId is among them it appears twice, which does not change what IN matches.
    std::size_t count = 1;
    for (const Integer id : Query.SelectedIds) {
      if (count >= 1000) break;
      ids += u"," + Num(id);
      ++count;
    }
    condition(u"(EmailList.FolderId IN (" + ids + u")) ");
  }
  TDateTime start = 0, end = 0;
  if (MailFilterRange(Query.FilterTab, Query.Today, start, end)) {
    // The field name goes into the statement as it is, so it must be a column of EmailList.
    const WideString field = u"EmailList." + UTF8Decode(Query.FilterDateField);
    condition(u"(" + field + u">=" + Quoted(UTF8Decode(DateTimeToStr(start))) + u") AND (" + field + u"<=" +
              Quoted(UTF8Decode(DateTimeToStr(end))) + u") ");
  }
  return sql + u";";
}
