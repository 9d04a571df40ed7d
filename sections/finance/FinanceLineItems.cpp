/*
 * Reads the FinanceTrans rows that share a reference and turns them into display rows.
 * LoadFinanceLines first collects the plain columns in one query, then fills in names, resource
 * data, tax rate and unit cost in a second pass. FinanceLineText later formats a finished row by
 * column number without touching the database. The column numbers there and in
 * IsFinanceLineAmountColumn have to agree with the order of the line columns in the list layout.
 */
#include "sections/finance/FinanceLineItems.h"

#include <cmath>

#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "sections/finance/FinanceAmounts.h"
#include "sections/finance/FinanceTransList.h"

// A result of -1 makes LoadFinanceLines leave out the FinanceType condition altogether.
Integer FinanceLineKind(Integer FocusedType) {
  switch (FocusedType) {
    case 0: return 0;
    case 10: return 1;
    case 20: return 2;
    default: return -1;
  }
}

namespace {

struct TResourceFacts {
  bool Found = false;
  WideString Caption;
  WideString Serial;
  Currency UnitCost;
};

// Found stays false when the id is not positive or no resource has it. That lets the caller tell a
// missing resource from one with empty texts, and no query is run for an id of 0 or less.
TResourceFacts ResourceFacts(Tdm& D, Integer Id) {
  TResourceFacts facts;
  if (Id <= 0) return facts;
  TPlixDBQuery query(&D.VxOrg());
  query.SetDatabaseName(D.VxOrg().DatabaseName());
  query.GetSQL().SetText(u"SELECT Caption, SerialNum, Customvalue1 FROM Resources WHERE id = :Id;");
  query.ParamByName("Id")->SetAsInteger(Id);
  query.Open();
  query.First();
  if (!query.GetEof()) {
    facts.Found = true;
    facts.Caption = query.GetWideString("Caption");
    facts.Serial = query.GetWideString("SerialNum");
    facts.UnitCost = StoredAmount(query.GetFloat("Customvalue1"));
  }
  query.Close();
  return facts;
}

}  // namespace

std::vector<TFinanceLineRow> LoadFinanceLines(Tdm& D, const WideString& Reference, Integer FocusedType) {
  std::vector<TFinanceLineRow> rows;
  if (Reference.empty()) return rows;
  const Integer kind = FinanceLineKind(FocusedType);
  WideString sql =
      u"SELECT id, TransType, TransCategory, ResourceId, Description, ItemReference, Quantity, NetAmount, "
      u"TaxAmount, GrossAmount, TransDate FROM FinanceTrans WHERE TransactionRef = :Ref";
  // The condition and its parameter go together: the binding of Kind below repeats this test,
  // because without the condition the statement has no such parameter.
  if (kind >= 0) sql += u" AND FinanceType = :Kind";
  TPlixDBQuery query(&D.VxOrg());
  query.SetDatabaseName(D.VxOrg().DatabaseName());
  query.GetSQL().SetText(sql + u";");
  query.ParamByName("Ref")->SetAsWideString(Reference);
  if (kind >= 0) query.ParamByName("Kind")->SetAsInteger(kind);
  query.Open();
  for (query.First(); !query.GetEof(); query.Next()) {
    TFinanceLineRow row;
    row.Id = query.GetInteger("id");
    row.TypeId = query.GetInteger("TransType");
    row.CategoryId = query.GetInteger("TransCategory");
    row.ResourceId = query.GetInteger("ResourceId");
    row.Description = query.GetWideString("Description");
    row.ItemReference = query.GetWideString("ItemReference");
    const Double quantity = query.GetFloat("Quantity");
    // The range is tested before the cast, as converting a NaN or a double beyond the Integer
    // range is undefined in C++; such values become 0. The limit of 2e9 lies just under the
    // largest 32-bit value, 2147483647. Truncation goes towards zero: 2.7 gives 2 and -2.7 gives
    // -2.
    row.Quantity =
        std::isfinite(quantity) && std::fabs(quantity) < 2e9 ? static_cast<Integer>(std::trunc(quantity)) : 0;
    row.Net = StoredAmount(query.GetFloat("NetAmount"));
    row.Tax = StoredAmount(query.GetFloat("TaxAmount"));
    row.Gross = StoredAmount(query.GetFloat("GrossAmount"));
    row.TransDate = query.GetDateTime("TransDate");
    rows.push_back(row);
  }
  query.Close();
  // The lookups once the list's query is done, each a query of its own.
  for (TFinanceLineRow& row : rows) {
    if (row.TypeId > 0) row.TypeName = D.GetLookupName(&D.Table("FinanceTransTypes"), row.TypeId, true);
    if (row.CategoryId > 0)
      row.CategoryName = D.GetLookupName(&D.Table("FinanceTransCategories"), row.CategoryId, true);
    const TResourceFacts resource = ResourceFacts(D, row.ResourceId);
    if (resource.Found) {
      row.ResourceCaption = resource.Caption;
      row.ResourceSerial = resource.Serial;
      // A fallback that lasts only for lines with quantity 0; otherwise the cost worked out from
      // the net amount below replaces it.
      row.UnitCost = resource.UnitCost;
    }
    // A debit is stored with negative amounts; its rate is the editors'
    // rate of the absolute amounts, not 0.
    row.TaxPercentage = RateFromAmounts(Abs(row.Tax), Abs(row.Net));
    // Net divided by quantity, so 30.00 for 4 pieces gives 7.50. The test also keeps a zero
    // quantity from becoming the divisor.
    if (row.Quantity != 0)
      row.UnitCost = CurrMulDiv(row.Net, Currency::FromInteger(1), Currency::FromInteger(row.Quantity), 2);
  }
  return rows;
}

// Covers quantity, unit cost, tax rate, net, tax and gross, which are cases 5 to 10 of
// FinanceLineText. Moving a column there means changing this range too.
bool IsFinanceLineAmountColumn(Integer Column) { return Column >= 5 && Column <= 10; }

WideString FinanceLineText(const TFinanceLineRow& Row, Integer Column) {
  switch (Column) {
    case 0: return Row.TypeName;
    case 1: return Row.CategoryName;
    case 2: return Row.ResourceSerial;
    case 3: return Row.ResourceCaption;
    case 4: return Row.Description;
    case 5: return UTF8Decode(IntToStr(Row.Quantity));
    case 6: return FinanceCurrencyText(Row.UnitCost);
    case 7: return UTF8Decode(CurrToStr(Row.TaxPercentage)) + u"%";
    case 8: return FinanceCurrencyText(Row.Net);
    case 9: return FinanceCurrencyText(Row.Tax);
    case 10: return FinanceCurrencyText(Row.Gross);
    case 11: return Row.ItemReference;
    // Columns 12 and 13 split the gross amount by its sign: 25.00 shows in 12 and -25.00 in 13,
    // still with its sign, while the other stays empty. A gross of 0 leaves both empty.
    case 12: return Row.Gross > Currency() ? FinanceCurrencyText(Row.Gross) : WideString();
    case 13: return Row.Gross < Currency() ? FinanceCurrencyText(Row.Gross) : WideString();
    // A value of 1 or less counts as no date, as with the field's default of 0, and shows an empty
    // cell.
    case 14: return Row.TransDate > 1.0 ? UTF8Decode(DateTimeToShortText(Row.TransDate)) : WideString();
    default: return WideString();
  }
}
