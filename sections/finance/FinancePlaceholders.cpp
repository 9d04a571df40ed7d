/*
 * Works out the text behind one named placeholder of a finance card, reading whatever row the
 * caller has already positioned the table on. TransactionField tries the names in a fixed order:
 * captions held in the settings, renamed or derived values, and last a plain column through
 * ColumnText. Names that stand for a record behind an id are resolved by a query for that id, and
 * nothing is cached, so such a placeholder costs a query every time. TransactionFieldHtml adds the
 * escaping on top, while SpreadsheetField goes straight to ColumnText.
 */
#include "sections/finance/FinancePlaceholders.h"

#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "datamodule/uDM.h"
#include "sections/finance/FinanceAmounts.h"
#include "sections/finance/FinanceTransList.h"
#include "sections/records/PreviewCards.h"

namespace {

// A missing column reads as 0, which LookupText and ContactParts take as "no record", so it ends
// in an empty text and no query is run.
Integer IntegerOf(TPlixDBTable& Row, const char* Column) {
  return Row.FieldExists(Column) ? Row.GetInteger(Column) : 0;
}

Currency AmountOf(TPlixDBTable& Row, const char* Column) {
  return Row.FieldExists(Column) ? StoredAmount(Row.GetFloat(Column)) : Currency();
}

WideString TextOf(TPlixDBTable& Row, const char* Column) {
  return Row.FieldExists(Column) ? Row.GetWideString(Column) : WideString();
}

// A column by its type, as every record card shows it; "Unknown Field:" and
// the name when the table has no such column.
WideString ColumnText(TPlixDBTable& Row, const WideString& Name) {
  return PreviewFieldText(TPreviewTexts::Bookmarks, Row, Name, false, {});
}

const char* const ContactColumns[6] = {"FileAs",
                                       "BusinessAddressStreet",
                                       "BusinessAddressCity",
                                       "BusinessAddressState",
                                       "BusinessAddressPostalCode",
                                       "BusinessAddressCountry"};

}  // namespace

// Kinds 10 and 20 share the cards of 1 and 2, and a kind without a case, 0 included, gets the
// general card. The result is a bare file name that the caller still has to match to a full path.
const char* TFinancePlaceholders::TemplateName(Integer FinanceType) {
  switch (FinanceType) {
    case 1:
    case 10: return "TransactionDetailsSales.html";
    case 2:
    case 20: return "TransactionDetailsPurchase.html";
    case 3: return "TransactionDetailsBanking.html";
    default: return "TransactionDetails.html";
  }
}

// Table and Column become part of the SQL text, because a parameter can only stand for a value;
// the callers here pass literals for both. The id is bound. The alias V lets the same read serve
// any column.
WideString TFinancePlaceholders::LookupText(const char16_t* Table, const char16_t* Column, Integer Id) const {
  if (Id <= 0) return WideString();
  TPlixDBQuery query(&FDm.VxOrg());
  query.SetDatabaseName(FDm.VxOrg().DatabaseName());
  query.GetSQL().SetText(WideString(u"SELECT ") + Column + u" AS V FROM " + Table + u" WHERE id = :Id;");
  query.ParamByName("Id")->SetAsInteger(Id);
  query.Open();
  query.First();
  // The value is taken before Close ends the result set. An id that matches no row gives an empty
  // text.
  const WideString text = query.GetEof() ? WideString() : query.GetWideString("V");
  query.Close();
  return text;
}

// Parts is written only when the contact exists; on false the caller's array is left as it was.
// Index 0 is the name and 1 to 5 the address, in the order of ContactColumns.
bool TFinancePlaceholders::ContactParts(Integer ContactId, WideString Parts[6]) const {
  if (ContactId <= 0) return false;
  TPlixDBQuery query(&FDm.VxOrg());
  query.SetDatabaseName(FDm.VxOrg().DatabaseName());
  query.GetSQL().SetText(
      u"SELECT FileAs, BusinessAddressStreet, BusinessAddressCity, BusinessAddressState, BusinessAddressPostalCode, "
      u"BusinessAddressCountry FROM Contacts WHERE id = :Id;");
  query.ParamByName("Id")->SetAsInteger(ContactId);
  query.Open();
  query.First();
  const bool found = !query.GetEof();
  if (found)
    for (int i = 0; i < 6; ++i) Parts[i] = query.GetWideString(ContactColumns[i]);
  query.Close();
  return found;
}

WideString TFinancePlaceholders::TransactionField(TPlixDBTable& Row, const WideString& Name) const {
  const TAppSettings& labels = FDm.Settings;
  const std::pair<const char16_t*, const WideString*> customLabels[] = {
      {u"GenFinancelabCustomText1", &labels.GenFinancelabCustomText1},
      {u"GenFinancelabCustomText2", &labels.GenFinancelabCustomText2},
      {u"GenFinancelabCustomText3", &labels.GenFinancelabCustomText3},
      {u"GenFinancelabCustomAmount1", &labels.GenFinancelabCustomAmount1},
      {u"GenFinancelabCustomAmount2", &labels.GenFinancelabCustomAmount2},
      {u"GenFinancelabCustomAmount3", &labels.GenFinancelabCustomAmount3},
      {u"GenFinancelabCustomDate1", &labels.GenFinancelabCustomDate1},
      {u"GenFinancelabCustomDate2", &labels.GenFinancelabCustomDate2},
      {u"GenFinancelabCustomDate3", &labels.GenFinancelabCustomDate3}};
  // These names give the caption set for a custom field, not the row's own value, and they are
  // tested before any column is looked at.
  for (const auto& [label, value] : customLabels)
    if (Name == label) return *value;
  // Formatted without fixed decimals, so a quantity of 3 reads "3".
  if (Name == u"QuantityInt")
    return Row.FieldExists("Quantity") ? UTF8Decode(FloatToStr(Row.GetFloat("Quantity"))) : WideString();
  if (Name == u"DispatchMethod") return TextOf(Row, "CustomText1");
  if (Name == u"PaymentMethod") return TextOf(Row, "CustomText2");
  if (Name == u"PaymentStatus") return TextOf(Row, "CustomText3");
  if (Name == u"PaymentReference") return TextOf(Row, "ItemReference");
  if (Name == u"FlagMarkerName") {
    const Integer flag = IntegerOf(Row, "flag01");
    return flag > 0 ? FDm.GetFlagName(flag, false) : WideString();
  }
  if (Name == u"TransTypeName") return LookupText(u"FinanceTransTypes", u"Name", IntegerOf(Row, "TransType"));
  if (Name == u"TransCategoryName")
    return LookupText(u"FinanceTransCategories", u"Name", IntegerOf(Row, "TransCategory"));
  if (Name == u"FolderName") return LookupText(u"Folders", u"Name", IntegerOf(Row, "FolderId"));
  if (Name == u"ResourceName") return LookupText(u"Resources", u"Caption", IntegerOf(Row, "ResourceId"));
  // Empty parts keep their separator: a contact with only a name yields the name followed by five
  // breaks.
  if (Name == u"ContactNameAddress" || Name == u"ContactName") {
    WideString parts[6];
    if (!ContactParts(IntegerOf(Row, "ContactId"), parts)) return WideString();
    if (Name == u"ContactName") return parts[0];
    WideString text = parts[0];
    for (int i = 1; i < 6; ++i) text += u"<br/>" + parts[i];
    return text;
  }
  if (Name == u"AmountOutstanding") return FinanceCurrencyText(AmountOf(Row, "CustomAmount2"));
  if (Name == u"AmountPaid") return FinanceCurrencyText(AmountOf(Row, "CustomAmount1"));
  // A zero or missing quantity gives a cost of zero instead of a division by zero. Net 50 over
  // quantity 4 gives 12.50.
  if (Name == u"UnitCost") {
    const Currency quantity = AmountOf(Row, "Quantity");
    return FinanceCurrencyText(quantity == Currency() ? Currency() : AmountOf(Row, "NetAmount") / quantity);
  }
  if (Name == u"TaxPercentage") {
    // A debit is stored with negative amounts; the card shows the rate the
    // editors show, from the absolute amounts.
    const Currency rate = RateFromAmounts(Abs(AmountOf(Row, "TaxAmount")), Abs(AmountOf(Row, "NetAmount")));
    return UTF8Decode(CurrToStrF(rate, ffNumber, 2)) + u"%";
  }
  // The sign of the gross decides which of the two names has a text. A gross of -50 fills
  // WithdrawalAmount, passed on with its sign, and leaves DepositAmount empty; a gross of zero
  // leaves both empty.
  if (Name == u"DepositAmount" || Name == u"WithdrawalAmount") {
    const Currency gross = AmountOf(Row, "GrossAmount");
    const bool shown = Name == u"DepositAmount" ? gross > Currency() : gross < Currency();
    return shown ? FinanceCurrencyText(gross) : WideString();
  }
  return ColumnText(Row, Name);
}

// Each contact part is escaped by itself before joining, since escaping the joined text would turn
// the breaks into visible characters. The joining must stay in step with the one in
// TransactionField.
WideString TFinancePlaceholders::TransactionFieldHtml(TPlixDBTable& Row, const WideString& Name) const {
  if (Name != u"ContactNameAddress") return EscapePreviewValue(TransactionField(Row, Name));
  WideString parts[6];
  if (!ContactParts(IntegerOf(Row, "ContactId"), parts)) return WideString();
  WideString html = EscapePreviewValue(parts[0]);
  for (int i = 1; i < 6; ++i) html += u"<br/>" + EscapePreviewValue(parts[i]);
  return html;
}

// The text is returned unescaped; FillCard escapes it when it builds the card.
WideString TFinancePlaceholders::SpreadsheetField(TPlixDBTable& Row, const WideString& Name) const {
  return ColumnText(Row, Name);
}
