/*
 * Builds the HTML of a contact's preview card. FillContactPreviewCard passes each template line on
 * with a callback to CardValue; Text works out the replacement from the table's current row, and
 * CardValue escapes it unless it consists of list rows, which are escaped while they are built.
 * The table is held by reference and read anew for each placeholder, so it must outlive the fields
 * object and stay on the same row until the card is filled.
 */
#include "sections/contacts/ContactPreviewCard.h"

#include <cmath>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "sections/contacts/ContactColumns.h"
#include "sections/contacts/ContactListRows.h"

namespace {

// Must run after the HTML escaping: the other way round, the "&" of "&#124;" would be escaped
// itself and the code would show as text.
WideString WithoutBars(const WideString& Escaped) {
  WideString out;
  out.reserve(Escaped.size());
  for (char16_t c : Escaped) {
    if (c == u'|')
      out += u"&#124;";
    else
      out += c;
  }
  return out;
}

WideString Attribute(const WideString& Text) { return WithoutBars(HtmlEscapeAttribute(Text)); }

// ValueCell has to bring its own closing "</td>"; only "</tr>" is added here.
WideString Row(const WideString& Label, const WideString& ValueCell) {
  return u"<tr><td width=120 bgcolor=\"BtnHighlight\"><DIV align=right>" + ContactCardText(Label) +
         u"</DIV></td><td bgcolor=\"Window\">" + ValueCell + u"</tr>";
}

// The value goes in twice for the link kinds, escaped as an attribute for the target and as card
// text for what is shown. ExtraFields leaves the switch and gets plain text.
WideString ValueCell(const WideString& Value, TContactCardList Kind) {
  const WideString shown = ContactCardText(Value);
  switch (Kind) {
    case TContactCardList::TelephoneNumbers:
      return u"<a href=\"dial://" + Attribute(Value) + u"\">" + shown + u"</a></td>";
    case TContactCardList::URLs: return u"<a href=\"" + Attribute(Value) + u"\">" + shown + u"</a></td>";
    case TContactCardList::EmailAddresses:
      return u"<a href=\"mailto:" + Attribute(Value) + u"\">" + shown + u"</a></td>";
    case TContactCardList::ExtraFields: break;
  }
  return shown + u"</td>";
}

struct TCardListColumn {
  const char16_t* Name;
  const char* Column;
  TContactCardList Kind;
};
constexpr TCardListColumn CardListColumns[] = {
    {u"TelephoneNumbers", "TelephoneNumbers", TContactCardList::TelephoneNumbers},
    {u"URLs", "URLs", TContactCardList::URLs},
    {u"EmailAddresses", "EmailAddresses", TContactCardList::EmailAddresses},
    {u"ExtraFields", "ExtraFields", TContactCardList::ExtraFields},
};

// Text and CardValue both ask here, so they agree on which names give ready markup; nullptr means
// the name is not a list.
const TCardListColumn* ListColumnOf(const WideString& Name) {
  for (const TCardListColumn& list : CardListColumns)
    if (Name == list.Name) return &list;
  return nullptr;
}

}  // namespace

WideString ContactCardText(const WideString& Text) { return WithoutBars(HtmlEscapeCardText(Text)); }

WideString ContactCardListRows(const WideString& List, TContactCardList Kind) {
  WideString rows;
  std::size_t start = 0;
  // A list that ends in a break gets one more pass with start at its size; the line is then empty,
  // gives no row and ends the loop.
  while (start <= List.size()) {
    std::size_t end = List.find_first_of(u"\r\n", start);
    if (end == WideString::npos) end = List.size();
    const WideString line = List.substr(start, end - start);
    const std::size_t tab = line.find(u'\t');
    // Only the first TAB splits, and both sides need a character: "Home", TAB and nothing more has
    // tab 4 and size 5, and 5 < 5 fails.
    if (tab != WideString::npos && tab > 0 && tab + 1 < line.size())
      rows += Row(line.substr(0, tab), ValueCell(line.substr(tab + 1), Kind));
    if (end == List.size()) break;
    // CR LF counts as one break: with CR at 3 and LF at 4 the next line starts at 5.
    start = end + (List[end] == u'\r' && end + 1 < List.size() && List[end + 1] == u'\n' ? 2 : 1);
  }
  if (rows.empty() && Kind == TContactCardList::ExtraFields) rows = Row(u" ", ValueCell(u" ", Kind));
  return rows;
}

WideString ContactCardDueText(TDateTime Date, TDateTime Today) {
  if (Date <= 1) return WideString();
  // The time of day is cut off so that the difference below counts whole days.
  const TDateTime day = std::floor(Today);
  Word year = 0, month = 0, dayOfMonth = 0;
  DecodeDate(day, year, month, dayOfMonth);
  const TDateTime due = ContactDateInYear(year, Date);
  // Negative once the day has passed this year: a date of 8 March seen on 10 March gives -2.
  return ContactDueText(static_cast<Integer>(std::floor(due) - day));
}

// A missing column gives 0, which the callers treat as no date, since they want a value above 1.
TDateTime TContactPreviewFields::Date(const char* Column) const {
  return FRow.FieldExists(Column) ? ContactDateFromColumn(FRow.GetDateTime(Column)) : 0;
}

WideString TContactPreviewFields::Text(const WideString& Name) const {
  const TDateTime today = std::floor(FToday);
  auto dated = [](TDateTime D, auto Make) { return D > 1 ? Make(D) : WideString(); };
  if (Name == u"Age")
    return dated(Date("Birthday"), [today](TDateTime D) { return UTF8Decode(AgeTextBetween(D, today)); });
  if (Name == u"Zodiac") return dated(Date("Birthday"), [](TDateTime D) { return UTF8Decode(ZodiacSign(D)); });
  if (Name == u"BirthdayDue") return ContactCardDueText(Date("Birthday"), today);
  if (Name == u"AnniversaryAge")
    return dated(Date("Anniversary"), [today](TDateTime D) { return UTF8Decode(AgeTextBetween(D, today)); });
  if (Name == u"AnniversaryType")
    return dated(Date("Anniversary"), [today](TDateTime D) { return UTF8Decode(AnniversaryTextBetween(D, today)); });
  if (Name == u"AnniversaryDue") return ContactCardDueText(Date("Anniversary"), today);
  // A missing list column is read as an empty list, so ExtraFields still shows its blank row and
  // the other lists show nothing.
  if (const TCardListColumn* list = ListColumnOf(Name))
    return ContactCardListRows(FRow.FieldExists(list->Column) ? FRow.GetWideMemo(list->Column) : WideString(),
                               list->Kind);
  const AnsiString column = UTF8Encode(Name);
  if (Name.empty() || !FRow.FieldExists(column)) return u"Unknown Field:" + Name;
  switch (FRow.GetFieldDataType(column)) {
    case ftDate:
    case ftTime:
    case ftDateTime: {
      const TDateTime value = FRow.GetDateTime(column);
      return value > 1 ? UTF8Decode(DateTimeToShortText(value)) : WideString();
    }
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo: return FRow.GetWideMemo(column);
    default: return FRow.GetWideString(column);
  }
}

TPreviewCardValue TContactPreviewFields::CardValue(const WideString& Name) const {
  const WideString text = Text(Name);
  // Escaping the rows again would show their tags as text.
  if (ListColumnOf(Name) != nullptr) return {text, true};
  return {ContactCardText(text), true};
}

WideString FillContactPreviewCard(const std::vector<WideString>& Lines, const TContactPreviewFields& Fields) {
  WideString html;
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    if (i > 0) html += u"\r\n";
    html += TPreviewCardTemplate::FillLine(Lines[i], [&Fields](const WideString& Name) { return Fields.CardValue(Name); });
  }
  return html;
}
