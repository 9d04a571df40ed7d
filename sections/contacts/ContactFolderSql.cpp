/*
 * Builds the SELECT for the contacts list from the folder choice and the alphabet tab. Text()
 * appends the folder condition first, then the tab's, then the sort order. JumpIndex is a position
 * in ContactJumpTabCaptions(), so the captions serve both as tab texts and as search prefixes.
 */
#include "sections/contacts/ContactFolderSql.h"

#include "platform/rtl/Numbers.h"

namespace {

WideString SqlNumber(Int64 Value) { return UTF8Decode(IntToStr(Value)); }

// A string literal of the engine.
WideString Pattern(const WideString& Text) { return u"\"" + Text + u"\""; }

}  // namespace

const std::vector<WideString>& ContactJumpTabCaptions() {
  static const std::vector<WideString> captions = [] {
    // The order fixes the meaning of JumpIndex: A to Z take 2 to 27 and the Cyrillic letters 28 to
    // 56. Inserting a caption shifts all those after it.
    std::vector<WideString> c = {u"ALL", u"123"};
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) c.push_back(WideString(1, letter));
    for (const char16_t* letter : {u"А", u"Б", u"В", u"Г", u"Д", u"Е", u"Ж", u"З", u"И", u"Й", u"К", u"Л", u"М", u"Н", u"О",
                                   u"П", u"Р", u"С", u"Т", u"У", u"Ф", u"Х", u"Ц", u"Ч", u"Ш", u"Щ", u"Ь", u"Ю", u"Я"})
      c.push_back(letter);
    return c;
  }();
  return captions;
}

WideString TContactFolderSql::Text() const {
  WideString sql = u"SELECT * FROM Contacts ";
  const std::vector<WideString>& tabs = ContactJumpTabCaptions();
  // Index 0 and any index out of range add no condition, so tabs is never read past its end.
  const bool letter = JumpIndex >= 2 && JumpIndex < static_cast<Integer>(tabs.size());
  // The tab filter opens the WHERE clause of the top folder and joins the
  // folder's with AND.
  auto tabFilter = [&](const char16_t* Join) {
    if (JumpIndex == 1) {
      sql += WideString(Join) + u" ( FileAs LIKE " + Pattern(u"0%") + u" OR ";
      // The bracket opened before digit 0 closes after 9, keeping the ORs together when the folder
      // condition precedes them with AND.
      for (char16_t digit = u'1'; digit <= u'9'; ++digit)
        sql += u"      FileAs LIKE " + Pattern(WideString(1, digit) + u"%") + (digit < u'9' ? u" OR " : u" ) ");
    } else if (letter) {
      sql += WideString(Join) + u" (FileAs LIKE " + Pattern(tabs[static_cast<std::size_t>(JumpIndex)] + u"%") + u") ";
    }
  };
  if (TopFolder) {
    tabFilter(u"where");
  } else {
    if (SelectedFolderIds.size() <= 1) {
      sql += u"WHERE (Folder=" + Pattern(SqlNumber(FolderId)) + u") ";
    } else {
      sql += u"WHERE (Folder IN (" + SqlNumber(FolderId);
      // FolderId already takes one place, so at most 999 selected ids follow.
      std::size_t count = 1;
      for (const Integer id : SelectedFolderIds) {
        if (count >= MaxFolderIds) break;
        sql += u"," + SqlNumber(id);
        ++count;
      }
      sql += u")) ";
    }
    tabFilter(u"AND");
  }
  sql += u"ORDER BY FileAs;";
  return sql;
}
