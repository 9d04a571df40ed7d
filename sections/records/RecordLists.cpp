#include "sections/records/RecordLists.h"

#include <algorithm>
#include <cmath>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/Numbers.h"

const char16_t* const HiddenValueText = u"***************";

namespace {

WideString ListNumW(Int64 Value) { return UTF8Decode(IntToStr(Value)); }
AnsiString ListNumA(Int64 Value) { return IntToStr(Value); }

const std::vector<TRecordSectionTraits>& AllTraits() {
  static const std::vector<TRecordSectionTraits> traits = {
      {TRecordKind::Bookmarks, 10, "BookmarksForm", u"Vellumix  - Bookmarks", "Bookmarks", "Bookmarks", "Title",
       "Comments", 1100, 1101, 5100, u"URLs and Internet Bookmarks", 22, 23, 97, 38, 38, 31000, 135,
       "PanelBookmarksNav", "vstBookmarksTree", "SplitterBookmarks", "SplitterBookmarksDet", "PanelBookmarksDet",
       "PanelBookmarkCards", "vstBookmarksList", "tbBookmarksList", "BookmarkJumpBar", "rveBookmarksDet",
       "vstBookmarkLinks", "BookmarkGrid", {u"&Details", u"&Comments", u"All &Related Links", u"Bro&wser"},
       u"Bookmark Menu", u"BookmarksTreeExpandedNodes", u"Title"},
      {TRecordKind::Vault, 11, "PasswordsForm", u"Vellumix  - Passwords", "Passwords", "Vault", "Name", "Notes",
       1200, 1201, 5200, u"Vault", 24, 25, 101, 56, 56, 0, 200, "PanelPasswordsNav", "vstPasswordsTree",
       "SplitterPasswords", "SplitterPasswordsDet", "PanelPasswordsDet", "PanelPasswordCards", "vstPasswordsList",
       "tbPasswordsList", "PasswordJumpBar", "rvePasswordsDet", "vstPasswordLinks", "PasswordGrid",
       {u"&Details", u"&Comments"}, u"Passwords Menu", u"VaultTreeExpandedNodes", u"Description"},
      {TRecordKind::Resources, 13, "ResourcesForm", u"Vellumix  - Resources", "Resources", "Resources", "Caption",
       "Notes", 1500, 1501, 5500, u"Resources", 40, 41, 90, 0, 26, 71000, 200, "PanelResourcesNav",
       "vstResourcesTree", "SplitterResources", "SplitterResourcesDet", "PanelResourcesDet", "PanelResourceCards",
       "vstResourcesList", "tbResourcesList", "ResourceJumpBar", "rveResource", "vstResourceLinks", "ResourceGrid",
       {u"Resource &Details", u"&Comments", u"All &Related Links"}, u"Resource Menu",
       u"ResourcesTreeExpandedNodes", u"Title"},
  };
  return traits;
}

bool Shown(TDateTime Value) { return Value > 1; }

// The ANSI form of a text: its Latin-1 units, anything else '?'.
Integer FoldUnit(char16_t C) {
  Integer c = C < 0x100 ? static_cast<Integer>(C) : static_cast<Integer>('?');
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  return c;
}

template <typename T>
Integer Sign(T A, T B) {
  return A < B ? -1 : (B < A ? 1 : 0);
}

WideString Secret(const WideString& Value, bool Hide) { return Hide ? WideString(HiddenValueText) : Value; }

WideString GeneralNumber(double Value) { return UTF8Decode(FloatToStr(Value)); }

}  // namespace

const TRecordSectionTraits& RecordTraits(TRecordKind Kind) {
  return AllTraits()[static_cast<std::size_t>(Kind)];
}

std::vector<WideString> AlphabetTabCaptions() {
  std::vector<WideString> tabs = {u"ALL", u"123"};
  for (char16_t c = u'A'; c <= u'Z'; ++c) tabs.push_back(WideString(1, c));
  return tabs;
}

std::vector<Integer> FolderListIds(Integer FolderId, const std::vector<Integer>& SelectedIds) {
  std::vector<Integer> ids = {FolderId};
  if (SelectedIds.size() <= 1) return ids;
  for (Integer id : SelectedIds) {
    if (ids.size() >= 1000) break;
    ids.push_back(id);
  }
  return ids;
}

AnsiString RecordFolderListSQL(TRecordKind Kind, bool Top, const std::vector<Integer>& Ids, Integer AlphabetIndex,
                               const AnsiString& Letter) {
  const AnsiString title = RecordTraits(Kind).TitleColumn;
  AnsiString sql = Kind == TRecordKind::Vault ? AnsiString("SELECT * FROM Vault ")
                                              : AnsiString("SELECT * ") + "FROM " + RecordTraits(Kind).TableName + " ";
  auto digits = [&title](const AnsiString& Lead) {
    AnsiString text = Lead + " ( " + title + " LIKE \"0%\" OR ";
    for (char d = '1'; d <= '8'; ++d) text += AnsiString("      ") + title + " LIKE \"" + d + "%\" OR ";
    return text + "      " + title + " LIKE \"9%\" ) ";
  };
  auto letter = [&](const AnsiString& Lead) { return Lead + " (" + title + " LIKE \"" + Letter + "%\") "; };
  if (Top) {
    if (AlphabetIndex == 1) sql += digits("where");
    if (AlphabetIndex >= 2) sql += letter("where");
  } else {
    if (Ids.size() <= 1) {
      sql += "WHERE (FolderId=\"" + ListNumA(Ids.empty() ? 0 : Ids.front()) + "\") ";
    } else {
      AnsiString list;
      for (std::size_t i = 0; i < Ids.size(); ++i) list += (i == 0 ? "" : ",") + ListNumA(Ids[i]);
      sql += "WHERE (FolderId IN (" + list + ")) ";
    }
    if (AlphabetIndex == 1) sql += digits("AND");
    if (AlphabetIndex >= 2) sql += letter("AND");
  }
  if (Kind == TRecordKind::Bookmarks) sql += "ORDER BY Title";
  if (Kind == TRecordKind::Vault) sql += "ORDER BY Name";
  return sql + ";";
}

const std::vector<TRecordColumn>& RecordColumns(TRecordKind Kind) {
  static const std::vector<TRecordColumn> bookmarks = {
      {u"Flag Marker", u"flag1", 20, true},      {u"Title", u"Title", 150, true},
      {u"URL", u"URL", 150, true},               {u"Mail", u"Mail Address", 100, false},
      {u"Start Date", u"Start Date", 70, true},  {u"Last Visited", u"Last Visited", 70, true},
      {u"Last Checked", u"Last Checked", 70, false}, {u"Expiry Date", u"Expiry Date", 70, false},
      {u"Rating", u"Rating", 75, true},          {u"Status", u"Status", 75, true},
      {u"Visits", u"Visits", 50, true}};
  static const std::vector<TRecordColumn> vault = {
      {u"Flag Marker", u"flag1", 20, true},
      {u"Description", u"Description", 150, true},
      {u"Type", u"Type", 150, true},
      {u"Username / Reference", u"Username / Reference", 100, true},
      {u"Password", u"Password", 70, true},
      {u"Expiry Date", u"Expiry Date", 70, true},
      {u"Date Added", u"Date Added", 70, true},
      {u"Folder", u"Folder", 150, true},
      {u"Modified On", u"", 70, false},
      {u"Password 2", u"Password 2", 50, true}};
  static const std::vector<TRecordColumn> resources = {
      {u"Flag Marker", u"flag1", 20, true},       {u"Name", u"Name", 120, true},
      {u"URL", u"URL", 100, true},                {u"Mail", u"Mail Address", 100, false},
      {u"Start Date", u"Start Date", 70, true},   {u"Last Visit", u"Last Visit", 70, true},
      {u"Last Check", u"Last Check", 70, false},  {u"Expiry Date", u"Expiry Date", 70, false},
      {u"Rating", u"Rating", 65, true},           {u"Description", u"Description", 120, true},
      {u"Serial/Ref Number", u"Serial/Ref Number", 120, true}, {u"Location", u"Location", 100, true},
      {u"Contact", u"Contact", 100, true},        {u"Current Level", u"Current Level", 100, true},
      {u"Current Value", u"Current Value", 100, true}, {u"Type", u"Type", 100, false},
      {u"Category", u"Category", 100, false},     {u"Status", u"Status", 50, true},
      {u"Created On", u"", 50, true},             {u"Modified On", u"", 50, true}};
  switch (Kind) {
    case TRecordKind::Bookmarks: return bookmarks;
    case TRecordKind::Vault: return vault;
    default: return resources;
  }
}

WideString DueText(TDateTime Expiry, TDateTime Today) {
  const Int64 d = static_cast<Int64>(std::floor(Expiry)) - static_cast<Int64>(std::floor(Today));
  if (d == 0) return u" - Due today.";
  if (d == 1) return u" - Due tomorrow.";
  if (d >= 2) return u" - Due in " + ListNumW(d) + u" days.";
  if (d == -1) return u" - Due yesterday.";
  return u" - Overdue by " + ListNumW(-d) + u" days.";
}

WideString ShortDateText(TDateTime Value) { return Shown(Value) ? UTF8Decode(DateTimeToShortText(Value)) : WideString(); }

WideString VaultTypeText(Integer ItemType) {
  switch (ItemType) {
    case 0: return u"General";
    case 20: return u"ATM / CashCard";
    case 30: return u"Banking";
    case 40: return u"Credit Card";
    case 50: return u"Office/Business";
    case 60: return u"Software";
    case 70: return u"Website";
    default: return WideString();
  }
}

Integer VaultTypeImage(Integer ItemType) {
  switch (ItemType) {
    case 0: return 474;
    case 20: return 478;
    case 30: return 475;
    case 40: return 476;
    case 50: return 477;
    case 60: return 479;
    case 70: return 480;
    default: return -1;
  }
}

WideString ResourceStatusText(Integer Status) {
  switch (Status) {
    case 1: return u"Administrator";
    case 2: return u"Manager";
    case 3: return u"Sign-In";
    default: return WideString();
  }
}

WideString RecordCellText(TRecordKind Kind, const TRecordListRow& Row, Integer Column, const TRecordListView& View) {
  if (Column == 0) return Row.FlagName;
  auto expiry = [&] {
    return Shown(Row.ExpiryDate) ? ShortDateText(Row.ExpiryDate) + DueText(Row.ExpiryDate, View.Today) : WideString();
  };
  auto rating = [&] { return Row.Flag2 >= 0 ? ListNumW(Row.Flag2) + u"%" : WideString(); };
  switch (Kind) {
    case TRecordKind::Bookmarks:
      switch (Column) {
        case 1: return Row.Title;
        case 2: return Row.URL;
        case 3: return Row.Email;
        case 4: return ShortDateText(Row.SubmitDate);
        case 5: return ShortDateText(Row.LastVisit);
        case 6: return ShortDateText(Row.LastCheck);
        case 7: return expiry();
        case 8: return rating();
        case 9: return UTF8Decode(HttpStatusText(Row.Status)) + u" (" + ListNumW(Row.Status) + u")";
        case 10: return ListNumW(Row.Flag3);
        default: return WideString();
      }
    case TRecordKind::Vault:
      switch (Column) {
        case 1: return Row.Title;
        case 2: return VaultTypeText(Row.ItemType);
        case 3: return Secret(Row.UserName, View.HidePasswords);
        case 4: return Secret(Row.Password, View.HidePasswords);
        case 5: return ShortDateText(Row.ExpiryDate);
        case 6: return ShortDateText(Row.CreationDate);
        case 7: return Row.FolderName;
        case 8: return ShortDateText(Row.LastModificationTime);
        case 9: return Secret(Row.Password2, View.HidePasswords);
        default: return WideString();
      }
    case TRecordKind::Resources:
      switch (Column) {
        case 1: return Row.Title;
        case 2: return Row.URL;
        case 3: return Row.Email;
        case 4: return ShortDateText(Row.StartDate);
        case 5: return ShortDateText(Row.LastVisit);
        case 6: return ShortDateText(Row.LastCheck);
        case 7: return expiry();
        case 8: return rating();
        case 9: return Row.ShortDesc;
        case 10: return Row.SerialNum;
        case 11: return Row.Otherref1;
        case 12: return Row.ContactName;
        // No stored value feeds the level and the value columns: both 0.
        case 13: return u"0";
        case 14: return u"0";
        case 15: return Row.TypeName;
        case 16: return Row.CategoryName;
        case 17: return ResourceStatusText(Row.Status);
        case 18: return ShortDateText(Row.CreationDate);
        case 19: return ShortDateText(Row.LastModificationTime);
        default: return WideString();
      }
  }
  return WideString();
}

Integer CompareFoldedAnsi(const WideString& A, const WideString& B) {
  const std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Integer a = FoldUnit(A[i]);
    const Integer b = FoldUnit(B[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return Sign(A.size(), B.size());
}

Integer CompareRecordRows(TRecordKind Kind, const TRecordListRow& A, const TRecordListRow& B, Integer Column) {
  if (Column == 0) return CompareFoldedAnsi(A.FlagName, B.FlagName);
  auto text = [](const WideString& X, const WideString& Y) { return CompareFoldedAnsi(X, Y); };
  switch (Kind) {
    case TRecordKind::Bookmarks:
      switch (Column) {
        case 1: return text(A.Title, B.Title);
        case 2: return text(A.URL, B.URL);
        case 3: return text(A.Email, B.Email);
        case 4: return Sign(A.SubmitDate, B.SubmitDate);
        case 5: return Sign(A.LastVisit, B.LastVisit);
        case 6: return Sign(A.LastCheck, B.LastCheck);
        case 7: return Sign(A.ExpiryDate, B.ExpiryDate);
        case 8: return Sign(A.Flag2, B.Flag2);
        case 9: return Sign(A.Status, B.Status);
        case 10: return Sign(A.Flag3, B.Flag3);
        default: return 0;
      }
    case TRecordKind::Vault:
      switch (Column) {
        case 1: return text(A.Title, B.Title);
        case 2: return Sign(A.ItemType, B.ItemType);
        // The real values order the rows also while they show as stars.
        case 3: return text(A.UserName, B.UserName);
        case 4: return text(A.Password, B.Password);
        case 5: return Sign(A.ExpiryDate, B.ExpiryDate);
        case 6: return Sign(A.CreationDate, B.CreationDate);
        case 7: return text(A.FolderName, B.FolderName);
        case 8: return Sign(A.LastModificationTime, B.LastModificationTime);
        case 9: return text(A.Password2, B.Password2);
        default: return 0;
      }
    case TRecordKind::Resources:
      switch (Column) {
        case 1: return text(A.Title, B.Title);
        case 2: return text(A.URL, B.URL);
        case 3: return text(A.Email, B.Email);
        case 4: return Sign(A.StartDate, B.StartDate);
        case 5: return Sign(A.LastVisit, B.LastVisit);
        case 6: return Sign(A.LastCheck, B.LastCheck);
        case 7: return Sign(A.ExpiryDate, B.ExpiryDate);
        case 8: return Sign(A.Flag2, B.Flag2);
        case 9: return text(A.ShortDesc, B.ShortDesc);
        case 10: return text(A.SerialNum, B.SerialNum);
        case 11: return text(A.Otherref1, B.Otherref1);
        case 12: return text(A.ContactName, B.ContactName);
        case 15: return text(A.TypeName, B.TypeName);
        case 16: return text(A.CategoryName, B.CategoryName);
        case 17: return Sign(A.Status, B.Status);
        case 18: return Sign(A.CreationDate, B.CreationDate);
        case 19: return Sign(A.LastModificationTime, B.LastModificationTime);
        default: return 0;  // 13 and 14 are 0 on every row
      }
  }
  return 0;
}

Integer RatingColorBand(Integer Rating) {
  if (Rating < 0 || Rating > 100) return -1;
  return std::min(Rating / 10, 9);
}

TRect RatingBarRect(const TRect& Cell, Integer Rating) {
  const Integer width = Cell.Right - Cell.Left;
  const Integer bar = static_cast<Integer>(std::trunc(Rating / 100.0 * width));
  return TRect{Cell.Left + 2, Cell.Top + 2, Cell.Left + bar - 2, Cell.Bottom - 2};
}

std::vector<TRecordCardLine> RecordCardLines(TRecordKind Kind, const TRecordListRow& Row, bool HidePasswords,
                                             bool FromTable) {
  std::vector<TRecordCardLine> lines;
  auto text = [&lines](Integer Key, Integer LineKind, const char* Name, const WideString& Text) {
    lines.push_back({Key, LineKind, Name, Text, TCardLineColour::Text, -1, 0});
  };
  auto link = [&lines](Integer Key, const char* Name, const WideString& Text, Integer Image, Integer Size) {
    lines.push_back({Key, 1, Name, Text, TCardLineColour::Link, Image, Size});
  };
  switch (Kind) {
    case TRecordKind::Bookmarks:
      if (Shown(Row.LastVisit))
        text(1, 0, "v", u"Last visit  " + UTF8Decode(FormatDateTime("t, dddd d mmmm yyyy", Row.LastVisit)));
      if (Row.Flag3 >= 1) text(2, 0, "c", ListNumW(Row.Flag3) + (Row.Flag3 == 1 ? u" visit" : u" visits"));
      link(3, "URL", Row.URL, 180, FromTable ? 9 : 0);
      text(4, 0, "dummy", u" ");
      lines.back().FontSize = 5;
      break;
    case TRecordKind::Resources:
      text(0, 0, "Desc", Row.ShortDesc);
      text(1, 0, "SerialNum", Row.SerialNum);
      text(2, 0, "Contact", Row.ContactName);
      text(3, 2, "Location", Row.Otherref1);
      if (Row.Customvalue4 != 0) text(4, 2, "Cost", u"Cost: " + GeneralNumber(Row.Customvalue4));
      if (Row.ProdSize != 0) text(5, 2, "Size", u"Size: " + Trim(GeneralNumber(Row.ProdSize) + u" " + Row.ProdSizeDesc));
      link(6, "Email", Row.Email, 182, 9);
      link(7, "URL", Row.URL, 180, 9);
      break;
    case TRecordKind::Vault: {
      Integer key = 0;
      auto secret = [&](const char* Name, const WideString& Value) {
        if (Value.empty()) return;
        text(key++, 0, Name, Secret(Value, HidePasswords));
      };
      auto web = [&] {
        if (!Row.Web.empty()) link(key++, "Web", Row.Web, 180, 9);
        if (!Row.VaultEmail.empty()) link(key++, "Email", Row.VaultEmail, 182, 9);
      };
      switch (Row.ItemType) {
        case 0:
          secret("UserName", Row.UserName);
          secret("Password", Row.Password);
          secret("Password 2", Row.Password2);
          break;
        case 20: web(); break;
        case 30:
          secret("PIN", Row.UserName);
          secret("Card id", Row.Password);
          web();
          break;
        case 40:
          secret("Card Num", Row.UserName);
          secret("Sec Code", Row.Password);
          web();
          break;
        case 50:
          secret("Code num", Row.UserName);
          secret("Serial num", Row.Password);
          secret("Pers code", Row.Password2);
          break;
        case 60:
        case 70:
          secret("UserName", Row.UserName);
          secret("Password", Row.Password);
          web();
          break;
        default: break;
      }
      break;
    }
  }
  return lines;
}
