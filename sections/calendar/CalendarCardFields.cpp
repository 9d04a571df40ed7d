/*
 * Works out the value a calendar card shows for a field name, given the row of a task, contact or
 * finance entry. Contact and Finance first test for names that need computing, a lookup or another
 * column, and hand the remaining names to CardColumnValue; Task and Column forward at once. Values
 * built here as HTML are returned with a second member of true and have their parts escaped
 * already, while plain texts leave that member out. Columns are tested with HasColumn before they
 * are read here, so a row may lack some of them.
 */
#include "sections/calendar/CalendarCardFields.h"

#include <cmath>

#include "datamodule/utils/vx_utils.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Unicode.h"
#include "sections/calendar/TaskCard.h"

namespace {

WideString CcfWide(const AnsiString& Text) { return UTF8Decode(Text); }

// A missing column gives 0, which CcfDated treats as a date that is not set.
TDateTime CcfDate(const TEventCardRow& Row, const char* Column) {
  return Row.HasColumn(Column) ? Row.DateTime(Column) : 0;
}

// A contact's date field: empty unless the date is set.
template <class TMake>
TPreviewCardValue CcfDated(TDateTime Date, TMake Make) {
  // Day numbers up to 1 count as not set, and Make is not called for them, so no age or due text
  // is worked out from an empty date.
  return {Date > 1 ? Make(Date) : WideString()};
}

// Label is plain text and is escaped here. ValueCell is markup: the caller escapes its text and
// must end it with the closing td tag, which this row does not add.
WideString CcfRow(const WideString& Label, const WideString& ValueCell) {
  return u"<tr><td width=120 bgcolor=\"3dLight\"><DIV align=right>" + HtmlEscapeCardText(Label) +
         u"</DIV></td><td bgcolor=\"Window\">" + ValueCell + u"</tr>";
}

// Name is both the field name asked for and the column holding the list. An empty Href differs
// from nullptr: it still makes a link, with the bare value as its target.
struct TCcfList {
  const char16_t* Name;
  const char16_t* Href;  // nullptr: bare values
  bool BlankRow;
};
constexpr TCcfList CcfLists[] = {
    {u"TelephoneNumbers", u"dial://", false},
    {u"URLs", u"", false},
    {u"EmailAddresses", u"mailto:", false},
    {u"ExtraFields", nullptr, true},
};

// Ids of 0 or less, a missing id column and an unset Lookup all give an empty name without a
// lookup.
WideString CcfName(const TEventCardRow& Row, const TCardLookup& Lookup, const AnsiString& IdColumn,
                   const AnsiString& Table, const AnsiString& Column) {
  const Integer id = Row.HasColumn(IdColumn) ? Row.Int(IdColumn) : 0;
  return id > 0 && Lookup ? Lookup(Table, Column, id) : WideString();
}

double CcfFloat(const TEventCardRow& Row, const char* Column) {
  return Row.HasColumn(Column) ? Row.Float(Column) : 0.0;
}

WideString CcfText(const TEventCardRow& Row, const char* Column) {
  return Row.HasColumn(Column) ? Row.Text(Column) : WideString();
}

}  // namespace

WideString TCalendarCardFields::DueText(Integer Days) {
  if (Days == 0) return u"Due today.";
  if (Days == 1) return u"Due tomorrow.";
  if (Days >= 2) return u"Due in " + CcfWide(IntToStr(Days)) + u" days.";
  if (Days == -1) return u"Due yesterday.";
  // Widened before the sign is changed, because the lowest Integer has no positive counterpart in
  // 32 bits. Days of -3 gives "Over by 3 days."
  return u"Over by " + CcfWide(IntToStr(-static_cast<Int64>(Days))) + u" days.";
}

// Compares the day within the current year and does not roll on to the next one. With today at 10
// March, a birthday on 12 March gives 2 and "Due in 2 days.", one on 1 March gives -9 and "Over by
// 9 days."
WideString TCalendarCardFields::DateDueText(TDateTime Date, TDateTime Today) {
  const TDateTime today = std::floor(Today);
  Word year = 0, month = 0, day = 0;
  DecodeDate(today, year, month, day);
  const TDateTime moved = std::floor(RecodeYear(year, Date));
  return DueText(static_cast<Integer>(moved - today));
}

// Each line of List holds a label, a tab and a value. The first tab divides them, so later tabs
// stay in the value.
WideString TCalendarCardFields::ListRows(const WideString& List, const char16_t* Href, bool BlankRowWhenEmpty) {
  WideString rows;
  std::size_t from = 0;
  while (from <= List.size()) {
    std::size_t end = List.find_first_of(u"\r\n", from);
    if (end == WideString::npos) end = List.size();
    const WideString line = List.substr(from, end - from);
    const std::size_t tab = line.find(u'\t');
    // Lines without a tab, with an empty label or with an empty value make no row.
    if (tab != WideString::npos && tab > 0 && tab + 1 < line.size()) {
      const WideString value = line.substr(tab + 1);
      // The prefix and the value are joined before escaping, so the whole link target is escaped
      // as one attribute.
      const WideString cell = Href == nullptr ? HtmlEscapeCardText(value) + u"</td>"
                                              : u"<a href=\"" + HtmlEscapeAttribute(Href + value) + u"\">" +
                                                    HtmlEscapeCardText(value) + u"</a></td>";
      rows += CcfRow(line.substr(0, tab), cell);
    }
    if (end >= List.size()) break;
    // CR LF is passed over as one line break, a lone CR or LF as one character. After a final
    // break, from equals the list's size, and the loop ends with one empty line that makes no row.
    from = end + (List[end] == u'\r' && end + 1 < List.size() && List[end + 1] == u'\n' ? 2 : 1);
  }
  // Also applies to a list that has text but no usable line.
  if (rows.empty() && BlankRowWhenEmpty) rows = CcfRow(u" ", u" </td>");
  return rows;
}

WideString TCalendarCardFields::Money(double Amount) { return CcfWide(FloatToStrF(Amount, ffCurrency, 18, 2)); }

TPreviewCardValue TCalendarCardFields::Task(const TEventCardRow& Row, const WideString& FieldName, TDateTime Now) {
  return TaskPreviewField(Row, FieldName, Now);
}

TPreviewCardValue TCalendarCardFields::Contact(const TEventCardRow& Row, const WideString& FieldName,
                                               TDateTime Today) {
  // The time of day is cut off, so that ages and due days are counted from the start of the day.
  const TDateTime today = std::floor(Today);
  const TDateTime birthday = CcfDate(Row, "Birthday"), anniversary = CcfDate(Row, "Anniversary");
  if (FieldName == u"Age")
    return CcfDated(birthday, [today](TDateTime D) { return CcfWide(AgeTextBetween(D, today)); });
  if (FieldName == u"Zodiac") return CcfDated(birthday, [](TDateTime D) { return CcfWide(ZodiacSign(D)); });
  if (FieldName == u"BirthdayDue") return CcfDated(birthday, [today](TDateTime D) { return DateDueText(D, today); });
  if (FieldName == u"AnniversaryAge")
    return CcfDated(anniversary, [today](TDateTime D) { return CcfWide(AgeTextBetween(D, today)); });
  if (FieldName == u"AnniversaryType")
    return CcfDated(anniversary, [today](TDateTime D) { return CcfWide(AnniversaryTextBetween(D, today)); });
  if (FieldName == u"AnniversaryDue")
    return CcfDated(anniversary, [today](TDateTime D) { return DateDueText(D, today); });
  for (const TCcfList& list : CcfLists)
    if (FieldName == list.Name) {
      const AnsiString column = UTF8Encode(FieldName);
      // A missing column is treated as an empty list: ExtraFields then still shows its blank row,
      // the other lists show nothing.
      return {ListRows(Row.HasColumn(column) ? Row.Text(column) : WideString(), list.Href, list.BlankRow), true};
    }
  return CardColumnValue(Row, FieldName);
}

TPreviewCardValue TCalendarCardFields::Column(const TEventCardRow& Row, const WideString& FieldName) {
  return CardColumnValue(Row, FieldName);
}

TPreviewCardValue TCalendarCardFields::Finance(const TEventCardRow& Row, const WideString& FieldName,
                                               const TCardLookup& Lookup) {
  // The UTF-8 form serves for the comparisons and as the column name further down. The names
  // tested here win over a column of the same name in the row.
  const AnsiString name = UTF8Encode(FieldName);
  if (name == "QuantityInt") return {CcfText(Row, "Quantity")};
  if (name == "DispatchMethod") return {CcfText(Row, "CustomText1")};
  if (name == "PaymentMethod") return {CcfText(Row, "CustomText2")};
  if (name == "PaymentStatus") return {CcfText(Row, "CustomText3")};
  if (name == "PaymentReference") return {CcfText(Row, "ItemReference")};
  if (name == "FlagMarkerName") return {CcfName(Row, Lookup, "flag01", "FlagMarkers", "Name")};
  if (name == "TransTypeName") return {CcfName(Row, Lookup, "TransType", "FinanceTransTypes", "Name")};
  if (name == "TransCategoryName") return {CcfName(Row, Lookup, "TransCategory", "FinanceTransCategories", "Name")};
  if (name == "FolderName") return {CcfName(Row, Lookup, "folderid", "Folders", "Name")};
  if (name == "ResourceName") return {CcfName(Row, Lookup, "ResourceId", "Resources", "Caption")};
  if (name == "ContactName") return {CcfName(Row, Lookup, "ContactId", "Contacts", "FileAs")};
  if (name == "ContactNameAddress") {
    const Integer id = Row.HasColumn("ContactId") ? Row.Int("ContactId") : 0;
    // Stops before the address is built; otherwise a row without a contact would show a block of
    // empty lines.
    if (id <= 0 || !Lookup) return {};
    // The address lines are markup; each part is escaped on its own.
    WideString out;
    for (const char* column : {"FileAs", "BusinessAddressStreet", "BusinessAddressCity", "BusinessAddressState",
                               "BusinessAddressPostalCode"})
      out += HtmlEscapeCardText(Lookup("Contacts", column, id)) + u"<br/>";
    out += HtmlEscapeCardText(Lookup("Contacts", "BusinessAddressCountry", id));
    return {out, true};
  }
  if (name == "AmountPaid") return {Money(CcfFloat(Row, "CustomAmount1"))};
  if (name == "AmountOutstanding") return {Money(CcfFloat(Row, "CustomAmount2"))};
  if (name == "UnitCost") {
    const double quantity = CcfFloat(Row, "Quantity");
    // A quantity of 0, which is also what a missing column gives, shows a zero amount instead of
    // dividing. A net amount of 100 for 4 pieces gives 25.
    return {Money(quantity == 0 ? 0.0 : CcfFloat(Row, "NetAmount") / quantity)};
  }
  if (name == "TaxPercentage") {
    const double net = CcfFloat(Row, "NetAmount");
    // Multiplying by 100 a second time and dividing after the rounding keeps two decimals: a tax
    // of 1 on a net of 3 is 33.333..., rounded as 3333 and shown as 33.33. A net amount of 0 or
    // less gives 0.
    const double percent = net > 0 ? std::round(CcfFloat(Row, "TaxAmount") / net * 100.0 * 100.0) / 100.0 : 0.0;
    return {CcfWide(FloatToStrF(percent, ffNumber, 18, 2)) + u"%"};
  }
  if (name == "DepositAmount" || name == "WithdrawalAmount") {
    // The sign of the gross amount picks the column. With -20 the withdrawal shows the amount,
    // sign included, and the deposit stays empty; 0 shows in neither.
    const double gross = CcfFloat(Row, "GrossAmount");
    const bool shown = name == "DepositAmount" ? gross > 0 : gross < 0;
    return {shown ? Money(gross) : WideString()};
  }
  // Float columns not named above are formatted as money, so one that holds something other than
  // an amount needs its own case before this line.
  if (!name.empty() && Row.HasColumn(name) && Row.IsFloatColumn(name)) return {Money(Row.Float(name))};
  return CardColumnValue(Row, FieldName);
}
