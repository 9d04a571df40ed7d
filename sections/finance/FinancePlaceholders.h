// The values of the finance preview cards' placeholders ("|~Field=Name~|"),
// worked out without the window from the FinanceTrans row (or SpreadSheets
// row) a table is positioned on, and the card template of a row's kind.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/rtl/Types.h"

class Tdm;
class TPlixDBTable;

class TFinancePlaceholders {
public:
  explicit TFinancePlaceholders(Tdm& D) : FDm(D) {}

  // The text of a transaction placeholder; "Unknown Field:" and the name for
  // a name that is neither one of the card's own nor a column.
  WideString TransactionField(TPlixDBTable& Row, const WideString& Name) const;
  // The same made safe for the card: the text escaped for HTML, except the
  // "<br/>" that separate the parts of "ContactNameAddress".
  WideString TransactionFieldHtml(TPlixDBTable& Row, const WideString& Name) const;
  // A column of SpreadSheets by its type, else "Unknown Field:" and the name.
  WideString SpreadsheetField(TPlixDBTable& Row, const WideString& Name) const;

  // The card template (a file of System/PreviewCards/Finance/) of a focused
  // row's kind: general, sale, purchase, bank.
  static const char* TemplateName(Integer FinanceType);
  static constexpr const char* SpreadsheetTemplate = "SpreadSheetDetails.html";

private:
  // The parts "ContactNameAddress" joins; none when the contact is not found.
  bool ContactParts(Integer ContactId, WideString Parts[6]) const;
  WideString LookupText(const char16_t* Table, const char16_t* Column, Integer Id) const;
  Tdm& FDm;
};
